// A script that builds a big scene (10,000 `cg` / `move` pairs on a 64 x 64 picture) read in the engine's frame
// loop as the player runs it: a shown window swapped each drawn frame, the window's events polled, then the tick
// and the draw, over and over. Prints the time from the program's start until the script is all read, the longest
// gap between two polls of the window's events while it is read, and what a frame costs once the scene stands.
// "--make-game DIR" only writes the game folder, whose script ends the game once all is read (for timing the
// player itself as a whole process). A number as the last argument sets the picture's side (default 64): a small
// picture shows the reading in frames whose drawing is cheap. "--scene-frames N" draws N frames of the standing
// scene (default 10), for a profile of them.
#include <SDL.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Platform/Process.h"
#include "HeadlessHost.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPairs = 10000;
constexpr int kDefaultPictureSide = 64;
// The line after the pairs; the script is all read once the main script has read it.
constexpr int kLastLine = 2 * kPairs + 1;
// Frames drawn after all is read, for the cost of a frame of the standing scene.
constexpr int kDefaultSceneFrames = 10;
constexpr double kGiveUpSeconds = 120.0;

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The game: the player's settings, the default command words, the picture (`picture_side` pixels square) and the
// script. `end_game` ends the game after the last line.
bool WriteGame(const std::filesystem::path& dir, bool end_game, int picture_side) {
  std::filesystem::create_directories(dir / "Data" / "Scripts");
  std::filesystem::create_directories(dir / "Data" / "Images");
  std::filesystem::create_directories(dir / "Config");
  std::ofstream(dir / "settings.xml")
      << R"(<?xml version="1.0"?>)"
         "\n"
         R"(<Ferrowin><Settings writeDirectoryType="0" NovelTitle="Bench big scene" InitialScript="main.txt" )"
         R"(CommandFile="commands.xml" Width="1280" Height="720"/><GameSettings/></Ferrowin>)"
         "\n";
  std::ofstream(dir / "Config" / "commands.xml") << "<ScriptStrings/>\n";

  std::vector<unsigned char> pixels(static_cast<size_t>(picture_side) * picture_side * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = 208;
    pixels[i + 1] = 128;
    pixels[i + 2] = 64;
    pixels[i + 3] = 255;
  }
  const std::string picture = (dir / "Data" / "Images" / "sq.png").string();
  if (!stbi_write_png(picture.c_str(), picture_side, picture_side, 4, pixels.data(), picture_side * 4)) return false;

  std::ofstream script(dir / "Data" / "Scripts" / "main.txt");
  for (int k = 0; k < kPairs; ++k) {
    const int x = k * 37 % 1216;
    const int y = k * 53 % 656;
    script << "cg s" << k << " \"sq.png\" " << x << ' ' << y << " 1\n";
    script << "move s" << k << ' ' << (x + 400) % 1216 << ' ' << y << " 100000\n";
  }
  script << "SystemLog \"big scene: all read\"\n";
  if (end_game) script << "endGame\n";
  return static_cast<bool>(script);
}

bool AllRead() {
  qor::CParserMgr& parsers = qor::CParserMgr::GetInstance();
  return parsers.HasMainParser() && parsers.MainParser().GetData().readlineno >= kLastLine;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

struct LoopFigures {
  double all_read_s = 0;
  int reading_frames = 0;
  std::vector<double> poll_gaps_ms;   // while the script is read
  std::vector<double> tick_ms;        // the same frames: the tick (update, scripts, fixed steps)
  std::vector<double> draw_ms;        // and the draw (render step, swap)
  std::vector<double> scene_gaps_ms;  // once all is read: the standing scene's frames
};

// One iteration of the player's window loop: the waiting events, the tick, the draw.
struct Iteration {
  Clock::time_point polled;
  double tick_ms = 0;
  double draw_ms = 0;
};

Iteration RunIteration(qor::CoreMgr& core) {
  Iteration it;
  it.polled = Clock::now();
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
  }
  const Clock::time_point tick_start = Clock::now();
  core.Tick();
  const Clock::time_point draw_start = Clock::now();
  core.Render(false);
  it.tick_ms = MsBetween(tick_start, draw_start);
  it.draw_ms = MsBetween(draw_start, Clock::now());
  return it;
}

LoopFigures RunLoop(qor::CoreMgr& core, Clock::time_point launch, int scene_frames) {
  LoopFigures figures;
  Clock::time_point last_poll = Clock::now();
  bool first = true;
  while (!AllRead()) {
    if (MsBetween(launch, Clock::now()) > kGiveUpSeconds * 1000) {
      std::fprintf(stderr, "not all read after %.0f s\n", kGiveUpSeconds);
      break;
    }
    const Iteration it = RunIteration(core);
    if (!first) figures.poll_gaps_ms.push_back(MsBetween(last_poll, it.polled));
    first = false;
    last_poll = it.polled;
    figures.tick_ms.push_back(it.tick_ms);
    figures.draw_ms.push_back(it.draw_ms);
    ++figures.reading_frames;
  }
  figures.all_read_s = MsBetween(launch, Clock::now()) / 1000.0;
  for (int i = 0; i < scene_frames; ++i) {
    const Iteration it = RunIteration(core);
    figures.scene_gaps_ms.push_back(MsBetween(last_poll, it.polled));
    last_poll = it.polled;
  }
  return figures;
}

int MakeGameOnly(const char* dir, int picture_side) {
  if (!WriteGame(dir, true, picture_side)) {
    std::fprintf(stderr, "cannot write the game in %s\n", dir);
    return 1;
  }
  std::printf("game written in %s (%d pairs, ends once all is read)\n", dir, kPairs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point launch = Clock::now();
  const bool scene_frames_given = argc > 2 && std::string_view(argv[1]) == "--scene-frames";
  const int scene_frames = scene_frames_given ? std::clamp(std::atoi(argv[2]), 1, 100000) : kDefaultSceneFrames;
  int picture_side = kDefaultPictureSide;
  const int side_at = scene_frames_given ? 3 : 1;
  if (argc > side_at && std::isdigit(static_cast<unsigned char>(argv[argc - 1][0])))
    picture_side = std::clamp(std::atoi(argv[argc - 1]), 1, 512);
  if (argc > 2 && std::string_view(argv[1]) == "--make-game") return MakeGameOnly(argv[2], picture_side);
  qor::Process::PinLocalTimeZone();

  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("corvane_big_scene_bench_" + std::to_string(::getpid()));
  if (!WriteGame(root / "read", false, picture_side)) {
    std::fprintf(stderr, "cannot write the game in %s\n", root.c_str());
    return 1;
  }
  std::filesystem::create_directories(root / "write");

  // As the player: a shown window, the log written to the write folder, unchanged frames not drawn again.
  corvane_bench::HeadlessHost host(NConstants::kPlayerRunMode, corvane_bench::BenchWindow::shown);
  CStreamLoadMgr::CreateInstance(uint8_t{1});
  if (!CStreamLoadMgr::GetInstance().Init(NHelper::s2ws((root / "read").string() + "/"),
                                          NHelper::s2ws((root / "write").string() + "/"))) {
    std::fprintf(stderr, "stream manager could not start in %s\n", root.c_str());
    return 1;
  }
  CLogMgr::CreateInstance(CStreamLoadMgr::GetInstance());
  if (!qor::CoreMgr::CreateInstance(host).Init()) {
    std::fprintf(stderr, "CoreMgr Init failed\n");
    return 1;
  }
  qor::CRenderMgr::skip_unchanged_frames = true;

  const LoopFigures figures = RunLoop(qor::CoreMgr::GetInstance(), launch, scene_frames);
  const bool all_read = AllRead();
  const std::vector<double>& gaps = figures.poll_gaps_ms;
  const auto over_100 = std::count_if(gaps.begin(), gaps.end(), [](double ms) { return ms > 100.0; });
  std::printf("%d cg/move pairs of a %dx%d picture, %s\n", kPairs, picture_side, picture_side,
              std::getenv("DISPLAY") ? "under X" : "offscreen");
  std::printf("launch to all read: %.2f s in %d frames\n", figures.all_read_s, figures.reading_frames);
  std::printf(
      "gap between input polls while reading: longest %.1f ms, 99th percentile %.1f ms, median %.1f ms, "
      "%ld of %zu over 100 ms\n",
      gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()), Percentile(gaps, 0.99), Percentile(gaps, 0.5),
      static_cast<long>(over_100), gaps.size());
  std::printf("frames while reading: tick median %.1f ms (longest %.1f), draw median %.1f ms (longest %.1f)\n",
              Percentile(figures.tick_ms, 0.5), Percentile(figures.tick_ms, 1.0), Percentile(figures.draw_ms, 0.5),
              Percentile(figures.draw_ms, 1.0));
  std::printf("the standing scene: a frame every %.1f ms (median of %d; longest %.1f ms)\n",
              Percentile(figures.scene_gaps_ms, 0.5), scene_frames, Percentile(figures.scene_gaps_ms, 1.0));

  qor::CoreMgr::GetInstance().CloseEngine();
  qor::CCameraMgr::DestroyInstance();
  qor::CoreMgr::DestroyInstance();
  if (CLogMgr::Exists()) CLogMgr::DestroyInstance();
  CStreamLoadMgr::DestroyInstance();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return all_read ? 0 : 1;
}
