// Checks of the script-flow handlers beyond the recorded scenarios: every form of `wait` (with skip and auto
// reading), script calls with bookmarks, arguments and ids, the two-way link and the return, parallel, unique,
// chained and editor-mode scripts, the Lua hand-off, pausing and preventing, macros, script ends, read types,
// screen spaces, key triggers and the input lock, on the system-variables fixture.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "87.CmdHandlers/CmdHandlerKeys.h"
#include "87.CmdHandlers/CmdHandlerScript.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ParserMgr/ParserSysVars.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/ParserMgr/ScriptChecks.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::Parser;
using qor::ParserState;
using qor::ScriptType;
using qor::SysVars;
using Tokens = std::vector<tstring>;

// A sub-script with a bookmark that takes two parameters: it stops on its "wait" (line 3) and ends after it.
constexpr const wchar_t* kSubPath = L"/test_data/sub.txt";
constexpr const wchar_t* kSubScript = L"// sub\nbookmark entry a b\nwait\nscript_fin\n";
// A script that ends at once.
constexpr const wchar_t* kFinPath = L"/test_data/fin.txt";
// Has no wait, so the command that starts it can also read it to its end. The test of chained
// scripts relies on that.
constexpr const wchar_t* kFinScript = L"\nscript_fin\n";

// Each test begins with one main script that has not been read yet. Handlers are either called
// directly through Info, which names the parser that issued the command, or run as text through
// RunLine, which acts for the current parser and splits, unquotes and looks up the command itself.
// What a command did is read from the parser states, the stack, the links between scripts and the
// system variables. Many tests are tables whose rows run on shared state, so the order of the rows
// matters unless the loop resets it.
class ScriptFlowTest : public corvane_test::ScriptChecks<SysVarsFixture> {
 protected:
  void SetUp() override {
    SysVarsFixture::SetUp();
    if (HasFatalFailure()) return;
    SetUpScripts({{kSubPath, kSubScript}, {kFinPath, kFinScript}});
    StartMain(L"// 1\n// 2\nwait\n// 4\nwait\n");
  }

  static SysVars& Sys() { return qor::CoreHelper::SysVars(); }
  // A handler argument for the main parser (or the parser with that unique id).
  ParseInfo Info(Tokens tokens, std::optional<int32_t> parser_unique_id = std::nullopt) const {
    ParseInfo info;
    // Joined before the tokens are moved away below; in the other order the line would be built
    // from a moved-from vector.
    info.line = NHelper::joinTokens(tokens, 0);
    info.line_non_parsed = info.line;
    info.tokens = std::move(tokens);
    // The main parser is the default source. A test can pass another id, even one that no parser
    // has, to check what the handler does then.
    info.source_parser_unique_id = parser_unique_id.value_or(main->GetData().unique_id);
    return info;
  }
  // Runs one command line for the current parser through line execution and the command table.
  static CommandResult RunLine(const tstring& line) {
    return ParseHandler::ParseCmdLine(ParseHandler::ParseInfo::CreateWithLine(line));
  }
};

// ---- wait ----

TEST_F(ScriptFlowTest, WaitFormsSetTheirStates) {
  // Rows start from PARSE_CONT, so success together with PARSE_CONT means that the wait was
  // accepted but had nothing to hold for, as with a missing movie or -5. In the list of names a
  // trailing comma says that another name follows: "a," "b," "c" "d" gives a, b and c, and d is
  // left out. The obj_destroy row has no comma, so only x is taken.
  const struct {
    Tokens tokens;
    CommandResult result;
    ParserState state;
    tstring btn_prefix;
    std::unordered_set<tstring> obj_names;
  } cases[] = {
      {{L"wait"}, CommandResult::success, ParserState::PARSE_FIN, L"", {}},
      {{L"wait", L"buttonSelect", L"menu_"}, CommandResult::success, ParserState::WAIT_BTNSEL, L"menu_", {}},
      {{L"wait", L"buttonSelect"}, CommandResult::failure_invalid_tokens, ParserState::PARSE_CONT, L"", {}},
      {{L"wait", L"tween_finish", L"a,", L"b,", L"c", L"d"},
       CommandResult::success,
       ParserState::WAIT_TWEEN_FINISH,
       L"",
       {L"a", L"b", L"c"}},
      {{L"wait", L"obj_destroy", L"x", L"y"},
       CommandResult::success,
       ParserState::WAIT_OBJECT_DESTRUCTION,
       L"",
       {L"x"}},
      {{L"wait", L"msgboxSelect"}, CommandResult::success, ParserState::WAIT_MSGBOXSEL, L"", {}},
      {{L"wait", L"msgboxSelect", L"x"}, CommandResult::failure_invalid_tokens, ParserState::PARSE_CONT, L"", {}},
      // No text box of the current text-area name.
      {{L"wait", L"textDisplayFin"}, CommandResult::failure_invalid_tokens, ParserState::PARSE_CONT, L"", {}},
      // No movie object: nothing to wait for.
      {{L"wait", L"movieFin"}, CommandResult::success, ParserState::PARSE_CONT, L"", {}},
      {{L"wait", L"movieFin", L"userCanEnd"}, CommandResult::success, ParserState::PARSE_CONT, L"", {}},
      {{L"wait", L"textInputFin"}, CommandResult::success, ParserState::WAIT_TEXTINPUT, L"", {}},
      {{L"wait", L"500"}, CommandResult::success, ParserState::WAIT_TIME, L"", {}},
      {{L"wait", L"500.9"}, CommandResult::success, ParserState::WAIT_TIME, L"", {}},
      {{L"wait", L"-5"}, CommandResult::success, ParserState::PARSE_CONT, L"", {}},
      {{L"wait", L"preventContinueRead"}, CommandResult::success, ParserState::WAIT_PREVENTCONTINUEREAD, L"", {}},
      {{L"wait", L"nonsense"}, CommandResult::failure_invalid_tokens, ParserState::PARSE_CONT, L"", {}},
      {{L"wait", L"1", L"2"}, CommandResult::failure_invalid_tokens, ParserState::PARSE_CONT, L"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(NHelper::joinTokens(c.tokens, 0)));
    // The state, the prefix and the names are reset for each row. Otherwise menu_ from the second
    // row would still be there in the rows that expect an empty prefix.
    main->setParserState(ParserState::PARSE_CONT);
    main->wait_btn_prefix.PushNewVal(tstring{});
    main->_wait_obj_names.PushNewVal({});
    EXPECT_EQ(NCommands::Execute_wait(Info(c.tokens)), c.result);
    EXPECT_EQ(main->getParserState(), c.state);
    EXPECT_EQ(main->wait_btn_prefix.getCurVal(), c.btn_prefix);
    EXPECT_EQ(main->_wait_obj_names.getCurVal(), c.obj_names);
  }
}

TEST_F(ScriptFlowTest, TimedWaitFollowsTheReadMethodAndEnds) {
  const struct {
    qor::TextReadMethod method;
    ParserState state;
  } cases[] = {
      {qor::TextReadMethod::normal, ParserState::WAIT_TIME},
      {qor::TextReadMethod::read_continue, ParserState::WAIT_TIME},
      // Skipping passes over timed waits.
      {qor::TextReadMethod::read_skip, ParserState::PARSE_CONT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.method));
    qor::CoreHelper::SetTextReadMethod(c.method);
    // Without this reset the third row would still show WAIT_TIME from the row before.
    main->setParserState(ParserState::PARSE_CONT);
    EXPECT_EQ(NCommands::Execute_wait(Info({L"wait", L"200"})), CommandResult::success);
    EXPECT_EQ(main->getParserState(), c.state);
  }
  // The last row leaves the reader skipping, and the wait of 0 ms below would then be passed over
  // without entering WAIT_TIME.
  qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::normal);

  // A wait of 0 ms ends at the next step, and the parser reads on to its next wait.
  ASSERT_EQ(NCommands::Execute_wait(Info({L"wait", L"0"})), CommandResult::success);
  // Zero does enter the timed state, unlike a negative time, which does not wait at all.
  ASSERT_EQ(main->getParserState(), ParserState::WAIT_TIME);
  Parsers().Continue();
  EXPECT_EQ(main->GetData().readlineno, 3);
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
}

TEST_F(ScriptFlowTest, WaitOutsidePlayWhileLoadingAndWithoutItsParser) {
  qor::CoreHelper::CoreVars().gameplaymode = false;
  // Outside play a wait succeeds but does not stop the parser.
  EXPECT_EQ(NCommands::Execute_wait(Info({L"wait", L"500"})), CommandResult::success);
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
  qor::CoreHelper::CoreVars().gameplaymode = true;

  qor::CoreHelper::CoreVars().engineState = qor::EngineState::loading;
  // The words are nonsense, yet the answer is not failure_invalid_tokens: during loading the
  // command is turned away before its arguments matter.
  EXPECT_EQ(NCommands::Execute_wait(Info({L"wait", L"nonsense"})), CommandResult::failure_no_error);
  qor::CoreHelper::CoreVars().engineState = qor::EngineState::normal;

  // No parser has the id 42. The handler reports the error and does not fall back on the main
  // parser, whose state stays as it was.
  EXPECT_EQ(NCommands::Execute_wait(Info({L"wait"}, 42)), CommandResult::failure_error_handled);
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
}

// ---- script calls ----

TEST_F(ScriptFlowTest, ScriptCallBindsArgumentsLinksBothWaysAndReturns) {
  // The first argument is calculated and the second loses its quotes: 1+2 arrives in a as the
  // number 3, and "x" arrives in b as the text x.
  ASSERT_EQ(RunLine(L"script /test_data/sub.txt entry 1+2 \"x\""), CommandResult::success);
  ASSERT_EQ(Parsers().getParserCount(), 2u);
  // A shared pointer of the test's own keeps the parser alive even after the stack lets go of it.
  const std::shared_ptr<Parser> sub = Parsers().GetParsers().back();
  EXPECT_EQ(sub->GetScriptType(), ScriptType::MAIN_STACK_SCRIPT);
  // With no id given, everything after the command word becomes the id, bookmark and arguments
  // included, with 1+2 still in its written form.
  EXPECT_EQ(sub->GetCustomId(), L"/test_data/sub.txt entry 1+2 \"x\"");
  EXPECT_EQ(sub->GetData().starting_point, sub->GetCustomId());
  // It read within the command up to its wait.
  EXPECT_EQ(sub->GetData().readlineno, 3);
  EXPECT_EQ(sub->getParserState(), ParserState::PARSE_FIN);
  const qor::VNVarTable& locals = sub->_vars.getCurVal();
  ASSERT_TRUE(locals.contains(L"a") && locals.contains(L"b"));
  EXPECT_EQ(locals.at(L"a").GetNumber(), 3.0);
  EXPECT_EQ(locals.at(L"b").GetString(), L"x");
  // Linked both ways; the caller is current again and does not read while the sub-script runs.
  EXPECT_EQ(sub->GetData().source_script_id, main->GetData().unique_id);
  // The caller keeps the ids of the scripts it waits for. This set has to become empty again
  // before the caller may read on.
  EXPECT_EQ(main->GetData().waiting_for_branch_script_ids, (std::unordered_set<int32_t>{sub->GetData().unique_id}));
  EXPECT_EQ(Parsers().GetCurParserIndex(), 0);

  // The sub-script reads on, ends, is removed, and the caller reads on to its own wait.
  sub->setParserState(ParserState::PARSE_CONT);
  Parsers().Continue();
  EXPECT_EQ(sub->getParserState(), ParserState::PARSE_SCRIPT_FIN);
  Parsers().Continue();
  EXPECT_EQ(Parsers().getParserCount(), 1u);
  EXPECT_TRUE(main->GetData().waiting_for_branch_script_ids.empty());
  EXPECT_EQ(main->GetData().readlineno, 3);
}

TEST_F(ScriptFlowTest, ScriptWithMissingBookmarkLeavesNoParserBehind) {
  EXPECT_EQ(RunLine(L"script /test_data/sub.txt nowhere"), CommandResult::failure_error_handled);
  EXPECT_EQ(Parsers().getParserCount(), 1u);
  // An id left here would make the caller wait for a script that is not on the stack.
  EXPECT_TRUE(main->GetData().waiting_for_branch_script_ids.empty());
  // Nothing holds its id: the same file starts fine afterwards.
  EXPECT_EQ(RunLine(L"script /test_data/sub.txt"), CommandResult::success);
  EXPECT_EQ(Parsers().getParserCount(), 2u);
}

TEST_F(ScriptFlowTest, ScriptIdsRefuseASecondRunOfTheSameCall) {
  // A leading word that is not a file is the script's id. Calls with the same id are refused while
  // that script runs, but the same file may run under another id. A call without an id is compared
  // by its own text, so it is accepted once beside menu and other, and refused the second time.
  // Refusals leave the count as it was.
  const struct {
    const wchar_t* line;
    CommandResult result;
    size_t parsers;
  } steps[] = {
      {L"script menu /test_data/sub.txt entry", CommandResult::success, 2},
      {L"script menu /test_data/sub.txt entry", CommandResult::failure_no_error, 2},
      {L"script other /test_data/sub.txt entry", CommandResult::success, 3},
      {L"script /test_data/sub.txt entry", CommandResult::success, 4},
      {L"script /test_data/sub.txt entry", CommandResult::failure_no_error, 4},
      // The script id option with no file after it.
      {L"script menu", CommandResult::failure_invalid_tokens, 4},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(NHelper::ws2s(step.line));
    // RunLine acts for the current parser, so the index is put back to make the main script the
    // caller in every row.
    Parsers().SetParserIndex(0);
    EXPECT_EQ(RunLine(step.line), step.result);
    EXPECT_EQ(Parsers().getParserCount(), step.parsers);
  }
  EXPECT_EQ(Parsers().GetParsers()[1]->GetCustomId(), L"menu");
  EXPECT_EQ(Parsers().GetParsers()[2]->GetCustomId(), L"other");
}

TEST_F(ScriptFlowTest, ParallelScriptIsNotLinkedAndBaseScriptIs) {
  ASSERT_EQ(NCommands::Execute_parallel_script(Info({L"parallel_script", kSubPath})), CommandResult::success);
  const std::shared_ptr<Parser> parallel = Parsers().GetParsers().back();
  EXPECT_EQ(parallel->GetScriptType(), ScriptType::PARALLEL_SCRIPT);
  // The value -1 stands for no source script. As the link is missing on both sides, the main
  // script does not wait for the parallel one.
  EXPECT_EQ(parallel->GetData().source_script_id, -1);
  EXPECT_TRUE(main->GetData().waiting_for_branch_script_ids.empty());

  ASSERT_EQ(NCommands::Execute_baseScript(Info({L"baseScript", kFinPath})), CommandResult::success);
  const std::shared_ptr<Parser> base = Parsers().GetParsers().back();
  EXPECT_EQ(base->GetScriptType(), ScriptType::MAIN_STACK_BASE_SCRIPT);
  // A base script is linked like an ordinary call: it knows its caller, and the caller has to wait
  // for it.
  EXPECT_EQ(base->GetData().source_script_id, main->GetData().unique_id);
  EXPECT_TRUE(main->GetData().waiting_for_branch_script_ids.contains(base->GetData().unique_id));
}

TEST_F(ScriptFlowTest, UniqueScriptRefusesAFileThatRuns) {
  ASSERT_EQ(NCommands::Execute_script(Info({L"script", kSubPath})), CommandResult::success);
  EXPECT_EQ(NCommands::Execute_unique_script(Info({L"unique_script", kSubPath})), CommandResult::failure_no_error);
  // Another script being on the stack does not matter, only whether this file is running. The
  // three parsers are the main script, sub.txt and fin.txt.
  EXPECT_EQ(NCommands::Execute_unique_script(Info({L"unique_script", kFinPath})), CommandResult::success);
  EXPECT_EQ(Parsers().getParserCount(), 3u);
}

TEST_F(ScriptFlowTest, ChainedScriptReadsAtOnceAndTheChainGoesOn) {
  // The text after the bar is a command of its own. Its pattern in the prevent list shows that the
  // rest of the line ran although a script had been started before it.
  ASSERT_EQ(RunLine(L"script /test_data/fin.txt | scriptPrevent /Scripts/after"), CommandResult::success);
  ASSERT_EQ(Parsers().getParserCount(), 2u);
  EXPECT_EQ(Parsers().GetParsers().back()->GetScriptType(), ScriptType::MAIN_STACK_CHAINED_SCRIPT);
  // The script is already at its end but still on the stack, hence the count of two: in play, an
  // ended script is removed by a later step and not by the command.
  EXPECT_EQ(Parsers().GetParsers().back()->getParserState(), ParserState::PARSE_SCRIPT_FIN);
  EXPECT_TRUE(qor::ParserSysVars::ScriptsToPreventLoad().contains(L"/Scripts/after"));
}

TEST_F(ScriptFlowTest, OutsidePlayAScriptRunsToItsEndAndGoes) {
  qor::CoreHelper::CoreVars().gameplaymode = false;
  // Its wait has no effect in the editor, so the script reads through to its end within the command.
  EXPECT_EQ(NCommands::Execute_script(Info({L"script", kSubPath})), CommandResult::success);
  // Unlike in play, the ended script is gone as soon as the command returns, and no Continue is
  // needed.
  EXPECT_EQ(Parsers().getParserCount(), 1u);
  EXPECT_TRUE(main->GetData().waiting_for_branch_script_ids.empty());
}

TEST_F(ScriptFlowTest, LuaNamesAndCodeGoToTheLuaBridge) {
  // Each piece of Lua adds one letter to the global ran, so the final text xmc proves that all
  // three ran once and in this order. Only the first piece allows for ran being unset; the later
  // ones would fail on a nil value.
  ASSERT_TRUE(Streams().AddVirtualFile(L"/test_data/x.lua", L"ran = (ran or '') .. 'x'"));
  // The name ends in .txt, but the .lua inside it is enough to send the file to Lua.
  ASSERT_TRUE(Streams().AddVirtualFile(L"/test_data/my.lua.txt", L"ran = ran .. 'm'"));
  EXPECT_EQ(NCommands::Execute_script(Info({L"script", L"/test_data/x.lua"})), CommandResult::success);
  EXPECT_EQ(NCommands::Execute_parallel_script(Info({L"parallel_script", L"/test_data/my.lua.txt"})),
            CommandResult::success);
  // The command word's own letters are not mistaken for the start of the code.
  EXPECT_EQ(RunLine(L"lua ran = ran .. 'c'"), CommandResult::success);
  // A Lua file that does not exist is a handled error, while a name of another kind is refused as
  // a wrong word.
  EXPECT_EQ(NCommands::Execute_lua(Info({L"lua", L"tool.lua"})), CommandResult::failure_error_handled);
  EXPECT_EQ(NCommands::Execute_lua(Info({L"lua", L"story.txt"})), CommandResult::failure_invalid_tokens);
  // A missing Lua file leaves the state alone: the runs before it are all there.
  EXPECT_TRUE(qor::CExternScriptMgr::GetInstance().Load(L"assert(ran == 'xmc')", L"check"));
  // Lua runs outside the parser stack, so none of these calls leaves a parser behind.
  EXPECT_EQ(Parsers().getParserCount(), 1u);
}

// ---- pausing, preventing, macros ----

TEST_F(ScriptFlowTest, PauseLowerScriptsOnceAtATime) {
  // Only one pause can be held at a time. While parser 1 holds it, parser 2 is refused and the
  // stored id stays 1. Releasing is not tied to the holder: parser 2 ends the pause of parser 1,
  // the id goes back to -1, and only then can parser 2 take it.
  const struct {
    const wchar_t* arg;
    int32_t parser_id;
    CommandResult result;
    int32_t paused_from;
  } steps[] = {
      {L"true", 1, CommandResult::success, 1},
      {L"true", 2, CommandResult::failure_error_handled, 1},
      {L"True", 2, CommandResult::failure_invalid_tokens, 1},
      {L"1", 2, CommandResult::failure_invalid_tokens, 1},
      {L"false", 2, CommandResult::success, -1},
      {L"true", 2, CommandResult::success, 2},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(NHelper::ws2s(step.arg));
    EXPECT_EQ(NCommands::Execute_pauseLowerScripts(Info({L"pauseLowerScripts", step.arg}, step.parser_id)),
              step.result);
    EXPECT_EQ(qor::ParserSysVars::GetPreventScriptsUnderUniqueId(), step.paused_from);
  }
}

TEST_F(ScriptFlowTest, PreventedPrefixesRefuseScriptsUntilAllowed) {
  // The quotes are removed before the pattern is stored. It works as a prefix: /test_data/su is
  // enough to refuse /test_data/sub.txt.
  ASSERT_EQ(NCommands::Execute_scriptPrevent(Info({L"scriptPrevent", L"\"/test_data/su\""})), CommandResult::success);
  EXPECT_TRUE(qor::ParserSysVars::ScriptsToPreventLoad().contains(L"/test_data/su"));
  EXPECT_EQ(NCommands::Execute_script(Info({L"script", kSubPath})), CommandResult::failure_no_error);
  EXPECT_EQ(NCommands::Execute_scriptAllowAll(Info({L"scriptAllowAll"})), CommandResult::success);
  EXPECT_EQ(NCommands::Execute_script(Info({L"script", kSubPath})), CommandResult::success);
}

TEST_F(ScriptFlowTest, MacrosAndTheirSwitch) {
  // The second row has the same pattern as the first and replaces it, so the table ends with one
  // entry, the greet form. The refused rows, one with a pattern that is no valid expression and
  // one with an empty replacement, add nothing.
  const struct {
    Tokens tokens;
    CommandResult result;
  } cases[] = {
      {{L"macro", L"\"^hi (\\w+)\"", L"\"say $1\""}, CommandResult::success},
      {{L"macro", L"\"^hi (\\w+)\"", L"\"greet $1\""}, CommandResult::success},
      {{L"macro", L"\"(unbalanced\"", L"x"}, CommandResult::failure_error_handled},
      {{L"macro", L"a", L"\"\""}, CommandResult::failure_invalid_tokens},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(NHelper::joinTokens(c.tokens, 0)));
    EXPECT_EQ(NCommands::Execute_macro(Info(c.tokens)), c.result);
  }
  EXPECT_EQ(Sys().macros.getCurVal(), (SysVars::MacroRes{{L"^hi (\\w+)", L"greet $1"}}));

  EXPECT_EQ(NCommands::Execute_macroApply(Info({L"macroApply", L"false"})), CommandResult::success);
  // The switch is stored with the parser that issued the command, while the table of macros is in
  // the system variables.
  EXPECT_FALSE(main->GetData().using_macros.getCurVal());
  EXPECT_EQ(NCommands::Execute_macroApply(Info({L"macroApply", L"yes"})), CommandResult::failure_invalid_tokens);
  EXPECT_EQ(NCommands::Execute_macroApply(Info({L"macroApply", L"true"})), CommandResult::success);
  EXPECT_TRUE(main->GetData().using_macros.getCurVal());
}

TEST_F(ScriptFlowTest, InvalidMacroPatternIsReportedOnce) {
  // Emptied first, so that only reports made by the command below are counted.
  CheckLogMgr()._error_logs.clear();
  EXPECT_EQ(NCommands::Execute_macro(Info({L"macro", L"\"(unbalanced\"", L"x"})), CommandResult::failure_error_handled);
  size_t reports = 0;
  // Counts every matching line and does not stop at the first, because a second report of the same
  // error is what this test looks for.
  for (const tstring& line : CheckLogMgr()._error_logs)
    if (line.find(L"invalid macro expression. src:(unbalanced, dest:x") != tstring::npos) ++reports;
  EXPECT_EQ(reports, 1u);
}

// ---- script ends, read types, index checks ----

TEST_F(ScriptFlowTest, ScriptFinByParserAndMode) {
  // On the main parser: the player refuses, play mode elsewhere stops, the editor does nothing.
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  // The same command has three outcomes on the main parser, depending on the run mode and on play
  // mode. The refusal in the player also leaves the parser reading.
  EXPECT_EQ(NCommands::Execute_script_fin(Info({L"script_fin"})), CommandResult::failure_error_handled);
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
  qor::CoreHelper::CoreVars().run_mode = NConstants::kCheckRunMode;
  qor::CoreHelper::CoreVars().gameplaymode = false;
  EXPECT_EQ(NCommands::Execute_script_fin(Info({L"script_fin"})), CommandResult::success);
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
  qor::CoreHelper::CoreVars().gameplaymode = true;
  EXPECT_EQ(NCommands::Execute_script_fin(Info({L"script_fin"})), CommandResult::success);
  // The main script is only stopped, in the same state as after a plain wait. PARSE_SCRIPT_FIN,
  // which leads to removal from the stack, is set on the script above it further down.
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);

  // Above the main parser the script ends for good.
  auto upper = Parser::CreateWithContent(L"upper", L"\n", ScriptType::MAIN_STACK_SCRIPT);
  // The new parser becomes the current one. Info still carries the id of the main parser, yet it
  // is upper that ends: script_fin works on the current parser and not on the one named as the
  // source.
  ASSERT_TRUE(Parsers().PushParser_ForImmediateParsing(upper));
  EXPECT_EQ(NCommands::Execute_script_fin(Info({L"script_fin"})), CommandResult::success);
  EXPECT_EQ(upper->getParserState(), ParserState::PARSE_SCRIPT_FIN);
}

TEST_F(ScriptFlowTest, ScriptReadTypeOfTheCurrentParser) {
  auto upper = Parser::CreateWithContent(L"upper", L"\n", ScriptType::MAIN_STACK_SCRIPT);
  ASSERT_TRUE(Parsers().PushParser_ForImmediateParsing(upper));
  // The valid rows switch between 0 and 1, so each success changes the type and cannot pass by
  // accident. The fraction is cut, so 1.5 counts as 1. The last three rows are refused and must
  // leave the type that +1 set.
  const struct {
    const wchar_t* arg;
    CommandResult result;
    ScriptType type;
  } steps[] = {
      {L"1", CommandResult::success, ScriptType::MAIN_STACK_CHAINED_SCRIPT},
      {L"0", CommandResult::success, ScriptType::MAIN_STACK_SCRIPT},
      {L"1.5", CommandResult::success, ScriptType::MAIN_STACK_CHAINED_SCRIPT},
      {L"0", CommandResult::success, ScriptType::MAIN_STACK_SCRIPT},
      {L"+1", CommandResult::success, ScriptType::MAIN_STACK_CHAINED_SCRIPT},
      {L"2", CommandResult::failure_invalid_tokens, ScriptType::MAIN_STACK_CHAINED_SCRIPT},
      {L"-1", CommandResult::failure_invalid_tokens, ScriptType::MAIN_STACK_CHAINED_SCRIPT},
      {L"word", CommandResult::failure_invalid_tokens, ScriptType::MAIN_STACK_CHAINED_SCRIPT},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(NHelper::ws2s(step.arg));
    EXPECT_EQ(NCommands::Execute_scriptReadType(Info({L"scriptReadType", step.arg})), step.result);
    EXPECT_EQ(upper->GetScriptType(), step.type);
  }
  // Info names the main parser as the source, but only the current parser is changed.
  EXPECT_EQ(main->GetScriptType(), ScriptType::MAIN_STACK_BASE_SCRIPT);
}

TEST_F(ScriptFlowTest, ContinueReadRunsItsArgumentsOnlyWhenItReleases) {
  // Nothing to release: the arguments are not run.
  EXPECT_EQ(NCommands::Execute_continueRead(Info({L"continueRead", L"scriptPrevent", L"/Scripts/a"})),
            CommandResult::success);
  // Run even though nothing should be queued: a line queued by mistake would only take effect
  // here.
  qor::CoreMgr::GetInstance().RunEventFunctions();
  EXPECT_TRUE(qor::ParserSysVars::ScriptsToPreventLoad().empty());

  // This is the state a plain wait leaves behind, and it gives the command something to release.
  main->setParserState(ParserState::PARSE_FIN);
  EXPECT_EQ(NCommands::Execute_continueRead(Info({L"continueRead", L"scriptPrevent", L"/Scripts/a"})),
            CommandResult::success);
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
  // The line is queued and runs after the update.
  EXPECT_TRUE(qor::ParserSysVars::ScriptsToPreventLoad().empty());
  qor::CoreMgr::GetInstance().RunEventFunctions();
  EXPECT_TRUE(qor::ParserSysVars::ScriptsToPreventLoad().contains(L"/Scripts/a"));

  qor::CoreHelper::CoreVars().gameplaymode = false;
  EXPECT_EQ(NCommands::Execute_continueRead(Info({L"continueRead"})), CommandResult::failure_play_mode_only);
}

TEST_F(ScriptFlowTest, JumpIntoAScriptFileBindsItsParameters) {
  // A local variable from before the jump, to show that the jump replaces the parser's variables
  // and does not add to them.
  main->_vars.getCurValToModify()[L"old"] = qor::VNVar(1.0f, qor::VNVarRange::TEMP_LOCAL);
  auto upper = Parser::CreateWithContent(L"upper", L"\n", ScriptType::MAIN_STACK_SCRIPT);
  ASSERT_TRUE(Parsers().PushParser_ForImmediateParsing(upper));
  // The push made upper the current parser. The jump below is meant for the main one, so the index
  // is put back.
  Parsers().SetParserIndex(0);
  ASSERT_EQ(NCommands::Execute_jump(Info({L"jump", kSubPath, L"entry", L"7", L"\"s\""})), CommandResult::success);
  // The main parser itself now holds the other file; no new parser is pushed for the jump.
  EXPECT_EQ(main->getCurScriptFilepath(), kSubPath);
  EXPECT_EQ(main->GetData().readlineno, 2);
  EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
  const qor::VNVarTable& locals = main->_vars.getCurVal();
  EXPECT_FALSE(locals.contains(L"old"));
  EXPECT_EQ(locals.at(L"a").GetNumber(), 7.0);
  EXPECT_EQ(locals.at(L"b").GetString(), L"s");

  // A bookmark the target's script lacks, and a script file that cannot be read.
  EXPECT_EQ(NCommands::Execute_jump(Info({L"jump", L"entry", L"8"}, upper->GetData().unique_id)),
            CommandResult::failure_error_handled);
  // The file is not among the registered ones. The jump reports a handled error instead of
  // success.
  EXPECT_EQ(NCommands::Execute_jump(Info({L"jump", L"missing.txt"})), CommandResult::failure_error_handled);
}

// ---- screen spaces, key triggers, input lock ----

std::vector<tstring> ScreenSpaceNames() {
  std::vector<tstring> names;
  // The names come out from the bottom of the stack to the top, so the main screen space is first
  // and the active one last. The star makes the flag part of the comparison.
  for (const SysVars::ScreenSpaceInfo& info : qor::CoreHelper::SysVars().screenSpaceStack.getCurVal())
    names.push_back(info.name + (info.can_ignore_on_return_to_main ? L"*" : L""));
  return names;
}

TEST_F(ScriptFlowTest, ScreenSpaceStartOverwriteAndFin) {
  // Each row starts from the stack the row before it left. The main space can be neither
  // overwritten nor closed, a name already on the stack cannot be used again, and only the top can
  // be closed: menu is refused while opts2 is above it. Overwriting changes the name and keeps the
  // flag, so opts* becomes opts2*.
  const struct {
    Tokens tokens;
    CommandResult result;
    std::vector<tstring> stack;  // "*": freed by the return to the main script
  } steps[] = {
      {{L"screenSpaceOverwrite", L"menu"}, CommandResult::failure_error_handled, {L"vn_screen_space_main"}},
      {{L"screenSpaceFin", L"vn_screen_space_main"}, CommandResult::failure_error_handled, {L"vn_screen_space_main"}},
      {{L"screenSpaceFin", L"menu"}, CommandResult::failure_error_handled, {L"vn_screen_space_main"}},
      {{L"screenSpaceStart", L"vn_screen_space_main"}, CommandResult::failure_error_handled, {L"vn_screen_space_main"}},
      {{L"screenSpaceStart", L"menu"}, CommandResult::success, {L"vn_screen_space_main", L"menu"}},
      {{L"screenSpaceStart", L"menu"}, CommandResult::failure_error_handled, {L"vn_screen_space_main", L"menu"}},
      {{L"screenSpaceOverwrite", L"menu"}, CommandResult::failure_error_handled, {L"vn_screen_space_main", L"menu"}},
      {{L"screenSpaceStart", L"opts", L"freeOnReturnToMain"},
       CommandResult::success,
       {L"vn_screen_space_main", L"menu", L"opts*"}},
      {{L"screenSpaceOverwrite", L"opts2"}, CommandResult::success, {L"vn_screen_space_main", L"menu", L"opts2*"}},
      {{L"screenSpaceFin", L"menu"},
       CommandResult::failure_error_handled,
       {L"vn_screen_space_main", L"menu", L"opts2*"}},
      {{L"screenSpaceFin", L"opts2"}, CommandResult::success, {L"vn_screen_space_main", L"menu"}},
      // A lone name that is the option word itself marks the entry freeable.
      {{L"screenSpaceStart", L"freeOnReturnToMain"},
       CommandResult::success,
       {L"vn_screen_space_main", L"menu", L"freeOnReturnToMain*"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(NHelper::ws2s(NHelper::joinTokens(step.tokens, 0)));
    EXPECT_EQ(RunLine(NHelper::joinTokens(step.tokens, 0)), step.result);
    // Compared after refused rows as well, since those must leave the stack untouched.
    EXPECT_EQ(ScreenSpaceNames(), step.stack);
  }
}

TEST_F(ScriptFlowTest, ScreenSpaceChangeReleasesKeysAndDropsQueuedWork) {
  qor::CInputMgr& input = qor::CInputMgr::GetInstance();
  // With false as the second argument the key counts as down, which the next line confirms before
  // the screen space changes.
  input.UpdateQorKeyState(L"enter", false);
  ASSERT_EQ(input.GetQorKeyStateInfo(L"enter").state, qor::KeyState::down);
  int ran_plain = 0;
  int ran_kept = 0;
  // Both functions are queued before the change and neither has run yet. They differ in their
  // kind, and that decides which of them survives the change. The counters are captured by
  // reference and outlive the queue's run below.
  qor::CoreMgr::GetInstance().PushEventFunction({qor::kEventPlain, L"plain", [&] { ++ran_plain; }});
  qor::CoreMgr::GetInstance().PushEventFunction({qor::kEventAlwaysKept, L"kept", [&] { ++ran_kept; }});

  ASSERT_EQ(NCommands::Execute_screenSpaceStart(Info({L"screenSpaceStart", L"menu"})), CommandResult::success);
  // A key held down in the old screen space does not stay down in the new one.
  EXPECT_EQ(input.GetQorKeyStateInfo(L"enter").state, qor::KeyState::up);
  qor::CoreMgr::GetInstance().RunEventFunctions();
  EXPECT_EQ(ran_plain, 0);
  EXPECT_EQ(ran_kept, 1);
}

TEST_F(ScriptFlowTest, ReturnToMainFreesOnlyTheFreeableTop) {
  // The order of the three is the point of the test. C is on top and freeable, so it goes. B is
  // not freeable and stops the clearing, so A stays although it carries the flag.
  for (const wchar_t* line :
       {L"screenSpaceStart A freeOnReturnToMain", L"screenSpaceStart B", L"screenSpaceStart C freeOnReturnToMain"})
    ASSERT_EQ(RunLine(line), CommandResult::success);
  auto upper = Parser::CreateWithContent(L"upper", L"\n", ScriptType::MAIN_STACK_SCRIPT);
  // Puts a script above the main one, so that the return has something to end.
  ASSERT_TRUE(Parsers().PushParser(upper));

  EXPECT_EQ(NCommands::Execute_script_fin_return_to_main(Info({L"script_fin_return_to_main"})), CommandResult::success);
  EXPECT_EQ(ScreenSpaceNames(), (std::vector<tstring>{L"vn_screen_space_main", L"A*", L"B"}));
  EXPECT_EQ(upper->getParserState(), ParserState::PARSE_SCRIPT_FIN);

  // finaljump cuts back to the main screen space whatever the flags.
  ASSERT_TRUE(Parsers().ResetWithParser(main));
  // The final jump looks for its bookmark in the main script, whose first text has none.
  main->setScriptText(L"/Scripts/check.txt", L"\nbookmark here\n");
  EXPECT_EQ(NCommands::Execute_finaljump(Info({L"finaljump", L"here"})), CommandResult::success);
  // A and B are both gone, although B was never marked as freeable.
  EXPECT_EQ(ScreenSpaceNames(), (std::vector<tstring>{L"vn_screen_space_main"}));

  qor::CoreHelper::CoreVars().gameplaymode = false;
  EXPECT_EQ(NCommands::Execute_script_fin_return_to_main(Info({L"script_fin_return_to_main"})),
            CommandResult::failure_play_mode_only);
}

TEST_F(ScriptFlowTest, KeyTriggersAreBoundPerScreenSpaceKeyAndState) {
  using qor::KeyState;
  // Looks up the screen space, then the key, then the key state, and gives nothing as soon as one
  // level is missing. That keeps a key without a trigger apart from a key bound to an empty
  // command, which is what keyDown esc makes.
  const auto trigger = [](const tstring& space, const tstring& key, KeyState state) -> std::optional<tstring> {
    const SysVars::KeyTriggerMap& map = qor::CoreHelper::SysVars().keyTriggers.getCurVal();
    const auto s = map.find(space);
    if (s == map.end()) return std::nullopt;
    const auto k = s->second.find(key);
    if (k == s->second.end()) return std::nullopt;
    // The innermost map is keyed by the number of the state, hence the cast.
    const auto t = k->second.find(static_cast<uint8_t>(state));
    if (t == k->second.end()) return std::nullopt;
    return t->second.trigger_function;
  };
  const tstring main_space = L"vn_screen_space_main";
  // Binding a key again replaces its command. Several words are kept as written, quotes included,
  // while a single quoted word loses its quotes. The columns after the result say which binding to
  // look at, not where the line runs: jump h is bound in menu, but the row checks that the main
  // space still has jump c. The reset clears only the menu's triggers, so the binding of esc is
  // still there once menu is closed.
  const struct {
    const wchar_t* line;
    CommandResult result;
    tstring space;
    tstring key;
    KeyState state;
    std::optional<tstring> bound;
  } steps[] = {
      {L"keyDown enter jump \"a b\"", CommandResult::success, main_space, L"enter", KeyState::down, L"jump \"a b\""},
      {L"keyDown enter jump c", CommandResult::success, main_space, L"enter", KeyState::down, L"jump c"},
      {L"keyDown esc", CommandResult::success, main_space, L"esc", KeyState::down, L""},
      {L"keyUp space \"jump d\"", CommandResult::success, main_space, L"space", KeyState::up, L"jump d"},
      {L"keyPress space \"jump e\"", CommandResult::success, main_space, L"space", KeyState::pressed, L"jump e"},
      {L"keyDown no_such_key jump f", CommandResult::failure_error_handled, main_space, L"no_such_key", KeyState::down,
       std::nullopt},
      {L"keyUp no_such_key jump f", CommandResult::failure_error_handled, main_space, L"no_such_key", KeyState::up,
       std::nullopt},
      {L"screenSpaceStart menu", CommandResult::success, L"menu", L"enter", KeyState::down, std::nullopt},
      {L"keyDown enter jump g", CommandResult::success, L"menu", L"enter", KeyState::down, L"jump g"},
      // The main screen space keeps its own.
      {L"keyDown enter jump h", CommandResult::success, main_space, L"enter", KeyState::down, L"jump c"},
      {L"keyTriggerReset", CommandResult::success, L"menu", L"enter", KeyState::down, std::nullopt},
      {L"screenSpaceFin menu", CommandResult::success, main_space, L"esc", KeyState::down, L""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(NHelper::ws2s(step.line));
    EXPECT_EQ(RunLine(step.line), step.result);
    EXPECT_EQ(trigger(step.space, step.key, step.state), step.bound);
  }
}

TEST_F(ScriptFlowTest, InputLockBelongsToTheScreenSpaceAndSwitchesAreBooleans) {
  ASSERT_EQ(RunLine(L"screenSpaceStart menu"), CommandResult::success);
  EXPECT_EQ(RunLine(L"inputLock true"), CommandResult::success);
  // The lock is stored under the name of the screen space on top at that moment, not as one global
  // switch.
  EXPECT_EQ(Sys().input_locked_screenspaces.getCurVal(), (std::unordered_set<tstring>{L"menu"}));
  ASSERT_EQ(RunLine(L"screenSpaceFin menu"), CommandResult::success);
  // The screen space below is not locked; the lock stays with the menu's name.
  EXPECT_EQ(RunLine(L"inputLock false"), CommandResult::success);
  // The command ran with the main space on top and succeeded, but it removes only that space's own
  // entry, of which there was none.
  EXPECT_EQ(Sys().input_locked_screenspaces.getCurVal(), (std::unordered_set<tstring>{L"menu"}));
  // Opening a space with the same name brings it under the old lock again, so the unlock below now
  // finds the entry.
  ASSERT_EQ(RunLine(L"screenSpaceStart menu"), CommandResult::success);
  EXPECT_EQ(RunLine(L"inputLock false"), CommandResult::success);
  EXPECT_TRUE(Sys().input_locked_screenspaces.getCurVal().empty());

  EXPECT_EQ(RunLine(L"keyTriggersActive false"), CommandResult::success);
  EXPECT_FALSE(Sys().keyTriggersActive.getCurVal());
  // Only the lower-case words true and false are taken; numbers and other spellings are refused.
  for (const wchar_t* line : {L"keyTriggersActive 1", L"inputLock 1", L"inputLock True"})
    EXPECT_EQ(RunLine(line), CommandResult::failure_invalid_tokens) << NHelper::ws2s(line);
  // The refused keyTriggersActive 1 must not have switched the triggers back on.
  EXPECT_FALSE(Sys().keyTriggersActive.getCurVal());
}

}  // namespace
