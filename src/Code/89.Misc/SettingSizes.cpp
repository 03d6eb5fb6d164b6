// SettingSizes: the table of the settings in MiB and the reader they share; see SettingSizes.h.
#include "89.Misc/SettingSizes.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qor::SettingSizes {

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// The setting's text without the blanks around it.
std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

MiBRead ReadMiB(const MiBSetting& row, std::string_view written) {
  MiBRead default_read{static_cast<uint64_t>(row.default_mib) * kMiB, static_cast<double>(row.default_mib), {}};
  const std::string_view text = Trimmed(written);
  // Empty: a key just added, or left for the default.
  if (text.empty()) return default_read;
  double mib = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mib);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(mib) || mib <= 0) {
    MiBRead read = default_read;
    read.problem = fmt::format(
        "settings.xml: {}=\"{}\" is not a size in MiB (a number above 0, such as 64 or 0.5); the default, {} MiB, is "
        "used",
        row.setting, written, row.default_mib);
    return read;
  }
  if (mib > static_cast<double>(row.largest_mib)) {
    return {static_cast<uint64_t>(row.largest_mib) * kMiB, static_cast<double>(row.largest_mib),
            fmt::format("settings.xml: {}=\"{}\" is more than the largest limit taken, {} MiB; that is used",
                        row.setting, written, row.largest_mib)};
  }
  return {std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(mib * static_cast<double>(kMiB)))), mib, {}};
}

}  // namespace qor::SettingSizes
