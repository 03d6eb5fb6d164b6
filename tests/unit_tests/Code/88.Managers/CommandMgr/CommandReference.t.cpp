// Keeps docs/commands.md honest: every command it describes is a built command of the table, and every
// example line it gives is taken by a command (no "unmatched line").
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "88.Managers/ParserMgr/ParseHandler.h"
#include "CommandMgrFixture.h"

namespace corvane_command_test {
namespace {

struct ReferenceEntry {
  std::string word;                   // from the heading "### `word`"
  std::vector<std::string> examples;  // the indented lines below it
  int line = 0;                       // the heading's line in the file
};

std::vector<ReferenceEntry> ReadReference(const std::string& path) {
  std::vector<ReferenceEntry> entries;
  std::ifstream file(path);
  std::string text;
  for (int number = 1; std::getline(file, text); ++number) {
    if (text.starts_with("### `") && text.ends_with("`") && text.size() > 6) {
      entries.push_back({text.substr(5, text.size() - 6), {}, number});
    } else if (text.starts_with("    ") && !entries.empty()) {
      entries.back().examples.push_back(text.substr(4));
    }
  }
  return entries;
}

bool IsBuilt(const qor::NCommand& command) {
  using Handler = CommandResult (*)(const ParseInfo&);
  const Handler* handler = command.GetExecFunc().target<Handler>();
  return !handler || *handler != &qor::CommandList::NotAvailable;
}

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
    for (const std::string& example : entry.examples) {
      tstring line = NHelper::s2ws(example);
      // A leading "." (wait for the command) is not part of the command.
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

}  // namespace
}  // namespace corvane_command_test
