// Starts the engine as the player does on a one-line game, without a window, and runs 10,000 frames on a
// clock that jumps one frame ahead before each tick, so that nothing waits. Prints the engine's own cost of a
// frame (tick, update passes, fixed steps and render step) in microseconds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Platform/Process.h"
#include "HeadlessHost.h"

namespace {

constexpr int kFrames = 10000;
constexpr qor::CTimeMgr::TimePoint kFrameNs = 17'000'000;  // a little over a 60 Hz frame

}  // namespace

int main() {
  qor::Process::PinLocalTimeZone();
  const std::filesystem::path root = corvane_bench::MakeBenchGame("frame", "// the story starts here\n");
  corvane_bench::HeadlessHost host(1);  // the player's run mode, without a window
  if (!corvane_bench::StartBenchCore(root, host)) return 1;
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();

  // The engine's clock from here on: one frame ahead per tick, so every tick updates, steps and renders.
  qor::CTimeMgr::TimePoint now = 0;
  corvane_bench::UseManualClock(now);

  std::vector<double> frame_us;
  frame_us.reserve(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    now += kFrameNs;
    const auto start = std::chrono::steady_clock::now();
    core.Tick();
    core.Render(false);
    frame_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  corvane_bench::StopBenchCore(root);

  double total = 0;
  for (double us : frame_us) total += us;
  std::sort(frame_us.begin(), frame_us.end());
  std::printf("%d frames: %.2f us per frame on average, median %.2f us, 99th percentile %.2f us\n", kFrames,
              total / kFrames, frame_us[kFrames / 2], frame_us[kFrames * 99 / 100]);
  return 0;
}
