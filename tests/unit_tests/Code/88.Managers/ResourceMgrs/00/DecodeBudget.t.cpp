// Checks of the decode budgets and the totals: the settings read with their defaults, and charges that count
// against a total while they live.
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"

#include <gtest/gtest.h>

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>

#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Utilities/ConsoleLog.h"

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

// A limit is read as the number written, a fraction of a MiB too; what is no such number keeps the default, and a
// number beyond the largest is held to it, each with one line that names the setting and what it holds.
TEST(DecodeBudgetTest, LimitsAreTheNumberWrittenOrRefusedWithALineNamingThem) {
  constexpr int64_t kDefaultMiB = 256;
  constexpr int64_t kLargestMiB = 1 << 20;
  const struct {
    const char* written;
    uint64_t bytes;
    const char* line;  // none: no line
  } cases[] = {
      {"", kDefaultMiB * kMiB, nullptr},
      {"3", 3 * kMiB, nullptr},
      {"0.1", 104858, nullptr},
      {" 0.5\t", kMiB / 2, nullptr},
      {"1e-9", 1, nullptr},
      {"0", kDefaultMiB * kMiB, R"(settings.xml: sysMaxImageMB="0" is not a size in MiB)"},
      {"-5", kDefaultMiB * kMiB, R"(settings.xml: sysMaxImageMB="-5" is not a size in MiB)"},
      {"64MB", kDefaultMiB * kMiB, R"(settings.xml: sysMaxImageMB="64MB" is not a size in MiB)"},
      {"0,5", kDefaultMiB * kMiB, R"(settings.xml: sysMaxImageMB="0,5" is not a size in MiB)"},
      {"nan", kDefaultMiB * kMiB, R"(settings.xml: sysMaxImageMB="nan" is not a size in MiB)"},
      {"inf", kDefaultMiB * kMiB, R"(settings.xml: sysMaxImageMB="inf" is not a size in MiB)"},
      {"2000000", uint64_t{kLargestMiB} * kMiB,
       R"(settings.xml: sysMaxImageMB="2000000" is more than the largest limit taken, 1048576 MiB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    corvane_test::ConsoleLog log;
    EXPECT_EQ(qor::DecodeBudget::LimitFromSetting("sysMaxImageMB", c.written, kDefaultMiB, kLargestMiB), c.bytes);
    const std::string lines = log.Take();
    if (c.line) {
      EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
      EXPECT_NE(lines.find(c.bytes == kDefaultMiB * kMiB ? "the default, 256 MiB, is used" : "that is used"),
                std::string::npos)
          << lines;
    } else {
      EXPECT_EQ(lines, "");
    }
  }

  // Through the settings element, as the start reads them.
  corvane_test::DecodeBudgetScope restore(Kind::image, 1);
  pugi::xml_document document;
  pugi::xml_node settings = document.append_child("Settings");
  settings.append_attribute("sysMaxImageMB") = "0.1";
  qor::DecodeBudget::ReadSettings(settings);
  EXPECT_EQ(qor::DecodeBudget::Bytes(Kind::image), 104858u);
}

// A count is a whole number above 0; anything else keeps the default with a line that names the setting.
TEST(DecodeBudgetTest, CountsAreWholeNumbersOrRefusedWithALineNamingThem) {
  const struct {
    const char* written;
    std::optional<int64_t> count;
    bool line;
  } cases[] = {
      {"", std::nullopt, false}, {"12", 12, false},          {" 7 ", 7, false},           {"0.5", std::nullopt, true},
      {"0", std::nullopt, true}, {"-3", std::nullopt, true}, {"1e3", std::nullopt, true}, {"many", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    corvane_test::ConsoleLog log;
    EXPECT_EQ(qor::DecodeBudget::CountFromSetting("sysMaxParticles", c.written, 20000), c.count);
    const std::string lines = log.Take();
    EXPECT_EQ(
        lines.find(std::string("settings.xml: sysMaxParticles=\"") + c.written +
                   "\" is not a count (a whole number above 0); the default, 20000, is used") != std::string::npos,
        c.line)
        << lines;
  }
}

}  // namespace
