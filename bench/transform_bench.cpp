// Benchmark: world matrices of 10,000 objects in a 3-deep tree per frame. Each frame moves every top object
// (so every matrix below changes), runs the object passes over the tree and reads every world matrix; a second
// run leaves the tree unchanged. Prints nanoseconds per object. Run it from a Release build.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "80.Obj/00/Root.h"
#include "80.Obj/Empty/Empty.h"
#include "81.Components/Transform/Transform.h"

namespace {

constexpr int kTop = 25, kMiddle = 20, kLeaves = 19;  // 25 + 500 + 9,500 = 10,025 objects
constexpr int kFrames = 200;

qor::CTransform& TransformOf(qor::NObj& obj) {
  return obj.GetAbstractState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTransform>();
}

double RunFrames(qor::NRoot& root, const std::vector<std::shared_ptr<qor::NEmpty>>& top,
                 const std::vector<qor::CTransform*>& all, bool move) {
  float sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < kFrames; ++frame) {
    if (move)
      for (size_t i = 0; i < top.size(); ++i) TransformOf(*top[i]).SetPosition({float(frame), float(i), 0});
    root.DoUpdate_First();
    root.DoUpdate();
    root.DoUpdate_Last();
    for (qor::CTransform* transform : all) sink += transform->GetTransformWorld()[3][0];
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  if (sink == 0.5f) std::puts("");
  return ns / kFrames / static_cast<double>(all.size());
}

}  // namespace

int main() {
  qor::NRoot root;
  std::vector<std::shared_ptr<qor::NEmpty>> top;
  std::vector<qor::CTransform*> all;
  for (int t = 0; t < kTop; ++t) {
    auto parent = qor::NEmpty::Create(L"top" + std::to_wstring(t));
    root.GetState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(parent);
    top.push_back(parent);
    all.push_back(&TransformOf(*parent));
    for (int m = 0; m < kMiddle; ++m) {
      auto middle = qor::NEmpty::Create(L"m" + std::to_wstring(t) + L"_" + std::to_wstring(m));
      TransformOf(*middle).SetPosition({1, 2, 0});
      parent->GetState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(middle);
      all.push_back(&TransformOf(*middle));
      for (int l = 0; l < kLeaves; ++l) {
        auto leaf =
            qor::NEmpty::Create(L"l" + std::to_wstring(t) + L"_" + std::to_wstring(m) + L"_" + std::to_wstring(l));
        TransformOf(*leaf).SetRotation({0, 0, float(l)});
        middle->GetState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(leaf);
        all.push_back(&TransformOf(*leaf));
      }
    }
  }
  RunFrames(root, top, all, true);  // warm-up
  const uint64_t before = qor::CTransform::WorldRecomputations();
  const double moving = RunFrames(root, top, all, true);
  const uint64_t recomputed = qor::CTransform::WorldRecomputations() - before;
  const double still = RunFrames(root, top, all, false);
  std::printf("objects: %zu, frames: %d\n", all.size(), kFrames);
  std::printf("every matrix changes: %.1f ns per object per frame (passes + reads), %.2f recomputations per object\n",
              moving, double(recomputed) / kFrames / double(all.size()));
  std::printf("nothing changes:      %.1f ns per object per frame (passes + reads)\n", still);
  return 0;
}
