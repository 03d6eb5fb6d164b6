// LineClock: the clock source of the line runner's slow-line timer (a LazyLogClock), set against the steady clock;
// the reading loop's frame budget is checked on it too. Every script line reads it, and a read of the steady clock
// can cost as much as a whole cheap line, so it
// reads the processor's time-stamp counter where that runs at one constant rate; a span that may be long is then
// measured in steady-clock time through the counter's rate since the first read. The bench that justifies it:
// interpreter_bench (lines per second of its cheapest scripts). Elsewhere it reads the steady clock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "90.Utility/Time/SteadyClock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define CORVANE_LINE_CLOCK_COUNTER 1
#else
#define CORVANE_LINE_CLOCK_COUNTER 0
#endif

namespace qor {

// LazyLogClock's source protocol but for Timed(), which the user adds (whether there is anywhere to log to).
class LineClock {
 public:
  static uint64_t Now() {
    ++ReadCount();
#if CORVANE_LINE_CLOCK_COUNTER
    if (Anchor().counter) return __rdtsc();
#endif
    return SteadyNs();
  }

  // The span from `start` (a value of Now) to now in nanoseconds, when it may be `at_least_ns` or more.
  static std::optional<int64_t> ElapsedNsIfAtLeast(uint64_t start, int64_t at_least_ns) {
    return ElapsedNsIfAtLeast(start, Now(), at_least_ns);
  }

  // The same for the span from `start` to `end`, a later value of Now.
  static std::optional<int64_t> ElapsedNsIfAtLeast(uint64_t start, uint64_t end, int64_t at_least_ns) {
    const ClockAnchor& anchor = Anchor();
#if CORVANE_LINE_CLOCK_COUNTER
    if (anchor.counter) {
      const uint64_t ticks = end - start;
      // No counter of a machine this runs on ticks slower than a quarter of a tick per nanosecond.
      if (static_cast<double>(ticks) < static_cast<double>(at_least_ns) * 0.25) return std::nullopt;
      const uint64_t now_ticks = __rdtsc();
      const uint64_t now_ns = SteadyNs();
      const double rate = static_cast<double>(now_ticks - anchor.ticks) /
                          static_cast<double>(std::max<uint64_t>(now_ns - anchor.steady_ns, 1));
      if (rate <= 0.0) return std::nullopt;
      return static_cast<int64_t>(static_cast<double>(ticks) / rate);
    }
#endif
    (void)anchor;
    const int64_t elapsed = static_cast<int64_t>(end - start);
    if (elapsed < at_least_ns) return std::nullopt;
    return elapsed;
  }

  // How many times this thread read the clock through Now (a line costs one or two).
  static uint64_t& ReadCount() {
    thread_local uint64_t count = 0;
    return count;
  }

  // The reading a line's timer took as the line ended, kept for the check that follows it at once (the reading
  // loop's frame budget), which then reads no clock of its own; 0 while none is kept. Taking it clears it.
  static void KeepLineEnd(uint64_t reading) { KeptLineEnd() = reading; }
  static uint64_t TakeLineEnd() { return std::exchange(KeptLineEnd(), 0); }

  // The value Now() will pass `from_now_ns` nanoseconds from now (now itself for a span not above 0); none while the
  // counter's rate is not known well enough (in its first tenth of a second).
  static std::optional<uint64_t> After(int64_t from_now_ns) {
    const ClockAnchor& anchor = Anchor();
    const int64_t span = std::max<int64_t>(from_now_ns, 0);
#if CORVANE_LINE_CLOCK_COUNTER
    if (anchor.counter) {
      constexpr uint64_t settled_ns = 100'000'000;
      const uint64_t now_ticks = __rdtsc();
      const uint64_t now_ns = SteadyNs();
      if (now_ns - anchor.steady_ns < settled_ns) return std::nullopt;
      const double rate =
          static_cast<double>(now_ticks - anchor.ticks) / static_cast<double>(now_ns - anchor.steady_ns);
      if (rate <= 0.0) return std::nullopt;
      return now_ticks + static_cast<uint64_t>(static_cast<double>(span) * rate);
    }
#endif
    (void)anchor;
    return SteadyNs() + static_cast<uint64_t>(span);
  }

 private:
  struct ClockAnchor {
    bool counter = false;
    uint64_t ticks = 0;
    uint64_t steady_ns = 0;
  };

  static uint64_t SteadyNs() { return static_cast<uint64_t>(SteadyNowNs()); }

  static uint64_t& KeptLineEnd() {
    thread_local uint64_t reading = 0;
    return reading;
  }

  static const ClockAnchor& Anchor() {
    static const ClockAnchor anchor = [] {
      ClockAnchor made;
#if CORVANE_LINE_CLOCK_COUNTER
      // The counter runs at one rate through frequency changes and sleep states (an invariant counter).
      unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
      made.counter = __get_cpuid(0x80000007u, &eax, &ebx, &ecx, &edx) != 0 && (edx & (1u << 8)) != 0;
      if (made.counter) made.ticks = __rdtsc();
#endif
      made.steady_ns = SteadyNs();
      return made;
    }();
    return anchor;
  }
};

}  // namespace qor
