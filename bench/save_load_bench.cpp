// Saves and loads a slot of a game with 1,000 saved variables and 200 objects, started as the player starts a
// game, without a window (GL ES 3 on whatever context SDL gives). Prints milliseconds per save (the slot with its
// 1 x 1 picture, as `save 1 1 1` makes it), per stand-alone 1 x 1 screenshot (the picture written at once on the
// main thread, timed before each save and not part of the save) and per load, averaged over repeated runs; for the
// load also the main thread's CPU, the fastest and the median run, and what the kernel counted for the thread
// during it (page faults, switches).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Platform/Process.h"
#include "BenchReport.h"
#include "HeadlessHost.h"

namespace {

constexpr int kVariables = 1000;
constexpr int kObjects = 200;
constexpr int kRuns = 50;
const std::string kStem = "SaveData/saveslot1";

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Populate() {
  qor::VNVarTable& vars = qor::CoreHelper::SysVars().user_vars.getCurValToModify().el;
  for (int i = 0; i < kVariables; ++i) {
    const tstring name = L"var" + std::to_wstring(i);
    if (i % 2 == 0) {
      vars[name] = qor::VNVar(static_cast<float>(i), qor::VNVarRange::DATA);
    } else {
      vars[name] = qor::VNVar(L"text number " + std::to_wstring(i), qor::VNVarRange::DATA);
    }
  }
  for (int i = 0; i < kObjects; ++i) {
    ParseInfo info;
    info.tokens = {L"", L"obj" + std::to_wstring(i), std::to_wstring(i % 100), std::to_wstring(i / 100), L"5"};
    NCommands::Execute_empty(info);
  }
}

}  // namespace

int main() {
  qor::Process::PinLocalTimeZone();
  const std::filesystem::path root = corvane_bench::MakeBenchGame("save", "// the story starts here\nwait\n");
  corvane_bench::HeadlessHost host(1);
  if (!corvane_bench::StartBenchCore(root, host)) return 1;
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  core.Tick();
  Populate();

  qor::CGameStateMgr& game_state = qor::CGameStateMgr::GetInstance();
  double screenshot_ms = 0;
  double save_ms = 0;
  double load_ms = 0;
  double writes_ms = 0;
  double save_cpu_ms = 0;
  double load_cpu_ms = 0;
  std::vector<double> load_walls;
  std::vector<double> load_cpus;
  long load_minor_faults = 0;
  long load_voluntary_switches = 0;
  long load_involuntary_switches = 0;
  bool ok = true;
  for (int run = 0; run < kRuns && ok; ++run) {
    Clock::time_point start = Clock::now();
    ok = game_state.SaveScreenshot(kStem, 1, 1);
    screenshot_ms += MsSince(start);
    start = Clock::now();
    const double cpu_start = corvane_bench::ThreadCpuSeconds() * 1e3;
    ok = ok && game_state.saveSaveData(kStem, 1, 1);
    save_cpu_ms += corvane_bench::ThreadCpuSeconds() * 1e3 - cpu_start;
    save_ms += MsSince(start);
    // The save's files are written on the writer thread; the load would wait for them anyway.
    start = Clock::now();
    CStreamLoadMgr::GetInstance().wait_for_background_writes();
    writes_ms += MsSince(start);
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    const double load_cpu_start = corvane_bench::ThreadCpuSeconds() * 1e3;
    start = Clock::now();
    qor::CoreHelper::CoreVars().engineState = qor::EngineState::loading;
    game_state.LoadSlotDocument(kStem);
    const double wall = MsSince(start);
    const double cpu = corvane_bench::ThreadCpuSeconds() * 1e3 - load_cpu_start;
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    load_minor_faults += after.ru_minflt - before.ru_minflt;
    load_voluntary_switches += after.ru_nvcsw - before.ru_nvcsw;
    load_involuntary_switches += after.ru_nivcsw - before.ru_nivcsw;
    load_ms += wall;
    load_cpu_ms += cpu;
    load_walls.push_back(wall);
    load_cpus.push_back(cpu);
    ok = ok && qor::CObjHelper::getObjWithName(L"obj" + std::to_wstring(kObjects - 1)) != nullptr;
  }
  if (!ok) std::fprintf(stderr, "a save or load failed\n");
  const std::uintmax_t slot_bytes = std::filesystem::file_size(root / "write" / "SaveData" / "saveslot1.mcdat");

  corvane_bench::StopBenchCore(root);

  corvane_bench::PrintBuild();
  std::printf("slot of %d variables and %d objects (%ju bytes on disk), %d runs:\n", kVariables, kObjects, slot_bytes,
              kRuns);
  std::printf("  save (the slot and its 1 x 1 picture, written on the writer thread): %.3f ms\n", save_ms / kRuns);
  std::printf("  a 1 x 1 screenshot written on the main thread, timed on its own before each save: %.3f ms\n",
              screenshot_ms / kRuns);
  std::printf("  save, CPU of the main thread: %.3f ms\n", save_cpu_ms / kRuns);
  std::printf("  the save's writes, waited for after it: %.3f ms\n", writes_ms / kRuns);
  std::printf("  load: %.3f ms\n", load_ms / kRuns);
  if (!load_walls.empty()) {
    std::sort(load_walls.begin(), load_walls.end());
    std::sort(load_cpus.begin(), load_cpus.end());
    const size_t loads = load_walls.size();
    std::printf("  load, fastest / median run: %.3f / %.3f ms\n", load_walls[0], load_walls[loads / 2]);
    std::printf("  load, CPU of the main thread: %.3f ms (fastest / median run %.3f / %.3f ms)\n", load_cpu_ms / loads,
                load_cpus[0], load_cpus[loads / 2]);
    std::printf("  per load: %.1f minor page faults, %.2f voluntary and %.2f involuntary context switches\n",
                static_cast<double>(load_minor_faults) / loads, static_cast<double>(load_voluntary_switches) / loads,
                static_cast<double>(load_involuntary_switches) / loads);
  }
  return ok ? 0 : 1;
}
