// Checks of the decode budgets and the totals: the settings read with their defaults, and charges that count
// against a total while they live.
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <utility>

#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"

namespace {

using qor::DecodeBudget::Kind;
constexpr uint64_t kMiB = uint64_t{1} << 20;

// Missing, empty and non-positive values keep the defaults; a value in MiB is taken.
TEST(DecodeBudgetTest, SettingsGiveEachBudgetOrItsDefault) {
  const struct {
    Kind kind;
    const char* setting;
    uint64_t default_mib;
  } rows[] = {
      {Kind::archive_entry, "sysMaxArchiveEntryMB", 128},
      {Kind::image, "sysMaxImageMB", 256},
      {Kind::sound, "sysMaxSoundMB", 512},
      {Kind::media_total, "sysMaxMediaTotalMB", 1024},
      {Kind::script_values, "sysMaxScriptValuesMB", 256},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.setting);
    corvane_test::DecodeBudgetScope restore(row.kind, 1);
    EXPECT_STREQ(qor::DecodeBudget::SettingName(row.kind), row.setting);
    for (const char* value : {"", "0", "-5"}) {
      pugi::xml_document document;
      pugi::xml_node settings = document.append_child("Settings");
      if (*value != '\0') settings.append_attribute(row.setting) = value;
      qor::DecodeBudget::ReadSettings(settings);
      EXPECT_EQ(qor::DecodeBudget::Bytes(row.kind), row.default_mib * kMiB) << value;
      EXPECT_TRUE(settings.attribute(row.setting)) << "the key is added";
    }
    pugi::xml_document document;
    pugi::xml_node settings = document.append_child("Settings");
    settings.append_attribute(row.setting) = "3";
    qor::DecodeBudget::ReadSettings(settings);
    EXPECT_EQ(qor::DecodeBudget::Bytes(row.kind), 3 * kMiB);
  }
}

// A charge counts its bytes while it lives, follows a move once, and a total refuses what would pass it.
TEST(DecodeBudgetTest, ChargesCountAgainstTheirTotalWhileTheyLive) {
  const uint64_t before = qor::DecodeBudget::InUse(Kind::media_total);
  corvane_test::DecodeBudgetScope budget(Kind::media_total, before + 100);
  {
    qor::DecodeBudget::Charge charge;
    charge.Set(60);
    EXPECT_EQ(qor::DecodeBudget::InUse(Kind::media_total), before + 60);
    EXPECT_TRUE(qor::DecodeBudget::WouldFit(Kind::media_total, 40));
    EXPECT_FALSE(qor::DecodeBudget::WouldFit(Kind::media_total, 41));
    EXPECT_TRUE(qor::DecodeBudget::WouldFit(Kind::media_total, 100, 60)) << "what it replaces is given back";
    qor::DecodeBudget::Charge moved = std::move(charge);
    EXPECT_EQ(qor::DecodeBudget::InUse(Kind::media_total), before + 60);
    moved.Set(10);
    EXPECT_EQ(qor::DecodeBudget::InUse(Kind::media_total), before + 10);
  }
  EXPECT_EQ(qor::DecodeBudget::InUse(Kind::media_total), before);
}

}  // namespace
