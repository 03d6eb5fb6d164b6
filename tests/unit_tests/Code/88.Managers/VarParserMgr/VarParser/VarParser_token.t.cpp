// Checks of the script values: construction, literal-text conversion, display texts, number access,
// the three equality rules and deep copies.
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Code/88.Managers/VarParserMgr/VarParser/FakeEvalContext.h"

namespace {

using namespace varparser_checks;

// Both hooks are empty and only NumTypeToken uses this fixture. The CalcTokenTest cases are plain
// TEST cases, because building and comparing tokens needs no shared set-up.
class VarParserTokenTest : public testing::Test {
 protected:
  void SetUp() override {}
  void TearDown() override {}
};

TEST_F(VarParserTokenTest, NumTypeToken) {
  Calc::Token token(Calc::TokenType::INTEGER, std::stod("0.0"));
  ASSERT_EQ(token.type, Calc::TokenType::INTEGER);
  ASSERT_FLOAT_EQ(static_cast<float>(token.number), 0.f);
}

// ---- construction ----

struct NumberCase {
  // `value` goes into the constructor and `number` is what the token must hold. The two differ
  // only where a whole value is cut to the 32-bit range, as 3e9 is.
  double value;
  TokenType type;
  double number;
};

// The one-argument constructor picks the type from the value itself: 3.0 has no fraction and
// becomes INTEGER, while 2.5 stays FLOAT. Infinity must stay FLOAT, not stop at the integer limit.
// Exact comparison works here because each value in the table has an exact double form.
TEST(CalcTokenTest, NumberConstructorChoosesIntegerForWholeValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const NumberCase cases[] = {
      {3.0, TokenType::INTEGER, 3},
      {2.5, TokenType::FLOAT, 2.5},
      {-0.5, TokenType::FLOAT, -0.5},
      {-12.0, TokenType::INTEGER, -12},
      {inf, TokenType::FLOAT, inf},
      // Whole values beyond 32 bits stop at the ends of the range.
      {3e9, TokenType::INTEGER, 2147483647},
      {-3e9, TokenType::INTEGER, -2147483648.0},
  };
  for (const NumberCase& c : cases) {
    const Token token(c.value);
    EXPECT_EQ(token.type, c.type) << c.value;
    EXPECT_EQ(token.number, c.number) << c.value;
    EXPECT_TRUE(token.literal.empty());
  }
  // NaN is unequal to itself, so it cannot go in the table, where the check on `number` would
  // fail. Only the type is checked.
  const Token nan(std::nan(""));
  EXPECT_EQ(nan.type, TokenType::FLOAT);
}

// An explicit INTEGER type cuts toward zero, so -2.9 gives -2 and not -3. NaN becomes 0 and 1e12
// stops at 2147483647; a plain cast of either to int would be undefined behaviour. An explicit
// FLOAT type is kept even for the whole value 5.0, which the one-argument constructor would turn
// into INTEGER.
TEST(CalcTokenTest, TypedNumberConstructorKeepsTypeAndTruncatesIntegers) {
  EXPECT_EQ(Token(TokenType::INTEGER, 2.9).number, 2);
  EXPECT_EQ(Token(TokenType::INTEGER, -2.9).number, -2);
  EXPECT_EQ(Token(TokenType::INTEGER, std::nan("")).number, 0);
  EXPECT_EQ(Token(TokenType::INTEGER, 1e12).number, 2147483647);
  const Token real(TokenType::FLOAT, 5.0);
  EXPECT_EQ(real.type, TokenType::FLOAT);
  EXPECT_EQ(real.number, 5.0);
}

TEST(CalcTokenTest, FactoriesAndTextConstructor) {
  EXPECT_TRUE(Token(true).IsEqual(Token::TrueToken()));
  EXPECT_TRUE(Token(false).IsEqual(Token::FalseToken()));
  EXPECT_EQ(Token::TrueToken().literal, L"true");
  EXPECT_EQ(Token::FalseToken().literal, L"false");
  EXPECT_EQ(Token::UndefinedToken().type, TokenType::undefined);
  EXPECT_EQ(Token::UndefinedToken().literal, L"undefined");
  EXPECT_EQ(Token::InvalidToken().literal, L"invalid");
  EXPECT_EQ(Token::BlankToken().type, TokenType::BLANK);
  EXPECT_TRUE(Token::BlankToken().literal.empty());
  EXPECT_EQ(Calc::ListToken().literal, L"LIST");
  EXPECT_EQ(Calc::HashMapToken().literal, L"HASH_MAP");

  // The literal of a STRING token includes its quotes. ToString takes them off, so code that reads
  // `literal` directly gets two characters more than the text.
  const Token text(L"abc");
  EXPECT_EQ(text.type, TokenType::STRING);
  EXPECT_EQ(text.literal, L"\"abc\"");
  EXPECT_EQ(text.ToString(), L"abc");
  EXPECT_EQ(text.ToQuotedString(), L"\"abc\"");
}

// Variables loaded from saved data carry their type as a number, so a new enumerator put in the
// middle would change the meaning of existing data.
TEST(CalcTokenTest, TypeNumbersAreStable) {
  EXPECT_EQ(static_cast<int>(TokenType::undefined), 0);
  EXPECT_EQ(static_cast<int>(TokenType::INTEGER), 4);
  EXPECT_EQ(static_cast<int>(TokenType::LIST), 9);
  EXPECT_EQ(static_cast<int>(TokenType::HASH_MAP), 10);
  EXPECT_EQ(static_cast<int>(TokenType::LET), 45);
  EXPECT_EQ(static_cast<int>(TokenType::BTRUE), 46);
  EXPECT_EQ(static_cast<int>(TokenType::BFALSE), 47);
}

// ---- literal text ----

struct Str2TokenCase {
  const wchar_t* text;
  TokenType type;
  double number;
  // Empty for numbers and blanks, which carry no text; strings keep their quotes and escapes.
  const wchar_t* literal;
  // Whether the conversion must write its failure line to the log. An INVALID result alone does
  // not imply it: an unclosed quote fails silently, an unknown word does not.
  bool logs;
};

// Surrounding spaces are ignored and "5.0" counts as a whole number, so it reads as INTEGER. The
// expected value for "1.1" is written as 1.1f widened to double, because the stored number has
// only single precision and would not equal the double 1.1. Keywords are case-sensitive: "True" is
// refused.
TEST(CalcTokenTest, Str2TokenReadsValues) {
  const Str2TokenCase cases[] = {
      {L" 5 ", TokenType::INTEGER, 5, L"", false},
      {L"5.0", TokenType::INTEGER, 5, L"", false},
      {L"-7", TokenType::INTEGER, -7, L"", false},
      {L"1.1", TokenType::FLOAT, static_cast<double>(1.1f), L"", false},
      {L"", TokenType::BLANK, 0, L"", false},
      {L"   ", TokenType::BLANK, 0, L"", false},
      {L"\"a\"", TokenType::STRING, 0, L"\"a\"", false},
      {L"\"a\\\"b\"", TokenType::STRING, 0, L"\"a\\\"b\"", false},
      {L"\"", TokenType::INVALID, 0, L"invalid", false},
      {L"\"abc", TokenType::INVALID, 0, L"invalid", false},
      {L"true", TokenType::BTRUE, 0, L"true", false},
      {L"false", TokenType::BFALSE, 0, L"false", false},
      {L"undefined", TokenType::undefined, 0, L"undefined", false},
      {L"True", TokenType::INVALID, 0, L"invalid", true},
      {L"abc", TokenType::INVALID, 0, L"invalid", true},
      {L"invalid", TokenType::INVALID, 0, L"invalid", true},
      {L"123456789", TokenType::INVALID, 0, L"invalid", true},
  };
  for (const Str2TokenCase& c : cases) {
    // Must exist before Str2Token runs, or the failure line would be missed.
    LogCapture log;
    const Token token = Token::Str2Token(c.text);
    EXPECT_EQ(token.type, c.type) << NHelper::ws2s(c.text);
    EXPECT_EQ(token.number, c.number) << NHelper::ws2s(c.text);
    EXPECT_EQ(token.literal, c.literal) << NHelper::ws2s(c.text);
    // Without an active capture there is nothing to search, so the case ends with the value checks
    // above.
    if (!log.Active()) continue;
    const std::string logged = log.Take();
    const std::string expected = "Calc::Token::Str2Token failed for: '" + NHelper::ws2s(c.text) + "'";
    // Comparing the two booleans checks both directions: the line must appear when `logs` is true
    // and must be absent when it is false.
    EXPECT_EQ(logged.find(expected) != std::string::npos, c.logs) << NHelper::ws2s(c.text) << ": " << logged;
  }
}

// ---- display ----

TEST(CalcTokenTest, ToStringOfEachKind) {
  EXPECT_EQ(Token(8.5).ToString(), L"8.500000");
  EXPECT_EQ(Token(-3.0).ToString(), L"-3");
  EXPECT_EQ(Token::BlankToken().ToString(), L"");
  EXPECT_EQ(Token::TrueToken().ToString(), L"true");
  EXPECT_EQ(Token(TokenType::PLUS, L"+").ToString(), L"+");
  EXPECT_EQ(Calc::ListToken().ToString(), L"LIST");
  // An escaped quote comes back plain, and quoted again without its escape.
  const Token escaped(TokenType::STRING, L"\"a\\\"b\"");
  EXPECT_EQ(escaped.ToString(), L"a\"b");
  EXPECT_EQ(escaped.ToQuotedString(), L"\"a\"b\"");
  // Quotes are added to strings only; a number reads the same through both methods.
  EXPECT_EQ(Token(3.0).ToQuotedString(), L"3");
}

// Only value types have a name of their own here; an operator token such as PLUS reads as "other".
TEST(CalcTokenTest, TypeStrings) {
  EXPECT_EQ(Token(TokenType::PLUS, L"+").GetTypeString(), L"other");
  EXPECT_EQ(Token::FalseToken().GetTypeString(), L"BFALSE");
  EXPECT_EQ(Token(2.5).GetTypeString(), L"NUMBER (FLOAT)");
  EXPECT_EQ(Token(2.0).GetTypeString(), L"NUMBER (INTEGER)");
  EXPECT_EQ(Token::UndefinedToken().GetTypeString(), L"UNDEFINED");
  EXPECT_EQ(Calc::HashMapToken().GetTypeString(), L"HASH_MAP");
}

// ---- numbers ----

TEST(CalcTokenTest, NumberAccessOnWrongTypesGivesZero) {
  // GetInteger does not round a FLOAT: 2.5 gives 0, not 2. GetNumber does not parse text either,
  // so the string "5" gives 0. Since 0 is also a valid value, a caller has to check the type
  // first.
  EXPECT_EQ(Token(2.5).GetNumber(), 2.5);
  EXPECT_EQ(Token(7.0).GetInteger(), 7);
  EXPECT_EQ(Token(2.5).GetInteger(), 0);
  EXPECT_EQ(Token(L"5").GetNumber(), 0);
  EXPECT_EQ(Token(2.0).CommonNumberType(Token(1.5)), TokenType::FLOAT);
  EXPECT_EQ(Token(2.0).CommonNumberType(Token(1.0)), TokenType::INTEGER);
}

// ---- equality and copies ----

TEST(CalcTokenTest, EqualityRules) {
  // ValueEquals compares INTEGER and FLOAT by number alone, while IsEqual also needs the same
  // type; Token(0.0) is INTEGER, so it fails against a FLOAT zero.
  EXPECT_TRUE(Token(0.0).ValueEquals(Token(TokenType::FLOAT, 0.0)));
  EXPECT_FALSE(Token(0.0).IsEqual(Token(TokenType::FLOAT, 0.0)));
  EXPECT_FALSE(Token(std::nan("")).IsEqual(Token(std::nan(""))));
  EXPECT_FALSE(Token(L"1").ValueEquals(Token(1.0)));
  EXPECT_TRUE(Token::UndefinedToken().ValueEquals(Token::UndefinedToken()));

  const TokenPtr a = MakeList({Token(3.0), Token(L"x")});
  const TokenPtr b = MakeList({Token(4.0)});
  // ValueEquals does not look inside lists: [3, "x"] and [4] count as equal although their lengths
  // differ. Use IsEqual to compare contents.
  EXPECT_TRUE(a->ValueEquals(*b));
  EXPECT_FALSE(a->IsEqual(*b));

  // True and false have different type numbers, 46 and 47, but count as one type. INTEGER and
  // FLOAT do not.
  EXPECT_TRUE(Token::TrueToken().IsSameType(Token::FalseToken()));
  EXPECT_FALSE(Token(1.0).IsSameType(Token(1.5)));
}

TEST(CalcTokenTest, CloneIsDeep) {
  const TokenPtr list = MakeList({Token(3.0), Token(L"s")});
  std::shared_ptr<Token> copy = list->Clone();
  EXPECT_TRUE(list->IsEqual(*copy));
  // Writes through the copy's element. Had Clone copied only the pointers, the original list would
  // also read 9 on the next line.
  static_cast<Calc::ListToken&>(*copy)._content[0]->number = 9;
  EXPECT_EQ(static_cast<Calc::ListToken&>(*list)._content[0]->number, 3);
  EXPECT_FALSE(list->IsEqual(*copy));

  Calc::HashMapToken map;
  // The map shares the `list` token instead of owning a copy, so this checks that Clone goes down
  // two levels, through the map and then the list inside it.
  map._content[L"k"] = list;
  std::shared_ptr<Token> map_copy = map.Clone();
  EXPECT_TRUE(map.IsEqual(*map_copy));
  auto& copied_list = static_cast<Calc::ListToken&>(*static_cast<Calc::HashMapToken&>(*map_copy)._content[L"k"]);
  copied_list._content.pop_back();
  EXPECT_EQ(static_cast<Calc::ListToken&>(*list)._content.size(), 2u);
  EXPECT_FALSE(map.IsEqual(*map_copy));

  Calc::HashMapToken other;
  // Same value under another key: the maps hold the very same list token, yet "k" against "j" is
  // enough to make them unequal.
  other._content[L"j"] = list;
  EXPECT_FALSE(map.IsEqual(other));
}

}  // namespace
