// Recorded scenarios of the NHelper text, token, time and random helpers (suite HelperTest).
#include "89.Misc/Helper.h"

#include <gtest/gtest.h>

#include "88.Managers/ParserMgr/ParseHandler.h"
#include "89.Misc/Helper_path.h"

// These checks call NHelper's text, token, time and random functions with literal input and assert
// on what comes back. The fixture is empty, so no state is shared and the cases can run in any
// order. ASSERT macros end a case at its first failure, which also guards later steps that index
// into a result. Only the quote-removal case chains calls: each unquoted text goes to the
// tokenizer, and one of the resulting tokens is unquoted next.
class HelperTest : public testing::Test {};

TEST_F(HelperTest, GetRandomVar) {
  const int low = -1;
  const int high = 4;
  const int res = NHelper::GetRandomVar(low, high);
  // The draw is random, so only the range can be checked; both bounds count as legal results.
  ASSERT_GE(res, low);
  ASSERT_LE(res, high);
}

TEST_F(HelperTest, clamp) {
  const float low = 1.f;
  const float high = 3.f;
  const float res = NHelper::clamp(3.3f, low, high);
  // The input 3.3 lies above the upper bound. This accepts any value from 1 to 3, not just the
  // bound itself.
  ASSERT_GE(res, low);
  ASSERT_LE(res, high);
}

TEST_F(HelperTest, checkStringIsNumber) {
  ASSERT_TRUE(NHelper::checkStringIsNumber(L"13"));
  ASSERT_TRUE(NHelper::checkStringIsNumber(L"+13"));
  ASSERT_TRUE(NHelper::checkStringIsNumber(L"-13"));
  ASSERT_FALSE(NHelper::checkStringIsNumber(L"+"));
  ASSERT_FALSE(NHelper::checkStringIsNumber(L"-"));
  ASSERT_FALSE(NHelper::checkStringIsNumber(L""));
  ASSERT_FALSE(NHelper::checkStringIsNumber(L"1000ups"));
  ASSERT_FALSE(NHelper::checkStringIsNumber(L"as12"));
  ASSERT_FALSE(NHelper::checkStringIsNumber(L"1..2"));
  ASSERT_FALSE(NHelper::checkStringIsNumber(L"1..2"));
  // A point with no digits after it still makes a number, while a second point does not.
  ASSERT_TRUE(NHelper::checkStringIsNumber(L"13."));
}

TEST_F(HelperTest, checkStringIsScaleToken) {
  ASSERT_TRUE(NHelper::checkStringIsScaleToken(L"13%"));
  ASSERT_FALSE(NHelper::checkStringIsScaleToken(L"13a"));
  ASSERT_FALSE(NHelper::checkStringIsScaleToken(L"13"));
}

TEST_F(HelperTest, checkStringsAreNumbers) {
  ASSERT_TRUE(NHelper::checkStringsAreNumbers({L"13"}));
  ASSERT_TRUE(NHelper::checkStringsAreNumbers({L"13.123"}));
}

TEST_F(HelperTest, checkStringsAreQuotes) {
  ASSERT_TRUE(NHelper::checkStringsAreQuotes({L"\"asdf\""}));
  ASSERT_FALSE(NHelper::checkStringsAreQuotes({L"\"asdf"}));
}

TEST_F(HelperTest, checkTokenIsBool) {
  ASSERT_TRUE(NHelper::checkTokenIsBool(L"true"));
  ASSERT_TRUE(NHelper::checkTokenIsBool(L"false"));
  ASSERT_FALSE(NHelper::checkTokenIsBool(L"True"));
}

TEST_F(HelperTest, isTrueToken) {
  ASSERT_TRUE(NHelper::isTrueToken(L"true"));
  ASSERT_FALSE(NHelper::isTrueToken(L"True"));
}

TEST_F(HelperTest, isValidFilepathFormat) { ASSERT_TRUE(NHelper::isValidFilepathFormat(L"%Y")); }

TEST_F(HelperTest, getScaleFromScaleToken) {
  // The number before the percent sign comes back undivided: 13% gives 13, not 0.13.
  ASSERT_FLOAT_EQ(NHelper::getScaleFromScaleToken(L"13%"), 13.f);
  ASSERT_FLOAT_EQ(NHelper::getScaleFromScaleToken(L"13.5%"), 13.5f);
  ASSERT_FLOAT_EQ(NHelper::getScaleFromScaleToken(L"asdf"), 0.f);
}

TEST_F(HelperTest, RemoveQuotes) {
  ASSERT_EQ(NHelper::RemoveQuotes(L"\"asdf\""), L"asdf");
  tstring result = NHelper::RemoveQuotes(LR"("A \"B \\"C C\\" B\" A")");
  // The outer quotes go and each escaped quote loses one backslash, so \" becomes a plain quote
  // and \\" becomes \". That leaves the middle part as a quoted token for the next round.
  ASSERT_EQ(result, LR"(A "B \"C C\" B" A)");
  std::vector<tstring> tokens = ParseHandler::Line2QorTokens(result);
  // The middle token is "B \"C C\" B", held together by its quotes. Checking the count first keeps
  // tokens[1] within range.
  ASSERT_EQ(tokens.size(), 3u);
  result = NHelper::RemoveQuotes(tokens[1]);
  ASSERT_EQ(result, LR"(B "C C" B)");
  tokens = ParseHandler::Line2QorTokens(result);
  ASSERT_EQ(tokens.size(), 3u);
  result = NHelper::RemoveQuotes(tokens[1]);
  ASSERT_EQ(result, L"C C");
  tokens = ParseHandler::Line2QorTokens(result);
  // With the last quotes gone, nothing holds C C together and the blank splits it in two.
  ASSERT_EQ(tokens.size(), 2u);
}

TEST_F(HelperTest, AddQuotes) {
  const tstring message = L"fufu";
  ASSERT_EQ(NHelper::AddQuotes(message), L"\"" + message + L"\"");
}

TEST_F(HelperTest, strContainsStrAtStart) { ASSERT_TRUE(NHelper::strContainsStrAtStart(L"asdf", L"as")); }

TEST_F(HelperTest, strContainsStrAtEnd) { ASSERT_TRUE(NHelper::strContainsStrAtEnd(L"asdf", L"df")); }

TEST_F(HelperTest, firstCharInLine) { ASSERT_EQ(NHelper::firstCharInLine(L"%Y"), L'%'); }

TEST_F(HelperTest, trim) {
  ASSERT_EQ(NHelper::trim(L"  "), L"");
  ASSERT_EQ(NHelper::trim(L""), L"");
  ASSERT_EQ(NHelper::trim(L" asdf  "), L"asdf");
  ASSERT_EQ(NHelper::trim(L" as  df  "), L"as  df");
  ASSERT_EQ(NHelper::trim(L" as  df"), L"as  df");
}

TEST_F(HelperTest, getTime) {
  ASSERT_NE(NHelper::getTime(L"%Y"), L"");
  ASSERT_EQ(NHelper::getTime(L"%"), L"%");
}

TEST_F(HelperTest, pad_string_to_match_string_length) {
  ASSERT_EQ(NHelper::pad_string_to_match_string_length("asdf", "123456789"), "asdf     ");
  // Text already longer than the reference is returned whole, never cut.
  ASSERT_EQ(NHelper::pad_string_to_match_string_length("asdf123456789", "123456789"), "asdf123456789");
}
