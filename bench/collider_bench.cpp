// Benchmark: collider rectangles in 8 groups with a start, continue and exit check between every two groups, in
// three scenes (the stacked one with start checks only): 2,000 moving over a 1280 x 720 field; 3,000 scattered over it,
// a few touching each; 3,000 stacked on one spot, every pair of different groups touching. Each frame moves every
// collider, then runs the collider manager's three passes (first, update, fixed). Prints per scene the time per frame
// (also the first frame apart, which makes the states of the pairs that touch from the start, and the others by
// pass), the exact pair tests per pass after the broad phase (against the n (n - 1) / 2 of testing every pair), the
// touching pairs and the commands per frame. "--every-pair" makes detection test every pair instead (and take no
// shortcut); a scene's name runs that scene alone. With CORVANE_CHECK_COLLISIONS=1 it runs in the collision checking
// mode (slow: every detection also tests every pair) and prints the number of its reports and the first of them.
// Run it from a Release build.
#include <chrono>
#include <cstdio>
#include <cstring>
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

constexpr int kGroups = 8;
constexpr float kWidth = 1280;
constexpr float kHeight = 720;

// Counts the commands instead of queueing them.
class CountingColliderMgr : public qor::CColliderMgr {
 public:
  void ExecuteCollisionCommand(const tstring&, const qor::ParserBinding&, const tstring&, const tstring&,
                               const CoreMath::Vector3&, const CoreMath::Vector3&, const CoreMath::Vector3&) override {
    ++commands;
  }
  uint64_t commands = 0;
};

struct Mover {
  qor::CTransform* transform;
  float x, y, vx, vy;
};

struct Scene {
  const char* name;
  int colliders;
  int frames;
  // Stacked colliders all stand still at the field's centre, with only start checks.
  bool stacked;
};

bool RunScene(CountingColliderMgr& mgr, const Scene& scene) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> along_x(0, kWidth), along_y(0, kHeight), speed(-3, 3);
  std::uniform_int_distribution<int> side(8, 24);
  std::vector<tstring> groups;
  for (int g = 0; g < kGroups; ++g) groups.push_back(L"group" + std::to_wstring(g));
  std::vector<Mover> movers;
  std::vector<std::shared_ptr<qor::NColliderRect>> colliders;
  for (int i = 0; i < scene.colliders; ++i) {
    auto obj = qor::NColliderRect::CreateRect(L"c" + std::to_wstring(i), side(random), side(random));
    obj->ChangeStateInPlace().GetComponent<qor::CCollider>().GetData().group_id =
        static_cast<uint32_t>(mgr.GetCollisionGroupId(groups[i % kGroups]));
    if (!qor::CObjMgr::GetInstance().AddToEntities(obj)) return false;
    Mover mover{&obj->ChangeStateInPlace().GetComponent<qor::CTransform>(), along_x(random), along_y(random),
                speed(random), speed(random)};
    if (scene.stacked) mover = {mover.transform, kWidth / 2, kHeight / 2, 0, 0};
    movers.push_back(mover);
    colliders.push_back(std::move(obj));
  }
  for (int a = 0; a < kGroups; ++a) {
    for (int b = a + 1; b < kGroups; ++b) {
      mgr.AddCollisionCheck(groups[a], groups[b], qor::CollisionType::collision_start, L"hit {} {}", L"");
      if (scene.stacked) continue;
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
  mgr.commands = 0;
  uint64_t pair_tests = 0, pairs = 0;
  double collider_ns = 0, first_frame_ns = 0;
  // After the first frame: the time of each pass.
  double pass_ns[3] = {0, 0, 0};
  using Clock = std::chrono::steady_clock;
  const auto ns_between = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
  };
  for (int frame = 0; frame < scene.frames; ++frame) {
    move_all();
    const auto start = Clock::now();
    mgr.Update_First();
    const auto first_done = Clock::now();
    mgr.Update();
    const auto update_done = Clock::now();
    pair_tests += mgr.GetPairTestsLastPass();
    mgr.Update_Fixed();
    pair_tests += mgr.GetPairTestsLastPass();
    const auto end = Clock::now();
    const double frame_ns = ns_between(start, end);
    collider_ns += frame_ns;
    if (frame == 0) {
      first_frame_ns = frame_ns;
    } else {
      pass_ns[0] += ns_between(start, first_done);
      pass_ns[1] += ns_between(first_done, update_done);
      pass_ns[2] += ns_between(update_done, end);
    }
    pairs += mgr.GetCollisionCountThisFrame();
  }

  const double all_pairs = double(scene.colliders) * (scene.colliders - 1) / 2;
  std::printf("%s: %d colliders in %d groups, %zu checks, frames: %d\n", scene.name, scene.colliders, kGroups,
              mgr.GetCollisionChecks().size(), scene.frames);
  std::printf("  collider passes (first, update, fixed): %.3f ms per frame (the first %.3f, the others %.3f)\n",
              collider_ns / scene.frames / 1e6, first_frame_ns / 1e6,
              scene.frames > 1 ? (collider_ns - first_frame_ns) / (scene.frames - 1) / 1e6 : 0.0);
  const double later = scene.frames > 1 ? (scene.frames - 1) * 1e6 : 1e6;
  std::printf("  the others by pass: first %.3f ms, update %.3f ms, fixed %.3f ms\n", pass_ns[0] / later,
              pass_ns[1] / later, pass_ns[2] / later);
  std::printf("  exact pair tests per pass: %.0f (testing every pair: %.0f)\n",
              double(pair_tests) / (2.0 * scene.frames), all_pairs);
  std::printf("  touching pairs per frame: %.1f, commands per frame: %.1f\n", double(pairs) / scene.frames,
              double(mgr.commands) / scene.frames);

  colliders.clear();
  qor::CObjMgr::GetInstance().RemoveEntities();
  mgr.ClearCollisionChecks();
  mgr.Update_First();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  corvane_bench::HeadlessHost host(3);
  qor::LineTrackHelper::SetMainParserLineSource([] { return 100; });
  if (!qor::CoreMgr::CreateInstance(host).Init()) return 1;
  qor::CObjMgr::CreateInstance();
  qor::CoreHelper::CoreVars().gameplaymode = true;
  auto& mgr =
      static_cast<CountingColliderMgr&>(qor::CColliderMgr::SetInstance(std::make_unique<CountingColliderMgr>()));
  bool every_pair = false;
  const char* only_scene = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--every-pair") == 0) {
      every_pair = true;
    } else {
      only_scene = argv[i];
    }
  }
  mgr.SetTestEveryPair(every_pair);
  qor::CColliderMgr::check_collisions = qor::CColliderMgr::CheckRequestedByEnvironment();
  size_t check_reports = 0;
  std::string first_report;
  qor::CColliderMgr::report_collision_difference = [&](const std::string& report) {
    if (check_reports++ == 0) first_report = report;
  };
  if (every_pair) std::printf("detection tests every pair\n");

  const Scene scenes[] = {
      {"moving", 2000, 300, false},
      {"scattered", 3000, 300, false},
      {"stacked", 3000, 5, true},
  };
  for (const Scene& scene : scenes)
    if ((only_scene == nullptr || std::strcmp(only_scene, scene.name) == 0) && !RunScene(mgr, scene)) return 1;

  if (qor::CColliderMgr::check_collisions)
    std::printf("collision checking mode: %zu reports%s%s\n", check_reports, check_reports > 0 ? ", the first: " : "",
                first_report.c_str());
  qor::CColliderMgr::report_collision_difference = nullptr;
  qor::CObjMgr::DestroyInstance();
  qor::CColliderMgr::DestroyInstance();
  qor::CoreMgr::DestroyInstance();
  return 0;
}
