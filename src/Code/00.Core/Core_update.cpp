// CoreMgr's frame: the tick the host calls on every loop iteration, the update step with every manager's
// pass in its fixed order, the fixed-update catch-up and the render step that hands frames to the host.
#include <fmt/xchar.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/IdleProbe.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBufferMgr.h"
#include "88.Managers/CSVMgr/CSVMgr.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ObjMgr/PickingMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/Parser/ReadTrackerStore.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Time/SteadyClock.h"

namespace qor {

namespace {

using NConstants::kCheckRunMode;
using NConstants::kEditorRunMode;
using NConstants::kPlayerRunMode;

// An update delta above this is a stall (a window drag, a debugger stop), not a frame.
constexpr double kLongFrameMs = 1000.0;
constexpr int32_t kMaxSkippedLongFrames = 3;
// A fixed-step backlog this long is dropped instead of caught up.
constexpr int64_t kFixedBacklogDropMs = 4000;
constexpr CTimeMgr::TimePoint kNsPerMs = 1'000'000;

constexpr int32_t kPlayRenderFPS = 120;
constexpr int32_t kEditRenderFPS = 30;

// The engine's part of the window title, after the game's own name and a " - ".
constexpr const char* kWindowTitleEngine = "Corvane (Tallow Engine)";

int64_t WholeMsSince(CTimeMgr::TimePoint since) { return (CTimeMgr::GetInstance().Now() - since) / kNsPerMs; }

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The parsers read only once the parser manager holds at least one of them.
bool ParsersExist() { return CParserMgr::Exists() && CParserMgr::GetInstance().HasMainParser(); }

// A script stopped at its turn's line cap or reading budget reads on at the next update: the steps until then are
// not idle, and what is made ahead for a later save or first letters waits for one that is.
bool ScriptsReadOn() {
  if (!CParserMgr::Exists()) return false;
  for (const std::shared_ptr<Parser>& parser : CParserMgr::GetInstance().GetParsers())
    if (parser && parser->getParserState() == ParserState::WAIT_CORE_UPDATE) return true;
  return false;
}

}  // namespace

void CoreMgr::Tick() {
  // Lines logged on other threads go by the state of this frame.
  if (CLogMgr::Exists()) CLogMgr::GetInstance().SyncCoreState();
  if (CoreHelper::CoreVars().close_requested) {
    CloseEngine();
    return;
  }
  // What follows until the update is due is waiting, not the frame's work (the scripts' budget follows that).
  CTimeMgr::GetInstance().EndFrameWork();
  WaitUntilUpdateIsDue();
  _frame_settled = false;
  // A save's picture copied in an earlier frame is read back once the GPU has drawn it; its files are queued then.
  if (CStreamLoadMgr::Exists()) CStreamLoadMgr::GetInstance().queue_ready_writes();
  ReadTrackerStore::WriteIfDue(qor::SteadyNow());
  if (_app._run_mode == kPlayerRunMode) UpdateWindowTitle();

  CTimeMgr& time = CTimeMgr::GetInstance();
  time.UpdateFrameRates();
  time.AddUpdateFrame();
  if (SkipLongFrame(time.GetDeltaUpdateMs())) return;

  if (CoreHelper::CoreVars().engineState == EngineState::paused) {
    RunPausedFrame();
  } else if (CVNLayerMgr::GetInstance()._update_enabled && ParsersExist()) {
    RunUpdateFrame();
    return;
  } else {
    CInputMgr::GetInstance().ResetKeyStates();
  }
  // No script ran this tick: queued work that was meant to follow one is dropped.
  KeepEventFunctionsOfTypes({});
}

// The player sleeps until the next step is nearly due and spins only for the last fraction of a millisecond, so
// an idle game leaves the processor alone and steps keep their timing. Checks drive their own clock and spin.
void CoreMgr::WaitUntilUpdateIsDue() {
  CTimeMgr& time = CTimeMgr::GetInstance();
  if (_app._run_mode == kPlayerRunMode && time.RunsOnSteadyClock()) {
    const double spin_ms = PacingSpinMs();
    for (double left = time.MsUntilUpdate(); left > spin_ms; left = time.MsUntilUpdate())
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(left - spin_ms));
  }
  while (!time.IsTimeToUpdate()) {
  }
}

// A sleep wakes late (by the system's timer slack and more), which the spin at the end of the wait takes up. While
// the frames stand still (the last one was not drawn) the wait sleeps the whole way: a step a few microseconds late
// shows nowhere. Not while a script waits to read on at that step: each late wake-up would hold up its lines.
double CoreMgr::PacingSpinMs() const {
  constexpr double kSpinMs = 0.25;
  const bool still =
      CRenderMgr::skip_unchanged_frames && CRenderMgr::Exists() && !CRenderMgr::GetInstance().FramePresented();
  return still && !ScriptsReadOn() ? 0.0 : kSpinMs;
}

// The title is rebuilt and handed to the host only when one of its parts changed.
void CoreMgr::UpdateWindowTitle() {
  const CoreVariables& vars = CoreHelper::CoreVars();
  const CTimeMgr& time = CTimeMgr::GetInstance();
  static const tstring kNoSuffix;
  const tstring& suffix = CoreHelper::SysVars_Exists() ? CoreHelper::SysVars().title_suffix.getCurVal() : kNoSuffix;

  const bool unchanged = _window_title_set && _window_title_source.novel_title == vars.NovelTitle &&
                         _window_title_source.title_suffix == suffix &&
                         _window_title_source.display_fps == vars.displayFPS &&
                         (!vars.displayFPS || (_window_title_source.render_fps == time.GetRenderFPS() &&
                                               _window_title_source.update_fps == time.GetUpdateFPS()));
  if (unchanged) return;

  _window_title_source = {vars.NovelTitle, suffix, vars.displayFPS, time.GetRenderFPS(), time.GetUpdateFPS()};
  _window_title_set = true;
  // Without a name of its own the game is shown under the engine's name alone, not after a dangling " - ". The
  // rates stand two blanks after the engine's name; a title without them ends in no blank.
  const tstring game = vars.NovelTitle + suffix;
  std::string title = game.empty() ? kWindowTitleEngine : NHelper::ws2s(game) + " - " + kWindowTitleEngine;
  if (vars.displayFPS) title += fmt::format("  (fps render: {} update:{})", time.GetRenderFPS(), time.GetUpdateFPS());
  _app.setWindowTitle(title);
}

// Up to three long frames in a row are skipped with the clocks restarted; a fourth runs with the
// time manager's capped delta, so a steady slow machine still makes progress.
bool CoreMgr::SkipLongFrame(double delta_ms) {
  if (delta_ms <= kLongFrameMs) {
    _long_frame_count = 0;
    return false;
  }
  if (_long_frame_count >= kMaxSkippedLongFrames) return false;

  LogOrConsole(kLogInfo,
               fmt::format(L"skipping odd long-delay frame. delta-ms: {}. count: {}", delta_ms, _long_frame_count + 1));
  CTimeMgr::GetInstance().ResetClocks();
  ++_long_frame_count;
  return true;
}

// While paused only the input frame and the camera move on.
void CoreMgr::RunPausedFrame() {
  if (CExternScriptMgr::Exists()) CExternScriptMgr::GetInstance().StartFrame();
  CInputMgr::GetInstance().EndFrame();
  if (CCameraMgr::Exists()) CCameraMgr::GetInstance().Update();
  CInputMgr::GetInstance().StartFrame();
}

void CoreMgr::RunUpdateFrame() {
  if (CExternScriptMgr::Exists()) CExternScriptMgr::GetInstance().StartFrame();
  // Held by a loop's passes, the frame runs them alone: nothing else of the game moves or sees the loop half done.
  // The window is not the game: its close is answered in the next frame however long the loop runs.
  if (FrameHeldByLoops()) {
    CVNLayerMgr::GetInstance().ProcessSystemSignals(false);
    if (CoreHelper::CoreVars().close_requested) return;
    RunEventFunctions();
    return;
  }
  CInputMgr::GetInstance().EndFrame();
  Update();
  CInputMgr::GetInstance().StartFrame();
  RunEventFunctions();
}

// The camera manager exists once the host set a resolution (the check program makes one per scenario).
void CoreMgr::Update() {
  CoreHelper::CurVNState().Update();
  CObjMgr::GetInstance().Update_First();
  if (CCameraMgr::Exists()) CCameraMgr::GetInstance().Update();
  CColliderMgr::GetInstance().Update_First();
  if (CTilemapBufferMgr::Exists()) CTilemapBufferMgr::GetInstance().Update();
  // The pointer's owner is picked once the objects stand where this step has them, before they take input.
  CPickingMgr::GetInstance().PickPointerOwner();
  CObjMgr::GetInstance().Update();
  CPickingMgr::GetInstance().Update();
  CColliderMgr::GetInstance().Update();
  CPathfinderMgr::GetInstance().Update();
  CCSVMgr::GetInstance().Update();
  CVNLayerMgr::GetInstance().Update();

  if (CTimeMgr::GetInstance().IsTimeToFixedUpdate()) {
    FixedUpdate();
    CTimeMgr::GetInstance().AddFixedUpdateFrame();
  }

  CInputMgr::GetInstance().UpdateMouse();
  // Objects that died may have held the last use of a picture or a sound.
  if (CObjMgr::GetInstance().RemoveDead() && IsOverReleaseUnusedMemoryAutoBound()) Release_UnusedResources();
  // What the loading threads counted since the last step meets the bound here, on the main thread.
  CheckAutoReleaseBoundAfterLoads();
}

void CoreMgr::FixedUpdate() {
  CInputMgr::GetInstance().ExecuteKeyTriggers();
  if (CoreHelper::CoreVars().FixedUpdateMethod != 0)
    RunFixedStep();
  else if (!CatchUpFixedSteps())
    return;
  CColliderMgr::GetInstance().Update_Fixed();
}

// The fixed clock moves by the steps that were due, also when the half-step budget stopped some.
// Without a fixed rate (lapse 0) no step is due and the clock stays.
bool CoreMgr::CatchUpFixedSteps() {
  CTimeMgr& time = CTimeMgr::GetInstance();
  const CTimeMgr::TimePoint start = time.Now();
  const int64_t dt_ms = (start - time.GetLastFixedUpdateTime()) / kNsPerMs;
  if (dt_ms >= kFixedBacklogDropMs) {
    LogOrConsole(kLogInfo, fmt::format(L"skipping fixed update due to dt_ms_from_now high. value: {}", dt_ms));
    time.AdvanceFixedClock(ClampToInt32(dt_ms));
    return false;
  }

  const double lapse_ms = time.GetFixedUpdateLapseMs();
  if (lapse_ms <= 0) return true;
  const auto count = static_cast<int32_t>(static_cast<double>(dt_ms) / lapse_ms);
  if (count >= 2)
    LogOrConsole(kLogInfo, fmt::format(L"IsTimeToFixedUpdate count: {}. catchup-delay: {}ms", count, dt_ms));

  int32_t done = 0;
  for (; done < count; ++done) {
    if (done > 0 && static_cast<double>(WholeMsSince(start)) > lapse_ms * 0.5) {
      LogOrConsole(kLogInfo, fmt::format(L"consecutive fixed updates, stopped at: {}", done));
      break;
    }
    RunFixedStep();
  }
  if (done != count) LogOrConsole(kLogInfo, fmt::format(L"IsTimeToFixedUpdate count: {} (actual)", done));

  time.AdvanceFixedClock(static_cast<int32_t>(count * lapse_ms));
  return true;
}

void CoreMgr::RunFixedStep() {
  CObjMgr::GetInstance().Update_Fixed();
  CTweenMgr::GetInstance().Update();
}

// While paused nothing moves: no post-shader update and no last object pass, only the drawing.
void CoreMgr::Render(bool force) {
  if (_app._run_mode != kCheckRunMode && !_app.isWindowShown()) {
    _window_hidden = true;
    return;
  }
  // The window keeps the frame drawn before a loop's passes until they have all run.
  if (!force && FrameHeldByLoops()) return;
  // A window shown again is drawn again, whatever the frames' calls.
  if (_window_hidden && CRenderMgr::Exists())
    CRenderMgr::GetInstance().RequestFullFrame(CRenderMgr::kFramesAfterWindowChange);
  _window_hidden = false;
  const CoreVariables& vars = CoreHelper::CoreVars();
  CTimeMgr& time = CTimeMgr::GetInstance();
  if (_app._run_mode == kEditorRunMode)
    time.SetRenderFPS(qor::LineTrackHelper::IsGameplayMode() ? kPlayRenderFPS : kEditRenderFPS);

  const bool paused = vars.engineState == EngineState::paused;
  if (!paused) CRenderMgr::GetInstance().UpdatePostShaders();
  if (!force && !time.IsTimeToRender()) {
    // Between frames too, what a save or a first draw of letters would wait for is made ahead (not before the first
    // frame: the start does not wait for it).
    CRenderMgr& renderer = CRenderMgr::GetInstance();
    if (vars.engineState == EngineState::normal && renderer.FramesDrawn() > 0 && !ScriptsReadOn()) {
      renderer.MakeSpareTargetAhead();
      renderer.PrepareTextProgramBetweenFrames();
    }
    return;
  }
  if (!paused) CObjMgr::GetInstance().Update_Last();

  if (CCameraMgr::Exists()) CCameraMgr::GetInstance().RecalculateMatrices();
  time.AddRenderFrame();
  CRenderMgr& renderer = CRenderMgr::GetInstance();
  if (force || vars.engineState == EngineState::screenshot) renderer.RequestFullFrame();
  // What moves on with the frames drawn (a movie) moves on once, before any drawing of the frame; paused too, as
  // a playing movie is not held by the engine's pause.
  renderer.UpdateFrameObjects();
  renderer.Render();
  _frame_settled = !renderer.FramePresented() && vars.engineState == EngineState::normal;
  // Only a frame that drew the window is swapped in: a save's screenshot reads the frame just drawn and leaves the
  // window alone, and an unchanged frame was not drawn (the window keeps showing the last one).
  if (vars.engineState == EngineState::screenshot) return;
  if (renderer.FramePresented()) {
    TECORE_CHECK_RENDERER_STATUS("Core", __LINE__);
    renderer.FenceFrame();
    _app.swapBuffers();
    TECORE_CHECK_RENDERER_STATUS("Core", __LINE__);
    renderer.PreparePictureReadOnce();
  }
  // After an unchanged frame too: a save that comes between such frames finds its target made.
  const bool reading_on = ScriptsReadOn();
  if (!reading_on) renderer.MakeSpareTargetAhead();
  renderer.BindTargetBetweenFrames();
  if (!reading_on) renderer.PrepareTextProgramBetweenFrames();
}

// A frame left undrawn after the last tick means the screen shows the game as it stands; what is due after it is
// the probe's to say.
double CoreMgr::IdleWaitMs(const char** busy) {
  // Taken before anything is asked, so that a due time counted from here is never later than the work is due.
  if (CTimeMgr::Exists()) _idle_wait_measured_ns = CTimeMgr::GetInstance().Now();
  if (!_frame_settled) {
    if (busy) *busy = "the frame on screen may lag behind the game";
    return 0;
  }
  return IdleProbe::MsUntilWorkIsDue(busy);
}

void CoreMgr::EndIdleWait() {
  if (CTimeMgr::Exists()) CTimeMgr::GetInstance().CatchUpAfterIdle();
}

CoreMgr::IdleCheckRecord CoreMgr::TakeIdleCheckRecord(double idle_wait_ms) const {
  IdleCheckRecord record;
  record.line_changes = LineTrackHelper::GetChangeCount();
  if (CParserMgr::Exists())
    for (const std::shared_ptr<Parser>& parser : CParserMgr::GetInstance().GetParsers())
      record.parser_states_and_lines.emplace_back(static_cast<int32_t>(parser->getParserState()),
                                                  parser->GetData().readlineno);
  if (CRenderMgr::Exists()) record.frames_drawn = CRenderMgr::GetInstance().FramesDrawn();
  const int64_t now = CTimeMgr::GetInstance().Now();
  // Rounded down: the frame at the due time itself may change the game.
  const double wait_ns = std::min(idle_wait_ms, 3'600'000.0) * static_cast<double>(kNsPerMs);
  record.due_ns = idle_wait_ms > 0 ? std::min(now, _idle_wait_measured_ns) + static_cast<int64_t>(wait_ns) : now;
  return record;
}

void CoreMgr::CheckIdleFrame(double idle_wait_ms) {
  if (_idle_check && CTimeMgr::GetInstance().Now() < _idle_check->due_ns) {
    const IdleCheckRecord now = TakeIdleCheckRecord(0);
    if (!(now == *_idle_check)) {
      CRenderMgr::ReportFrameCheck(fmt::format(
          "idle check: a frame the player would have slept through changed the game (line-tracked changes {} -> "
          "{}, frames drawn {} -> {}, scripts {} -> {})",
          _idle_check->line_changes, now.line_changes, _idle_check->frames_drawn, now.frames_drawn,
          _idle_check->parser_states_and_lines.size(), now.parser_states_and_lines.size()));
      _idle_check.reset();
    }
  } else {
    _idle_check.reset();
  }
  if (!_idle_check && idle_wait_ms > 0) _idle_check = TakeIdleCheckRecord(idle_wait_ms);
}

}  // namespace qor
