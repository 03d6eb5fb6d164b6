// Checks of the script parser: creation from text and from files, the reading state, the timed wait,
// going to a line, the reading loop's stop rules and the per-frame step.
#include "88.Managers/ParserMgr/Parser/Parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/ParserMgr/ParserTestRun.h"
#include "Code/88.Managers/ResourceMgrs/00/TempProject.h"

namespace {

using qor::Parser;
using qor::ParserState;
using qor::ScriptType;

// The fixture hands the newest parser to the base class through `target` and reads the results
// back from `executed_lines`. Tests that need only a parser call Make. Tests that depend on the
// parser stack call MakeMain, which creates the manager first.
class ParserTest : public corvane_test::ParserTestRun {
 protected:
  std::shared_ptr<Parser> Make(const tstring& text, ScriptType type = ScriptType::MAIN_STACK_SCRIPT) {
    // `target` is a plain pointer and owns nothing, so the test must hold the returned shared_ptr
    // for as long as lines are run. A second call to Make points `target` at the new parser.
    std::shared_ptr<Parser> parser = Parser::CreateWithContent(L"test", text, type);
    target = parser.get();
    return parser;
  }
  // A parser on a fresh stack as its main parser.
  Parser& MakeMain(const tstring& text) {
    // The manager must exist before the push. The local shared_ptr ends when this method returns,
    // so the returned reference stays valid only while the manager's stack holds the parser. The
    // push is checked with EXPECT because gtest's ASSERT macros need a function that returns void.
    qor::CParserMgr::CreateInstance();
    std::shared_ptr<Parser> parser = Make(text, ScriptType::MAIN_STACK_BASE_SCRIPT);
    EXPECT_TRUE(qor::CParserMgr::GetInstance().PushParser(parser));
    return *parser;
  }
  void TearDown() override {
    // The pointer is cleared before the manager goes, because destroying the stack can free the
    // parser it points to. Only tests that use MakeMain create a manager, hence the Exists check.
    target = nullptr;
    if (qor::CParserMgr::Exists()) qor::CParserMgr::DestroyInstance();
    ParserTestRun::TearDown();
  }
  // Take returns what was logged since the last Take and empties the log. Tests therefore call it
  // once to drop the messages of their own preparation before they look for a particular line.
  corvane_test::ConsoleLog log;
};

TEST_F(ParserTest, NewParserFromText) {
  std::shared_ptr<Parser> parser = Make(L"a\nb\n");
  ASSERT_TRUE(parser);
  // A parser made from text does not read by itself: it starts in PARSE_FIN, which counts as a
  // stop in gameplay mode. That is why the other tests set PARSE_CONT before they call ReadScript.
  EXPECT_EQ(parser->getParserState(), ParserState::PARSE_FIN);
  EXPECT_EQ(parser->GetData().readlineno, 0);
  // This parser was not pushed on a stack, so its idx is -1, the same number that the state change
  // message prints in FinishedStateIsFinal.
  EXPECT_EQ(parser->GetData().idx, -1);
  EXPECT_EQ(parser->GetData().unique_id, -1);
  EXPECT_EQ(parser->getCurScriptFilepath(), L"UNSET");
  EXPECT_TRUE(parser->GetData().using_macros.getCurVal());
  EXPECT_FALSE(parser->IsParsingScenario());
  EXPECT_EQ(parser->GetScriptType(), ScriptType::MAIN_STACK_SCRIPT);
}

TEST_F(ParserTest, ConstructorForbidsReading) {
  // The bare constructor leaves the parser in FORBID_READ with no script type, where ReadScript
  // returns false. CreateWithContent goes further and leaves it in PARSE_FIN with the type that
  // was asked for.
  Parser parser(L"id");
  EXPECT_EQ(parser.getParserState(), ParserState::FORBID_READ);
  EXPECT_EQ(parser.GetScriptType(), ScriptType::NONE);
  EXPECT_FALSE(parser.ReadScript(-1));
}

TEST_F(ParserTest, StateNames) {
  EXPECT_EQ(qor::GetParserStateString(ParserState::FORBID_READ), L"FORBID_READ");
  EXPECT_EQ(qor::GetParserStateString(ParserState::WAIT_THREADED_RESOURCE_FETCH), L"WAIT_THREADED_RESOURCE_FETCH");
  EXPECT_EQ(qor::GetParserStateString(ParserState::ENGINE_STATE_YIELD), L"ENGINE_STATE_YIELD");
  // A value without a name is printed with its number, so a bad cast still shows up in the log
  // instead of giving an empty string.
  EXPECT_EQ(qor::GetParserStateString(static_cast<ParserState>(23)), L"INVALID: 23");
}

TEST_F(ParserTest, FinishedStateIsFinal) {
  std::shared_ptr<Parser> parser = Make(L"x");
  parser->setParserState(ParserState::PARSE_SCRIPT_FIN);
  // This drops the messages of the change to PARSE_SCRIPT_FIN, so the searches below see only the
  // refused changes.
  log.Take();
  parser->setParserState(ParserState::WAIT_TIME);
  std::string lines = log.Take();
  EXPECT_NE(lines.find("setting parser idx: -1 to new state: WAIT_TIME"), std::string::npos);
  EXPECT_NE(lines.find("parser state currently: PARSE_SCRIPT_FIN. preventing state change"), std::string::npos);
  // Once in PARSE_SCRIPT_FIN, a request for PARSE_CONT is refused just like the one for WAIT_TIME,
  // but it logs only the refusal and not the "setting parser idx" line.
  parser->setParserState(ParserState::PARSE_CONT);
  lines = log.Take();
  EXPECT_EQ(lines.find("setting parser idx"), std::string::npos);
  EXPECT_NE(lines.find("preventing state change"), std::string::npos);
  EXPECT_EQ(parser->getParserState(), ParserState::PARSE_SCRIPT_FIN);
}

TEST_F(ParserTest, TimedWait) {
  std::shared_ptr<Parser> parser = Make(L"a\nb");
  // Three cases leave the state alone: a negative time, editing mode (gameplaymode false) and
  // skipping through text. Each is tried alone, with the other conditions put back to normal, so a
  // failure points to one rule.
  parser->SetWaitTime(-1);
  EXPECT_EQ(parser->getParserState(), ParserState::PARSE_FIN);
  qor::CoreHelper::CoreVars().gameplaymode = false;
  parser->SetWaitTime(10);
  EXPECT_EQ(parser->getParserState(), ParserState::PARSE_FIN);
  qor::CoreHelper::CoreVars().gameplaymode = true;
  qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::read_skip);
  parser->SetWaitTime(10);
  EXPECT_EQ(parser->getParserState(), ParserState::PARSE_FIN);
  qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::normal);

  // Zero is a real wait, unlike -1: the parser enters WAIT_TIME and the next Continue ends it at
  // once, with a logged duration of 0 ms.
  parser->SetWaitTime(0);
  EXPECT_EQ(parser->getParserState(), ParserState::WAIT_TIME);
  parser->Continue();  // the wait ends and the parser reads on, to the end of the text
  EXPECT_NE(log.Take().find("WAIT TIME COMPLETE. duration:0ms"), std::string::npos);
  EXPECT_EQ(parser->getParserState(), ParserState::PARSE_FIN);
  EXPECT_EQ(parser->GetData().readlineno, 2);

  // A minute is far longer than the test takes, so this Continue comes before the wait is over and
  // must leave the state as it is.
  parser->SetWaitTime(60000);
  parser->Continue();
  EXPECT_EQ(parser->getParserState(), ParserState::WAIT_TIME);
}

TEST_F(ParserTest, GotoLineSafeBounds) {
  std::shared_ptr<Parser> parser = Make(L"1\n2\n3\n4\n5");
  for (int num : {0, -5, 1}) {
    EXPECT_TRUE(parser->GotoLineSafe(num)) << num;
    EXPECT_EQ(parser->GetData().readlineno, 0) << num;
  }
  EXPECT_FALSE(parser->GotoLine(-1));
  EXPECT_TRUE(parser->GotoLineSafe(3));
  EXPECT_EQ(parser->GetData().readlineno, 2);
  parser->setParserState(ParserState::PARSE_CONT);
  parser->ReadScript(-1);
  EXPECT_EQ(executed_lines, (std::vector<int32_t>{3, 4, 5}));
  EXPECT_TRUE(parser->GotoLineSafe(10));
  EXPECT_EQ(parser->GetData().readlineno, 9);
  EXPECT_TRUE(parser->IsAtEndOfScript());
}

// Texts at the edges of what a script file holds: every line is read once, none is lost or added.
struct TextCase {
  const wchar_t* text;
  // A line end always opens one more line, even an empty one at the end: "a\nb\n" gives 1, 2, 3.
  // Empty text still counts as one line.
  std::vector<int32_t> lines;
  int32_t last_line;
};

TEST_F(ParserTest, ReadsWholeTextToItsEnd) {
  const std::vector<TextCase> cases = {
      {L"", {1}, 1},
      {L"a", {1}, 1},
      {L"a\nb", {1, 2}, 2},
      {L"a\nb\n", {1, 2, 3}, 3},
      {L"a\r\nb\r\n", {1, 2, 3}, 3},
      {L"\n\n", {1, 2, 3}, 3},
  };
  for (const TextCase& c : cases) {
    // The list belongs to the fixture and is shared by all cases, so without this the lines of the
    // previous text would be compared too.
    executed_lines.clear();
    std::shared_ptr<Parser> parser = Make(c.text);
    parser->setParserState(ParserState::PARSE_CONT);
    EXPECT_TRUE(parser->ReadScript(-1));
    EXPECT_EQ(executed_lines, c.lines) << c.text;
    EXPECT_EQ(parser->GetData().readlineno, c.last_line) << c.text;
    EXPECT_EQ(parser->getParserState(), ParserState::PARSE_FIN) << c.text;
    EXPECT_TRUE(parser->IsAtEndOfScript());
  }
  // The log is taken once after the loop, so this shows that the end was reported at least once,
  // not once for each text.
  EXPECT_NE(log.Take().find("[Parser::ReadScriptBreak] end of file"), std::string::npos);
}

TEST_F(ParserTest, EmptyLineOfEmptyScriptIsEmptyLineResult) {
  std::shared_ptr<Parser> parser = Make(L"");
  parser->setParserState(ParserState::PARSE_CONT);
  parser->ReadScript(-1);
  EXPECT_EQ(parser->_previous_command_result.getCurVal(), CommandResult::success_empty_line);
}

TEST_F(ParserTest, StopsAtWaitAndReadsOnWhenReleased) {
  Parser& main = MakeMain(L"\nwait\nbookmark target\nwait\nrandom_line");
  main.setParserState(ParserState::PARSE_CONT);
  main.ReadScript(-1);
  EXPECT_EQ(main.GetData().readlineno, 2);
  EXPECT_EQ(main.getParserState(), ParserState::PARSE_FIN);
  main.setParserState(ParserState::PARSE_CONT);  // what continueRead does
  qor::CParserMgr::GetInstance().Continue();
  EXPECT_EQ(main.GetData().readlineno, 4);
}

TEST_F(ParserTest, DestinationLineRunsThroughWaits) {
  tstring text;
  for (int i = 1; i <= 12; ++i) text += (i == 3 || i == 5 ? L"wait" : L"line") + std::wstring(L"\n");
  Parser& main = MakeMain(text);
  main.setParserState(ParserState::PARSE_CONT);
  EXPECT_TRUE(main.ReadScript(10));
  EXPECT_EQ(main.GetData().readlineno, 10);
  EXPECT_EQ(main.getParserState(), ParserState::PARSE_FIN);
  EXPECT_EQ(executed_lines.back(), 10);
}

TEST_F(ParserTest, MainParserMovedByALineKeepsItsSkipSettings) {
  Parser& main = MakeMain(L"skipjump\nb\nc\nd");
  main.setParserState(ParserState::PARSE_CONT);
  main.ReadScript(-1);
  EXPECT_EQ(executed_lines, (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(qor::CoreHelper::GetTextReadMethod(), qor::TextReadMethod::normal);
}

TEST_F(ParserTest, LineCapStopsEndlessReads) {
  tstring text;
  // The text must be longer than the cap of 5000 lines and must hold no wait. Otherwise the
  // reading would end for another reason and the cap would not be reached.
  for (int i = 0; i < 6000; ++i) text += L"line\n";
  Parser& main = MakeMain(text);
  main.setParserState(ParserState::PARSE_CONT);
  main.ReadScript(-1);
  EXPECT_EQ(main.GetData().readlineno, 5000);
  EXPECT_EQ(main.getParserState(), ParserState::PARSE_FIN);
  EXPECT_NE(log.Take().find("potential infinite loop: read more than limited line count"), std::string::npos);
}

TEST_F(ParserTest, ParallelScriptRunsOneCommandLinePerFrame) {
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  std::shared_ptr<Parser> parser = Make(L"\n\na\nb\nc", ScriptType::PARALLEL_SCRIPT);
  parser->setParserState(ParserState::PARSE_CONT);
  parser->ReadScript(-1);
  EXPECT_EQ(executed_lines, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(parser->getParserState(), ParserState::PARALLEL_SCRIPT_YIELD);
  parser->Continue();
  EXPECT_EQ(executed_lines.back(), 4);
  parser->Continue();
  EXPECT_EQ(executed_lines.back(), 5);
  EXPECT_EQ(parser->GetData().readlineno, 5);
}

// In the player, lines that each take long end the frame's reading once the scripts' budget (1000/120 ms of their
// turn) is used, however few lines that is: the first executed line of a turn always runs, the rest follow in the
// next frames, one a frame while a line alone passes the budget; cheap lines read on within one frame.
TEST_F(ParserTest, HeavyLinesEndTheFramesReadingOnceTheBudgetIsUsed) {
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  int64_t now_ns = 1'000'000'000;
  int64_t line_ns = 5'000'000;
  // The manager reads time from `now_ns`, which moves only when the test adds to it, so the budget
  // is checked without real delays. The lambda holds a reference to a local variable, so the
  // manager has to be destroyed before this test returns.
  qor::CTimeMgr& time = qor::CTimeMgr::SetInstance(std::make_unique<qor::CTimeMgr>([&now_ns] { return now_ns; }));
  ParseHandler::ScopedLineRunner heavy{
      [this, &now_ns, &line_ns](const ParseHandler::ParseInfo& info, int32_t, bool, int32_t, CommandResult) {
        // The time is added before the line is recorded, and the usual RunLine still runs, so
        // `executed_lines` is filled as in the other tests.
        now_ns += line_ns;
        return RunLine(info);
      }};
  const auto next_frame = [&time, &now_ns](Parser& parser) {
    now_ns += 1'000'000;
    time.AddUpdateFrame();
    time.StartScriptReading();
    parser.Continue();
  };
  std::shared_ptr<Parser> parser = Make(L"a\nb\nc\nd\ne\nf\ng\nh\ni\nwait");
  parser->setParserState(ParserState::PARSE_CONT);
  time.AddUpdateFrame();
  time.StartScriptReading();
  parser->ReadScript(-1);
  EXPECT_EQ(executed_lines, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(parser->getParserState(), ParserState::WAIT_CORE_UPDATE);
  next_frame(*parser);
  EXPECT_EQ(executed_lines, (std::vector<int32_t>{1, 2, 3, 4}));
  line_ns = 20'000'000;
  next_frame(*parser);
  EXPECT_EQ(executed_lines.back(), 5);
  next_frame(*parser);
  EXPECT_EQ(executed_lines.back(), 6);
  line_ns = 0;
  next_frame(*parser);
  EXPECT_EQ(executed_lines.back(), 10);
  EXPECT_EQ(parser->getParserState(), ParserState::PARSE_FIN);
  qor::CTimeMgr::DestroyInstance();
}

// The player's frames on a driven clock where each line takes `line_ns`: before each frame the previous one's own
// work (drawing, objects) takes the given milliseconds, then the scripts take their turn.
class SlowFrameParserTest : public ParserTest {
 protected:
  void SetUp() override {
    ParserTest::SetUp();
    qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
    // The clock lambda reads a member of the fixture, so TearDown destroys the manager while the
    // fixture still exists.
    _time = &qor::CTimeMgr::SetInstance(std::make_unique<qor::CTimeMgr>([this] { return _now_ns; }));
  }
  void TearDown() override {
    // The line runner also captures the fixture. It is removed first, before the time manager and
    // the base class's own state are taken down.
    _runner.reset();
    qor::CTimeMgr::DestroyInstance();
    ParserTest::TearDown();
  }
  void CostPerLine(int64_t ns) {
    _line_ns = ns;
    // emplace destroys a runner that is already there before it builds the new one, so two of them
    // never overlap when a test changes the cost.
    _runner.emplace([this](const ParseHandler::ParseInfo& info, int32_t, bool, int32_t, CommandResult) {
      _now_ns += _line_ns;
      return RunLine(info);
    });
  }
  // One frame after the previous one's own work; the number of lines the scripts read in it.
  size_t FrameAfter(Parser& parser, double own_work_ms) {
    _now_ns += static_cast<int64_t>(own_work_ms * 1'000'000);
    // The order matters: the frame's own work is closed before the next frame is added, and the
    // reading is put between its own start and end calls. The time spent on scripts is thereby
    // kept apart from own work and does not lengthen the following turn.
    _time->EndFrameWork();
    _time->AddUpdateFrame();
    const size_t before = executed_lines.size();
    _time->StartScriptReading();
    parser.Continue();
    _time->EndScriptReading();
    return executed_lines.size() - before;
  }

  int64_t _now_ns = 1'000'000'000;
  int64_t _line_ns = 0;
  qor::CTimeMgr* _time = nullptr;
  std::optional<ParseHandler::ScopedLineRunner> _runner;
};

// Lines of 1 ms: a quick frame leaves the scripts the update budget (9 lines: the one that passes 1000/120 ms ends
// the turn); after a frame whose own work took 30 ms they read for 30 ms, after one of 300 ms for the cap of 50 ms.
TEST_F(SlowFrameParserTest, SlowFramesLetTheScriptsReadLongerUpToTheCap) {
  CostPerLine(1'000'000);
  tstring text;
  // The four frames read 9 + 31 + 51 + 9 = 100 lines, so 200 lines ensure that the time limit, and
  // not the wait at the end, stops every turn.
  for (int i = 0; i < 200; ++i) text += L"a\n";
  std::shared_ptr<Parser> parser = Make(text + L"wait");
  parser->setParserState(ParserState::PARSE_CONT);
  _time->AddUpdateFrame();
  EXPECT_EQ(FrameAfter(*parser, 1.0), 9u);
  // A turn ends only when its limit is passed: after 30 lines exactly 30 ms are used and one more
  // line runs, which makes 31. The cap of 50 ms gives 51 in the same way.
  EXPECT_EQ(FrameAfter(*parser, 30.0), 31u);
  EXPECT_EQ(FrameAfter(*parser, 300.0), 51u);
  // The turn before this one read for 51 ms, yet the count falls back to 9, which shows that only
  // the frame's own work extends the limit.
  EXPECT_EQ(FrameAfter(*parser, 1.0), 9u);
  EXPECT_EQ(parser->getParserState(), ParserState::WAIT_CORE_UPDATE);
}

TEST_F(ParserTest, PendingFetchReadsTheSameLineAgain) {
  std::shared_ptr<Parser> parser = Make(L"a\nfetch\nc");
  parser->setParserState(ParserState::PARSE_CONT);
  parser->ReadScript(-1);
  EXPECT_EQ(parser->getParserState(), ParserState::WAIT_THREADED_RESOURCE_FETCH);
  EXPECT_EQ(parser->GetData().readlineno, 1);
  parser->Continue();  // no stream manager: nothing pending
  EXPECT_EQ(executed_lines, (std::vector<int32_t>{1, 2, 2, 3}));
  EXPECT_EQ(parser->GetData().readlineno, 3);
}

TEST_F(ParserTest, WaitingForStackedScriptDoesNotRead) {
  std::shared_ptr<Parser> parser = Make(L"a\nb");
  parser->setParserState(ParserState::PARSE_CONT);
  // An id in this set blocks reading even though the state is PARSE_CONT. The state is not
  // changed, so reading can go on as soon as the set is empty.
  parser->GetData().waiting_for_branch_script_ids.insert(4);
  EXPECT_TRUE(parser->ReadScriptBreak());
  parser->Continue();
  EXPECT_TRUE(executed_lines.empty());
  EXPECT_EQ(parser->getParserState(), ParserState::PARSE_CONT);
}

// The stop rules before each line, in their order, for a parser in PARSE_CONT unless the row says otherwise.
struct BreakCase {
  const char* name;
  ParserState state;
  bool gameplay;
  qor::EngineState engine;
  bool closing;
  bool stops;
  // The state after the check matters as much as the result: an engine that is paused, loading or
  // closing turns it into ENGINE_STATE_YIELD, while the other stops leave it as it was.
  ParserState state_after;
};

TEST_F(ParserTest, ReadScriptBreakRules) {
  // The "loading" row starts in PARSE_FIN and still ends in ENGINE_STATE_YIELD, so the engine is
  // looked at before the parser's own state. The "timed" row shows that WAIT_TIME stops the
  // reading outside gameplay mode too, where PARSE_FIN would not.
  const std::vector<BreakCase> cases = {
      {"reading", ParserState::PARSE_CONT, true, qor::EngineState::normal, false, false, ParserState::PARSE_CONT},
      {"paused", ParserState::PARSE_CONT, true, qor::EngineState::paused, false, true, ParserState::ENGINE_STATE_YIELD},
      {"loading", ParserState::PARSE_FIN, true, qor::EngineState::loading, false, true,
       ParserState::ENGINE_STATE_YIELD},
      {"closing", ParserState::PARSE_CONT, true, qor::EngineState::normal, true, true, ParserState::ENGINE_STATE_YIELD},
      {"waiting", ParserState::PARSE_FIN, true, qor::EngineState::normal, false, true, ParserState::PARSE_FIN},
      {"timed", ParserState::WAIT_TIME, false, qor::EngineState::normal, false, true, ParserState::WAIT_TIME},
      {"parse event", ParserState::WAIT_PARSE_EVENT, true, qor::EngineState::normal, false, true,
       ParserState::WAIT_PARSE_EVENT},
  };
  for (const BreakCase& c : cases) {
    std::shared_ptr<Parser> parser = Make(L"a\nb");
    parser->setParserState(c.state);
    // These variables are shared and outlive a row, so every row writes all three. Otherwise the
    // "closing" row would make the rows after it stop as well.
    qor::CoreHelper::CoreVars().gameplaymode = c.gameplay;
    qor::CoreHelper::CoreVars().engineState = c.engine;
    qor::CoreHelper::CoreVars().close_requested = c.closing;
    EXPECT_EQ(parser->ReadScriptBreak(), c.stops) << c.name;
    EXPECT_EQ(parser->getParserState(), c.state_after) << c.name;
  }
}

TEST_F(ParserTest, EndOfTextStopsWithoutStateChange) {
  std::shared_ptr<Parser> parser = Make(L"a");
  parser->setParserState(ParserState::PARSE_CONT);
  parser->ReadScript(-1);
  // Reading to the end left PARSE_FIN, which would itself be a stop. With PARSE_CONT put back,
  // only the end of the text can make the check return true.
  parser->setParserState(ParserState::PARSE_CONT);
  EXPECT_TRUE(parser->ReadScriptBreak());
  EXPECT_EQ(parser->getParserState(), ParserState::PARSE_CONT);
}

TEST_F(ParserTest, EditingModeReadsWhateverTheStateAndStepNeverReads) {
  qor::CoreHelper::CoreVars().gameplaymode = false;
  std::shared_ptr<Parser> parser = Make(L"a\nb");
  parser->GetData().waiting_for_branch_script_ids.insert(3);
  parser->Continue();
  // Outside gameplay mode Continue drops the ids of the scripts waited for but runs no line. Only
  // a direct ReadScript reads there.
  EXPECT_TRUE(parser->GetData().waiting_for_branch_script_ids.empty());
  EXPECT_TRUE(executed_lines.empty());
  EXPECT_TRUE(parser->ReadScript(-1));  // PARSE_FIN is overridden outside gameplay mode
  EXPECT_EQ(executed_lines, (std::vector<int32_t>{1, 2}));
}

TEST_F(ParserTest, StepReleasesYieldStates) {
  // Nothing is being fetched, moved or destroyed in this test, so a single Continue finds each of
  // these waits over and reads the line in the same call.
  for (ParserState state :
       {ParserState::WAIT_CORE_UPDATE, ParserState::PARALLEL_SCRIPT_YIELD, ParserState::ENGINE_STATE_YIELD,
        ParserState::WAIT_ASYNC_RESOURCE_FETCH, ParserState::WAIT_PARSE_EVENT, ParserState::WAIT_OBJECT_DESTRUCTION,
        ParserState::WAIT_TWEEN_FINISH}) {
    executed_lines.clear();
    std::shared_ptr<Parser> parser = Make(L"a");
    parser->setParserState(state);
    parser->Continue();
    EXPECT_EQ(executed_lines, (std::vector<int32_t>{1})) << NHelper::ws2s(qor::GetParserStateString(state));
  }
  // Continue does not end these states by itself. Something else has to change them first, as
  // StopsAtWaitAndReadsOnWhenReleased does for PARSE_FIN.
  for (ParserState state : {ParserState::WAIT_HIGHER_SCRIPT_FIN, ParserState::WAIT_PREVENTCONTINUEREAD,
                            ParserState::WAIT_BTNSEL, ParserState::PARSE_FIN}) {
    executed_lines.clear();
    std::shared_ptr<Parser> parser = Make(L"a");
    parser->setParserState(state);
    parser->Continue();
    EXPECT_TRUE(executed_lines.empty());
    EXPECT_EQ(parser->getParserState(), state);
  }
}

TEST_F(ParserTest, CreateFromFile) {
  corvane_test::TempProject project;
  // The file starts with the UTF-8 byte order mark and uses a Windows line end, and must still
  // give exactly two lines.
  project.WriteDataFile("Scripts/a.txt", "\xEF\xBB\xBFline one\r\nline two");
  // The three spellings name one file: a missing leading slash is added and backslashes are
  // turned, so each parser reports "/Scripts/a.txt".
  for (const tstring path : {L"Scripts/a.txt", L"/Scripts/a.txt", L"Scripts\\a.txt"}) {
    std::shared_ptr<Parser> parser = Parser::Create(L"id", path, ScriptType::MAIN_STACK_SCRIPT);
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->getCurScriptFilepath(), L"/Scripts/a.txt");
    EXPECT_EQ(parser->GetCustomId(), L"id");
    target = parser.get();
    executed_lines.clear();
    parser->setParserState(ParserState::PARSE_CONT);
    parser->ReadScript(-1);
    EXPECT_EQ(parser->GetCurLine(), L"line two");
    EXPECT_EQ(executed_lines, (std::vector<int32_t>{1, 2}));
    // The parser dies at the end of this pass, so the plain pointer is cleared before it would
    // dangle.
    target = nullptr;
  }
  log.Take();
  // Bytes that are not UTF-8 read as U+FFFD with one log line; a written U+FFFD is no fault.
  project.WriteDataFile("Scripts/latin1.txt", "caf\xE9 \xEF\xBF\xBD\nnext");
  std::shared_ptr<Parser> latin1 = Parser::Create(L"id", L"Scripts/latin1.txt", ScriptType::MAIN_STACK_SCRIPT);
  ASSERT_TRUE(latin1);
  // In UTF-8 the byte E9 must be followed by continuation bytes, but a space comes next, so it is
  // counted as one bad sequence. The U+FFFD written in the same line is valid text and does not
  // raise the count to 2.
  EXPECT_NE(log.Take().find("/Scripts/latin1.txt is not UTF-8 text: 1 invalid byte sequence(s) read as U+FFFD"),
            std::string::npos);
  project.WriteDataFile("Scripts/replacement.txt", "\xEF\xBF\xBD");
  ASSERT_TRUE(Parser::Create(L"id", L"Scripts/replacement.txt", ScriptType::MAIN_STACK_SCRIPT));
  EXPECT_EQ(log.Take().find("not UTF-8"), std::string::npos);
  EXPECT_FALSE(Parser::Create(L"id", L"Scripts/missing.txt", ScriptType::MAIN_STACK_SCRIPT));
  EXPECT_NE(log.Take().find("/Scripts/missing.txt does not exist"), std::string::npos);
  // A path that climbs out of the project is refused by the stream manager.
  EXPECT_FALSE(Parser::Create(L"id", L"Scripts/../../../outside.txt", ScriptType::MAIN_STACK_SCRIPT));
  // A leading backslash gets the "/" in front before it is turned, so the path begins with two slashes.
  std::shared_ptr<Parser> doubled = Parser::Create(L"id", L"\\Scripts\\a.txt", ScriptType::MAIN_STACK_SCRIPT);
  ASSERT_TRUE(doubled);
  EXPECT_EQ(doubled->getCurScriptFilepath(), L"//Scripts/a.txt");
}

TEST_F(ParserTest, ScriptTextReplaced) {
  std::shared_ptr<Parser> parser = Make(L"a\nb");
  parser->parsing_scenario.PushNewVal(true);
  // Backslashes are turned here as well, but no leading slash is added, unlike in Create. The new
  // path also becomes the parser's id.
  parser->setScriptText(L"Scripts\\next.txt", L"x\ny\nz");
  EXPECT_EQ(parser->GetCustomId(), L"Scripts/next.txt");
  EXPECT_EQ(parser->getCurScriptFilepath(), L"Scripts/next.txt");
  // After the change the count is 1, not 0 as in a new parser, so code that wants the first line
  // has to move the parser there itself.
  EXPECT_EQ(parser->GetData().readlineno, 1);
  EXPECT_FALSE(parser->IsParsingScenario());
  // The text mode stack is reset to a single false value. The true pushed above belonged to the
  // old text and must not turn the new lines into dialogue.
  EXPECT_EQ(parser->parsing_scenario.getNumEntries(), 1u);
}

}  // namespace
