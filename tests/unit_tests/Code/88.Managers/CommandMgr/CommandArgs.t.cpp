// Checks of CommandHelper's argument readers: how each reading takes a word, one table of words for all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "88.Managers/CommandMgr/CommandHelper.h"
#include "89.Misc/Helper.h"

namespace corvane_command_test {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(CommandArgsTest, EveryReaderTakesAWordByOneRule) {
  struct Case {
    const wchar_t* word;
    bool is_number;
    double number;
    float floored;
    int32_t integer_part;
    int32_t leading_int;
  };
  for (const Case& c : std::vector<Case>{
           {L"12", true, 12.0, 12.0f, 12, 12},
           {L"+5", true, 5.0, 5.0f, 5, 5},
           {L"12.7", true, 12.7, 12.0f, 12, 12},
           {L"-12.7", true, -12.7, -13.0f, -12, -12},
           {L"-0.5", true, -0.5, -1.0f, 0, 0},
           {L"-0", true, -0.0, -0.0f, 0, 0},
           {L"12345678", true, 12345678.0, 12345678.0f, 12345678, 12345678},
           // An exponent is part of a decimal number and not of a leading integer.
           {L"1e3", false, 1000.0, 1000.0f, 1000, 1},
           {L"2.5e1", false, 25.0, 25.0f, 25, 2},
           // Whole numbers past the int range are held at its bounds.
           {L"2147483647", false, 2147483647.0, 2147483648.0f, kMax, kMax},
           {L"2147483648", false, 2147483648.0, 2147483648.0f, kMax, kMax},
           {L"-2147483649", false, -2147483649.0, -2147483648.0f, kMin, kMin},
           {L"99999999999999999999", false, 1e20, 1e20f, kMax, kMax},
           {L"inf", false, kInf, std::numeric_limits<float>::infinity(), kMax, 0},
           // A word reads as the number it begins with, and as 0 when it begins with none.
           {L"12abc", false, 12.0, 12.0f, 12, 12},
           {L"", false, 0.0, 0.0f, 0, 0},
           {L"abc", false, 0.0, 0.0f, 0, 0},
           {L"nan", false, 0.0, 0.0f, 0, 0},
           {L"\"7\"", false, 0.0, 0.0f, 0, 0},
       }) {
    const tstring word = c.word;
    SCOPED_TRACE(testing::Message() << "word: \"" << NHelper::ws2s(word) << "\"");
    EXPECT_EQ(CommandHelper::IsNumberAt(std::vector<tstring>{word}, 0), c.is_number);
    EXPECT_EQ(CommandHelper::NumberArg(word), c.number);
    EXPECT_EQ(std::signbit(CommandHelper::NumberArg(word)), std::signbit(c.number));
    EXPECT_EQ(CommandHelper::FloatArg(word), static_cast<float>(c.number));
    EXPECT_EQ(CommandHelper::FlooredArg(word), c.floored);
    EXPECT_EQ(CommandHelper::IntArg(word), c.integer_part);
    EXPECT_EQ(CommandHelper::LeadingIntArg(word), c.leading_int);
  }
}

TEST(CommandArgsTest, IndexedReadersReadTheTokenAtTheIndex) {
  const std::vector<tstring> tokens{L"cmd", L"3.5", L"-2.5"};
  EXPECT_EQ(CommandHelper::FloatAt(tokens, 1), 3.5f);
  EXPECT_EQ(CommandHelper::IntAt(tokens, 2), -2);
  EXPECT_TRUE(CommandHelper::IsNumberAt(tokens, 2));
  EXPECT_FALSE(CommandHelper::IsNumberAt(tokens, 0));
  EXPECT_FALSE(CommandHelper::IsNumberAt(tokens, 3));
  EXPECT_FALSE(CommandHelper::IsNumberAt(tokens, static_cast<size_t>(-1)));
}

TEST(CommandArgsTest, TextArgumentsLoseTheirQuotes) {
  EXPECT_EQ(CommandHelper::StringArg(L"\"a b\""), L"a b");
  EXPECT_EQ(CommandHelper::StringArg(L"plain"), L"plain");
}

}  // namespace
}  // namespace corvane_command_test
