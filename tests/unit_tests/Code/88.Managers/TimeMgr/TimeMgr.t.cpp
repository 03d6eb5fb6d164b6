// Checks of CTimeMgr on a clock the checks drive: the rate setters and their refusals, the due
// tests, the update and fixed deltas with their caps, the frame-rate window and the clock moves.
#include "88.Managers/TimeMgr/TimeMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "Code/88.Managers/LogMgr/LogFileFixture.h"

namespace {

using TimePoint = qor::CTimeMgr::TimePoint;
constexpr TimePoint ns_per_ms = 1'000'000;
constexpr TimePoint ns_per_second = 1'000'000'000;

// Opens the manager's clocks to the checks, as the check program's own version does.
class ProbeTimeMgr : public qor::CTimeMgr {
 public:
  using qor::CTimeMgr::CTimeMgr;
  double RenderLapse() const { return _render_lapse_ai_ms; }
  double UpdateLapse() const { return _update_lapse_ai_ms; }
  double MaxDelta() const { return _delta_update_ms_max; }
  void SetDeltaUpdateMs(float ms) { _delta_update_ms = ms; }
};

class TimeMgrTest : public corvane_check::LogFileFixture {
 protected:
  // A manager on the driven clock with the engine's start-up rates.
  ProbeTimeMgr& StartupRates() {
    _time.SetRenderFPS(120);
    _time.SetUpdateFPS(500);
    _time.SetFixedUpdateFPS(50);
    return _time;
  }

  void AdvanceNs(TimePoint ns) { _now += ns; }
  void AdvanceMs(double ms) { _now += std::llround(ms * ns_per_ms); }

  // Runs `act` with a logger and returns what it wrote meanwhile.
  std::string LoggedDuring(const std::function<void()>& act) {
    StartLogger();
    act();
    StopLogger();
    return DebugFileText();
  }

  TimePoint _now = 50 * ns_per_second;
  ProbeTimeMgr _time{[this] { return _now; }};
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(TimeMgrTest, StartupRatesGiveTheirLapses) {
  StartupRates();
  EXPECT_DOUBLE_EQ(_time.RenderLapse(), 8.333333333333334);
  EXPECT_DOUBLE_EQ(_time.UpdateLapse(), 2.0);
  EXPECT_DOUBLE_EQ(_time.GetFixedUpdateLapseMs(), 20.0);
  EXPECT_DOUBLE_EQ(_time.MaxDelta(), 1500.0);
}

TEST_F(TimeMgrTest, SettersKeepTheOldValueWhenTheyRefuse) {
  struct Row {
    std::string label;
    std::function<void(qor::CTimeMgr&)> act;
    double render, update, fixed, max;
    std::string failed_check;  // empty: no check may fail
  };
  // Every row starts from the start-up rates: lapses 8.33.., 2 and 20 ms, maximum 1500 ms.
  constexpr double r = 1000.0 / 120;
  const std::vector<Row> rows = {
      {"render 60", [](auto& t) { t.SetRenderFPS(60); }, 1000.0 / 60, 2, 20, 1500, ""},
      {"render 0", [](auto& t) { t.SetRenderFPS(0); }, r, 2, 20, 1500, "fps > 0"},
      {"render -30", [](auto& t) { t.SetRenderFPS(-30); }, r, 2, 20, 1500, "fps > 0"},
      {"update 250", [](auto& t) { t.SetUpdateFPS(250); }, r, 4, 20, 1500, ""},
      {"update 0", [](auto& t) { t.SetUpdateFPS(0); }, r, 2, 20, 1500, "fps > 0"},
      {"update -1", [](auto& t) { t.SetUpdateFPS(-1); }, r, 2, 20, 1500, "fps > 0"},
      {"fixed 25", [](auto& t) { t.SetFixedUpdateFPS(25); }, r, 2, 40, 1500, ""},
      {"fixed 499", [](auto& t) { t.SetFixedUpdateFPS(499); }, r, 2, 1000.0 / 499, 1500, ""},
      {"fixed as fast as update", [](auto& t) { t.SetFixedUpdateFPS(500); }, r, 2, 20, 1500,
       "result > _update_lapse_ai_ms"},
      {"fixed faster than update", [](auto& t) { t.SetFixedUpdateFPS(1000); }, r, 2, 20, 1500,
       "result > _update_lapse_ai_ms"},
      {"fixed 0", [](auto& t) { t.SetFixedUpdateFPS(0); }, r, 2, 20, 1500, "fps > 0"},
      {"fixed -50", [](auto& t) { t.SetFixedUpdateFPS(-50); }, r, 2, 20, 1500, "fps > 0"},
      {"max 21", [](auto& t) { t.SetMaxUpdateDeltaMs(21); }, r, 2, 20, 21, ""},
      {"max as long as fixed", [](auto& t) { t.SetMaxUpdateDeltaMs(20); }, r, 2, 20, 1500,
       "max_ms > _fixed_update_lapse_ai_ms"},
      {"max 0", [](auto& t) { t.SetMaxUpdateDeltaMs(0); }, r, 2, 20, 1500, "max_ms > _fixed_update_lapse_ai_ms"},
      {"max -5", [](auto& t) { t.SetMaxUpdateDeltaMs(-5); }, r, 2, 20, 1500, "max_ms > _fixed_update_lapse_ai_ms"},
      // Held with single-precision accuracy.
      {"max 16777217", [](auto& t) { t.SetMaxUpdateDeltaMs(16777217); }, r, 2, 20, 16777216, ""},
  };

  CLogMgr& logger = StartLogger();
  for (size_t i = 0; i < rows.size(); ++i) {
    logger.Log(fmt::format(L"row {}", i), kLogInfo, true);
    ProbeTimeMgr time([this] { return _now; });
    time.SetRenderFPS(120);
    time.SetUpdateFPS(500);
    time.SetFixedUpdateFPS(50);
    rows[i].act(time);
    EXPECT_DOUBLE_EQ(time.RenderLapse(), rows[i].render) << rows[i].label;
    EXPECT_DOUBLE_EQ(time.UpdateLapse(), rows[i].update) << rows[i].label;
    EXPECT_DOUBLE_EQ(time.GetFixedUpdateLapseMs(), rows[i].fixed) << rows[i].label;
    EXPECT_DOUBLE_EQ(time.MaxDelta(), rows[i].max) << rows[i].label;
  }
  logger.Log(fmt::format(L"row {}", rows.size()), kLogInfo, true);
  StopLogger();

  const std::string text = DebugFileText();
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t begin = text.find(fmt::format("row {}\n", i));
    const size_t end = text.find(fmt::format("row {}\n", i + 1));
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string section = text.substr(begin, end - begin);
    if (rows[i].failed_check.empty()) {
      EXPECT_FALSE(Contains(section, "FAILED CHECK")) << rows[i].label << "\n" << section;
    } else {
      EXPECT_TRUE(Contains(section, "FAILED CHECK: " + rows[i].failed_check + " \n")) << rows[i].label << "\n"
                                                                                      << section;
    }
  }
}

TEST_F(TimeMgrTest, FreshManagerFindsEveryClockDue) {
  EXPECT_TRUE(_time.IsTimeToUpdate());
  EXPECT_TRUE(_time.IsTimeToFixedUpdate());
  EXPECT_TRUE(_time.IsTimeToRender());
  // The frame start is time point 0, long ago.
  EXPECT_TRUE(_time.IsUpdateOverBudget());
  EXPECT_DOUBLE_EQ(_time.MaxDelta(), 1500.0);
  EXPECT_DOUBLE_EQ(_time.GetDeltaUpdateMs(), 0.0);
  EXPECT_EQ(_time.GetUpdateFPS(), 0u);
  EXPECT_EQ(_time.GetRenderFPS(), 0u);
}

TEST_F(TimeMgrTest, ClocksFallDueAtTheirLapses) {
  struct Row {
    TimePoint since_reset_ns;
    bool update, fixed, render;
  };
  // Elapsed times count in whole microseconds: 1,999,999 ns read as 1.999 ms.
  const std::vector<Row> rows = {
      {0, false, false, false},        {1'999'999, false, false, false}, {2'000'000, true, false, false},
      {8'333'999, true, false, false}, {8'334'000, true, false, true},   {19'999'999, true, false, true},
      {20'000'000, true, true, true},
  };
  StartupRates();
  for (const Row& row : rows) {
    _time.ResetClocks();
    AdvanceNs(row.since_reset_ns);
    EXPECT_EQ(_time.IsTimeToUpdate(), row.update) << row.since_reset_ns;
    EXPECT_EQ(_time.IsTimeToFixedUpdate(), row.fixed) << row.since_reset_ns;
    EXPECT_EQ(_time.IsTimeToRender(), row.render) << row.since_reset_ns;
  }
}

// The player sleeps for what is left before the next update step, and only on the steady clock.
TEST_F(TimeMgrTest, TimeLeftUntilTheUpdateStepIsDue) {
  StartupRates();  // a 2 ms update lapse
  _time.ResetClocks();
  EXPECT_DOUBLE_EQ(_time.MsUntilUpdate(), 2.0);
  AdvanceNs(1'250'000);
  EXPECT_DOUBLE_EQ(_time.MsUntilUpdate(), 0.75);
  EXPECT_FALSE(_time.IsTimeToUpdate());
  AdvanceNs(750'000);
  EXPECT_DOUBLE_EQ(_time.MsUntilUpdate(), 0.0);
  EXPECT_TRUE(_time.IsTimeToUpdate());
  AdvanceMs(5);
  EXPECT_LT(_time.MsUntilUpdate(), 0.0);

  EXPECT_FALSE(_time.RunsOnSteadyClock());
  EXPECT_TRUE(qor::CTimeMgr().RunsOnSteadyClock());
  EXPECT_TRUE(qor::CTimeMgr(nullptr).RunsOnSteadyClock());
}

TEST_F(TimeMgrTest, EachFrameRestartsOnlyItsOwnClock) {
  StartupRates();
  _time.ResetClocks();
  AdvanceMs(25);
  _time.AddUpdateFrame();
  EXPECT_FALSE(_time.IsTimeToUpdate());
  EXPECT_TRUE(_time.IsTimeToRender());
  EXPECT_TRUE(_time.IsTimeToFixedUpdate());

  _time.AddRenderFrame();
  EXPECT_FALSE(_time.IsTimeToRender());
  EXPECT_TRUE(_time.IsTimeToFixedUpdate());
}

// Time left out (the engine's own work, a save's picture read back) moves every clock on by it: only the time before
// it counts. A clock restarted within it is not moved past now.
TEST_F(TimeMgrTest, LeftOutTimeMovesEveryClockOnByItNeverPastNow) {
  StartupRates();
  _time.ResetClocks();
  AdvanceMs(5);
  const TimePoint since = _now;
  AdvanceMs(300);
  _time.LeaveOut(since);
  EXPECT_FALSE(_time.IsTimeToRender());
  EXPECT_FALSE(_time.IsTimeToFixedUpdate());
  _time.AddUpdateFrame();
  EXPECT_EQ(_time.GetDeltaUpdateMs(), 5);

  const TimePoint again = _now;
  AdvanceMs(100);
  _time.AddRenderFrame();
  AdvanceMs(50);
  _time.LeaveOut(again);
  AdvanceMs(8);
  EXPECT_FALSE(_time.IsTimeToRender()) << "the render clock, restarted within the time left out, stays at its restart";
  AdvanceMs(1);
  EXPECT_TRUE(_time.IsTimeToRender());
  _time.AddUpdateFrame();
  EXPECT_EQ(_time.GetDeltaUpdateMs(), 9);
}

TEST_F(TimeMgrTest, BudgetIsOneFrameAt120WhateverTheRenderRate) {
  _time.SetRenderFPS(30);
  _time.AddUpdateFrame();
  EXPECT_FALSE(_time.IsUpdateOverBudget());
  AdvanceNs(8'333'999);
  EXPECT_FALSE(_time.IsUpdateOverBudget());
  AdvanceNs(1);
  EXPECT_TRUE(_time.IsUpdateOverBudget());
}

// The scripts read for one budget from the start of their turn, however long the object passes before them took;
// a read outside their turn (no turn begun in this frame) counts from the frame's start.
TEST_F(TimeMgrTest, ScriptReadingBudgetCountsFromTheScriptsTurn) {
  _time.AddUpdateFrame();
  AdvanceMs(5.0);
  EXPECT_FALSE(_time.IsScriptReadingOverBudget());
  AdvanceMs(20.0);
  EXPECT_TRUE(_time.IsUpdateOverBudget());
  EXPECT_TRUE(_time.IsScriptReadingOverBudget()) << "no turn begun yet in this frame";
  _time.StartScriptReading();
  EXPECT_FALSE(_time.IsScriptReadingOverBudget());
  AdvanceNs(8'333'999);
  EXPECT_FALSE(_time.IsScriptReadingOverBudget());
  AdvanceNs(1);
  EXPECT_TRUE(_time.IsScriptReadingOverBudget());
  // The next frame starts a new count, before and after its own turn begins.
  AdvanceMs(1.0);
  _time.AddUpdateFrame();
  EXPECT_FALSE(_time.IsScriptReadingOverBudget());
}

// One frame as the player's loop runs it, on the driven clock: the update frame starts, the frame's own work runs
// before and after the scripts' turn, other script work (a line's passes) runs outside the turn, then the loop
// waits for the next update. Each part in milliseconds.
struct FrameParts {
  double work_before_scripts = 0;
  double scripts_turn = 0;
  bool turn_ended = true;  // the turn's end is told to the manager
  double work_after_scripts = 0;
  double passes_outside_turn = 0;
  double waiting = 0;
};

// The scripts' reading budget follows the previous frame's own work (its time without the scripts' reading and
// without waiting), no more than keeps the frame within the time input is answered in while that leaves the update
// budget; never below the update budget, never above the cap.
TEST_F(TimeMgrTest, ScriptReadingBudgetFollowsThePreviousFramesOwnWork) {
  struct Case {
    const char* what;
    FrameParts frame;
    double budget_ms;
  };
  const Case cases[] = {
      {"a quick frame keeps the update budget", {1.0, 1.0}, qor::CTimeMgr::update_budget_ms},
      {"a slow frame gives as long as its own work", {10.0, 5.0, true, 20.0}, 30.0},
      {"the scripts' reading does not count", {10.0, 40.0, true, 20.0}, 30.0},
      {"a turn not ended counts to the end of the work", {10.0, 40.0, false, 20.0}, 10.0},
      {"passes outside the turn do not count", {10.0, 8.0, true, 20.0, 25.0}, 30.0},
      {"waiting for the next update does not count", {10.0, 5.0, true, 20.0, 0.0, 500.0}, 30.0},
      {"own work past half the time input is answered in gives what is left", {20.0, 5.0, true, 30.0}, 30.0},
      {"own work past the cap gives what keeps input answered", {30.0, 5.0, true, 30.0}, 20.0},
      {"the reading does not count past the cap either", {30.0, 60.0, true, 25.0}, 25.0},
      {"a little more than the update budget left is still given", {50.0, 5.0, true, 21.0}, 9.0},
      {"own work leaving less gives the cap again",
       {50.0, 5.0, true, 22.0},
       qor::CTimeMgr::script_reading_budget_max_ms},
      {"a very slow frame gives the cap", {100.0, 5.0, true, 200.0}, qor::CTimeMgr::script_reading_budget_max_ms},
  };
  StartupRates();
  _time.AddUpdateFrame();
  EXPECT_DOUBLE_EQ(_time.GetScriptReadingBudgetMs(), qor::CTimeMgr::update_budget_ms) << "the first frame";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvanceMs(c.frame.work_before_scripts);
    _time.StartScriptReading();
    AdvanceMs(c.frame.scripts_turn);
    if (c.frame.turn_ended) _time.EndScriptReading();
    AdvanceMs(c.frame.work_after_scripts);
    const TimePoint passes_start = _now;
    AdvanceMs(c.frame.passes_outside_turn);
    if (c.frame.passes_outside_turn > 0) _time.AddScriptReadingTime(passes_start);
    _time.EndFrameWork();
    AdvanceMs(c.frame.waiting);
    _time.AddUpdateFrame();
    EXPECT_NEAR(_time.GetScriptReadingBudgetMs(), c.budget_ms, 1e-9);
  }
}

// The scripts read for the frame's budget from the start of their turn: a slow frame gives them more than the
// update budget, never more than the cap.
TEST_F(TimeMgrTest, SlowFramesGiveTheScriptsMoreReadingUpToTheCap) {
  const auto turn_after = [this](double own_work_ms) {
    AdvanceMs(own_work_ms);
    _time.EndFrameWork();
    _time.AddUpdateFrame();
    _time.StartScriptReading();
  };
  _time.AddUpdateFrame();
  turn_after(30.0);
  AdvanceMs(29.999);
  EXPECT_FALSE(_time.IsScriptReadingOverBudget());
  AdvanceMs(0.002);
  EXPECT_TRUE(_time.IsScriptReadingOverBudget());
  _time.EndScriptReading();

  turn_after(400.0);
  AdvanceMs(50.0);
  EXPECT_FALSE(_time.IsScriptReadingOverBudget());
  AdvanceMs(0.001);
  EXPECT_TRUE(_time.IsScriptReadingOverBudget()) << "never more than the cap";
  _time.EndScriptReading();

  turn_after(2.0);
  AdvanceNs(8'333'999);
  EXPECT_FALSE(_time.IsScriptReadingOverBudget());
  AdvanceNs(1);
  EXPECT_TRUE(_time.IsScriptReadingOverBudget()) << "a quick frame: the update budget";
}

TEST_F(TimeMgrTest, UpdateDeltaIsMeasuredInMicroseconds) {
  StartupRates();
  _time.AddUpdateFrame();
  AdvanceNs(16'500'999);
  const std::string log = LoggedDuring([this] { _time.AddUpdateFrame(); });
  EXPECT_DOUBLE_EQ(_time.GetDeltaUpdateMs(), 16.5);
  EXPECT_FALSE(Contains(log, "CTimeMgr::AddUpdateFrame"));
}

TEST_F(TimeMgrTest, LongUpdateFrameIsCappedAtTheMaximum) {
  StartupRates();
  _time.AddUpdateFrame();
  AdvanceMs(2000);
  const std::string log = LoggedDuring([this] { _time.AddUpdateFrame(); });
  EXPECT_DOUBLE_EQ(_time.GetDeltaUpdateMs(), 1500.0);
  EXPECT_TRUE(Contains(log, "CTimeMgr::AddUpdateFrame delta_ms_actual (2000) >= _delta_update_ms_max")) << log;
  EXPECT_FALSE(Contains(log, "capping")) << log;
}

TEST_F(TimeMgrTest, UpdateFrameOfExactlyTheMaximumIsCapped) {
  StartupRates();
  _time.AddUpdateFrame();
  AdvanceMs(1500);
  const std::string log = LoggedDuring([this] { _time.AddUpdateFrame(); });
  EXPECT_DOUBLE_EQ(_time.GetDeltaUpdateMs(), 1500.0);
  EXPECT_TRUE(Contains(log, "CTimeMgr::AddUpdateFrame delta_ms_actual (1500) >= _delta_update_ms_max")) << log;
}

TEST_F(TimeMgrTest, CapFlagCapsTheUpdateDeltaAtTheFixedLapse) {
  qor::CoreHelper::CoreVars().cap_update_dt_to_fixed_update_dt = true;
  StartupRates();
  _time.AddUpdateFrame();
  AdvanceMs(2000);
  const std::string log = LoggedDuring([this] { _time.AddUpdateFrame(); });
  EXPECT_DOUBLE_EQ(_time.GetDeltaUpdateMs(), 20.0);
  const size_t first = log.find("CTimeMgr::AddUpdateFrame delta_ms_actual (2000) >= _delta_update_ms_max");
  const size_t second =
      log.find("CTimeMgr::AddUpdateFrame _delta_update_ms (1500) >= _fixed_update_lapse_ai_ms. capping.");
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_LT(first, second);

  // A frame shorter than the fixed lapse keeps its delta.
  AdvanceMs(16);
  _time.AddUpdateFrame();
  EXPECT_DOUBLE_EQ(_time.GetDeltaUpdateMs(), 16.0);
}

TEST_F(TimeMgrTest, FixedFrameCarriesWholeMillisecondsOfOvershoot) {
  struct Row {
    uint8_t method;
    double measured_ms;
    TimePoint clock_behind_now_ns;
    double step_ms;  // GetFixedUpdateDeltaMs
  };
  const std::vector<Row> rows = {
      {0, 23.7, 3 * ns_per_ms, 20}, {0, 20.9, 0, 20}, {0, 20.0, 0, 20}, {0, 12.0, 0, 20}, {1, 23.7, 0, 23.7},
  };
  StartupRates();
  for (const Row& row : rows) {
    qor::CoreHelper::CoreVars().FixedUpdateMethod = row.method;
    _time.ResetClocks();
    AdvanceMs(row.measured_ms);
    EXPECT_TRUE(_time.AddFixedUpdateFrame()) << row.measured_ms;
    EXPECT_EQ(_now - _time.GetLastFixedUpdateTime(), row.clock_behind_now_ns) << row.measured_ms;
    EXPECT_DOUBLE_EQ(_time.GetFixedUpdateDeltaMs(), row.step_ms) << row.measured_ms;
  }
}

TEST_F(TimeMgrTest, LongFixedFrameIsRefusedAtTheMaximum) {
  StartupRates();
  qor::CoreHelper::CoreVars().FixedUpdateMethod = 1;
  AdvanceMs(1600);
  bool added = true;
  const std::string log = LoggedDuring([&] { added = _time.AddFixedUpdateFrame(); });
  EXPECT_FALSE(added);
  EXPECT_DOUBLE_EQ(_time.GetFixedUpdateDeltaMs(), 1500.0);
  EXPECT_EQ(_time.GetLastFixedUpdateTime(), _now);
  EXPECT_TRUE(Contains(log, "CTimeMgr::AddFixedUpdateFrame delta_ms_actual (1600) >= _delta_update_ms_max")) << log;
}

TEST_F(TimeMgrTest, RenderFrameReturnsTheTimeSinceThePreviousOne) {
  StartupRates();
  _time.AddRenderFrame();
  AdvanceNs(8'400'500);
  EXPECT_DOUBLE_EQ(_time.AddRenderFrame(), 8.4);
  EXPECT_DOUBLE_EQ(_time.GetDeltaRenderMs(), 8.4);
  EXPECT_DOUBLE_EQ(_time.AddRenderFrame(), 0.0);
}

TEST_F(TimeMgrTest, FrameRatesArePublishedOncePerFullSecond) {
  _time.UpdateFrameRates();  // opens a window now
  for (int i = 0; i < 3; ++i) _time.AddUpdateFrame();
  for (int i = 0; i < 2; ++i) _time.AddRenderFrame();

  AdvanceNs(ns_per_second - 1);
  _time.UpdateFrameRates();
  EXPECT_EQ(_time.GetUpdateFPS(), 0u);
  EXPECT_EQ(_time.GetRenderFPS(), 0u);

  AdvanceNs(1);
  _time.UpdateFrameRates();
  EXPECT_EQ(_time.GetUpdateFPS(), 3u);
  EXPECT_EQ(_time.GetRenderFPS(), 2u);

  // The counts start again with the new window.
  _time.AddUpdateFrame();
  AdvanceNs(ns_per_second);
  _time.UpdateFrameRates();
  EXPECT_EQ(_time.GetUpdateFPS(), 1u);
  EXPECT_EQ(_time.GetRenderFPS(), 0u);
}

TEST_F(TimeMgrTest, AdvanceFixedClockNeverPassesNow) {
  struct Row {
    int32_t ms;
    TimePoint moved_ns;
  };
  // 45.6 ms have passed each time.
  const std::vector<Row> rows = {{60, 45 * ns_per_ms}, {45, 45 * ns_per_ms}, {10, 10 * ns_per_ms}, {0, 0}, {-5, 0}};
  StartupRates();
  for (const Row& row : rows) {
    _time.ResetClocks();
    const TimePoint before = _time.GetLastFixedUpdateTime();
    AdvanceMs(45.6);
    _time.AdvanceFixedClock(row.ms);
    EXPECT_EQ(_time.GetLastFixedUpdateTime() - before, row.moved_ns) << row.ms;
  }
}

TEST_F(TimeMgrTest, ResetClocksRestartsAllThree) {
  StartupRates();
  AdvanceMs(500);
  ASSERT_TRUE(_time.IsTimeToUpdate() && _time.IsTimeToFixedUpdate() && _time.IsTimeToRender());
  _time.ResetClocks();
  EXPECT_FALSE(_time.IsTimeToUpdate());
  EXPECT_FALSE(_time.IsTimeToFixedUpdate());
  EXPECT_FALSE(_time.IsTimeToRender());
  EXPECT_EQ(_time.GetLastFixedUpdateTime(), _now);
}

TEST_F(TimeMgrTest, DerivedManagerServesAsTheInstanceAndSetsTheDelta) {
  ASSERT_FALSE(qor::CTimeMgr::Exists());
  qor::CTimeMgr::SetInstance(std::make_unique<ProbeTimeMgr>([this] { return _now; }));
  static_cast<ProbeTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(16.0f);
  EXPECT_DOUBLE_EQ(qor::CTimeMgr::GetInstance().GetDeltaUpdateMs(), 16.0);
  qor::CTimeMgr::DestroyInstance();
  EXPECT_FALSE(qor::CTimeMgr::Exists());
}

TEST_F(TimeMgrTest, SteadyClockManagerStartsWithEveryClockDue) {
  qor::CTimeMgr time;
  EXPECT_TRUE(time.IsTimeToUpdate());
  EXPECT_TRUE(time.IsTimeToRender());
  EXPECT_GE(time.Now(), time.GetLastFixedUpdateTime());
}

}  // namespace
