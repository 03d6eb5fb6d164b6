// LineTrackHelper: what every per-line value asks about the script line it records at: whether gameplay mode
// is on, the line where it began and the main parser's line. The core and the parser manager install where
// the answers come from; without them a value records at line 0 in editing mode.
#pragma once

#include <cstdint>

namespace qor::LineTrackHelper {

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
