// Checks of the single operations: each binary and prefix operator with the types it accepts, division by
// zero, overflow, calls through the evaluation context, list and hash-map indexing and name look-up.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "88.Managers/VarParserMgr/VarParser/VarParser.h"
#include "Code/88.Managers/VarParserMgr/VarParser/FakeEvalContext.h"

namespace {

using namespace varparser_checks;

// One expression with the type and, for numbers, the exact value it must give. Rows that expect a
// boolean or a failure leave number at 0.
struct OpCase {
  const wchar_t* text;
  TokenType type;
  double number = 0;  // checked for INTEGER and FLOAT results
};

class VarParserOperationTest : public testing::Test {
 protected:
  void ExpectAll(std::initializer_list<OpCase> cases) {
    for (const OpCase& c : cases) {
      // Made anew for each row and dropped with it, so rows that are meant to fail do not fill the
      // test output.
      LogCapture quiet;
      const TokenPtr res = _parser.Evaluate(c.text, true);
      EXPECT_EQ(res->type, c.type) << NHelper::ws2s(c.text) << " gave " << NHelper::ws2s(res->ToString());
      // The number is compared only when the type is right, so a wrong type gives one clear
      // failure instead of two.
      if (res->IsNumber() && res->type == c.type) {
        EXPECT_EQ(res->number, c.number) << NHelper::ws2s(c.text);
      }
    }
  }

  // Installs itself when the fixture is built. It is declared before the parser, so it is
  // destroyed after it and stays installed for the parser's whole life.
  FakeEvalContext _context;
  Calc::VarParser _parser;
};

TEST_F(VarParserOperationTest, Arithmetic) {
  // Two INTEGER operands give an INTEGER cut towards zero: 7 / 2 is 3 and -7 / 2 is -3. The
  // remainder takes the sign of the left side, so -7 % 3 is -1. A power is cut to INTEGER even
  // with real operands: 2.5 ** 2 is 6.25 and gives 6, 2 ** 0.5 is about 1.41 and gives 1, 2 ** -1
  // is 0.5 and gives 0.
  ExpectAll({
      {L"7 / 2", TokenType::INTEGER, 3},      {L"-7 / 2", TokenType::INTEGER, -3},
      {L"7.0 / 2", TokenType::FLOAT, 3.5},    {L"7 % 3", TokenType::INTEGER, 1},
      {L"-7 % 3", TokenType::INTEGER, -1},    {L"7.5 % 2", TokenType::FLOAT, 1.5},
      {L"2 ** 10", TokenType::INTEGER, 1024}, {L"2.5 ** 2", TokenType::INTEGER, 6},
      {L"2 ** 0.5", TokenType::INTEGER, 1},   {L"2 ** -1", TokenType::INTEGER, 0},
      {L"1.5 * 2", TokenType::FLOAT, 3},      {L"-(2.5)", TokenType::FLOAT, -2.5},
      {L"+(2.5)", TokenType::FLOAT, 2.5},     {L"\"a\" + 1", TokenType::INVALID},
      {L"1 + \"a\"", TokenType::INVALID},     {L"true + 1", TokenType::INVALID},
      {L"-true", TokenType::INVALID},         {L"!1", TokenType::INVALID},
      {L"1 = 1", TokenType::INVALID},         {L"1 ! 1", TokenType::INVALID},
      {L"let + 1", TokenType::INVALID},
  });
}

// Two values combined by one operator outside an expression (an assignment's "+=", a counter's step) give what the
// expression of the two gives: type, number and text, failures included.
TEST_F(VarParserOperationTest, OneOperatorAppliedToTwoValuesGivesTheExpressionsValue) {
  struct Pair {
    Token lhs;
    Token rhs;
  };
  // Chosen to reach the special paths: mixed INTEGER and FLOAT, results beyond the 32-bit range,
  // division by zero, and types an operator does not accept.
  const std::vector<Pair> pairs = {
      {Token(5.0), Token(1.0)},
      {Token(-7.0), Token(2.0)},
      {Token(TokenType::FLOAT, 2.5), Token(2.0)},
      {Token(3.0), Token(TokenType::FLOAT, 0.25)},
      {Token(2000000000.0), Token(3.0)},
      {Token(-2000000000.0), Token(2000000000.0)},
      {Token(7.0), Token(0.0)},
      {Token(L"ab"), Token(L"cd")},
      {Token(L"ab"), Token(1.0)},
      {Token(true), Token(1.0)},
      {Token(true), Token(false)},
  };
  const std::vector<std::pair<TokenType, const wchar_t*>> operators = {
      {TokenType::PLUS, L"+"},   {TokenType::MINUS, L"-"},  {TokenType::MULTIPLY, L"*"},
      {TokenType::DIVIDE, L"/"}, {TokenType::MODULO, L"%"}, {TokenType::LESS, L"<"},
      {TokenType::EQUAL, L"=="}, {TokenType::AND, L"&&"},   {TokenType::BIT_OR, L"|"},
  };
  // Puts type, number and text into one string, so a single comparison covers all three and a
  // failure shows both sides in full.
  const auto shown = [](const Token& token) {
    return NHelper::ws2s(token.GetTypeString() + L" " + std::to_wstring(token.number) + L" " + token.literal);
  };
  LogCapture quiet;  // the failing pairs log their report
  for (const Pair& pair : pairs) {
    for (const auto& [op, spelling] : operators) {
      // ToQuotedString puts the quotes back around strings. Without them ab would be read as a
      // name and not as the text "ab".
      const tstring text = pair.lhs.ToQuotedString() + L" " + spelling + L" " + pair.rhs.ToQuotedString();
      SCOPED_TRACE(NHelper::ws2s(text));
      const TokenPtr plain = _parser.Evaluate(text, false);
      // Starts out holding a text, so a result that leaves part of the old value behind shows up
      // in the comparison.
      Token applied(L"a text the value replaces");
      const bool ok = _parser.ApplyBinaryOperator(pair.lhs, op, pair.rhs, applied);
      EXPECT_EQ(ok, plain->type != TokenType::INVALID);
      EXPECT_EQ(shown(applied), shown(*plain));
      // Read before Recount, which works the size out again. If the operator replaced the value
      // without updating its count, the two numbers would differ.
      const size_t counted = applied.CountedBytes();
      applied.Recount();
      EXPECT_EQ(applied.CountedBytes(), counted) << "the value counts the text buffer it holds";
    }
  }
}

TEST_F(VarParserOperationTest, BitwiseAndShifts) {
  // Bit by bit, 110 | 001 is 7 and 110 & 011 is 2. FLOAT operands are refused even when whole, as
  // in 6.0 & 3. Only the low five bits of a shift count are used, so 33 acts as 1 and gives 2.
  // Shifting 1 by 31 sets the sign bit, and a right shift keeps the sign: -8 >> 1 is -4.
  ExpectAll({
      {L"6 | 1", TokenType::INTEGER, 7},
      {L"6 & 3", TokenType::INTEGER, 2},
      {L"6.0 & 3", TokenType::INVALID},
      {L"1 << 33", TokenType::INTEGER, 2},
      {L"1 << 31", TokenType::INTEGER, -2147483648.0},
      {L"-8 >> 1", TokenType::INTEGER, -4},
      {L"-1 << 1", TokenType::INTEGER, -2},
  });
}

TEST_F(VarParserOperationTest, Comparisons) {
  // Order is defined for numbers only, so "<" on two strings fails. Equality accepts any of the
  // types here: values of different types are simply unequal, which is why "1" == 1 is false and
  // not an error.
  ExpectAll({
      {L"1 < 2", TokenType::BTRUE},
      {L"2 <= 2", TokenType::BTRUE},
      {L"2 > 2", TokenType::BFALSE},
      {L"3 >= 2.5", TokenType::BTRUE},
      {L"\"a\" < \"b\"", TokenType::INVALID},
      {L"0 == 0.00", TokenType::BTRUE},
      {L"0 != 0.01", TokenType::BTRUE},
      {L"\"1\" == 1", TokenType::BFALSE},
      {L"\"a\" == \"a\"", TokenType::BTRUE},
      {L"undefined == undefined", TokenType::BTRUE},
      {L"let == let", TokenType::BTRUE},
      {L"\"abc == 1", TokenType::INVALID},  // an unterminated string is the whole rest
      {L"true == true", TokenType::BTRUE},
      {L"true != false", TokenType::BTRUE},
  });
}

TEST_F(VarParserOperationTest, StringsJoinAsWritten) {
  // The operands are "a" and "b\"c". Joining drops the inner pair of quotes but leaves the escape
  // as written, so the result is again a valid quoted literal. Only ToString resolves the escape.
  const TokenPtr res = _parser.Evaluate(L"\"a\" + \"b\\\"c\"", true);
  ASSERT_EQ(res->type, TokenType::STRING);
  EXPECT_EQ(res->literal, L"\"ab\\\"c\"");
  EXPECT_EQ(res->ToString(), L"ab\"c");
}

TEST_F(VarParserOperationTest, IntegerDivisionByZeroFailsWithALogLine) {
  // Covers both operators and a zero on the left side. The INTEGER check must come before the
  // division, which is undefined behaviour in C++ for a zero divisor.
  for (const wchar_t* text : {L"1 / 0", L"1 % 0", L"0 / 0"}) {
    LogCapture log;
    EXPECT_EQ(_parser.Evaluate(text, false)->type, TokenType::INVALID) << NHelper::ws2s(text);
    if (log.Active()) {
      EXPECT_NE(log.Take().find("by zero"), std::string::npos) << NHelper::ws2s(text);
    }
  }
  // Real numbers keep the IEEE values, which compare false with everything.
  EXPECT_TRUE(std::isinf(_parser.Evaluate(L"1.0 / 0", false)->number));
  EXPECT_TRUE(std::isnan(_parser.Evaluate(L"1.0 % 0", false)->number));
  // Left to right, 0.0 / 0 gives NaN first, and NaN < 1 is then false rather than a failure.
  EXPECT_EQ(_parser.Evaluate(L"0.0 / 0 < 1", false)->type, TokenType::BFALSE);
  // The power is infinite, but as the result is an INTEGER it stops at the largest value.
  EXPECT_EQ(_parser.Evaluate(L"0 ** -1", false)->number, 2147483647);
}

TEST_F(VarParserOperationTest, IntegerOverflowStopsAtTheRangeEnds) {
  // Results are held at the nearest end of the range instead of wrapping round. The smallest value
  // is built as 0 - 2147483647 - 1, because a literal beyond the range would itself stop at
  // 2147483647. Dividing it by -1 or negating it gives 2147483648, one too many, so both stop at
  // 2147483647.
  ExpectAll({
      {L"2147483647 + 1", TokenType::INTEGER, 2147483647},
      {L"-2147483647 - 2", TokenType::INTEGER, -2147483648.0},
      {L"65536 * 65536", TokenType::INTEGER, 2147483647},
      {L"2 ** 100", TokenType::INTEGER, 2147483647},
      {L"(0 - 2147483647 - 1) / -1", TokenType::INTEGER, 2147483647},
      {L"-(0 - 2147483647 - 1)", TokenType::INTEGER, 2147483647},
  });
}

// ---- calls ----

TEST_F(VarParserOperationTest, CallsPassVariablesAsTheirOwnTokens) {
  const TokenPtr list = MakeList({Token(1.0)});
  _context.variables[L"l"] = list;
  _context.functions[L"qoPush"] = [](std::deque<TokenPtr>& args, Calc::VarParser&) {
    // args[0] is the list the variable holds, so the push is visible outside the call. The second
    // argument, 2 + 3, arrives already computed as 5.
    static_cast<Calc::ListToken&>(*args[0])._content.push_back(args[1]);
    return std::make_shared<Token>(Token::TrueToken());
  };
  EXPECT_EQ(_parser.Evaluate(L"qoPush(l, 2 + 3)", true)->type, TokenType::BTRUE);
  ASSERT_EQ(static_cast<Calc::ListToken&>(*list)._content.size(), 2u);
  EXPECT_EQ(static_cast<Calc::ListToken&>(*list)._content[1]->number, 5);
}

TEST_F(VarParserOperationTest, CallsAnsweringUndefinedOrInvalidFail) {
  _context.functions[L"qoBad"] = [](std::deque<TokenPtr>&, Calc::VarParser& caller) {
    // The function notes its own reason with the calling parser before it answers INVALID. The
    // report then lists that reason under "error info", as checked below.
    caller.PushInvalidInputError();
    return std::make_shared<Token>(Token::InvalidToken());
  };
  LogCapture log;
  EXPECT_EQ(_parser.Evaluate(L"qoBad(1)", true)->type, TokenType::INVALID);
  if (log.Active()) {
    EXPECT_NE(log.Take().find("error info: \ninvalid input"), std::string::npos);
  }
  EXPECT_EQ(_parser.Evaluate(L"qoUnknown()", false)->type, TokenType::INVALID);
  // The call did reach the context, which answered undefined for a name it does not know. So it is
  // that answer that makes the call fail, even though undefined is allowed as the value of a
  // variable.
  EXPECT_EQ(_context.calls.back(), L"qoUnknown");
}

// A plain TEST, since the fixture above would install a context just by being built.
TEST(VarParserNoContextTest, NamesAreUndefinedAndCallsFindNoFunction) {
  // Precondition for the rest: each earlier test must have put back what was installed before it.
  // With a context left over, the checks below would test something else.
  ASSERT_EQ(Calc::EvalContext::Installed(), nullptr);
  Calc::VarParser parser;
  LogCapture log;
  EXPECT_EQ(parser.Evaluate(L"x == undefined", false)->type, TokenType::BTRUE);
  EXPECT_EQ(parser.Evaluate(L"qoAnything(1)", false)->type, TokenType::INVALID);
  if (log.Active()) {
    EXPECT_NE(log.Take().find("function does not exist: 'qoAnything'"), std::string::npos);
  }
}

// ---- indexing ----

TEST_F(VarParserOperationTest, ListIndexing) {
  const TokenPtr list = MakeList({Token(10.0), Token(11.0), Token(12.0)});
  _context.variables[L"l"] = list;
  _context.variables[L"e"] = std::make_shared<Calc::ListToken>();
  // A real index is cut, not rounded: 2.9 reads element 2, which is 12.
  EXPECT_EQ(_parser.Evaluate(L"l[2.9]", false)->number, 12);
  // The element itself comes back, not a copy.
  EXPECT_EQ(_parser.Evaluate(L"l[1]", false), static_cast<Calc::ListToken&>(*list)._content[1]);
  EXPECT_EQ(_parser.Evaluate(L"l[\"1\"]", false)->type, TokenType::INVALID);

  // Starts after the earlier failing look-up, so that one's messages are not captured. Each Take
  // below then looks at the failure just before it.
  LogCapture log;
  EXPECT_EQ(_parser.Evaluate(L"l[3]", false)->type, TokenType::INVALID);
  if (log.Active()) {
    EXPECT_NE(log.Take().find("index: '3' out of range: [0, 2]"), std::string::npos);
  }
  EXPECT_EQ(_parser.Evaluate(L"e[0]", false)->type, TokenType::INVALID);
  if (log.Active()) {
    // The upper bound shown is the size less one, so an empty list reports [0, -1]. No index fits
    // that range, not even 0.
    EXPECT_NE(log.Take().find("index: '0' out of range: [0, -1]"), std::string::npos);
  }
  // An index too large for 32 bits must be refused, not wrapped round to a small number that might
  // hit an element.
  EXPECT_EQ(_parser.Evaluate(L"l[99999999999]", false)->type, TokenType::INVALID);
}

TEST_F(VarParserOperationTest, HashMapIndexing) {
  auto map = std::make_shared<Calc::HashMapToken>();
  // Keys are texts, including those that look like numbers. The real key needs all six decimals,
  // because that is how 2.5 is displayed.
  map->_content[L"key"] = Number(7);
  map->_content[L"2"] = Number(20);
  map->_content[L"2.500000"] = Number(25);
  map->_content[L"inner"] = MakeList({Token(L"deep")});
  _context.variables[L"m"] = map;
  _context.variables[L"k"] = std::make_shared<Token>(L"key");
  EXPECT_EQ(_parser.Evaluate(L"m[\"key\"]", false)->number, 7);
  EXPECT_EQ(_parser.Evaluate(L"m[k]", false)->number, 7);
  // Index groups chain: the first gives the list stored under "inner", and the second reads its
  // element 0.
  EXPECT_EQ(_parser.Evaluate(L"m[\"inner\"][0]", false)->ToString(), L"deep");
  // A number key stands for its display text, as assignments store it.
  EXPECT_EQ(_parser.Evaluate(L"m[2]", false)->number, 20);
  EXPECT_EQ(_parser.Evaluate(L"m[2.5]", false)->number, 25);
  // A missing key is undefined, not an error.
  EXPECT_EQ(_parser.Evaluate(L"m[\"nope\"]", false)->type, TokenType::undefined);
  // Because a missing key gives undefined, an expression can test whether a key is there without
  // failing.
  EXPECT_EQ(_parser.Evaluate(L"m[\"nope\"] == undefined", false)->type, TokenType::BTRUE);
  // Strings and numbers serve as keys, but a boolean is refused instead of being turned into its
  // text.
  EXPECT_EQ(_parser.Evaluate(L"m[true]", false)->type, TokenType::INVALID);
}

TEST_F(VarParserOperationTest, UndefinedNamesAreNotedButDoNotFail) {
  EXPECT_EQ(_parser.Evaluate(L"asdf == undefined", false)->type, TokenType::BTRUE);
  // The comparison succeeded, yet the note about the name is kept. Errors can therefore be filled
  // after a successful evaluation and is no sign of failure by itself.
  ASSERT_EQ(_parser.Errors().size(), 1u);
  EXPECT_EQ(_parser.Errors()[0], L"identifier: 'asdf' is undefined.");
  // A variable that holds the undefined value is noted as well.
  _context.variables[L"u"] = std::make_shared<Token>(Token::UndefinedToken());
  EXPECT_EQ(_parser.Evaluate(L"u", false)->type, TokenType::undefined);
  // Still one entry and not two: the note about asdf was cleared when this evaluation started, so
  // the single one left is about u.
  EXPECT_EQ(_parser.Errors().size(), 1u);
}

}  // namespace
