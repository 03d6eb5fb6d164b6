// NHelper's time stamps, timing log line, clamping and random bounds.
#include <gtest/gtest.h>

#include <limits>

#include "89.Misc/Helper.h"
#include "90.Utility/Time/SteadyClock.h"
#include "Code/89.Misc/ConsoleLogCapture.h"

using helper_checks::ConsoleLogOf;

TEST(HelperTime, GetTimeFormatsTheLocalTime) {
  const tstring year = NHelper::getTime(L"%Y");
  ASSERT_EQ(year.size(), 4u);
  EXPECT_TRUE(NHelper::checkStringIsNumber(year));
  EXPECT_EQ(NHelper::getTime(L"%"), L"%");
  EXPECT_EQ(NHelper::getTime(L"a%%b"), L"a%b");
  EXPECT_EQ(NHelper::getTime(L""), L"");
  EXPECT_EQ(NHelper::getTime(L"\u65e5\u4ed8 %Y").substr(0, 3), L"\u65e5\u4ed8 ");
  EXPECT_EQ(NHelper::getTime(L"%y%m%d_%H%M%S").size(), 13u);  // the screenshot file-name pattern
}

TEST(HelperTime, GetTimeGivesLongResultsWhole) {
  tstring pattern;
  for (int i = 0; i < 40; ++i) pattern += L"%Y-";
  EXPECT_EQ(NHelper::getTime(pattern).size(), 40u * 5u);
}

TEST(HelperTime, CalcTimePassedLogsWholeMilliseconds) {
  const int64_t start = qor::SteadyNowNs() - 1'999'999;
  const auto log = ConsoleLogOf(0, [&] { NHelper::CalcTimePassed(start, L"[label]"); });
  if (!log) GTEST_SKIP() << "a log manager takes the line";
  EXPECT_NE(log->find("CalcTimePassed: "), std::string::npos) << *log;
  EXPECT_NE(log->find(" ms ([label])"), std::string::npos) << *log;
}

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
  for (int i = 0; i < 2000 && !(seen_low && seen_high); ++i) {
    const int res = NHelper::GetRandomVar(0, 1);
    seen_low |= res == 0;
    seen_high |= res == 1;
  }
  EXPECT_TRUE(seen_low);
  EXPECT_TRUE(seen_high);
}
