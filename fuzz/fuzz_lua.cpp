// Fuzzes the Lua bridge: the input is Lua source, run in the sandboxed state with small instruction, time and memory
// limits, reaching the engine through its nine functions (commands limited to the script-flow and variable ones);
// lines it queued are served after the run. Every input must end within its limits, without a crash or a leak.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "FuzzHarness.h"

namespace {

constexpr uint64_t kInstructionLimit = 2'000'000;
constexpr size_t kMemoryLimit = size_t{32} << 20;
constexpr std::chrono::milliseconds kTimeLimit{250};

void SetUpOnce() {
  static const bool done = [] {
    corvane_fuzz::InstallEngineCore();
    corvane_fuzz::KeepOnlyCommands({L"continueRead",
                                    L"wait",
                                    L"bookmark",
                                    L"/*",
                                    L"jump",
                                    L"finaljump",
                                    L"checkScriptIndex",
                                    L"macro",
                                    L"commandMacro",
                                    L"stringMacro",
                                    L"macroApply",
                                    L"var",
                                    L"temp_globalvar",
                                    L"datavar",
                                    L"globalvar",
                                    L"if",
                                    L"elseif",
                                    L"else",
                                    L"eraseVars",
                                    L"clearVars",
                                    L"forRun",
                                    L"clearVarContents",
                                    L"SystemLog",
                                    L"SystemError",
                                    L"lua"});
    corvane_fuzz::WriteScratchFile("Scripts/f.lua", "qoSetVar('from_file', '1')\n");
    const corvane_fuzz::TimerSignalBlocked threads_started_here;
    qor::CExternScriptMgr::CreateInstance();
    qor::CExternScriptMgr::GetInstance().SetLimits(kInstructionLimit, kMemoryLimit, kTimeLimit);
    qor::CExternScriptMgr::GetInstance().Init();
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpOnce();
  qor::CParserMgr& parsers = qor::CParserMgr::GetInstance();
  std::shared_ptr<qor::Parser> main =
      qor::Parser::CreateWithContent(L"main", L"// fuzz\n", qor::ScriptType::MAIN_STACK_BASE_SCRIPT);
  if (!main) return 0;
  parsers.GetParsers().clear();
  if (!parsers.PushParser(main)) return 0;
  parsers.SetParserIndex(0);
  qor::SysVars& sysvars = qor::CoreHelper::SysVars();
  sysvars.user_vars.PushNewVal().el.clear();

  // Each input starts in a fresh state, so no global of an earlier input changes what this one does.
  qor::CExternScriptMgr& lua = qor::CExternScriptMgr::GetInstance();
  lua.Init();
  lua.Load(corvane_fuzz::ToText(data, size), L"fuzz");
  qor::CoreMgr::GetInstance().RunEventFunctions();
  qor::CoreMgr::GetInstance().KeepEventFunctionsOfTypes({});

  parsers.GetParsers().clear();
  sysvars.user_vars.PushNewVal().el.clear();
  return 0;
}
