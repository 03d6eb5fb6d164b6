// Benchmark of saving and loading in the player: the player itself (its start-up, window and GL ES context) on the
// game bench/games/make_game.sh makes for "save" (a picture, a sprite, a text box waiting for a click and 1,000
// saved variables; COUNT gives another number) or for "save_first_turn" (the same game with five lines `save 1 1 1`
// in its first turn, back to back once the scene is made, before the first frame). As a player presses keys, F5
// runs the line `save 1 1 1` (the slot with its 1 x 1 picture) and F9 the line `load 1`, each from the key's trigger
// in the tick after the press; the player's frames run between them. Every save line is timed on its own, from its
// command's start to its end (the command's handler is wrapped). First, the save lines of the first turn, in order
// (the "save_first_turn" game's), then the line of the process's first F5 save, made in the tick after the first
// frame (while the line is still being revealed), and of 10 saves back to back (one every other tick), then of 10
// more back to back once the scene has settled (the frame on screen is the picture). Then, timed: the save line and
// the tick that runs it, the ticks from the F9 press until the loaded game runs (the load is queued work of the
// tick; the process's first load apart), the first frame drawn after the load, and a tick with nothing to do, as
// medians of wall time with the fastest and slowest run, and the main thread's CPU time of the save and load ticks.
// Each timed tick starts when the update clock is due (a tick's own wait for it is left out). A load asked for by a
// key runs in the tick after the key's (the key's line queues it for the next pass of queued work): the load's
// figure is those ticks, and the time from the press includes the wait for the second one apart (the player sleeps
// there).
// Usage: player_save_bench GAME_FOLDER [ROUNDS] [SCRIPT_SAVES] (SCRIPT_SAVES: the save lines the script makes itself,
// 10 in the "save_first_turn" game, waited for before the first F5 save)
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Platform/Process.h"
#include "BenchReport.h"
#include "SDL/App.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Figures {
  std::vector<double> values;
  void Add(double value) { values.push_back(value); }
  void Print(const char* what) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    std::printf("  %-58s median %7.3f ms (fastest %.3f, slowest %.3f, %zu runs)\n", what, values[values.size() / 2],
                values.front(), values.back(), values.size());
  }
};

// The player's own loop, without its waits for input: events are taken off the queue and left unanswered.
void Frame(qor::CoreMgr& core) {
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  core.Tick();
  core.Render(false);
}

void RunFor(qor::CoreMgr& core, double seconds) {
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) Frame(core);
}

constexpr int kBackToBackSaves = 10;

// The time of every save line, in the order they ran (the `save` command's handler is wrapped), and how many frames
// were drawn before each.
std::vector<double>& SaveLineTimes() {
  static std::vector<double> times;
  return times;
}
std::vector<double>& SaveLineCpu() {
  static std::vector<double> cpu;
  return cpu;
}
std::vector<uint32_t>& SaveLineFrames() {
  static std::vector<uint32_t> frames;
  return frames;
}

bool TimeSaveLines() {
  if (!qor::CCommandMgr::Exists() || !qor::CCommandMgr::GetInstance().HasCommands()) return false;
  const std::shared_ptr<qor::NCommand>& save = qor::CCommandMgr::GetInstance().Commands().save;
  if (!save) return false;
  // The table's command keeps its words and registrations; only what it runs is wrapped.
  auto& handler = const_cast<qor::CommandFunction&>(save->GetExecFunc());
  handler = [plain = handler](const ParseInfo& info) {
    const Clock::time_point start = Clock::now();
    const double cpu = ThreadCpuMs();
    const CommandResult result = plain(info);
    SaveLineTimes().push_back(MsSince(start));
    SaveLineCpu().push_back(ThreadCpuMs() - cpu);
    SaveLineFrames().push_back(qor::CRenderMgr::GetInstance().FramesDrawn());
    return result;
  };
  return true;
}

// The save lines timed since `from`, as figures (wall time; and CPU time of the main thread when asked).
void AddSaveLinesSince(size_t from, Figures& figures, Figures* cpu = nullptr) {
  for (size_t line = from; line < SaveLineTimes().size(); ++line) {
    figures.Add(SaveLineTimes()[line]);
    if (cpu) cpu->Add(SaveLineCpu()[line]);
  }
}

void Press(int32_t key, bool released) { qor::CInputMgr::GetInstance().UpdateImplKeyState(key, released); }

// A tick waits for the update clock first; the timed ticks start once it is due, so the wait is not in them.
void WaitUntilUpdateIsDue() {
  while (!qor::CTimeMgr::GetInstance().IsTimeToUpdate()) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s GAME_FOLDER [ROUNDS] [SCRIPT_SAVES] (made by bench/games/make_game.sh save GAME_FOLDER)\n",
                 argv[0]);
    return 2;
  }
  const std::string game = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  const size_t script_save_lines = argc > 3 ? static_cast<size_t>(std::max(0, std::atoi(argv[3]))) : 0;
  qor::Process::PinLocalTimeZone();
  CStreamLoadMgr::CreateInstance(uint8_t{1});
  const tstring folder = NHelper::s2ws(game + "/");
  if (!CStreamLoadMgr::GetInstance().Init(folder, folder)) {
    std::fprintf(stderr, "stream manager could not start in %s\n", game.c_str());
    return 1;
  }
  char program[] = "CorvaneApp";
  char* player_argv[] = {program, nullptr};
  CoreApp::MyApp player(1, player_argv, 1);
  if (!qor::CoreMgr::Exists()) return 1;
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  if (!TimeSaveLines()) {
    std::fprintf(stderr, "the player has no save command to time\n");
    return 1;
  }
  // The script's own save lines (the "save_first_turn" game's): five in the first turn, before the first frame, and
  // five once its scene is made, each five back to back.
  const Clock::time_point started = Clock::now();
  while (qor::CRenderMgr::GetInstance().FramesDrawn() == 0 ||
         (SaveLineTimes().size() < script_save_lines && MsSince(started) < 10000))
    Frame(core);
  if (SaveLineTimes().size() < script_save_lines)
    std::fprintf(stderr, "the script made %zu save lines of %zu\n", SaveLineTimes().size(), script_save_lines);
  Figures script_saves, script_saves_cpu;
  AddSaveLinesSince(0, script_saves, &script_saves_cpu);
  const std::vector<double> script_saves_in_order = script_saves.values;
  const std::vector<double> script_saves_cpu_in_order = script_saves_cpu.values;
  const std::vector<uint32_t> script_saves_frames = SaveLineFrames();
  // The first F5 save, in the tick after the first frame is drawn, then saves back to back: one in every other tick
  // (the key is let go in the tick between), the frames drawn between them as the player does. Each waits as a
  // player's would, for nothing but the update clock.
  Figures first_save, first_save_tick, back_to_back, back_to_back_cpu, back_to_back_ticks;
  for (int save = 0; save <= kBackToBackSaves; ++save) {
    Press(SDLK_F5, false);
    WaitUntilUpdateIsDue();
    const size_t lines = SaveLineTimes().size();
    const Clock::time_point start = Clock::now();
    core.Tick();
    (save == 0 ? first_save_tick : back_to_back_ticks).Add(MsSince(start));
    AddSaveLinesSince(lines, save == 0 ? first_save : back_to_back, save == 0 ? nullptr : &back_to_back_cpu);
    core.Render(false);
    Press(SDLK_F5, true);
    WaitUntilUpdateIsDue();
    core.Tick();
    core.Render(false);
  }
  const std::vector<double> back_to_back_in_order = back_to_back.values;
  const std::vector<double> back_to_back_cpu_in_order = back_to_back_cpu.values;
  // The script sets its variables and shows its line.
  RunFor(core, 2.0);
  // Saves back to back again with the scene settled (the frame on screen is the picture), one every other tick.
  Figures settled;
  for (int save = 0; save < kBackToBackSaves; ++save) {
    Press(SDLK_F5, false);
    WaitUntilUpdateIsDue();
    const size_t lines = SaveLineTimes().size();
    core.Tick();
    AddSaveLinesSince(lines, settled);
    core.Render(false);
    Press(SDLK_F5, true);
    WaitUntilUpdateIsDue();
    core.Tick();
    core.Render(false);
  }
  const std::vector<double> settled_in_order = settled.values;
  RunFor(core, 0.5);

  Figures save_line, save_line_cpu, save_wall, save_cpu, load_wall, load_ticks, load_cpu, first_frame, plain_tick;
  double first_load_ticks = -1;
  int failed_loads = 0;
  for (int round = 0; round < rounds; ++round) {
    RunFor(core, 0.2);
    {
      WaitUntilUpdateIsDue();
      const Clock::time_point start = Clock::now();
      core.Tick();
      plain_tick.Add(MsSince(start));
      core.Render(false);
    }
    RunFor(core, 0.05);

    Press(SDLK_F5, false);
    WaitUntilUpdateIsDue();
    const size_t lines = SaveLineTimes().size();
    Clock::time_point start = Clock::now();
    double cpu = ThreadCpuMs();
    core.Tick();
    save_wall.Add(MsSince(start));
    save_cpu.Add(ThreadCpuMs() - cpu);
    AddSaveLinesSince(lines, save_line, &save_line_cpu);
    core.Render(false);
    Press(SDLK_F5, true);
    // The save's files are written on the writer thread meanwhile.
    RunFor(core, 0.2);

    Press(SDLK_F9, false);
    const uint64_t loads_before = qor::CGameStateMgr::LoadsCompleted();
    WaitUntilUpdateIsDue();
    start = Clock::now();
    double ticks_wall = 0;
    double ticks_cpu = 0;
    bool loaded = false;
    for (int tick = 0; tick < 20 && !loaded; ++tick) {
      if (tick > 0) WaitUntilUpdateIsDue();
      const Clock::time_point tick_start = Clock::now();
      cpu = ThreadCpuMs();
      core.Tick();
      ticks_cpu += ThreadCpuMs() - cpu;
      ticks_wall += MsSince(tick_start);
      loaded = qor::CGameStateMgr::LoadsCompleted() != loads_before;
    }
    const double wall = MsSince(start);
    Press(SDLK_F9, true);
    if (!loaded) {
      ++failed_loads;
      continue;
    }
    if (first_load_ticks < 0) {
      first_load_ticks = ticks_wall;
    } else {
      load_wall.Add(wall);
      load_ticks.Add(ticks_wall);
      load_cpu.Add(ticks_cpu);
    }
    // The loaded game turns drawing on again from its "load" event's script.
    for (int tick = 0; tick < 20; ++tick) {
      const uint32_t drawn = qor::CRenderMgr::GetInstance().FramesDrawn();
      start = Clock::now();
      core.Render(false);
      if (qor::CRenderMgr::GetInstance().FramesDrawn() != drawn) {
        first_frame.Add(MsSince(start));
        break;
      }
      core.Tick();
    }
  }

  corvane_bench::PrintBuild();
  const auto print_in_order = [](const char* what, const std::vector<double>& values) {
    std::printf("  %s:", what);
    for (const double value : values) std::printf(" %.3f", value);
    std::printf(" ms\n");
  };
  if (!script_saves_in_order.empty()) {
    std::printf("player, the script's %zu save lines, five in its first turn, five once its scene is made:\n",
                script_saves_in_order.size());
    print_in_order("the script's save lines in order", script_saves_in_order);
    print_in_order("  their CPU time (main thread)", script_saves_cpu_in_order);
    std::printf("  the frames drawn before each:");
    for (const uint32_t frames : script_saves_frames) std::printf(" %u", frames);
    std::printf("\n");
    script_saves.Print("a save line of the script");
    script_saves_cpu.Print("  its CPU time (main thread)");
  }
  std::printf("player, the first F5 save of the process and %d saves back to back (F5: save 1 1 1):\n",
              kBackToBackSaves);
  first_save.Print("the first F5 save line of the process");
  first_save_tick.Print("  the tick that runs it");
  print_in_order("the back-to-back save lines in order", back_to_back_in_order);
  print_in_order("  their CPU time (main thread)", back_to_back_cpu_in_order);
  back_to_back.Print("a save line, saves back to back");
  back_to_back_cpu.Print("  its CPU time (main thread)");
  back_to_back_ticks.Print("  the tick that runs it");
  print_in_order("the settled scene's back-to-back save lines in order", settled_in_order);
  settled.Print("a save line, back to back, scene settled");
  std::printf("player, %d rounds of a save (F5: save 1 1 1) and a load (F9: load 1):\n", rounds);
  save_line.Print("the save line");
  save_line_cpu.Print("  its CPU time (main thread)");
  save_wall.Print("  the tick that runs it");
  save_cpu.Print("  the tick's CPU time (main thread)");
  if (first_load_ticks >= 0)
    std::printf("  %-58s %7.3f ms\n", "the process's first load: the ticks from the F9 press", first_load_ticks);
  load_wall.Print("from the F9 press until the slot is loaded (with the wait)");
  load_ticks.Print("  the ticks in it (the load; not the wait between them)");
  load_cpu.Print("  their CPU time (main thread)");
  first_frame.Print("the first frame drawn after the load (not in the load)");
  plain_tick.Print("a tick with nothing to do (in each figure above)");
  if (failed_loads > 0) std::printf("  %d loads did not finish within 20 ticks\n", failed_loads);
  return failed_loads == 0 ? 0 : 1;
}
