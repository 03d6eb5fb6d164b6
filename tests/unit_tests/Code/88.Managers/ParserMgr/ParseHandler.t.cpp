// Checks of the script-line tokenizer and the command macros, with the parse-handler scenarios: tokens, line and
// command macros, and a command line kept in a variable and run through a "~" line.
#include "88.Managers/ParserMgr/ParseHandler.h"

#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <vector>

#include "00.Core/CoreHelper.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ParserMgr/ParserSysVars.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "Code/88.Managers/ParserMgr/ParserTestRun.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/VNLayerMgr/VNLayerMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using Tokens = std::vector<tstring>;

// Fixture for the checks that need object creation and the check's own managers; tokenizer checks
// that need neither use plain TEST below. It supplies a font under the name a script asks for, and
// parser variables reset around each test. Tests either call ParseHandler directly and compare
// exact token lists or lines, or load a script into the parser manager and look at the object it
// created.
class ParserHandlerTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the lines below would run on a half-built environment.
    if (HasFatalFailure()) return;
    qor::ParserSysVars::Reset();
    // The font that the stored text command names: the check's sans-serif face under that name.
    const std::shared_ptr<NStream> font = ::CStreamLoadMgr::GetInstance().get_stream(
        L"/test_data/NotoSansCJKjp-Regular.ttf", StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
    // The stream is dereferenced on the next line, so a missing font file has to end the setup
    // here.
    ASSERT_TRUE(font);
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/r-mplus-1c-m.ttf", font->getData());
  }
  void TearDown() override {
    // Reset on both sides of a test: the macro tables are reached through static accessors, not
    // held by the fixture, so entries a test adds must not reach the next one.
    qor::ParserSysVars::Reset();
    ObjCreationFixture::TearDown();
  }
  // The cast is unchecked and holds only while the installed instance is the override from the
  // test utilities.
  static qortests::CParserMgr& Parsers() { return static_cast<qortests::CParserMgr&>(qor::CParserMgr::GetInstance()); }
};

TEST_F(ParserHandlerTest, ParseTokens) {
  const std::vector<tstring> inputs = {
      L"ボタン0 jump_var 172 349 90 カメラ無視\u3000ジャンプ tut_var.txt",
      L"ボタン0                      jump_var 172 349 90 カメラ無視\u3000ジャンプ tut_var.txt",
      L"ボタン0    jump_var 172 349 90 カメラ無視\u3000ジャンプ tut_var.txt",
  };
  // The inputs differ only in the run of spaces after the first word, and the ideographic space
  // (U+3000) separates as well, so each gives these eight tokens.
  const Tokens expected = {L"ボタン0", L"jump_var", L"172", L"349", L"90", L"カメラ無視", L"ジャンプ", L"tut_var.txt"};
  const std::vector<Tokens> expected_lists = {expected, expected, expected};
  ASSERT_EQ(inputs.size(), expected_lists.size());
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(ParseHandler::Line2QorTokens(inputs[i]), expected_lists[i]);
}

TEST_F(ParserHandlerTest, ParseScriptTokens_withCustomCommand) {
  qor::ParserSysVars::CommandMacros().getCurValToModify()[L"UC_CPos"] = L"datavar cur_posType =";
  // The stored text is itself split into tokens: one macro word becomes three, and the argument 23
  // follows them.
  ASSERT_EQ(ParseHandler::ParseScriptTokens_withMacros({L"UC_CPos", L"23"}),
            (Tokens{L"datavar", L"cur_posType", L"=", L"23"}));
  // A command macro is matched against the first token only, so the same word in second place
  // stays as it is.
  ASSERT_EQ(ParseHandler::ParseScriptTokens_withMacros({L"asdf", L"UC_CPos", L"23"}),
            (Tokens{L"asdf", L"UC_CPos", L"23"}));
}

TEST_F(ParserHandlerTest, ParseScriptLine_withMacros) {
  qor::ParserSysVars::Macros().getCurValToModify()[L"UC_CPos"] = L"datavar cur_posType =";
  ASSERT_EQ(ParseHandler::ParseScriptLine_withMacros(L"UC_CPos 23"), L"datavar cur_posType = 23");
  // Unlike a command macro, a line macro works on the text of the line and replaces the word
  // wherever it stands.
  ASSERT_EQ(ParseHandler::ParseScriptLine_withMacros(L"asdf UC_CPos 23"), L"asdf datavar cur_posType = 23");
  // Exists() comes first so that GetInstance() is called only when there is a manager; without a
  // filled command table the literal word stands in.
  const tstring macro_word = qor::CCommandMgr::Exists() && qor::CCommandMgr::GetInstance().HasCommands()
                                 ? qor::CCommandMgr::GetInstance().Commands().macro->GetTokenCommand()
                                 : tstring(L"macro");
  const tstring definition = macro_word + L" UC_CPos 23";
  // A line that defines a macro must come back unexpanded. Otherwise redefining UC_CPos would turn
  // into "macro datavar cur_posType = 23", and the name would be lost.
  ASSERT_EQ(ParseHandler::ParseScriptLine_withMacros(definition), definition);
}

TEST_F(ParserHandlerTest, LineMacroOnAVeryLongLineLeavesItAlone) {
  // The key is a regular expression, not a plain word.
  qor::ParserSysVars::Macros().getCurValToModify()[L"(a|b)*c"] = L"X";
  tstring line = L"text ";
  for (int i = 0; i < 25000; ++i) line += L"ab";
  line += L"c";
  // The line has 50,006 characters, and its tail of 25,000 "ab" pairs plus "c" fits the pattern,
  // yet it must come back unchanged. The short line after it shows that the same macro does work.
  EXPECT_EQ(ParseHandler::ParseScriptLine_withMacros(line), line);
  EXPECT_EQ(ParseHandler::ParseScriptLine_withMacros(L"text abc"), L"text X");
}

TEST_F(ParserHandlerTest, CommandAsVar) {
  const tstring obj_name = L"id0";
  const tstring my_string = L"fufuhahaあふふはは！";
  // The inner quotes reach the script as \" so that they don't close the value of asdf; once the
  // variable is run as a line, they delimit the text argument.
  const tstring var_line = fmt::format(
      fmt::runtime(L"var asdf = \"文字0 {} 351 376 80 r-mplus-1c-m.ttf 28 \\\"{}\\\"\""), obj_name, my_string);
  const tstring filepath = NConstants::test_data_absolute_directory + L"test_file.txt";
  // The file has to be registered before the parser below is created from its path. The second
  // line isn't passed through fmt, so its double braces reach the script as written.
  ASSERT_TRUE(CheckStreamLoadMgr().AddVirtualFile(filepath, var_line + L"\n~{{asdf}}"));
  ASSERT_TRUE(
      Parsers().ResetWithParser(qor::Parser::Create(L"random", filepath, qor::ScriptType::MAIN_STACK_BASE_SCRIPT)));

  qor::CoreHelper::CoreVars().gameplaymode = true;
  static_cast<qortests::CVNLayerMgr&>(qor::CVNLayerMgr::GetInstance()).SetupNormalRead();
  // The test never calls a read itself: this update drives the parser, and readlineno 2 shows that
  // both script lines were reached.
  qor::CVNLayerMgr::GetInstance().Update();
  ASSERT_EQ(Parsers().CurParser().GetData().readlineno, 2);

  const qor::ObjSearchResult result = qor::CObjHelper::searchObjWithName(obj_name, {qor::NType::text}, true);
  ASSERT_TRUE(result.foundEntity && result.is_valid_search);
  const auto text = std::dynamic_pointer_cast<qor::NTextbox>(result.foundEntity);
  ASSERT_TRUE(text);
  // The text is compared without quotes: they only delimited the argument.
  ASSERT_EQ(text->GetState().getFormattedString(), my_string);
}

TEST_F(ParserHandlerTest, CommentInclusion) {
  const std::vector<tstring> lines = {L"//{{ABC[0]}}"};
  (void)lines;
}

struct TokenCase {
  const wchar_t* line;
  Tokens tokens;
};

// Quotes keep blanks inside a token and stay part of it, even when they open mid-word (ab"c d"ef)
// or never close. An escaped quote neither opens nor closes, so \"b c splits in two. "//" starts a
// comment only at the start of a token outside quotes: a//b stays whole.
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
  // An empty line must also empty the list, not leave the tokens of the line before.
  ParseHandler::Line2QorTokens(L"", tokens);
  ASSERT_TRUE(tokens.empty());
}

// Tokens dropped from one reused list are handed to the next list that grows: each must hold its new text only.
TEST(Line2QorTokens, ListsOfChangingLengthsHoldOnlyTheirOwnTokens) {
  Tokens first;
  Tokens second;
  ParseHandler::Line2QorTokens(L"alpha beta_long gamma_longer \"a quoted token\"", first);
  ParseHandler::Line2QorTokens(L"x", first);
  ASSERT_EQ(first, (Tokens{L"x"}));
  // Short words follow longer dropped ones on purpose: characters left over from an old token
  // would show up in the comparison.
  ParseHandler::Line2QorTokens(L"p qq r s", second);
  ASSERT_EQ(second, (Tokens{L"p", L"qq", L"r", L"s"}));
  ParseHandler::Line2QorTokens(L"one two three four five six", first);
  ASSERT_EQ(first, (Tokens{L"one", L"two", L"three", L"four", L"five", L"six"}));
  ASSERT_EQ(ParseHandler::Line2QorTokens(L"fresh list"), (Tokens{L"fresh", L"list"}));
}

TEST_F(ParserHandlerTest, CommandMacroRules) {
  qor::ParserSysVars::CommandMacros().getCurValToModify()[L"UC_CPos"] = L"datavar cur_posType = // note";
  // The two defining words are entered as macros themselves; they must still not expand, or a
  // script could no longer define macros.
  qor::ParserSysVars::CommandMacros().getCurValToModify()[L"macro"] = L"never used";
  qor::ParserSysVars::CommandMacros().getCurValToModify()[L"commandMacro"] = L"never used";
  // A comment in the result ends only the expansion; the line's own tokens follow.
  EXPECT_EQ(ParseHandler::ParseScriptTokens_withMacros({L"UC_CPos", L"23"}),
            (Tokens{L"datavar", L"cur_posType", L"=", L"23"}));
  EXPECT_EQ(ParseHandler::ParseScriptTokens_withMacros({L"macro", L"x"}), (Tokens{L"macro", L"x"}));
  EXPECT_EQ(ParseHandler::ParseScriptTokens_withMacros({L"commandMacro", L"x"}), (Tokens{L"commandMacro", L"x"}));
  EXPECT_TRUE(ParseHandler::ParseScriptTokens_withMacros({}).empty());

  // With the current parser's macro switch off nothing is expanded.
  ASSERT_TRUE(
      Parsers().ResetWithParser(qor::Parser::CreateWithContent(L"main", L"", qor::ScriptType::MAIN_STACK_BASE_SCRIPT)));
  // The switch belongs to the current parser's data, which is why a parser is installed first.
  qor::CParserMgr::GetInstance().CurParser().GetData().using_macros.PushNewVal(false);
  EXPECT_EQ(ParseHandler::ParseScriptTokens_withMacros({L"UC_CPos", L"23"}), (Tokens{L"UC_CPos", L"23"}));
  qor::CParserMgr::GetInstance().CurParser().GetData().using_macros.PushNewVal(true);
  // The pushed true now counts over the false beneath it. Three tokens remain because there is no
  // argument and the comment in the stored text is dropped.
  EXPECT_EQ(ParseHandler::ParseScriptTokens_withMacros({L"UC_CPos"}).size(), 3u);
}

// Without any parser: the parse-line description names no script.
class ParseHandlerWithoutParserTest : public corvane_test::ParserTestRun {};

TEST_F(ParseHandlerWithoutParserTest, CurParseInfoString) {
  ParseHandler::SetCurParseLine(L"wait 10");
  ParseHandler::SetCurParseSource(L"");
  // With no parser the index is -1, and an empty source leaves out the source line altogether.
  EXPECT_EQ(ParseHandler::GetCurParseInfoString(), L"cur parse line: wait 10\nscript index: -1");
  ParseHandler::SetCurParseSource(ParseHandler::ParseInfo::CreateForObj(L"btn", L"x").source);
  EXPECT_EQ(ParseHandler::GetCurParseInfoString(), L"cur parse line: wait 10\nscript index: -1\nsource: obj: 'btn'");
  // The parse line and source are set through static calls and would outlast this test, so both
  // are emptied again.
  ParseHandler::SetCurParseLine(L"");
  ParseHandler::SetCurParseSource(L"");
}

}  // namespace
