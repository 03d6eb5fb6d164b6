// Checks of line execution: comment cuts, command chains, comment blocks, text mode, expression statements and
// substitution, line macros, the sync mark and the callback runner, against probe commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/ParserMgr/LineExecFixture.h"

namespace corvane_line_test {
namespace {

using Lines = std::vector<tstring>;

struct CutCase {
  const wchar_t* line;
  const wchar_t* expected;
};

TEST(CutLineComment, Table) {
  const std::vector<CutCase> cases = {
      {L"jump label //x", L"jump label "},
      {L"//", L""},
      {L"// whole line", L""},
      {L"a / b", L"a / b"},
      {L"/", L"/"},
      {L"a/b//c", L"a/b"},
      {L"///", L""},
      {L"text \"a // b\" c // d", L"text \"a // b\" c "},
      {L"text \"a // b c", L"text \"a // b c"},  // an unclosed quote hides the rest
      {L"open http://example.com/x // note", L"open http://example.com/x // note"},
      {L"a:// b // c", L"a:// b // c"},
      {L"a: // b", L"a: "},
      {L"\"\"// after empty quotes", L"\"\""},
      {L"a/\"/\"/b", L"a/\"/\"/b"},
  };
  for (const CutCase& c : cases) {
    EXPECT_EQ(ParseHandler::CutLineComment(tstring(c.line)), c.expected) << NHelper::ws2s(c.line);
  }
}

TEST(CutLineComment, StripWorksOnTheCurrentParseLine) {
  ParseHandler::SetCurParseLine(L"wait 10 // then on");
  EXPECT_EQ(ParseHandler::StripLineComment(), L"wait 10 ");
  EXPECT_EQ(ParseHandler::GetCurParseLine(), L"wait 10 ");
  ParseHandler::SetCurParseLine(L"");
}

struct ChainCase {
  const wchar_t* line;
  Lines commands;
};

TEST(SplitCommandChain, Table) {
  const std::vector<ChainCase> cases = {
      {L"wait | wait", {L"wait", L"wait"}},
      {L"wait |wait", {L"wait |wait"}},
      {L"wait| wait", {L"wait| wait"}},
      {L"wait\t|\twait", {L"wait\t", L"\twait"}},  // trimming takes only spaces
      {L"wait\u3000|\u3000wait", {L"wait\u3000", L"\u3000wait"}},
      {L"a \"x | y\" | b", {L"a \"x | y\"", L"b"}},
      {L"a (x | y) | b", {L"a (x | y)", L"b"}},
      {L"a ((x) | y) | b", {L"a ((x)", L"y)", L"b"}},  // one flag: the first ")" ends the parenthesis
      {L"| a", {L"| a"}},                              // a leading bar never splits
      {L"a | | b", {L"a", L"", L"b"}},                 // empty commands are kept
      {L"a |", {L"a", L""}},
      {L"~a | ~~b |  ~ c", {L"a", L"~b", L" c"}},
      {L"", {L""}},
  };
  for (const ChainCase& c : cases) {
    EXPECT_EQ(ParseHandler::SplitCommandChain(c.line), c.commands) << NHelper::ws2s(c.line);
  }
}

// The line path trims views; they must come out as the text helper trims strings.
TEST(TrimLineView, AgreesWithTheTextHelper) {
  const std::vector<tstring> cases = {L"",          L" ",      L"  a b  ",  L"a\r", L"a\r ",    L"a \r",
                                      L"\uFEFF a ", L"\uFEFF", L"\uFEFF\r", L"\r",  L"\t a \t", L"\u3000a\u3000",
                                      L" \uFEFFa",  L"\r\r",   L"a\r\r"};
  for (const tstring& text : cases) {
    EXPECT_EQ(tstring(ParseHandler::TrimLineView(text)), NHelper::trim(text)) << NHelper::ws2s(text);
  }
}

struct LineCase {
  const wchar_t* line;
  Lines probes;
  CommandResult result;
};

TEST_F(LineExecFixture, CommandChains) {
  const std::vector<LineCase> cases = {
      {L"probe a | probe b", {L"probe a", L"probe b"}, CommandResult::success},
      {L"probe a |probe b", {L"probe a |probe b"}, CommandResult::success},
      {L"probe \"x | y\" | probe b", {L"probe \"x | y\"", L"probe b"}, CommandResult::success},
      {L"probe a |  | probe b", {L"probe a", L"probe b"}, CommandResult::success},
      {L"~probe a | ~probe b", {L"probe a", L"probe b"}, CommandResult::success},
      {L"probe a | fail | probe b", {L"probe a", L"fail"}, CommandResult::failure_no_error},
      {L"probe   a\tb", {L"probe a b"}, CommandResult::success},
      {L"\uFEFFprobe bom", {L"probe bom"}, CommandResult::success},
      {L"probe a // note | probe b", {L"probe a"}, CommandResult::success},
      {L"probe http://x.org/y // z", {L"probe http://x.org/y"}, CommandResult::success},
      {L"probe \"a // b\" c // d", {L"probe \"a // b\" c"}, CommandResult::success},
      {L"", {}, CommandResult::success_empty_line},
      {L"   // only a comment", {}, CommandResult::success_empty_line},
      {L"  \r", {}, CommandResult::success_empty_line},
      {L"| probe a", {}, CommandResult::failure_unmatched_line},
      {L".probe a | probe b", {}, CommandResult::failure_error_handled},
      {L"probe a | .probe b", {L"probe a", L"probe b"}, CommandResult::success},
      {L"(1 + 2)", {}, CommandResult::success},
      {L"(1 + 2) | probe after", {L"probe after"}, CommandResult::success},
  };
  // Each line runs three times: what its text decides is worked out at its first runs and kept, and the kept work
  // must give what the first run gave.
  for (const LineCase& c : cases) {
    for (int run = 1; run <= 3; ++run) {
      EXPECT_EQ(Run(c.line), c.result) << NHelper::ws2s(c.line) << " (run " << run << ")";
      EXPECT_EQ(TakeProbeLines(), c.probes) << NHelper::ws2s(c.line) << " (run " << run << ")";
    }
  }
  EXPECT_NE(log.Take().find("sync command can only be last command in line"), std::string::npos);
}

// A command that keeps a command line for later (an event's, a timer's, a key's, a button's) keeps it only up to the
// first "|": the line says what runs now instead. Other chains say nothing.
TEST_F(LineExecFixture, ASplitCommandLineIsReported) {
  struct Case {
    const wchar_t* line;
    const char* told;  // the part the log names, or none
  };
  const Case cases[] = {
      {L"event load after allowRender true | inputLock false", "'inputLock false' runs now"},
      {L"keyDown f5 script a.txt | probe b", "'probe b' runs now"},
      {L"timer t 100 probe a |  probe b | probe c", "'probe b | probe c' runs now"},
      {L"probe a | probe b", nullptr},
      {L"event load after \"probe a | probe b\"", nullptr},
      {L"keyDown f5 probe a", nullptr},
  };
  for (const Case& c : cases) {
    Run(c.line);
    TakeProbeLines();
    const std::string lines = log.Take();
    const size_t found = lines.find("keeps its command line only up to the first '|'");
    if (c.told == nullptr) {
      EXPECT_EQ(found, std::string::npos) << NHelper::ws2s(c.line) << "\n" << lines;
    } else {
      EXPECT_NE(found, std::string::npos) << NHelper::ws2s(c.line) << "\n" << lines;
      EXPECT_NE(lines.find(c.told), std::string::npos) << NHelper::ws2s(c.line) << "\n" << lines;
    }
  }
}

TEST_F(LineExecFixture, ParseInfoOfEachCommand) {
  ASSERT_EQ(Run(L"probe (1 + 2)  x | probe b", CommandResult::success_potential_continue_if_block),
            CommandResult::success);
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_EQ(probes[0].line, L"probe 3 x");
  EXPECT_EQ(probes[0].line_non_parsed, L"probe (1 + 2) x");
  EXPECT_EQ(probes[0].tokens, (Lines{L"probe", L"3", L"x"}));
  EXPECT_EQ(probes[0].parse_type, 0);
  EXPECT_EQ(probes[0].source_parser_unique_id, main->GetData().unique_id);
  EXPECT_EQ(probes[0].previous_result, CommandResult::success_potential_continue_if_block);
  // Later commands of the chain run at once, after a success.
  EXPECT_EQ(probes[1].parse_type, 1);
  EXPECT_EQ(probes[1].previous_result, CommandResult::success);
  EXPECT_EQ(ParseHandler::GetCurParseLine(), L"probe b");
}

TEST_F(LineExecFixture, ExpressionStatementWritesAtTheCurrentLine) {
  qor::CoreHelper::SysVars().user_vars.PushNewVal().el[L"n"] = qor::VNVar(1.0f, qor::VNVarRange::DATA);
  UseScript(L"1\n2\n3\n4\n");
  main->GotoLine(4);  // the current line is 3
  ASSERT_EQ(Run(L"probe {{n}} | (n + 1) | probe (n + 1)"), CommandResult::success);
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe 1", L"probe 2"}));
  // The statement made the parser's and the game's variable tables hold an entry at this line.
  EXPECT_EQ(main->_vars.getCurLine(), 3);
  EXPECT_EQ(qor::CoreHelper::SysVars().user_vars.getCurLine(), 3);
  EXPECT_EQ(qor::CoreHelper::SysVars().user_vars.getCurVal().el.at(L"n").GetNumber(), 1.0);
}

TEST_F(LineExecFixture, SyncMarkOnLastCommand) {
  main->setParserState(qor::ParserState::PARSE_CONT);
  ASSERT_EQ(Run(L"probe a | .probe b"), CommandResult::success);
  // The probe started no wait: the parser reads on.
  EXPECT_EQ(main->getParserState(), qor::ParserState::PARSE_CONT);
  ASSERT_EQ(Run(L".fail"), CommandResult::failure_no_error);
  EXPECT_EQ(main->getParserState(), qor::ParserState::PARSE_CONT);
}

TEST_F(LineExecFixture, CommentBlock) {
  const std::vector<std::pair<const wchar_t*, CommandResult>> inside = {
      {L"probe a", CommandResult::success_comment_block},
      {L"*/ probe a", CommandResult::success_comment_block},
      {L"end */ x", CommandResult::success_comment_block},
      {L"/", CommandResult::success_comment_block},
      {L"end */", CommandResult::success},
      {L"end */   ", CommandResult::success},
      {L"  */\r", CommandResult::success},
      {L"/* still */", CommandResult::success},
  };
  for (const auto& [line, result] : inside) {
    EXPECT_EQ(Run(line, CommandResult::success_comment_block), result) << NHelper::ws2s(line);
  }
  EXPECT_TRUE(TakeProbeLines().empty());
}

TEST_F(LineExecFixture, TextMode) {
  main->parsing_scenario.PushNewVal(true);
  // Dialogue lines go to the dialogue commands, which find no dialogue text box here and say so; the line itself
  // succeeds (what reaches the box is checked with the dialogue commands).
  const std::string no_box = "no textbox exists with name: '', cannot display line";
  EXPECT_EQ(Run(L"plain words // kept"), CommandResult::success);
  EXPECT_NE(log.Take().find(no_box), std::string::npos);
  EXPECT_EQ(Run(L"\"quoted"), CommandResult::success);
  EXPECT_NE(log.Take().find(no_box), std::string::npos);
  EXPECT_EQ(Run(L""), CommandResult::success);
  EXPECT_NE(log.Take().find(no_box), std::string::npos);
  EXPECT_TRUE(TakeProbeLines().empty());

  // A command line run at once is never dialogue.
  EXPECT_EQ(Run(L"probe now // cut", CommandResult::success, true), CommandResult::success);
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe now"}));
  EXPECT_TRUE(main->IsParsingScenario());

  // "~" ends text mode with its own line, which runs as commands.
  EXPECT_EQ(Run(L"~probe back // cut"), CommandResult::success);
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe back"}));
  EXPECT_FALSE(main->IsParsingScenario());
  main->parsing_scenario.PushNewVal(true);
  EXPECT_EQ(Run(L"   ~probe indented"), CommandResult::success);
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe indented"}));
  EXPECT_FALSE(main->IsParsingScenario());
}

// Reading and a jump's rescan of the same lines (a jump to a missing bookmark scans the script again up to its
// line) agree on text mode: a dialogue line starts it, "~" ends it.
TEST_F(LineExecFixture, ReadingAndRescanAgreeOnTextMode) {
  UseScript(L"\"hello\"\nprobe swallowed\n~probe after\n");
  Read();
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe after"}));
  EXPECT_FALSE(main->IsParsingScenario());

  UseScript(L"\"hello\"\nmore text\n");
  Read();
  const bool read_in_text_mode = main->IsParsingScenario();
  main->GotoLine(3);
  EXPECT_EQ(main->IsParsingScenario(), read_in_text_mode);
  EXPECT_TRUE(read_in_text_mode);
}

TEST_F(LineExecFixture, CommandHeldInAVariable) {
  qor::CoreHelper::SysVars().user_vars.PushNewVal().el[L"asdf"] =
      qor::VNVar(tstring(L"probe from var | probe second"), qor::VNVarRange::TEMP_GLOBAL);
  main->parsing_scenario.PushNewVal(true);
  ASSERT_EQ(Run(L"~{{asdf}}"), CommandResult::success);
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe from var", L"probe second"}));
}

TEST_F(LineExecFixture, LineMacros) {
  auto& macros = qor::CoreHelper::SysVars().macros.getCurValToModify();
  macros[L"UC_CPos"] = L"probe cur_posType =";
  ASSERT_EQ(Run(L"UC_CPos 23"), CommandResult::success);
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe cur_posType = 23"}));
  // A command macro replaces the first token of each command of the chain.
  qor::CoreHelper::SysVars().commandMacros.getCurValToModify()[L"UC_P"] = L"probe pos =";
  ASSERT_EQ(Run(L"UC_P 1 | UC_P (1 + 1)"), CommandResult::success);
  EXPECT_EQ(probes.at(1).line_non_parsed, L"probe pos = (1 + 1)");
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe pos = 1", L"probe pos = 2"}));

  // A pattern that does not compile changes nothing and says nothing; "$" substitutions apply.
  macros.clear();
  macros[L"([a-z]+)#(\\d+)"] = L"$2 $1";
  macros[L"(unclosed"] = L"never";
  EXPECT_EQ(ParseHandler::ParseScriptLine_withMacros(L"probe ab#12 (unclosed"), L"probe 12 ab (unclosed");
  EXPECT_EQ(log.Take().find("(unclosed"), std::string::npos);

  // Lines defining macros and Lua lines keep their text; so do all lines of a parser without macros.
  EXPECT_EQ(ParseHandler::ParseScriptLine_withMacros(L"macro ab#12 x"), L"macro ab#12 x");
  EXPECT_EQ(ParseHandler::ParseScriptLine_withMacros(L"~commandMacro ab#12 x"), L"~commandMacro ab#12 x");
  EXPECT_TRUE(ParseHandler::IsLuaLine(L"~lua x = 1"));
  main->GetData().using_macros.PushNewVal(false);
  EXPECT_EQ(ParseHandler::ParseScriptLine_withMacros(L"probe ab#12"), L"probe ab#12");
}

TEST_F(LineExecFixture, CallbackLines) {
  const ParseHandler::ParseInfo info = ParseHandler::ParseInfo::CreateWithObjAndLine(L"btn", L"probe click // c");
  EXPECT_EQ(info.source, L"obj: 'btn'");

  // Outside gameplay mode each callback runs at once.
  ParseHandler::ParseCmdLineFromCallback(ParseHandler::ParseInfo(info));
  ParseHandler::ParseCmdLineFromCallback(ParseHandler::ParseInfo(info));
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe click", L"probe click"}));
  EXPECT_EQ(ParseHandler::GetCurParseSource(), L"obj: 'btn'");

  // In gameplay mode the same line queued twice before the queue runs runs once; an empty line queues nothing.
  qor::CoreHelper::CoreVars().gameplaymode = true;
  ParseHandler::ParseCmdLineFromCallback(ParseHandler::ParseInfo(info));
  ParseHandler::ParseCmdLineFromCallback(ParseHandler::ParseInfo(info), main->GetData().unique_id);
  ParseHandler::ParseCmdLineFromCallback(ParseHandler::ParseInfo::CreateWithObjAndLine(L"btn", L""));
  EXPECT_TRUE(probes.empty());
  qor::CoreMgr::GetInstance().RunEventFunctions();
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe click"}));
}

// What a line's text decides is worked out at its first run and kept; a line run again still follows what changed
// since: its brackets' values, line and command macros made since, commands added to the table, the parser's mode.
TEST_F(LineExecFixture, ALineRunAgainFollowsWhatChangedSince) {
  for (const bool gameplay : {false, true}) {
    SCOPED_TRACE(gameplay ? "gameplay mode" : "editing mode");
    qor::CoreHelper::CoreVars().gameplaymode = gameplay;
    qor::CoreHelper::SysVars().macros.getCurValToModify().clear();
    qor::CoreHelper::SysVars().commandMacros.getCurValToModify().clear();
    auto& vars = qor::CoreHelper::SysVars().user_vars.getCurValToModify().el;
    vars[L"n"] = qor::VNVar(1.0f, qor::VNVarRange::TEMP_GLOBAL);
    ASSERT_EQ(Run(L"probe {{n}} // one"), CommandResult::success);
    vars[L"n"] = qor::VNVar(2.0f, qor::VNVarRange::TEMP_GLOBAL);
    ASSERT_EQ(Run(L"probe {{n}} // one"), CommandResult::success);
    vars[L"n"] = qor::VNVar(tstring(L"three"), qor::VNVarRange::TEMP_GLOBAL);
    ASSERT_EQ(Run(L"probe {{n}} // one"), CommandResult::success);
    EXPECT_EQ(TakeProbeLines(), (Lines{L"probe 1", L"probe 2", L"probe three"}));
    EXPECT_EQ(ParseHandler::GetCurParseLine(), L"probe three");

    // Macros made after a line ran apply to it the next time.
    Run(L"UC_X 5 | probe b");  // unmatched: the chain may stop there
    const Lines before = TakeProbeLines();
    EXPECT_TRUE(before.empty() || before == Lines{L"probe b"});
    qor::CoreHelper::SysVars().macros.getCurValToModify()[L"UC_X"] = L"probe x =";
    for (int run = 1; run <= 3; ++run) {
      EXPECT_EQ(Run(L"UC_X 5 | probe b"), CommandResult::success);
      EXPECT_EQ(TakeProbeLines(), (Lines{L"probe x = 5", L"probe b"})) << "run " << run;
    }
    Run(L"UC_Y 5");
    EXPECT_TRUE(TakeProbeLines().empty());
    qor::CoreHelper::SysVars().commandMacros.getCurValToModify()[L"UC_Y"] = L"probe y =";
    for (int run = 1; run <= 3; ++run) {
      EXPECT_EQ(Run(L"UC_Y 5"), CommandResult::success);
      EXPECT_EQ(TakeProbeLines(), (Lines{L"probe y = 5"})) << "run " << run;
    }
    // A line that ran (and was kept) before a macro for it was made.
    for (int run = 1; run <= 3; ++run) {
      Run(L"UC_Z 6");
      EXPECT_TRUE(TakeProbeLines().empty());
    }
    qor::CoreHelper::SysVars().macros.getCurValToModify()[L"UC_Z"] = L"probe z =";
    EXPECT_EQ(Run(L"UC_Z 6"), CommandResult::success);
    EXPECT_EQ(TakeProbeLines(), (Lines{L"probe z = 6"}));
    qor::CoreHelper::SysVars().macros.getCurValToModify().erase(L"UC_Z");
    Run(L"UC_Z 6");
    EXPECT_TRUE(TakeProbeLines().empty());

    // A command added to the table takes a line that found none before.
    const tstring added = gameplay ? L"added_late" : L"added_early";
    Run(added + L" a");
    EXPECT_TRUE(TakeProbeLines().empty());
    auto command = std::make_shared<qor::NCommand>(
        added,
        [this](const ParseInfo& info) {
          probes.push_back(info);
          return CommandResult::success;
        },
        std::vector<tstring>{}, 1, -1, qor::CommandMatchType::equal);
    qor::CCommandMgr::Data& data = qor::CCommandMgr::GetInstance().GetDataToModify();
    data.command_map[added] = command;
    data.command_equal_map[added] = command;
    EXPECT_EQ(Run(added + L" a"), CommandResult::success);
    EXPECT_EQ(TakeProbeLines(), (Lines{added + L" a"}));

    // The same line is dialogue in text mode and a command out of it; a dialogue line starts text mode each time.
    main->parsing_scenario.PushNewVal(true);
    EXPECT_EQ(Run(L"probe t"), CommandResult::success);
    EXPECT_TRUE(TakeProbeLines().empty());
    main->parsing_scenario.PushNewVal(false);
    EXPECT_EQ(Run(L"probe t"), CommandResult::success);
    EXPECT_EQ(TakeProbeLines(), (Lines{L"probe t"}));
    for (int i = 0; i < 2; ++i) {
      main->parsing_scenario.PushNewVal(false);
      Run(L"\"hello\"");
      EXPECT_TRUE(main->IsParsingScenario());
    }
    main->parsing_scenario.PushNewVal(false);
    log.Take();
  }
}

// A script given again with a changed line reads the line as it now stands, at the place the old line held; the
// lines that stay run as before.
TEST_F(LineExecFixture, AScriptGivenAgainReadsItsChangedLines) {
  for (int run = 1; run <= 3; ++run) {
    UseScript(L"probe a\nprobe b // note\n");
    Read();
    EXPECT_EQ(TakeProbeLines(), (Lines{L"probe a", L"probe b"})) << "run " << run;
  }
  UseScript(L"probe a\nprobe c // note\n");
  Read();
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe a", L"probe c"}));
  UseScript(L"probe a\n// probe b // note\n");
  Read();
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe a"}));
  UseScript(L"probe a\n\"probe b // note\"\n");
  Read();
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe a"}));
  EXPECT_TRUE(main->IsParsingScenario());
}

// The current parse line while a command runs is the command's text, at every run of its line (the runs after the
// first take the line's kept plan): a line with blanks around it, a comment, a byte-order mark or blanks inside,
// and each command of a chain, with other lines run in between.
TEST_F(LineExecFixture, TheCurrentParseLineIsTheCommandsTextAtEveryRun) {
  Lines seen;
  const auto where = [&seen](const ParseInfo&) {
    seen.push_back(ParseHandler::GetCurParseLine());
    return CommandResult::success;
  };
  qor::CCommandMgr::GetInstance().GetDataToModify().command_equal_map.insert_or_assign(
      L"where",
      std::make_shared<qor::NCommand>(L"where", where, std::vector<tstring>{}, 1, -1, qor::CommandMatchType::equal));
  struct Case {
    const wchar_t* line;
    Lines expected;
  };
  const std::vector<Case> cases = {
      {L"where a", {L"where a"}},           {L"  where a  ", {L"where a"}},
      {L"where a // a note", {L"where a"}}, {L"\uFEFFwhere a", {L"where a"}},
      {L"where   a", {L"where a"}},         {L"where a | where b", {L"where a", L"where b"}},
  };
  for (const bool gameplay : {false, true}) {
    SCOPED_TRACE(gameplay ? "gameplay mode" : "editing mode");
    qor::CoreHelper::CoreVars().gameplaymode = gameplay;
    for (const Case& c : cases) {
      for (int run = 1; run <= 3; ++run) {
        ASSERT_EQ(Run(L"probe between"), CommandResult::success);
        seen.clear();
        ASSERT_EQ(Run(c.line), CommandResult::success);
        EXPECT_EQ(seen, c.expected) << NHelper::ws2s(c.line) << ", run " << run;
      }
    }
  }
}

}  // namespace
}  // namespace corvane_line_test
