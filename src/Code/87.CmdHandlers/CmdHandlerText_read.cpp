// CmdHandlerText: the reading-mode commands: auto and skip reading switched on and off, forced normal reading,
// the rule set between auto and skip, how skipping meets unread text (also kept in the settings file), the fade
// of read text, and the stored reading settings of the dialogue lines and of `continueRead`.
#include <cstdint>
#include <memory>
#include <pugixml.hpp>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "87.CmdHandlers/CmdHandlerText.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace NCommands {

using namespace qor;

namespace {

// These four are keys into the `user_vars` table. The commands below keep their switches there as
// ordinary variables and write them through SetSystemBool and SetSystemNumber. The key text must
// stay as it is, because a value stored under another key would no longer be found.
const tstring kAutoOn = L"vn_sysTextAutoOn";
const tstring kSkipOn = L"vn_sysTextSkipOn";
const tstring kNormalForce = L"vn_sysTextNormalForce";
const tstring kReadVersion = L"vn_sysTextReadVersion";

using CommandHelper::IntArg;
using CommandHelper::IsNumberAt;
// The index is tested first, so a missing argument counts as "not a boolean" and the caller can
// read the token without a check of its own.
bool IsBoolAt(const std::vector<tstring>& tokens, size_t index) {
  return index < tokens.size() && NHelper::checkTokenIsBool(tokens[index]);
}

using qor::LineTrackHelper::IsGameplayMode;

// The system variable at the current line, stored there as a SYSTEM variable of that value.
void SetSystemBool(const tstring& name, bool value) {
  VNVarTable& vars = CoreHelper::SysVars().user_vars.getCurValToModify().el;
  const auto found = vars.find(name);
  // A variable already in the table is updated in place if it accepts a boolean. One that is
  // missing or refuses the value is replaced by a fresh SYSTEM variable. `found` is dereferenced
  // only after the test against end().
  if (found == vars.end() || !found->second.SetFromBool(value)) vars[name] = VNVar(value, VNVarRange::SYSTEM);
}
// Works as SetSystemBool does, but for numbers. The integer goes in as a float, which is exact for
// the 0 and 1 that Execute_textReadVersion lets through.
void SetSystemNumber(const tstring& name, int value) {
  VNVarTable& vars = CoreHelper::SysVars().user_vars.getCurValToModify().el;
  const auto found = vars.find(name);
  if (found == vars.end() || !found->second.SetFromNum(static_cast<float>(value)))
    vars[name] = VNVar(static_cast<float>(value), VNVarRange::SYSTEM);
}

// The rule set, cut to a byte: 0 lets auto and skip exclude each other.
bool ReadVersionIsZero() {
  const VNVarTable& vars = CoreHelper::SysVars().user_vars.getCurVal().el;
  const auto found = vars.find(kReadVersion);
  // A rule set that was never stored, has no value or is not a number counts as 0, so auto and
  // skip exclude each other by default.
  if (found == vars.end() || !found->second.value || !found->second.value->IsNumber()) return true;
  const double number = found->second.GetNumber();
  // The range test has to come before the cast, because converting a double that does not fit an
  // int32_t is undefined. NaN fails both comparisons and gives true. Examples: 0.9 is cut to 0 and
  // gives true, 1 gives false, and 256 wraps to 0 in the byte and gives true.
  return number > -2e9 && number < 2e9 ? static_cast<uint8_t>(static_cast<int32_t>(number)) == 0 : true;
}

// Lets the main parser re-examine its skip state. The commands call it after their writes so that
// it meets the new values. Without a parser manager or a main parser it does nothing.
void CheckReadlineSkipState() {
  if (CParserMgr::Exists() && CParserMgr::GetInstance().HasMainParser())
    CParserMgr::GetInstance().MainParser().CheckReadlineSkipState();
}

}  // namespace

CommandResult Execute_textReadAuto(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (!IsBoolAt(info.tokens, 1)) return CommandResult::failure_invalid_tokens;
  if (!CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  const bool on = NHelper::isTrueToken(info.tokens[1]);
  SetSystemBool(kAutoOn, on);
  // Skip is cleared only when auto goes on under rule set 0. Switching auto off leaves skip as it
  // was, and under rule set 1 both can be on together.
  if (on && ReadVersionIsZero()) SetSystemBool(kSkipOn, false);
  CheckReadlineSkipState();
  return CommandResult::success;
}

CommandResult Execute_textReadSkip(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (!IsBoolAt(info.tokens, 1)) return CommandResult::failure_invalid_tokens;
  if (!CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  const bool on = NHelper::isTrueToken(info.tokens[1]);
  if (on) {
    // Switching skip on sets the read method as well as the variable, while the other branch
    // writes the variable alone. The read method is a plain assignment, not a value pushed for the
    // current line.
    CoreHelper::SysVars().sysTextReadMethod = TextReadMethod::read_skip;
    SetSystemBool(kSkipOn, true);
    if (ReadVersionIsZero()) SetSystemBool(kAutoOn, false);
  } else {
    SetSystemBool(kSkipOn, false);
  }
  CheckReadlineSkipState();
  return CommandResult::success;
}

// Clears both mode variables whatever the rule set is, so no ReadVersionIsZero test is needed
// here.
CommandResult Execute_textReadNormal(const ParseInfo&) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (!CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  SysVars& sysvars = CoreHelper::SysVars();
  sysvars.sysTextReadMethod = TextReadMethod::normal;
  SetSystemBool(kSkipOn, false);
  SetSystemBool(kAutoOn, false);
  CheckReadlineSkipState();
  // The parser's check has just run and could have changed the read method, so it is tested again.
  // A mismatch is reported, but the command still succeeds.
  if (sysvars.sysTextReadMethod != TextReadMethod::normal)
    ReportFailedCheck("sysvars.sysTextReadMethod == TextReadMethod::normal", __FILE__, __LINE__,
                      "Execute_textReadNormal");
  return CommandResult::success;
}

// Only the force flag changes. The auto and skip variables keep their values, so they still hold
// when the flag is cleared again.
CommandResult Execute_textReadNormalForce(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (!IsBoolAt(info.tokens, 1)) return CommandResult::failure_invalid_tokens;
  if (!CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  SetSystemBool(kNormalForce, NHelper::isTrueToken(info.tokens[1]));
  CheckReadlineSkipState();
  return CommandResult::success;
}

CommandResult Execute_textReadVersion(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (!IsNumberAt(info.tokens, 1)) return CommandResult::failure_invalid_tokens;
  const int version = IntArg(info.tokens[1]);
  // Only 0 and 1 are stored, so the cut to a byte in ReadVersionIsZero cannot alter a value set by
  // this command.
  if (version != 0 && version != 1) return CommandResult::failure_invalid_tokens;
  if (!CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  SetSystemNumber(kReadVersion, version);
  CheckReadlineSkipState();
  return CommandResult::success;
}

CommandResult Execute_textSkipMode(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (!IsNumberAt(info.tokens, 1)) return CommandResult::failure_invalid_tokens;
  if (!CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  SysVars& sysvars = CoreHelper::SysVars();
  // The running game takes the new value before the file is touched. If loading or saving then
  // fails, the command reports an error but the choice stays in effect for this session.
  sysvars.sysTextSkipMethod = static_cast<int8_t>(IntArg(info.tokens[1]));

  // The player's choice outlives the game: it goes into the settings file, written whole or not at all.
  pugi::xml_document config;
  if (!NHelperXML::LoadConfigFile(config)) return CommandResult::failure_error_handled;
  const pugi::xml_node game_settings =
      NHelperXML::getOrAddChild(NHelperXML::getOrAddChild(config, std::string_view("Ferrowin")), "GameSettings");
  // The attribute is written from the field, not from the token, so the file holds the same
  // narrowed value that the game uses.
  NHelperXML::getOrAddAttribute(game_settings, std::string_view("vn_sysTextSkipMethod"))
      .first.set_value(static_cast<int>(sysvars.sysTextSkipMethod));
  const bool saved = NHelperXML::SaveConfigFile(config);
  // Runs whether or not the save worked, since the value in memory has changed either way.
  sysvars.SyncSystemVars();
  return saved ? CommandResult::success : CommandResult::failure_error_handled;
}

CommandResult Execute_textReadAlpha(const ParseInfo& info) {
  // A first argument that is not a number is taken as a box name. `textReadAlpha 128 500` reads
  // alpha 128 and 500 ms from tokens 1 and 2, and with a name in front both move up by one. A
  // missing time becomes 0.
  const bool name_given = !IsNumberAt(info.tokens, 1);
  const size_t at = name_given ? 2 : 1;
  if (!IsNumberAt(info.tokens, at)) return CommandResult::failure_invalid_tokens;
  const int alpha = IntArg(info.tokens[at]);
  const int ms = IsNumberAt(info.tokens, at + 1) ? IntArg(info.tokens[at + 1]) : 0;
  for (const std::shared_ptr<NTextbox>& box : GetTargetTextboxes(info.tokens, name_given)) {
    sTextbox& state = box->ChangeState(NStateGetMethod::PUSH);
    state.read_transition_dest_alpha = alpha;
    state.read_transition_ms = ms;
  }
  return CommandResult::success;
}

// Unlike the mode switches above, this needs no gameplay mode. The value is pushed for the current
// line, as in the two commands after it.
CommandResult Execute_textAutoWait(const ParseInfo& info) {
  if (!IsNumberAt(info.tokens, 1)) return CommandResult::failure_invalid_tokens;
  if (!CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  CoreHelper::SysVars().textAutoWait.PushNewVal(static_cast<TextAutoWaitMethod>(IntArg(info.tokens[1])));
  return CommandResult::success;
}

CommandResult Execute_textAutoNewline(const ParseInfo& info) {
  if (!IsBoolAt(info.tokens, 1)) return CommandResult::failure_invalid_tokens;
  if (!CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  CoreHelper::SysVars().textAutoNewline.PushNewVal(NHelper::isTrueToken(info.tokens[1]));
  return CommandResult::success;
}

// Only stores the flag. It is `continueRead` that consults it when deciding whether to run
// Execute_textReadNormal.
CommandResult Execute_restoreReadOnContinue(const ParseInfo& info) {
  if (!IsBoolAt(info.tokens, 1)) return CommandResult::failure_invalid_tokens;
  if (!CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  CoreHelper::SysVars().restoreReadOnContinue.PushNewVal(NHelper::isTrueToken(info.tokens[1]));
  return CommandResult::success;
}

}  // namespace NCommands
