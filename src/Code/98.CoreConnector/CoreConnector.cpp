// The editor connector: play mode on a pushed copy of the game state, the way back to the edit line, pause and
// resume.
#include "98.CoreConnector/CoreConnector.h"

#include <fmt/format.h>

#include <memory>
#include <string>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "90.Utility/Log/Log.h"

namespace QorCoreConnector {

using qor::EngineState;
using qor::CoreHelper::CoreVars;
using QorEditor::EditorState;

namespace {

constexpr const char* kFunction = "TogglePlay_Internal";

// A refused request: the check report (with a break into an attached debugger), then false.
bool Refuse(const char* condition) {
  ReportFailedCheck(condition, __FILE__, __LINE__, kFunction);
  DebugBreakIfFailed(false);
  return false;
}

void ResetClocks() {
  if (qor::CTimeMgr::Exists()) qor::CTimeMgr::GetInstance().ResetClocks();
}

// The main parser back on the line at which play began (line 1 next when play began before any line), the
// restored state's system variables and objects brought to that line, and one update frame.
void RewindToEditLine(qor::Parser& main_parser, int32_t trigger_line) {
  int32_t next_line = trigger_line + 1;
  if (next_line < 1) next_line = 1;
  main_parser.GotoLine(next_line);
  qor::CoreHelper::SysVars().SyncSystemVars();
  if (qor::CObjMgr::Exists()) qor::CObjMgr::GetInstance().RemoveEntitiesFromLine(next_line);
  qor::CoreMgr::GetInstance().Update();
  if (trigger_line <= 0) {
    if (const std::shared_ptr<qor::NBacklog>& backlog = qor::CoreHelper::Entities().pBacklog) backlog->DetachTextbox();
  }
}

}  // namespace

bool TogglePlay_Internal(const EditorState& state) {
  qor::CoreVariables& corevars = CoreVars();
  if (corevars.run_mode == NConstants::kPlayerRunMode) return false;

  const size_t state_count = qor::CoreHelper::VNStateCount();
  qor::Parser& main_parser = qor::CParserMgr::GetInstance().MainParser();

  switch (state) {
    case EditorState::playing:
      if (!corevars.gameplaymode) {
        if (state_count != 1) return Refuse("state_count == 1");
        corevars.gamemode_triggerline = main_parser.GetData().readlineno;
        corevars.engineState = EngineState::normal;
        corevars.gameplaymode = true;
        qor::CoreHelper::PushVNStateCopy();
        // The copy's objects must have recorded their state at the line play runs at.
        const std::shared_ptr<qor::NRoot>& root = qor::CoreHelper::Entities().pRoot;
        if (!root || root->GetStateCurLine() != corevars.gamemode_triggerline + 1) {
          DebugBreakIfFailed(false);
          ReportFailedCheck("root->GetStateCurLine() == corevars.gamemode_triggerline + 1", __FILE__, __LINE__,
                            kFunction);
          DebugBreakIfFailed(false);
        }
        ResetClocks();
        main_parser.setParserState(qor::ParserState::PARSE_CONT);
        break;
      }
      // Play mode runs already: resume it when paused.
      if (corevars.engineState == EngineState::normal) return true;
      if (corevars.engineState != EngineState::paused) return Refuse("engineState == qor::EngineState::paused");
      corevars.engineState = EngineState::normal;
      if (qor::CInputMgr::Exists()) qor::CInputMgr::GetInstance().ReleaseAllKeys();
      break;

    case EditorState::editing: {
      // A pause made in edit mode stays.
      if (!corevars.gameplaymode) return true;
      if (state_count != 2) return Refuse("state_count == 2");
      corevars.engineState = EngineState::normal;
      qor::CoreHelper::RevertVNState();
      corevars.gameplaymode = false;
      RewindToEditLine(main_parser, corevars.gamemode_triggerline);
      corevars.gamemode_triggerline = -1;
      ResetClocks();
      break;
    }

    case EditorState::paused:
      if (corevars.engineState == EngineState::paused) return true;
      if (corevars.engineState != EngineState::normal) return Refuse("engineState == qor::EngineState::normal");
      corevars.engineState = EngineState::paused;
      break;

    default:
      return Refuse("false");
  }

  LogOrConsole(kLogInfo, fmt::format("[TogglePlay] Updating editor state to: {}", static_cast<int32_t>(state)));
  return true;
}

}  // namespace QorCoreConnector
