// Checks of LogClock: the elapsed-time arithmetic, the logged line, the threshold and a missing logger.
#include "88.Managers/ResourceMgrs/00/LogClock.h"

#include <gtest/gtest.h>

#include <regex>

#include "Code/88.Managers/LogMgr/LogFileFixture.h"

namespace {

// The time arithmetic and the line format are checked as plain functions on fixed inputs, while
// the clock itself runs in a scope of its own and its line is looked for in the log file the
// fixture provides.
class LogClockTest : public corvane_check::LogFileFixture {};

// Nanoseconds below a whole microsecond are dropped, not rounded: 1'999 ns counts as 1 microsecond
// and gives 0.001 ms.
TEST(LogClockHelpers, ElapsedCountsWholeMicroseconds) {
  const std::vector<std::pair<int64_t, float>> cases = {
      {0, 0.0f}, {999, 0.0f}, {1'000, 0.001f}, {1'999, 0.001f}, {2'500'000, 2.5f}, {2'500'999, 2.5f},
  };
  for (const auto& [ns, ms] : cases) EXPECT_FLOAT_EQ(LogClock::ElapsedMs(ns), ms) << ns;
}

TEST(LogClockHelpers, LineShowsTheShortestTime) {
  EXPECT_EQ(LogClock::FormatPassed(2.5f, L"label"), L"LogClockPassed: 2.5ms (label)");
  EXPECT_EQ(LogClock::FormatPassed(0.0f, L""), L"LogClockPassed: 0ms ()");
  EXPECT_EQ(LogClock::FormatPassed(LogClock::ElapsedMs(1'234'000), L"x"), L"LogClockPassed: 1.234ms (x)");
}

TEST(LogClockHelpers, NoLoggerNoLine) {
  corvane_check::WithoutRunManagers without_run_managers;
  // With a logger present, the threshold of 0 below would let a line through and the check would
  // prove nothing.
  ASSERT_FALSE(CLogMgr::Exists());
  { LogClock clock(std::string("nobody listens"), 0.0f); }
  SUCCEED();
}

TEST_F(LogClockTest, LogsWithItsLabelFromTheThresholdOn) {
  CLogMgr& logger = StartLogger();
  { LogClock clock(std::string("utf8 \xe6\x97\xa5"), 0.0f); }
  { LogClock clock(tstring(L"wide label"), 0.0f); }
  { LogClock clock(std::string("too quick"), 1e9f); }
  // This line doesn't match the pattern below, so it adds no label.
  logger.Log(L"flush", 0, true);

  const std::string text = DebugFileText();
  // The elapsed time differs from run to run, so any number is taken, exponent form included; only
  // the label is captured.
  const std::regex logged(R"(LogClockPassed: [0-9.e-]+ms \((.*)\))");
  std::vector<std::string> labels;
  for (const std::string& line : DebugFileLines()) {
    std::smatch match;
    if (std::regex_match(line, match, logged)) labels.push_back(match[1]);
  }
  // Comparing the whole list also shows that the clock with the threshold of 1e9 ms logged
  // nothing.
  EXPECT_EQ(labels, (std::vector<std::string>{"utf8 \xe6\x97\xa5", "wide label"})) << text;
}

}  // namespace
