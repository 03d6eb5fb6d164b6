// NDialog's opening, answering and per-frame close outside play.
#include "80.Obj/System/Dialog/NDialog.h"

#include <cstdio>

#include "00.Core/CoreHelper.h"
#include "00.Core/FrameLoop.h"
#include "00.Core/VNState/SysVars.h"
#include "87.CmdHandlers/CmdHandlerEntryPoints.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VarParserMgr/EngineVars.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Log/Log.h"

namespace qor {

// Carries one question from asking to answer, with _open as the guard between the two. Open
// publishes the question text, keeps the yes callback and starts the dialog script. Both finish
// calls lead to Finish, which runs the callback on 1, wakes the parser waiting for the answer and
// clears the guard.
bool NDialog::Open(const tstring& question, Function affirmative) {
  if (_open || !CoreHelper::CoreExists()) return true;
  if (!CoreHelper::GetFrameLoop().SysMsgboxScriptExists()) {
    std::fputs("[NDialog] dialog script does not exist. continue. \n", stdout);
    // Without a dialog script nobody could answer, so the question counts as answered yes at once
    // and the guard is never set.
    if (affirmative) affirmative();
    return true;
  }
  _open = true;
  SysVars& vars = CoreHelper::SysVars();
  vars.user_vars.getCurValToModify().el[qor::EngineVar::kMsgStr] = VNVar(question, VNVarRange::TEMP_LOCAL);
  _affirmative = std::move(affirmative);

  ParseInfo info;
  info.tokens = {L"script", vars.sysMsgboxScript.getCurVal()};
  if (NCommands::Execute_script(info) == CommandResult::success) return true;
  // The script that would answer did not start: a dialog left open would swallow every later question.
  _open = false;
  return false;
}

void NDialog::FinishImmediate(uint8_t answer) {
  LogOrConsole(kLogInfo, L"\nNDialog::FinishImmediate");
  Finish(answer);
}

void NDialog::FinishDelayed(uint8_t answer) {
  LogOrConsole(kLogInfo, L"\nNDialog::FinishDelayed");
  Finish(answer);
}

void NDialog::Finish(uint8_t answer) {
  // The callback runs while _open is still set, so a question it asks through Open is ignored and
  // cannot replace the callback being run.
  if (answer == 1 && _affirmative) _affirmative();
  // The script that waits for the answer, whichever parser is current now.
  if (Parser* parser =
          CParserMgr::Exists() ? CParserMgr::GetInstance().FindWaitingParser(ParserState::WAIT_MSGBOXSEL) : nullptr) {
    LogOrConsole(kLogInfo, L"WAIT_MSGBOXSEL COMPLETE: RELEASING WAIT_MSGBOXSEL \n");
    parser->setParserState(ParserState::PARSE_CONT);
  }
  _open = false;
}

void NDialog::Update() {
  // Only the guard is cleared: no callback runs and no parser is woken.
  if (!qor::LineTrackHelper::IsGameplayMode()) _open = false;
}

}  // namespace qor
