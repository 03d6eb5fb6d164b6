// The system functions (qoSystem::...): the input type, the platform's fixed answers, and whether a script
// holds the scripts below it. Registered by CVarParserMgr::RegisterFuncs_System.
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/VarParserMgr/VarParserMgr_funcs.h"

namespace qor {

namespace {

using namespace funcs;

TokenPtr process_InputType(const Args& args, Calc::VarParser& varparser) {
  if (!args.empty()) return InvalidInput(varparser);
  return Integer(static_cast<double>(CoreHelper::CoreVars().input_type));
}

template <bool answer>
TokenPtr Constant(const Args& args, Calc::VarParser& varparser) {
  if (!args.empty()) return InvalidInput(varparser);
  return Bool(answer);
}

TokenPtr process_IsPausingLowerScripts(const Args& args, Calc::VarParser& varparser) {
  if (!args.empty()) return InvalidInput(varparser);
  return Bool(CoreHelper::SysVars().prevent_scripts_under_unique_id.getCurVal() >= 0);
}

}  // namespace

void CVarParserMgr::RegisterFuncs_System() {
  const std::pair<const wchar_t*, BuiltinFunction> functions[] = {
      {L"InputType", process_InputType},
      {L"IsFixedWindowSize", Constant<false>},
      {L"IsRunForever", Constant<false>},
      {L"IsDesktop", Constant<true>},
      {L"IsPausingLowerScripts", process_IsPausingLowerScripts},
  };
  for (const auto& [word, function] : functions) _functions.emplace(tstring(L"qoSystem") + L"::" + word, function);
}

}  // namespace qor
