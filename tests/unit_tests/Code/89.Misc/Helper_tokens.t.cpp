// Case tables of the NHelper token checks: numbers, scale tokens, booleans, quotes, token positions,
// command-word suffixes and colours read from tokens.
#include <gtest/gtest.h>

#include "89.Misc/Helper.h"
#include "Code/90.Utility/Math/ColourPrinter.h"

// These tables pin down which script tokens NHelper accepts as numbers, percentages, booleans and
// quoted text, and how it reads colours from them. The single-token checks come first, then the
// versions that take a token list and positions, which must also reject positions outside the
// list. The colour table comes last and covers both the hex and the separate-number form. The
// cases share no state, and most failure messages carry the token text converted to UTF-8.
TEST(HelperTokens, NumberTable) {
  struct Case {
    tstring text;
    bool number;
  };
  // At most eight digits may stand before the point: 12345678 passes and 123456789 fails, while
  // nine decimals are accepted. A digit is required before the point, one sign is allowed, and
  // blanks, exponents and full-width digits are refused.
  const Case cases[] = {
      {L"13", true},       {L"+13", true},        {L"-13", true},      {L"13.", true},
      {L"13.123", true},   {L"0", true},          {L"12345678", true}, {L"12345678.123456789", true},
      {L"-0.5", true},     {L"+", false},         {L"-", false},       {L"", false},
      {L"1000ups", false}, {L"as12", false},      {L"1..2", false},    {L".5", false},
      {L"1e5", false},     {L"123456789", false}, {L" 13", false},     {L"13 ", false},
      {L"1,000", false},   {L"--1", false},       {L"+-1", false},     {L"\uff11", false},  // full-width 1
  };
  for (const Case& c : cases) EXPECT_EQ(NHelper::checkStringIsNumber(c.text), c.number) << NHelper::ws2s(c.text);
}

TEST(HelperTokens, ScaleTokenTable) {
  EXPECT_TRUE(NHelper::checkStringIsScaleToken(L"13%"));
  EXPECT_TRUE(NHelper::checkStringIsScaleToken(L"-2.5%"));
  EXPECT_FALSE(NHelper::checkStringIsScaleToken(L"13a"));
  EXPECT_FALSE(NHelper::checkStringIsScaleToken(L"13"));
  EXPECT_FALSE(NHelper::checkStringIsScaleToken(L"%"));
  EXPECT_FALSE(NHelper::checkStringIsScaleToken(L"13%%"));
  EXPECT_FLOAT_EQ(NHelper::getScaleFromScaleToken(L"13%"), 13.f);
  EXPECT_FLOAT_EQ(NHelper::getScaleFromScaleToken(L"13.5%"), 13.5f);
  EXPECT_FLOAT_EQ(NHelper::getScaleFromScaleToken(L"+50%"), 50.f);
  // The sign is kept, so a scale can be negative.
  EXPECT_FLOAT_EQ(NHelper::getScaleFromScaleToken(L"-25%"), -25.f);
  EXPECT_FLOAT_EQ(NHelper::getScaleFromScaleToken(L"asdf"), 0.f);
}

TEST(HelperTokens, SequencesAndBooleans) {
  // An empty list passes, as it holds no token that could fail.
  EXPECT_TRUE(NHelper::checkStringsAreNumbers({}));
  EXPECT_FALSE(NHelper::checkStringsAreNumbers({L"1", L""}));
  // A lone quote both starts and ends with a quote character, which is enough for this check; the
  // position-based checks refuse the same token.
  EXPECT_TRUE(NHelper::checkStringsAreQuotes({L"\""}));
  EXPECT_FALSE(NHelper::checkStringsAreQuotes({L""}));
  EXPECT_TRUE(NHelper::checkStringsAreQuotes({}));
  EXPECT_TRUE(NHelper::checkTokenIsBool(L"false"));
  EXPECT_FALSE(NHelper::checkTokenIsBool(L"TRUE"));
  EXPECT_FALSE(NHelper::checkTokenIsBool(L"1"));
  EXPECT_FALSE(NHelper::isTrueToken(L"false"));
  // The empty token is skipped and the first number is at index 2. When there is none, the result
  // is -1.
  EXPECT_EQ(NHelper::findFirstNumberIndex({L"a", L"", L"7", L"8"}), 2);
  EXPECT_EQ(NHelper::findFirstNumberIndex({L"a"}), -1);
  EXPECT_EQ(NHelper::findFirstNumberIndex({}), -1);
}

TEST(HelperTokens, PositionsOutsideTheTokensFail) {
  // Six tokens, so the valid positions are 0 to 5.
  const std::vector<tstring> tokens = {L"cmd", L"10", L"\"", L"\"x\"", L"true", L"50%"};
  EXPECT_TRUE(NHelper::checkTokensAreNumbers(tokens, {}));
  EXPECT_TRUE(NHelper::checkTokensAreNumbers(tokens, {1}));
  EXPECT_FALSE(NHelper::checkTokensAreNumbers(tokens, {1, 6}));  // 6 is the token count
  EXPECT_FALSE(NHelper::checkTokensAreNumbers(tokens, {-1}));
  EXPECT_FALSE(NHelper::checkTokensAreNumbers(tokens, {0}));
  EXPECT_FALSE(NHelper::checkTokensAreQuotes(tokens, {2}));  // a lone quote is no quoted token
  EXPECT_TRUE(NHelper::checkStringsAreQuotes({tokens[2]}));
  EXPECT_TRUE(NHelper::checkTokensAreQuotes(tokens, {3}));
  EXPECT_TRUE(NHelper::checkTokensAreBool(tokens, {4}));
  EXPECT_FALSE(NHelper::checkTokensAreBool(tokens, {4, 1}));
  EXPECT_TRUE(NHelper::checkTokensAreScaleTokens(tokens, {5}));
  EXPECT_FALSE(NHelper::checkTokensAreScaleTokens(tokens, {1}));
  EXPECT_FALSE(NHelper::checkTokensAreNumbers({L""}, {0}));  // an empty token is no number
  // When positions are given, this function refuses the lone quote that it accepts above in a
  // plain list.
  EXPECT_FALSE(NHelper::checkStringsAreQuotes(tokens, {2}));
}

TEST(HelperTokens, CommandWordSuffixes) {
  EXPECT_TRUE(NHelper::endsWithZero(L"bg0"));
  EXPECT_FALSE(NHelper::endsWithZero(L"bg"));
  // Empty text gives false, so there is no last character to look at.
  EXPECT_FALSE(NHelper::endsWithZero(L""));
  EXPECT_TRUE(NHelper::endsWithTwo(L"move2"));
  EXPECT_FALSE(NHelper::endsWithTwo(L""));
  EXPECT_TRUE(NHelper::strEndsWith0(L"se0"));
  EXPECT_TRUE(NHelper::strEndsWith2(L"zoom2"));
}

TEST(HelperTokens, ColourFromTokensTable) {
  using CoreMath::Colour;
  struct Case {
    std::vector<tstring> tokens;
    int position;
    bool from_hex;
    Colour colour;
    bool failed;
  };
  // Hex digits are read up to the first invalid one: #12ZZZZ yields 0x12, which lands in the
  // lowest colour byte as blue 18. #GGGGGG yields no digits and fails, yet still counts as hex,
  // while #FFF is too short to count. Separate numbers are cut to whole ones, 12.7 to 12, and are
  // not limited to 0 to 255. Alpha is 255 unless a valid fourth value is given. Failures return
  // white.
  const Case cases[] = {
      {{L"c", L"#FF8000"}, 1, true, {255, 128, 0, 255}, false},
      {{L"c", L"#ff800080"}, 1, true, {255, 128, 0, 128}, false},
      {{L"c", L"#GGGGGG"}, 1, true, Colour::White, true},
      {{L"c", L"#12ZZZZ"}, 1, true, {0, 0, 18, 255}, false},
      {{L"c", L"#FFF"}, 1, false, Colour::White, true},
      {{L"c", L"10", L"20", L"30"}, 1, false, {10, 20, 30, 255}, false},
      {{L"c", L"10", L"20", L"30", L"40"}, 1, false, {10, 20, 30, 40}, false},
      {{L"c", L"10", L"20", L"30", L"x"}, 1, false, {10, 20, 30, 255}, false},
      {{L"c", L"300", L"0", L"0"}, 1, false, {300, 0, 0, 255}, false},
      {{L"c", L"12.7", L"-3", L"+4"}, 1, false, {12, -3, 4, 255}, false},
      {{L"c", L"10", L"20"}, 1, false, Colour::White, true},
      {{L"c", L"10", L"20", L"30"}, 4, false, Colour::White, true},
      {{L"c", L"10", L"20", L"30"}, -1, false, Colour::White, true},
  };
  for (const Case& c : cases) {
    // The position is where the colour starts. The table also passes 4, which equals the token
    // count, and -1; both must report failure.
    const NHelper::ColourFromTokens result = NHelper::getColourFromTokens(c.tokens, c.position);
    const std::string label = NHelper::ws2s(NHelper::joinWithSpaces(c.tokens));
    EXPECT_EQ(result.fromHex, c.from_hex) << label;
    EXPECT_EQ(result.parsedColour, c.colour) << label;
    EXPECT_EQ(result.parseFailed, c.failed) << label;
  }
}
