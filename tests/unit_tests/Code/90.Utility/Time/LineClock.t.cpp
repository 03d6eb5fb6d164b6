// Checks of the line runner's counter clock: it answers nothing for a span surely under the threshold and a
// span in steady-clock nanoseconds once one is asked for; a reading a span ahead lies ahead by that span.
#include "90.Utility/Time/LineClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "90.Utility/Time/SteadyClock.h"

namespace {

TEST(LineClock, AnswersOnlyForASpanThatMayReachTheThreshold) {
  const uint64_t start = qor::LineClock::Now();
  // No line of a check takes an hour.
  EXPECT_FALSE(qor::LineClock::ElapsedNsIfAtLeast(start, int64_t{3'600} * 1'000'000'000).has_value());
  const std::optional<int64_t> span = qor::LineClock::ElapsedNsIfAtLeast(start, 0);
  ASSERT_TRUE(span.has_value());
  EXPECT_GE(*span, 0);
}

TEST(LineClock, MeasuresInSteadyClockTime) {
  // The counter's rate is taken from its first read on: read it well before the span.
  const int64_t anchored = qor::SteadyNowNs();
  (void)qor::LineClock::Now();
  while (qor::SteadyNowNs() - anchored < 2'000'000) {
  }
  const int64_t steady_start = qor::SteadyNowNs();
  const uint64_t start = qor::LineClock::Now();
  // Wait until the steady clock has moved on a millisecond, then measure both spans.
  while (qor::SteadyNowNs() - steady_start < 1'000'000) {
  }
  const std::optional<int64_t> span = qor::LineClock::ElapsedNsIfAtLeast(start, 0);
  const int64_t steady_span = qor::SteadyNowNs() - steady_start;
  ASSERT_TRUE(span.has_value());
  // The counter's span lies inside the steady span that holds it (counter ticks would be two to four times as
  // many as nanoseconds; half of slack for the rate taken over a short time).
  EXPECT_GT(*span, 0);
  EXPECT_LE(*span, steady_span + steady_span / 2);
}

TEST(LineClock, ReadingAheadIsPassedOnlyOnceItsSpanHasGone) {
  (void)qor::LineClock::Now();
  // The counter's rate is known a tenth of a second after its first read.
  std::optional<uint64_t> now_reading;
  while (!(now_reading = qor::LineClock::After(0))) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::optional<uint64_t> past = qor::LineClock::After(-1'000'000);
  const std::optional<uint64_t> hour_ahead = qor::LineClock::After(int64_t{3'600} * 1'000'000'000);
  ASSERT_TRUE(past && hour_ahead);
  const uint64_t now = qor::LineClock::Now();
  EXPECT_GE(now, *now_reading);
  // A span already gone counts as none.
  EXPECT_GE(now, *past);
  EXPECT_LT(now, *hour_ahead);
}

}  // namespace
