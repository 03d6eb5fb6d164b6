// ParserSysVars: the per-line holders of the system values the parsers read.
#include "88.Managers/ParserMgr/ParserSysVars.h"

namespace qor::ParserSysVars {

namespace {
struct Holder {
  LineTrackVar<std::unordered_set<tstring>> scripts_to_prevent_load;
  LineTrackVar<long> prevent_scripts_under_unique_id{-1};
  LineTrackVar<CommandMacroTable> command_macros;
  LineTrackVar<MacroTable> macros;
  LineTrackVar<bool> text_skip_on{false};
};

Holder& TheHolder() {
  static Holder holder;
  return holder;
}
}  // namespace

const std::unordered_set<tstring>& ScriptsToPreventLoad() { return TheHolder().scripts_to_prevent_load.getCurVal(); }
LineTrackVar<std::unordered_set<tstring>>& ScriptsToPreventLoadVar() { return TheHolder().scripts_to_prevent_load; }

int32_t GetPreventScriptsUnderUniqueId() {
  return static_cast<int32_t>(TheHolder().prevent_scripts_under_unique_id.getCurVal());
}
void SetPreventScriptsUnderUniqueId(int32_t unique_id) {
  TheHolder().prevent_scripts_under_unique_id.PushNewVal(unique_id);
}

LineTrackVar<CommandMacroTable>& CommandMacros() { return TheHolder().command_macros; }
LineTrackVar<MacroTable>& Macros() { return TheHolder().macros; }

bool GetTextSkipOn() { return TheHolder().text_skip_on.getCurVal(); }
void SetTextSkipOn(bool on) { TheHolder().text_skip_on.PushNewVal(on); }

bool StopRequested() { return false; }

void Reset() { TheHolder() = Holder{}; }

}  // namespace qor::ParserSysVars
