// Checks of the parser's moves: bookmarks past comment blocks and text mode, missing bookmarks, going to a line
// (from line marks too, and their checking mode), script jumps and the binding of call arguments to parameters.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "Code/88.Managers/ParserMgr/LineExecFixture.h"
#include "Code/88.Managers/ParserMgr/ParserTestRun.h"
#include "Code/88.Managers/ResourceMgrs/00/TempProject.h"
#include "Utilities/RunManagers.h"

namespace {

using qor::Parser;
using qor::ScriptType;

constexpr const wchar_t* kRandomScript =
    L"// do nothing.\nwait\nbookmark random_bookmark\nwait\nbookmark random_bookmark2\nscript_fin\n";

class ParserGotoTest : public corvane_test::ParserTestRun {
 protected:
  std::shared_ptr<Parser> Make(const tstring& text) {
    std::shared_ptr<Parser> parser = Parser::CreateWithContent(L"test", text, ScriptType::MAIN_STACK_SCRIPT);
    target = parser.get();
    return parser;
  }
  void TearDown() override {
    target = nullptr;
    ParserTestRun::TearDown();
  }
  corvane_check::WithoutRunLogMgr without_run_log;
  corvane_test::ConsoleLog log;
};

struct BookmarkCase {
  const wchar_t* script;
  int start_line;  // the line the parser has read before the jump
  const wchar_t* bookmark;
  bool found;
  int readlineno;
};

TEST_F(ParserGotoTest, BookmarkTable) {
  const std::vector<BookmarkCase> cases = {
      {L"\n\n        bookmark target\n        ", 0, L"target", true, 3},
      {L"\n\n        bookmark target\n        ", 0, L"non-existent_bookmark", false, 0},
      {kRandomScript, 2, L"random_bookmark2", true, 5},
      {kRandomScript, 4, L"random_bookmark", true, 3},
      {L"bookmark a\nx\nbookmark a\n", 3, L"a", true, 1},
      {L"bookmark a b c\n", 0, L"a", true, 1},                  // parameter names
      {L"bookmark ab\nbookmark Ab\n", 0, L"a", false, 0},       // whole names only
      {L"Bookmark a\n", 0, L"a", false, 0},                     // the word is case-sensitive
      {L"/*\nbookmark a\n*/\nbookmark a\n", 0, L"a", true, 4},  // not inside a comment block
      {L"/* one line */\nbookmark a\n*/\nbookmark a\n", 0, L"a", true, 4},
      {L"/*\nbookmark a\nx */ y\nbookmark a\n", 0, L"a", false, 0},  // "*/" must end the line
      {L"/*\n*/   \nbookmark a\n", 0, L"a", true, 3},
      {L"\"dialogue\nbookmark a\n~bookmark a\n", 0, L"a", true, 3},  // text mode, ended by "~"
      {L"-\"more\nbookmark a\n~x\nbookmark a\n", 0, L"a", true, 4},
      {L"  ~bookmark a\n", 0, L"a", true, 1},
      {L"x\ny\nz\n", 2, L"missing", false, 2},
  };
  for (const BookmarkCase& c : cases) {
    std::shared_ptr<Parser> parser = Make(c.script);
    parser->GotoLine(c.start_line + 1);
    ASSERT_EQ(parser->GetData().readlineno, c.start_line);
    EXPECT_EQ(parser->GotoBookmark(c.bookmark), c.found) << NHelper::ws2s(c.script);
    EXPECT_EQ(parser->GetData().readlineno, c.readlineno) << NHelper::ws2s(c.script);
  }
}

// Gameplay jumps seek to where the script's bookmark index put each name; editing jumps scan the text. Both must
// leave the parser on the same line, with the same line text, states and next read.
TEST_F(ParserGotoTest, GameplayAndEditingJumpsAgree) {
  struct Case {
    const wchar_t* script;
    const wchar_t* bookmark;
  };
  const std::vector<Case> cases = {
      {L"a\nbookmark b\nc\n", L"b"},
      {L"a\nbookmark b", L"b"},  // the last line, without a line end
      {L"a\nbookmark b\n", L"b"},
      {L"\uFEFFbookmark b\r\nc\r\n", L"b"},
      {L"bookmark b 1\nbookmark b 2\n", L"b"},
      {L"/*\nbookmark b\n*/\n\"talk\nbookmark b\n~x\n  bookmark b third\nwait\n", L"b"},
      {L"\"talk\n/*\n~bookmark b\nnext\n", L"b"},
      {L"/* open\nbookmark b\n", L"b"},
      {L"x\ny\n", L"b"},
      {L"", L"b"},
  };
  for (const Case& c : cases) {
    struct Outcome {
      bool found;
      int32_t line;
      tstring text;
      bool scenario;
      CommandResult previous;
      tstring next;
      bool at_end;
      bool operator==(const Outcome&) const = default;
    };
    const auto jump = [&](bool gameplay) {
      qor::CoreHelper::CoreVars().gameplaymode = gameplay;
      std::shared_ptr<Parser> parser = Make(c.script);
      parser->GotoLine(2);
      Outcome outcome{parser->GotoBookmark(c.bookmark),
                      parser->GetData().readlineno,
                      parser->GetCurLine(),
                      parser->IsParsingScenario(),
                      parser->_previous_command_result.getCurVal(),
                      L"",
                      false};
      outcome.at_end = parser->IsAtEndOfScript();
      parser->GotoBookmark(c.bookmark);  // again, from the index built by the first jump
      outcome.found = outcome.found && parser->GetData().readlineno == outcome.line;
      parser->setParserState(qor::ParserState::PARSE_CONT);
      executed_lines.clear();
      parser->ReadScript(-1);
      for (int32_t line : executed_lines) outcome.next += std::to_wstring(line) + L",";
      return outcome;
    };
    const Outcome scanned = jump(false);
    const Outcome indexed = jump(true);
    EXPECT_TRUE(indexed == scanned) << NHelper::ws2s(c.script) << " line " << indexed.line << " / " << scanned.line
                                    << ", read " << NHelper::ws2s(indexed.next) << " / " << NHelper::ws2s(scanned.next);
  }
}

// A script given new text under the same name jumps to the new text's bookmarks.
TEST_F(ParserGotoTest, JumpIntoAnEditedScriptLandsOnTheNewBookmark) {
  corvane_test::TempProject project;
  project.WriteDataFile("Scripts/next.txt", "x\nbookmark there\ny\n");
  std::shared_ptr<Parser> parser = Make(L"a\n");
  ASSERT_TRUE(parser->GoToScript(L"Scripts/next.txt", L"there"));
  EXPECT_EQ(parser->GetData().readlineno, 2);

  parser->setScriptText(L"Scripts/next.txt", L"one\ntwo\nthree\nbookmark there\nbookmark new\n");
  ASSERT_TRUE(parser->GotoBookmark(L"there"));
  EXPECT_EQ(parser->GetData().readlineno, 4);
  EXPECT_EQ(parser->GetCurLine(), L"bookmark there");
  ASSERT_TRUE(parser->GotoBookmark(L"new"));
  EXPECT_EQ(parser->GetData().readlineno, 5);

  project.WriteDataFile("Scripts/next.txt", "bookmark there\n");
  if (CStreamLoadMgr::Exists()) CStreamLoadMgr::GetInstance().ReleaseUnusedStreams();
  ASSERT_TRUE(parser->GoToScript(L"Scripts/next.txt", L"there"));
  EXPECT_EQ(parser->GetData().readlineno, 1);
  EXPECT_FALSE(parser->GotoBookmark(L"new"));
}

TEST_F(ParserGotoTest, MissingBookmarkRestoresTheLineAndItsStates) {
  std::shared_ptr<Parser> parser = Make(L"/*\ninside\n*/\n\"talk\nmore talk\nwait\n");
  parser->GotoLine(3);  // stands inside the block
  ASSERT_EQ(parser->_previous_command_result.getCurVal(), CommandResult::success_comment_block);
  log.Take();
  EXPECT_FALSE(parser->GotoBookmark(L"nowhere"));
  EXPECT_NE(log.Take().find("[GotoBookmark] bookmark: 'nowhere' does not exist. restoring script to previous state"),
            std::string::npos);
  EXPECT_EQ(parser->GetData().readlineno, 2);
  EXPECT_EQ(parser->_previous_command_result.getCurVal(), CommandResult::success_comment_block);

  parser->GotoLine(5);  // stands in text mode
  EXPECT_TRUE(parser->IsParsingScenario());
  EXPECT_FALSE(parser->GotoBookmark(L"nowhere"));
  EXPECT_EQ(parser->GetData().readlineno, 4);
  EXPECT_TRUE(parser->IsParsingScenario());
  EXPECT_EQ(parser->_previous_command_result.getCurVal(), CommandResult::success);
}

TEST_F(ParserGotoTest, EmptyNameAndNegativeLineChangeNothing) {
  std::shared_ptr<Parser> parser = Make(L"a\nb\nc\n");
  parser->GotoLine(3);
  EXPECT_FALSE(parser->GotoBookmark(L""));
  EXPECT_FALSE(parser->GotoLine(-1));
  EXPECT_EQ(parser->GetData().readlineno, 2);
}

TEST_F(ParserGotoTest, GotoLineBounds) {
  std::shared_ptr<Parser> parser = Make(L"1\n2\n3\n4\n5");
  EXPECT_TRUE(parser->GotoLine(1));
  EXPECT_EQ(parser->GetData().readlineno, 0);
  EXPECT_TRUE(parser->GotoLine(10));
  EXPECT_EQ(parser->GetData().readlineno, 9);
  EXPECT_TRUE(parser->IsAtEndOfScript());
  // The next read finds the end of the script.
  parser->setParserState(qor::ParserState::PARSE_CONT);
  parser->ReadScript(-1);
  EXPECT_TRUE(executed_lines.empty());
}

// A script of 100 lines whose comment blocks and text mode stand across the places of the line marks (after 32,
// 64 and 96 lines): a block from line 30 to 35, text mode from line 60 to 70, a block from line 95 left open.
tstring MarkedScript(const wchar_t* line_end, bool last_line_end) {
  tstring text;
  for (int line = 1; line <= 100; ++line) {
    if (line == 30 || line == 95) {
      text += L"/*";
    } else if (line == 35) {
      text += L"*/";
    } else if (line == 60) {
      text += L"\"talk";
    } else if (line == 70) {
      text += L"~x";
    } else {
      text += L"line" + std::to_wstring(line);
    }
    if (line < 100 || last_line_end) text += line_end;
  }
  return text;
}

// A walk to a line that starts at a line mark leaves the parser as a walk from line 1 does: the same line, line
// text, states, end of text and the same lines read next, for every line up to past the end.
TEST_F(ParserGotoTest, WalksFromLineMarksAgreeWithWalksFromLineOne) {
  struct Outcome {
    int32_t line;
    tstring text;
    bool scenario;
    CommandResult previous;
    bool at_end;
    std::vector<int32_t> next;
    bool operator==(const Outcome&) const = default;
  };
  const auto outcome_of = [this](Parser& parser) {
    Outcome outcome{parser.GetData().readlineno, parser.GetCurLine(),
                    parser.IsParsingScenario(),  parser._previous_command_result.getCurVal(),
                    parser.IsAtEndOfScript(),    {}};
    parser.setParserState(qor::ParserState::PARSE_CONT);
    executed_lines.clear();
    parser.ReadScript(-1);
    outcome.next = executed_lines;
    return outcome;
  };
  for (const tstring& script : {MarkedScript(L"\n", true), MarkedScript(L"\n", false), MarkedScript(L"\r\n", true)}) {
    for (int line = 1; line <= 104; ++line) {
      SCOPED_TRACE(line);
      std::shared_ptr<Parser> plain = Make(script);
      plain->GotoLine(line);
      const Outcome from_line_one = outcome_of(*plain);

      std::shared_ptr<Parser> marked = Make(script);
      marked->GotoLine(200);
      int32_t lines_read = 0;
      ASSERT_NE(marked->LineMarks().LastAtOrBefore(200, lines_read), nullptr);
      ASSERT_EQ(lines_read, 96);
      marked->GotoLine(line);
      EXPECT_TRUE(outcome_of(*marked) == from_line_one) << "ends with a line end: " << script.ends_with(L'\n');
    }
  }
}

// The checking mode walks from line 1 after every walk that started at a mark, keeps that walk's result and
// reports where the two differ; a mark that lies about its states proves it.
TEST_F(ParserGotoTest, TheCheckingModeWalksFromLineOneAndReportsAFalseMark) {
  const bool check_was_on = qor::CRenderMgr::check_unchanged_frames;
  const std::function<void(const std::string&)> report_before = qor::CRenderMgr::report_frame_difference;
  std::vector<std::string> reports;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  qor::CRenderMgr::check_unchanged_frames = false;

  std::shared_ptr<Parser> parser = Make(MarkedScript(L"\n", true));
  parser->GotoLine(200);
  qor::ScriptLineMarks& marks = parser->LineMarks();
  int32_t lines_read = 0;
  const qor::ScriptLineMarks::Mark* right = marks.LastAtOrBefore(40, lines_read);
  ASSERT_NE(right, nullptr);
  ASSERT_EQ(lines_read, 32);
  ASSERT_TRUE(right->comment_block);  // line 32 is inside the block from line 30 to 35
  qor::ScriptLineMarks::Mark wrong = *right;
  wrong.comment_block = false;
  marks.Clear();
  marks.Note(32, wrong);

  // Plainly the walk believes the mark: line 34 seems to stand outside the block.
  parser->GotoLine(34);
  EXPECT_EQ(parser->_previous_command_result.getCurVal(), CommandResult::success);
  EXPECT_TRUE(reports.empty());

  qor::CRenderMgr::check_unchanged_frames = true;
  parser->GotoLine(34);
  EXPECT_EQ(parser->_previous_command_result.getCurVal(), CommandResult::success_comment_block);
  EXPECT_EQ(parser->GetData().readlineno, 33);
  EXPECT_EQ(parser->GetCurLine(), L"line33");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("line mark check: script 'UNSET' walked to line 34 from a line mark stands at line 33"),
            std::string::npos)
      << reports[0];

  // Where the marks are right, the two walks agree.
  std::shared_ptr<Parser> other = Make(MarkedScript(L"\n", true));
  other->GotoLine(200);
  for (int line : {34, 65, 97, 101}) other->GotoLine(line);
  EXPECT_EQ(reports.size(), 1u);

  qor::CRenderMgr::check_unchanged_frames = check_was_on;
  qor::CRenderMgr::report_frame_difference = report_before;
}

// A parser made again takes the marks of one of the same script only while both hold the same text; a new text
// drops the marks.
TEST_F(ParserGotoTest, LineMarksGoOnlyToAParserOfTheSameText) {
  const tstring script = MarkedScript(L"\n", true);
  const auto running_of = [this](const tstring& path, const tstring& text, bool walked) {
    std::shared_ptr<Parser> parser = Make(L"");
    parser->setScriptText(path, text);
    if (walked) parser->GotoLine(200);
    return parser;
  };
  tstring edited = script;
  edited[edited.size() - 2] = L'9';  // past the last mark
  struct Case {
    const char* what;
    std::shared_ptr<Parser> running;
    bool taken;
  };
  const Case cases[] = {
      {"same script, same text", running_of(L"Scripts/a.txt", script, true), true},
      {"same script, edited text", running_of(L"Scripts/a.txt", edited, true), false},
      {"another script, same text", running_of(L"Scripts/b.txt", script, true), false},
      {"same script, no walk yet", running_of(L"Scripts/a.txt", script, false), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<Parser> made = running_of(L"Scripts/a.txt", script, false);
    EXPECT_EQ(made->TakeLineMarksOf(*c.running), c.taken);
    EXPECT_EQ(made->LineMarks().HasMarks(), c.taken);
  }
  std::shared_ptr<Parser> parser = running_of(L"Scripts/a.txt", script, true);
  ASSERT_TRUE(parser->LineMarks().HasMarks());
  parser->setScriptText(L"Scripts/a.txt", script);
  EXPECT_FALSE(parser->LineMarks().HasMarks());
}

TEST_F(ParserGotoTest, ScriptJumps) {
  corvane_test::TempProject project;
  project.WriteDataFile("Scripts/next.txt", "x\nbookmark there\ny\n");
  std::shared_ptr<Parser> parser = Make(L"a\nb\nc\n");
  parser->GotoLine(3);

  // An unreadable file changes nothing.
  log.Take();
  EXPECT_FALSE(parser->GoToScript(L"Scripts/none.txt", L"there"));
  EXPECT_NE(log.Take().find("[Parser::GoToScript] FAILED! dest-script:Scripts/none.txt, dest-bookmark:there (could "
                            "not read text file)"),
            std::string::npos);
  EXPECT_EQ(parser->GetCustomId(), L"test");
  EXPECT_EQ(parser->GetData().readlineno, 2);

  EXPECT_TRUE(parser->GoToScript(L"Scripts\\next.txt", L"there"));
  EXPECT_NE(log.Take().find("[GoToScript] script jump complete. current_script:'Scripts\\next.txt', bookmark:'there'"),
            std::string::npos);
  EXPECT_EQ(parser->GetCustomId(), L"Scripts/next.txt_there");
  EXPECT_EQ(parser->getCurScriptFilepath(), L"Scripts/next.txt");
  EXPECT_EQ(parser->GetData().readlineno, 2);

  EXPECT_TRUE(parser->GoToScript(L"Scripts/next.txt", L""));
  EXPECT_NE(log.Take().find("bookmark:'N/A'"), std::string::npos);
  EXPECT_EQ(parser->GetCustomId(), L"Scripts/next.txt");
  EXPECT_EQ(parser->GetData().readlineno, 0);

  // A missing bookmark leaves the parser before the new script's first line.
  parser->GotoLine(3);
  EXPECT_FALSE(parser->GoToScript(L"Scripts/next.txt", L"elsewhere"));
  EXPECT_EQ(parser->GetCustomId(), L"Scripts/next.txt_elsewhere");
  EXPECT_EQ(parser->GetData().readlineno, 0);
  parser->setParserState(qor::ParserState::PARSE_CONT);
  parser->ReadScript(-1);
  EXPECT_EQ(executed_lines.front(), 1);

  // A path that leaves the project loads nothing.
  EXPECT_FALSE(parser->GoToScript(L"../outside.txt", L""));
}

}  // namespace

namespace corvane_line_test {
namespace {

using Lines = std::vector<tstring>;

TEST_F(LineExecFixture, JumpsIntoAndOutOfCommentBlocksAndTextMode) {
  UseScript(
      L"probe 1\nhalt\n/*\nbookmark hidden\nprobe 5\n*/\nbookmark after\nprobe 8\nhalt\n\"dialogue\nbookmark "
      L"intext\n~bookmark out\nprobe 13\n");
  Read();
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe 1", L"halt"}));

  // Forward into the block: its lines do not run until it ends.
  EXPECT_FALSE(main->GotoBookmark(L"hidden"));
  EXPECT_EQ(main->GetData().readlineno, 2);
  ASSERT_TRUE(main->GotoLine(5));
  EXPECT_EQ(main->_previous_command_result.getCurVal(), CommandResult::success_comment_block);
  Read();
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe 8", L"halt"}));

  // Backward out of the block, to a bookmark after it.
  main->GotoLine(4);
  ASSERT_TRUE(main->GotoBookmark(L"after"));
  EXPECT_EQ(main->_previous_command_result.getCurVal(), CommandResult::success);
  Read();
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe 8", L"halt"}));

  // Into text mode: the lines are dialogue until the "~" line.
  EXPECT_FALSE(main->GotoBookmark(L"intext"));
  ASSERT_TRUE(main->GotoLine(11));
  EXPECT_TRUE(main->IsParsingScenario());
  Read();
  EXPECT_EQ(TakeProbeLines(), (Lines{L"probe 13"}));
  ASSERT_TRUE(main->GotoBookmark(L"out"));
  EXPECT_EQ(main->GetData().readlineno, 12);
  EXPECT_FALSE(main->IsParsingScenario());
}

TEST_F(LineExecFixture, BookmarkParameters) {
  UseScript(L"bookmark fn a b\nbookmark clash c\nbookmark bad 1x\nnot a bookmark\nbookmark none\n");
  qor::CoreHelper::SysVars().user_vars.PushNewVal().el[L"c"] = qor::VNVar(2.0f, qor::VNVarRange::DATA);

  ASSERT_TRUE(main->GotoBookmark(L"fn"));
  EXPECT_TRUE(main->PushScriptVarValues({L"1+2"}));
  const qor::Parser::Vars& vars = main->_vars.getCurVal();
  ASSERT_TRUE(vars.contains(L"a") && vars.contains(L"b"));
  EXPECT_EQ(vars.at(L"a").range, qor::VNVarRange::TEMP_LOCAL);
  EXPECT_EQ(vars.at(L"a").GetNumber(), 3.0);
  EXPECT_EQ(vars.at(L"b").value->type, Calc::TokenType::undefined);
  log.Take();
  EXPECT_FALSE(main->PushScriptVarValues({L"5"}));
  EXPECT_NE(log.Take().find("script var: 'a' already exists! cannot overwrite."), std::string::npos);

  ASSERT_TRUE(main->GotoBookmark(L"clash"));
  EXPECT_FALSE(main->PushScriptVarValues({L"\"text\""}));
  EXPECT_NE(log.Take().find("script var: 'c' already exists as type: DATA. cannot overwrite. "), std::string::npos);

  ASSERT_TRUE(main->GotoBookmark(L"bad"));
  EXPECT_FALSE(main->PushScriptVarValues({L"1"}));
  EXPECT_NE(log.Take().find("'1x' is not a valid variable name"), std::string::npos);

  // Without arguments nothing is bound, wherever the parser stands; with arguments it must stand on a bookmark.
  main->GotoLine(5);
  EXPECT_TRUE(main->PushScriptVarValues({}));
  EXPECT_FALSE(main->PushScriptVarValues({L"1"}));
  ASSERT_TRUE(main->GotoBookmark(L"none"));
  EXPECT_TRUE(main->PushScriptVarValues({L"1"}));
}

}  // namespace
}  // namespace corvane_line_test
