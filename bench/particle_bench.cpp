// Benchmark of particles: a 1280 x 720 game whose script makes a particle maker of 16 x 16 petals with the ranges
// a falling-petal scene uses (spread over the screen, drifting, turning, zooming and fading), run by the engine as
// the player runs it, without a window. The maker is filled to 1,000, 5,000 and 10,000 live particles (a life
// long enough that none dies while measured), then 120 frames are run on a clock that jumps one 60 Hz frame ahead
// per tick (each tick updates once). Prints the update (the engine's tick) and the draw (its render step, finished on
// the GPU) per frame and per particle, the heap bytes each particle takes (alone, and with what drawing keeps for
// it), how many particles a frame were left out of the draw as drifted off the screen, and the main thread's CPU a
// frame (the rasteriser's own threads not counted). With the argument "makers"
// it runs ten makers instead, each spawning every millisecond up to 10,000 particles, for 12 s of ticks 100 ms apart,
// and prints the particles alive and the frames at the end. Each count is also given as a share of the GL floor
// (GlFloor.h) for as many 16 x 16 quads of the petal, blended, measured in the same process first. Run it from a
// Release build; LP_NUM_THREADS sets the software rasteriser's thread count.
#include <GLES3/gl3.h>
#include <malloc.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "00.Core/Core.h"
#include "80.Obj/Particle/NParticleMaker.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBatch.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "90.Utility/Platform/Process.h"
#include "GlFloor.h"
#include "HeadlessHost.h"

namespace {

constexpr int kFrames = 120;
constexpr int kSide = 16;
constexpr qor::CTimeMgr::TimePoint kFrameNs = 17'000'000;  // a little over a 60 Hz frame, so every tick updates

using Clock = std::chrono::steady_clock;

constexpr const char* kScript =
    "particleMaker petals petal.png 640 0 5 99999999 99999999 10000\n"
    "spawnDelayRange petals 99999999 99999999\n"
    "positionRange petals -640 -20 0 640 700 0\n"
    "velocityRange petals -30 20 0 30 60 0\n"
    "acceleration petals 0 2 0\n"
    "rotationRange petals 0 360\n"
    "endRotationRange petals 3600 7200\n"
    "zoomRange petals 60% 140%\n"
    "RGBARange petals 255 180 200 255 255 230 240 255\n"
    "endRGBARange petals 255 180 200 0 255 230 240 0\n";

// A petal: a pink disc with a soft edge.
std::vector<uint8_t> PetalPixels() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float dx = static_cast<float>(x) - 7.5f, dy = static_cast<float>(y) - 7.5f;
      const float d = dx * dx + dy * dy;
      rgba.insert(rgba.end(), {255, 200, 220, static_cast<unsigned char>(d < 36 ? 255 : d < 64 ? 128 : 0)});
    }
  return rgba;
}

void WritePetal(const std::filesystem::path& path) {
  const std::vector<uint8_t> rgba = PetalPixels();
  stbi_write_png(path.c_str(), kSide, kSide, 4, rgba.data(), kSide * 4);
}

struct Timing {
  double update_ms = 0;
  double draw_ms = 0;
  // Particles left out of the draw a frame as lying wholly outside the screen.
  double left_out = 0;
  // The main thread's CPU a frame (the rasteriser's threads not counted).
  double main_cpu_ms = 0;
};

Timing RunFrames(qor::CoreMgr& core, qor::CTimeMgr::TimePoint& now) {
  Timing timing;
  const qor::CSpriteBatch& batch = qor::CRenderMgr::GetInstance().GetSpriteBatch();
  const uint32_t left_out_before = batch.GetQuadsLeftOut();
  const double main_cpu_start = corvane_bench::ThreadCpuSeconds();
  for (int i = 0; i < kFrames; ++i) {
    now += kFrameNs;
    const Clock::time_point start = Clock::now();
    core.Tick();
    const Clock::time_point ticked = Clock::now();
    core.Render(false);
    glFinish();
    timing.update_ms += std::chrono::duration<double, std::milli>(ticked - start).count();
    timing.draw_ms += std::chrono::duration<double, std::milli>(Clock::now() - ticked).count();
  }
  timing.update_ms /= kFrames;
  timing.draw_ms /= kFrames;
  timing.left_out = static_cast<double>(batch.GetQuadsLeftOut() - left_out_before) / kFrames;
  timing.main_cpu_ms = (corvane_bench::ThreadCpuSeconds() - main_cpu_start) * 1000.0 / kFrames;
  return timing;
}

size_t HeapBytes() { return mallinfo2().uordblks; }

void RunLine(const tstring& line) {
  ParseInfo info;
  info.line = line;
  info.tokens = ParseHandler::Line2QorTokens(line);
  info.parse_type = 1;
  CommandHelper::ExecuteCommand(info);
}

size_t LiveParticles(const std::vector<std::shared_ptr<qor::NParticleMaker>>& makers) {
  size_t live = 0;
  for (const auto& maker : makers) live += maker->RunningParticleCount();
  return live;
}

// Ten makers spawning as fast as they can: the frames at the end show what the particles they grow to cost.
int RunTenMakers(qor::CoreMgr& core, qor::CTimeMgr::TimePoint& now) {
  constexpr int kMakers = 10;
  constexpr int kTicks = 120;
  constexpr qor::CTimeMgr::TimePoint kTickNs = 100'000'000;
  std::vector<std::shared_ptr<qor::NParticleMaker>> makers;
  for (int i = 0; i < kMakers; ++i) {
    const tstring name = L"m" + std::to_wstring(i);
    RunLine(L"particleMaker " + name + L" petal.png " + std::to_wstring(64 + 128 * i) + L" 0 5 20000 20000 10000");
    RunLine(L"spawnDelayRange " + name + L" 1 1");
    RunLine(L"positionRange " + name + L" -64 -20 0 64 700 0");
    RunLine(L"velocityRange " + name + L" -30 20 0 30 60 0");
    auto maker = std::dynamic_pointer_cast<qor::NParticleMaker>(qor::CObjHelper::getObjWithName(name));
    if (!maker) {
      std::fprintf(stderr, "particle maker %d was not made\n", i);
      return 1;
    }
    makers.push_back(std::move(maker));
  }
  double last_ms = 0, worst_ms = 0;
  for (int tick = 0; tick < kTicks; ++tick) {
    now += kTickNs;
    const Clock::time_point start = Clock::now();
    core.Tick();
    core.Render(false);
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    worst_ms = std::max(worst_ms, ms);
    if (tick >= kTicks - 10) last_ms += ms / 10;
  }
  std::printf("%d makers after %d s: %zu particles alive, the last 10 frames %.2f ms each, the slowest %.2f ms\n",
              kMakers, kTicks / 10, LiveParticles(makers), last_ms, worst_ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qor::Process::PinLocalTimeZone();
  const std::filesystem::path root = corvane_bench::MakeBenchGame("particle", kScript);
  std::filesystem::create_directories(root / "read" / "Data" / "Images");
  WritePetal(root / "read" / "Data" / "Images" / "petal.png");
  corvane_bench::HeadlessHost host(1);
  // The floor for as many petals, drawn first, on the GL context before the engine sets its state on it.
  std::vector<std::pair<size_t, double>> floors;
  if (argc <= 1)
    for (const size_t count : {1000u, 5000u, 10000u})
      floors.emplace_back(count, corvane_bench::FloorFramesPerSecond(
                                     {static_cast<int>(count), kSide, true, kFrames, 1280, 720}, PetalPixels()));
  if (!corvane_bench::StartBenchCore(root, host)) return 1;
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  qor::CTimeMgr::TimePoint now = 0;
  corvane_bench::UseManualClock(now);

  // The script runs (its picture fetched in the background) until the maker is there.
  std::shared_ptr<qor::NParticleMaker> maker;
  for (int i = 0; i < 2000 && !maker; ++i) {
    now += kFrameNs;
    core.Tick();
    core.Render(false);
    maker = std::dynamic_pointer_cast<qor::NParticleMaker>(qor::CObjHelper::getObjWithName(L"petals"));
    if (!maker) usleep(1000);
  }
  if (!maker) {
    std::fprintf(stderr, "the particle maker was not made\n");
    return 1;
  }
  const char* threads = std::getenv("LP_NUM_THREADS");
  if (argc > 1 && std::string(argv[1]) == "makers") {
    maker->Destroy();
    maker.reset();
    const int status = RunTenMakers(core, now);
    corvane_bench::StopBenchCore(root);
    return status;
  }
  std::printf("%s, LP_NUM_THREADS %s; %d x %d petals into 1280 x 720, %d frames each\n",
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)), threads ? threads : "unset", kSide, kSide,
              kFrames);
  for (const size_t count : {1000u, 5000u, 10000u}) {
    const size_t heap_before = HeapBytes();
    const size_t live_before = maker->ParticleCount();
    while (maker->ParticleCount() < count) maker->SpawnParticle();
    const auto added = static_cast<double>(std::max<size_t>(1, count - live_before));
    // Signed: the heap may shrink (a vector that grew leaves its old block behind, freed).
    const auto heap_grown = [heap_before] {
      return static_cast<double>(static_cast<int64_t>(HeapBytes()) - static_cast<int64_t>(heap_before));
    };
    const double heap_per_particle = heap_grown() / added;
    const Timing t = RunFrames(core, now);
    // With what the frames' drawing keeps for them (sort entries, the instances of the draw).
    const double heap_with_drawing = heap_grown() / added;
    const size_t live = maker->RunningParticleCount();
    std::printf(
        "%6zu particles: update %6.2f ms/frame (%5.2f us each), draw %6.2f ms/frame (%5.2f us each), "
        "%6.1f frames/s, %6.0f heap bytes each (%6.0f with the drawing's), %6.0f off the screen left out; "
        "main thread CPU %6.2f ms/frame\n",
        live, t.update_ms, t.update_ms * 1000.0 / static_cast<double>(live), t.draw_ms,
        t.draw_ms * 1000.0 / static_cast<double>(live), 1000.0 / (t.update_ms + t.draw_ms), heap_per_particle,
        heap_with_drawing, t.left_out, t.main_cpu_ms);
    for (const auto& [floor_count, floor_fps] : floors)
      if (floor_count == count && floor_fps > 0)
        std::printf("        %.0f %% of the GL floor (%.1f frames/s for %zu quads by one instanced draw)\n",
                    100.0 * 1000.0 / (t.update_ms + t.draw_ms) / floor_fps, floor_fps, count);
  }
  corvane_bench::StopBenchCore(root);
  return 0;
}
