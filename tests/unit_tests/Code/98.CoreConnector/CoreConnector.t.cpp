// The recorded scenarios of the editor connector (suite CoreConnectorTest): play mode reads on from the edit
// line and leaving it restores the line and the objects' values there. Also every request from every
// combination of mode and engine state, the refusals, and what leaving play mode does to the parser and the keys.
#include "98.CoreConnector/CoreConnector.h"

#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "80.Obj/00/Obj.h"
#include "80.Obj/Empty/Empty.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace qor;
using QorEditor::EditorState;

// Shared ground for the connector checks: scripts given as text, the line the current parser has
// read to, and the failed checks reported so far. SetUp leaves the play mode flag on although no
// play state has been pushed, so a test that starts in edit mode must clear the flag itself.
class CoreConnectorTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before the core's variables are touched.
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
  }

  static void ResetWithScript(const tstring& text) {
    // The cast is unchecked: it holds only while the installed parser manager is the tests' own
    // override, which has ResetWithParser.
    auto& parsers = static_cast<qortests::CParserMgr&>(CParserMgr::GetInstance());
    ASSERT_TRUE(parsers.ResetWithParser(Parser::CreateWithContent(L"test", text, ScriptType::MAIN_STACK_SCRIPT)));
  }
  // Looked up at each call and never kept, so a check after a mode switch reads the parser that is
  // current then.
  static Parser& Cur() { return CParserMgr::GetInstance().CurParser(); }
  static int32_t ReadLine() { return Cur().GetData().readlineno; }
  // The failed checks reported since the last call, one report after the other.
  std::string Checks() {
    std::string checks;
    for (const std::string& message : _app.TakeMessages()) checks += message + "\n";
    return checks;
  }
};

TEST_F(CoreConnectorTest, Revert_Success) {
  constexpr int edit_mode_finish_line = 3;
  constexpr float edit_mode_position_x = 200;
  constexpr float play_mode_position_x = 300;
  CoreHelper::CoreVars().gameplaymode = false;
  ResetWithScript(fmt::format(L"\n        empty {0} 0 0 0\n        move {0} {1} 0\n        move {0} {2} 0\n        ",
                              L"my_obj", edit_mode_position_x, play_mode_position_x));
  // Stops after the first move, so x is 200 and the move to 300 is left for play mode.
  Cur().ReadScript(edit_mode_finish_line);
  ASSERT_EQ(ReadLine(), edit_mode_finish_line);
  std::shared_ptr<NObj> obj = CObjHelper::getObjWithNType(NType::empty);
  ASSERT_TRUE(obj);
  ASSERT_FLOAT_EQ(obj->GetAbstractState().GetComponent<CTransform>().GetPositionXY().x, edit_mode_position_x);

  ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(EditorState::playing));
  CoreMgr::GetInstance().Update();
  ASSERT_EQ(ReadLine(), 5);
  // Fetched again after each switch, since the objects belong to the state that is current and a
  // pointer from before may be to the other state's object.
  obj = CObjHelper::getObjWithNType(NType::empty);
  ASSERT_TRUE(obj);
  ASSERT_FLOAT_EQ(obj->GetAbstractState().GetComponent<CTransform>().GetPositionXY().x, play_mode_position_x);

  ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(EditorState::editing));
  ASSERT_EQ(ReadLine(), edit_mode_finish_line);
  obj = CObjHelper::getObjWithNType(NType::empty);
  ASSERT_TRUE(obj);
  ASSERT_FLOAT_EQ(obj->GetAbstractState().GetComponent<CTransform>().GetPositionXY().x, edit_mode_position_x);
}

TEST_F(CoreConnectorTest, start_playmode_state_update) {
  constexpr int edit_mode_finish_line = 2;
  CoreHelper::CoreVars().gameplaymode = false;
  ResetWithScript(fmt::format(L"\n        empty {0} 0 0 0\n        ", L"my_obj"));
  Cur().ReadScript(edit_mode_finish_line);
  ASSERT_EQ(ReadLine(), edit_mode_finish_line);
  ASSERT_TRUE(CObjHelper::getObjWithNType(NType::empty));

  ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(EditorState::playing));
  std::shared_ptr<NEmpty> obj = std::dynamic_pointer_cast<NEmpty>(CObjHelper::getObjWithNType(NType::empty));
  ASSERT_TRUE(obj);
  ASSERT_EQ(obj->GetStateCurLine(), edit_mode_finish_line + 1);

  ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(EditorState::editing));
  ASSERT_EQ(ReadLine(), edit_mode_finish_line);
  obj = std::dynamic_pointer_cast<NEmpty>(CObjHelper::getObjWithNType(NType::empty));
  ASSERT_TRUE(obj);
  ASSERT_EQ(obj->GetStateCurLine(), edit_mode_finish_line);
}

// Every request from each of the four combinations of mode and engine state.
TEST_F(CoreConnectorTest, EveryRequestFromEveryState) {
  struct Start {
    const char* label;
    bool play;
    bool paused;
  };
  // One row of the table: where the request starts, what is asked, the mode and pause expected
  // after it, and whether the request is logged as a change.
  struct Case {
    Start from;
    EditorState request;
    bool play_after;
    bool paused_after;
    bool logged;
  };
  constexpr Start edit{"edit", false, false};
  constexpr Start edit_paused{"edit, paused", false, true};
  constexpr Start play{"play", true, false};
  constexpr Start play_paused{"play, paused", true, true};
  // Two rules stand out. An `editing` request clears a pause only when it leaves play mode; in
  // edit mode the pause stays. A `playing` request always ends running, whether it starts play or
  // resumes it. Rows that change nothing are not logged.
  const std::vector<Case> cases = {
      {edit, EditorState::editing, false, false, false},      {edit, EditorState::paused, false, true, true},
      {edit, EditorState::playing, true, false, true},        {edit_paused, EditorState::editing, false, true, false},
      {edit_paused, EditorState::paused, false, true, false}, {edit_paused, EditorState::playing, true, false, true},
      {play, EditorState::editing, false, false, true},       {play, EditorState::paused, true, true, true},
      {play, EditorState::playing, true, false, false},       {play_paused, EditorState::editing, false, false, true},
      {play_paused, EditorState::paused, true, true, false},  {play_paused, EditorState::playing, true, false, true},
  };
  const tstring script = L"\n        empty my_obj 0 0 0\n        move my_obj 50 0\n        ";
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("from {}, request {}", c.from.label, static_cast<int>(c.request)));
    CoreVariables& vars = CoreHelper::CoreVars();
    // Back to edit mode, running, on a fresh script read to line 2.
    if (vars.gameplaymode && CoreHelper::VNStateCount() == 2) {
      // Leaving needs the flag and a second state together. On the first pass the fixture has set
      // the flag over a single state, and a request to leave would be refused, hence the count in
      // the condition.
      ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(EditorState::editing));
    }
    vars.gameplaymode = false;
    // Cleared by hand because a row that ends paused in edit mode would hand its pause on to the
    // next row.
    vars.engineState = EngineState::normal;
    ResetWithScript(script);
    Cur().ReadScript(2);
    if (c.from.play) {
      ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(EditorState::playing));
    }
    // The pause must come after the start of play: a `playing` request would clear a pause made
    // before it.
    if (c.from.paused) {
      ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(EditorState::paused));
    }

    // Created only once the start state is reached, so that the lines of the preparing requests
    // are not taken for those of the request under test.
    corvane_test::ConsoleLog log;
    // A request for what is already so also succeeds; only the log tells it from a real change.
    EXPECT_TRUE(QorCoreConnector::TogglePlay_Internal(c.request));
    const std::string lines = log.Take();
    EXPECT_EQ(lines.find(fmt::format("[TogglePlay] Updating editor state to: {}", static_cast<int>(c.request))) !=
                  std::string::npos,
              c.logged)
        << lines;
    EXPECT_EQ(lines.find("FAILED CHECK"), std::string::npos) << lines;
    EXPECT_EQ(vars.gameplaymode, c.play_after);
    // Play mode runs on a second state on top of the edit state, which waits below to be returned
    // to.
    EXPECT_EQ(CoreHelper::VNStateCount(), c.play_after ? 2u : 1u);
    EXPECT_EQ(vars.engineState, c.paused_after ? EngineState::paused : EngineState::normal);
    if (!c.play_after && c.from.play) {
      EXPECT_EQ(vars.gamemode_triggerline, -1);
    }
    if (c.play_after && !c.from.play) {
      // The line read when play began, kept so that leaving can go back to it; -1 stands for no
      // play begun.
      EXPECT_EQ(vars.gamemode_triggerline, 2);
    }
  }
  CoreHelper::CoreVars().engineState = EngineState::normal;
}

// Refused requests report their check (the player's run mode refuses silently) and change nothing.
TEST_F(CoreConnectorTest, RefusalsChangeNothing) {
  // The variables are set directly instead of through requests, so a row can hold combinations
  // that the connector itself would not produce, such as the play flag over a single state.
  struct Case {
    const char* label;
    int32_t run_mode;
    bool gameplaymode;
    EngineState engine;
    EditorState request;
    const char* check;  // empty: no report at all
  };
  const std::vector<Case> cases = {
      {"player's run mode", 1, false, EngineState::normal, EditorState::playing, ""},
      {"player's run mode, pause", 1, false, EngineState::normal, EditorState::paused, ""},
      {"unknown request", 3, false, EngineState::normal, static_cast<EditorState>(7), "FAILED CHECK: false "},
      {"play mode flag with one state", 3, true, EngineState::normal, EditorState::editing,
       "FAILED CHECK: state_count == 2"},
      {"pause while loading", 3, false, EngineState::loading, EditorState::paused,
       "FAILED CHECK: engineState == qor::EngineState::normal"},
      {"resume while drawing a screenshot", 3, true, EngineState::screenshot, EditorState::playing,
       "FAILED CHECK: engineState == qor::EngineState::paused"},
  };
  ResetWithScript(L"\n        empty my_obj 0 0 0\n        ");
  Cur().ReadScript(2);
  CoreVariables& vars = CoreHelper::CoreVars();
  const int32_t saved_run_mode = vars.run_mode;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    vars.run_mode = c.run_mode;
    vars.gameplaymode = c.gameplaymode;
    vars.engineState = c.engine;
    // A marker that neither entering play here (2) nor leaving it (-1) would write, so any touch
    // shows.
    vars.gamemode_triggerline = 11;
    // Drops reports from before the request, so that Checks() returns only what this row caused.
    _app.TakeMessages();
    corvane_test::ConsoleLog log;
    EXPECT_FALSE(QorCoreConnector::TogglePlay_Internal(c.request));
    const std::string lines = log.Take();
    const std::string checks = Checks();
    // Put back straight after the request, so that the player's run mode does not reach the checks
    // below or the next row.
    vars.run_mode = saved_run_mode;
    if (*c.check == '\0') {
      EXPECT_TRUE(checks.empty()) << checks;
    } else {
      EXPECT_NE(checks.find(c.check), std::string::npos) << checks;
      EXPECT_NE(checks.find("98.CoreConnector/CoreConnector"), std::string::npos) << checks;
      EXPECT_NE(checks.find("TogglePlay_Internal"), std::string::npos) << checks;
    }
    EXPECT_EQ(lines.find("[TogglePlay]"), std::string::npos) << lines;
    EXPECT_EQ(vars.gameplaymode, c.gameplaymode);
    EXPECT_EQ(vars.engineState, c.engine);
    EXPECT_EQ(vars.gamemode_triggerline, 11);
    EXPECT_EQ(CoreHelper::VNStateCount(), 1u);
    EXPECT_EQ(ReadLine(), 2);
  }

  // Two states on the stack while the flag says edit mode: play mode cannot start on top.
  vars.gameplaymode = false;
  vars.engineState = EngineState::normal;
  // Makes the count 2 without the connector; the flag still says edit mode. RevertVNState below
  // takes the copy off again.
  CoreHelper::PushVNStateCopy();
  EXPECT_FALSE(QorCoreConnector::TogglePlay_Internal(EditorState::playing));
  const std::string checks = Checks();
  EXPECT_NE(checks.find("FAILED CHECK: state_count == 1"), std::string::npos) << checks;
  EXPECT_FALSE(vars.gameplaymode);
  EXPECT_EQ(CoreHelper::VNStateCount(), 2u);
  CoreHelper::RevertVNState();
  // The refusals were provoked on purpose, so their errors are not left in the log manager.
  CheckLogMgr()._error_logs.clear();
}

// Play begun before the first line: leaving it puts the parser back so that line 1 is read next.
TEST_F(CoreConnectorTest, LeavingPlayBegunBeforeTheFirstLineRewindsToLineOne) {
  CoreHelper::CoreVars().gameplaymode = false;
  ResetWithScript(L"\n        empty my_obj 0 0 0\n        move my_obj 40 0\n        ");
  ASSERT_EQ(ReadLine(), 0);
  ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(EditorState::playing));
  // 0 is a real trigger line, meaning that nothing was read yet, and must not be confused with the
  // -1 of no play.
  EXPECT_EQ(CoreHelper::CoreVars().gamemode_triggerline, 0);
  CoreMgr::GetInstance().Update();
  // Four lines: the empty first one, the creation, the move and the blank rest.
  EXPECT_EQ(ReadLine(), 4);
  ASSERT_TRUE(CObjHelper::getObjWithNType(NType::empty));

  ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(EditorState::editing));
  EXPECT_EQ(ReadLine(), 0);
  EXPECT_EQ(CoreHelper::CoreVars().gamemode_triggerline, -1);
  // The object of the play copy is gone with it; reading again makes it anew.
  EXPECT_FALSE(CObjHelper::getObjWithNType(NType::empty));
  Cur().ReadScript(3);
  const std::shared_ptr<NObj> obj = CObjHelper::getObjWithNType(NType::empty);
  ASSERT_TRUE(obj);
  EXPECT_FLOAT_EQ(obj->GetAbstractState().GetComponent<CTransform>().GetPositionXY().x, 40.0f);
}

// Resuming a paused play releases every held key; a pause made in edit mode survives an `editing` request.
TEST_F(CoreConnectorTest, ResumeReleasesHeldKeysAndAnEditPauseStays) {
  CoreVariables& vars = CoreHelper::CoreVars();
  vars.gameplaymode = false;
  ResetWithScript(L"\n        empty my_obj 0 0 0\n        ");
  Cur().ReadScript(2);

  ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(EditorState::paused));
  // Already in edit mode, so this succeeds without lifting the pause.
  ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(EditorState::editing));
  EXPECT_EQ(vars.engineState, EngineState::paused);

  // One request both lifts the edit pause and starts play.
  ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(EditorState::playing));
  EXPECT_EQ(vars.engineState, EngineState::normal);
  ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(EditorState::paused));
  CInputMgr& input = CInputMgr::GetInstance();
  // Set during the pause, with one key in each of the two held states, so that the resume has to
  // release both kinds.
  input.GetQorKeyStateInfo(L"a").state = KeyState::pressed;
  input.GetQorKeyStateInfo(L"enter").state = KeyState::down;
  ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(EditorState::playing));
  EXPECT_EQ(vars.engineState, EngineState::normal);
  EXPECT_EQ(input.GetQorKeyStateInfo(L"a").state, KeyState::up);
  EXPECT_EQ(input.GetQorKeyStateInfo(L"enter").state, KeyState::up);
}

}  // namespace
