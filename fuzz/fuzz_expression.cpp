// Fuzzes the expression evaluator through the expression manager (variables, built-in functions and "{{ }}"
// replacement reachable), and the command-line expansion that runs before every command.
#include <cstddef>
#include <cstdint>

#include "88.Managers/VarParserMgr/VarParser/VarParser.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane_fuzz::InstallEngineCore();
  const tstring text = corvane_fuzz::ToText(data, size);
  qor::CVarParserMgr& expressions = qor::CVarParserMgr::GetInstance();
  if (Calc::VarParser* parser = expressions.GetVarParser()) {
    if (!parser->Evaluate(text, false)) __builtin_trap();
  }
  expressions.ParseQorCmdLine(text, false);
  expressions.ParseQorCmdLineHead(text, false, 3);
  return 0;
}
