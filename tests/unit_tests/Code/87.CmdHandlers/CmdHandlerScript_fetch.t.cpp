// Checks of what the script commands ask of the managers around them: the background fetch before a script is
// loaded (a `script` line whose file is not loaded yet puts its parser into the fetch wait, and the line runs
// again, and loads the script, once the fetch has ended), the line an author reads when a script's file lies above
// the project, and the host's text input for a text-entry wait.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "00.Core/CoreHelper.h"
#include "87.CmdHandlers/CmdHandlerScript.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/ParserMgr/LineExecFixture.h"

namespace {

using ScriptFetchTest = corvane_line_test::LineExecFixture;

TEST_F(ScriptFetchTest, ScriptLineWaitsForItsFileAndRunsAgain) {
  std::filesystem::create_directories(ReadDir() / "Data" / "Scripts");
  std::ofstream(ReadDir() / "Data" / "Scripts" / "fetched.txt") << "// fetched\nwait\n";
  qor::CoreHelper::CoreVars().gameplaymode = true;
  UseScript(L"script fetched.txt\nwait\n");
  qor::CParserMgr& parsers = qor::CParserMgr::GetInstance();

  Read();
  EXPECT_EQ(main->getParserState(), qor::ParserState::WAIT_THREADED_RESOURCE_FETCH);
  EXPECT_EQ(parsers.getParserCount(), 1u);
  // The line is put back: the parser still stands before it.
  EXPECT_EQ(main->GetData().readlineno, 0);

  ASSERT_TRUE(WaitUntilIdle());
  parsers.Continue();
  ASSERT_EQ(parsers.getParserCount(), 2u);
  EXPECT_EQ(parsers.GetParsers().back()->getCurScriptFilepath(), L"/Scripts/fetched.txt");
  EXPECT_EQ(parsers.GetParsers().back()->GetData().readlineno, 2);
  EXPECT_EQ(main->GetData().readlineno, 1);
}

// The read type is decided per line: after `scriptReadType 1` in the same read, the script loads at once.
TEST_F(ScriptFetchTest, ReadTypeReachesTheNextLineOfTheSameRead) {
  std::filesystem::create_directories(ReadDir() / "Data" / "Scripts");
  std::ofstream(ReadDir() / "Data" / "Scripts" / "fetched.txt") << "// fetched\nwait\n";
  qor::CoreHelper::CoreVars().gameplaymode = true;
  UseScript(L"scriptReadType 1\nscript fetched.txt\nwait\n");

  Read();
  EXPECT_NE(main->getParserState(), qor::ParserState::WAIT_THREADED_RESOURCE_FETCH);
  ASSERT_EQ(qor::CParserMgr::GetInstance().getParserCount(), 2u);
  EXPECT_EQ(qor::CParserMgr::GetInstance().GetParsers().back()->getCurScriptFilepath(), L"/Scripts/fetched.txt");
}

// A file that cannot be had ends the command with an error; nothing is pushed.
TEST_F(ScriptFetchTest, MissingScriptFileIsAnError) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  ::ParseInfo info;
  info.tokens = {L"script", L"nowhere.txt"};
  info.line = L"script nowhere.txt";
  info.source_parser_unique_id = main->GetData().unique_id;
  CommandResult result = NCommands::Execute_script(info);
  if (result == CommandResult::pending_resource_fetch) {
    ASSERT_TRUE(WaitUntilIdle());
    result = NCommands::Execute_script(info);
  }
  EXPECT_EQ(result, CommandResult::failure_error_handled);
  EXPECT_EQ(qor::CParserMgr::GetInstance().getParserCount(), 1u);
}

// A script line naming a file above the project tells the author so, with the path as the line placed it, and
// starts nothing: from the main script and from a parallel one alike.
TEST_F(ScriptFetchTest, ScriptAboveTheProjectIsRefusedWithTheAuthorsLine) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  for (const wchar_t* command : {L"script", L"parallel_script"}) {
    UseScript(tstring(command) + L" ../../outside.txt\nwait\n");
    log.Take();
    Read();
    const std::string said = log.Take();
    EXPECT_NE(said.find("refused path outside the project:'/Scripts/../../outside.txt'"), std::string::npos)
        << NHelper::ws2s(command) << ": " << said;
    EXPECT_EQ(qor::CParserMgr::GetInstance().getParserCount(), 1u) << NHelper::ws2s(command);
  }
}

class WaitTextInputTest : public corvane_line_test::LineExecFixture {};

TEST_F(WaitTextInputTest, TextEntryWaitAsksTheHostToStartTextInput) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  // The option as a command file names it (this fixture's command file names none).
  qor::CCommandMgr::GetInstance().GetDataToModify().cmdOptionMap[L"textInputFin"] = L"textInputFin";
  UseScript(L"wait textInputFin\n");
  Read();
  EXPECT_EQ(main->getParserState(), qor::ParserState::WAIT_TEXTINPUT);
  EXPECT_EQ(_host->text_input_starts, 1);
}

}  // namespace
