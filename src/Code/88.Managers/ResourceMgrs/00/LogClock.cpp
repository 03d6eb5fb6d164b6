// LogClock: measures a scope on the steady clock and logs it at information level.
#include "88.Managers/ResourceMgrs/00/LogClock.h"

#include <fmt/xchar.h>

#include <chrono>

#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Time/SteadyClock.h"

using qor::SteadyNowNs;

// Members initialise in declaration order, so `start` must stay declared last for the clock to
// leave out the label's cost.
LogClock::LogClock(std::string label_utf8_, float threshold_ms_)
    : label_utf8(std::move(label_utf8_)), threshold_ms(threshold_ms_), start(SteadyNowNs()) {}

LogClock::LogClock(tstring label_, float threshold_ms_)
    : label(std::move(label_)), threshold_ms(threshold_ms_), start(SteadyNowNs()) {}

LogClock::~LogClock() {
  const float elapsed_ms = ElapsedMs(SteadyNowNs() - start);
  // A block exactly at the threshold is logged, and a threshold of 0 logs every block; returning
  // here also spares short blocks the label conversion below.
  if (elapsed_ms < threshold_ms || !CLogMgr::Exists()) return;
  // Each constructor fills one label and leaves the other empty, so an empty UTF-8 label selects
  // the wide one.
  const tstring shown_label = label_utf8.empty() ? label : NHelper::s2ws(label_utf8);
  CLogMgr::GetInstance().Log(FormatPassed(elapsed_ms, shown_label), kLogInfo);
}

void LogClock::LogPassed(float elapsed_ms, const tstring& label) {
  if (CLogMgr::Exists()) CLogMgr::GetInstance().Log(FormatPassed(elapsed_ms, label), kLogInfo);
}

// The first division is on integers: 1,234,567 ns gives 1234 whole microseconds, then 1.234 ms.
float LogClock::ElapsedMs(int64_t elapsed_ns) { return static_cast<float>(elapsed_ns / 1000) / 1000.0f; }

tstring LogClock::FormatPassed(float elapsed_ms, const tstring& label) {
  return fmt::format(L"LogClockPassed: {}ms ({})", elapsed_ms, label);
}
