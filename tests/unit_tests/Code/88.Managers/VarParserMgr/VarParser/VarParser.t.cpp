// Recorded scenarios of the expression parser (suite VarParserTest) and checks of its tokenizer and entry point.
#include "88.Managers/VarParserMgr/VarParser/VarParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/VarParserMgr/VarParser/FakeEvalContext.h"

namespace {

using namespace varparser_checks;

// Scenarios run with the expression manager (its function table) but without the engine core: no variables exist.
class VarParserTest : public testing::Test {
 protected:
  // gtest calls this before each test body, so every scenario starts with a manager of its own.
  // Built-ins such as qoRemoveSuffix are reachable only while that manager exists.
  void SetUp() override { qor::CVarParserMgr::CreateInstance(); }
  // Runs even when an ASSERT has ended the body early, so the instance does not leak into the
  // tests that follow.
  void TearDown() override { qor::CVarParserMgr::DestroyInstance(); }

  // Constructed with the fixture, which is before SetUp creates the manager, so building a parser
  // must not need one. Each test gets a fresh parser and reuses it for all its texts.
  Calc::VarParser _varparser;
};

TEST_F(VarParserTest, Basic) {
  auto res = _varparser.Evaluate(L"3 + 5", true);
  ASSERT_EQ(res->type, Calc::TokenType::INTEGER);
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 8.f);
  // One real operand is enough to make the result FLOAT, even though 3 + 5.0 is the whole number
  // 8.
  res = _varparser.Evaluate(L"3 + 5.0", true);
  ASSERT_EQ(res->type, Calc::TokenType::FLOAT);
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 8.f);
  res = _varparser.Evaluate(L"3 + 5 + 8", true);
  ASSERT_EQ(res->type, Calc::TokenType::INTEGER);
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 16.f);
  res = _varparser.Evaluate(L"(3 + 5) * 8", true);
  ASSERT_EQ(res->type, Calc::TokenType::INTEGER);
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 64.f);
  // This is the row that proves grouping. Operators apply from left to right, so without the
  // parentheses 3 * 5 + 8 would give 23, while the group gives 3 * 13 = 39. The row before it
  // gives 64 with or without its parentheses.
  res = _varparser.Evaluate(L"3 * (5 + 8)", true);
  ASSERT_EQ(res->type, Calc::TokenType::INTEGER);
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 39.f);
  res = _varparser.Evaluate(L"true && false", true);
  ASSERT_EQ(res->type, Calc::TokenType::BFALSE);
  res = _varparser.Evaluate(L"true && true", true);
  ASSERT_EQ(res->type, Calc::TokenType::BTRUE);
  res = _varparser.Evaluate(L"(true && true) && true", true);
  ASSERT_EQ(res->type, Calc::TokenType::BTRUE);
}

// A minus directly after an operator or an opening parenthesis belongs to the value behind it.
// These rows place such a sign on either side of an operator and before a call.
TEST_F(VarParserTest, Basic_PrefixOperator) {
  auto res = _varparser.Evaluate(L"(-1 != 13)", true);
  ASSERT_EQ(res->type, Calc::TokenType::BTRUE);
  res = _varparser.Evaluate(L"(3 != -1)", true);
  ASSERT_EQ(res->type, Calc::TokenType::BTRUE);
  res = _varparser.Evaluate(L"(1 + -1)", true);
  ASSERT_EQ(res->type, Calc::TokenType::INTEGER);
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 0.f);
  // Goes left to right: 1 - -1 is 2, then 2 - -1 is 3. Reading either inner sign as a binary
  // operator would leave an operator without a value.
  res = _varparser.Evaluate(L"(1 - -1 - -1)", true);
  ASSERT_EQ(res->type, Calc::TokenType::INTEGER);
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 3.f);
  // The sign applies to the answer of the call, not to its name: the function gives 3 without
  // arguments, so this is 1 - -3 = 4.
  res = _varparser.Evaluate(L"(1 - -qoDevTestFunction())", true);
  ASSERT_TRUE(res->IsNumber());
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 4.f);
}

// Two values need an operator between them. A leading plus does not serve as one, so a sum written
// in prefix notation is refused like the bare pair.
TEST_F(VarParserTest, Basic_Errors) {
  auto res = _varparser.Evaluate(L"3 5", true);
  ASSERT_EQ(res->type, Calc::TokenType::INVALID);
  res = _varparser.Evaluate(L"+ 3 5", true);
  ASSERT_EQ(res->type, Calc::TokenType::INVALID);
}

TEST_F(VarParserTest, Functions_qoDevTestFunction) {
  auto res = _varparser.Evaluate(L"qoDevTestFunction()", true);
  ASSERT_TRUE(res->IsNumber());
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 3.f);
  // The argument is an expression of its own and is worked out before the call, left to right: 3 +
  // 5 is 8, times 5 is 40. With the usual precedence it would be 28.
  res = _varparser.Evaluate(L"qoDevTestFunction(3 + 5 * 5)", true);
  ASSERT_TRUE(res->IsNumber());
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 40.f);
  // The function answers with its first argument, so the extra 50 must change nothing. It also
  // shows that the comma keeps the two arguments apart.
  res = _varparser.Evaluate(L"qoDevTestFunction(3 + 5 * 5, 50)", true);
  ASSERT_TRUE(res->IsNumber());
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 40.f);
  res = _varparser.Evaluate(L"3+ qoDevTestFunction(3 + 5 * 5, 50)", true);
  ASSERT_TRUE(res->IsNumber());
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 43.f);
  // The call sits inside a group: 40 * 5 is 200 there, and the 3 waiting outside is added last,
  // giving 203. Without the group the result would be 43 * 5 = 215.
  res = _varparser.Evaluate(L"3+ (qoDevTestFunction(3 + 5 * 5, 50) * 5)", true);
  ASSERT_TRUE(res->IsNumber());
  ASSERT_FLOAT_EQ(static_cast<float>(res->number), 203.f);
}

TEST_F(VarParserTest, Functions_qoExistsObj) {}

TEST_F(VarParserTest, Functions_qoRemoveSuffix) {
  // A number as second argument is a count of characters to cut from the end: "asdf2" less 3
  // leaves "as". The literal of a STRING keeps its quotes, hence RemoveQuotes before each
  // comparison.
  auto res = _varparser.Evaluate(L"qoRemoveSuffix(\"asdf2\", 3)", true);
  ASSERT_EQ(res->type, Calc::TokenType::STRING);
  ASSERT_EQ(NHelper::RemoveQuotes(res->literal), L"as");
  // The parser sees a backslash followed by n here, not a line break. Such an escape counts as one
  // character, so the three cut off are the last escape, the f and the escape before it, leaving
  // "asd".
  res = _varparser.Evaluate(L"qoRemoveSuffix(\"asd\\nf\\n\", 3)", true);
  ASSERT_EQ(res->type, Calc::TokenType::STRING);
  ASSERT_EQ(NHelper::RemoveQuotes(res->literal), L"asd");
  // An escape in the part that remains must stay whole and as written. Counting raw characters
  // instead would cut only the last escape and the f.
  res = _varparser.Evaluate(L"qoRemoveSuffix(\"a\\nd\\nf\\n\", 3)", true);
  ASSERT_EQ(res->type, Calc::TokenType::STRING);
  ASSERT_EQ(NHelper::RemoveQuotes(res->literal), L"a\\nd");
  // A string as second argument names the suffix itself, which is removed only if the text really
  // ends with it.
  res = _varparser.Evaluate(L"qoRemoveSuffix(\"asdf\", \"sdf\")", true);
  ASSERT_EQ(res->type, Calc::TokenType::STRING);
  ASSERT_EQ(NHelper::RemoveQuotes(res->literal), L"a");
  // A suffix that does not match is a failure, not an unchanged text. The next row does the same
  // with a suffix of six characters, longer than the four of the text, which must not read before
  // its start.
  res = _varparser.Evaluate(L"qoRemoveSuffix(\"asdf\", \"bsdf\")", true);
  ASSERT_EQ(res->type, Calc::TokenType::INVALID);
  res = _varparser.Evaluate(L"qoRemoveSuffix(\"asdf\", \"qwbsdf\")", true);
  ASSERT_EQ(res->type, Calc::TokenType::INVALID);
}

TEST_F(VarParserTest, Functions_qoNumberToString) {
  // The second argument is the number of decimals. With 1 the value 3.12 is shortened to 3.1, and
  // with 4 it is padded with zeros to 3.1200.
  auto res = _varparser.Evaluate(L"qoNumberToString(3.12, 1)", true);
  ASSERT_EQ(res->type, Calc::TokenType::STRING);
  ASSERT_EQ(NHelper::RemoveQuotes(res->literal), L"3.1");
  res = _varparser.Evaluate(L"qoNumberToString(3.12, 4)", true);
  ASSERT_EQ(res->type, Calc::TokenType::STRING);
  ASSERT_EQ(NHelper::RemoveQuotes(res->literal), L"3.1200");
}

// Equality of numbers goes by value, not by token type: the INTEGER 0 equals the FLOAT 0.00.
TEST_F(VarParserTest, Number_Compare) {
  auto res = _varparser.Evaluate(L"0 == 0.00", true);
  ASSERT_EQ(res->type, Calc::TokenType::BTRUE);
  res = _varparser.Evaluate(L"0.0 == 0.00", true);
  ASSERT_EQ(res->type, Calc::TokenType::BTRUE);
  res = _varparser.Evaluate(L"0 != 0.01", true);
  ASSERT_EQ(res->type, Calc::TokenType::BTRUE);
}

// No variable exists in this suite, so asdf resolves to the undefined value and compares equal to
// the keyword. An unknown name is therefore usable in a comparison instead of failing it.
TEST_F(VarParserTest, Comparisons) {
  auto res = _varparser.Evaluate(L"asdf == undefined", true);
  ASSERT_EQ(res->type, Calc::TokenType::BTRUE);
  res = _varparser.Evaluate(L"asdf != undefined", true);
  ASSERT_EQ(res->type, Calc::TokenType::BFALSE);
}

// ---- tokenizer ----

std::vector<Token> Tokenize(Calc::VarParser& parser, const tstring& text) {
  std::vector<Token> tokens;
  // NextToken takes pos by reference and moves it behind the token it read, so the loop has no
  // step of its own. It ends only because each call moves forward: for "3+5" pos goes 0, 1, 2, 3.
  for (int pos = 0; pos < static_cast<int>(text.size());) {
    // Blanks between tokens are skipped here, so NextToken is called at the first character of a
    // token. Only the space is handled, so case texts should not use tabs.
    if (text[pos] == L' ')
      ++pos;
    else
      tokens.push_back(*parser.NextToken(text, pos));
  }
  return tokens;
}

// One text and the token types expected from it, in order. Values and spellings are checked in the
// next test.
struct TokenizeCase {
  const wchar_t* text;
  std::vector<TokenType> types;
};

TEST(VarParserTokenizerTest, CutsTextIntoTokens) {
  using T = TokenType;
  // The longest operator wins at each position, so "***" is a power and then a multiply, and "<<="
  // is a shift and then an assign. Numbers have no exponent form and take one dot at most: "1e5"
  // is 1 and the name e5, "5.5.5" is 5.5 and the name ".5". A quote inside a name does not start a
  // string.
  const TokenizeCase cases[] = {
      {L"3+5", {T::INTEGER, T::PLUS, T::INTEGER}},
      {L"3 + 5", {T::INTEGER, T::PLUS, T::INTEGER}},
      {L"a==b", {T::IDENTIFIER, T::EQUAL, T::IDENTIFIER}},
      {L"a=b", {T::IDENTIFIER, T::ASSIGN, T::IDENTIFIER}},
      {L"x<=-1", {T::IDENTIFIER, T::LESS_EQUAL, T::MINUS, T::INTEGER}},
      {L"1<<2", {T::INTEGER, T::SHIFT_LEFT, T::INTEGER}},
      {L"!!a", {T::NOT, T::NOT, T::IDENTIFIER}},
      {L"<<=", {T::SHIFT_LEFT, T::ASSIGN}},
      {L"***", {T::POWER, T::MULTIPLY}},
      {L"a||b|c&&d&e",
       {T::IDENTIFIER, T::OR, T::IDENTIFIER, T::BIT_OR, T::IDENTIFIER, T::AND, T::IDENTIFIER, T::BIT_AND,
        T::IDENTIFIER}},
      {L">= > >> != %", {T::GREATER_EQUAL, T::GREATER, T::SHIFT_RIGHT, T::NOT_EQUAL, T::MODULO}},
      {L"f(a, b)[0]",
       {T::IDENTIFIER, T::PAREN_OPEN, T::IDENTIFIER, T::COMMA, T::IDENTIFIER, T::PAREN_CLOSE, T::BRACKET_OPEN,
        T::INTEGER, T::BRACKET_CLOSE}},
      {L"1e5", {T::INTEGER, T::IDENTIFIER}},
      {L"5.5.5", {T::FLOAT, T::IDENTIFIER}},
      {L"let true false undefined True", {T::LET, T::BTRUE, T::BFALSE, T::undefined, T::IDENTIFIER}},
      {L"名前+1", {T::IDENTIFIER, T::PLUS, T::INTEGER}},
      {L"a\"b\"", {T::IDENTIFIER}},
  };
  Calc::VarParser parser;
  for (const TokenizeCase& c : cases) {
    std::vector<TokenType> types;
    for (const Token& token : Tokenize(parser, c.text)) types.push_back(token.type);
    // Comparing whole vectors also catches missing or surplus tokens, not just wrong types.
    EXPECT_EQ(types, c.types) << NHelper::ws2s(c.text);
  }
}

TEST(VarParserTokenizerTest, NumbersNamesAndStrings) {
  Calc::VarParser parser;
  // Covers leading zeros, a trailing dot, names with "::" or a dot in them, and a leading dot.
  // Each of the seven pieces must stay a single token.
  std::vector<Token> tokens = Tokenize(parser, L"12 12.25 007 5. qoMath::pi my.var .5");
  ASSERT_EQ(tokens.size(), 7u);
  EXPECT_EQ(tokens[0].number, 12);
  // A number token carries its value in number only and leaves the literal empty.
  EXPECT_TRUE(tokens[0].literal.empty());
  EXPECT_EQ(tokens[1].type, TokenType::FLOAT);
  EXPECT_EQ(tokens[1].number, 12.25);
  EXPECT_EQ(tokens[2].number, 7);
  // A dot makes the number FLOAT even without digits behind it, while ".5" at the end of the text
  // is a name because a number has to start with a digit.
  EXPECT_EQ(tokens[3].type, TokenType::FLOAT);
  EXPECT_EQ(tokens[3].number, 5);
  EXPECT_EQ(tokens[4].literal, L"qoMath::pi");
  EXPECT_EQ(tokens[5].literal, L"my.var");
  EXPECT_EQ(tokens[6].literal, L".5");

  // Too many digits for any number never stops the parser.
  tokens = Tokenize(parser, tstring(400, L'9') + L" " + tstring(400, L'9') + L".5");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].type, TokenType::INTEGER);
  // An integer too large for 32 bits stops at the largest value, while a real one becomes
  // infinity.
  EXPECT_EQ(tokens[0].number, 2147483647);
  EXPECT_EQ(tokens[1].type, TokenType::FLOAT);
  EXPECT_TRUE(std::isinf(tokens[1].number));

  // The text is "a\"b" with an escaped quote, which must not end the string. The literal keeps the
  // outer quotes and the backslash, and ToString drops both.
  tokens = Tokenize(parser, L"\"a\\\"b\"");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].type, TokenType::STRING);
  EXPECT_EQ(tokens[0].literal, L"\"a\\\"b\"");
  EXPECT_EQ(tokens[0].ToString(), L"a\"b");
}

TEST(VarParserTokenizerTest, StringBracketsGoThroughTheContext) {
  Calc::VarParser parser;
  tstring text = L"\"x is {{x}}\"";
  int pos = 0;
  // Without a context the text stays as written.
  EXPECT_EQ(parser.NextToken(text, pos)->literal, text);
  EXPECT_EQ(pos, static_cast<int>(text.size()));

  // Constructing the context installs it, so the same parser resolves brackets from here on. That
  // is why the check without a context has to come first.
  FakeEvalContext context;
  context.variables[L"x"] = Number(5);
  // The first call left pos at the end of the text, so it must go back to 0 to read the same token
  // again.
  pos = 0;
  EXPECT_EQ(parser.NextToken(text, pos)->literal, L"\"x is 5\"");
  // The replaced text stays a STRING even if the bracket is all it contains and its value is a
  // number.
  const auto res = parser.Evaluate(L"\"{{x}}\"", true);
  EXPECT_EQ(res->type, TokenType::STRING);
  EXPECT_EQ(res->literal, L"\"5\"");
}

// ---- entry point ----

TEST(VarParserEvaluateTest, BlankAndUnterminatedTexts) {
  Calc::VarParser parser;
  LogCapture log;
  EXPECT_EQ(parser.Evaluate(L"", true)->type, TokenType::BLANK);
  EXPECT_EQ(parser.Evaluate(L" \t ", true)->type, TokenType::BLANK);
  // An unterminated string fails, but quietly: although a report is asked for, the log below must
  // still be empty after all three texts.
  EXPECT_EQ(parser.Evaluate(L"\"abc", true)->type, TokenType::INVALID);
  // The capture may not be active in every build or setup. The log is then left unchecked, while
  // the checks of the results still count.
  if (log.Active()) {
    EXPECT_EQ(log.Take(), "");
  }
}

TEST(VarParserEvaluateTest, FailureReportListsCollectedErrors) {
  Calc::VarParser parser;
  FakeEvalContext context;
  {
    // Each block has its own capture, so a message from one evaluation cannot satisfy the check of
    // another.
    LogCapture log;
    EXPECT_EQ(parser.Evaluate(L"3 5", true)->type, TokenType::INVALID);
    if (log.Active()) {
      const std::string logged = log.Take();
      EXPECT_NE(logged.find("invalid expression: no ops, but 2+ values"), std::string::npos) << logged;
      EXPECT_NE(logged.find("invalid calc expression: 3 5 \nerror info: "), std::string::npos) << logged;
    }
  }
  {
    LogCapture log;
    EXPECT_EQ(parser.Evaluate(L"nothing + 1", true)->type, TokenType::INVALID);
    // The unknown name is noted on look-up, and the sum then fails because undefined is no number.
    // ASSERT is needed here, as the next line reads element 0.
    ASSERT_EQ(parser.Errors().size(), 1u);
    EXPECT_EQ(parser.Errors()[0], L"identifier: 'nothing' is undefined.");
    if (log.Active()) {
      const std::string logged = log.Take();
      EXPECT_NE(logged.find("error info: \nidentifier: 'nothing' is undefined."), std::string::npos) << logged;
    }
  }
  {
    LogCapture log;
    // With false as second argument the evaluation fails in the same way but leaves out the
    // summary report. Other messages may still be logged, so only that phrase is searched for.
    EXPECT_EQ(parser.Evaluate(L"nothing + 1", false)->type, TokenType::INVALID);
    if (log.Active()) {
      EXPECT_EQ(log.Take().find("invalid calc expression"), std::string::npos);
    }
  }
  // Every evaluation starts with an empty error list.
  EXPECT_EQ(parser.Evaluate(L"1", true)->number, 1);
  EXPECT_TRUE(parser.Errors().empty());
}

TEST(VarParserEvaluateTest, RunawayNestingThroughFunctionsIsRefused) {
  FakeEvalContext context;
  Calc::VarParser parser;
  // A function that evaluates its own call again.
  context.functions[L"qoAgain"] = [](std::deque<TokenPtr>&, Calc::VarParser& caller) {
    // Each call starts another evaluation inside the current one and would never end by itself.
    // The parser has to refuse at some depth, and that INVALID then travels back through all the
    // levels.
    return caller.Evaluate(L"qoAgain()", false);
  };
  LogCapture log;
  EXPECT_EQ(parser.Evaluate(L"qoAgain()", false)->type, TokenType::INVALID);
  // The refusal must not stick: once the nested calls have returned, the same parser evaluates
  // normally again.
  EXPECT_EQ(parser.Evaluate(L"1 + 1", false)->number, 2);
}

TEST(VarParserEvaluateTest, DeepParenthesesDoNotExhaustTheStack) {
  Calc::VarParser parser;
  // Deep enough that a parser recursing once per parenthesis would risk running out of stack.
  const int depth = 20000;
  const tstring text = tstring(depth, L'(') + L"1 + 2" + tstring(depth, L')');
  EXPECT_EQ(parser.Evaluate(text, false)->number, 3);
  // Opening brackets alone must fail in an orderly way too, though no group is ever closed and no
  // value is ever read.
  EXPECT_EQ(parser.Evaluate(tstring(depth, L'['), false)->type, TokenType::INVALID);
}

// Each computed value is a token of its own: changing one never changes what the same text gives next time.
TEST(VarParserEvaluateTest, ComputedValuesAreTokensOfTheirOwn) {
  FakeEvalContext context;
  context.variables[L"x"] = std::make_shared<Token>(Token(4.0));
  Calc::VarParser parser;
  // Mixes comparisons, prefix signs, arithmetic, groups, string joins, plain literals and the "&&"
  // path, since each may produce its result token in a different way.
  const std::vector<const wchar_t*> texts = {L"1 == 1", L"1 != 1",  L"!false", L"1 + 2",         L"-x",
                                             L"+x",     L"2 ** 3",  L"(5)",    L"\"a\" + \"b\"", L"7 | 8",
                                             L"x",      L"1.5 * 2", L"\"a\"",  L"true",          L"x > 3 && (x < 5)"};
  for (const wchar_t* text : texts) {
    const TokenPtr first = parser.Evaluate(text, false);
    // A copy of the value, taken before the token is overwritten on the next line. It is what the
    // second evaluation is measured against.
    const Token before = *first;
    *first = Token(TokenType::STRING, L"\"changed\"");
    if (tstring(text) == L"x") {
      // A name alone is the variable's own token.
      EXPECT_EQ(first, context.variables[L"x"]);
      *first = before;
      // The shared token was restored just before. Without that, the later texts that use x would
      // compute with the string "changed".
      continue;
    }
    const TokenPtr second = parser.Evaluate(text, false);
    // first is still held here, so its address cannot have been reused and different pointers
    // really mean different tokens.
    EXPECT_NE(first, second) << NHelper::ws2s(text);
    EXPECT_TRUE(second->IsEqual(before)) << NHelper::ws2s(text) << " gave " << NHelper::ws2s(second->ToString());
    // Overwriting a result such as that of "+x" must not reach the variable it was computed from.
    EXPECT_EQ(context.variables[L"x"]->number, 4) << NHelper::ws2s(text);
  }
}

// A value kept by value is what the token form gives, whatever the holder held before: one holder goes through
// numbers, texts, booleans, names, elements, function answers, blanks and failures in turn.
TEST(VarParserEvaluateTest, ValuesKeptByValueMatchTheTokenForm) {
  FakeEvalContext context;
  context.variables[L"x"] = std::make_shared<Token>(Token(4.0));
  auto list = std::make_shared<Calc::ListToken>();
  list->_content.push_back(std::make_shared<Token>(Token(L"elem")));
  context.variables[L"l"] = list;
  context.functions[L"qoAnswer"] = [](std::deque<TokenPtr>&, Calc::VarParser&) {
    return std::make_shared<Token>(Token(L"answer"));
  };
  Calc::VarParser parser;
  LogCapture quiet;
  const struct {
    const wchar_t* text;
    bool identity;  // the variable's, element's or answer's own token
  } cases[] = {
      {L"\"a long text that needs a buffer\" + \"!\"", false},
      {L"1 + 2", false},
      {L"x * 1.5", false},
      {L"x > 3", false},
      {L"\"s\"", false},
      {L"x", true},
      {L"l[0]", true},
      {L"l", true},
      {L"qoAnswer()", true},
      {L"", false},
      {L"1 +", false},
      {L"nothing", true},
      {L"-x", false},
      {L"true", false},
  };
  // Declared outside both loops on purpose, so that each case finds the leftovers of the one
  // before, such as a long text buffer or a shared token.
  Calc::VarParser::Value value;
  // The second round lets the first case follow the last one and runs every text again after the
  // parser has seen it.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(NHelper::ws2s(c.text));
      const TokenPtr expected = parser.Evaluate(c.text, false);
      // This overload writes into the holder and returns false exactly when the token form gives
      // INVALID. A blank text and an undefined name count as success.
      const bool ok = parser.Evaluate(c.text, false, value);
      EXPECT_EQ(ok, expected->type != TokenType::INVALID);
      EXPECT_TRUE(value.Get().IsEqual(*expected)) << NHelper::ws2s(value.Get().ToString());
      EXPECT_EQ(value.Get().ToQuotedString(), expected->ToQuotedString());
      // shared is set only when the result is an existing token, such as that of a variable, a
      // list element or a function answer. Computed values and literals live in own and must reset
      // a shared pointer left from an earlier case.
      EXPECT_EQ(value.shared != nullptr, c.identity);
      if (c.text == tstring(L"x")) {
        EXPECT_EQ(value.shared, context.variables[L"x"]);
      }
    }
  }
  // A value of its own is never the variable's token: changing it leaves the variable alone.
  ASSERT_TRUE(parser.Evaluate(L"+x", false, value));
  ASSERT_EQ(value.shared, nullptr);
  value.own.number = 99;
  EXPECT_EQ(context.variables[L"x"]->number, 4);
}

// A function may evaluate other texts while the calling expression still holds values of its own, and may fill
// the parser's store of texts seen before while the caller reads its tokens from there.
TEST(VarParserEvaluateTest, EvaluationsInsideAFunctionLeaveTheCallerIntact) {
  FakeEvalContext context;
  Calc::VarParser parser;
  context.functions[L"qoSix"] = [](std::deque<TokenPtr>&, Calc::VarParser& caller) {
    // The failing evaluation stops with values still unused. Neither those nor the failure itself
    // may leak into the expression that is waiting for this function.
    const TokenPtr inner = caller.Evaluate(L"(2 * 3) + (\"x\" + \"y\" == \"xy\")", false);  // fails: 6 + true
    EXPECT_EQ(inner->type, TokenType::INVALID);
    return caller.Evaluate(L"(1 + 1) * (1 + 2)", false);
  };
  context.functions[L"qoFill"] = [](std::deque<TokenPtr>&, Calc::VarParser& caller) {
    for (int i = 0; i < 5000; ++i) {
      // Every i makes a different text, so 5000 new entries can reach the store while the caller
      // is still in the middle of its own tokens.
      const TokenPtr value = caller.Evaluate(L"1 + " + std::to_wstring(i), false);
      if (value->number != 1 + i) ADD_FAILURE() << "1 + " << i << " gave " << value->number;
    }
    return std::make_shared<Token>(Token(10.0));
  };
  // From the second round on, the same texts have been seen before, so both the first reading and
  // the repeated one are covered.
  for (int round = 0; round < 3; ++round) {
    // The caller holds 3 while qoSix runs two evaluations and answers 2 * 3 = 6. Then 4 - 1 is
    // added: 3 + 6 + 3 = 12.
    EXPECT_EQ(parser.Evaluate(L"(1 + 2) + qoSix() + (4 - 1)", false)->number, 12);
    const TokenPtr joined = parser.Evaluate(L"\"a\" + \"b\" + (\"c\" + \"d\") == \"abcd\"", false);
    EXPECT_EQ(joined->type, TokenType::BTRUE);
    // Here 2 is held during the fill, then 2 * 10 + 2 gives 22.
    EXPECT_EQ(parser.Evaluate(L"(3 - 1) * qoFill() + (1 + 1)", false)->number, 22);
  }
}

// A list holding a missing element reads it as no value: indexing into it or computing with it fails.
TEST(VarParserEvaluateTest, AMissingListElementIsNoValue) {
  FakeEvalContext context;
  auto list = std::make_shared<Calc::ListToken>();
  // A null pointer as element, not a token of some empty type. The parser has to check for it
  // before reading the element.
  list->_content.push_back(nullptr);
  context.variables[L"a"] = list;
  Calc::VarParser parser;
  LogCapture quiet;
  for (const wchar_t* text : {L"a[0][0]", L"a[0] + 1", L"(a[0])", L"a[0]"}) {
    const TokenPtr value = parser.Evaluate(text, false);
    // Failure is reported by an INVALID token, never by a null result. ASSERT ends the test here
    // because the next line dereferences the value.
    ASSERT_NE(value, nullptr) << NHelper::ws2s(text);
    EXPECT_EQ(value->type, TokenType::INVALID) << NHelper::ws2s(text);
  }
}

}  // namespace
