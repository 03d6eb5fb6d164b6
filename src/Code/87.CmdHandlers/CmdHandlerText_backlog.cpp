// CmdHandlerText: the backlog commands: its formatting box and voice buttons, the per-line settings of entries and
// voices, collecting, clearing and scrolling.

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "87.CmdHandlers/CmdHandlerText.h"
#include "87.CmdHandlers/CmdHandlerUI.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace NCommands {

using namespace qor;

namespace {

// A number argument cut to its integer part.
using CommandHelper::LeadingIntArg;

// The current state's backlog; none (after a failed check) when the state has none.
NBacklog* BacklogOrReport() {
  NBacklog* backlog = CoreHelper::Entities().pBacklog.get();
  if (!backlog) TECORE_REPORT_FAILED("CoreHelper::Entities().pBacklog");
  return backlog;
}

UIBasicRes WithButtonDefaults(const UIBasicRes& res) { return CmdHandlers::FillUIBasicResDefaults(res); }

}  // namespace

CommandResult Execute_backlogConfig(const ParseInfo& info) {
  NBacklog* backlog = BacklogOrReport();
  if (!backlog) return CommandResult::failure_error_handled;
  const tstring name = StringArg(info.tokens[1]);
  const ObjSearchResult result = CObjHelper::searchObjWithName(name, {NType::textbox, NType::sysBacklogTextbox}, true);
  const std::shared_ptr<NTextbox> box = std::dynamic_pointer_cast<NTextbox>(result.foundEntity);
  if (!result.is_valid_search || !box) return CommandResult::failure_no_error;
  if (!box->GetState().faceStyle.getFont()) return CommandResult::failure_no_error;
  if (!backlog->setTextbox(box)) return CommandResult::failure_error_handled;

  SysVars& sysvars = CoreHelper::SysVars();
  if (!backlog->Init(WithButtonDefaults(sysvars.resources.getCurVal()))) return CommandResult::failure_error_handled;
  // The box now shows the backlog, so it can no longer be the dialogue box.
  if (sysvars.curUseTextboxName.getCurVal() == name) sysvars.curUseTextboxName.PushNewVal(tstring());
  return CommandResult::success;
}

CommandResult Execute_backlogVoiceOffset(const ParseInfo& info) {
  if (!NHelper::checkTokensAreNumbers(info.tokens, {1, 2})) return CommandResult::failure_invalid_tokens;
  CoreHelper::SysVars().backlog_voice_button_offset.PushNewVal(
      {LeadingIntArg(info.tokens[1]), LeadingIntArg(info.tokens[2])});
  return CommandResult::success;
}

CommandResult Execute_backlogVoiceOverwrite(const ParseInfo& info) {
  if (!NHelper::checkTokensAreBool(info.tokens, {1})) return CommandResult::failure_invalid_tokens;
  CoreHelper::SysVars().backlog_overwrite_playing_voices.PushNewVal(NHelper::isTrueToken(info.tokens[1]));
  return CommandResult::success;
}

CommandResult Execute_backlogCurSpeaker(const ParseInfo& info) {
  const tstring speaker = StringArg(info.tokens[1]);
  CoreHelper::SysVars().backlog_current_speaker.PushNewVal(speaker);
  CoreHelper::App().copyToClipboard(NHelper::ws2s(speaker));
  return CommandResult::success;
}

CommandResult Execute_backlogNewPagePrefix(const ParseInfo& info) {
  // Kept as written: "\n" becomes a line feed when the prefix is laid out.
  CoreHelper::SysVars().backlog_new_page_prefix.PushNewVal(NHelper::RemoveQuotes(info.tokens[1]));
  return CommandResult::success;
}

CommandResult Execute_backlog_scroll(const ParseInfo& info) {
  NBacklog* backlog = BacklogOrReport();
  if (!backlog) return CommandResult::failure_error_handled;
  // Only an open backlog scrolls; fading the backlog in opens it.
  if (!CoreHelper::SysVars().backlogShowing.getCurVal()) return CommandResult::failure_no_error;
  if (!NHelper::checkTokensAreNumbers(info.tokens, {1})) return CommandResult::failure_invalid_tokens;
  backlog->scrollBacklog(LeadingIntArg(info.tokens[1]), true);
  return CommandResult::success;
}

CommandResult Execute_backlogAddLines(const ParseInfo& info) {
  NBacklog* backlog = BacklogOrReport();
  if (!backlog) return CommandResult::failure_error_handled;
  if (!LineTrackHelper::IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (!NHelper::checkTokensAreBool(info.tokens, {1})) return CommandResult::failure_invalid_tokens;
  backlog->SetAddLines(NHelper::isTrueToken(info.tokens[1]));
  return CommandResult::success;
}

CommandResult Execute_backlogReset(const ParseInfo&) {
  NBacklog* backlog = BacklogOrReport();
  if (!backlog) return CommandResult::failure_error_handled;
  if (!LineTrackHelper::IsGameplayMode()) return CommandResult::failure_play_mode_only;
  backlog->ClearLines();
  return CommandResult::success;
}

CommandResult Execute_backlogAddLineCont(const ParseInfo& info) {
  NBacklog* backlog = BacklogOrReport();
  if (!backlog) return CommandResult::failure_error_handled;
  if (!LineTrackHelper::IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (info.tokens[1].size() < 2 || !NHelper::checkStringsAreQuotes(info.tokens, {1}))
    return CommandResult::failure_invalid_tokens;
  // A refusal by the backlog is logged there; the command still succeeds.
  backlog->pushNewLine(StringArg(info.tokens[1]), false);
  return CommandResult::success;
}

}  // namespace NCommands
