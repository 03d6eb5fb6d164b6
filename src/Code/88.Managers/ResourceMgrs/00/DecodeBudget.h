// Size budgets for what game files decode to (archive entries, pictures, sounds) and the stop that shutdown gives
// to decodes still running. The budgets are settings read at start; every decoder checks a file's declared size
// against its budget before it takes memory for it.
#pragma once

#include <cstdint>

namespace pugi {
class xml_node;
}

namespace qor::DecodeBudget {

enum class Kind { archive_entry, image, sound };

// The budget in bytes: the inflated size of one archive entry, the decoded pixels of one picture (four bytes a
// pixel), the decoded samples of one sound.
uint64_t Bytes(Kind kind);
void SetBytes(Kind kind, uint64_t bytes);
// The setting that holds the budget, in MiB ("sysMaxArchiveEntryMB", "sysMaxImageMB", "sysMaxSoundMB").
const char* SettingName(Kind kind);
// Takes the budgets from the settings element; a missing key is added with its default, a value below 1 keeps the
// default.
void ReadSettings(pugi::xml_node settings);

// Shutdown asks decodes that are still running to give up; they end as failed at their next block.
void RequestStop();
bool StopRequested();
// A new engine start decodes again.
void ClearStop();

}  // namespace qor::DecodeBudget
