// CoreMgr's two event-function queues: work queued from anywhere (object callbacks, deferred input,
// pop-ups, a slot load) that the frame tick runs on the main thread after the update step.
#include <algorithm>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ResourceMgrs/00/LogClock.h"
#include "88.Managers/TimeMgr/TimeMgr.h"

namespace qor {

namespace {

constexpr int32_t kAlwaysKeptType = 1;
constexpr int32_t kObjectWorkType = 4;
constexpr int32_t kWaitedForType = 6;
constexpr float kQueueLogThresholdMs = 3.0f;

EventFunctionQueue::iterator FindSameWork(EventFunctionQueue& queue, const EventFunction& e) {
  return std::find_if(queue.begin(), queue.end(), [&e](const std::unique_ptr<EventFunctionEntry>& entry) {
    return entry->event_function.type == e.type && entry->event_function.name == e.name;
  });
}

std::unique_ptr<EventFunctionEntry> MakeEntry(const EventFunction& e) {
  return std::make_unique<EventFunctionEntry>(EventFunctionEntry{LineTrackHelper::GetMainParserLine(), e});
}

bool IsUpdateOverBudget() { return CTimeMgr::Exists() && CTimeMgr::GetInstance().IsUpdateOverBudget(); }

}  // namespace

// A repeated item of work takes the new function at the first one's place.
void CoreMgr::PushEventFunction(const EventFunction& e) {
  TECORE_CHECK(e.function);
  if (!e.function) return;
  std::unique_ptr<EventFunctionEntry> entry = MakeEntry(e);
  std::lock_guard lock(_eventFunctionMutex);
  if (e.type != 0) {
    const auto same = FindSameWork(_eventFunctionQueue, e);
    if (same != _eventFunctionQueue.end()) {
      (*same)->event_function.function = e.function;
      return;
    }
  }
  _eventFunctionQueue.push_back(std::move(entry));
}

// A repeated item of work is dropped: the one already queued stays.
void CoreMgr::PushEventFunction_Immediate(const EventFunction& e) {
  TECORE_CHECK(e.function);
  if (!e.function) return;
  std::unique_ptr<EventFunctionEntry> entry = MakeEntry(e);
  std::lock_guard lock(_eventFunctionMutex);
  if (e.type != 0 && FindSameWork(_eventFunctionQueue_immediate, e) != _eventFunctionQueue_immediate.end()) return;
  _eventFunctionQueue_immediate.push_back(std::move(entry));
}

bool CoreMgr::RunEventFunctions() {
  bool ran = false;
  {
    LogClock clock(std::string("_eventFunctionQueue"), kQueueLogThresholdMs);
    ran = RunEventFunctionQueue(_eventFunctionQueue, false);
  }
  {
    LogClock clock(std::string("_eventFunctionQueue_immediate"), kQueueLogThresholdMs);
    ran = RunEventFunctionQueue(_eventFunctionQueue_immediate, true) || ran;
  }
  return ran;
}

// Work pushed while the pass runs waits for the next pass.
bool CoreMgr::RunEventFunctionQueue(EventFunctionQueue& queue, bool immediate) {
  EventFunctionQueue pass;
  {
    std::lock_guard lock(_eventFunctionMutex);
    pass.swap(queue);
  }
  bool ran = false;
  while (!pass.empty()) {
    if (!immediate && ran && CoreHelper::CoreVars().gameplaymode && IsUpdateOverBudget()) {
      RequeueForNextFrame(pass);
      break;
    }
    const std::unique_ptr<EventFunctionEntry> entry = std::move(pass.front());
    pass.pop_front();
    if (ShouldDrop(*entry)) continue;
    const uint64_t loads_before = CGameStateMgr::LoadsCompleted();
    entry->event_function.function();
    ran = true;
    // The rest of the pass belongs to the game a load has just replaced.
    if (CGameStateMgr::LoadsCompleted() != loads_before) break;
  }
  return ran;
}

// The rest of a pass moves to the next frame in its order, tagged with the current line.
void CoreMgr::RequeueForNextFrame(EventFunctionQueue& remaining) {
  for (const std::unique_ptr<EventFunctionEntry>& entry : remaining) PushEventFunction(entry->event_function);
  remaining.clear();
}

// Work queued at a line the parser has since gone back from, or for an object that is gone.
bool CoreMgr::ShouldDrop(const EventFunctionEntry& entry) const {
  if (!CoreHelper::CoreVars().gameplaymode && entry.line > LineTrackHelper::GetMainParserLine()) return true;
  const EventFunction& e = entry.event_function;
  return e.requires_object && e.type == kObjectWorkType && CObjHelper::getObjWithName(e.name) == nullptr;
}

void CoreMgr::KeepEventFunctionsOfTypes(const std::set<int32_t>& types) {
  EraseEventFunctions([&types](int32_t type) { return type != kAlwaysKeptType && !types.contains(type); });
}

void CoreMgr::RemoveEventFunctionsOfTypes(const std::set<int32_t>& types) {
  EraseEventFunctions([&types](int32_t type) { return types.contains(type); });
}

void CoreMgr::EraseEventFunctions(const std::function<bool(int32_t type)>& erase_type) {
  const auto erase_entry = [&erase_type](const std::unique_ptr<EventFunctionEntry>& entry) {
    return erase_type(entry->event_function.type);
  };
  std::lock_guard lock(_eventFunctionMutex);
  std::erase_if(_eventFunctionQueue, erase_entry);
  std::erase_if(_eventFunctionQueue_immediate, erase_entry);
}

bool CoreMgr::HasEventFunctionOfType6() {
  const auto is_waited_for = [](const std::unique_ptr<EventFunctionEntry>& entry) {
    return entry->event_function.type == kWaitedForType;
  };
  std::lock_guard lock(_eventFunctionMutex);
  return std::any_of(_eventFunctionQueue.begin(), _eventFunctionQueue.end(), is_waited_for) ||
         std::any_of(_eventFunctionQueue_immediate.begin(), _eventFunctionQueue_immediate.end(), is_waited_for);
}

}  // namespace qor
