// Checks of the interpreter's limits against careless and hostile scripts: scripts that call themselves, lines
// nested inside lines, very long lines and deeply nested expressions end with a log line instead of exhausting
// the stack or the memory, and the script reads on.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_regex.h"
#include "90.Utility/Time/LineClock.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::CParserMgr;
using qor::Parser;
using qor::ParserState;
using qor::ScriptType;

tstring Repeat(const tstring& part, size_t count) {
  tstring text;
  text.reserve(part.size() * count);
  for (size_t i = 0; i < count; ++i) text += part;
  return text;
}

class InterpreterLimitsTest : public SysVarsFixture {
 protected:
  void SetUp() override {
    SysVarsFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().gameplaymode = true;
    // Every line from here on is read from the console capture (the run's log manager steps aside).
    _log.emplace();
  }
  void TearDown() override {
    _log.reset();
    main.reset();
    SysVarsFixture::TearDown();
  }

  static qortests::CParserMgr& Parsers() { return static_cast<qortests::CParserMgr&>(CParserMgr::GetInstance()); }
  // A main script over the text, read from its first line until it waits or ends.
  void ReadMain(const tstring& text) {
    main = Parser::CreateWithContent(L"main", text, ScriptType::MAIN_STACK_BASE_SCRIPT);
    ASSERT_TRUE(Parsers().ResetWithParser(main));
    main->setParserState(ParserState::PARSE_CONT);
    main->ReadScript(-1);
  }
  static const qor::VNVar* Local(Parser& parser, const tstring& name) {
    const qor::VNVarTable& locals = parser._vars.getCurVal(true);
    const auto it = locals.find(name);
    return it == locals.end() ? nullptr : &it->second;
  }
  corvane_test::ConsoleLog& Log() { return *_log; }

  std::shared_ptr<Parser> main;
  std::optional<corvane_test::ConsoleLog> _log;
};

// A script that calls itself with a new argument each time stops at the most scripts the stack holds; the script
// whose call is refused reads on to its end.
TEST_F(InterpreterLimitsTest, ScriptCallingItselfStopsAtTheScriptLimit) {
  ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(
      L"/test_data/rec.txt", L"bookmark b n\nscript /test_data/rec.txt b (n + 1)\nvar done = n\n"));
  ReadMain(L"script /test_data/rec.txt b 0\nwait\n");

  EXPECT_EQ(Parsers().getParserCount(), CParserMgr::max_parsers);
  const std::string logged = Log().Take();
  EXPECT_NE(logged.find("script refused: 64 scripts run already, the most that can run at once. script: "
                        "/test_data/rec.txt b 63"),
            std::string::npos)
      << logged.substr(0, 2000);
  // The deepest script (the 63rd call) went on after its refused call.
  const qor::VNVar* done = Local(*Parsers().GetParsers().back(), L"done");
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->GetNumber(), 62.0);
}

// Conditions nested inside one another in every called script: whatever the nesting, the stack is not exhausted.
TEST_F(InterpreterLimitsTest, NestedLinesInCalledScriptsNeverExhaustTheStack) {
  ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(
      L"/test_data/deep.txt",
      L"bookmark b n\n" + Repeat(L"if (true) ", 30) + L"script /test_data/deep.txt b (n + 1)\nvar done = n\n"));
  ReadMain(L"script /test_data/deep.txt b 0\nwait\n");

  EXPECT_LE(Parsers().getParserCount(), CParserMgr::max_parsers);
  const std::string logged = Log().Take();
  EXPECT_TRUE(logged.find("script refused: ") != std::string::npos ||
              logged.find("line refused: scripts and lines nested too deeply for the stack") != std::string::npos);
  EXPECT_NE(Local(*Parsers().GetParsers().back(), L"done"), nullptr);
}

// A condition whose command is a condition, and so on: up to the limit the innermost command runs; past it the
// line is refused, and its cost stays bounded.
TEST_F(InterpreterLimitsTest, ConditionsNestedPastTheLimitAreRefused) {
  const struct {
    size_t conditions;
    bool runs;
  } cases[] = {
      {1, true}, {ParseHandler::max_line_nesting, true}, {ParseHandler::max_line_nesting + 1, false}, {1000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conditions);
    ReadMain(Repeat(L"if (true) ", c.conditions) + L"var x = 1\nwait\n");
    EXPECT_EQ(Local(*main, L"x") != nullptr, c.runs);
    const bool refused =
        Log().Take().find("line refused: command lines nested more than 32 deep: ") != std::string::npos;
    EXPECT_EQ(refused, !c.runs);
    EXPECT_EQ(main->GetData().readlineno, 2);
  }
}

// A line of nested conditions that would pass the limit is refused before its first condition is evaluated, both
// where each then-part is the next condition and where each else-part is: no level copies the rest of the line to
// run it (a line of 100,000 nested conditions took gigabytes before its refusal).
TEST_F(InterpreterLimitsTest, NestedConditionsPastTheLimitAreRefusedBeforeAnyRuns) {
  const tstring counted = L"if (qoSize(qoListPushBack(l, 1)) > 0) ";
  const tstring else_chain = L"if (qoSize(qoListPushBack(l, 1)) < 0) var y = 1 else ";
  for (const tstring& level : {counted, else_chain}) {
    SCOPED_TRACE(NHelper::ws2s(level));
    ReadMain(L"var l = qoCreateVarList(0)\n" + Repeat(level, 40) + L"var x = 1\nwait\n");
    EXPECT_EQ(Local(*main, L"x"), nullptr);
    EXPECT_EQ(Local(*main, L"y"), nullptr);
    EXPECT_NE(Log().Take().find("line refused: command lines nested more than 32 deep: "), std::string::npos);
    const qor::VNVar* list = Local(*main, L"l");
    ASSERT_NE(list, nullptr);
    const auto* items = dynamic_cast<const Calc::ListToken*>(list->value.get());
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->_content.size(), 0u) << "no condition of the line was evaluated";
  }
}

// A line longer than the limit is refused before anything in it is run; the script reads on.
TEST_F(InterpreterLimitsTest, OverlongLinesAreRefusedAndTheScriptReadsOn) {
  const tstring sum = L"var s = 1" + Repeat(L"+1", ParseHandler::max_line_length / 2);
  ASSERT_GT(sum.size(), ParseHandler::max_line_length);
  ReadMain(sum + L"\nvar after = 2\nwait\n");
  EXPECT_EQ(Local(*main, L"s"), nullptr);
  ASSERT_NE(Local(*main, L"after"), nullptr);
  const std::string logged = Log().Take();
  EXPECT_NE(logged.find("line refused: " + std::to_string(sum.size()) +
                        " characters, more than the 1048576 a line "
                        "may have: var s = 1+1+1"),
            std::string::npos);
  // What is left of a refused line in the log is short.
  EXPECT_LT(logged.size(), 4000u);
}

// Line macros that each multiply the line stop growing it at the line limit: the line is refused and the script
// reads on, however many such macros there are.
TEST_F(InterpreterLimitsTest, LineMacrosThatMultiplyALineStopAtTheLimit) {
  const tstring times_1000 = Repeat(L"q", 1000);
  const tstring groups_1000 = Repeat(L"$1", 1000);
  ReadMain(L"macro \"q\" \"" + times_1000 + L"\"\nmacro \"(q)\" \"" + groups_1000 + L"\"\nmacro \"(?:(q))\" \"" +
           groups_1000 + L"\"\nvar x = \"" + Repeat(L"q", 100) + L"\"\nvar after = 2\nwait\n");
  EXPECT_EQ(Local(*main, L"x"), nullptr);
  ASSERT_NE(Local(*main, L"after"), nullptr);
  const std::string logged = Log().Take();
  EXPECT_NE(logged.find("line refused: 1048577 characters, more than the 1048576 a line may have: var x = \"qqq"),
            std::string::npos)
      << logged.substr(0, 2000);
}

// The bounded replacement: a result within the bound is whole; one past it is cut just past the bound and reported.
TEST(RegexReplaceBound, ResultPastTheBoundIsCutAndReported) {
  const struct {
    const wchar_t* text;
    const wchar_t* pattern;
    const wchar_t* replacement;
    size_t max_size;
    bool replaced;
    const wchar_t* result;
  } cases[] = {
      {L"abc", L"b", L"XY", 4, true, L"aXYc"},
      {L"abc", L"b", L"XYZ", 4, false, L"aXYZc"},
      {L"abc", L"", L"$`", 100, true, L"aababcabc"},         // every prefix once: the square of the text
      {L"abcdef", L"", L"$`$`", 10, false, L"aaabababcab"},  // stopped inside the replacement
      {L"abc", L"z", L"XYZW", 1, false, L"abc"},             // no match: unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.result));
    tstring text = c.text;
    EXPECT_EQ(NHelper::regexReplaceInPlace(text, c.pattern, c.replacement, c.max_size), c.replaced);
    EXPECT_EQ(text, c.result);
  }
}

// Parentheses nested too deeply fail before the evaluator builds anything; a line of many additions just under
// the limit is evaluated.
TEST_F(InterpreterLimitsTest, DeeplyNestedExpressionsFailAndLongOnesEvaluate) {
  const auto nested = [](size_t depth) { return Repeat(L"(", depth) + L"1" + Repeat(L")", depth); };
  ReadMain(L"var ok = " + nested(2000) + L"\nvar deep = " + nested(40000) + L"\nvar sum = 0" + Repeat(L"+1", 50000) +
           L"\nwait\n");
  ASSERT_NE(Local(*main, L"ok"), nullptr);
  EXPECT_EQ(Local(*main, L"ok")->GetNumber(), 1.0);
  EXPECT_EQ(Local(*main, L"deep"), nullptr);
  EXPECT_NE(Log().Take().find("parentheses and brackets nested more than 32768 deep"), std::string::npos);
  ASSERT_NE(Local(*main, L"sum"), nullptr);
  EXPECT_EQ(Local(*main, L"sum")->GetNumber(), 50000.0);
}

// A frame whose object passes used the whole update budget before the scripts' turn still lets the scripts read
// for a budget of their own: thousands of objects do not leave a script one line a frame.
TEST_F(InterpreterLimitsTest, ObjectPassesThatUsedTheFrameBudgetDoNotStarveTheScripts) {
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  int64_t now_ns = 1'000'000'000;
  qor::CTimeMgr::CreateInstance([&now_ns] { return now_ns; });
  ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(L"/test_data/budget.txt",
                                                  Repeat(L"var x = 1\n", 50) + L"var end = 1\nwait\n"));
  main = Parser::Create(L"main", L"/test_data/budget.txt", ScriptType::MAIN_STACK_BASE_SCRIPT);
  ASSERT_TRUE(main);
  ASSERT_TRUE(Parsers().ResetWithParser(main));
  main->setParserState(ParserState::PARSE_CONT);
  qor::CTimeMgr::GetInstance().AddUpdateFrame();
  now_ns += 20'000'000;  // the objects' passes of this frame
  Parsers().Continue();
  EXPECT_NE(Local(*main, L"end"), nullptr)
      << "read to the wait in one frame; stopped at line " << main->GetData().readlineno;
  qor::CTimeMgr::DestroyInstance();
}

// In the player a turn that reaches the line cap yields to the next frame: long runs of cheap lines reach their
// end, and the cap is logged once per script as a warning.
TEST_F(InterpreterLimitsTest, PlayerReadsLongRunsOfCheapLinesToTheirEnd) {
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  const struct {
    const wchar_t* name;
    tstring line;
  } cases[] = {{L"/test_data/comments.txt", L"// a comment"}, {L"/test_data/vars.txt", L"var x = 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.name));
    ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(c.name, Repeat(c.line + L"\n", 20000) + L"var end = 1\nwait\n"));
    main = Parser::Create(L"main", c.name, ScriptType::MAIN_STACK_BASE_SCRIPT);
    ASSERT_TRUE(main);
    ASSERT_TRUE(Parsers().ResetWithParser(main));
    main->setParserState(ParserState::PARSE_CONT);
    for (int frame = 0; frame < 100 && !Local(*main, L"end"); ++frame) Parsers().Continue();
    EXPECT_NE(Local(*main, L"end"), nullptr);
    EXPECT_EQ(main->GetData().readlineno, 20002);
    const std::string logged = Log().Take();
    size_t warnings = 0;
    for (size_t at = logged.find("lines read in one turn; the rest is read next frame"); at != std::string::npos;
         at = logged.find("lines read in one turn; the rest is read next frame", at + 1)) {
      ++warnings;
    }
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(logged.find("potential infinite loop"), std::string::npos);
  }
}

// In the player the frame budget is checked before every line but the first, against the reading the slow-line
// timer took as the line before ended: a line reads the clock twice (its start and its end), not a third time.
TEST_F(InterpreterLimitsTest, ThePlayersBudgetCheckReadsNoClockOfItsOwnAfterATimedLine) {
  // Lines are timed only where there is a log to write to: the run's own log takes this test's lines.
  _log.reset();
  ASSERT_TRUE(CLogMgr::Exists());
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  // The budget's deadline is on the line clock once its counter's rate is known.
  (void)qor::LineClock::Now();
  for (int wait = 0; wait < 100 && !qor::LineClock::After(0); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(qor::LineClock::After(0).has_value());
  qor::CTimeMgr::CreateInstance();
  ASSERT_TRUE(qor::CTimeMgr::GetInstance().RunsOnSteadyClock());
  constexpr int kLines = 2000;
  ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(L"/test_data/steps.txt",
                                                  L"var x = 0\n" + Repeat(L"var x = x + 1\n", kLines) + L"wait\n"));
  main = Parser::Create(L"main", L"/test_data/steps.txt", ScriptType::MAIN_STACK_BASE_SCRIPT);
  ASSERT_TRUE(main);
  ASSERT_TRUE(Parsers().ResetWithParser(main));
  main->setParserState(ParserState::PARSE_CONT);
  qor::CTimeMgr::GetInstance().AddUpdateFrame();
  const uint64_t reads_before = qor::LineClock::ReadCount();
  Parsers().Continue();
  const uint64_t reads = qor::LineClock::ReadCount() - reads_before;
  // However far the turn got before its budget ran out, every line it read ran.
  const int32_t lines = main->GetData().readlineno;
  ASSERT_GT(lines, 100);
  ASSERT_NE(Local(*main, L"x"), nullptr);
  EXPECT_EQ(Local(*main, L"x")->GetNumber(), static_cast<double>(std::min(lines - 1, kLines)));
  EXPECT_LE(reads, 2u * static_cast<uint64_t>(lines) + 4u) << lines << " lines";
  qor::CTimeMgr::DestroyInstance();
}

// A script's text counts against the script-values total while its parser holds it: a script whose text would pass
// what is left is refused with a line before it is decoded, the calling script reads on, and the total has the texts
// back once their scripts are gone.
TEST_F(InterpreterLimitsTest, AScriptWhoseTextPassesTheScriptValuesTotalIsRefused) {
  using qor::DecodeBudget::Kind;
  const uint64_t before = qor::DecodeBudget::InUse(Kind::script_values);
  const corvane_test::DecodeBudgetScope budget(Kind::script_values, before + 2 * 1024 * 1024);
  ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(L"/test_data/long.txt",
                                                  L"var inside = 1\n" + tstring(1'000'000, L'x') + L"\nwait\n"));
  ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(L"/test_data/small.txt", L"var inside = 1\n"));
  ReadMain(L"script /test_data/long.txt\nscript /test_data/small.txt\nvar after = 1\n");
  // The small script ends; the next steps let the calling script read on.
  for (int step = 0; step < 3; ++step) Parsers().Continue();
  const std::string logged = Log().Take();
  EXPECT_NE(logged.find("the text of script /test_data/long.txt"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("the text of script /test_data/small.txt"), std::string::npos) << logged;
  ASSERT_NE(Local(*main, L"after"), nullptr) << "the calling script read on";
  EXPECT_EQ(Parsers().getParserCount(), 1u);
  main.reset();
  ASSERT_TRUE(
      Parsers().ResetWithParser(Parser::CreateWithContent(L"other", L"// 1\n", ScriptType::MAIN_STACK_BASE_SCRIPT)));
  EXPECT_LE(qor::DecodeBudget::InUse(Kind::script_values), before + 4096);
}

}  // namespace
