// Checks of LogClock: the elapsed-time arithmetic, the logged line, the threshold and a missing logger; and of
// LazyLogClock on a clock source of its own.
#include "90.Utility/Time/LogClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>

#include "Code/88.Managers/LogMgr/LogFileFixture.h"

namespace {

class LogClockTest : public corvane_check::LogFileFixture {};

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
  ASSERT_FALSE(CLogMgr::Exists());
  { LogClock clock(std::string("nobody listens"), 0.0f); }
  SUCCEED();
}

TEST_F(LogClockTest, LogsWithItsLabelFromTheThresholdOn) {
  CLogMgr& logger = StartLogger();
  { LogClock clock(std::string("utf8 \xe6\x97\xa5"), 0.0f); }
  { LogClock clock(tstring(L"wide label"), 0.0f); }
  { LogClock clock(std::string("too quick"), 1e9f); }
  logger.Log(L"flush", kLogInfo, true);

  const std::string text = DebugFileText();
  const std::regex logged(R"(LogClockPassed: [0-9.e-]+ms \((.*)\))");
  std::vector<std::string> labels;
  for (const std::string& line : DebugFileLines()) {
    std::smatch match;
    if (std::regex_match(line, match, logged)) labels.push_back(match[1]);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"utf8 \xe6\x97\xa5", "wide label"})) << text;
}

// A clock source the check sets: whether blocks are timed and the time now; it records the span it was asked for.
struct SetClockSource {
  static inline bool timed = true;
  static inline uint64_t now = 0;
  static inline int64_t asked_at_least_ns = -1;
  static bool Timed() { return timed; }
  static uint64_t Now() { return now; }
  static std::optional<int64_t> ElapsedNsIfAtLeast(uint64_t start, int64_t at_least_ns) {
    asked_at_least_ns = at_least_ns;
    const auto elapsed = static_cast<int64_t>(now - start);
    if (elapsed < at_least_ns) return std::nullopt;
    return elapsed;
  }
};

TEST_F(LogClockTest, LazyClockBuildsItsLabelOnlyForASlowTimedBlock) {
  CLogMgr& logger = StartLogger();
  int labels_built = 0;
  auto label = [&labels_built] {
    ++labels_built;
    return tstring(L"slow block");
  };
  struct Case {
    bool timed;
    uint64_t took_ns;
    bool logged;
  };
  const Case cases[] = {{true, 499'999, false}, {true, 500'000, true}, {false, 9'000'000, false}};
  int logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.took_ns);
    SetClockSource::timed = c.timed;
    SetClockSource::now = 1'000;
    SetClockSource::asked_at_least_ns = -1;
    {
      const LazyLogClock<decltype(label), SetClockSource> clock(0.5f, label);
      SetClockSource::now += c.took_ns;
    }
    // The source is asked with the threshold in whole microseconds, and not at all for an untimed block.
    EXPECT_EQ(SetClockSource::asked_at_least_ns, c.timed ? 500'000 : -1);
    if (c.logged) ++logged;
    EXPECT_EQ(labels_built, logged);
  }
  logger.Log(L"flush", kLogInfo, true);
  const std::vector<std::string> lines = DebugFileLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "LogClockPassed: 0.5ms (slow block)"), 1) << DebugFileText();
}

}  // namespace
