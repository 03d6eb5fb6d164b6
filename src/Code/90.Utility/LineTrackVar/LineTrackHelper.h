// LineTrackHelper: what every per-line value asks about the script line it records at: whether gameplay mode
// is on, the line where it began and the main parser's line. The core and the parser manager install where
// the answers come from; without them a value records at line 0 in editing mode.
#pragma once

#include <atomic>
#include <cstdint>

namespace qor::LineTrackHelper {

// Counts the changes of every per-line history (entries stored, dropped or replaced) and of the object links
// kept inside per-line states: a value cached from them is still valid while the count, the gameplay mode and
// the main parser's line are unchanged. Starts at 1, so 0 never matches.
inline std::atomic<uint64_t>& ChangeCount() {
  static std::atomic<uint64_t> count{1};
  return count;
}
inline void NoteChange() { ChangeCount().fetch_add(1, std::memory_order_relaxed); }
inline uint64_t GetChangeCount() { return ChangeCount().load(std::memory_order_relaxed); }

// The core's run variables: gameplay mode and the line where it began, read where the core keeps them. Installed
// once by the core; both stay valid for the whole run.
struct CoreLineSource {
  const bool* gameplay_mode = nullptr;
  const int32_t* gamemode_trigger_line = nullptr;
};
void SetCoreLineSource(CoreLineSource source);

namespace Detail {
// Asked by every per-line value at every read and write: read in place, without a call.
inline std::atomic<const bool*> gameplay_mode{nullptr};
inline std::atomic<const int32_t*> gamemode_trigger_line{nullptr};
}  // namespace Detail

// False without a core.
inline bool IsGameplayMode() {
  const bool* const flag = Detail::gameplay_mode.load(std::memory_order_acquire);
  return flag && *flag;
}
// 0 without a core.
inline int32_t GetGamemodeTriggerLine() {
  const int32_t* const line = Detail::gamemode_trigger_line.load(std::memory_order_acquire);
  return line ? *line : 0;
}
// The main parser's current line, 0 when there is no parser.
int32_t GetMainParserLine();

// The parser manager installs the reader of its main parser's line while it exists and removes it
// (nullptr) when it goes; without one the main parser's line is 0.
using MainParserLineSource = int32_t (*)();
void SetMainParserLineSource(MainParserLineSource source);

}  // namespace qor::LineTrackHelper
