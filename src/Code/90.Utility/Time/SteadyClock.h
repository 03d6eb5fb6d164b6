// The engine's one clock: the monotonic steady clock, which every timer, time manager, deadline and slow-block log
// of the engine reads through SteadyNow or SteadyNowNs (the line runner's counter clock is set against it).
#pragma once

#include <chrono>
#include <cstdint>

namespace qor {

// A point on the steady clock, for deadlines and windows kept as time points.
using SteadyTime = std::chrono::steady_clock::time_point;

// Monotonic: never set back, so spans measured on it are never negative.
inline SteadyTime SteadyNow() { return std::chrono::steady_clock::now(); }

// The same clock in nanoseconds, for spans kept as plain numbers.
inline int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyNow().time_since_epoch()).count();
}

}  // namespace qor
