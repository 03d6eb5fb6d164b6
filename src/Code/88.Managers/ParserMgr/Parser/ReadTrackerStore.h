// ReadTrackerStore: the main parser's read ranges of the script files it left by a jump, kept in memory until the
// global save file is next written (a save, a load, the exit, or a few seconds after the first kept record), so
// that jumping between script files never rewrites that file. Used by the parser's jumps and read-tracker
// saves, the core's frame and the parser manager's end. The log says a script's ranges are saved once the file
// holds them.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "90.Utility/Time/SteadyClock.h"

namespace pugi {
class xml_node;
}

namespace qor {

class Parser;

namespace ReadTrackerStore {

using Ranges = std::map<int32_t, int32_t>;
// The engine's one clock (read through SteadyNow).
using Clock = SteadyTime::clock;

// The longest a kept record waits for the file.
constexpr std::chrono::seconds kWriteDelay{3};

// In gameplay mode, keeps the main parser's ranges of its current script (replacing an older record of it).
void KeepCurrentOf(Parser& parser);
// The kept ranges of the script (its path as the file names it); nullptr when none are kept.
const Ranges* Find(const std::string& script_path);
bool HasKept();
// Writes the kept records to the global save file once the oldest was kept kWriteDelay before `now`; true when
// it wrote.
bool WriteIfDue(Clock::time_point now);
// What a save writes to the global save file's read tracker, taken on the main thread so that the file can be
// written later on any thread: every kept record (forgotten once taken) and the parser's current script.
struct SaveOfParser {
  bool due = false;  // false outside gameplay mode: nothing to write
  std::vector<std::pair<std::string, Ranges>> kept;
  std::string script_path;
  Ranges ranges;
  std::wstring shown_name;
  std::wstring file;  // the global save file
};
// False when the parser is inside a called script (nothing is taken then).
bool TakeSaveOf(Parser& parser, SaveOfParser& save);
// Merges the taken records into the global save file, the current script's too unless left out (a save that failed
// writes only the records kept by jumps, which it took and nothing else would write); a file that cannot be written
// is logged by the XML helper. False when the file could not be written.
bool WriteSave(const SaveOfParser& save, bool with_current_script = true);
// Writes the kept records now (nothing when none are kept); false when the file could not be written.
bool WriteKept();
// What a save last found in place in the global save file (its stored bytes and the script's record it merged):
// remembered by WriteSave, told or forgotten by the checks.
void RememberInPlace(const std::string& stored, const std::string& script_path, const Ranges& ranges);
void ForgetInPlace();

}  // namespace ReadTrackerStore
}  // namespace qor
