// CTimeMgr: the engine's update, fixed-update and render clocks, their deltas and frame rates;
// used by the frame tick, the update and render steps, the parsers and the event queues.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CTimeMgr : public CoreUtility::Singleton<CTimeMgr> {
 public:
  // A time point: nanoseconds of a monotonic clock.
  using TimePoint = int64_t;
  // Where "now" comes from; the engine reads the steady clock, checks drive their own.
  using ClockSource = std::function<TimePoint()>;

  // The update budget of one frame, a fixed constant (one frame at 120 per second).
  static constexpr double update_budget_ms = 1000.0 / 120.0;
  // The most the scripts may read in one frame, however slow the frame's own work.
  static constexpr double script_reading_budget_max_ms = 50.0;
  // What a frame's own work and the scripts' reading may take together so that input is still answered every
  // 100 ms: a fifth of that is kept for a frame's own work being slower than the one before (the scene the reading
  // builds grows, and frames vary).
  static constexpr double input_answer_ms = 80.0;

  CTimeMgr();
  explicit CTimeMgr(ClockSource clock);
  virtual ~CTimeMgr();

  // Rates in frames per second; each sets the lapse, the shortest time between two frames.
  void SetRenderFPS(int32_t fps);
  void SetUpdateFPS(int32_t fps);
  // Refused unless the fixed step comes out longer than the update step.
  void SetFixedUpdateFPS(int32_t fps);
  // Refused unless longer than the fixed step.
  void SetMaxUpdateDeltaMs(int32_t max_ms);

  bool IsTimeToUpdate() const;
  // Milliseconds until the next update step is due; zero or below once it is.
  double MsUntilUpdate() const;
  // True when "now" is the steady clock (not a clock a check drives), so that waiting may sleep.
  bool RunsOnSteadyClock() const { return _steady_clock; }
  bool IsTimeToFixedUpdate() const;
  bool IsTimeToRender() const;
  // True once the current update frame has used its budget.
  bool IsUpdateOverBudget() const;
  // The scripts' turn in this frame begins. Their reading budget counts from here, not from the frame's start:
  // the objects' update passes run before them and, with thousands of objects, would otherwise use the whole
  // budget and leave the scripts one line a frame.
  void StartScriptReading();
  // The scripts' turn ends; without this call it counts as lasting to the end of the frame's work.
  void EndScriptReading();
  // Scripts' work done outside their turn (the passes of a line that runs in pieces) since `since`: it counts as
  // reading, not as the frame's own work.
  void AddScriptReadingTime(TimePoint since);
  // The frame's work is done: what follows until the next update frame is waiting, not the frame's cost.
  void EndFrameWork();
  // True once the scripts have read for this frame's budget (GetScriptReadingBudgetMs).
  bool IsScriptReadingOverBudget() const;
  // The line clock's reading (qor::LineClock::Now) past which IsScriptReadingOverBudget turns true, for a reading
  // loop that checks before every line; none when this manager runs on a clock of its own (a check's) or the line
  // clock cannot tell yet.
  std::optional<uint64_t> ScriptReadingDeadline() const;
  // The scripts' reading budget of this frame: as long as the previous frame's own work took (its work without
  // the scripts' reading and without waiting), so that a slow frame gives the scripts about half its time, but no
  // more than keeps own work and reading within input_answer_ms; never less than the update budget, never more
  // than script_reading_budget_max_ms. A frame whose own work alone leaves less than the update budget of
  // input_answer_ms gives the cap: holding the reading back no longer keeps input answered in time, and the slow
  // frames end sooner.
  double GetScriptReadingBudgetMs() const { return _script_reading_budget_ms; }

  // Publishes the frame counts once a full second has passed since the window began.
  void UpdateFrameRates();
  void AddUpdateFrame();
  // False when the fixed frame came later than the largest update delta.
  bool AddFixedUpdateFrame();
  // Returns the time since the previous render frame.
  double AddRenderFrame();
  // Moves the fixed clock forward by `ms` whole milliseconds, never past now.
  void AdvanceFixedClock(int32_t ms);
  // Restarts the update, fixed-update and render clocks now.
  void ResetClocks();
  // The time from `since` (a time point of this clock) until now was the engine's own work that passes for nothing
  // of the game (a save's picture read back after the save line): the update, fixed-update and render clocks move
  // on by it, never past now, and the time before it still counts.
  void LeaveOut(TimePoint since);
  // The host slept through frames that had nothing to do. Each clock moves on as if they had run: the update and
  // render frames are due at once and count in the frame rates, and the fixed clock moves by the whole fixed steps
  // that fell in the sleep (steps with nothing to do), so the next fixed step comes when it would have come and
  // no catch-up is run or logged for the sleep.
  void CatchUpAfterIdle();
  // Restarts them again at the start of the next update frame, so that nothing before it (a load, and the first
  // frame drawn after it) counts as time that passed for tweens, animations and fixed steps.
  void ResetClocksAtNextUpdate() { _reset_at_next_update = true; }

  double GetDeltaUpdateMs() const { return _delta_update_ms; }
  double GetDeltaRenderMs() const { return _delta_render_ms; }
  double GetFixedUpdateLapseMs() const { return _fixed_update_lapse_ai_ms; }
  // The step size of one fixed step: the measured delta with one step per fixed frame, else the lapse.
  double GetFixedUpdateDeltaMs() const;
  uint32_t GetRenderFPS() const { return _render_fps; }
  uint32_t GetUpdateFPS() const { return _update_fps; }
  const TimePoint& GetLastFixedUpdateTime() const { return _last_fixed_update_time; }

  // Now, from this manager's clock; whoever measures against its time points reads this one.
  TimePoint Now() const { return _clock(); }
  // Milliseconds since `since`, truncated to whole microseconds.
  double MsSince(TimePoint since) const;

 protected:
  double _render_lapse_ai_ms = 0;
  double _update_lapse_ai_ms = 0;
  double _fixed_update_lapse_ai_ms = 0;
  TimePoint _last_update_time = 0;
  TimePoint _update_frame_start = 0;
  TimePoint _script_reading_start = 0;
  TimePoint _script_reading_end = 0;
  TimePoint _frame_work_end = 0;
  double _frame_reading_ms = 0;
  double _script_reading_budget_ms = update_budget_ms;
  bool _update_frame_started = false;
  TimePoint _last_fixed_update_time = 0;
  TimePoint _last_render_time = 0;
  TimePoint _fps_window_start = 0;
  uint32_t _update_fps = 0;
  uint32_t _update_frame_count = 0;
  uint32_t _render_fps = 0;
  uint32_t _render_frame_count = 0;
  double _delta_update_ms_max = 1500;
  double _delta_update_ms = 0;
  double _delta_fixed_update_ms = 0;
  double _delta_render_ms = 0;
  bool _reset_at_next_update = false;

 private:
  static double MsSince(TimePoint since, TimePoint now);
  double MsOfScriptReading(TimePoint work_end) const;
  // The reading budget a frame whose own work took own_ms gives the next one.
  static double ReadingBudgetAfter(double own_ms);
  void SetScriptReadingBudget(TimePoint frame_start);

  ClockSource _clock;
  bool _steady_clock = false;
};

}  // namespace qor
