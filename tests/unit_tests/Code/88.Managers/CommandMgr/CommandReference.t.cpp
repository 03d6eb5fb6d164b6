// Keeps the references in docs/ honest and whole: every command it describes in docs/commands.md is a built
// command of the table and every example line it gives is taken by a command (no "unmatched line"); every word of
// the command table has an entry there that also names its suffixed words ("bg0", "move2"), and every function a
// script can call (the registered built-ins, the one the call answers itself, the Lua bridge's globals) has one
// in docs/functions.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "88.Managers/ExternScriptMgr/ExternScriptMgr_funcs.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "CommandMgrFixture.h"

namespace corvane_command_test {
namespace {

struct ReferenceEntry {
  std::string word;                   // from the heading "### `word`"
  std::vector<std::string> examples;  // the lines of the ```corvane blocks below it
  std::string text;                   // every line below it up to the next heading, joined by newlines
  int line = 0;                       // the heading's line in the file
};

std::vector<ReferenceEntry> ReadReference(const std::string& path) {
  std::vector<ReferenceEntry> entries;
  std::ifstream file(path);
  std::string text;
  bool in_example = false;
  bool in_text = false;  // below an entry's heading, before the next heading of any level
  for (int number = 1; std::getline(file, text); ++number) {
    if (!in_example && text.starts_with("#")) in_text = false;
    if (in_text) entries.back().text += text + "\n";
    if (in_example) {
      if (text == "```") {
        in_example = false;
      } else if (!entries.empty()) {
        entries.back().examples.push_back(text);
      }
    } else if (text == "```corvane") {
      in_example = true;
    } else if (text.starts_with("### `") && text.ends_with("`") && text.size() > 6) {
      entries.push_back({text.substr(5, text.size() - 6), {}, {}, number});
      in_text = true;
    }
  }
  return entries;
}

std::set<std::string> WordsOf(const std::vector<ReferenceEntry>& entries) {
  std::set<std::string> words;
  for (const ReferenceEntry& entry : entries) words.insert(entry.word);
  return words;
}

bool IsBuilt(const qor::NCommand& command) { return static_cast<bool>(command.GetExecFunc()); }

using CommandReferenceTest = CommandMgrFixture;

TEST_F(CommandReferenceTest, EveryDescribedCommandIsBuiltAndEveryExampleLineIsMatched) {
  ASSERT_TRUE(StartCommandMgr());
  const std::vector<ReferenceEntry> entries = ReadReference(CORVANE_DOCS_DIR "/commands.md");
  ASSERT_GE(entries.size(), 50u) << "docs/commands.md not found or not in its heading form";

  const auto& words = Data().command_equal_map;
  const auto& prefixes = Data().command_startswith_list;
  for (const ReferenceEntry& entry : entries) {
    SCOPED_TRACE("docs/commands.md:" + std::to_string(entry.line) + " " + entry.word);
    const tstring word = NHelper::s2ws(entry.word);
    std::shared_ptr<qor::NCommand> command;
    if (const auto found = words.find(word); found != words.end()) command = found->second;
    for (const auto& prefix : prefixes)
      if (!command && prefix->GetTokenCommand() == word) command = prefix;
    ASSERT_NE(command, nullptr) << "no such command";
    EXPECT_TRUE(IsBuilt(*command)) << "the command is not built yet";

    ASSERT_FALSE(entry.examples.empty()) << "no example line";
    // The example check runs every line as a script; here a comment block's lines and lines after a macro's
    // definition (which the macro rewrites) are no command lines of their own.
    bool in_comment_block = false;
    bool after_macro = false;
    for (const std::string& example : entry.examples) {
      if (in_comment_block || example.starts_with("/*")) {
        in_comment_block = example.find("*/") == std::string::npos;
        continue;
      }
      if (after_macro) continue;
      after_macro = example.starts_with("macro ") || example.starts_with("commandMacro ");
      tstring line = NHelper::s2ws(example);
      // Comments and the lines of a dialogue's text mode are no commands; a leading "~" ends text mode and a
      // leading "." (wait for the command) is not part of the command.
      if (line.empty() || line.starts_with(L"//")) continue;
      if (line.starts_with(L'~')) line.erase(0, 1);
      if (line.starts_with(L'.')) line.erase(0, 1);
      ParseInfo info;
      info.line = line;
      info.line_non_parsed = line;
      info.tokens = ParseHandler::Line2QorTokens(line);
      const std::shared_ptr<qor::NCommand> taken = CommandHelper::FindCommand(info);
      EXPECT_NE(taken, nullptr) << "unmatched example: " << example;
    }
  }
}

TEST_F(CommandReferenceTest, EveryWordOfTheCommandTableHasAnEntry) {
  ASSERT_TRUE(StartCommandMgr());
  const std::set<std::string> described = WordsOf(ReadReference(CORVANE_DOCS_DIR "/commands.md"));
  ASSERT_GE(described.size(), 50u) << "docs/commands.md not found or not in its heading form";
  std::vector<std::string> missing;
  for (const auto& [word, command] : Data().command_map) {
    const std::string name = NHelper::ws2s(word);
    if (!described.contains(name)) missing.push_back(name);
  }
  std::sort(missing.begin(), missing.end());
  for (const std::string& word : missing) ADD_FAILURE() << "docs/commands.md has no entry \"### `" << word << "`\"";
}

TEST_F(CommandReferenceTest, EveryEntryNamesTheSuffixedWordsOfItsCommand) {
  ASSERT_TRUE(StartCommandMgr());
  const std::vector<ReferenceEntry> entries = ReadReference(CORVANE_DOCS_DIR "/commands.md");
  ASSERT_GE(entries.size(), 50u) << "docs/commands.md not found or not in its heading form";
  std::vector<std::string> missing;
  for (const auto& [word, command] : Data().command_map) {
    // A suffixed word ("bg0", "move2") is a word of its own in a script: its base entry says what it does.
    const std::string name = NHelper::ws2s(word);
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.word == name; });
    if (entry == entries.end()) continue;  // the entry itself is missing: reported by the check above
    for (const tstring& suffix : command->GetTokenSuffixes()) {
      const std::string form = name + NHelper::ws2s(suffix);
      if (entry->text.find("`" + form) == std::string::npos && entry->text.find("\n" + form + " ") == std::string::npos)
        missing.push_back(form + " (docs/commands.md:" + std::to_string(entry->line) + ")");
    }
  }
  std::sort(missing.begin(), missing.end());
  for (const std::string& form : missing) ADD_FAILURE() << "the entry of its command does not name " << form;
}

TEST_F(CommandReferenceTest, EveryBuiltInFunctionHasAnEntryWithAnExample) {
  qor::CVarParserMgr::CreateInstance();
  const std::vector<ReferenceEntry> entries = ReadReference(CORVANE_DOCS_DIR "/functions.md");
  std::set<std::string> with_example;
  for (const ReferenceEntry& entry : entries)
    if (!entry.examples.empty()) with_example.insert(entry.word);
  std::vector<std::string> names;
  for (const auto& [name, function] : qor::CVarParserMgr::GetInstance().GetFunctions())
    names.push_back(NHelper::ws2s(name));
  qor::CVarParserMgr::DestroyInstance();
  // Scripts call these too: the function the call answers without the registry, and in Lua code (the `lua`
  // command) the engine's globals.
  names.push_back(NHelper::ws2s(qor::CVarParserMgr::kDevTestFunction));
  for (const qor::LuaGlobal& global : qor::ExternScriptFunctions()) names.emplace_back(global.name);
  std::vector<std::string> missing;
  for (const std::string& name : names)
    if (!with_example.contains(name)) missing.push_back(name);
  std::sort(missing.begin(), missing.end());
  for (const std::string& name : missing)
    ADD_FAILURE() << "docs/functions.md has no entry \"### `" << name << "`\" with an example";
}

}  // namespace
}  // namespace corvane_command_test
