// Benchmark: 2,000 moving collider rectangles in 8 groups on a 1280 x 720 field, with a start, continue and exit
// check between every two groups. Each frame moves every collider, then runs the collider manager's three passes
// (first, update, fixed). Prints the time per frame, the exact pair tests per pass after the broad phase (against
// the n (n - 1) / 2 of testing every pair), the touching pairs and the commands per frame. Run it from a Release
// build.
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "80.Obj/Physics/NColliderRect.h"
#include "81.Components/Collider/Collider.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "HeadlessHost.h"

namespace {

constexpr int kColliders = 2000;
constexpr int kGroups = 8;
constexpr int kFrames = 300;
constexpr float kWidth = 1280;
constexpr float kHeight = 720;

// Counts the commands instead of queueing them.
class CountingColliderMgr : public qor::CColliderMgr {
 public:
  void ExecuteCollisionCommand(const tstring&, const tstring&, const tstring&, const CoreMath::Vector3&,
                               const CoreMath::Vector3&, const CoreMath::Vector3&) override {
    ++commands;
  }
  uint64_t commands = 0;
};

struct Mover {
  qor::CTransform* transform;
  float x, y, vx, vy;
};

}  // namespace

int main() {
  corvane_bench::HeadlessHost host(3);
  qor::LineTrackHelper::SetMainParserLineSource([] { return 100; });
  if (!qor::CoreMgr::CreateInstance(host).Init()) return 1;
  qor::CObjMgr::CreateInstance();
  qor::CoreHelper::CoreVars().gameplaymode = true;
  auto& mgr =
      static_cast<CountingColliderMgr&>(qor::CColliderMgr::SetInstance(std::make_unique<CountingColliderMgr>()));

  std::mt19937 random(7);
  std::uniform_real_distribution<float> along_x(0, kWidth), along_y(0, kHeight), speed(-3, 3);
  std::uniform_int_distribution<int> side(8, 24);
  std::vector<tstring> groups;
  for (int g = 0; g < kGroups; ++g) groups.push_back(L"group" + std::to_wstring(g));
  std::vector<Mover> movers;
  std::vector<std::shared_ptr<qor::NColliderRect>> colliders;
  for (int i = 0; i < kColliders; ++i) {
    auto obj = qor::NColliderRect::CreateRect(L"c" + std::to_wstring(i), side(random), side(random));
    obj->GetState().GetComponent<qor::CCollider>().GetData().group_id =
        static_cast<uint32_t>(mgr.GetCollisionGroupId(groups[i % kGroups]));
    if (!qor::CObjMgr::GetInstance().AddToEntities(obj)) return 1;
    movers.push_back({&obj->GetState().GetComponent<qor::CTransform>(), along_x(random), along_y(random), speed(random),
                      speed(random)});
    colliders.push_back(std::move(obj));
  }
  for (int a = 0; a < kGroups; ++a) {
    for (int b = a + 1; b < kGroups; ++b) {
      mgr.AddCollisionCheck(groups[a], groups[b], qor::CollisionType::collision_start, L"hit {} {}", L"");
      mgr.AddCollisionCheck(groups[a], groups[b], qor::CollisionType::collision_continue, L"stay {} {}", L"");
      mgr.AddCollisionCheck(groups[a], groups[b], qor::CollisionType::collision_exit, L"part {} {}", L"");
    }
  }

  const auto move_all = [&] {
    for (Mover& m : movers) {
      m.x += m.vx;
      m.y += m.vy;
      if (m.x < 0 || m.x > kWidth) m.vx = -m.vx;
      if (m.y < 0 || m.y > kHeight) m.vy = -m.vy;
      m.transform->SetPositionXY({m.x, m.y});
    }
  };
  uint64_t pair_tests = 0, pairs = 0;
  double collider_ns = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    move_all();
    const auto start = std::chrono::steady_clock::now();
    mgr.Update_First();
    mgr.Update();
    pair_tests += mgr.GetPairTestsLastPass();
    mgr.Update_Fixed();
    pair_tests += mgr.GetPairTestsLastPass();
    collider_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    pairs += mgr.GetCollisionsThisFrame().size();
  }

  const double all_pairs = double(kColliders) * (kColliders - 1) / 2;
  std::printf("colliders: %d in %d groups, %zu checks, frames: %d\n", kColliders, kGroups,
              mgr.GetCollisionChecks().size(), kFrames);
  std::printf("collider passes (first, update, fixed): %.3f ms per frame\n", collider_ns / kFrames / 1e6);
  std::printf("exact pair tests per pass: %.0f (testing every pair: %.0f)\n", double(pair_tests) / (2.0 * kFrames),
              all_pairs);
  std::printf("touching pairs per frame: %.1f, commands per frame: %.1f\n", double(pairs) / kFrames,
              double(mgr.commands) / kFrames);

  colliders.clear();
  qor::CObjMgr::GetInstance().RemoveEntities();
  qor::CObjMgr::DestroyInstance();
  qor::CColliderMgr::DestroyInstance();
  qor::CoreMgr::DestroyInstance();
  return 0;
}
