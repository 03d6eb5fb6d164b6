// FixedStepWork's counters.
#include "81.Components/FixedStepWork.h"

#include <atomic>
#include <cstdint>

namespace qor::FixedStepWork {

namespace {
// A function-local static is built on first call, so counting works even when another source
// file's static initialiser gets here first.
std::atomic<int64_t>& TweenLists() {
  static std::atomic<int64_t> lists{0};
  return lists;
}
std::atomic<int64_t>& FixedStepTweenLists() {
  static std::atomic<int64_t> lists{0};
  return lists;
}
std::atomic<bool>& ComponentHookSeen() {
  static std::atomic<bool> seen{false};
  return seen;
}
std::atomic<uint64_t>& Stepped() {
  static std::atomic<uint64_t> stepped{0};
  return stepped;
}
}  // namespace

// Relaxed order suffices for the count itself but publishes no other data between threads. Each +1
// needs its matching -1, or the total stays off for good.
void AddTweenList(int delta) { TweenLists().fetch_add(delta, std::memory_order_relaxed); }

void AddFixedStepTweenList(int delta) { FixedStepTweenLists().fetch_add(delta, std::memory_order_relaxed); }

void NoteComponentHook() { ComponentHookSeen().store(true, std::memory_order_relaxed); }

long TweenListsHolding() { return static_cast<long>(TweenLists().load(std::memory_order_relaxed)); }

long FixedStepTweenListsHolding() { return static_cast<long>(FixedStepTweenLists().load(std::memory_order_relaxed)); }

// The two loads are separate, not one snapshot. Once the hook flag is set, this stays true even
// with the tween count back at 0.
bool MayExist() {
  return FixedStepTweenLists().load(std::memory_order_relaxed) != 0 ||
         ComponentHookSeen().load(std::memory_order_relaxed);
}

// The swap is atomic and returns the former value, which the caller passes back in to restore it.
bool ExchangeComponentHookSeenForCheck(bool seen) {
  return ComponentHookSeen().exchange(seen, std::memory_order_relaxed);
}

void NoteFixedStepTweenStepped() { Stepped().fetch_add(1, std::memory_order_relaxed); }

uint64_t FixedStepTweensStepped() { return Stepped().load(std::memory_order_relaxed); }

}  // namespace qor::FixedStepWork
