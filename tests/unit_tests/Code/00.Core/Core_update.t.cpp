// Checks of CoreMgr's frame on a clock the checks drive: the tick's wait and its five endings, the
// long-frame skip, the window title, the update and fixed-update steps and the render step.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Camera/NCamera.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Code/00.Core/CoreTestHost.h"

namespace corvane_core_test {
namespace {

using TimePoint = qor::CTimeMgr::TimePoint;
// Clock readings are whole nanoseconds, so every duration in milliseconds is multiplied by this
// before it meets a reading. It is also the divisor that turns a difference of readings back into
// milliseconds.
constexpr TimePoint kNsPerMs = 1'000'000;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The engine's input manager, counting the frame steps that reach it.
class CountingInputMgr : public qor::CInputMgr {
 public:
  // Each override counts first and then hands on to the engine's own step, so a tick behaves as it
  // would with the plain input manager while the checks can see which steps reached it.
  void StartFrame() override {
    ++start_frame_calls;
    qor::CInputMgr::StartFrame();
  }
  void EndFrame() override {
    ++end_frame_calls;
    qor::CInputMgr::EndFrame();
  }
  void ResetKeyStates() override {
    ++reset_key_states_calls;
    qor::CInputMgr::ResetKeyStates();
  }

  uint32_t start_frame_calls = 0;
  uint32_t end_frame_calls = 0;
  uint32_t reset_key_states_calls = 0;
};

// A core with every manager the frame steps reach, on a clock that moves only when the check moves it
// (or, while `ms_per_read` is set, by that much after each reading).
class CoreFrameTest : public CoreFixture {
 protected:
  // Builds the core, puts the driven clock under the time manager, then adds the managers and one
  // main parser. The rates give the intervals the checks count with: 120 renders a second is about
  // 8.3 ms, 500 updates is 2 ms and 50 fixed updates is 20 ms. With with_rates false none is set
  // here, which the table's "no fixed rate" row needs. The clock's function captures this fixture,
  // so the time manager must not read it after the fixture is gone.
  qor::CoreMgr& StartFrame(int32_t run_mode, bool with_rates = true) {
    qor::CoreMgr& core = MakeCore(run_mode);
    core.vnstates.push_back(std::make_shared<qor::VNState>());
    qor::CTimeMgr::SetInstance(std::make_unique<qor::CTimeMgr>([this] { return ReadClock(); }));
    if (with_rates) {
      Time().SetRenderFPS(120);
      Time().SetUpdateFPS(500);
      Time().SetFixedUpdateFPS(50);
    }
    qor::CInputMgr::SetInstance(std::make_unique<CountingInputMgr>());
    qor::CObjMgr::CreateInstance();
    qor::CColliderMgr::CreateInstance();
    qor::CPickingMgr::CreateInstance();
    qor::CPathfinderMgr::CreateInstance();
    CCSVMgr::CreateInstance();
    qor::CVNLayerMgr::CreateInstance();
    qor::CTweenMgr::CreateInstance();
    qor::CRenderMgr::CreateInstance().Init(1, 1);
    qor::CParserMgr::CreateInstance();
    // The tick needs a parser to update at all: the idle check below clears this one and then
    // expects no object update.
    qor::CParserMgr::GetInstance().PushParser(
        qor::Parser::CreateWithContent(L"main", L"", qor::ScriptType::MAIN_STACK_BASE_SCRIPT));
    // The checks set the main parser's line themselves.
    qor::LineTrackHelper::SetMainParserLineSource([] { return TestParserLine(); });
    return core;
  }

  // Returns the time from before the step, so the callback sees exactly the value the caller gets.
  // With ms_per_read at 0.25, readings from 100 ms on return 100, 100.25, 100.5 and so on. At 0
  // the clock stands still, so code that waits on it ends only if the check moved it beforehand.
  TimePoint ReadClock() {
    const TimePoint now = _now;
    if (on_clock_read) on_clock_read(now);
    _now += std::llround(ms_per_read * kNsPerMs);
    return now;
  }

  void AdvanceMs(double ms) { _now += std::llround(ms * kNsPerMs); }

  // Runs `act` and returns what it logged (no log manager: the lines go to the console channels).
  std::string LoggedDuring(const std::function<void()>& act) {
    // The capture is declared outside the block because both redirects write into it until they
    // end. The inner block ends them before Take, so the error and warning channels are back in
    // place when the text is returned.
    qor::DebugCapture capture;
    {
      qor::DebugRedirect info(qor::DebugChannel::error, &capture);
      qor::DebugRedirect warnings(qor::DebugChannel::warning, &capture);
      act();
    }
    return capture.Take();
  }

  static qor::CTimeMgr& Time() { return qor::CTimeMgr::GetInstance(); }
  static qor::CObjMgr& Objects() { return qor::CObjMgr::GetInstance(); }
  // The cast holds only after StartFrame has installed the counting manager. Any other input
  // manager behind GetInstance would make it invalid.
  static CountingInputMgr& Input() { return static_cast<CountingInputMgr&>(qor::CInputMgr::GetInstance()); }

  double ms_per_read = 0;
  std::function<void(TimePoint)> on_clock_read;
  // Starts at 100 seconds rather than zero, and carries on across the cases of a table, since
  // StartFrame does not set it back.
  TimePoint _now = 100'000 * kNsPerMs;
};

TEST_F(CoreFrameTest, TickWaitsForTheUpdateClockWithoutRunningAnything) {
  qor::CoreMgr& core = StartFrame(3);
  const TimePoint start = _now;
  // The clock now moves by itself, so the tick's wait can end: eight readings of 0.25 ms make up
  // the 2 ms update interval. The callback checks the readings before that point, from 0 to 1.75
  // ms after the start, for an update that came too early.
  ms_per_read = 0.25;
  on_clock_read = [&](TimePoint now) {
    if (now < start + 2 * kNsPerMs) {
      EXPECT_EQ(Objects().UpdateCalls(), 0u) << "ran before the frame was due";
    }
  };
  core.Tick();
  // The callback holds references to this function's locals, so it is removed before any later
  // reading of the clock, such as one made while the fixture is taken down.
  on_clock_read = nullptr;
  EXPECT_GE(_now, start + 2 * kNsPerMs);
  EXPECT_EQ(Objects().UpdateCalls(), 1u);
}

TEST_F(CoreFrameTest, UpdatedTickEndsInputFrameUpdatesStartsNextFrameThenRunsQueuedWork) {
  qor::CoreMgr& core = StartFrame(3);
  std::vector<std::string> seen;
  // The function notes the counters at the moment it runs. Reading 1 for each shows that the input
  // frame's end, the update and the next input frame's start had already happened when the queue
  // was served.
  core.PushEventFunction({qor::kEventPlain, L"probe", [&] {
                            seen.push_back(fmt::format("end {} update {} start {}", Input().end_frame_calls,
                                                       Objects().UpdateCalls(), Input().start_frame_calls));
                          }});
  AdvanceMs(2);
  core.Tick();
  EXPECT_EQ(seen, std::vector<std::string>{"end 1 update 1 start 1"});
}

TEST_F(CoreFrameTest, PausedTickRunsOnlyTheInputFrameAndDropsQueuedWorkButType1) {
  qor::CoreMgr& core = StartFrame(3);
  qor::CoreHelper::CoreVars().engineState = qor::EngineState::paused;
  std::vector<int> ran;
  core.PushEventFunction({qor::kEventPlain, L"a", [&] { ran.push_back(0); }});
  core.PushEventFunction({qor::kEventAlwaysKept, L"b", [&] { ran.push_back(1); }});
  core.PushEventFunction_Immediate({qor::kEventKeyTrigger, L"c", [&] { ran.push_back(7); }});
  AdvanceMs(2);
  core.Tick();
  EXPECT_EQ(Input().end_frame_calls, 1u);
  EXPECT_EQ(Input().start_frame_calls, 1u);
  EXPECT_EQ(Objects().UpdateCalls(), 0u);
  // The paused tick did not even run the type 1 entry. Running the queue by hand afterwards shows
  // which entries were still there: the type 1 function adds its 1, while the plain and the key
  // work are gone.
  EXPECT_TRUE(ran.empty());
  core.RunEventFunctions();
  EXPECT_EQ(ran, std::vector<int>{1});
}

TEST_F(CoreFrameTest, IdleTickWithoutParserOrUpdatesResetsKeysAndDropsWork) {
  struct Case {
    const char* name;
    bool update_enabled;
    bool parser_manager;
    bool parser;
  };
  // Each row takes away one thing the update depends on, and the tick must end the same way for
  // each. The first row has parser false as well, so the list is emptied while its manager still
  // exists.
  for (const Case& c : {Case{"no parser manager", true, false, false}, Case{"no parser", true, true, false},
                        Case{"updates off", false, true, true}}) {
    SCOPED_TRACE(c.name);
    qor::CoreMgr& core = StartFrame(3);
    qor::CVNLayerMgr::GetInstance()._update_enabled = c.update_enabled;
    if (!c.parser) qor::CParserMgr::GetInstance().GetParsers().clear();
    if (!c.parser_manager) qor::CParserMgr::DestroyInstance();
    bool ran = false;
    core.PushEventFunction({qor::kEventPlain, L"a", [&] { ran = true; }});
    AdvanceMs(2);
    core.Tick();
    // Served once more by hand, so that work merely left waiting by the tick would run here and
    // fail the check below.
    core.RunEventFunctions();
    EXPECT_EQ(Input().reset_key_states_calls, 1u);
    EXPECT_EQ(Objects().UpdateCalls(), 0u);
    EXPECT_FALSE(ran);
    // The next case calls StartFrame again and expects its counters to start from zero, so the
    // core and the managers are taken down first.
    qor::CoreMgr::DestroyInstance();
    DestroyEveryManager();
  }
}

TEST_F(CoreFrameTest, CloseRequestClosesInsteadOfWaiting) {
  qor::CoreMgr& core = StartFrame(1);
  // The clock is not advanced, so no update is due. The tick has to see the request without the
  // clock's help, or it would wait on a time that stands still.
  qor::CoreHelper::CoreVars().close_requested = true;
  core.Tick();
  EXPECT_EQ(_host->exit_calls, 1);
  EXPECT_FALSE(qor::CObjMgr::Exists());
}

TEST_F(CoreFrameTest, AtMostThreeLongFramesInARowAreSkipped) {
  struct Frame {
    double delta_ms;
    bool skipped;
    const char* log;
  };
  // Three frames of 1500 ms are skipped and the fourth runs, so a machine that is slow all the
  // time still moves on. After frames that ran, the count starts at 1 again. The last row shows
  // that exactly 1000 ms is not yet too long. Rows four, five and seven update, which makes three
  // updates in the end.
  const Frame frames[] = {
      {1500, true, "skipping odd long-delay frame. delta-ms: 1500. count: 1"},
      {1500, true, "skipping odd long-delay frame. delta-ms: 1500. count: 2"},
      {1500, true, "skipping odd long-delay frame. delta-ms: 1500. count: 3"},
      {1500, false, ""},
      {16, false, ""},
      {1500, true, "skipping odd long-delay frame. delta-ms: 1500. count: 1"},
      {1000, false, ""},
  };
  qor::CoreMgr& core = StartFrame(3);
  uint32_t updates = 0;
  for (const Frame& frame : frames) {
    SCOPED_TRACE(fmt::format("delta {} after {} updates", frame.delta_ms, updates));
    AdvanceMs(frame.delta_ms);
    const std::string log = LoggedDuring([&] { core.Tick(); });
    // Counts up only for frames that ran, so the comparison below covers both directions: a
    // skipped frame must leave the object manager's count alone, and a normal one must raise it by
    // exactly one.
    if (!frame.skipped) ++updates;
    EXPECT_EQ(Objects().UpdateCalls(), updates);
    if (frame.skipped) {
      EXPECT_TRUE(Contains(log, frame.log)) << log;
      // The clocks restarted: no fixed step is due right after a skip.
      EXPECT_FALSE(Time().IsTimeToFixedUpdate());
    } else {
      EXPECT_FALSE(Contains(log, "skipping odd long-delay frame")) << log;
    }
  }
}

TEST_F(CoreFrameTest, PlayerWindowTitleIsSetOnlyWhenItChanges) {
  qor::CoreMgr& core = StartFrame(1);
  qor::CoreVariables& vars = qor::CoreHelper::CoreVars();
  vars.NovelTitle = L"\u30CE\u30D9\u30EB";
  vars.displayFPS = true;
  // Five ticks of 2 ms are 10 ms in all, far less than a second, so both rates stay 0 and cannot
  // change the title on their own.
  const auto tick = [&] {
    AdvanceMs(2);
    core.Tick();
  };
  tick();
  tick();
  qor::CoreHelper::SysVars().title_suffix.PushNewVal(L": ch1");
  tick();
  vars.displayFPS = false;
  tick();
  tick();
  // Five ticks give three titles: the first one, one for the new suffix and one for the rates
  // switched off. The second and fifth ticks find the title unchanged and do not call the host.
  // The suffix stands directly behind the game's title, ahead of the separator, and the wide text
  // arrives as UTF-8, three bytes for each of these characters.
  EXPECT_EQ(_host->titles,
            (std::vector<std::string>{
                "\xE3\x83\x8E\xE3\x83\x99\xE3\x83\xAB - Corvane (Tallow Engine)  (fps render: 0 update:0)",
                "\xE3\x83\x8E\xE3\x83\x99\xE3\x83\xAB: ch1 - Corvane (Tallow Engine)  (fps render: 0 update:0)",
                "\xE3\x83\x8E\xE3\x83\x99\xE3\x83\xAB: ch1 - Corvane (Tallow Engine)",
            }));
}

TEST_F(CoreFrameTest, TitleFollowsTheFrameRatesOfTheLastFullSecond) {
  qor::CoreMgr& core = StartFrame(1);
  qor::CoreHelper::CoreVars().NovelTitle = L"N";
  qor::CoreHelper::CoreVars().displayFPS = true;
  // The title is built before the tick counts its frame: the sixth tick shows the first full second.
  for (int i = 0; i < 6; ++i) {
    AdvanceMs(250);
    core.Tick();
  }
  ASSERT_FALSE(_host->titles.empty());
  // Frames 250 ms apart make four updates in a second. The render rate stays 0 because this check
  // does not call Render.
  EXPECT_EQ(_host->titles.back(), "N - Corvane (Tallow Engine)  (fps render: 0 update:4)");
}

// A game without a title of its own is shown under the engine's name, with no dangling separator or blank.
TEST_F(CoreFrameTest, UntitledGameShowsTheEngineName) {
  qor::CoreMgr& core = StartFrame(1);
  qor::CoreHelper::CoreVars().NovelTitle.clear();
  qor::CoreHelper::CoreVars().displayFPS = false;
  AdvanceMs(2);
  core.Tick();
  ASSERT_FALSE(_host->titles.empty());
  EXPECT_EQ(_host->titles.back(), "Corvane (Tallow Engine)");
}

TEST_F(CoreFrameTest, OnlyThePlayerSetsTheTitle) {
  qor::CoreMgr& core = StartFrame(3);
  AdvanceMs(2);
  core.Tick();
  EXPECT_TRUE(_host->titles.empty());
}

TEST_F(CoreFrameTest, UpdateRunsTheFixedStepOnlyWhenItIsDue) {
  qor::CoreMgr& core = StartFrame(3);
  // With method 1 the fixed step as a whole waits for its time. Under method 0 a direct
  // FixedUpdate runs a collider pass even with no step due, as the table further down shows, so
  // the zero collider count expected here belongs to this method.
  qor::CoreHelper::CoreVars().FixedUpdateMethod = 1;
  // The fixed interval is 20 ms: at 19 ms nothing is due, and one more millisecond makes the step
  // due. The ordinary update runs both times.
  AdvanceMs(19);
  core.Update();
  EXPECT_EQ(Objects().UpdateFixedCalls(), 0u);
  EXPECT_EQ(qor::CColliderMgr::GetInstance().UpdateFixedCalls(), 0u);
  AdvanceMs(1);
  core.Update();
  EXPECT_EQ(Objects().UpdateCalls(), 2u);
  EXPECT_EQ(Objects().UpdateFixedCalls(), 1u);
  EXPECT_EQ(qor::CColliderMgr::GetInstance().UpdateFixedCalls(), 1u);
  EXPECT_FALSE(Time().IsTimeToFixedUpdate());
}

TEST_F(CoreFrameTest, UpdateSynchronisesTheSystemVariables) {
  qor::CoreMgr& core = StartFrame(3);
  qor::CoreHelper::CoreVars().gameplaymode = false;
  TestParserLine() = 5;
  qor::CoreHelper::SysVars().title_suffix.PushNewVal(L"later");
  TestParserLine() = 2;
  core.Update();
  EXPECT_EQ(qor::CoreHelper::SysVars().title_suffix.getNumEntries(), 0u);
}

// A still game stores nothing from frame to frame: every store counts as a change for the look-ups cached from
// the game's state (world matrices and their parent links, the walk area, the dead-object walk), so a store made
// every frame, by the script's frame step or by a drawing, would send them all over the scene again each frame.
TEST_F(CoreFrameTest, StillFramesChangeNothingCachedLookUpsDependOn) {
  qor::CoreMgr& core = StartFrame(3);
  qor::CoreHelper::CoreVars().gameplaymode = true;
  qor::CoreHelper::Entities().pCamera = qor::NCamera::Create();
  qor::CRenderMgr::skip_unchanged_frames = true;
  const auto frame = [&] {
    AdvanceMs(2);
    core.Tick();
    core.Render(false);
  };
  // Ten frames first, so that whatever is stored once at the start is done before the count is
  // taken.
  for (int i = 0; i < 10; ++i) frame();
  const uint64_t changes = qor::LineTrackHelper::GetChangeCount();
  const uint32_t renders = qor::CRenderMgr::GetInstance().RenderCalls();
  for (int i = 0; i < 50; ++i) frame();
  // Fifty frames of 2 ms are 100 ms, several times the 8.3 ms between renders. Without this check
  // an equal change count could simply mean that no render was reached.
  EXPECT_GT(qor::CRenderMgr::GetInstance().RenderCalls(), renders) << "frames were due";
  EXPECT_EQ(qor::LineTrackHelper::GetChangeCount(), changes);
  // The switch is static and would carry over into the checks that run afterwards.
  qor::CRenderMgr::skip_unchanged_frames = false;
}

// Method 0 catches up the due fixed steps within half a fixed step of wall time.
TEST_F(CoreFrameTest, FixedUpdateCatchUpTable) {
  struct Case {
    const char* name;
    bool with_rates;
    uint8_t method;
    // The time that has passed since the last fixed update when FixedUpdate is called. The next
    // field says how much more passes with each clock reading while it works.
    double backlog_ms;
    double ms_per_read;
    uint32_t steps;
    uint32_t collider_passes;
    // How far FixedUpdate moves the time of the last fixed update. It can exceed the steps that
    // ran, because time that was given up is counted as done.
    int64_t clock_moved_ms;
    std::vector<std::string> logs;
    std::vector<std::string> absent;
  };
  // With 65 ms at 20 ms a step, three steps run, the clock moves 60 ms and 5 ms stay for later. At
  // 4000 ms the backlog is dropped whole, without even a collider pass. At 3999 ms, 199 steps are
  // due, but at 3 ms a reading the 10 ms allowance ends after four; the clock still moves 199 * 20
  // = 3980 ms, so the rest is not made up later. Method 1 does one step and leaves the clock where
  // it was.
  const std::vector<Case> cases = {
      {"one due step", true, 0, 25, 0, 1, 1, 20, {}, {"IsTimeToFixedUpdate count"}},
      {"three due steps",
       true,
       0,
       65,
       0,
       3,
       1,
       60,
       {"IsTimeToFixedUpdate count: 3. catchup-delay: 65ms"},
       {"(actual)"}},
      {"nothing due yet", true, 0, 19, 0, 0, 1, 0, {}, {"IsTimeToFixedUpdate count"}},
      {"backlog dropped",
       true,
       0,
       4000,
       0,
       0,
       0,
       4000,
       {"skipping fixed update due to dt_ms_from_now high. value: 4000"},
       {"IsTimeToFixedUpdate count"}},
      {"half a step of wall time used",
       true,
       0,
       3999,
       3,
       4,
       1,
       3980,
       {"IsTimeToFixedUpdate count: 199. catchup-delay: 3999ms", "consecutive fixed updates, stopped at: 4",
        "IsTimeToFixedUpdate count: 4 (actual)"},
       {}},
      {"no fixed rate", false, 0, 65, 0, 0, 1, 0, {}, {"IsTimeToFixedUpdate count"}},
      {"one step per fixed frame", true, 1, 300, 0, 1, 1, 0, {}, {"IsTimeToFixedUpdate count"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qor::CoreMgr& core = StartFrame(3, c.with_rates);
    qor::CoreHelper::CoreVars().FixedUpdateMethod = c.method;
    AdvanceMs(c.backlog_ms);
    const TimePoint last_fixed = Time().GetLastFixedUpdateTime();
    // Set only around the call: readings made by the set-up or by the checks would otherwise move
    // the clock and change the backlog the row asks for.
    ms_per_read = c.ms_per_read;
    const std::string log = LoggedDuring([&] { core.FixedUpdate(); });
    ms_per_read = 0;

    EXPECT_EQ(Objects().UpdateFixedCalls(), c.steps);
    // The collider pass is counted apart from the steps because it does not follow their number:
    // three caught-up steps share one pass, and a call with no step due still makes one.
    EXPECT_EQ(qor::CColliderMgr::GetInstance().UpdateFixedCalls(), c.collider_passes);
    EXPECT_EQ((Time().GetLastFixedUpdateTime() - last_fixed) / kNsPerMs, c.clock_moved_ms);
    for (const std::string& line : c.logs) EXPECT_TRUE(Contains(log, line)) << line << "\nin: " << log;
    for (const std::string& line : c.absent) EXPECT_FALSE(Contains(log, line)) << line << "\nin: " << log;

    qor::CoreMgr::DestroyInstance();
    DestroyEveryManager();
  }
}

TEST_F(CoreFrameTest, RenderDrawsAtTheRenderRateAndSwapsThroughTheHost) {
  qor::CoreMgr& core = StartFrame(3);
  // No time has passed since the start, so nothing is drawn, yet the post-shader update runs all
  // the same.
  core.Render(false);
  EXPECT_EQ(qor::CRenderMgr::GetInstance().RenderCalls(), 0u);
  EXPECT_EQ(qor::CRenderMgr::GetInstance().PostShaderUpdates(), 1u);

  // Just past the 8.3 ms interval, so this render is due. The forced one below follows with no
  // time passed and is drawn anyway.
  AdvanceMs(9);
  core.Render(false);
  EXPECT_EQ(qor::CRenderMgr::GetInstance().RenderCalls(), 1u);
  EXPECT_EQ(Objects().UpdateLastCalls(), 1u);
  EXPECT_EQ(_host->swaps, 1);

  core.Render(true);
  EXPECT_EQ(qor::CRenderMgr::GetInstance().RenderCalls(), 2u);
  EXPECT_EQ(_host->swaps, 2);
}

// With unchanged frames left undrawn, such a frame is not swapped in (the window keeps the last one); a forced
// render is always drawn and swapped.
TEST_F(CoreFrameTest, UnchangedFrameIsNotSwappedUnlessForced) {
  qor::CoreMgr& core = StartFrame(3);
  qor::CRenderMgr::skip_unchanged_frames = true;
  // Three forced renders put a finished picture on the window, against which the following frames
  // are unchanged.
  for (int frame = 0; frame < 3; ++frame) core.Render(true);
  EXPECT_EQ(_host->swaps, 3);
  for (int frame = 0; frame < 3; ++frame) {
    AdvanceMs(9);
    core.Render(false);
  }
  // The render step was entered all six times, but only the three forced frames were drawn, and
  // the swaps follow the frames drawn rather than the calls.
  EXPECT_EQ(qor::CRenderMgr::GetInstance().RenderCalls(), 6u);
  EXPECT_EQ(qor::CRenderMgr::GetInstance().FramesDrawn(), 3u);
  EXPECT_EQ(_host->swaps, 3);
  core.Render(true);
  EXPECT_EQ(_host->swaps, 4);
  qor::CRenderMgr::skip_unchanged_frames = false;
}

TEST_F(CoreFrameTest, ScreenshotRenderDrawsWithoutSwapping) {
  qor::CoreMgr& core = StartFrame(3);
  qor::CoreHelper::CoreVars().engineState = qor::EngineState::screenshot;
  // Even a forced render must not swap here, so the picture drawn for a screenshot does not reach
  // the window.
  core.Render(true);
  EXPECT_EQ(qor::CRenderMgr::GetInstance().RenderCalls(), 1u);
  EXPECT_EQ(_host->swaps, 0);
}

TEST_F(CoreFrameTest, PausedRenderDrawsWithoutMovingAnything) {
  qor::CoreMgr& core = StartFrame(3);
  qor::CoreHelper::CoreVars().engineState = qor::EngineState::paused;
  core.Render(false);
  EXPECT_EQ(qor::CRenderMgr::GetInstance().RenderCalls(), 0u);
  core.Render(true);
  EXPECT_EQ(qor::CRenderMgr::GetInstance().RenderCalls(), 1u);
  // An unpaused render runs the post-shader update even when it draws nothing. While paused
  // neither call does, and the objects' last update is left out too, though the forced frame is
  // still drawn and swapped.
  EXPECT_EQ(qor::CRenderMgr::GetInstance().PostShaderUpdates(), 0u);
  EXPECT_EQ(Objects().UpdateLastCalls(), 0u);
  EXPECT_EQ(_host->swaps, 1);
}

TEST_F(CoreFrameTest, HiddenWindowDrawsNothingOutsideTheCheckProgram) {
  qor::CoreMgr& core = StartFrame(1);
  // Forcing does not help while the window is hidden. The checks above draw in run mode 3 without
  // ever showing the window, so the rule depends on the mode.
  core.Render(true);
  EXPECT_EQ(qor::CRenderMgr::GetInstance().RenderCalls(), 0u);
  _host->window_shown = true;
  core.Render(true);
  EXPECT_EQ(qor::CRenderMgr::GetInstance().RenderCalls(), 1u);
}

TEST_F(CoreFrameTest, EditorHostRendersAt120WhilePlayingAnd30WhileEditing) {
  qor::CoreMgr& core = StartFrame(2);
  _host->window_shown = true;
  qor::CoreHelper::CoreVars().gameplaymode = false;
  core.Render(true);
  // 20 ms lies between the two intervals: too short for 30 frames a second (33.3 ms) and long
  // enough for 120 (8.3 ms). Switching to gameplay therefore makes the next render due without
  // moving the clock, which shows that the rate is chosen anew at each call.
  AdvanceMs(20);
  core.Render(false);
  EXPECT_EQ(qor::CRenderMgr::GetInstance().RenderCalls(), 1u);
  qor::CoreHelper::CoreVars().gameplaymode = true;
  core.Render(false);
  EXPECT_EQ(qor::CRenderMgr::GetInstance().RenderCalls(), 2u);
}

}  // namespace
}  // namespace corvane_core_test
