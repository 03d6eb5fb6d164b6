// Recorded scenarios of the math and string functions (suites VarParserFuncsMathTest, VarParserFuncsStringTest).
#include <gtest/gtest.h>

#include <memory>

#include "88.Managers/VarParserMgr/VarParser/VarParser.h"
#include "89.Misc/Helper.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using Calc::TokenType;

// Math and string functions of the script language are evaluated as text, and the resulting tokens
// are compared with known answers. Numeric results pass through two macros, one for a fixed value
// and one for a range, the latter needed because random draws have no fixed result. The string
// tests run tables of expression and expected result through a loop, with the expression added to
// the type check's failure message.
class VarParserFuncsMathTest : public ObjCreationFixture {
 protected:
  Calc::VarParser _varparser;
};

// TEST_F takes the suite name from the fixture type, so the string tests need a type of their own
// to form a separate suite.
class VarParserFuncsStringTest : public ObjCreationFixture {
 protected:
  Calc::VarParser _varparser;
};

// A macro and not a function, so that a failure shows the line of the test and the ASSERT leaves
// the test itself; the lines after a failed check do not run. The do/while makes it a single
// statement. ASSERT_FLOAT_EQ allows a difference of 4 units in the last place.
#define EXPECT_NUMBER_NEAR(text, value)                         \
  do {                                                          \
    const auto res_ = _varparser.Evaluate(text, true);          \
    ASSERT_TRUE(res_->IsNumber()) << NHelper::ws2s(text);       \
    ASSERT_FLOAT_EQ(static_cast<float>(res_->number), (value)); \
  } while (0)

// Both bounds belong to the range, so a draw equal to low or high passes.
#define EXPECT_NUMBER_IN(text, low, high)                 \
  do {                                                    \
    const auto res_ = _varparser.Evaluate(text, true);    \
    ASSERT_TRUE(res_->IsNumber()) << NHelper::ws2s(text); \
    ASSERT_LE(res_->number, (high));                      \
    ASSERT_GE(res_->number, (low));                       \
  } while (0)

TEST_F(VarParserFuncsMathTest, Functions_qoMath_abs) {
  EXPECT_NUMBER_NEAR(L"qoMath::abs(3)", 3.f);
  EXPECT_NUMBER_NEAR(L"qoMath::abs(-3)", 3.f);
  EXPECT_NUMBER_NEAR(L"qoMath::abs(-3.145)", 3.145f);
}

TEST_F(VarParserFuncsMathTest, Functions_qoMath_radian_degree_conversion) {
  EXPECT_NUMBER_NEAR(L"qoMath::deg(qoMath::pi())", 180.f);
  // Compared with the script's own pi() and not with a written constant. The argument is a whole
  // number, yet the result must be FLOAT.
  const auto rad = _varparser.Evaluate(L"qoMath::rad(180)", true);
  ASSERT_EQ(rad->type, TokenType::FLOAT);
  const auto pi = _varparser.Evaluate(L"qoMath::pi()", true);
  ASSERT_EQ(pi->type, TokenType::FLOAT);
  ASSERT_FLOAT_EQ(static_cast<float>(rad->number), static_cast<float>(pi->number));
}

TEST_F(VarParserFuncsMathTest, Functions_qoMath_sqrt) {
  EXPECT_NUMBER_NEAR(L"qoMath::sqrt(9)", 3.f);
  EXPECT_NUMBER_NEAR(L"qoMath::sqrt(4)", 2.f);
}

TEST_F(VarParserFuncsMathTest, Functions_qoMath_trigonometry) {
  EXPECT_NUMBER_NEAR(L"qoMath::sin(0)", 0.f);
  EXPECT_NUMBER_NEAR(L"qoMath::sin(qoMath::pi() / 6)", 0.5f);
  EXPECT_NUMBER_NEAR(L"qoMath::sin(qoMath::pi() / 2)", 1.f);
  EXPECT_NUMBER_NEAR(L"qoMath::cos(0)", 1.f);
  EXPECT_NUMBER_NEAR(L"qoMath::cos(qoMath::pi() / 3)", 0.5f);
  // In floating point pi / 2 is not exact, so the cosine comes out as a tiny number and not 0.
  // ASSERT_FLOAT_EQ against 0 leaves almost no tolerance, so the type alone is checked.
  ASSERT_TRUE(_varparser.Evaluate(L"qoMath::cos(qoMath::pi() / 2)", true)->IsNumber());
  EXPECT_NUMBER_NEAR(L"qoMath::tan(0)", 0.f);
}

TEST_F(VarParserFuncsMathTest, Functions_qoMinMax) {
  EXPECT_NUMBER_NEAR(L"qoMin(-1)", -1.f);
  EXPECT_NUMBER_NEAR(L"qoMin(0, -1)", -1.f);
  EXPECT_NUMBER_NEAR(L"qoMin(3, 5, 7)", 3.f);
  EXPECT_NUMBER_NEAR(L"qoMax(3, 7, 5)", 7.f);
}

TEST_F(VarParserFuncsMathTest, Functions_qoRandom) {
  // The drawn number lies between the arguments, ends included. The next lines carry the range
  // through arithmetic: times 3 gives 9 to 15, plus 15 gives 24 to 30. In the last, the arguments
  // are computed before the draw: 5 to 8.
  EXPECT_NUMBER_IN(L"qoRandom(3, 5)", 3, 5);
  EXPECT_NUMBER_IN(L"qoRandom(3, 5) * 3", 9, 15);
  EXPECT_NUMBER_IN(L"(qoRandom(3, 5) * 3) + 15", 24, 30);
  EXPECT_NUMBER_IN(L"qoRandom(3 + 2, 5 + 3)", 5, 8);
}

TEST_F(VarParserFuncsMathTest, Functions_qoRoundToInteger) { EXPECT_NUMBER_NEAR(L"qoRoundToInteger(3.12)", 3.f); }

TEST_F(VarParserFuncsStringTest, Functions_qoSubstring) {
  // The arguments after the text are start and length; length 0 gives an empty string. The doubled
  // backslash in C++ puts a backslash and an n into the script, and that pair counts as one
  // character: start 1, length 1 in a\na yields the whole \n.
  const struct {
    const wchar_t* text;
    const wchar_t* result;
  } steps[] = {
      {L"qoSubstring(\"asdf2\", 0, 1)", L"a"},         {L"qoSubstring(\"asdf2\", 1, 1)", L"s"},
      {L"qoSubstring(\"asdf2\", 0, 0)", L""},          {L"qoSubstring(\"a\\na\", 1, 1)", L"\\n"},
      {L"qoSubstring(\"a\\n\\na\", 1, 2)", L"\\n\\n"},
  };
  for (const auto& step : steps) {
    const auto res = _varparser.Evaluate(step.text, true);
    ASSERT_EQ(res->type, TokenType::STRING) << NHelper::ws2s(step.text);
    ASSERT_EQ(NHelper::RemoveQuotes(res->literal), step.result);
  }
}

TEST_F(VarParserFuncsStringTest, Functions_qoSubstringCount) {
  // Occurrences may overlap, so the search moves on from the start of a match, not from its end:
  // aa is found in aaaa at 0, 1 and 2, and aab in aabaabaaab at 0, 3 and 7. A part longer than the
  // text counts 0.
  const struct {
    const wchar_t* text;
    int count;
  } steps[] = {
      {L"qoSubstringCount(\"asdf2\", \"as\")", 1},
      {L"qoSubstringCount(\"asdfas2\", \"as\")", 2},
      {L"qoSubstringCount(\"\\n\\n\", \"\\n\")", 2},
      {L"qoSubstringCount(\"\\n\\nas\\n\", \"\\n\")", 3},
      // Overlapping occurrences, parts that repeat their own start, and near misses.
      {L"qoSubstringCount(\"aaaa\", \"aa\")", 3},
      {L"qoSubstringCount(\"ababa\", \"aba\")", 2},
      {L"qoSubstringCount(\"aabaabaaab\", \"aab\")", 3},
      {L"qoSubstringCount(\"abcabdabcabc\", \"abcabc\")", 1},
      {L"qoSubstringCount(\"abab\", \"abb\")", 0},
      {L"qoSubstringCount(\"ab\", \"abc\")", 0},
  };
  for (const auto& step : steps) {
    const auto res = _varparser.Evaluate(step.text, true);
    ASSERT_EQ(res->type, TokenType::INTEGER) << NHelper::ws2s(step.text);
    ASSERT_EQ(res->GetInteger(), step.count);
  }
}

}  // namespace
