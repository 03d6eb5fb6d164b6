// Runs the first script of the lines example (examples/lines/Data/Scripts/main.txt) frame by frame in play mode: it
// calls its sub-script greeting.txt at a bookmark with an argument, the sub-script waits, ends, and main.txt reads on
// through the line tour to the end of the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "87.CmdHandlers/CmdHandlerScript.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/ParserMgr/LineExecFixture.h"
#include "Utilities/SourceTree.h"

namespace {

// The examples sit at the top of the source tree, beside tests/.
std::filesystem::path SampleScript(const char* name) {
  return corvane_check::SourceTreePath("examples/lines/Data/Scripts") / name;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LinesExampleScript : public corvane_line_test::LineExecFixture {};

TEST_F(LinesExampleScript, CallsASubScriptThatWaitsAndReturns) {
  const std::string main_text = ReadFile(SampleScript("main.txt"));
  ASSERT_FALSE(main_text.empty()) << SampleScript("main.txt");
  std::filesystem::create_directories(ReadDir() / "Data" / "Scripts");
  std::vector<std::shared_ptr<NStream>> held;
  for (const char* name : {"greeting.txt", "line_tour.txt"}) {
    const std::string text = ReadFile(SampleScript(name));
    ASSERT_FALSE(text.empty()) << SampleScript(name);
    std::ofstream(ReadDir() / "Data" / "Scripts" / name, std::ios::binary) << text;
    // Loaded ahead, so each call finds its script ready instead of fetching it in the background.
    held.push_back(CStreamLoadMgr::GetInstance().get_stream(
        L"/Scripts/" + NHelper::s2ws(name), StreamLifetime::temporary, CStreamLoadMgr::GetPath::read_data_dir));
    ASSERT_TRUE(held.back()) << name;
  }
  // The sample game's command file names the option word of `if` lines.
  qor::CCommandMgr::GetInstance().GetDataToModify().cmdOptionMap.insert_or_assign(L"else", L"else");
  qor::CoreHelper::CoreVars().gameplaymode = true;
  UseScript(NHelper::s2ws(main_text));
  qor::CParserMgr& parsers = qor::CParserMgr::GetInstance();

  // The call: the sub-script starts at its bookmark with the argument bound and waits; main.txt waits for it.
  main->setParserState(qor::ParserState::PARSE_CONT);
  parsers.Continue();
  ASSERT_EQ(parsers.getParserCount(), 2u);
  const std::shared_ptr<qor::Parser> greeting = parsers.GetParsers().back();
  EXPECT_EQ(greeting->getCurScriptFilepath(), L"/Scripts/greeting.txt");
  EXPECT_EQ(greeting->getParserState(), qor::ParserState::WAIT_TIME);
  EXPECT_EQ(greeting->_vars.getCurVal().at(L"who").GetString(), L"traveller");
  EXPECT_EQ(main->GetData().readlineno, 5);
  EXPECT_TRUE(main->GetData().waiting_for_branch_script_ids.contains(greeting->GetData().unique_id));

  // Frame after frame, every timed wait is over at once (as the frame loop finds once its time has passed):
  // each sub-script ends, is removed, and main.txt reads on to its end, where the game ends.
  for (int frame = 0; frame < 100 && !(parsers.getParserCount() == 1u && main->IsAtEndOfScript()); ++frame) {
    for (const std::shared_ptr<qor::Parser>& parser : parsers.GetParsers())
      if (parser->getParserState() == qor::ParserState::WAIT_TIME) parser->setParserState(qor::ParserState::PARSE_CONT);
    parsers.Continue();
  }
  EXPECT_EQ(parsers.getParserCount(), 1u);
  EXPECT_TRUE(main->IsAtEndOfScript());

  const std::string lines = log.Take();
  for (const char* script : {"greeting.txt", "line_tour.txt"})
    EXPECT_NE(lines.find(std::string("[Execute_Script] loading new script:/Scripts/") + script), std::string::npos)
        << script << " in:\n"
        << lines;
  EXPECT_NE(lines.find("lines: the tour is over"), std::string::npos) << lines;
  EXPECT_NE(lines.find("endGame"), std::string::npos) << lines;
  for (const char* trouble : {"Command:", "unmatched", "does not exist", "FAILED", "[ExecuteVarSet]", "invalid"})
    EXPECT_EQ(lines.find(trouble), std::string::npos) << trouble << " in:\n" << lines;
}

}  // namespace
