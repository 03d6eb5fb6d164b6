// CTimeMgr: lapses from the rates, due tests, the measured deltas with their caps and the
// one-second frame-rate window.
#include "88.Managers/TimeMgr/TimeMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>

#include "00.Core/CoreHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "90.Utility/Time/LineClock.h"
#include "90.Utility/Time/SteadyClock.h"

namespace qor {

namespace {
constexpr CTimeMgr::TimePoint ns_per_ms = 1'000'000;
constexpr CTimeMgr::TimePoint ns_per_second = 1'000'000'000;

bool FixedStepPerFixedFrame() { return CoreHelper::CoreVars().FixedUpdateMethod != 0; }
}  // namespace

CTimeMgr::CTimeMgr() : CTimeMgr(SteadyNowNs) {}

CTimeMgr::CTimeMgr(ClockSource clock) : _clock(clock ? std::move(clock) : ClockSource(SteadyNowNs)) {
  const auto* source = _clock.target<TimePoint (*)()>();
  _steady_clock = source != nullptr && *source == &SteadyNowNs;
  const TimePoint now = Now();
  _last_update_time = now;
  _last_fixed_update_time = now;
  _last_render_time = now;
}

CTimeMgr::~CTimeMgr() = default;

// A rate of zero or below would give an endless or negative lapse: the old lapse stays.
void CTimeMgr::SetRenderFPS(int32_t fps) {
  TECORE_CHECK(fps > 0);
  if (fps > 0) _render_lapse_ai_ms = 1000.0 / fps;
}

void CTimeMgr::SetUpdateFPS(int32_t fps) {
  TECORE_CHECK(fps > 0);
  if (fps > 0) _update_lapse_ai_ms = 1000.0 / fps;
}

void CTimeMgr::SetFixedUpdateFPS(int32_t fps) {
  TECORE_CHECK(fps > 0);
  if (fps <= 0) return;
  const double result = 1000.0 / fps;
  TECORE_CHECK(result > _update_lapse_ai_ms);
  if (result > _update_lapse_ai_ms) _fixed_update_lapse_ai_ms = result;
}

void CTimeMgr::SetMaxUpdateDeltaMs(int32_t max_ms) {
  TECORE_CHECK(max_ms > _fixed_update_lapse_ai_ms);
  if (max_ms > _fixed_update_lapse_ai_ms) _delta_update_ms_max = static_cast<float>(max_ms);
}

bool CTimeMgr::IsTimeToUpdate() const { return _update_lapse_ai_ms <= MsSince(_last_update_time); }

double CTimeMgr::MsUntilUpdate() const { return _update_lapse_ai_ms - MsSince(_last_update_time); }

bool CTimeMgr::IsTimeToFixedUpdate() const { return _fixed_update_lapse_ai_ms <= MsSince(_last_fixed_update_time); }

bool CTimeMgr::IsTimeToRender() const { return _render_lapse_ai_ms <= MsSince(_last_render_time); }

bool CTimeMgr::IsUpdateOverBudget() const { return MsSince(_update_frame_start) > update_budget_ms; }

void CTimeMgr::StartScriptReading() { _script_reading_start = Now(); }

// A turn is counted once, also when a nested turn ended it first.
void CTimeMgr::EndScriptReading() {
  if (_script_reading_end >= _script_reading_start) return;
  _script_reading_end = Now();
  if (_script_reading_start >= _update_frame_start)
    _frame_reading_ms += MsSince(_script_reading_start, _script_reading_end);
}

void CTimeMgr::AddScriptReadingTime(TimePoint since) { _frame_reading_ms += MsSince(since); }

void CTimeMgr::EndFrameWork() { _frame_work_end = Now(); }

// A read outside the scripts' turn (a callback, an event) counts from the frame's start, as before.
bool CTimeMgr::IsScriptReadingOverBudget() const {
  return MsSince(std::max(_update_frame_start, _script_reading_start)) > _script_reading_budget_ms;
}

std::optional<uint64_t> CTimeMgr::ScriptReadingDeadline() const {
  if (!_steady_clock) return std::nullopt;
  const double left_ms = _script_reading_budget_ms - MsSince(std::max(_update_frame_start, _script_reading_start));
  return qor::LineClock::After(static_cast<int64_t>(left_ms * 1e6));
}

// The scripts' turn of the frame that ends at `work_end`, when one began in it: to its end, or to the end of the
// frame's work when it was not ended.
double CTimeMgr::MsOfScriptReading(TimePoint work_end) const {
  if (_script_reading_start < _update_frame_start) return 0;
  if (_script_reading_end >= _script_reading_start) return 0;  // ended: counted by EndScriptReading
  return MsSince(_script_reading_start, work_end);
}

double CTimeMgr::ReadingBudgetAfter(double own_ms) {
  const double left_ms = input_answer_ms - own_ms;
  if (left_ms < update_budget_ms) return script_reading_budget_max_ms;
  return std::clamp(std::min(own_ms, left_ms), update_budget_ms, script_reading_budget_max_ms);
}

// The frame that ends now gives the next one its reading budget. The first frame, with none before it, gives the
// update budget.
void CTimeMgr::SetScriptReadingBudget(TimePoint frame_start) {
  if (!_update_frame_started) {
    _update_frame_started = true;
    _script_reading_budget_ms = update_budget_ms;
  } else {
    const TimePoint work_end = _frame_work_end > _update_frame_start ? _frame_work_end : frame_start;
    const double reading_ms = _frame_reading_ms + MsOfScriptReading(work_end);
    const double own_ms = MsSince(_update_frame_start, work_end) - reading_ms;
    _script_reading_budget_ms = ReadingBudgetAfter(own_ms);
  }
  _frame_reading_ms = 0;
}

void CTimeMgr::UpdateFrameRates() {
  const TimePoint now = Now();
  if (now - _fps_window_start < ns_per_second) return;
  _update_fps = _update_frame_count;
  _render_fps = _render_frame_count;
  _update_frame_count = 0;
  _render_frame_count = 0;
  _fps_window_start = now;
}

void CTimeMgr::AddUpdateFrame() {
  ++_update_frame_count;
  const TimePoint t = Now();
  if (_reset_at_next_update) {
    _reset_at_next_update = false;
    _last_update_time = t;
    _last_fixed_update_time = t;
    _last_render_time = t;
  }
  const double d = MsSince(_last_update_time, t);

  if (d < _delta_update_ms_max) {
    _delta_update_ms = d;
  } else {
    LogOrConsole(kLogWarning, fmt::format(L"CTimeMgr::AddUpdateFrame delta_ms_actual ({}) >= _delta_update_ms_max", d));
    _delta_update_ms = _delta_update_ms_max;
  }

  if (CoreHelper::CoreVars().cap_update_dt_to_fixed_update_dt && _delta_update_ms > _fixed_update_lapse_ai_ms) {
    LogOrConsole(kLogWarning,
                 fmt::format(L"CTimeMgr::AddUpdateFrame _delta_update_ms ({}) >= _fixed_update_lapse_ai_ms. capping.",
                             _delta_update_ms));
    _delta_update_ms = _fixed_update_lapse_ai_ms;
  }

  SetScriptReadingBudget(t);
  _last_update_time = t;
  _update_frame_start = t;
}

bool CTimeMgr::AddFixedUpdateFrame() {
  const TimePoint t = Now();
  const double d = MsSince(_last_fixed_update_time, t);

  if (d < _delta_update_ms_max) {
    _delta_fixed_update_ms = d;
    _last_fixed_update_time = t;
    // With catch-up stepping, whole milliseconds of overshoot count towards the next fixed frame.
    if (!FixedStepPerFixedFrame() && d > _fixed_update_lapse_ai_ms) {
      const auto overshoot_ms = static_cast<TimePoint>(d - _fixed_update_lapse_ai_ms);
      _last_fixed_update_time -= overshoot_ms * ns_per_ms;
    }
    return true;
  }

  LogOrConsole(kLogWarning,
               fmt::format(L"CTimeMgr::AddFixedUpdateFrame delta_ms_actual ({}) >= _delta_update_ms_max", d));
  _delta_fixed_update_ms = _delta_update_ms_max;
  _last_fixed_update_time = t;
  return false;
}

double CTimeMgr::AddRenderFrame() {
  ++_render_frame_count;
  const TimePoint t = Now();
  _delta_render_ms = MsSince(_last_render_time, t);
  _last_render_time = t;
  return _delta_render_ms;
}

// A negative amount moves nothing: the clock only goes forward.
void CTimeMgr::AdvanceFixedClock(int32_t ms) {
  const auto elapsed_ms = static_cast<TimePoint>(MsSince(_last_fixed_update_time));
  const TimePoint step_ms = std::max<TimePoint>(0, std::min<TimePoint>(elapsed_ms, ms));
  _last_fixed_update_time += step_ms * ns_per_ms;
}

void CTimeMgr::ResetClocks() {
  const TimePoint now = Now();
  _last_update_time = now;
  _last_fixed_update_time = now;
  _last_render_time = now;
}

void CTimeMgr::LeaveOut(TimePoint since) {
  const TimePoint now = Now();
  if (now <= since) return;
  const TimePoint spent = now - since;
  for (TimePoint* clock : {&_last_update_time, &_last_fixed_update_time, &_last_render_time})
    *clock = std::min(now, *clock + spent);
}

namespace {

// A lapse in nanoseconds, rounded up to the next whole microsecond and one more, so that the due test (which reads
// whole microseconds) finds a clock set back by it due.
CTimeMgr::TimePoint DueLapseNs(double lapse_ms) {
  return (static_cast<CTimeMgr::TimePoint>(std::ceil(lapse_ms * 1000.0)) + 1) * 1000;
}

// Whole lapses from `last` to `now`.
int64_t WholeLapses(CTimeMgr::TimePoint last, CTimeMgr::TimePoint now, CTimeMgr::TimePoint lapse_ns) {
  return lapse_ns > 0 && now > last ? (now - last) / lapse_ns : 0;
}

uint32_t AddCount(uint32_t count, int64_t more) {
  return static_cast<uint32_t>(std::min<int64_t>(int64_t{count} + std::max<int64_t>(more, 0), UINT32_MAX));
}

}  // namespace

void CTimeMgr::CatchUpAfterIdle() {
  const TimePoint now = Now();
  if (_update_lapse_ai_ms > 0) {
    const TimePoint lapse = DueLapseNs(_update_lapse_ai_ms);
    _update_frame_count = AddCount(_update_frame_count, WholeLapses(_last_update_time, now, lapse) - 1);
    _last_update_time = std::max(_last_update_time, now - lapse);
  }
  if (_render_lapse_ai_ms > 0) {
    const TimePoint lapse = DueLapseNs(_render_lapse_ai_ms);
    _render_frame_count = AddCount(_render_frame_count, WholeLapses(_last_render_time, now, lapse) - 1);
    _last_render_time = std::max(_last_render_time, now - lapse);
  }
  if (_fixed_update_lapse_ai_ms > 0) {
    const auto lapse = static_cast<TimePoint>(std::llround(_fixed_update_lapse_ai_ms * 1e6));
    _last_fixed_update_time += WholeLapses(_last_fixed_update_time, now, lapse) * lapse;
  }
}

double CTimeMgr::GetFixedUpdateDeltaMs() const {
  return FixedStepPerFixedFrame() ? _delta_fixed_update_ms : _fixed_update_lapse_ai_ms;
}

double CTimeMgr::MsSince(TimePoint since) const { return MsSince(since, Now()); }

double CTimeMgr::MsSince(TimePoint since, TimePoint now) {
  const TimePoint elapsed_us = (now - since) / 1000;
  return static_cast<double>(elapsed_us) / 1000.0;
}

}  // namespace qor
