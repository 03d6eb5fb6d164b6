// NHelper's time stamps, timing log line, clamping, random bounds and the seed a check gives the random sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

#include "89.Misc/Helper.h"
#include "89.Misc/Helper_random.h"
#include "90.Utility/Time/SteadyClock.h"
#include "Code/89.Misc/ConsoleLogCapture.h"

using helper_checks::ConsoleLogOf;

// Format codes are expanded and all other text is copied, including non-ASCII characters. The year
// depends on the clock, so only its length and its being a number are checked.
TEST(HelperTime, GetTimeFormatsTheLocalTime) {
  const tstring year = NHelper::getTime(L"%Y");
  ASSERT_EQ(year.size(), 4u);
  EXPECT_TRUE(NHelper::checkStringIsNumber(year));
  // A percent sign with no code after it is kept, while a doubled one gives a single sign.
  EXPECT_EQ(NHelper::getTime(L"%"), L"%");
  EXPECT_EQ(NHelper::getTime(L"a%%b"), L"a%b");
  EXPECT_EQ(NHelper::getTime(L""), L"");
  EXPECT_EQ(NHelper::getTime(L"\u65e5\u4ed8 %Y").substr(0, 3), L"\u65e5\u4ed8 ");
  // Six digits for the date, one underscore and six digits for the time make 13.
  EXPECT_EQ(NHelper::getTime(L"%y%m%d_%H%M%S").size(), 13u);  // the screenshot file-name pattern
}

TEST(HelperTime, GetTimeGivesLongResultsWhole) {
  tstring pattern;
  for (int i = 0; i < 40; ++i) pattern += L"%Y-";
  // Each of the 40 repeats gives four digits and a dash, 200 characters in all, so a result cut to
  // a short fixed buffer would fail.
  EXPECT_EQ(NHelper::getTime(pattern).size(), 40u * 5u);
}

TEST(HelperTime, CalcTimePassedLogsWholeMilliseconds) {
  // The start lies one nanosecond short of 2 ms in the past. More time passes before the call
  // reads the clock, so the checks cover the text around the number and not the number itself.
  const int64_t start = qor::SteadyNowNs() - 1'999'999;
  const auto log = ConsoleLogOf(0, [&] { NHelper::CalcTimePassed(start, L"[label]"); });
  if (!log) GTEST_SKIP() << "a log manager takes the line";
  EXPECT_NE(log->find("CalcTimePassed: "), std::string::npos) << *log;
  EXPECT_NE(log->find(" ms ([label])"), std::string::npos) << *log;
}

// Swapped bounds act like sorted ones: 0.5 with bounds 3 and 1 gives 1. Equal bounds force that
// value.
TEST(HelperTime, ClampTakesBoundsInEitherOrder) {
  EXPECT_FLOAT_EQ(NHelper::clamp(3.3f, 1.f, 3.f), 3.f);
  EXPECT_FLOAT_EQ(NHelper::clamp(0.5f, 3.f, 1.f), 1.f);
  EXPECT_FLOAT_EQ(NHelper::clamp(2.f, 3.f, 1.f), 2.f);
  EXPECT_EQ(NHelper::clamp(4, 1, 3), 3);
  EXPECT_EQ(NHelper::clamp(0, 3, 1), 1);
  EXPECT_EQ(NHelper::clamp(2, 3, 1), 2);
  EXPECT_EQ(NHelper::clamp(5, 7, 7), 7);
}

TEST(HelperTime, RandomValuesStayWithinTheBounds) {
  struct Case {
    int a;
    int b;
  };
  // The bounds come in both orders. The pair of int limits spans 2^32 values, a count that does
  // not fit in an int, so computing the width in int would overflow.
  const Case cases[] = {{-1, 4},
                        {4, -1},
                        {0, 1},
                        {-100000, 100000},
                        {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()},
                        {std::numeric_limits<int>::max(), std::numeric_limits<int>::max() - 1}};
  for (const Case& c : cases) {
    const int low = std::min(c.a, c.b);
    const int high = std::max(c.a, c.b);
    for (int i = 0; i < 500; ++i) {
      const int res = NHelper::GetRandomVar(c.a, c.b);
      ASSERT_GE(res, low);
      ASSERT_LE(res, high);
    }
  }
  EXPECT_EQ(NHelper::GetRandomVar(7, 7), 7);
}

TEST(HelperTime, RandomValuesReachBothBounds) {
  bool seen_low = false;
  bool seen_high = false;
  // Stops once both values have been seen. With an even draw, the chance of missing one in 2000
  // tries is 1 in 2^1999.
  for (int i = 0; i < 2000 && !(seen_low && seen_high); ++i) {
    const int res = NHelper::GetRandomVar(0, 1);
    seen_low |= res == 0;
    seen_high |= res == 1;
  }
  EXPECT_TRUE(seen_low);
  EXPECT_TRUE(seen_high);
}

// The seed a check gives makes every engine-owned source repeat its draws: the engine's generator (the random
// integers, a shuffle) and the C library's generators Lua's math.random draws from; another seed draws otherwise.
TEST(HelperTime, SeededRandomSourcesRepeatTheirDraws) {
  const auto draws = [](uint32_t seed) {
    // Seeding comes first in every run, and the draws below keep a fixed order; both are needed
    // for two runs with one seed to give equal lists.
    NHelper::SeedRandomSources(seed);
    std::vector<long> values;
    for (int i = 0; i < 20; ++i) values.push_back(NHelper::GetRandomVar(0, 1'000'000));
    std::vector<int> order(10);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), NHelper::RandomEngine());
    values.insert(values.end(), order.begin(), order.end());
    values.push_back(std::rand());
    values.push_back(random());
    return values;
  };
  const std::vector<long> first = draws(7);
  EXPECT_EQ(draws(7), first);
  const std::vector<long> other = draws(8);
  // Compares just the 20 random integers, so the shuffle cannot hide an engine that ignored the
  // seed. The last element, from random(), is checked separately for the C library.
  EXPECT_NE(std::vector<long>(other.begin(), other.begin() + 20), std::vector<long>(first.begin(), first.begin() + 20));
  EXPECT_NE(other.back(), first.back());
}
