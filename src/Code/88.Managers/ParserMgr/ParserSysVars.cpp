// ParserSysVars: the system values the parsers read: the game state's system variables while one exists,
// per-line holders of their own otherwise (parsers made before or without a game state, and the checks).
#include "88.Managers/ParserMgr/ParserSysVars.h"

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"

namespace qor::ParserSysVars {

namespace {
struct Holder {
  LineTrackVar<std::unordered_set<tstring>> scripts_to_prevent_load;
  LineTrackVar<int32_t> prevent_scripts_under_unique_id{-1};
  LineTrackVar<CommandMacroTable> command_macros;
  LineTrackVar<MacroTable> macros;
  LineTrackVar<bool> text_skip_on{false};
};

Holder& TheHolder() {
  static Holder holder;
  return holder;
}

const tstring& TextSkipOnName() {
  static const tstring name = L"vn_sysTextSkipOn";
  return name;
}

// The game state's system variables, or null while there are none.
SysVars* GameSysVars() { return CoreHelper::SysVarsIfAny(); }
}  // namespace

const std::unordered_set<tstring>& ScriptsToPreventLoad() { return ScriptsToPreventLoadVar().getCurVal(); }
LineTrackVar<std::unordered_set<tstring>>& ScriptsToPreventLoadVar() {
  if (SysVars* sys = GameSysVars()) return sys->scripts_to_prevent_load;
  return TheHolder().scripts_to_prevent_load;
}

int32_t GetPreventScriptsUnderUniqueId() {
  if (SysVars* sys = GameSysVars()) return sys->prevent_scripts_under_unique_id.getCurVal();
  return static_cast<int32_t>(TheHolder().prevent_scripts_under_unique_id.getCurVal());
}
void SetPreventScriptsUnderUniqueId(int32_t unique_id) {
  if (SysVars* sys = GameSysVars()) {
    sys->prevent_scripts_under_unique_id.PushNewVal(unique_id);
    return;
  }
  TheHolder().prevent_scripts_under_unique_id.PushNewVal(unique_id);
}

LineTrackVar<CommandMacroTable>& CommandMacros() {
  if (SysVars* sys = GameSysVars()) return sys->commandMacros;
  return TheHolder().command_macros;
}
LineTrackVar<MacroTable>& Macros() {
  if (SysVars* sys = GameSysVars()) return sys->macros;
  return TheHolder().macros;
}

// The script variable "vn_sysTextSkipOn" in the game's variable table; a missing one reads as off.
bool GetTextSkipOn() {
  if (SysVars* sys = GameSysVars()) {
    // Read at every line: the name's place is kept.
    thread_local VNVarSlot slot;
    const VNVar* found = slot.Find(sys->user_vars.getCurVal().el, TextSkipOnName());
    return found && found->GetBool();
  }
  return TheHolder().text_skip_on.getCurVal();
}
void SetTextSkipOn(bool on) {
  if (SysVars* sys = GameSysVars()) {
    VNVarTable& vars = sys->user_vars.getCurValToModify().el;
    // The read tracker sets the switch at every line: the name's place is kept, and a switch that already holds
    // the value keeps its token.
    thread_local VNVarSlot slot;
    VNVar* const found = slot.Find(vars, TextSkipOnName());
    const Calc::TokenType wanted = on ? Calc::TokenType::BTRUE : Calc::TokenType::BFALSE;
    if (found && found->value && found->value->type == wanted) return;
    if (!found || !found->SetFromBool(on)) vars[TextSkipOnName()] = VNVar(on, VNVarRange::SYSTEM);
    return;
  }
  TheHolder().text_skip_on.PushNewVal(on);
}

bool StopRequested() { return false; }

void Reset() { TheHolder() = Holder{}; }

}  // namespace qor::ParserSysVars
