// CoreMgr: the engine's root singleton. Starts the managers in their fixed order, holds the game-state
// stack and the two event-function queues, and closes the engine. Created by the host (player or check).
// Only the core, the hosts and the editor connector include this header: the layers below reach the core through
// CoreHelper and FrameLoop (src/Code/Common.h, rule 11).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "00.Core/EventFunctionQueue.h"
#include "00.Core/FrameLoop.h"
#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace CoreApp {
class MyAppAbstract;
}

namespace qor {

class VNState;

// Who creates and who destroys each manager (every manager is a singleton; "start" is InitManagers' table,
// "close" CloseEngine's, both in Core.cpp). The check program creates and destroys what each scenario needs.
//
//   manager                 created by                                  destroyed by
//   CoreMgr                 the host (player: MyApp::Init)              the host (~MyApp)
//   CStreamLoadMgr          the host, else start                        the host (~MyApp); close stops its workers
//   CLogMgr                 the host, else start                        close (last)
//   CTimeMgr                start                                       the process end
//   CRenderMgr              start                                       close
//   CBufferMgr              start                                       close
//   CTextureMgr             start                                       close
//   CFontMgr                start                                       close
//   CTilemapBufferMgr       start                                       close
//   CAudioMgr               start                                       close
//   CShaderMgr              start                                       close
//   CCSVMgr                 start; replaced by a slot load              the process end
//   CCommandMgr             start, unless it already exists             close
//   CVNLayerMgr             start                                       the process end
//   CParserMgr              CVNLayerMgr::Init; remade by a slot load    close
//   CObjMgr                 start                                       close (first)
//   CInputMgr               start                                       the process end
//   CPickingMgr             start                                       the process end
//   CGameStateMgr           start                                       the process end
//   CColliderMgr            start                                       close
//   CPathfinderMgr          start                                       close
//   CVarParserMgr           start                                       the process end
//   CTweenMgr               start; remade by a slot load                the process end
//   CExternScriptMgr        start                                       the process end
//   CCameraMgr              the host (setAppResolution)                 the host (~MyApp)
//   NDialog                 CVNLayerMgr::Init or the dialog command     the process end

class CoreMgr final : public CoreUtility::Singleton<CoreMgr>, public FrameLoop {
 public:
  // One step of the managers' start-up or close, in its fixed place.
  struct ManagerStep {
    const char* name;
    bool (*run)();
  };

  // Keeps the host, which outlives the engine.
  explicit CoreMgr(CoreApp::MyAppAbstract& app);
  ~CoreMgr();
  CoreMgr(const CoreMgr&) = delete;
  CoreMgr& operator=(const CoreMgr&) = delete;

  // Once per process, by the host; false: the engine cannot run (the cause is reported).
  bool Init();
  bool InitManagers();
  // Saves what must survive, destroys the managers and asks the host to exit. Only the first call works.
  void CloseEngine();

  // The start-up order of InitManagers and the order in which CloseEngine ends them.
  static std::span<const ManagerStep> ManagerStartSteps();
  static std::span<const ManagerStep> ManagerCloseSteps();

  // One iteration of the host's window loop: waits for the update clock, then runs one update frame
  // (or only the input and camera bookkeeping while paused or before a parser exists).
  void Tick();
  // One update step: every manager's pass in its fixed order, the due fixed steps, dead objects removed.
  void Update();
  // The fixed steps that are due: key triggers, the objects' and tweens' fixed passes, the collider's.
  void FixedUpdate();
  // Draws a frame when the render clock is due (always with `force`) and hands it to the host.
  void Render(bool force) override;

  // The host may wait (for input, or this many milliseconds) instead of running frames: nothing is due before
  // then and the frame on screen already shows the game as it stands. 0 while frames must run; infinite while only
  // input can start anything. `busy` (when given) names what keeps the frames running.
  double IdleWaitMs(const char** busy = nullptr);
  // The end of the player's wait for the next update that is spun instead of slept, in milliseconds.
  double PacingSpinMs() const;
  // After such a wait: the clocks move on past the frames that were not run (see CTimeMgr::CatchUpAfterIdle).
  void EndIdleWait();
  // The checking mode of idle waits: the host does not wait but runs every frame, and tells the core after each
  // one what IdleWaitMs said. Every frame run before the due time of a wait that would have begun must leave the
  // game as the wait found it (its line-tracked values, its scripts' lines and states, no frame drawn); a frame
  // that changed it is reported as a frame check fault. Input (ForgetIdleCheck) ends such a stretch.
  static inline bool check_idle_frames = false;
  void CheckIdleFrame(double idle_wait_ms);
  void ForgetIdleCheck() { _idle_check.reset(); }

  // Both queues may be pushed to from any thread; they run on the main thread. Work moved in is not copied.
  void PushEventFunction(const EventFunction& e) override;
  void PushEventFunction(EventFunction&& e) override;
  void PushEventFunction_Immediate(const EventFunction& e) override;
  void PushEventFunction_Immediate(EventFunction&& e) override;
  // Runs the passes of the scripts' loops left from an earlier frame, then (once none is left) the normal queue and
  // the immediate one; true when any function or pass ran.
  bool RunEventFunctions() override;
  // The frame is held by the scripts' loops: passes are left and their start no longer waits in the queue. Until
  // they have run, a frame runs nothing but them (no update, no other queued work, no drawing), as one frame that
  // ran the loop at once would have held everything else.
  bool FrameHeldByLoops();
  // Drops from both queues every entry whose type is neither 1 nor in `types`.
  void KeepEventFunctionsOfTypes(const std::set<int32_t>& types) override;
  // Drops from both queues every entry whose type is in `types`.
  void RemoveEventFunctionsOfTypes(const std::set<int32_t>& types);
  // Work a waiting parser waits for is left: queued, or the passes of a loop.
  bool HasEventFunctionOfType6() override;
  // Work waits in either queue, or a loop's passes are left.
  bool HasQueuedEventFunctions();

  // Whether the current system variables name a message-box script that can be opened.
  bool SysMsgboxScriptExists() override;

  CoreApp::MyAppAbstract& GetApp() { return _app; }

  // The game-state stack; the last state is the current one (see CoreHelper).
  std::deque<std::shared_ptr<VNState>> vnstates;

 private:
  bool RunEventFunctionQueue(EventFunctionQueue& queue, bool immediate);
  bool ShouldDrop(const EventFunctionEntry& entry) const;
  void EraseEventFunctions(const std::function<bool(int32_t type)>& erase_type);
  void SaveMainParserReadTracker();
  // At the close: the command lines the scripts queued run as the frames would have run them, for a bounded time
  // and number of passes; past that only the saves a script asked for among them run, for a bounded time too. The
  // rest of the queue is dropped, and what was not run is logged by line.
  void RunQueuedWorkBeforeClose();
  // The close's time decides what still runs (saves only, then nothing more).
  void UpdateCloseWork();
  // During the close: whether the entry is dropped instead of run (counted by its line).
  bool DropsAtClose(const EventFunctionEntry& entry);
  bool RunLoopsAtClose();
  void DropLoopsAtClose(const std::function<bool(const tstring& pattern)>& keep);
  void LogWorkNotRunAtClose();

  void WaitUntilUpdateIsDue();
  void UpdateWindowTitle();
  bool SkipLongFrame(double delta_ms);
  void RunPausedFrame();
  void RunUpdateFrame();
  // Method 0: the fixed steps that were due since the last one, within half a step of wall time.
  // False when the backlog was dropped, so the frame runs no fixed pass at all.
  bool CatchUpFixedSteps();
  static void RunFixedStep();

  // What the window title was last built from, so the host hears of a new title only when it changes.
  struct WindowTitleSource {
    tstring novel_title;
    tstring title_suffix;
    bool display_fps = false;
    uint32_t render_fps = 0;
    uint32_t update_fps = 0;
  };

  EventFunctionQueue _eventFunctionQueue;
  EventFunctionQueue _eventFunctionQueue_immediate;
  // Held while the queues are pushed to, moved or erased from; never while a function runs.
  std::mutex _eventFunctionMutex;

  CoreApp::MyAppAbstract& _app;
  // The engine closes once; the host's Exit may call back into CloseEngine.
  bool _engine_closed = false;
  // While the close runs the queued work: no frame budget holds it back.
  bool _running_close_passes = false;
  // What the close has run of the queued command lines: when it began (on the time manager's clock), whether only
  // the saves among them still run, and the lines it did not run, with how many times each.
  struct CloseWork {
    int64_t start = 0;
    bool saves_only = false;
    // Past the close's time for saves too: nothing more runs.
    bool nothing_more = false;
    size_t dropped = 0;
    std::map<tstring, size_t> dropped_lines;
  };
  std::optional<CloseWork> _close_work;
  // Update frames skipped in a row for a too-long delta.
  int32_t _long_frame_count = 0;
  WindowTitleSource _window_title_source;
  bool _window_title_set = false;
  // The window was hidden (minimised) at the last render step: what it showed may be gone when it comes back.
  bool _window_hidden = false;
  // The last render pass came after the last tick and found nothing new to show.
  bool _frame_settled = false;
  // What an idle wait of the checking mode found when it would have begun, and when it would have ended.
  struct IdleCheckRecord {
    uint64_t line_changes = 0;
    std::vector<std::pair<int32_t, int32_t>> parser_states_and_lines;
    uint32_t frames_drawn = 0;
    int64_t due_ns = 0;
    bool operator==(const IdleCheckRecord& other) const {
      return line_changes == other.line_changes && parser_states_and_lines == other.parser_states_and_lines &&
             frames_drawn == other.frames_drawn;
    }
  };
  // The record as the game stands now; with a wait, due that long after the last IdleWaitMs measured it.
  IdleCheckRecord TakeIdleCheckRecord(double idle_wait_ms) const;
  std::optional<IdleCheckRecord> _idle_check;
  // When the last IdleWaitMs looked (the time manager's clock): what it said is due counts from there.
  int64_t _idle_wait_measured_ns = 0;
};

}  // namespace qor
