// Every setting that gives a size in MiB is read by the one reader, the same way: a whole number, a fraction of a
// MiB, 0 and text, for each of them, as the reader gives it and as the engine takes it.
#include "89.Misc/SettingSizes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "89.Misc/SettingNames.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Utilities/ConsoleLog.h"

namespace {

using qor::DecodeBudget::Kind;
using qor::SettingSizes::MiBSetting;
constexpr uint64_t kMiB = uint64_t{1} << 20;

// The number forms of a size, with what each gives: the bytes taken (0: the setting's default) and whether a line
// names the value.
struct Form {
  const char* written;
  uint64_t bytes;
  bool named;
};
constexpr Form kForms[] = {
    {"3", 3 * kMiB, false},
    {"1.5", kMiB + kMiB / 2, false},
    {"0.5", kMiB / 2, false},
    {"0.02", 20972, false},
    {" 0.25\t", kMiB / 4, false},
    {"", 0, false},
    {"0", 0, true},
    {"-2", 0, true},
    {"abc", 0, true},
    {"64MB", 0, true},
    {"0,5", 0, true},
    {"nan", 0, true},
};

// The decode budget each setting holds, for the settings that are budgets.
const struct {
  const char* setting;
  Kind kind;
} kBudgets[] = {
    {qor::SettingName::kMaxArchiveEntryMB, Kind::archive_entry},
    {qor::SettingName::kMaxImageMB, Kind::image},
    {qor::SettingName::kMaxSoundMB, Kind::sound},
    {qor::SettingName::kMaxMediaTotalMB, Kind::media_total},
    {qor::SettingName::kMaxScriptValuesMB, Kind::script_values},
    {qor::SettingName::kMaxSaveFileMB, Kind::save_file},
};

// Every setting in MiB (its name ends in "MB") has its row in the reader's table, and the table holds no other.
TEST(SettingSizesTest, EverySettingInMiBHasItsRow) {
  std::vector<std::string> in_mib;
  for (const char* name : qor::SettingName::kAll)
    if (std::string_view(name).ends_with("MB")) in_mib.emplace_back(name);
  std::vector<std::string> rows;
  for (const MiBSetting& row : qor::SettingSizes::kMiBSettings) rows.emplace_back(row.setting);
  std::sort(in_mib.begin(), in_mib.end());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, in_mib);
  for (const auto& budget : kBudgets) EXPECT_STREQ(qor::DecodeBudget::SettingName(budget.kind), budget.setting);
}

// Each form gives the same for every setting: the number written in MiB, or the setting's default and a line that
// names the setting and its text.
TEST(SettingSizesTest, EveryFormReadsTheSameForEverySetting) {
  for (const MiBSetting& row : qor::SettingSizes::kMiBSettings) {
    SCOPED_TRACE(row.setting);
    for (const Form& form : kForms) {
      SCOPED_TRACE(std::string("\"") + form.written + "\"");
      const qor::SettingSizes::MiBRead read = qor::SettingSizes::ReadMiB(row, form.written);
      const uint64_t bytes = form.bytes != 0 ? form.bytes : static_cast<uint64_t>(row.default_mib) * kMiB;
      EXPECT_EQ(read.bytes, bytes);
      EXPECT_LT(std::abs(read.mib * static_cast<double>(kMiB) - static_cast<double>(bytes)), 1.0) << read.mib;
      if (form.named) {
        EXPECT_EQ(read.problem, std::string("settings.xml: ") + row.setting + "=\"" + form.written +
                                    "\" is not a size in MiB (a number above 0, such as 64 or 0.5); the default, " +
                                    std::to_string(row.default_mib) + " MiB, is used");
      } else {
        EXPECT_EQ(read.problem, "");
      }
    }
    const std::string too_big = std::to_string(row.largest_mib * 2);
    const qor::SettingSizes::MiBRead read = qor::SettingSizes::ReadMiB(row, too_big);
    EXPECT_EQ(read.bytes, static_cast<uint64_t>(row.largest_mib) * kMiB);
    EXPECT_NE(read.problem.find("is more than the largest limit taken"), std::string::npos) << read.problem;
  }
}

// The decode budgets take what the reader gives, read from the settings element as the start reads it, and log the
// line that names a bad value once for each setting.
TEST(SettingSizesTest, TheDecodeBudgetsTakeEveryFormAsTheReaderGivesIt) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(std::string("\"") + form.written + "\"");
    std::vector<std::unique_ptr<corvane_test::DecodeBudgetScope>> restore;
    for (const auto& budget : kBudgets)
      restore.push_back(std::make_unique<corvane_test::DecodeBudgetScope>(budget.kind, 1));
    pugi::xml_document document;
    pugi::xml_node settings = document.append_child("Settings");
    for (const auto& budget : kBudgets) settings.append_attribute(budget.setting) = form.written;
    corvane_test::ConsoleLog log;
    qor::DecodeBudget::ReadSettings(settings);
    const std::string lines = log.Take();
    for (const auto& budget : kBudgets) {
      SCOPED_TRACE(budget.setting);
      const MiBSetting& row = qor::SettingSizes::MiBSettingOf(budget.setting);
      EXPECT_EQ(qor::DecodeBudget::Bytes(budget.kind),
                form.bytes != 0 ? form.bytes : static_cast<uint64_t>(row.default_mib) * kMiB);
      EXPECT_EQ(lines.find(std::string(budget.setting) + "=\"" + form.written + "\" is not a size in MiB") !=
                    std::string::npos,
                form.named)
          << lines;
    }
  }
}

}  // namespace
