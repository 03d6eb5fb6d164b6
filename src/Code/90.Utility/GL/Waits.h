// Waits: counts of the GL calls of the layer that hold the caller until the GPU has drawn what was sent before
// them (a finish, a wait on a fence, a pixel read, a copy between framebuffers). Work that must never wait for the
// GPU (a save line) is checked by them. Main thread only, as all GL work.
#pragma once

#include <cstdint>

namespace qor::GL {

struct WaitCounts {
  uint64_t finishes = 0;
  uint64_t fence_waits = 0;
  uint64_t pixel_reads = 0;
  uint64_t copies = 0;
  uint64_t Total() const { return finishes + fence_waits + pixel_reads + copies; }
};

namespace Detail {
inline WaitCounts& MutableWaits() {
  static WaitCounts counts;
  return counts;
}
}  // namespace Detail

// The calls made since the program started.
inline const WaitCounts& Waits() { return Detail::MutableWaits(); }

}  // namespace qor::GL
