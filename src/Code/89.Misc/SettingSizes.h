// SettingSizes: the one reader of the settings that give a size in MiB (the log's limit, the decode budgets and the
// totals), with their defaults and the largest each takes. The log manager and the decode budgets read through it,
// so that every such setting takes the same numbers and names the same bad texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "89.Misc/SettingNames.h"

namespace qor::SettingSizes {

struct MiBSetting {
  const char* setting;  // its name in settings.xml (SettingNames.h)
  int64_t default_mib;
  int64_t largest_mib;  // none beyond this is taken
};

// The decode budgets take up to 1 TiB, the log up to 64 GiB.
inline constexpr int64_t kLargestBudgetMiB = int64_t{1} << 20;
inline constexpr int64_t kLargestLogMiB = int64_t{1} << 16;

// 128 MiB is what an archive entry inflates to in about half a second; 256 MiB of pixels is a 8192 x 8192 picture;
// 512 MiB of samples is about 50 minutes of 16-bit stereo at 44.1 kHz. The totals: four such pictures, or two such
// sounds, fill the media budget; script values rarely take a megabyte. A save file of 8 MiB (some 90,000 variables) is
// read and written back in under half a second; a real game's slot takes a few hundred KiB. 256 MiB of objects is
// some 29,000 sprites, where a busy scene holds a few hundred.
inline constexpr MiBSetting kMiBSettings[] = {
    {qor::SettingName::kMaxDebugLogMB, 64, kLargestLogMiB},
    {qor::SettingName::kMaxArchiveEntryMB, 128, kLargestBudgetMiB},
    {qor::SettingName::kMaxImageMB, 256, kLargestBudgetMiB},
    {qor::SettingName::kMaxSoundMB, 512, kLargestBudgetMiB},
    {qor::SettingName::kMaxMediaTotalMB, 1024, kLargestBudgetMiB},
    {qor::SettingName::kMaxScriptValuesMB, 256, kLargestBudgetMiB},
    {qor::SettingName::kMaxSaveFileMB, 8, kLargestBudgetMiB},
    {qor::SettingName::kMaxObjectsMB, 256, kLargestBudgetMiB},
};

// The row of a setting of the table; the first row for any other name.
constexpr const MiBSetting& MiBSettingOf(std::string_view setting) {
  for (const MiBSetting& row : kMiBSettings)
    if (setting == row.setting) return row;
  return kMiBSettings[0];
}

struct MiBRead {
  uint64_t bytes = 0;   // the limit taken
  double mib = 0;       // the same in MiB, as the lines that name the limit say it
  std::string problem;  // empty, or the line that names the setting, what it holds and what is taken instead
};

// The limit a setting's text gives: the number written, in MiB (a fraction is a fraction of a MiB, such as "0.5";
// the smallest limit is one byte), at most the largest. Empty text gives the default without a line; text that is no
// number above 0 ("0", "abc", "64MB", "0,5") gives the default and a line; a number above the largest gives the
// largest and a line.
MiBRead ReadMiB(const MiBSetting& row, std::string_view written);

}  // namespace qor::SettingSizes
