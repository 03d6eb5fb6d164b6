// SteadyNowNs: the engine's monotonic clock in nanoseconds, which every timer and time manager reads.
#pragma once

#include <chrono>
#include <cstdint>

namespace qor {

inline int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace qor
