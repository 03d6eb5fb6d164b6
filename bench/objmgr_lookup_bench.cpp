// Benchmark: looking an object up by name (CObjHelper::getObjWithName) among 10,000 scene objects registered
// through the object manager, flat under the root and as 100 groups of 99. Names near the front, in the middle,
// at the end and absent; in gameplay mode and while editing (per-line histories rewound on every read). Prints
// nanoseconds per look-up. Run it from a Release build.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "80.Obj/00/Obj.h"
#include "80.Obj/Empty/Empty.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "HeadlessHost.h"

namespace {

constexpr int kObjects = 10'000;

double NsPerLookUp(const tstring& name, int repeats) {
  size_t found = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i)
    if (qor::CObjHelper::getObjWithName(name)) ++found;
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  if (found == 1) std::puts("");  // keeps the loop
  return ns / repeats;
}

void Report(const char* layout, const std::vector<tstring>& names) {
  for (const bool gameplay : {true, false}) {
    qor::CoreHelper::CoreVars().gameplaymode = gameplay;
    const size_t running = qor::CObjHelper::getObjsWithNTypes({qor::NType::all}).size();
    std::printf("%-22s %-9s (%zu running)", layout, gameplay ? "gameplay" : "editing", running);
    const std::pair<const char*, tstring> probes[] = {
        {"first", names.front()}, {"middle", names[names.size() / 2]}, {"last", names.back()}, {"absent", L"nobody"}};
    for (const auto& [label, name] : probes) std::printf("  %s %8.0f ns", label, NsPerLookUp(name, 300));
    std::printf("\n");
  }
  qor::CoreHelper::CoreVars().gameplaymode = true;
}

bool AddAll(const std::vector<std::shared_ptr<qor::NEmpty>>& objs) {
  for (const auto& obj : objs)
    if (!qor::CObjMgr::GetInstance().AddToEntities(obj)) return false;
  return true;
}

}  // namespace

int main() {
  corvane_bench::HeadlessHost host(3);
  // The main script stands past every line the objects were made at, so editing reads see all of them.
  qor::LineTrackHelper::SetMainParserLineSource([] { return 100; });
  if (!qor::CoreMgr::CreateInstance(host).Init()) return 1;
  qor::CObjMgr::CreateInstance();

  // Flat: every object a child of the root.
  std::vector<tstring> names;
  std::vector<std::shared_ptr<qor::NEmpty>> flat;
  for (int i = 0; i < kObjects; ++i) {
    names.push_back(L"obj_" + std::to_wstring(i));
    flat.push_back(qor::NEmpty::Create(names.back()));
  }
  const auto add_start = std::chrono::steady_clock::now();
  if (!AddAll(flat)) return 1;
  const double add_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - add_start).count();
  std::printf("objects: %d; registering all of them took %.0f ms (%.1f us each, duplicate check included)\n", kObjects,
              add_ms, add_ms * 1000 / kObjects);
  Report("flat under the root", names);
  qor::CObjMgr::GetInstance().RemoveEntities();
  qor::CObjMgr::GetInstance().RemoveDead();

  // Tree: 100 groups under the root, 99 objects in each.
  names.clear();
  std::vector<std::shared_ptr<qor::NEmpty>> groups;
  for (int g = 0; g < 100; ++g) {
    groups.push_back(qor::NEmpty::Create(L"group_" + std::to_wstring(g)));
    names.push_back(groups.back()->GetName());
  }
  if (!AddAll(groups)) return 1;
  for (int g = 0; g < 100; ++g) {
    for (int c = 0; c < 99; ++c) {
      auto child = qor::NEmpty::Create(L"item_" + std::to_wstring(g) + L"_" + std::to_wstring(c));
      groups[g]->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(child);
      names.push_back(child->GetName());
    }
  }
  // In search order: group_0, its items, group_1 ...
  std::vector<tstring> ordered;
  for (int g = 0; g < 100; ++g) {
    ordered.push_back(L"group_" + std::to_wstring(g));
    for (int c = 0; c < 99; ++c) ordered.push_back(L"item_" + std::to_wstring(g) + L"_" + std::to_wstring(c));
  }
  Report("100 groups of 99", ordered);

  qor::CObjMgr::GetInstance().RemoveEntities();
  qor::CObjMgr::DestroyInstance();
  qor::CoreMgr::DestroyInstance();
  return 0;
}
