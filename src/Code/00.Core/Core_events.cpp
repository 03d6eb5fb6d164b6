// CoreMgr's two event-function queues: work queued from anywhere (object callbacks, deferred input,
// pop-ups, a slot load) that the frame tick runs on the main thread after the update step.
#include <fmt/xchar.h>

#include <optional>
#include <utility>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ForRunLoops.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Time/LogClock.h"

namespace qor {

namespace {

constexpr float kQueueLogThresholdMs = 3.0f;

// The longest the close runs queued command lines that save nothing; after that only those that save run, until
// kCloseSaveWorkMs: past it nothing more runs (a loop of saves without end cannot hold the close either), and the
// saves made so far are written whole.
constexpr double kCloseWorkMs = 1000.0;
constexpr double kCloseSaveWorkMs = 2000.0;
// Lines that queue more lines are cut off after these passes, those that save after as many again.
constexpr int kMostClosePasses = 64;
constexpr int kMostClosePassesForSaves = 1024;
// The lines named in the log of what the close did not run.
constexpr size_t kMostLinesNamed = 8;

std::unique_ptr<EventFunctionEntry> MakeEntry(EventFunction&& e) {
  auto entry = std::make_unique<EventFunctionEntry>();
  entry->line = LineTrackHelper::GetMainParserLine();
  entry->event_function = std::move(e);
  return entry;
}

// A pass is served for one update budget from the start of its own turn, not from the frame's start: the update
// passes before it (thousands of colliders touching, say) may use the whole frame and would otherwise leave the
// queue one entry a frame, so that work queued behind that entry waits for minutes.
CTimeMgr::TimePoint PassStart() { return CTimeMgr::Exists() ? CTimeMgr::GetInstance().Now() : 0; }
bool IsPassOverBudget(CTimeMgr::TimePoint pass_start) {
  return CTimeMgr::Exists() && CTimeMgr::GetInstance().MsSince(pass_start) > CTimeMgr::update_budget_ms;
}

}  // namespace

// A repeated item of work takes the new function at the first one's place.
void CoreMgr::PushEventFunction(const EventFunction& e) { PushEventFunction(EventFunction(e)); }

void CoreMgr::PushEventFunction(EventFunction&& e) {
  TECORE_CHECK(e.function);
  if (!e.function) return;
  std::unique_ptr<EventFunctionEntry> entry = MakeEntry(std::move(e));
  std::lock_guard lock(_eventFunctionMutex);
  _eventFunctionQueue.Push(std::move(entry), EventFunctionQueue::Merge::take_new_function);
}

// A repeated item of work is dropped: the one already queued stays.
void CoreMgr::PushEventFunction_Immediate(const EventFunction& e) { PushEventFunction_Immediate(EventFunction(e)); }

void CoreMgr::PushEventFunction_Immediate(EventFunction&& e) {
  TECORE_CHECK(e.function);
  if (!e.function) return;
  std::unique_ptr<EventFunctionEntry> entry = MakeEntry(std::move(e));
  std::lock_guard lock(_eventFunctionMutex);
  _eventFunctionQueue_immediate.Push(std::move(entry), EventFunctionQueue::Merge::keep_first);
}

bool CoreMgr::RunEventFunctions() {
  bool ran = false;
  // The rest of a loop comes first, where its start stood; what was queued behind it waits for its end.
  if (FrameHeldByLoops()) {
    ran = ForRunLoops::Run();
    if (FrameHeldByLoops()) return ran;
  }
  {
    const LazyLogClock clock(kQueueLogThresholdMs, [] { return tstring(L"_eventFunctionQueue"); });
    ran = RunEventFunctionQueue(_eventFunctionQueue, false);
  }
  {
    const LazyLogClock clock(kQueueLogThresholdMs, [] { return tstring(L"_eventFunctionQueue_immediate"); });
    ran = RunEventFunctionQueue(_eventFunctionQueue_immediate, true) || ran;
  }
  return ran;
}

// Work pushed while the pass runs waits for the next pass (or merges into work of the pass not yet run). Once the
// update and the pass itself have used a budget, the rest of the pass moves to the next frame in its order, with the
// lines it was queued at.
bool CoreMgr::RunEventFunctionQueue(EventFunctionQueue& queue, bool immediate) {
  // Most frames queue nothing: an empty queue is left as it is (a pass, even an empty one, takes new store).
  std::optional<EventFunctionQueue::Pass> taken;
  {
    std::lock_guard lock(_eventFunctionMutex);
    if (queue.Size() == 0) return false;
    taken.emplace(queue.TakePass());
  }
  EventFunctionQueue::Pass& pass = *taken;
  const CTimeMgr::TimePoint pass_start = PassStart();
  bool ran = false;
  while (!pass.empty()) {
    if (!immediate && ran && qor::LineTrackHelper::IsGameplayMode() && !CGameStateMgr::RunsLoadSteps() &&
        !_running_close_passes && IsPassOverBudget(pass_start)) {
      std::lock_guard lock(_eventFunctionMutex);
      queue.Requeue(pass);
      break;
    }
    const std::unique_ptr<EventFunctionEntry> entry = EventFunctionQueue::TakeNext(pass);
    {
      std::lock_guard lock(_eventFunctionMutex);
      queue.Forget(*entry);
    }
    if (ShouldDrop(*entry) || (_close_work && DropsAtClose(*entry))) continue;
    const uint64_t loads_before = CGameStateMgr::LoadsCompleted();
    entry->event_function.function();
    ran = true;
    // The rest of the pass belongs to the game a load has just replaced.
    if (CGameStateMgr::LoadsCompleted() != loads_before) {
      std::lock_guard lock(_eventFunctionMutex);
      queue.Drop(pass);
      break;
    }
    // A loop's passes left over hold the frame: the rest of the pass runs after them.
    if (!immediate && entry->event_function.type == kEventWaitedFor && FrameHeldByLoops()) {
      std::lock_guard lock(_eventFunctionMutex);
      queue.Requeue(pass);
      break;
    }
  }
  return ran;
}

// A `save` that a `forRun` or a timer queued just before `endGame` is written before the game ends: the command
// lines the scripts queued run, pass after pass as the frames would have run them (each pass with a frame's reading
// budget for lines spread over frames); the other work of the normal queue is dropped as a close drops it, and the
// immediate queue is left to the close. Lines that save nothing run for kCloseWorkMs at most, so that a loop without
// end in them cannot hold the close; those that save run after that too. Lines that queue more lines are cut off
// after the last pass. What was not run is logged.
void CoreMgr::RunQueuedWorkBeforeClose() {
  const auto not_a_script_line = [](int32_t type) { return type != kEventCallbackLine && type != kEventWaitedFor; };
  const bool outer = std::exchange(_running_close_passes, true);
  const bool outermost = !_close_work;
  if (outermost) {
    CloseWork work;
    work.start = PassStart();
    _close_work = std::move(work);
  }
  for (int pass = 0; pass < kMostClosePasses + kMostClosePassesForSaves; ++pass) {
    if (pass == kMostClosePasses) _close_work->saves_only = true;
    {
      std::lock_guard lock(_eventFunctionMutex);
      _eventFunctionQueue.EraseTypes(not_a_script_line);
    }
    // Each pass stands for a frame: its reading budget and its Lua time are a frame's.
    if (CTimeMgr::Exists()) CTimeMgr::GetInstance().StartScriptReading();
    if (CExternScriptMgr::Exists()) CExternScriptMgr::GetInstance().StartFrame();
    const bool ran_passes = RunLoopsAtClose();
    if (!RunEventFunctionQueue(_eventFunctionQueue, false) && !ran_passes) break;
  }
  _running_close_passes = outer;
  if (!outermost) return;
  {
    // What is still queued after the last pass is not run either.
    std::lock_guard lock(_eventFunctionMutex);
    _eventFunctionQueue.EraseTypes(not_a_script_line);
    _close_work->saves_only = true;
    EventFunctionQueue::Pass left = _eventFunctionQueue.TakePass();
    while (!left.empty()) {
      const std::unique_ptr<EventFunctionEntry> entry = EventFunctionQueue::TakeNext(left);
      _eventFunctionQueue.Forget(*entry);
      const EventFunction& e = entry->event_function;
      ++_close_work->dropped;
      ++_close_work->dropped_lines[e.line.empty() ? e.name : e.line];
    }
  }
  DropLoopsAtClose([](const tstring&) { return false; });
  LogWorkNotRunAtClose();
  _close_work.reset();
}

// The scripts' loops run at the close as their lines would queued: past the close's time only those whose line
// saves. One reading budget of passes a close pass.
bool CoreMgr::RunLoopsAtClose() {
  if (!ForRunLoops::AnyLeft()) return false;
  CloseWork& close = *_close_work;
  UpdateCloseWork();
  if (close.nothing_more) {
    DropLoopsAtClose([](const tstring&) { return false; });
    return false;
  }
  if (close.saves_only) DropLoopsAtClose([](const tstring& pattern) { return ParseHandler::LineNamesASave(pattern); });
  return ForRunLoops::Run();
}

// A dropped loop counts as its one line not run, as when its passes were a queued line; the log says how many passes
// it had left.
void CoreMgr::DropLoopsAtClose(const std::function<bool(const tstring& pattern)>& keep) {
  ForRunLoops::DropLoops(keep, [this](const tstring& pattern, int64_t passes) {
    ++_close_work->dropped;
    ++_close_work->dropped_lines[pattern];
    LogOrConsole(kLogInfo, fmt::format(L"the close drops a forRun with {} passes left: '{}'", passes, pattern));
  });
}

// Past the close's time only the saves among the queued lines run; the others are counted by their line.
bool CoreMgr::DropsAtClose(const EventFunctionEntry& entry) {
  CloseWork& close = *_close_work;
  UpdateCloseWork();
  if (!close.saves_only) return false;
  const EventFunction& e = entry.event_function;
  const tstring& line = e.line.empty() ? e.name : e.line;
  if (!close.nothing_more && ParseHandler::LineNamesASave(line)) return false;
  ++close.dropped;
  ++close.dropped_lines[line];
  return true;
}

void CoreMgr::UpdateCloseWork() {
  CloseWork& close = *_close_work;
  const double ms = CTimeMgr::Exists() ? CTimeMgr::GetInstance().MsSince(close.start) : 0.0;
  if (ms > kCloseWorkMs) close.saves_only = true;
  if (ms > kCloseSaveWorkMs) close.nothing_more = true;
}

void CoreMgr::LogWorkNotRunAtClose() {
  const CloseWork& close = *_close_work;
  if (close.dropped == 0) return;
  const double ran_ms = CTimeMgr::Exists() ? CTimeMgr::GetInstance().MsSince(close.start) : 0.0;
  LogOrConsole(kLogError, fmt::format(L"the game ended with {} queued command lines not run: the close ran them for "
                                      L"{:.0f} ms (it runs those that save nothing for {:.0f} ms at most, those that "
                                      L"save for {:.0f} ms, and {} passes of lines that queue more lines)",
                                      close.dropped, ran_ms, kCloseWorkMs, kCloseSaveWorkMs, kMostClosePasses));
  size_t named = 0;
  for (const auto& [line, times] : close.dropped_lines) {
    if (named++ == kMostLinesNamed) {
      LogOrConsole(kLogError, fmt::format(L"  ... and {} other lines", close.dropped_lines.size() - kMostLinesNamed));
      break;
    }
    LogOrConsole(kLogError, fmt::format(L"  not run: '{}' ({} times)", line, times));
  }
}

// Work queued at a line the parser has since gone back from, or for an object that is gone.
bool CoreMgr::ShouldDrop(const EventFunctionEntry& entry) const {
  if (!qor::LineTrackHelper::IsGameplayMode() && entry.line > LineTrackHelper::GetMainParserLine()) return true;
  const EventFunction& e = entry.event_function;
  return e.requires_object && e.type == kEventButton && CObjHelper::getObjWithName(e.name) == nullptr;
}

void CoreMgr::KeepEventFunctionsOfTypes(const std::set<int32_t>& types) {
  EraseEventFunctions([&types](int32_t type) { return type != kEventAlwaysKept && !types.contains(type); });
}

void CoreMgr::RemoveEventFunctionsOfTypes(const std::set<int32_t>& types) {
  EraseEventFunctions([&types](int32_t type) { return types.contains(type); });
}

void CoreMgr::EraseEventFunctions(const std::function<bool(int32_t type)>& erase_type) {
  std::lock_guard lock(_eventFunctionMutex);
  _eventFunctionQueue.EraseTypes(erase_type);
  _eventFunctionQueue_immediate.EraseTypes(erase_type);
}

bool CoreMgr::HasEventFunctionOfType6() {
  if (ForRunLoops::AnyLeft()) return true;
  std::lock_guard lock(_eventFunctionMutex);
  return _eventFunctionQueue.HasType(kEventWaitedFor) || _eventFunctionQueue_immediate.HasType(kEventWaitedFor);
}

bool CoreMgr::HasQueuedEventFunctions() {
  if (ForRunLoops::AnyLeft()) return true;
  std::lock_guard lock(_eventFunctionMutex);
  return _eventFunctionQueue.Size() != 0 || _eventFunctionQueue_immediate.Size() != 0;
}

bool CoreMgr::FrameHeldByLoops() {
  if (!ForRunLoops::AnyLeft()) return false;
  std::lock_guard lock(_eventFunctionMutex);
  return !_eventFunctionQueue.HasType(kEventWaitedFor) && !_eventFunctionQueue_immediate.HasType(kEventWaitedFor);
}

}  // namespace qor
