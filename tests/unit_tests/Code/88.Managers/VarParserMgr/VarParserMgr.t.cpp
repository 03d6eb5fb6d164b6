// Checks of the expression manager: splicing "( )" groups and "{{ }}" brackets into command text, evaluation to
// text and number, variable look-up, function calls, and its place as the expression parser's context.
#include "88.Managers/VarParserMgr/VarParserMgr.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "88.Managers/CommandMgr/ScriptPath.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/VarParserMgr/VarParserMgrChecks.h"

namespace {

using Calc::Token;
using Calc::TokenType;
using qor::VNVar;
using qor::VNVarRange;
using varparsermgr_checks::LoggedLines;
using varparsermgr_checks::ManagerFixture;

// ---- Recorded scenarios ----

// Runs on a bare check-mode core; the scenarios ask only for the game's variable table and the manager.
class VarParserMgrTest : public ManagerFixture {
 protected:
  // WithCore comes before any use of the variable table, which belongs to the core. A look-up
  // without a core finds no variables, as VariablesNeedTheCore shows.
  void SetUp() override {
    ManagerFixture::SetUp();
    WithCore();
  }
  void TearDown() override { ManagerFixture::TearDown(); }

  // Needs the core from SetUp, because it writes straight into the game's table. The numbers are
  // given as floats, but whole ones appear in group text without decimals, as 100 and not
  // 100.000000.
  static void StoreNameAndCoordinates() {
    qor::VNVarTable& user_vars = UserVars();
    user_vars[L"name"] = VNVar(tstring(L"fufu"), VNVarRange::TEMP_LOCAL);
    user_vars[L"x"] = VNVar(100.0f, VNVarRange::TEMP_LOCAL);
    user_vars[L"y"] = VNVar(200.0f, VNVarRange::TEMP_LOCAL);
    user_vars[L"z"] = VNVar(300.0f, VNVarRange::TEMP_LOCAL);
  }
};

// Each group is evaluated on its own and the spaces between them stay. A string value is written
// with its quotes, a number without.
TEST_F(VarParserMgrTest, ParseQorCmdLine) {
  StoreNameAndCoordinates();
  const tstring result = qor::CVarParserMgr::GetInstance().ParseQorCmdLine(L"(name) (x) (y) (z)", true);
  ASSERT_EQ(NHelper::ws2s(result), "\"fufu\" 100 200 300");
}

// Text outside the groups, here ringo.png, is copied as it stands. With x = 100 and z = 300 the
// computed groups give 400 and 100.
TEST_F(VarParserMgrTest, ParseQorCmdLine2) {
  StoreNameAndCoordinates();
  const tstring result =
      qor::CVarParserMgr::GetInstance().ParseQorCmdLine(L"(name) ringo.png (x + 300) (y) (z - 200)", true);
  ASSERT_EQ(NHelper::ws2s(result), "\"fufu\" ringo.png 400 200 100");
}

// ---- Operations ----

struct TextCase {
  tstring input;
  tstring expected;
};

// A core and the variables name = "fufu", x = 100, y = 200, z = 300, f = 2.5, list = [1], all TEMP_LOCAL.
class VarParserMgrChecks : public ManagerFixture {
 protected:
  void SetUp() override {
    ManagerFixture::SetUp();
    WithCore();
    qor::VNVarTable& vars = UserVars();
    vars[L"name"] = VNVar(tstring(L"fufu"), VNVarRange::TEMP_LOCAL);
    vars[L"x"] = VNVar(100.0f, VNVarRange::TEMP_LOCAL);
    vars[L"y"] = VNVar(200.0f, VNVarRange::TEMP_LOCAL);
    vars[L"z"] = VNVar(300.0f, VNVarRange::TEMP_LOCAL);
    vars[L"f"] = VNVar(2.5f, VNVarRange::TEMP_LOCAL);
    // Built by hand, because the value is a token and not a number or text: the variable starts
    // out default-made and is then given the list token as its value.
    VNVar list;
    auto list_token = std::make_shared<Calc::ListToken>();
    list_token->_content.push_back(std::make_shared<Token>(1.0));
    list.value = list_token;
    vars[L"list"] = list;
  }
};

// Inner parentheses belong to the outer group, so ((1 + 2) * 3) is spliced once, as 9. An unclosed
// group is dropped from its "(" on, but a stray ")" is copied. Groups inside a string literal stay
// untouched, while an escaped quote opens no literal, so the (x) after it is still evaluated. An
// expression that fails leaves the word "invalid" in the text.
TEST_F(VarParserMgrChecks, ParseQorCmdLine) {
  const std::vector<TextCase> cases = {
      {L"(name) (x) (y) (z)", L"\"fufu\" 100 200 300"},
      {L"(name) ringo.png (x + 300) (y) (z - 200)", L"\"fufu\" ringo.png 400 200 100"},
      {L"a ((1 + 2) * 3)", L"a 9"},
      {L"a (1 + 2", L"a "},
      {L"say \"a (b) c\" (x)", L"say \"a (b) c\" 100"},
      {L"a \\\"(x)", L"a \\\"100"},
      {L"a ) (x)", L"a ) 100"},
      {L"(f) (true) (list) (undefined)", L"2.500000 true LIST undefined"},
      {L"(1 +)", L"invalid"},
      {L"no groups at all", L"no groups at all"},
      {L"名前 (name) です", L"名前 \"fufu\" です"},
      {L"", L""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.input));
    EXPECT_EQ(NHelper::ws2s(Mgr().ParseQorCmdLine(c.input, false)), NHelper::ws2s(c.expected));
  }
}

// A group's value is written as the text its token reads as, whatever its kind and length.
TEST_F(VarParserMgrChecks, GroupValuesReadAsTheirQuotedText) {
  const tstring expressions[] = {
      L"x",
      L"-x - 7",
      L"f * 2",
      L"1.0 / 3",
      L"x == 100",
      L"name + \"!\"",
      L"2147483647 + 1",
      L"-2147483647 - 5",
      L"1.5 * 1" + tstring(80, L'0') + L".0",
      L"list",
      L"list[0]",
      L"undefined",
      L"x > 1 && x < 2",
      L"0.0 - 0.000001",
  };
  for (const tstring& expression : expressions) {
    SCOPED_TRACE(NHelper::ws2s(expression));
    // The expected text comes from the evaluator itself, so this checks that the splicing agrees
    // with ToQuotedString, not that the values are right. The list covers integer overflow, an
    // operand of over 80 digits and a very small fraction, where a separate number formatter or a
    // fixed-size buffer could differ.
    const tstring expected = Mgr().GetVarParser()->Evaluate(expression, false)->ToQuotedString();
    EXPECT_EQ(NHelper::ws2s(Mgr().ParseQorCmdLine(L"a (" + expression + L") b", false)),
              NHelper::ws2s(L"a " + expected + L" b"));
  }
}

// Unlike "( )" groups, brackets insert a string without its quotes: {{name}} gives fufu, where
// (name) gives "fufu". Numbers read the same in both, so {{y + 1}} gives 201. Brackets inside a
// string literal are not expanded, and an unclosed "{{" drops the rest of the text.
TEST_F(VarParserMgrChecks, ReplaceVarBrackets) {
  const std::vector<TextCase> cases = {
      {L"HP: {{x}}", L"HP: 100"},
      {L"HP: {{f}}", L"HP: 2.500000"},
      {L"hello {{name}}!", L"hello fufu!"},
      {L"{{x}} and {{y + 1}}", L"100 and 201"},
      {L"x }} y", L"x } y"},
      {L"say {{", L"say "},
      {L"\"{{x}}\"", L"\"{{x}}\""},
      // The "}}" inside the string literal does not close the bracket; the literal itself then passes through
      // bracket replacement like every string literal, which keeps one brace of a lone "}}".
      {L"{{\"}}\" + name}}", L"}fufu"},
      {L"{{list}} {{true}}", L"LIST true"},
      {L"名前：{{name}}", L"名前：fufu"},
      {L"plain text", L"plain text"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.input));
    EXPECT_EQ(NHelper::ws2s(Mgr().ReplaceVarBrackets(c.input)), NHelper::ws2s(c.expected));
  }
}

// A script path held in a variable is expanded before it is placed in its content folder.
TEST_F(VarParserMgrChecks, ScriptPathsExpandVariables) {
  UserVars()[L"path"] = VNVar(tstring(L"bg/room.png"), VNVarRange::TEMP_LOCAL);
  EXPECT_EQ(NHelper::GetFilepathFromQorTop(L"Images/", L"{{path}}"), L"/Images/bg/room.png");
  // The quotes around the whole path are removed and the bracket is expanded, so "{{name}}.png"
  // becomes fufu.png before the folder goes in front.
  EXPECT_EQ(NHelper::GetFilepathFromQorTop(L"Images/", L"\"{{name}}.png\""), L"/Images/fufu.png");
}

// The whole input comes back as it was, including the inner {{b}}, which would be a valid bracket
// on its own. The log line is the only sign of the refusal.
TEST_F(VarParserMgrChecks, NestedBracketIsRefusedUnchanged) {
  LoggedLines log;
  EXPECT_EQ(Mgr().ReplaceVarBrackets(L"{{a {{b}} }}"), L"{{a {{b}} }}");
  EXPECT_NE(log.Take().find("found bracket inside bracket. invalid."), std::string::npos);
}

TEST_F(VarParserMgrChecks, TokenReaders) {
  // ReplaceVarBrackets leaves brackets in a quoted literal alone, so the token's own quotes have
  // to come off before the replacement; otherwise {{x}} would survive here. A token without quotes
  // passes through as it is.
  EXPECT_EQ(Mgr().GetStringFromToken(L"\"{{x}}\""), L"100");
  EXPECT_EQ(Mgr().GetStringFromToken(L"ringo.png"), L"ringo.png");
  // This reader handles both notations in one call: (x) gives 100 and {{y}} gives 200.
  EXPECT_EQ(Mgr().ParseQorCmdLineFromToken(L"\"(x) {{y}}\""), L"100 200");
}

// Numbers always read with six decimals here, even whole ones, unlike in group text. A quoted
// argument is unquoted and evaluated, so "x" gives the variable's value and not the letter. x / 8
// divides two INTEGER tokens, so 100 / 8 is cut from 12.5 to 12 before it is formatted.
TEST_F(VarParserMgrChecks, EvalToString) {
  const std::vector<TextCase> cases = {
      {L"3", L"3.000000"},      {L"name", L"fufu"}, {L"\"x\"", L"100.000000"}, {L"true", L"true"}, {L"list", L"LIST"},
      {L"x / 8", L"12.000000"}, {L"", L""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.input));
    EXPECT_EQ(Mgr().EvalToString(c.input), c.expected);
  }
  LoggedLines log;
  // An unknown name gives the word "undefined", not an empty text, so a caller cannot detect the
  // miss by testing for empty.
  EXPECT_EQ(Mgr().EvalToString(L"nobody"), L"undefined");
}

// The second part of the result is true on failure. The number is then 0.0, which is also a valid
// result, so callers have to read the flag. As in EvalToString, a quoted argument is evaluated as
// an expression: "x + 0.5" gives 100.5.
TEST_F(VarParserMgrChecks, EvalToNumber) {
  const auto [sum, sum_error] = Mgr().EvalToNumber(L"1 + 2");
  EXPECT_EQ(sum, 3.0);
  EXPECT_FALSE(sum_error);
  const auto [quoted, quoted_error] = Mgr().EvalToNumber(L"\"x + 0.5\"");
  EXPECT_EQ(quoted, 100.5);
  EXPECT_FALSE(quoted_error);

  LoggedLines log;
  const auto [text, text_error] = Mgr().EvalToNumber(L"name");
  EXPECT_EQ(text, 0.0);
  EXPECT_TRUE(text_error);
  EXPECT_NE(log.Take().find("name does not evaluate to a number. result: '\"fufu\"'"), std::string::npos);
}

// The returned pointer is the one held in the table, not a copy. Writing 5 through it changes the
// variable x for later evaluations, so code that wants to alter the value privately has to clone
// it first. The second argument makes no difference for a variable that exists.
TEST_F(VarParserMgrChecks, VariableValueIsTheLiveToken) {
  const std::shared_ptr<Token> value = Mgr().getVariableValue(L"x", false);
  EXPECT_EQ(value.get(), UserVars().at(L"x").value.get());
  value->number = 5;
  EXPECT_EQ(Mgr().EvalToString(L"x"), L"5.000000");
  EXPECT_EQ(Mgr().getVariableValue(L"x", true).get(), UserVars().at(L"x").value.get());
}

TEST_F(VarParserMgrChecks, LocalVariableHidesTheGameVariable) {
  qor::CParserMgr::CreateInstance();
  ASSERT_TRUE(qor::CParserMgr::GetInstance().PushParser(std::make_shared<qor::Parser>(L"random_id")));
  // Goes into the running script's own variables. The game table keeps x = 100, which the last
  // check relies on.
  qor::CParserMgr::GetInstance().CurParser()._vars.getCurValToModify()[L"x"] = VNVar(7.0f, VNVarRange::TEMP_LOCAL);

  // The script's variables are searched first and the game table second: x is 7 from the script
  // and y is 200 from the table, so the sum is 207.
  EXPECT_EQ(Mgr().EvalToString(L"x + y"), L"207.000000");
  EXPECT_EQ(Mgr().ParseQorCmdLine(L"(name) (x)", false), L"\"fufu\" 7");
  // Without a parser manager the look-up goes to the game table alone, so x reads 100 again. This
  // also keeps the pushed parser from reaching later tests.
  qor::CParserMgr::DestroyInstance();
  EXPECT_EQ(Mgr().EvalToString(L"x"), L"100.000000");
}

// Literals and computed names go through the same look-up as variables, though none of them is in
// the table. The type is compared as well as the number because a zero may be either kind:
// vn_backlog_pos is a FLOAT 0, the window sizes are INTEGER 0.
TEST_F(VarParserMgrChecks, VariableValueOfLiteralsAndComputedNames) {
  struct Case {
    tstring name;
    TokenType type;
    tstring literal;
    double number;
  };
  const std::vector<Case> cases = {
      {L"\"some text\"", TokenType::STRING, L"\"some text\"", 0},
      {L"7", TokenType::INTEGER, L"", 7},
      {L"-12.5", TokenType::FLOAT, L"", -12.5},
      {L"vn_backlog_pos", TokenType::FLOAT, L"", 0},
      {L"vn_sysWindowMode", TokenType::INTEGER, L"", 1},
      // The check host's window has no size.
      {L"vn_win_width", TokenType::INTEGER, L"", 0},
      {L"vn_win_height", TokenType::INTEGER, L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.name));
    const std::shared_ptr<Token> value = Mgr().getVariableValue(c.name, false);
    EXPECT_EQ(value->type, c.type);
    EXPECT_EQ(value->literal, c.literal);
    EXPECT_EQ(value->number, c.number);
  }
}

// A miss returns a token of type undefined, never a null pointer, so callers may read its type
// without a check. The log line tells an empty name from an unknown one.
TEST_F(VarParserMgrChecks, VariableValueMissesAreLogged) {
  const std::vector<std::pair<tstring, std::string>> cases = {
      {L"", "[getVariableValue] var name is empty"},
      {L"nobody", "[getVariableValue] value:'nobody' DOES NOT EXIST"},
  };
  for (const auto& [name, line] : cases) {
    SCOPED_TRACE(line);
    LoggedLines log;
    EXPECT_EQ(Mgr().getVariableValue(name, false)->type, TokenType::undefined);
    EXPECT_NE(log.Take().find(line), std::string::npos);
  }
}

// An edited save can give a variable any type number; expressions over it fail or pass it on, never crash.
TEST_F(VarParserMgrChecks, LoadedValueOfAnyTypeIsSafeInExpressions) {
  // Mixes small type numbers with two outside the enumeration, 99999 and -5, since loading takes
  // the number from the data.
  for (int type : {1, 2, 3, 7, 8, 11, 12, 19, 38, 39, 40, 43, 44, 45, 99999, -5}) {
    SCOPED_TRACE(type);
    pugi::xml_document doc;
    const std::string xml = fmt::format(R"(<vnvar range="2"><value type="{}" literal="x"/></vnvar>)", type);
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    UserVars()[L"odd"] = VNVar::CreateFromData(doc.first_child());
    // Puts the value in each role an expression offers: left and right operand, bracketed,
    // indexed, function argument and operand of a unary minus.
    for (const wchar_t* text : {L"odd + 1", L"1 + odd", L"(odd)", L"odd[0]", L"qoDevTestFunction(odd)", L"-odd"}) {
      // Only a non-null token is required. Whether the result is a value or a failure depends on
      // the type and is left open.
      EXPECT_TRUE(Mgr().GetVarParser()->Evaluate(text, false));
    }
    EXPECT_FALSE(Mgr().ParseQorCmdLine(L"(odd) ({{odd}})", false).empty());
  }
}

// Uses ManagerFixture directly, so WithCore has not run. The look-up must report the absent core
// and return undefined instead of reaching for its variable table.
TEST_F(ManagerFixture, VariablesNeedTheCore) {
  LoggedLines log;
  EXPECT_EQ(Mgr().getVariableValue(L"x", false)->type, TokenType::undefined);
  EXPECT_NE(log.Take().find("coremgr doesn't exist!"), std::string::npos);
}

TEST_F(ManagerFixture, DevTestFunction) {
  EXPECT_EQ(Mgr().GetVarParser()->Evaluate(L"qoDevTestFunction()", true)->number, 3.0);
  // The argument is evaluated before the call: 3 + 5 * 5 is 28, and the function returns 40 for
  // it.
  EXPECT_EQ(Mgr().GetVarParser()->Evaluate(L"qoDevTestFunction(3 + 5 * 5)", true)->number, 40.0);

  auto list = std::make_shared<Calc::ListToken>();
  list->_content.push_back(std::make_shared<Token>(1.0));
  qor::CVarParserMgr::FunctionArgs args{list};
  const std::shared_ptr<Token> copy = Mgr().CallFunction(L"qoDevTestFunction", args, *Mgr().GetVarParser());
  ASSERT_EQ(copy->type, TokenType::LIST);
  // The result must be a new token with equal contents, so a script that changes it leaves the
  // argument as it was.
  EXPECT_NE(copy.get(), list.get());
  EXPECT_TRUE(copy->IsEqual(*list));
}

// The direct call returns undefined, but an expression that calls the same unknown function ends
// as INVALID, so the two paths need different checks.
TEST_F(ManagerFixture, UnknownFunctionIsLoggedAndFails) {
  LoggedLines log;
  qor::CVarParserMgr::FunctionArgs args;
  EXPECT_EQ(Mgr().CallFunction(L"qoNope", args, *Mgr().GetVarParser())->type, TokenType::undefined);
  EXPECT_NE(log.Take().find("function does not exist: 'qoNope'"), std::string::npos);
  EXPECT_EQ(Mgr().GetVarParser()->Evaluate(L"qoNope(1)", false)->type, TokenType::INVALID);
}

TEST(VarParserMgrContext, InstalledWhileItLives) {
  // Remembered because destroying the manager must bring back whatever context was installed
  // before it, which need not be null.
  Calc::EvalContext* before = Calc::EvalContext::Installed();
  qor::CVarParserMgr::CreateInstance();
  EXPECT_EQ(Calc::EvalContext::Installed(), &qor::CVarParserMgr::GetInstance());
  qor::CVarParserMgr::DestroyInstance();
  EXPECT_EQ(Calc::EvalContext::Installed(), before);
}

}  // namespace

// A manager that replaces another (as a second engine start does) leaves no stale evaluation context behind.
TEST(VarParserMgrLifetime, ReplacedManagerLeavesNoStaleContext) {
  // With a manager left over from another test, the first CreateInstance would already be a
  // replacement and the final null check would prove nothing.
  ASSERT_FALSE(qor::CVarParserMgr::Exists());
  qor::CVarParserMgr::CreateInstance();
  {
    qor::DebugCapture reports;
    // Declared after `reports`, so it is destroyed first and the error channel stops writing to
    // the capture before the capture goes away.
    qor::DebugRedirect quiet(qor::DebugChannel::error, &reports);
    qor::CVarParserMgr::CreateInstance();  // replaces the first; the singleton reports "!m_instance"
  }
  EXPECT_EQ(Calc::EvalContext::Installed(), &qor::CVarParserMgr::GetInstance());
  qor::CVarParserMgr::DestroyInstance();
  EXPECT_EQ(Calc::EvalContext::Installed(), nullptr);
  Calc::VarParser parser;
  // With no context installed the name cannot be looked up and the sum fails as INVALID. A pointer
  // left behind by either manager would be used here after its object was destroyed.
  EXPECT_EQ(parser.Evaluate(L"1 + unknown_name", false)->type, Calc::TokenType::INVALID);
}
