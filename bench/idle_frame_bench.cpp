// Benchmark of the idle frame: the game bench/games/make_game.sh makes for "idle" (a picture, a sprite and a line
// waiting for a click), run by the engine as the player runs it (frames that show nothing new are not drawn again),
// without a window. The engine's clock moves 2 ms before each tick, as the player's 500 updates a second, and every
// tick is followed by the render step (a frame is due 120 times a second). After 5 s of play it measures 10 s: the
// CPU time of the engine's own work per tick (no waiting: the clock jumps), its allocations per tick and how many
// frames were drawn. The player's idle figure adds its waits and wake-ups, and the caches they leave cold, to this.
// Usage: idle_frame_bench GAME_FOLDER
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "00.Core/Core.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Platform/Process.h"
#include "CountingAllocator.h"
#include "HeadlessHost.h"

namespace {

constexpr qor::CTimeMgr::TimePoint kTickNs = 2'000'000;  // one update step at 500 a second
constexpr int kWarmUpTicks = 2'500;                      // 5 s of play: the line is shown and waits
constexpr int kMeasuredTicks = 5'000;                    // 10 s of play

void RunTicks(qor::CoreMgr& core, qor::CTimeMgr::TimePoint& now, int ticks) {
  for (int i = 0; i < ticks; ++i) {
    now += kTickNs;
    core.Tick();
    core.Render(false);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s GAME_FOLDER (made by bench/games/make_game.sh idle GAME_FOLDER)\n", argv[0]);
    return 2;
  }
  qor::Process::PinLocalTimeZone();
  const std::filesystem::path game = std::filesystem::absolute(argv[1]);
  const std::filesystem::path write =
      std::filesystem::temp_directory_path() / ("corvane_idle_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(write);

  corvane_bench::HeadlessHost host(NConstants::kPlayerRunMode);
  CStreamLoadMgr::CreateInstance(uint8_t{1});
  if (!CStreamLoadMgr::GetInstance().Init(NHelper::s2ws(game.string() + "/"), NHelper::s2ws(write.string() + "/"))) {
    std::fprintf(stderr, "stream manager could not start in %s\n", game.c_str());
    return 1;
  }
  if (!qor::CoreMgr::CreateInstance(host).Init()) {
    std::fprintf(stderr, "CoreMgr Init failed\n");
    return 1;
  }
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  qor::CRenderMgr::skip_unchanged_frames = true;

  // The player's rates, on a clock the benchmark moves.
  qor::CTimeMgr::TimePoint now = 0;
  corvane_bench::UseManualClock(now);
  qor::CTimeMgr::GetInstance().SetRenderFPS(120);
  qor::CTimeMgr::GetInstance().SetUpdateFPS(500);

  RunTicks(core, now, kWarmUpTicks);
  const qor::CRenderMgr& renderer = qor::CRenderMgr::GetInstance();
  const uint32_t calls_before = renderer.RenderCalls();
  const uint32_t drawn_before = renderer.FramesDrawn();
  const uint64_t allocations_before = corvane_bench::allocation_count.load();
  const double cpu_before = corvane_bench::ThreadCpuSeconds();
  RunTicks(core, now, kMeasuredTicks);
  const double cpu_seconds = corvane_bench::ThreadCpuSeconds() - cpu_before;
  const uint64_t allocations = corvane_bench::allocation_count.load() - allocations_before;
  const uint32_t frames = renderer.RenderCalls() - calls_before;
  const uint32_t drawn = renderer.FramesDrawn() - drawn_before;

  std::printf(
      "%d ticks (10 s of play): %.2f us of CPU per tick on average (%.2f%% of a core), %.2f allocations per tick; %u "
      "of %u frames drawn\n",
      kMeasuredTicks, cpu_seconds * 1e6 / kMeasuredTicks, cpu_seconds * 100.0 / 10.0,
      static_cast<double>(allocations) / kMeasuredTicks, drawn, frames);
  core.CloseEngine();
  qor::CCameraMgr::DestroyInstance();
  qor::CoreMgr::DestroyInstance();
  CStreamLoadMgr::DestroyInstance();
  std::error_code ignored;
  std::filesystem::remove_all(write, ignored);
  return 0;
}
