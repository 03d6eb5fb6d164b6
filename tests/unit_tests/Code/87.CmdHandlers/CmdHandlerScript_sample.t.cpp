// Runs the sample game's first script (sample/Data/Scripts/main.txt) frame by frame in play mode: it calls its
// sub-script greeting.txt at a bookmark with an argument, the sub-script waits, ends, and main.txt reads on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "87.CmdHandlers/CmdHandlerScript.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/ParserMgr/LineExecFixture.h"

namespace {

// The sample game sits at the top of the source tree, beside tests/.
std::filesystem::path SampleScript(const char* name) {
  return std::filesystem::path(__FILE__).parent_path() / "../../../../sample/Data/Scripts" / name;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SampleMainScript : public corvane_line_test::LineExecFixture {};

TEST_F(SampleMainScript, CallsASubScriptThatWaitsAndReturns) {
  const std::string main_text = ReadFile(SampleScript("main.txt"));
  const std::string greeting_text = ReadFile(SampleScript("greeting.txt"));
  ASSERT_FALSE(main_text.empty() || greeting_text.empty()) << SampleScript("main.txt");
  std::filesystem::create_directories(ReadDir() / "Data" / "Scripts");
  std::ofstream(ReadDir() / "Data" / "Scripts" / "greeting.txt", std::ios::binary) << greeting_text;
  // Loaded ahead, so the call finds it ready instead of fetching it in the background.
  const std::shared_ptr<NStream> held = CStreamLoadMgr::GetInstance().get_stream(
      L"/Scripts/greeting.txt", StreamLifetime::temporary, CStreamLoadMgr::GetPath::read_data_dir);
  ASSERT_TRUE(held);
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
  EXPECT_EQ(main->GetData().readlineno, 3);
  EXPECT_TRUE(main->GetData().waiting_for_branch_script_ids.contains(greeting->GetData().unique_id));

  // The wait is over (as the frame loop finds once its time has passed): the sub-script ends ...
  greeting->setParserState(qor::ParserState::PARSE_CONT);
  parsers.Continue();
  EXPECT_EQ(greeting->getParserState(), qor::ParserState::PARSE_SCRIPT_FIN);
  // ... is removed, and main.txt reads on to its own wait.
  parsers.Continue();
  EXPECT_EQ(parsers.getParserCount(), 1u);
  EXPECT_EQ(main->GetData().readlineno, 5);
  EXPECT_EQ(main->getParserState(), qor::ParserState::PARSE_FIN);

  const std::string lines = log.Take();
  EXPECT_NE(lines.find("[Execute_Script] loading new script:/Scripts/greeting.txt"), std::string::npos) << lines;
  for (const char* trouble : {"Command:", "unmatched", "does not exist", "FAILED"})
    EXPECT_EQ(lines.find(trouble), std::string::npos) << trouble << " in:\n" << lines;
}

}  // namespace
