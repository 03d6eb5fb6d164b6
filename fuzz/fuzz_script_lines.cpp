// Fuzzes script lines through the interpreter: the input is a main script, read from its first line until it
// waits or ends. Script flow, variables, conditions, loops and macros run; the commands that need a window,
// objects, sound, files outside the scratch folder, Lua or the desktop answer to no word here.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "FuzzHarness.h"

namespace {

void SetUpOnce() {
  static const bool done = [] {
    corvane_fuzz::InstallEngineCore();
    corvane_fuzz::KeepOnlyCommands({L"continueRead",
                                    L"wait",
                                    L"bookmark",
                                    L"/*",
                                    L"jump",
                                    L"finaljump",
                                    L"script",
                                    L"script_fin",
                                    L"checkScriptIndex",
                                    L"macro",
                                    L"commandMacro",
                                    L"stringMacro",
                                    L"macroApply",
                                    L"var",
                                    L"if",
                                    L"elseif",
                                    L"else",
                                    L"eraseVars",
                                    L"clearVars",
                                    L"forRun",
                                    L"clearVarContents",
                                    L"errorOnNoCommandMatch",
                                    L"SystemLog"});
    // A script the main script may call.
    corvane_fuzz::WriteScratchFile("s.txt", "bookmark b n\nif (n < 3) script s.txt b (n + 1)\nvar r = n\n");
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpOnce();
  qor::CParserMgr& parsers = qor::CParserMgr::GetInstance();
  std::shared_ptr<qor::Parser> main = qor::Parser::CreateWithContent(L"main", corvane_fuzz::ToText(data, size),
                                                                     qor::ScriptType::MAIN_STACK_BASE_SCRIPT);
  if (!main) return 0;
  parsers.GetParsers().clear();
  if (!parsers.PushParser(main)) return 0;
  parsers.SetParserIndex(0);
  // Each input starts from the same variables and macros.
  qor::SysVars& sysvars = qor::CoreHelper::SysVars();
  sysvars.user_vars.PushNewVal().el.clear();
  main->setParserState(qor::ParserState::PARSE_CONT);
  main->ReadScript(-1);
  parsers.GetParsers().clear();
  sysvars.user_vars.PushNewVal().el.clear();
  return 0;
}
