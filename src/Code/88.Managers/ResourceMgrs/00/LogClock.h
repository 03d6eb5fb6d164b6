// LogClock: a scoped timer that logs how long its block took once that reaches a threshold;
// used around stream loads, resource fetches, script parsing and the frame loop's event queues. LazyLogClock is
// the same timer for blocks that run every frame, whose label is built only when the block is logged.
#pragma once

#include <cstdint>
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

// A LogClock whose label is what `label()` returns, called only for a block at or over the threshold.
template <class Label>
class LazyLogClock {
 public:
  LazyLogClock(float threshold_ms, Label label)
      : _label(std::move(label)), _threshold_ms(threshold_ms), _start(qor::SteadyNowNs()) {}
  ~LazyLogClock() {
    const float elapsed_ms = LogClock::ElapsedMs(qor::SteadyNowNs() - _start);
    if (elapsed_ms >= _threshold_ms) LogClock::LogPassed(elapsed_ms, _label());
  }
  LazyLogClock(const LazyLogClock&) = delete;
  LazyLogClock& operator=(const LazyLogClock&) = delete;

 private:
  Label _label;
  float _threshold_ms;
  int64_t _start;
};
