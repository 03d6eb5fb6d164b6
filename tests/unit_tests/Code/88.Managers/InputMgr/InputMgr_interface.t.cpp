// Checks of key triggers on a scripted tick loop: the key commands bind them, the fixed update and the end of the
// update scan the keys, and the queued runs go through the script interpreter after the tick.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/InputMgr/InputTest.h"
#include "Utilities/ConsoleLog.h"

namespace corvane_input_test {
namespace {

using qor::ParserState;

// Runs the real key commands through RunLine, but swaps the execution of trigger lines during a
// tick for a recorder. A test binds with RunLine, feeds key events, calls Tick and reads the runs
// with TakeRuns, which empties the list for the next check.
class KeyTriggerTest : public InputTest {
 protected:
  // One tick: `fixed_scans` fixed updates (each scans held keys), then the end-of-update scan; the trigger lines
  // that run after it are recorded as "<context> | <line>" instead of being executed.
  void Tick(int fixed_scans = 1) {
    Input().frame_update = [this, fixed_scans] {
      // The order matters: the fixed scans come before the click is marked as taken, and
      // UpdateMouse does its scan after that. A click trigger fires from the later scan, where the
      // mark can still stop it.
      for (int i = 0; i < fixed_scans; ++i) Input().ExecuteKeyTriggers();
      if (consume_click) Input().CurFrameData().click_consumed_this_frame = true;
      Input().UpdateMouse();
      if (after_update) after_update();
    };
    // This must be a named object that lives across AdvanceFrame, since the queued lines run
    // inside that call after the update. Once it goes out of scope, RunLine executes commands
    // again.
    const ParseHandler::ScopedLineRunner runner(
        [this](const ParseHandler::ParseInfo& info, int32_t, bool, int32_t, CommandResult) {
          runs.push_back(NHelper::ws2s(info.source + L" | " + info.line));
          return CommandResult::success;
        });
    Input().AdvanceFrame();
    Input().frame_update = nullptr;
  }
  std::vector<std::string> TakeRuns() { return std::exchange(runs, {}); }
  static CommandResult RunLine(const tstring& line) {
    return ParseHandler::ParseCmdLine(ParseHandler::ParseInfo::CreateWithLine(line));
  }

  std::vector<std::string> runs;
  bool consume_click = false;
  // Called inside the update when both kinds of scan are done and before the queued lines run, so
  // a test can look at or remove what the scans left.
  std::function<void()> after_update;
};

using Runs = std::vector<std::string>;

TEST_F(KeyTriggerTest, ClickTriggerRunsOnceUnlessAnObjectTookTheClick) {
  ASSERT_EQ(RunLine(L"keyDown l.click run click"), CommandResult::success);
  Input().Press({5, 5});
  Tick();
  EXPECT_EQ(TakeRuns(), Runs{"key: 'l.click' state: 'down' | run click"});
  Input().Release({5, 5});
  Tick();
  Tick();
  EXPECT_TRUE(TakeRuns().empty());

  consume_click = true;
  Input().Press({5, 5});
  Tick();
  EXPECT_TRUE(TakeRuns().empty());
}

// The updates see `down`, `pressed_start`, then `pressed` four times with 1, 2, 0 and 1 fixed
// scans. Two scans in one tick still give one run and a tick without a fixed scan gives none, so
// the total is 1 + 1 + 0 + 1 = 3.
TEST_F(KeyTriggerTest, PressTriggerRunsInEveryTickWithAFixedUpdateFromTheThirdUpdateOn) {
  ASSERT_EQ(RunLine(L"keyPress a \"run held\""), CommandResult::success);
  Input().PressKey(L"a");
  Tick();
  Tick();
  EXPECT_TRUE(TakeRuns().empty());
  Tick();
  Tick(2);
  Tick(0);
  Tick();
  EXPECT_EQ(TakeRuns(), Runs(3, "key: 'a' state: 'pressed' | run held"));
}

TEST_F(KeyTriggerTest, UpTriggerRunsOnceInTheTickThatSeesTheRelease) {
  ASSERT_EQ(RunLine(L"keyUp esc \"run esc\""), CommandResult::success);
  Input().PressKey(L"esc");
  Tick();
  Tick();
  Input().ReleaseKey(L"esc");
  EXPECT_TRUE(TakeRuns().empty());
  Tick();
  EXPECT_EQ(TakeRuns(), Runs{"key: 'esc' state: 'up' | run esc"});
  Tick();
  EXPECT_TRUE(TakeRuns().empty());
}

TEST_F(KeyTriggerTest, AQuickPressAndReleaseRunsTheDownAndThenTheUpTrigger) {
  ASSERT_EQ(RunLine(L"keyDown space run down"), CommandResult::success);
  ASSERT_EQ(RunLine(L"keyUp space run up"), CommandResult::success);
  Input().PressKey(L"space");
  Input().ReleaseKey(L"space");
  Tick();
  EXPECT_EQ(TakeRuns(), Runs{"key: 'space' state: 'down' | run down"});
  Tick();
  EXPECT_EQ(TakeRuns(), Runs{"key: 'space' state: 'up' | run up"});
}

// `z` is bound while `menu` is on top, so the press under `other` finds no trigger. After `other`
// is closed, `z` has to be pressed anew, because a down trigger needs a new `down` state.
TEST_F(KeyTriggerTest, TriggersBelongToTheScreenSpaceOnTopWhenTheyWereSet) {
  ASSERT_EQ(RunLine(L"screenSpaceStart menu"), CommandResult::success);
  ASSERT_EQ(RunLine(L"keyDown z run z"), CommandResult::success);
  ASSERT_EQ(RunLine(L"screenSpaceStart other"), CommandResult::success);
  Input().PressKey(L"z");
  Tick();
  EXPECT_TRUE(TakeRuns().empty());
  Input().ReleaseKey(L"z");
  Tick();

  ASSERT_EQ(RunLine(L"screenSpaceFin other"), CommandResult::success);
  Tick();
  Input().PressKey(L"z");
  Tick();
  EXPECT_EQ(TakeRuns(), Runs{"key: 'z' state: 'down' | run z"});
}

TEST_F(KeyTriggerTest, ResetClearsOnlyTheCurrentScreenSpace) {
  ASSERT_EQ(RunLine(L"keyDown a run main"), CommandResult::success);
  ASSERT_EQ(RunLine(L"screenSpaceStart menu"), CommandResult::success);
  ASSERT_EQ(RunLine(L"keyDown a run menu"), CommandResult::success);
  // HasKeyTrigger asks the space on top: `a` stays bound in the main space all along, yet the
  // answer turns false after the reset.
  EXPECT_TRUE(Input().HasKeyTrigger(L"a", KeyState::down));
  ASSERT_EQ(RunLine(L"keyTriggerReset"), CommandResult::success);
  EXPECT_FALSE(Input().HasKeyTrigger(L"a", KeyState::down));

  ASSERT_EQ(RunLine(L"screenSpaceFin menu"), CommandResult::success);
  Tick();
  Input().PressKey(L"a");
  Tick();
  EXPECT_EQ(TakeRuns(), Runs{"key: 'a' state: 'down' | run main"});
}

TEST_F(KeyTriggerTest, ALockedScreenSpaceQueuesAndMarksKeysButRunsNothing) {
  ASSERT_EQ(RunLine(L"keyDown a run a"), CommandResult::success);
  ASSERT_EQ(RunLine(L"inputLock true"), CommandResult::success);
  bool handled = false;
  // The mark is read inside the tick, between the scan and the queued run. It shows that the scan
  // took the key and that the lock holds back just the line itself.
  after_update = [&] { handled = Input().GetQorKeyStateInfo(L"a").handled_this_frame; };
  Input().PressKey(L"a");
  Tick();
  EXPECT_TRUE(handled);
  EXPECT_TRUE(TakeRuns().empty());

  ASSERT_EQ(RunLine(L"inputLock false"), CommandResult::success);
  Input().ReleaseKey(L"a");
  Tick();
  Input().PressKey(L"a");
  Tick();
  EXPECT_EQ(TakeRuns(), Runs{"key: 'a' state: 'down' | run a"});
}

// Switching the triggers off also switches off the right click's power to end a movie, so the
// parser goes on waiting.
TEST_F(KeyTriggerTest, InactiveTriggersFireNothingAndLeaveMoviesToTheirEnd) {
  ASSERT_EQ(RunLine(L"keyDown a run a"), CommandResult::success);
  ASSERT_EQ(RunLine(L"keyTriggersActive false"), CommandResult::success);
  corvane_test::ConsoleLog log;
  Input().PressKey(L"a");
  Tick();
  main->setParserState(ParserState::WAIT_MOVIEFIN_FREE);
  Input().PressKey(L"r.click");
  Tick();
  EXPECT_TRUE(TakeRuns().empty());
  EXPECT_EQ(main->getParserState(), ParserState::WAIT_MOVIEFIN_FREE);
  EXPECT_FALSE(log.Took("END MOVIE"));
}

// Ending the movie uses up the click: the parser goes from WAIT_MOVIEFIN_FREE to PARSE_CONT and
// the bound `r.click` line does not run, so one click cannot do both.
TEST_F(KeyTriggerTest, RightClickEndsASkippableMovieInsteadOfFiringItsTrigger) {
  ASSERT_EQ(RunLine(L"keyDown r.click run r"), CommandResult::success);
  main->setParserState(ParserState::WAIT_MOVIEFIN_FREE);
  corvane_test::ConsoleLog log;
  Input().PressKey(L"r.click");
  Tick();
  EXPECT_TRUE(log.Took("UpdateMouse::END MOVIE"));
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
  EXPECT_TRUE(TakeRuns().empty());
}

// The four ticks see `down`, `pressed_start`, `pressed` and `up`. The first and last have triggers
// bound but are passed over while the parser waits for text, so the third tick gives the one run.
TEST_F(KeyTriggerTest, WhileTextIsTypedOnlyPressTriggersFire) {
  ASSERT_EQ(RunLine(L"keyDown a run down"), CommandResult::success);
  ASSERT_EQ(RunLine(L"keyUp a run up"), CommandResult::success);
  ASSERT_EQ(RunLine(L"keyPress a run held"), CommandResult::success);
  main->setParserState(ParserState::WAIT_TEXTINPUT);
  Input().PressKey(L"a");
  Tick();
  Tick();
  Tick();
  Input().ReleaseKey(L"a");
  Tick();
  EXPECT_EQ(TakeRuns(), Runs{"key: 'a' state: 'pressed' | run held"});
}

TEST_F(KeyTriggerTest, BindingKeepsTheLastLineAndRefusesNamesOutsideTheKeyTable) {
  ASSERT_EQ(RunLine(L"keyDown x run first"), CommandResult::success);
  ASSERT_EQ(RunLine(L"keyDown x run second"), CommandResult::success);
  {
    corvane_test::ConsoleLog log;
    EXPECT_EQ(RunLine(L"keyDown A run capital"), CommandResult::failure_error_handled);
    EXPECT_TRUE(log.Took("invalid qorkey: 'A'"));
  }
  EXPECT_FALSE(Input().HasKeyTrigger(L"A", KeyState::down));
  Input().PressKey(L"x");
  Tick();
  EXPECT_EQ(TakeRuns(), Runs{"key: 'x' state: 'down' | run second"});
}

TEST_F(KeyTriggerTest, NothingFiresOutsideGameplayOrWhenTheTriggerWentBeforeItsRun) {
  ASSERT_EQ(RunLine(L"keyDown a run a"), CommandResult::success);
  // The trigger is removed after the scan queued its run.
  after_update = [] { Input().ResetKeyTriggers(); };
  Input().PressKey(L"a");
  Tick();
  EXPECT_TRUE(TakeRuns().empty());
  after_update = nullptr;

  // Another key is used because `a` is still held and would give no new `down`; the reset has also
  // removed its trigger.
  ASSERT_EQ(RunLine(L"keyDown b run b"), CommandResult::success);
  qor::CoreHelper::CoreVars().gameplaymode = false;
  Input().PressKey(L"b");
  Tick();
  EXPECT_TRUE(TakeRuns().empty());
  // An empty line never fires.
  qor::CoreHelper::CoreVars().gameplaymode = true;
  // Adding an empty line reports success, but the lookup treats it as no trigger.
  ASSERT_TRUE(Input().AddKeyTrigger(L"c", KeyState::down, {0, L"", {}}));
  EXPECT_FALSE(Input().HasKeyTrigger(L"c", KeyState::down));
}

}  // namespace
}  // namespace corvane_input_test
