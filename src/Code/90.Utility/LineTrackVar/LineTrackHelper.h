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

bool IsGameplayMode();
int32_t GetGamemodeTriggerLine();
// The main parser's current line, 0 when there is no parser.
int32_t GetMainParserLine();

// The core's run variables: gameplay mode and the line where it began. Installed once by the core.
struct CoreLineSource {
  bool (*is_gameplay_mode)() = nullptr;
  int32_t (*gamemode_trigger_line)() = nullptr;
};
void SetCoreLineSource(CoreLineSource source);

// The parser manager installs the reader of its main parser's line while it exists and removes it
// (nullptr) when it goes; without one the main parser's line is 0.
using MainParserLineSource = int32_t (*)();
void SetMainParserLineSource(MainParserLineSource source);

}  // namespace qor::LineTrackHelper
