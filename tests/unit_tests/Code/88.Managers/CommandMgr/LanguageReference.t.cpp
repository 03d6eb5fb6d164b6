// Keeps the language's lists in docs/ whole: every option word and type word of the command file, every kind of
// `wait`, every event the engine raises, every markup word, every variable the engine keeps, every word and
// operator of an expression, every key name and every setting of settings.xml has its row in
// docs/script-language.md, each list read from the engine's own table. The option table itself is checked against the
// code that asks for options and the sample's command file, the settings table against the code that reads the
// settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "80.Obj/Text/Textbox/Format/Markup.h"
#include "87.CmdHandlers/CmdHandlerScript.h"
#include "88.Managers/CommandMgr/CmdOptionKeys.h"
#include "88.Managers/CommandMgr/TypeWords.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/VNLayerMgr/ScriptEvents.h"
#include "88.Managers/VarParserMgr/EngineVars.h"
#include "88.Managers/VarParserMgr/VarParser/ExpressionWords.h"
#include "89.Misc/Helper.h"
#include "89.Misc/SettingNames.h"
#include "Code/88.Managers/CommandMgr/MarkdownTable.h"
#include "Utilities/SourceTree.h"

namespace corvane_command_test {
namespace {

constexpr const char* kPage = "docs/script-language.md";

using docs_check::CodeSpans;
using docs_check::TableCells;

// The names a cell gives as ranges, "`a` ... `z`" (one character to another) or "`f1` ... `f12`" (a word with the
// numbers from one to the other), each name of the range.
std::vector<std::string> RangesOf(const std::string& cell) {
  static const std::regex range("`([^`]+)` \\.\\.\\. `([^`]+)`");
  static const std::regex numbered("([^0-9]+)([0-9]+)");
  std::vector<std::string> names;
  for (std::sregex_iterator it(cell.begin(), cell.end(), range), end; it != end; ++it) {
    const std::string first = (*it)[1];
    const std::string last = (*it)[2];
    std::smatch from;
    std::smatch to;
    if (first.size() == 1 && last.size() == 1) {
      for (char c = first.front(); c <= last.front(); ++c) names.emplace_back(1, c);
    } else if (std::regex_match(first, from, numbered) && std::regex_match(last, to, numbered) && from[1] == to[1]) {
      for (int n = std::stoi(from[2]); n <= std::stoi(to[2]); ++n) names.push_back(from[1].str() + std::to_string(n));
    }
  }
  return names;
}

// What the first cells of the table rows below the heading (up to the next heading of its level or a higher one)
// name in backticks: the names that have a row of their own there.
std::set<std::string> RowNamesBelow(const std::string& heading) {
  std::ifstream file(corvane_check::SourceTreePath(kPage));
  const size_t level = heading.find(' ');
  std::set<std::string> names;
  bool below = false;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("#")) {
      const size_t line_level = line.find(' ');
      if (below && line_level <= level) break;
      if (line == heading) below = true;
      continue;
    }
    if (!below || !line.starts_with("| ") || line.starts_with("| ---")) continue;
    const std::vector<std::string> cells = TableCells(line);
    if (cells.empty()) continue;
    for (const std::string& span : CodeSpans(cells.front())) names.insert(span);
    for (const std::string& name : RangesOf(cells.front())) names.insert(name);
  }
  return names;
}

template <class Names>
std::vector<std::string> Narrow(const Names& names) {
  std::vector<std::string> narrow;
  for (const auto& name : names) narrow.push_back(NHelper::ws2s(name));
  return narrow;
}

void ExpectRows(const std::vector<std::string>& names, const std::string& heading, const std::string& what,
                const std::string& prefix = "") {
  const std::set<std::string> rows = RowNamesBelow(heading);
  ASSERT_FALSE(rows.empty()) << kPage << " has no table below \"" << heading << "\"";
  // A row names the word alone or followed by its arguments ("wait buttonSelect choice_").
  const auto named = [&rows](const std::string& word) {
    return std::any_of(rows.begin(), rows.end(),
                       [&word](const std::string& row) { return row == word || row.starts_with(word + " "); });
  };
  for (const std::string& name : names)
    if (!named(prefix + name))
      ADD_FAILURE() << kPage << " (" << heading << ") has no row for the " << what << " `" << prefix + name << "`";
}

TEST(LanguageReferenceTest, EveryOptionWordHasARow) {
  ExpectRows(Narrow(CommandHelper::kCmdOptionKeys), "### Option words", "option word");
}

TEST(LanguageReferenceTest, EveryTypeWordHasARow) {
  ExpectRows(Narrow(qor::BuiltInTypeWords()), "### Type words", "type word");
}

TEST(LanguageReferenceTest, EveryKindOfWaitHasARow) {
  std::vector<std::string> kinds = Narrow(NCommands::WaitKinds());
  ASSERT_GE(kinds.size(), 8u);
  ExpectRows(kinds, "## Waiting", "kind of wait", "wait ");
}

TEST(LanguageReferenceTest, EveryEventTheEngineRaisesHasARow) {
  ExpectRows(Narrow(qor::kScriptEvents), "## Events", "event");
}

TEST(LanguageReferenceTest, EveryMarkupWordHasARow) {
  ExpectRows(Narrow(qor::MarkupTagWords()), "### Markup", "markup word");
}

TEST(LanguageReferenceTest, EveryVariableTheEngineKeepsHasARow) {
  ExpectRows(Narrow(qor::EngineVar::kAll), "### Variables the engine keeps", "variable");
}

TEST(LanguageReferenceTest, EveryWordAndOperatorOfAnExpressionHasARow) {
  ExpectRows(Narrow(Calc::ExpressionWords()), "### Words and operators", "expression word");
}

TEST(LanguageReferenceTest, EverySettingHasARow) {
  ExpectRows(std::vector<std::string>(qor::SettingName::kAll.begin(), qor::SettingName::kAll.end()),
             "## The settings file", "setting");
}

// The two kinds of wait without a word of their own: a time, and the wait for the player.
TEST(LanguageReferenceTest, TheTimedAndThePlainWaitHaveRows) {
  const std::set<std::string> rows = RowNamesBelow("## Waiting");
  EXPECT_TRUE(rows.contains("wait")) << kPage << " (## Waiting) has no row for `wait` alone";
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                          [](const std::string& row) { return std::regex_match(row, std::regex("wait [0-9]+")); }))
      << kPage << " (## Waiting) has no row for a `wait` of milliseconds";
}

// Every key name a key trigger or a key function takes, as the input manager's table holds them.
TEST(LanguageReferenceTest, EveryKeyNameHasARow) {
  qor::CInputMgr::CreateInstance();
  std::vector<std::string> keys;
  for (const auto& [name, state] : qor::CInputMgr::GetInstance().CurFrameData().qorkey_states)
    keys.push_back(NHelper::ws2s(name));
  qor::CInputMgr::DestroyInstance();
  ASSERT_GE(keys.size(), 60u);
  std::sort(keys.begin(), keys.end());
  ExpectRows(keys, "## Key triggers", "key name");
}

// Every kind of wait is an option word of the table.
TEST(LanguageReferenceTest, TheWaitKindsAreOptionWords) {
  const std::vector<std::string> keys = Narrow(CommandHelper::kCmdOptionKeys);
  for (const std::string& kind : Narrow(NCommands::WaitKinds()))
    EXPECT_NE(std::find(keys.begin(), keys.end(), kind), keys.end()) << kind << " is not in kCmdOptionKeys";
}

// Every option key that the code passes to the option test by name is in the table, so the table (and with it
// the reference and the sample's command file) cannot miss a new option.
TEST(LanguageReferenceTest, EveryOptionTheCodeAsksForIsInTheTable) {
  const std::vector<std::string> keys = Narrow(CommandHelper::kCmdOptionKeys);
  size_t asked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corvane_check::SourceTreePath("src"))) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    const std::string source = text.str();
    // Each call of IsCmdOption, IsCmdOptionAt or GetCmdOption whose statement names its key as L"...".
    for (size_t at = source.find("CmdOption"); at != std::string::npos; at = source.find("CmdOption", at + 1)) {
      const size_t open = source.find('(', at);
      const size_t end = source.find_first_of(";{}", at);
      const size_t quote = source.find("L\"", at);
      if (open == std::string::npos || quote == std::string::npos || quote > end) continue;
      const size_t close = source.find('"', quote + 2);
      if (close == std::string::npos) continue;
      ++asked;
      const std::string key = source.substr(quote + 2, close - quote - 2);
      EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end())
          << entry.path().filename().string() << " asks for the option \"" << key << "\", which kCmdOptionKeys lacks";
    }
  }
  EXPECT_GE(asked, 40u) << "the source scan found too few option tests: has the code's form changed?";
}

std::string ReadSource(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Every attribute the code reads from the `Settings` element by a name written out is in the settings table, and
// every name of the table is read somewhere, so the table (and with it the reference) cannot miss a setting.
TEST(LanguageReferenceTest, EverySettingTheCodeReadsIsInTheTable) {
  const std::set<std::string> table(qor::SettingName::kAll.begin(), qor::SettingName::kAll.end());
  // The table's constants by name, from its header, and how often the rest of the code names each.
  const std::string header = ReadSource(corvane_check::SourceTreePath("src/Code/89.Misc/SettingNames.h"));
  std::map<std::string, int> uses;
  const std::regex constant(R"re(inline constexpr const char\* (k\w+) = "(\w+)";)re");
  for (std::sregex_iterator it(header.begin(), header.end(), constant), end; it != end; ++it) {
    EXPECT_TRUE(table.contains((*it)[2])) << (*it)[1] << " is not in SettingName::kAll";
    uses[(*it)[1]] = 0;
  }
  EXPECT_EQ(uses.size(), table.size()) << "SettingNames.h and SettingName::kAll differ";

  // A read of the settings element with its key written out ("settings.attribute("Width")", "getOrAddAttribute(
  // settings, "lang")", "fromConfigSetting(L"Icon")").
  const std::regex literal_read(
      R"re((?:getOrAddAttribute|SwitchOnWhenSet|IntAttribute|Attr)\(\s*settings(?:\.first)?,\s*(?:std::string_view\()?"(\w+)"|settings\.attribute\("(\w+)"\)|fromConfigSetting\(L"(\w+)"\))re");
  const std::regex table_use(R"re(SettingName::(k\w+))re");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corvane_check::SourceTreePath("src"))) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    if (entry.path().filename() == "SettingNames.h") continue;
    const std::string source = ReadSource(entry.path());
    for (std::sregex_iterator it(source.begin(), source.end(), literal_read), end; it != end; ++it) {
      const std::string key = (*it)[1].matched ? (*it)[1] : (*it)[2].matched ? (*it)[2] : (*it)[3];
      EXPECT_TRUE(table.contains(key)) << entry.path().filename().string() << " reads the setting \"" << key
                                       << "\", which SettingName::kAll lacks";
    }
    for (std::sregex_iterator it(source.begin(), source.end(), table_use), end; it != end; ++it)
      if (const auto found = uses.find((*it)[1]); found != uses.end()) ++found->second;
  }
  for (const auto& [name, count] : uses) EXPECT_GT(count, 0) << "no code reads the setting SettingName::" << name;
}

// The sample is what new games copy: its command file defines every option, so every option works there.
TEST(LanguageReferenceTest, TheSampleCommandFileDefinesEveryOption) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(corvane_check::SourceTreePath("sample/Config/commands.xml").c_str()));
  std::set<std::string> defined;
  for (const pugi::xml_node option : doc.child("ScriptStrings").child("Keywords").child("CmdOptions").children())
    if (option.first_child().attribute("value")) defined.insert(option.attribute("name").value());
  for (const std::string& key : Narrow(CommandHelper::kCmdOptionKeys))
    EXPECT_TRUE(defined.contains(key)) << "sample/Config/commands.xml does not define the option " << key;
}

}  // namespace
}  // namespace corvane_command_test
