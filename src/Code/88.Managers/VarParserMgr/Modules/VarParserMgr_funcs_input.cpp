// The input functions: whether an engine key ("l.click", "wheel.up", a keyboard name) is down, held or free in
// the frame being processed. Registered by CVarParserMgr::RegisterFuncs_Input.
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr_funcs.h"

namespace qor {

namespace {

using namespace funcs;

using StateTest = bool (*)(KeyState);

bool IsDown(KeyState state) { return state == KeyState::down; }
bool IsPressed(KeyState state) { return state == KeyState::pressed; }
bool IsFree(KeyState state) { return state == KeyState::up || state == KeyState::none; }

// Exactly one STRING naming an engine key (exactly, case included); the test of its state this frame.
template <StateTest test>
TokenPtr KeyStateIs(const Args& args, Calc::VarParser& varparser) {
  if (args.size() != 1 || !Is(args[0], Calc::TokenType::STRING) || !CInputMgr::Exists()) return InvalidInput(varparser);
  const std::optional<KeyStateInfo> info = CInputMgr::GetInstance().FindQorKeyStateInfo(TextOf(*args[0]));
  if (!info) return InvalidInput(varparser);
  return Bool(test(info->state));
}

}  // namespace

void CVarParserMgr::RegisterFuncs_Input() {
  const std::pair<const wchar_t*, BuiltinFunction> functions[] = {
      {L"qoKeyFree", KeyStateIs<IsFree>},
      {L"qoKeyDown", KeyStateIs<IsDown>},
      {L"qoKeyPressed", KeyStateIs<IsPressed>},
  };
  for (const auto& [name, function] : functions) _functions.emplace(name, function);
}

}  // namespace qor
