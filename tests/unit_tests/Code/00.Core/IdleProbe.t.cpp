// Checks of the frames the player sleeps through: what the idle probe counts as due, and a loop run as the player
// runs it on a clock the checks move (a wait moves the clock by what it would have slept) against the same play
// with every frame run: timers, variable tweens and fixed steps come out on the same frames and values.
#include "00.Core/IdleProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "Code/88.Managers/ObjMgr/ObjMgrTestSupport.h"

namespace objmgr_checks {
namespace {

using TimePoint = qor::CTimeMgr::TimePoint;
constexpr TimePoint kNsPerMs = 1'000'000;

class IdleLoopTest : public ObjMgrFixture {
 protected:
  void SetUp() override {
    ObjMgrFixture::SetUp();
    if (HasFatalFailure()) return;
    _skip_before = qor::CRenderMgr::skip_unchanged_frames;
    qor::CRenderMgr::skip_unchanged_frames = true;
    qor::CTimeMgr::SetInstance(std::make_unique<qor::CTimeMgr>([this] { return _now; }));
    qor::CTimeMgr& time = qor::CTimeMgr::GetInstance();
    time.SetRenderFPS(120);
    time.SetUpdateFPS(500);
    time.SetFixedUpdateFPS(50);
    time.ResetClocks();
    Gameplay(true);
    // The story waits for a click.
    qor::CParserMgr::GetInstance().MainParser().setParserState(qor::ParserState::PARSE_FIN);
    qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[L"fired"] =
        qor::VNVar(0.0f, qor::VNVarRange::TEMP_GLOBAL);
    qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[L"x"] = qor::VNVar(0.0f, qor::VNVarRange::DATA);
    // The first update is due.
    _now += 2 * kNsPerMs;
  }
  void TearDown() override {
    qor::CRenderMgr::skip_unchanged_frames = _skip_before;
    ObjMgrFixture::TearDown();
  }

  static CommandResult RunLine(const tstring& line) {
    return ParseHandler::ParseLine_Actual(ParseHandler::ParseInfo::CreateWithLine(line),
                                          qor::CParserMgr::GetInstance().MainParser().GetData().unique_id, false, 0,
                                          CommandResult::success);
  }
  static double Number(const tstring& name) {
    return qor::CVarParserMgr::GetInstance().getVariableValue(name, false)->number;
  }
  static qor::CoreMgr& Core() { return qor::CoreMgr::GetInstance(); }

  // One iteration of the player's window loop: the tick, the drawing and, when `may_sleep`, the wait the player
  // makes while nothing is due (the clock moves by what it would sleep, at most 100 ms); otherwise the clock moves
  // by one update lapse.
  void Iterate(bool may_sleep) {
    Core().Tick();
    Core().Render(false);
    ++ticks;
    const double due_ms = Core().IdleWaitMs();
    if (may_sleep && due_ms >= 4) {
      _now += static_cast<TimePoint>(std::min(due_ms, 100.0) * static_cast<double>(kNsPerMs));
      Core().EndIdleWait();
      ++waits;
      return;
    }
    _now += 2 * kNsPerMs;
  }
  // The same iteration with the frame's own work (the drawing) taking `work_ns` before the loop asks what is due;
  // in the checking mode the frame is then checked instead of slept through.
  void IterateWorking(TimePoint work_ns, bool may_sleep, bool checking) {
    Core().Tick();
    Core().Render(false);
    ++ticks;
    _now += work_ns;
    const double due_ms = Core().IdleWaitMs();
    if (checking) Core().CheckIdleFrame(due_ms);
    if (may_sleep && due_ms >= 4) {
      _now += static_cast<TimePoint>(std::min(due_ms, 100.0) * static_cast<double>(kNsPerMs));
      Core().EndIdleWait();
      ++waits;
      return;
    }
    _now += 2 * kNsPerMs;
  }
  // Frames (all run) until one is drawn, or left undrawn, after the last tick: the probe then says what is due.
  double ProbeAfterTheNextDrawing(const char** busy) {
    const std::string lagging = "the frame on screen may lag behind the game";
    double due = 0;
    for (int i = 0; i < 20; ++i) {
      Iterate(false);
      due = Core().IdleWaitMs(busy);
      if (*busy == nullptr || *busy != lagging) break;
    }
    return due;
  }
  void RunMs(double ms, bool may_sleep) {
    const TimePoint end = _now + static_cast<TimePoint>(ms * kNsPerMs);
    while (_now < end) Iterate(may_sleep);
  }

  // What a play records after the input line: x after each fixed step until the tween ends, and the tick at which
  // the timer fired.
  struct Play {
    std::vector<double> x_per_fixed_step;
    int fired_after_ticks = -1;
    TimePoint fired_after_ns = 0;
    bool operator==(const Play&) const = default;
  };

  // A second of waiting for the player, then a key's line starts a 300 ms timer and a 200 ms tween of x; then
  // 400 ms more.
  Play PlayAfterAWait(bool may_sleep) {
    RunMs(1000, may_sleep);
    EXPECT_EQ(RunLine(L"timer t1 300 temp_globalvar fired += 1"), CommandResult::success) << Logged();
    EXPECT_EQ(RunLine(L"varChange x 100 200"), CommandResult::success) << Logged();
    const TimePoint start = _now;
    const int start_ticks = ticks;
    Play play;
    uint32_t fixed_steps = Mgr().UpdateFixedCalls();
    while (_now < start + 400 * kNsPerMs) {
      Iterate(may_sleep);
      if (Mgr().UpdateFixedCalls() != fixed_steps) {
        fixed_steps = Mgr().UpdateFixedCalls();
        if (play.x_per_fixed_step.empty() || play.x_per_fixed_step.back() < 100)
          play.x_per_fixed_step.push_back(Number(L"x"));
      }
      if (play.fired_after_ticks < 0 && Number(L"fired") == 1) {
        play.fired_after_ticks = ticks - start_ticks;
        play.fired_after_ns = _now - start;
      }
    }
    return play;
  }

  int ticks = 0;
  int waits = 0;
  TimePoint _now = 50'000 * kNsPerMs;

 private:
  bool _skip_before = false;
};

TEST_F(IdleLoopTest, AStillGameWaitingForAClickIsIdleUntilInput) {
  RunMs(100, false);
  const char* busy = nullptr;
  EXPECT_EQ(Core().IdleWaitMs(&busy), qor::IdleProbe::kNothingDue) << (busy ? busy : "");
}

// The player's wait for the next update sleeps the whole way while the frames stand still, and spins its end (a
// sleep wakes late) after a frame drawn, or while a script stopped at its turn's cap reads on at that update.
TEST_F(IdleLoopTest, TheWaitForTheNextUpdateSpinsItsEndWhileAScriptReadsOnThen) {
  RunMs(100, false);
  qor::CRenderMgr& render = qor::CRenderMgr::GetInstance();
  ASSERT_FALSE(render.FramePresented()) << "the frames stand still";
  EXPECT_EQ(Core().PacingSpinMs(), 0.0);

  qor::Parser& parser = qor::CParserMgr::GetInstance().MainParser();
  parser.setParserState(qor::ParserState::WAIT_CORE_UPDATE);
  EXPECT_GT(Core().PacingSpinMs(), 0.0) << "a script reads on at the next update";
  parser.setParserState(qor::ParserState::PARSE_FIN);
  EXPECT_EQ(Core().PacingSpinMs(), 0.0);

  render.RequestFullFrame();
  Core().Render(true);
  ASSERT_TRUE(render.FramePresented());
  EXPECT_GT(Core().PacingSpinMs(), 0.0) << "after a frame drawn";
}

// What keeps the frames running: each row changes one thing of the still game.
TEST_F(IdleLoopTest, WhatIsDueKeepsTheFramesRunning) {
  struct Row {
    const char* what;
    tstring line;
    bool hold_click;
  };
  const Row rows[] = {
      {"a timer", L"timer t2 5000 temp_globalvar fired += 1", false},
      {"a variable tween", L"varChange x 50 5000", false},
      {"a held key", L"", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RunMs(100, false);
    const char* still_busy = nullptr;
    ASSERT_GT(ProbeAfterTheNextDrawing(&still_busy), 0)
        << "still before the change: " << (still_busy ? still_busy : "");
    if (!row.line.empty()) {
      ASSERT_EQ(RunLine(row.line), CommandResult::success) << Logged();
    }
    if (row.hold_click) qor::CInputMgr::GetInstance().UpdateQorKeyState(L"l.click", false);
    const char* busy = nullptr;
    EXPECT_EQ(ProbeAfterTheNextDrawing(&busy), 0);
    EXPECT_NE(busy, nullptr);
    // Back to the still game.
    if (row.hold_click) qor::CInputMgr::GetInstance().ResetKeyStates();
    for (const std::shared_ptr<qor::NObj>& child : Root().GetAbstractState().GetComponent<qor::CNode>().GetChildren())
      child->Destroy();
    qor::CTweenMgr::RecreateInstance();
  }
}

// A script's `wait` bounds the sleep: the player wakes when the wait is over.
TEST_F(IdleLoopTest, AScriptWaitingATimeBoundsTheWait) {
  RunMs(100, false);
  qor::Parser& parser = qor::CParserMgr::GetInstance().MainParser();
  ASSERT_EQ(RunLine(L"wait 60000"), CommandResult::success) << Logged();
  ASSERT_EQ(parser.getParserState(), qor::ParserState::WAIT_TIME);
  const char* busy = nullptr;
  const double due = ProbeAfterTheNextDrawing(&busy);
  EXPECT_GT(due, 59000) << (busy ? busy : "");
  EXPECT_LE(due, 60000);
}

TEST_F(IdleLoopTest, ATimerAndATweenStartedAfterASleepComeOutAsWithEveryFrameRun) {
  const Play every_frame = PlayAfterAWait(false);
  const int plain_ticks = ticks;
  ASSERT_EQ(waits, 0);

  // The same play again, with the waits the player makes.
  qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[L"fired"] =
      qor::VNVar(0.0f, qor::VNVarRange::TEMP_GLOBAL);
  qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[L"x"] = qor::VNVar(0.0f, qor::VNVarRange::DATA);
  ticks = 0;
  Logged();
  const Play sleeping = PlayAfterAWait(true);
  const std::string logged = Logged();

  EXPECT_GT(waits, 5) << "the second of waiting for the click was slept through";
  EXPECT_LT(ticks, plain_ticks / 2);
  ASSERT_GE(every_frame.x_per_fixed_step.size(), 10u) << "200 ms of 20 ms fixed steps";
  ASSERT_LE(every_frame.x_per_fixed_step.size(), 11u);
  EXPECT_EQ(every_frame.x_per_fixed_step.back(), 100);
  EXPECT_EQ(sleeping.x_per_fixed_step, every_frame.x_per_fixed_step);
  EXPECT_NEAR(every_frame.fired_after_ticks, 150, 1) << "300 ms of 2 ms frames";
  EXPECT_EQ(sleeping.fired_after_ticks, every_frame.fired_after_ticks);
  EXPECT_EQ(sleeping.fired_after_ns, every_frame.fired_after_ns);
  // The sleeps were no long frames and left no fixed steps to catch up.
  EXPECT_EQ(logged.find("skipping odd long-delay frame"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("IsTimeToFixedUpdate count"), std::string::npos) << logged;
}

// The checking mode runs the frames it would have slept through: one that changed the game is reported, input ends
// the stretch, and a frame after the due time may change it.
TEST_F(IdleLoopTest, TheCheckingModeReportsAFrameThatChangedWhatASleepWouldHaveLeft) {
  std::vector<std::string> reports;
  const auto report_before = qor::CRenderMgr::report_frame_difference;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  RunMs(100, false);
  Core().CheckIdleFrame(50);
  Iterate(false);
  Core().CheckIdleFrame(48);
  EXPECT_TRUE(reports.empty()) << reports.front();

  // A line run without input, before the due time: what a sleep would have left out.
  ASSERT_EQ(RunLine(L"var y = 1"), CommandResult::success) << Logged();
  Iterate(false);
  Core().CheckIdleFrame(46);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports.front().find("idle check:"), std::string::npos) << reports.front();

  // After input, or past the due time, the same is no fault.
  Core().CheckIdleFrame(50);
  Core().ForgetIdleCheck();
  ASSERT_EQ(RunLine(L"var y = 2"), CommandResult::success) << Logged();
  Core().CheckIdleFrame(50);
  _now += 60 * kNsPerMs;
  ASSERT_EQ(RunLine(L"var y = 3"), CommandResult::success) << Logged();
  Core().CheckIdleFrame(50);
  EXPECT_EQ(reports.size(), 1u);
  qor::CRenderMgr::report_frame_difference = report_before;
}

// A game that only waits (`wait 300`, `wait 300`, `wait 500`), with frames whose own work takes a while, more in some
// than in others. In the checking mode (every frame run) the frame in which a wait ends is never taken for one the
// player would have slept through, and a wait ends in the first frame at or after its end; the player sleeps until
// a wait's end exactly, so the tick right after the sleep ends it.
TEST_F(IdleLoopTest, AGameThatOnlyWaitsIsSilentInTheCheckingModeAndItsWaitsEndWhenDue) {
  std::vector<std::string> reports;
  const auto report_before = qor::CRenderMgr::report_frame_difference;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  constexpr TimePoint kWorkNs[] = {600'000, 550'000, 300'000, 100'000, 650'000};
  constexpr TimePoint kWaitNs[] = {300 * kNsPerMs, 300 * kNsPerMs, 500 * kNsPerMs};
  struct Row {
    const char* what;
    bool may_sleep;
    bool checking;
  };
  for (const Row& row : {Row{"checking mode", false, true}, Row{"the player's sleep", true, false}}) {
    SCOPED_TRACE(row.what);
    RunMs(100, false);
    qor::Parser& parser = qor::CParserMgr::GetInstance().MainParser();
    parser.setScriptText(L"/Scripts/waits.txt", L"wait 300\nwait 300\nwait 500\n");
    parser.setParserState(qor::ParserState::PARSE_CONT);
    // Each wait as the ticks saw it: the line, the tick that began it and the one that ended it.
    struct Span {
      int32_t line;
      TimePoint start;
      TimePoint end = -1;
    };
    std::vector<Span> spans;
    for (size_t frame = 0; frame < 5000 && !(spans.size() == 3 && spans.back().end >= 0); ++frame) {
      const TimePoint tick = _now;
      IterateWorking(kWorkNs[frame % std::size(kWorkNs)], row.may_sleep, row.checking);
      const int32_t line = parser.getParserState() == qor::ParserState::WAIT_TIME ? parser.GetData().readlineno : -1;
      if (!spans.empty() && spans.back().end < 0 && spans.back().line != line) spans.back().end = tick;
      if (line >= 0 && (spans.empty() || spans.back().end >= 0)) spans.push_back({line, tick});
    }
    ASSERT_EQ(spans.size(), 3u);
    for (size_t i = 0; i < spans.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "wait " << i + 1);
      const TimePoint length = spans[i].end - spans[i].start;
      EXPECT_GE(length, kWaitNs[i]);
      if (row.may_sleep) {
        EXPECT_EQ(length, kWaitNs[i]) << "late by " << length - kWaitNs[i] << " ns";
      } else {
        EXPECT_LT(length, kWaitNs[i] + 3 * kNsPerMs) << "a frame at its end was run";
      }
    }
    EXPECT_TRUE(reports.empty()) << reports.front();
    reports.clear();
    Core().ForgetIdleCheck();
  }
  qor::CRenderMgr::report_frame_difference = report_before;
}

// After a sleep the fixed clock keeps its rhythm, the next update measures one lapse and the frame counts of the
// second hold the frames slept through.
TEST_F(IdleLoopTest, ASleepMovesTheClocksAsTheFramesWouldHave) {
  RunMs(100, false);
  qor::CTimeMgr& time = qor::CTimeMgr::GetInstance();
  const TimePoint fixed_before = time.GetLastFixedUpdateTime();
  _now += 97 * kNsPerMs + 300'000;
  time.CatchUpAfterIdle();
  EXPECT_EQ(time.GetLastFixedUpdateTime() - fixed_before, 80 * kNsPerMs) << "four whole fixed steps";
  EXPECT_FALSE(time.IsTimeToFixedUpdate());
  EXPECT_TRUE(time.IsTimeToUpdate());
  EXPECT_TRUE(time.IsTimeToRender());
  time.AddUpdateFrame();
  EXPECT_NEAR(time.GetDeltaUpdateMs(), 2.0, 0.002);
}

}  // namespace
}  // namespace objmgr_checks
