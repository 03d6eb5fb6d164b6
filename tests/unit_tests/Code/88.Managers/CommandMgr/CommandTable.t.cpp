// Checks of the command table and the command file: every command once with its limits and suffixes, which
// command a line's words start (suffix forms, prefix commands, token counts, renamed words), and Init's
// refusals for missing settings, files and unknown type words.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "80.Obj/00/Obj.h"
#include "CommandMgrFixture.h"

namespace corvane_command_test {
namespace {

using qor::NCommand;

// The current word of the command that takes the line, or "" when none does.
std::string CommandThatRuns(const tstring& line) {
  // The answer is the command's current word, not the word the line was written with: once a
  // command file renames `bg` to 背景, the line `bg a b` gives 背景. Rows after a renaming must
  // therefore expect the new word.
  const std::shared_ptr<NCommand> command = CommandHelper::FindCommand(InfoOf(line));
  return command ? NHelper::ws2s(command->GetTokenCommand()) : "";
}

struct MatchCase {
  const wchar_t* line;
  const char* command;  // "" : no command takes it
};

// The check doesn't stop at a failing row, so one run shows every wrong line, each named by its
// own text.
void ExpectMatches(const std::vector<MatchCase>& cases) {
  for (const MatchCase& c : cases) EXPECT_EQ(CommandThatRuns(c.line), c.command) << NHelper::ws2s(c.line);
}

// For every command of the word map and each of its suffixes, its word and built-in name with the suffix.
void ExpectEverySuffixFormRegistered() {
  // The suffix forms are entries of this map too, so a command with suffixes comes up several
  // times here; the repeats only read.
  const auto& words = qor::CCommandMgr::GetInstance().GetData().command_equal_map;
  for (const auto& [word, command] : words) {
    for (const tstring& suffix : command->GetTokenSuffixes()) {
      // Without a renaming both keys are the same. With `bg` renamed to 背景 and its suffix 0, they
      // are 背景0 and bg0, and both must be there.
      for (const tstring& key : {command->GetTokenCommand() + suffix, command->GetTokenOrigin() + suffix}) {
        const auto found = words.find(key);
        // Fatal, because `found` is dereferenced next. It leaves only this helper: the calling
        // check goes on with its own lines.
        ASSERT_NE(found, words.end()) << NHelper::ws2s(key) << " doesn't exist";
        // Compares pointers, so the key must lead to the very same command object, not to one with
        // an equal word.
        EXPECT_EQ(found->second, command) << NHelper::ws2s(key);
      }
    }
  }
}

using CommandTableTest = CommandMgrFixture;

TEST_F(CommandTableTest, TableHoldsEveryCommandOnceInOrder) {
  ASSERT_TRUE(StartCommandMgr());
  const std::vector<std::shared_ptr<NCommand>> all = Mgr().Commands().GetAll();
  // Fatal like the null checks below it, since the lines after them index the list and dereference
  // its entries.
  ASSERT_EQ(all.size(), qor::CommandList::kCommandCount);
  for (const auto& command : all) ASSERT_NE(command, nullptr);
  EXPECT_EQ(all.front()->GetTokenOrigin(), L"continueRead");
  EXPECT_EQ(all[34]->GetTokenOrigin(), L"empty") << "clear comes right after the script commands";
  EXPECT_EQ(all.back()->GetTokenOrigin(), L"textureCreate");

  // 294 = 291 + 3: a command is looked up either by its whole word or by the start of the line,
  // and the two lookup maps together account for the full table.
  EXPECT_EQ(Data().command_map.size(), 294u);
  EXPECT_EQ(Data().command_startswith_map.size(), 3u);
  // 291 equal commands under their names and 50 of them under name + suffix: no word occurs twice.
  EXPECT_EQ(Data().command_equal_map.size(), 291u + 50u);
  // Counted from the commands themselves, independently of the map. If two commands shared a word
  // or a suffix form, the map would hold fewer than 291 + 50 = 341 keys while this sum stayed at
  // 50.
  size_t suffixed = 0;
  for (const auto& command : all) suffixed += command->GetTokenSuffixes().size();
  EXPECT_EQ(suffixed, 50u);
  ExpectEverySuffixFormRegistered();

  // The limits count the command word as a token: `state` with 3 and 3 takes `state a b` and
  // refuses `state a`, and `var` with at least 4 takes `var a = 1`. A limit of -1 means that side
  // is open.
  struct Limits {
    std::shared_ptr<NCommand> command;
    int32_t min, max;
    qor::CommandMatchType match;
  };
  const qor::CommandList& list = Mgr().Commands();
  for (const Limits& l : std::vector<Limits>{
           {list.script_fin, 1, 1, qor::CommandMatchType::equal},
           {list.clear, 1, 2, qor::CommandMatchType::equal},
           {list.var, 4, -1, qor::CommandMatchType::equal},
           {list.state, 3, 3, qor::CommandMatchType::equal},
           {list.line, -1, -1, qor::CommandMatchType::starts_with},
           {list.lineCont, -1, -1, qor::CommandMatchType::starts_with},
           {list.commentBlockStart, 1, -1, qor::CommandMatchType::starts_with},
           {list.vif, 3, -1, qor::CommandMatchType::equal},
       }) {
    SCOPED_TRACE(NHelper::ws2s(l.command->GetTokenOrigin()));
    EXPECT_EQ(l.command->GetMinTokenCount(), l.min);
    EXPECT_EQ(l.command->GetMaxTokenCount(), l.max);
    EXPECT_EQ(l.command->GetMatchType(), l.match);
  }
  // The current word comes first, then the built-in name, then the same pair with the suffix.
  // Nothing is renamed here, so each pair shows one word twice.
  EXPECT_EQ(list.move->GetTokens(), (std::vector<tstring>{L"move", L"move", L"move2", L"move2"}));
}

TEST_F(CommandTableTest, LineWordsStartTheirCommands) {
  ASSERT_TRUE(StartCommandMgr());
  // The refused rows each miss by one thing: 2 is a suffix of `move` but not of `bg`, `cg0 a b c
  // d` is one token short, `Bg` differs in case, and `-and` and `/` lack the rest of their prefix.
  // Prefix commands take any number of tokens.
  ExpectMatches({
      {L"bg a b", "bg"},
      {L"bg0 a b", "bg"},
      {L"bg2 a b", ""},
      {L"bg0 a b c d e f g", ""},
      {L"move o 1 2", "move"},
      {L"move2 o 1 2", "move"},
      {L"cg0 a b c d e", "cg"},
      {L"cg0 a b c d", ""},
      {L"script_fin", "script_fin"},
      {L"script_fin x", ""},
      {L"clear", "clear"},
      {L"clear a", "clear"},
      {L"clear a b", ""},
      {L"var a = 1", "var"},
      {L"var a =", ""},
      {L"state a b", "state"},
      {L"state a", ""},
      {L"Bg a b", ""},
      {L"\"Hello", "\""},
      {L"\" a b c d e f g h i j k l", "\""},
      {L"-\"and", "-\""},
      {L"-and", ""},
      {L"/*", "/*"},
      {L"/*note", "/*"},
      {L"/", ""},
      {L"nosuchcommand a", ""},
  });
}

// Every command of the table runs a handler of its own: none is a stand-in.
TEST_F(CommandTableTest, EveryCommandHasItsHandler) {
  ASSERT_TRUE(StartCommandMgr());
  for (const std::shared_ptr<NCommand>& command : Mgr().Commands().GetAll()) {
    ASSERT_NE(command, nullptr);
    // Asks only whether a handler is set; no command is run.
    EXPECT_TRUE(static_cast<bool>(command->GetExecFunc())) << NHelper::ws2s(command->GetTokenOrigin());
  }
}

// An empty part of a command chain runs nothing; a command handed over without its text is an error, never
// reported as done.
TEST_F(CommandTableTest, EmptyTextsRunNothing) {
  ASSERT_TRUE(StartCommandMgr());
  ParseInfo empty_part;
  // Starts as the opposite of the expected result, so a call that never assigned it would fail the
  // check.
  CommandResult result = CommandResult::failure_error_handled;
  Logged log = LogOf([&] { result = CommandHelper::ExecuteCommand(empty_part); });
  EXPECT_EQ(result, CommandResult::success);
  EXPECT_EQ(log.plain + log.warnings + log.errors, "");

  ParseInfo empty_line = InfoOf(L"bg a b");
  // Only the text goes; the tokens stay, and the error can still quote `bg a b`.
  empty_line.line.clear();
  result = CommandResult::success;
  log = LogOf([&] { result = CommandHelper::ExecuteCommand(empty_line); });
  EXPECT_EQ(result, CommandResult::failure_error_handled);
  EXPECT_NE(log.errors.find("command without a line: 'bg a b'"), std::string::npos) << log.errors;

  // Without tokens not even a prefix command runs.
  ParseInfo no_tokens = InfoOf(L"\"text");
  // Here the text stays and the tokens go. `result` still holds failure_error_handled from the
  // step before, which differs from the value expected now, so a stale result can't pass.
  no_tokens.tokens.clear();
  log = LogOf([&] { result = CommandHelper::ExecuteCommand(no_tokens); });
  EXPECT_EQ(result, CommandResult::failure_unmatched_line);
  EXPECT_NE(log.errors.find("unmatched line: '\"text'"), std::string::npos) << log.errors;
}

// Each entry tries one rule: a name with blanks inside, a comment and loose text among the words,
// blanks around `cmd`, a word that begins like the block comment's prefix, a name that starts with
// a blank, an unknown command, and an entry without `cmd`. The text starts right after the
// parenthesis because an XML declaration must be the very first thing in a document.
constexpr const char* kRenamingFile = R"(<?xml version="1.0" encoding="utf-8"?>
<ScriptStrings>
  <Commands>
    <command cmd="bg"><word lang="jap" name="背景 and more"/><word lang="eng" name="background"/></command>
    <command cmd="wait"><!-- a comment -->text<word lang="jap" name="待つ"/></command>
    <command cmd=" move "><word lang="jap" name="動く"/></command>
    <command cmd="script_fin"><word lang="jap" name="/*fin"/></command>
    <command cmd="textClear"><word lang="jap" name=" leading"/></command>
    <command cmd="nosuch"><word lang="jap" name="x"/></command>
    <command><word lang="jap" name="nameless"/></command>
  </Commands>
</ScriptStrings>
)";

TEST_F(CommandTableTest, CommandFileGivesCommandsNewWords) {
  // Written before the start, because Init is what reads the file.
  WriteCommandFile(kRenamingFile);
  ASSERT_TRUE(StartCommandMgr());
  // An unknown command is only noted in the log; the start above still succeeded and the other
  // entries still count.
  EXPECT_NE(init_log.plain.find("skipping Command cmd=\"nosuch\""), std::string::npos) << init_log.plain;

  const qor::CommandList& list = Mgr().Commands();
  EXPECT_EQ(list.wait->GetTokens(), (std::vector<tstring>{L"待つ", L"wait"}));
  EXPECT_EQ(list.bg->GetTokenCommand(), L"背景") << "the name is cut at its first blank";
  // The name " leading" cut at its first blank leaves nothing, so the built-in word stays.
  EXPECT_EQ(list.textClear->GetTokenCommand(), L"textClear") << "an empty word is refused";
  ExpectEverySuffixFormRegistered();

  // Built-in words go on working beside the new ones. `background` is the English word and the
  // language is Japanese, so no command takes it.
  ExpectMatches({
      {L"背景 a b", "背景"},
      {L"背景0 a b", "背景"},
      {L"bg a b", "背景"},
      {L"bg0 a b", "背景"},
      {L"background a b", ""},
      {L"待つ", "待つ"},
      {L"wait", "待つ"},
      {L"動く2 o 1 2", "動く"},
      {L"move2 o 1 2", "動く"},
      {L"textClear", "textClear"},
      {L"/*fin", "/*fin"},
      // A known word whose count does not fit is unmatched, although the block comment would take it.
      {L"/*fin x", ""},
  });
}

TEST_F(CommandTableTest, MissingLanguageBecomesJapaneseAndIsSaved) {
  WriteCommandFile(kRenamingFile);
  ASSERT_TRUE(StartCommandMgr());
  EXPECT_EQ(Mgr().GetLanguage(), L"jap");
  pugi::xml_document written;
  // Reads the saved file afresh, so the language is checked on disk and not only in the manager's
  // memory.
  ASSERT_TRUE(written.load_file((WriteDir() / "settings.xml").c_str()));
  EXPECT_STREQ(written.child("Ferrowin").child("Settings").attribute("lang").value(), "jap");
  EXPECT_EQ(Mgr().Commands().bg->GetTokenCommand(), L"背景");
}

TEST_F(CommandTableTest, OtherLanguagePicksItsOwnWords) {
  WriteReadDirSettings(R"(<Ferrowin><Settings lang="eng" CommandFile="commands.xml"/><GameSettings/></Ferrowin>)");
  WriteCommandFile(kRenamingFile);
  ASSERT_TRUE(StartCommandMgr());
  EXPECT_EQ(CommandThatRuns(L"background a b"), "background");
  EXPECT_EQ(CommandThatRuns(L"背景 a b"), "");
  // The file has only a Japanese word for `wait`, so under English it keeps its built-in name; no
  // other language's word steps in.
  EXPECT_EQ(Mgr().Commands().wait->GetTokenCommand(), L"wait");
}

TEST_F(CommandTableTest, InitFailsWithoutItsFilesOrWithAnUnknownTypeWord) {
  struct Case {
    const char* name;
    std::string settings;
    std::string command_file;
    bool ok;
  };
  // Good settings, so in the rows that use them the command file alone decides. A broken, foreign
  // or markup-free command file still lets Init succeed, while an unknown type word makes it fail.
  const std::string named = R"(<Ferrowin><Settings CommandFile="commands.xml"/><GameSettings/></Ferrowin>)";
  for (
      const Case& c : std::vector<Case>{
          {"no CommandFile", R"(<Ferrowin><Settings/><GameSettings/></Ferrowin>)", "<ScriptStrings/>", false},
          {"missing file", R"(<Ferrowin><Settings CommandFile="absent.xml"/></Ferrowin>)", "<ScriptStrings/>", false},
          {"climbing path", R"(<Ferrowin><Settings CommandFile="../../settings.xml"/></Ferrowin>)", "", false},
          {"unknown type word", named,
           R"(<ScriptStrings><Keywords><Types><t name="dragon"><w value="竜"/></t></Types></Keywords></ScriptStrings>)",
           false},
          {"not well formed", named, "<ScriptStrings><Commands><command cmd=\"bg\">", true},
          {"other root", named, "<Other/>", true},
          {"no markup", named, "just words", true},
      }) {
    SCOPED_TRACE(c.name);
    WriteReadDirSettings(c.settings);
    // A start can save settings into this folder, so what an earlier row left is removed before
    // the next one. Removing a file that isn't there is no error.
    std::filesystem::remove(WriteDir() / "settings.xml");
    WriteCommandFile(c.command_file);
    EXPECT_EQ(StartCommandMgr(), c.ok);
    EXPECT_TRUE(Mgr().HasCommands()) << "the table is built before any file is read";
    // The manager is a singleton; without this the next row would meet the tables of the one
    // before.
    qor::CCommandMgr::DestroyInstance();
  }
}

TEST_F(CommandTableTest, SecondInitLeavesNoWordOfTheOldTable) {
  WriteCommandFile(kRenamingFile);
  ASSERT_TRUE(StartCommandMgr());
  // Holding the old command keeps it alive, so the new one can't be given the same address and the
  // pointer comparison below is meaningful.
  const std::shared_ptr<NCommand> old_bg = Mgr().Commands().bg;
  WriteCommandFile("<ScriptStrings/>");
  // Init runs again on the same manager, without destroying it, so it has to clear the old words
  // itself. The map must come back to 341 keys, without 背景 among them.
  ASSERT_TRUE(Mgr().Init());
  EXPECT_EQ(Data().command_equal_map.size(), 291u + 50u);
  EXPECT_EQ(Data().command_equal_map.at(L"bg"), Mgr().Commands().bg);
  EXPECT_NE(Mgr().Commands().bg, old_bg);
  EXPECT_EQ(CommandThatRuns(L"背景 a b"), "");
}

}  // namespace
}  // namespace corvane_command_test
