// LogClock: measures a scope on the steady clock and logs it at information level, where a log manager runs.
#include "90.Utility/Time/LogClock.h"

#include <fmt/xchar.h>

#include "90.Utility/Log/Log.h"
#include "90.Utility/Text/Utf8.h"
#include "90.Utility/Time/SteadyClock.h"

using qor::SteadyNowNs;

LogClock::LogClock(std::string label_utf8_, float threshold_ms_)
    : label_utf8(std::move(label_utf8_)), threshold_ms(threshold_ms_), start(SteadyNowNs()) {}

LogClock::LogClock(tstring label_, float threshold_ms_)
    : label(std::move(label_)), threshold_ms(threshold_ms_), start(SteadyNowNs()) {}

LogClock::~LogClock() {
  const float elapsed_ms = ElapsedMs(SteadyNowNs() - start);
  if (elapsed_ms < threshold_ms) return;
  LogPassed(elapsed_ms, label_utf8.empty() ? label : qor::Utf8::Decode(label_utf8));
}

void LogClock::LogPassed(float elapsed_ms, const tstring& label) {
  // Only the log takes these lines: without a log manager they are dropped, never shown on the console.
  LogToSink(kLogInfo, FormatPassed(elapsed_ms, label));
}

// Whole microseconds first (the fraction of a microsecond is dropped), then milliseconds.
float LogClock::ElapsedMs(int64_t elapsed_ns) {
  const int64_t elapsed_us = elapsed_ns / 1000;
  return static_cast<float>(elapsed_us) / 1000.0f;
}

tstring LogClock::FormatPassed(float elapsed_ms, const tstring& label) {
  return fmt::format(L"LogClockPassed: {}ms ({})", elapsed_ms, label);
}
