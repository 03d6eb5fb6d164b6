// Checks of the script-line tokenizer and the command macros, with the parse-handler scenarios that need
// nothing beyond them.
#include "88.Managers/ParserMgr/ParseHandler.h"

#include <gtest/gtest.h>

#include <vector>

#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ParserMgr/ParserSysVars.h"
#include "Code/88.Managers/ParserMgr/ParserTestRun.h"

namespace {

using Tokens = std::vector<tstring>;

class ParserHandlerTest : public corvane_test::ParserTestRun {
 protected:
  void TearDown() override {
    if (qor::CParserMgr::Exists()) qor::CParserMgr::DestroyInstance();
    ParserTestRun::TearDown();
  }
};

TEST_F(ParserHandlerTest, ParseTokens) {
  const std::vector<tstring> inputs = {
      L"ボタン0 jump_var 172 349 90 カメラ無視\u3000ジャンプ tut_var.txt",
      L"ボタン0                      jump_var 172 349 90 カメラ無視\u3000ジャンプ tut_var.txt",
      L"ボタン0    jump_var 172 349 90 カメラ無視\u3000ジャンプ tut_var.txt",
  };
  const Tokens expected = {L"ボタン0", L"jump_var", L"172", L"349", L"90", L"カメラ無視", L"ジャンプ", L"tut_var.txt"};
  const std::vector<Tokens> expected_lists = {expected, expected, expected};
  ASSERT_EQ(inputs.size(), expected_lists.size());
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(ParseHandler::Line2QorTokens(inputs[i]), expected_lists[i]);
}

TEST_F(ParserHandlerTest, ParseScriptTokens_withCustomCommand) {
  qor::ParserSysVars::CommandMacros().getCurValToModify()[L"UC_CPos"] = L"datavar cur_posType =";
  ASSERT_EQ(ParseHandler::ParseScriptTokens_withMacros({L"UC_CPos", L"23"}),
            (Tokens{L"datavar", L"cur_posType", L"=", L"23"}));
  ASSERT_EQ(ParseHandler::ParseScriptTokens_withMacros({L"asdf", L"UC_CPos", L"23"}),
            (Tokens{L"asdf", L"UC_CPos", L"23"}));
}

TEST_F(ParserHandlerTest, ParseScriptLine_withMacros) {
  qor::ParserSysVars::Macros().getCurValToModify()[L"UC_CPos"] = L"datavar cur_posType =";
  ASSERT_EQ(ParseHandler::ParseScriptLine_withMacros(L"UC_CPos 23"), L"datavar cur_posType = 23");
  ASSERT_EQ(ParseHandler::ParseScriptLine_withMacros(L"asdf UC_CPos 23"), L"asdf datavar cur_posType = 23");
  const tstring macro_word = qor::CCommandMgr::Exists() && qor::CCommandMgr::GetInstance().HasCommands()
                                 ? qor::CCommandMgr::GetInstance().Commands().macro->GetTokenCommand()
                                 : tstring(L"macro");
  const tstring definition = macro_word + L" UC_CPos 23";
  ASSERT_EQ(ParseHandler::ParseScriptLine_withMacros(definition), definition);
}

TEST_F(ParserHandlerTest, LineMacroOnAVeryLongLineLeavesItAlone) {
  qor::ParserSysVars::Macros().getCurValToModify()[L"(a|b)*c"] = L"X";
  tstring line = L"text ";
  for (int i = 0; i < 25000; ++i) line += L"ab";
  line += L"c";
  EXPECT_EQ(ParseHandler::ParseScriptLine_withMacros(line), line);
  EXPECT_EQ(ParseHandler::ParseScriptLine_withMacros(L"text abc"), L"text X");
}

TEST_F(ParserHandlerTest, CommentInclusion) {
  const std::vector<tstring> lines = {L"//{{ABC[0]}}"};
  (void)lines;
}

struct TokenCase {
  const wchar_t* line;
  Tokens tokens;
};

TEST(Line2QorTokens, Table) {
  const std::vector<TokenCase> cases = {
      {L"", {}},
      {L" \t\u3000\r\n", {}},
      {L"  a  b\t\tc  ", {L"a", L"b", L"c"}},
      {L"a\u3000b\rc\n", {L"a", L"b", L"c"}},
      {LR"(A "B \"C C\" B" A)", {L"A", LR"("B \"C C\" B")", L"A"}},
      {LR"(B "C C" B)", {L"B", L"\"C C\"", L"B"}},
      {L"C C", {L"C", L"C"}},
      {L"word \"never closed here", {L"word", L"\"never closed here"}},
      {L"ab\"c d\"ef gh", {L"ab\"c d\"ef", L"gh"}},
      {L"one two // a comment here", {L"one", L"two"}},
      {L"//all comment", {}},
      {L"a//b \"x // y\" c", {L"a//b", L"\"x // y\"", L"c"}},
      {L"a /", {L"a", L"/"}},
      {L"a \\\"b c", {L"a", L"\\\"b c"}},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(ParseHandler::Line2QorTokens(c.line), c.tokens) << "line: " << c.line;
}

TEST(Line2QorTokens, ReusedVectorIsCleared) {
  Tokens tokens = {L"old"};
  ParseHandler::Line2QorTokens(L"x y", tokens);
  ASSERT_EQ(tokens, (Tokens{L"x", L"y"}));
  ParseHandler::Line2QorTokens(L"", tokens);
  ASSERT_TRUE(tokens.empty());
}

TEST_F(ParserHandlerTest, CommandMacroRules) {
  qor::ParserSysVars::CommandMacros().getCurValToModify()[L"UC_CPos"] = L"datavar cur_posType = // note";
  qor::ParserSysVars::CommandMacros().getCurValToModify()[L"macro"] = L"never used";
  qor::ParserSysVars::CommandMacros().getCurValToModify()[L"commandMacro"] = L"never used";
  // A comment in the result ends only the expansion; the line's own tokens follow.
  EXPECT_EQ(ParseHandler::ParseScriptTokens_withMacros({L"UC_CPos", L"23"}),
            (Tokens{L"datavar", L"cur_posType", L"=", L"23"}));
  EXPECT_EQ(ParseHandler::ParseScriptTokens_withMacros({L"macro", L"x"}), (Tokens{L"macro", L"x"}));
  EXPECT_EQ(ParseHandler::ParseScriptTokens_withMacros({L"commandMacro", L"x"}), (Tokens{L"commandMacro", L"x"}));
  EXPECT_TRUE(ParseHandler::ParseScriptTokens_withMacros({}).empty());

  // With the current parser's macro switch off nothing is expanded.
  qor::CParserMgr::CreateInstance();
  ASSERT_TRUE(qor::CParserMgr::GetInstance().PushParser(
      qor::Parser::CreateWithContent(L"main", L"", qor::ScriptType::MAIN_STACK_BASE_SCRIPT)));
  qor::CParserMgr::GetInstance().CurParser().GetData().using_macros.PushNewVal(false);
  EXPECT_EQ(ParseHandler::ParseScriptTokens_withMacros({L"UC_CPos", L"23"}), (Tokens{L"UC_CPos", L"23"}));
  qor::CParserMgr::GetInstance().CurParser().GetData().using_macros.PushNewVal(true);
  EXPECT_EQ(ParseHandler::ParseScriptTokens_withMacros({L"UC_CPos"}).size(), 3u);
}

TEST_F(ParserHandlerTest, CurParseInfoString) {
  ParseHandler::SetCurParseLine(L"wait 10");
  ParseHandler::SetCurParseSource(L"");
  EXPECT_EQ(ParseHandler::GetCurParseInfoString(), L"cur parse line: wait 10\nscript index: -1");
  ParseHandler::SetCurParseSource(ParseHandler::ParseInfo::CreateForObj(L"btn", L"x").source);
  EXPECT_EQ(ParseHandler::GetCurParseInfoString(), L"cur parse line: wait 10\nscript index: -1\nsource: obj: 'btn'");
  ParseHandler::SetCurParseLine(L"");
  ParseHandler::SetCurParseSource(L"");
}

}  // namespace
