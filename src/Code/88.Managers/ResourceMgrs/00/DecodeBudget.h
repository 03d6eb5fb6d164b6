// Size budgets for what game files decode to (archive entries, pictures, sounds), the two totals above them (decoded
// media, script values) and the stop that shutdown gives to decodes still running. The budgets are settings read at
// start; every decoder checks a file's declared size against its budget and against what its total has left before
// it takes memory for it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace qor::DecodeBudget {

enum class Kind { archive_entry, image, sound, media_total, script_values, save_file, objects };

// The budget in bytes: the size of one file read (loose, or inflated from an archive), the decoded pixels of one
// picture (four bytes a pixel), the decoded samples of one sound; for the totals, what the game may hold at once of
// decoded media (pictures, sounds, read files and their texts) and of script values (strings, lists, maps); the
// stored size of one file in "SaveData/" (a slot document, the global-variables file), read or written; what the
// objects of the scene (and every other object built) take together, each counted at its kind's size.
uint64_t Bytes(Kind kind);
void SetBytes(Kind kind, uint64_t bytes);
// The setting that holds the budget, in MiB ("sysMaxArchiveEntryMB", "sysMaxImageMB", "sysMaxSoundMB",
// "sysMaxMediaTotalMB", "sysMaxScriptValuesMB", "sysMaxSaveFileMB", "sysMaxObjectsMB").
const char* SettingName(Kind kind);
// Takes the budgets from the settings element; a missing key is added with its default (see LimitFromSetting).
void ReadSettings(pugi::xml_node settings);
// A limit in MiB as written in the settings, in bytes: the number written (a fraction is a fraction of a MiB, such as
// "0.5"), at most `largest_mib`. Empty text gives the default; text that is no number above 0 gives the default and
// a line that names the setting and its value, as does a number above the largest (which gives the largest).
uint64_t LimitFromSetting(std::string_view setting, std::string_view written, int64_t default_mib, int64_t largest_mib);
// A count as written in the settings: a whole number above 0. Empty text gives none; other text gives none and a
// line that names the setting, its value and the default taken instead.
std::optional<int64_t> CountFromSetting(std::string_view setting, std::string_view written, int64_t default_count);
// How every refusal line says the budget: "more than the <bytes> bytes allowed (<setting>)".
std::string MoreThanAllowed(Kind kind);

// The bytes counted against a total now (media_total, script_values or objects).
uint64_t InUse(Kind total);
// Adds to (or, negative, takes from) what is counted against a total; any thread.
void Count(Kind total, int64_t bytes);
// Whether `bytes` more stay within the total, beyond the `held` bytes the asker counts already and gives back when
// it takes the new ones. When not, one line names `what` and the sizes.
bool Fits(Kind total, uint64_t bytes, std::string_view what, uint64_t held = 0);
// Fits without the line, and the line alone.
bool WouldFit(Kind total, uint64_t bytes, uint64_t held = 0);
void LogRefusal(Kind total, uint64_t bytes, std::string_view what, uint64_t held = 0);

// Room that its holder gives up when something else needs it (the renderer's spare targets, kept only to make later
// pictures faster): counted in the total like any other bytes, and also as givable. A check on the holder's thread
// that would be refused first has the holder give up its room (`give_up`, which frees it and counts it out), then
// decides again. A check on another thread that fits only with that room counts it as free and asks the holder to
// give it up at its next GiveUpRoomIfAsked (between two frames). One holder a total; an empty `give_up` ends it.
void SetRoomHolder(Kind total, std::function<void()> give_up);
void CountGivable(Kind total, int64_t bytes);
uint64_t Givable(Kind total);
// On the holder's thread: gives the room up when a check on another thread asked for it.
void GiveUpRoomIfAsked(Kind total);

// Bytes counted against a total for as long as the holder keeps them; moves with its holder.
class Charge {
 public:
  explicit Charge(Kind total = Kind::media_total) : _total(total) {}
  ~Charge() { Set(0); }
  Charge(Charge&& other) noexcept;
  Charge& operator=(Charge&& other) noexcept;
  Charge(const Charge&) = delete;
  Charge& operator=(const Charge&) = delete;

  // Counts `bytes` in place of what was counted.
  void Set(uint64_t bytes);
  // Counts `more` bytes beyond what is counted when they stay within the total beyond the `held` bytes the asker
  // gives back once it has them, decided and counted in one step, so that a decode on another thread cannot take
  // the same room meanwhile; false, with the line Fits writes naming `what`, when they do not.
  bool TryGrow(uint64_t more, std::string_view what, uint64_t held = 0);
  uint64_t Held() const { return _bytes; }

 private:
  Kind _total;
  uint64_t _bytes = 0;
};

// Shutdown asks decodes that are still running to give up; they end as failed at their next block.
void RequestStop();
bool StopRequested();
// A new engine start decodes again.
void ClearStop();

}  // namespace qor::DecodeBudget
