// Benchmark: 2,000 objects, each with a running move tween, stepped frame after frame at 16 ms. Measures the
// tween controllers' per-frame pass alone and the whole object pass (which includes it). Prints nanoseconds
// per object per frame. Run it from a Release build.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/Empty/Empty.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"

namespace {

constexpr int kObjects = 2000;
constexpr int kFrames = 500;

// A time manager whose frame time the benchmark sets.
class FixedFrameTime : public qor::CTimeMgr {
 public:
  void SetFrameMs(double ms) { _delta_update_ms = ms; }
};

template <class Frame>
double NsPerObjectPerFrame(Frame frame) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) frame();
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  return ns / kFrames / kObjects;
}

}  // namespace

int main() {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  static_cast<FixedFrameTime&>(qor::CTimeMgr::SetInstance(std::make_unique<FixedFrameTime>())).SetFrameMs(16);
  qor::CTweenMgr::CreateInstance();

  qor::NRoot root;
  std::vector<std::shared_ptr<qor::NEmpty>> objects;
  std::vector<qor::CTweenCtrl*> controllers;
  for (int i = 0; i < kObjects; ++i) {
    auto obj = qor::NEmpty::Create(L"o" + std::to_wstring(i));
    root.ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(obj);
    qor::CTweenCtrl& ctrl = obj->ChangeAbstractStateInPlace().GetComponent<qor::CTweenCtrl>();
    // Long enough to run through every frame of both runs.
    qor::TweenInfo move(obj.get(), i % 2 ? qor::TweenType::MoveX : qor::TweenType::MoveY, qor::TweenMethod::Linear,
                        {qor::TweenInfo::DurationType::total_time_ms, 1e9, false}, {0}, {1e6f}, false, false);
    ctrl.PushTween(move);
    controllers.push_back(&ctrl);
    objects.push_back(std::move(obj));
  }

  const double tweens_only = NsPerObjectPerFrame([&] {
    for (qor::CTweenCtrl* ctrl : controllers) ctrl->Update();
  });
  const double whole_pass = NsPerObjectPerFrame([&] { root.DoUpdate(); });

  size_t running = 0;
  for (qor::CTweenCtrl* ctrl : controllers) running += ctrl->GetTweens().size();
  std::printf("objects: %d, running tweens: %zu, frames: %d\n", kObjects, running, kFrames);
  std::printf("tween controllers' frame pass: %.1f ns per object per frame\n", tweens_only);
  std::printf("whole object pass (tweens, transforms, colours): %.1f ns per object per frame\n", whole_pass);
  std::printf("position of the first object: %.1f\n",
              objects[1]->GetAbstractState().GetComponent<qor::CTransform>().GetPosition().x);

  objects.clear();
  qor::CTweenMgr::DestroyInstance();
  qor::CTimeMgr::DestroyInstance();
  return 0;
}
