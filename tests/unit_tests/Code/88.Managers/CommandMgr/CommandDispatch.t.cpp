// Checks of running one command: the log line of each handler result under the command's current word, the
// parser-state changes (background fetch, synchronous commands) and the unmatched-line rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "CommandMgrFixture.h"

namespace corvane_command_test {
namespace {

using qor::ParserState;

// A command manager without a table: each check registers the few commands it runs.
class CommandDispatchTest : public CommandMgrFixture {
 protected:
  void SetUp() override {
    CommandMgrFixture::SetUp();
    ASSERT_TRUE(MakeCore(NConstants::kCheckRunMode).Init());
    qor::CCommandMgr::CreateInstance();
    qor::CParserMgr::CreateInstance();
    parser = qor::Parser::CreateWithContent(L"probe_script", L"", qor::ScriptType::MAIN_STACK_SCRIPT);
    ASSERT_TRUE(qor::CParserMgr::GetInstance().PushParser(parser));
  }

  std::shared_ptr<qor::NCommand> Register(const tstring& name, qor::CommandFunction handler, int32_t min_tokens,
                                          int32_t max_tokens,
                                          qor::CommandMatchType match = qor::CommandMatchType::equal) {
    auto command = std::make_shared<qor::NCommand>(name, std::move(handler), std::vector<tstring>{}, min_tokens,
                                                   max_tokens, match);
    qor::CCommandMgr::Data& data = Mgr().GetDataToModify();
    data.command_map[name] = command;
    if (match == qor::CommandMatchType::equal) {
      data.command_equal_map[name] = command;
    } else {
      data.command_startswith_map[name] = command;
      data.command_startswith_list.push_back(command);
    }
    return command;
  }

  // Runs the line for the check's parser.
  CommandResult Run(const tstring& line, Logged* log = nullptr) {
    CommandResult result = CommandResult::success;
    const Logged logged = LogOf([&] { result = CommandHelper::ExecuteCommand(InfoOf(line, ParserId())); });
    if (log) *log = logged;
    return result;
  }

  int32_t ParserId() const { return parser->GetData().unique_id; }

  std::shared_ptr<qor::Parser> parser;
};

TEST_F(CommandDispatchTest, EachResultIsLoggedUnderTheCurrentWord) {
  CommandResult next = CommandResult::success;
  int runs = 0;
  const auto probe = Register(
      L"probe", [&](const ParseInfo&) { return ++runs, next; }, 1, -1);
  probe->UpdateCommandToken(L"探る");

  struct Case {
    CommandResult result;
    std::string plain;
    std::string error;
    ParserState state_after;
  };
  const std::vector<Case> cases = {
      {CommandResult::success, "", "", ParserState::PARSE_FIN},
      {CommandResult::success_potential_continue_if_block, "", "", ParserState::PARSE_FIN},
      {CommandResult::success_comment_block, "", "", ParserState::PARSE_FIN},
      {CommandResult::success_unhandled_as_repeating, "", "", ParserState::PARSE_FIN},
      {CommandResult::failure_no_error, "Command: 探る failed. assuming handled", "", ParserState::PARSE_FIN},
      {CommandResult::failure_play_mode_only, "Command: 探る only works in play mode.", "", ParserState::PARSE_FIN},
      {CommandResult::failure_app_mode_only, "Command: 探る only works in app mode", "", ParserState::PARSE_FIN},
      {CommandResult::failure_error_handled, "", "", ParserState::PARSE_FIN},
      {CommandResult::failure_invalid_tokens, "", "Command: 探る error. invalid tokens: probe 1 2",
       ParserState::PARSE_FIN},
      {CommandResult::pending_resource_fetch, "", "", ParserState::WAIT_THREADED_RESOURCE_FETCH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    parser->setParserState(ParserState::PARSE_FIN);
    next = c.result;
    Logged log;
    const int runs_before = runs;
    EXPECT_EQ(Run(L"probe 1 2", &log), c.result);
    EXPECT_EQ(runs, runs_before + 1);
    if (c.plain.empty())
      EXPECT_EQ(log.plain.find("Command:"), std::string::npos) << log.plain;
    else
      EXPECT_NE(log.plain.find(c.plain), std::string::npos) << log.plain;
    if (c.error.empty())
      EXPECT_EQ(log.errors, "");
    else
      EXPECT_NE(log.errors.find(c.error), std::string::npos) << log.errors;
    EXPECT_EQ(parser->getParserState(), c.state_after);
  }
}

TEST_F(CommandDispatchTest, PendingFetchWithoutParserIsAHandledError) {
  Register(
      L"fetch", [](const ParseInfo&) { return CommandResult::pending_resource_fetch; }, 1, 0);
  parser->setParserState(ParserState::PARSE_CONT);
  Logged log;
  CommandResult result = CommandResult::success;
  log = LogOf([&] { result = CommandHelper::ExecuteCommand(InfoOf(L"fetch", -1)); });
  EXPECT_EQ(result, CommandResult::failure_error_handled) << "the handler ran: the line is not unmatched";
  EXPECT_EQ(log.errors.find("unmatched line"), std::string::npos) << log.errors;
  EXPECT_EQ(log.warnings.find("unmatched line"), std::string::npos) << log.warnings;
  EXPECT_EQ(parser->getParserState(), ParserState::PARSE_CONT);
}

TEST_F(CommandDispatchTest, SynchronousCommandLetsItsParserReadOnUnlessItStartedAWait) {
  Register(
      L"quick", [](const ParseInfo&) { return CommandResult::success; }, 1, 0);
  Register(
      L"tween",
      [this](const ParseInfo&) {
        parser->setParserState(ParserState::WAIT_TWEEN_FINISH);
        return CommandResult::success;
      },
      1, 0);
  Register(
      L"refuse", [](const ParseInfo&) { return CommandResult::failure_error_handled; }, 1, 0);

  struct Case {
    const wchar_t* line;
    ParserState after;
  };
  for (const Case& c : std::vector<Case>{{L"quick", ParserState::PARSE_CONT},
                                         {L"refuse", ParserState::PARSE_CONT},
                                         {L"tween", ParserState::WAIT_TWEEN_FINISH}}) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    parser->setParserState(ParserState::TRY_WAIT_CMDFIN);
    Run(c.line);
    EXPECT_EQ(parser->getParserState(), c.after);
  }

  // A command that does not take its tokens leaves the parser as it is.
  parser->setParserState(ParserState::TRY_WAIT_CMDFIN);
  Run(L"quick extra");
  EXPECT_EQ(parser->getParserState(), ParserState::TRY_WAIT_CMDFIN);
}

TEST_F(CommandDispatchTest, UnmatchedLineIsAnErrorOnlyWhileTheSwitchIsOn) {
  int prefix_runs = 0;
  Register(
      L"solo", [](const ParseInfo&) { return CommandResult::success; }, 1, 0);
  Register(
      L"so", [&](const ParseInfo&) { return ++prefix_runs, CommandResult::success; }, -1, 0,
      qor::CommandMatchType::starts_with);

  struct Case {
    bool error_on_no_match;
    CommandResult result;
    bool as_error;
  };
  for (const Case& c :
       std::vector<Case>{{true, CommandResult::failure_unmatched_line, true}, {false, CommandResult::success, false}}) {
    SCOPED_TRACE(c.error_on_no_match);
    qor::CoreHelper::SysVars().errorOnNoCommandMatch.PushNewVal(c.error_on_no_match);
    Logged log;
    // "solo" is a known word: its refusal ends the search, the prefix command is not asked.
    EXPECT_EQ(Run(L"solo x", &log), c.result);
    const std::string& expected_channel = c.as_error ? log.errors : log.warnings;
    const std::string& other_channel = c.as_error ? log.warnings : log.errors;
    EXPECT_NE(expected_channel.find("unmatched line: 'solo x'"), std::string::npos) << expected_channel;
    EXPECT_EQ(other_channel.find("unmatched line"), std::string::npos) << other_channel;
    EXPECT_EQ(prefix_runs, 0);
    EXPECT_EQ(Run(L"unknown word"), c.result);
  }
  // A word that is no `equal` command's goes to the prefix commands.
  EXPECT_EQ(Run(L"somewhere x y"), CommandResult::success);
  EXPECT_EQ(prefix_runs, 1);
}

// A known word with the wrong number of arguments names the counts its command takes, on a line of its own
// right after the plain "unmatched line" line; an unknown word and a line whose count fits (the handler
// declined it) get the plain line alone.
TEST_F(CommandDispatchTest, WrongArgumentCountNamesTheCountsTheCommandTakes) {
  const auto ok = [](const ParseInfo&) { return CommandResult::success; };
  Register(L"none", ok, 1, 0);
  Register(L"one", ok, 2, 0);
  Register(L"two", ok, 3, 0);
  Register(L"many", ok, 5, -1);
  Register(L"some", ok, 2, 4);
  Register(L"anyone", ok, 2, -1);
  Register(L"hollow", qor::CommandFunction{}, 1, 0);

  struct Case {
    const wchar_t* line;
    const char* hint;
  };
  for (const Case& c : std::vector<Case>{
           {L"none x", "'none' takes no arguments, this line gives 1"},
           {L"one", "'one' takes 1 argument, this line gives 0"},
           {L"two a b c", "'two' takes 2 arguments, this line gives 3"},
           {L"many go \"Tea\"", "'many' takes at least 4 arguments, this line gives 2"},
           {L"some a b c d", "'some' takes 1 to 3 arguments, this line gives 4"},
           {L"anyone", "'anyone' takes at least 1 argument, this line gives 0"},
       }) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    Logged log;
    EXPECT_EQ(Run(c.line, &log), CommandResult::failure_unmatched_line);
    const std::string expected = "unmatched line: '" + NHelper::ws2s(c.line) + "'\n" + c.hint;
    EXPECT_NE(log.errors.find(expected), std::string::npos) << log.errors;
  }
  for (const wchar_t* line : {L"unknown word", L"hollow"}) {
    Logged log;
    EXPECT_EQ(Run(line, &log), CommandResult::failure_unmatched_line);
    EXPECT_NE(log.errors.find("unmatched line: '" + NHelper::ws2s(line) + "'\n"), std::string::npos) << log.errors;
    EXPECT_EQ(log.errors.find("takes"), std::string::npos) << log.errors;
  }
}

// A line whose first word is no command word gets a second line saying what the author may have meant: the command
// word two letters off at most (and fewer than half its letters), else, for a line of several words, the quote that
// begins a line of dialogue. A word far from every command, alone on its line, gets the plain line only.
TEST_F(CommandDispatchTest, AnUnmatchedFirstWordNamesTheNearestCommandWordOrTheDialogueQuote) {
  const auto ok = [](const ParseInfo&) { return CommandResult::success; };
  Register(L"bg", ok, 3, 0);
  Register(L"textbox", ok, 2, -1);
  Register(L"wait", ok, 2, 0);
  struct Case {
    const wchar_t* line;
    const char* hint;  // null: no second line
  };
  for (const Case& c : std::vector<Case>{
           {L"textbx dialogue", "'textbx' is no command word: did you mean 'textbox'?"},
           {L"txetbox dialogue", "'txetbox' is no command word: did you mean 'textbox'?"},
           {L"wiat 100", "'wiat' is no command word: did you mean 'wait'?"},
           {L"Hello there, Mira.",
            "'Hello' is no command word; a line of dialogue begins with \" (\"Hello there, Mira.)"},
           {L"bgg meadow", "'bgg' is no command word: did you mean 'bg'?"},
           {L"b meadow", "'b' is no command word; a line of dialogue begins with \" (\"b meadow)"},
           {L"zzzzzz", nullptr},
       }) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    Logged log;
    EXPECT_EQ(Run(c.line, &log), CommandResult::failure_unmatched_line);
    const std::string plain = "unmatched line: '" + NHelper::ws2s(c.line) + "'\n";
    ASSERT_NE(log.errors.find(plain), std::string::npos) << log.errors;
    if (c.hint)
      EXPECT_NE(log.errors.find(plain + c.hint), std::string::npos) << log.errors;
    else
      EXPECT_EQ(log.errors, plain) << log.errors;
  }
}

TEST_F(CommandDispatchTest, CommandWithoutHandlerDoesNotRun) {
  Register(L"hollow", qor::CommandFunction{}, 1, 0);
  EXPECT_EQ(Run(L"hollow"), CommandResult::failure_unmatched_line);
}

TEST_F(CommandDispatchTest, WordGivenToAnotherCommandKeepsTheRenamedCommandsWords) {
  const auto first = Register(
      L"first", [](const ParseInfo&) { return CommandResult::success; }, 1, 0);
  const auto second = Register(
      L"second", [](const ParseInfo&) { return CommandResult::failure_no_error; }, 1, 0);
  // The command file gives "second" to the first command, then renames the second command.
  first->UpdateCommandToken(L"second");
  Mgr().GetDataToModify().command_equal_map.insert_or_assign(L"second", first);
  LogOf([&] { second->UpdateCommandToken(L"zweite"); });
  EXPECT_EQ(Data().command_equal_map.at(L"zweite"), second);
  EXPECT_EQ(Data().command_equal_map.at(L"second"), first);
}

}  // namespace
}  // namespace corvane_command_test
