// ObjTypesSeen's table: one bit per object type value.
#include "88.Managers/ObjMgr/ObjTypesSeen.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace qor::ObjTypesSeen {

namespace {
std::array<std::atomic<uint64_t>, 4>& Bits() {
  // Built on the first call, so an object made during static initialisation still finds a zeroed
  // table.
  static std::array<std::atomic<uint64_t>, 4> bits{};
  return bits;
}
}  // namespace

void Note(NType type) {
  const auto value = static_cast<uint8_t>(type);
  // The cast to eight bits keeps the index within the four words: value 130 sets bit 2 of word 2.
  // An atomic OR keeps bits that other threads set in the same word.
  Bits()[value / 64].fetch_or(uint64_t{1} << (value % 64), std::memory_order_relaxed);
}

bool Seen(NType type) {
  const auto value = static_cast<uint8_t>(type);
  return (Bits()[value / 64].load(std::memory_order_relaxed) >> (value % 64)) & 1;
}

bool ExchangeSeenForCheck(NType type, bool seen) {
  const auto value = static_cast<uint8_t>(type);
  const uint64_t bit = uint64_t{1} << (value % 64);
  // Either call returns the word as it was before the change, so reading and changing are one
  // step.
  const uint64_t before = seen ? Bits()[value / 64].fetch_or(bit, std::memory_order_relaxed)
                               : Bits()[value / 64].fetch_and(~bit, std::memory_order_relaxed);
  return (before & bit) != 0;
}

}  // namespace qor::ObjTypesSeen
