// The slot document a save builds, for 1,000 and 3,000 saved variables (half numbers, half texts, as
// bench/games/make_game.sh makes them for "save") and a few objects, on the engine core without a window. Prints
// the CPU time of building the document in the save's line (what `save` spends on it before the writer thread
// takes it) and of what the writer thread does to finish it, as the median, fastest and slowest of repeated
// builds, with the minor page faults of the line's part and the size of the document once written. The builds
// follow each other, so they find the variables in the caches, which a save in the player seldom does.
// Usage: save_document_bench [BUILDS]
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "90.Utility/Platform/Process.h"
#include "BenchReport.h"
#include "HeadlessHost.h"

namespace {

constexpr int kObjects = 3;

// Variables var0 ... var(count - 1) of the slot, the even ones numbers and the odd ones texts.
void AddVariables(int from, int count) {
  qor::VNVarTable& vars = qor::CoreHelper::SysVars().user_vars.getCurValToModify().el;
  for (int i = from; i < count; ++i) {
    const tstring name = L"var" + std::to_wstring(i);
    if (i % 2 == 0)
      vars[name] = qor::VNVar(static_cast<float>(i), qor::VNVarRange::DATA);
    else
      vars[name] = qor::VNVar(L"text number " + std::to_wstring(i), qor::VNVarRange::DATA);
  }
}

void AddObjects() {
  for (int i = 0; i < kObjects; ++i) {
    ParseInfo info;
    info.tokens = {L"", L"obj" + std::to_wstring(i), std::to_wstring(i * 10), std::to_wstring(i * 5), L"5"};
    NCommands::Execute_empty(info);
  }
}

// Builds the document `builds` times and prints its CPU figures; false when a build failed.
bool Measure(int variables, int builds) {
  std::vector<double> line_ms;
  std::vector<double> writer_ms;
  size_t bytes = 0;
  long faults = 0;
  for (int build = 0; build < builds; ++build) {
    pugi::xml_document doc;
    std::string variables_text;
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    const double start = corvane_bench::ThreadCpuSeconds();
    const bool built = qor::CGameStateMgr::BuildSlotDocument(doc, variables_text);
    const double line_end = corvane_bench::ThreadCpuSeconds();
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    faults += after.ru_minflt - before.ru_minflt;
    const bool finished = built && qor::CGameStateMgr::FinishSlotDocument(doc, variables_text);
    writer_ms.push_back((corvane_bench::ThreadCpuSeconds() - line_end) * 1e3);
    line_ms.push_back((line_end - start) * 1e3);
    if (!finished) {
      std::fprintf(stderr, "the slot document could not be built\n");
      return false;
    }
    if (build == 0) {
      std::ostringstream text;
      doc.save(text);
      bytes = text.str().size();
    }
    // The global variables a build queues are written before the next one starts.
    CStreamLoadMgr::GetInstance().wait_for_background_writes();
  }
  const auto print = [builds](const char* what, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("    %-44s median %.3f ms (fastest %.3f, slowest %.3f, %d builds)\n", what, ms[ms.size() / 2],
                ms.front(), ms.back(), builds);
  };
  std::printf("  %d variables (%zu bytes written), %.1f minor page faults a build in the line:\n", variables, bytes,
              static_cast<double>(faults) / builds);
  print("in the save's line", line_ms);
  print("on the writer thread (the variables put in)", writer_ms);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int builds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  qor::Process::PinLocalTimeZone();
  const std::filesystem::path root = corvane_bench::MakeBenchGame("save_document", "// the story starts here\nwait\n");
  corvane_bench::HeadlessHost host(1);
  if (!corvane_bench::StartBenchCore(root, host)) return 1;
  qor::CoreMgr::GetInstance().Tick();
  AddObjects();

  corvane_bench::PrintBuild();
  std::printf("slot document of a save, CPU time:\n");
  AddVariables(0, 1000);
  bool ok = Measure(1000, builds);
  AddVariables(1000, 3000);
  ok = ok && Measure(3000, builds);
  corvane_bench::StopBenchCore(root);
  return ok ? 0 : 1;
}
