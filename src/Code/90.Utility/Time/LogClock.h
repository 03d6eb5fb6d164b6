// LogClock: a scoped timer that logs how long its block took once that reaches a threshold, for blocks that have
// their label at hand (stream loads, parser creation, a backlog scroll). LazyLogClock is the same timer for
// blocks that run every frame or every line, whose label is built only when the block is logged; a clock source
// of its own lets the line runner time lines on a cheaper clock (LineClock). Both log only where a log manager runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "90.Utility/Time/SteadyClock.h"
#include "Common.h"

class LogClock {
 public:
  // The clock starts after the label is stored, so building the label is not counted.
  LogClock(std::string label_utf8, float threshold_ms);
  LogClock(tstring label, float threshold_ms);
  ~LogClock();
  LogClock(const LogClock&) = delete;
  LogClock& operator=(const LogClock&) = delete;

  // Milliseconds from whole microseconds of a nanosecond span (the rest of a microsecond is dropped).
  static float ElapsedMs(int64_t elapsed_ns);
  // The line a clock logs for `elapsed_ms` and its label.
  static tstring FormatPassed(float elapsed_ms, const tstring& label);
  // Logs that line at information level when a log manager exists.
  static void LogPassed(float elapsed_ms, const tstring& label);

 private:
  std::string label_utf8;
  tstring label;
  float threshold_ms;
  int64_t start;
};

// The clock a LazyLogClock reads by default: the steady clock, read at the start and at the end of every block.
struct SteadyLogClockSource {
  // Whether the block is timed at all.
  static bool Timed() { return true; }
  static int64_t Now() { return qor::SteadyNowNs(); }
  // The block's span in nanoseconds (always given: the threshold is tested on the milliseconds).
  static std::optional<int64_t> ElapsedNsIfAtLeast(int64_t start, int64_t) { return qor::SteadyNowNs() - start; }
};

// A LogClock whose label is what `label()` returns, called only for a block at or over the threshold. A clock
// source other than the steady clock may leave a block untimed (Timed), and may answer without the span when it
// is surely shorter than the threshold (ElapsedNsIfAtLeast, given the threshold in whole microseconds).
template <class Label, class ClockSource = SteadyLogClockSource>
class LazyLogClock {
 public:
  LazyLogClock(float threshold_ms, Label label)
      : _label(std::move(label)), _threshold_ms(threshold_ms), _timed(ClockSource::Timed()) {
    if (_timed) _start = ClockSource::Now();
  }
  ~LazyLogClock() {
    if (!_timed) return;
    const int64_t at_least_ns = static_cast<int64_t>(_threshold_ms * 1000.0f) * 1000;
    const std::optional<int64_t> elapsed_ns = ClockSource::ElapsedNsIfAtLeast(_start, at_least_ns);
    if (!elapsed_ns) return;
    const float elapsed_ms = LogClock::ElapsedMs(*elapsed_ns);
    if (elapsed_ms >= _threshold_ms) LogClock::LogPassed(elapsed_ms, _label());
  }
  LazyLogClock(const LazyLogClock&) = delete;
  LazyLogClock& operator=(const LazyLogClock&) = delete;

 private:
  Label _label;
  float _threshold_ms;
  bool _timed;
  decltype(ClockSource::Now()) _start{};
};
