// LogClock: a scoped timer that logs how long its block took once that reaches a threshold;
// used around stream loads, resource fetches, script parsing and the frame loop's event queues.
#pragma once

#include <cstdint>
#include <string>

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

 private:
  std::string label_utf8;
  tstring label;
  float threshold_ms;
  int64_t start;
};
