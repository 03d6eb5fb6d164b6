// The dialog commands: naming the dialog script, asking a yes/no question, and answering it.
#include <fmt/xchar.h>

#include "00.Core/CoreHelper.h"
#include "00.Core/FrameLoop.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/System/Dialog/NDialog.h"
#include "87.CmdHandlers/CmdHandlerSystem.h"
#include "87.CmdHandlers/CmdHandlerUI.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Log/Log.h"

namespace NCommands {

namespace {

using CommandHelper::StringArg;

// The word is the endGame command's name or one of its other names.
bool IsEndGameWord(const tstring& word) {
  // With no command manager there is no table to look in, so no word counts as endGame.
  if (!qor::CCommandMgr::Exists()) return false;
  const auto& data = qor::CCommandMgr::GetInstance().GetData();
  const auto end_game = data.command_map.find(L"endGame");
  const auto found = data.command_equal_map.find(word);
  // Both lookups must succeed before either iterator is read. The whole text is one key, so a
  // yes-command with arguments after the name matches only if that full text is itself in the
  // table.
  return end_game != data.command_map.end() && found != data.command_equal_map.end() &&
         found->second == end_game->second;
}

// The dialog, which lives as long as the layer manager that made it.
qor::NDialog* Dialog() {
  // Created on first use and only while the layer manager exists, so callers must handle a null
  // result.
  if (!qor::NDialog::Exists() && qor::CVNLayerMgr::Exists()) qor::NDialog::CreateInstance();
  return qor::NDialog::Exists() ? &qor::NDialog::GetInstance() : nullptr;
}

}  // namespace

CommandResult Execute_setDialogScript(const ParseInfo& info) {
  if (info.tokens.size() < 2) return CommandResult::failure_invalid_tokens;
  // Only the name is stored here; whether the script exists is checked when a dialog is asked for.
  qor::CoreHelper::SysVars().sysMsgboxScript.getCurValToModify() = StringArg(info.tokens[1]);
  return CommandResult::success;
}

CommandResult Execute_dialog(const ParseInfo& info) {
  if (!qor::LineTrackHelper::IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (info.tokens.size() < 2) return CommandResult::failure_invalid_tokens;
  // Tokens from index 2 on form the yes-command: for dialog "Sure?" jump end it is "jump end", and
  // with no third token there is no command.
  const tstring affirmative_line = NHelper::joinTokens(info.tokens, 2);
  // A yes-command in double quotes is a dialogue line, not the command the author meant.
  if (affirmative_line.starts_with(L'"')) {
    LogOrConsole(kLogWarning,
                 fmt::format(L"dialog: the yes-command {} is in double quotes, so it would be shown as a dialogue "
                             L"line; write the command without quotes: dialog {} {}",
                             affirmative_line, info.tokens[1], NHelper::RemoveQuotes(affirmative_line)));
  }

  // The core is tested first because the frame loop is reached through it.
  if (!qor::CoreHelper::CoreExists() || !qor::CoreHelper::GetFrameLoop().SysMsgboxScriptExists()) {
    if (IsEndGameWord(affirmative_line)) {
      LogOrConsole(kLogError,
                   L"[CCommandMgr::ExecuteMessageBox] messagebox does not exist, but true func is endGame. allowing "
                   L"error to pass.");
      // Quitting still works without a dialog script; the empty ParseInfo keeps this line's tokens
      // out of endGame.
      Execute_endGame(ParseInfo{});
    } else {
      LogOrConsole(kLogError, L"[CCommandMgr::ExecuteMessageBox] messagebox does not exist. continue");
    }
    return CommandResult::failure_no_error;
  }

  const tstring question = StringArg(info.tokens[1]);
  qor::Parser& asker = qor::CParserMgr::GetInstance().CurParser();
  // The dialog script may not ask a question of its own, which would open the dialog from inside
  // itself.
  if (asker.getCurScriptFilepath() == qor::CoreHelper::SysVars().sysMsgboxScript.getCurVal()) {
    LogOrConsole(kLogInfo, L"[CCommandMgr::ExecuteMessageBox] messagebox script already running. return.");
    return CommandResult::failure_no_error;
  }
  // The answer comes later, when another parser may be current, so the callback keeps the asker's
  // id and its own copy of the command instead of references to this call's data.
  const int32_t asker_id = asker.GetData().unique_id;
  auto affirmative = [asker_id, affirmative_line]() {
    ParseHandler::ParseCmdLineForParser(asker_id, ParseHandler::ParseInfo::CreateForObj(L"NDialog", affirmative_line));
  };
  qor::NDialog* dialog = Dialog();
  if (!dialog) return CommandResult::failure_error_handled;
  return dialog->Open(question, std::move(affirmative)) ? CommandResult::success : CommandResult::failure_error_handled;
}

CommandResult Execute_dialogResult(const ParseInfo& info) {
  if (!qor::LineTrackHelper::IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (info.tokens.size() < 2) return CommandResult::failure_invalid_tokens;
  qor::NDialog* dialog = Dialog();
  if (!dialog) return CommandResult::failure_error_handled;
  // The comparison is exact and case-sensitive: yes gives 1, while Yes, no or any other word gives
  // 2.
  dialog->FinishImmediate(info.tokens[1] == L"yes" ? 1 : 2);
  return CommandResult::success;
}

}  // namespace NCommands
