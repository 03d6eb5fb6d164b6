// The messages an author meets first when a script has a mistake: each names the script line that causes it
// and is raised once, not once per internal step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "00.Core/CoreHelper.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "Code/88.Managers/ParserMgr/LineExecFixture.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"

namespace {

size_t Count(const std::string& text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

using AuthorMessageTest = corvane_line_test::LineExecFixture;

TEST_F(AuthorMessageTest, UnclosedTextBlockIsReportedOnceWithTheLineWhereItBegan) {
  UseScript(L"probe\n\"Good morning.\nmore talk\n");
  Read();
  Read();
  const std::string lines = log.Take();
  EXPECT_EQ(Count(lines,
                  "the text block that begins at line 2 of script 'Scripts/check.txt' reaches the end of the "
                  "script: a line starting with '~' ends text mode"),
            1u)
      << lines;

  // A block closed by "~" before the end, or a later block that is closed, is no mistake.
  UseScript(L"\"one\n~\nprobe\n\"two\n~probe\n");
  Read();
  EXPECT_EQ(log.Take().find("reaches the end of the script"), std::string::npos);

  // The block still open at the end is the one named, not the first of the script.
  UseScript(L"\"one\n~\n\"two\nstill talking\n");
  Read();
  EXPECT_TRUE(log.Took("the text block that begins at line 3 of script 'Scripts/check.txt'"));
}

TEST_F(AuthorMessageTest, MissingBookmarkNamesTheJumpLineAndItsCommand) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  UseScript(L"probe\njump nowhere\nprobe\nbookmark elsewhere\n");
  Read();
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("[GotoBookmark] bookmark: 'nowhere' does not exist. restoring script to previous state\n"
                       "(script 'Scripts/check.txt', line 2: 'jump nowhere')"),
            std::string::npos)
      << lines;
  EXPECT_EQ(TakeProbeLines().size(), 2u) << "the script goes on after the failed jump";
}

// A missing image stops its line with one raised message, reported by the line that waits for the file (so the
// report carries that line), instead of one from the loading worker and one from the texture pool as well.
TEST_F(AuthorMessageTest, MissingImageRaisesOneMessage) {
  auto& logger = static_cast<qortests::CLogMgr&>(::CLogMgr::SetInstance(std::make_unique<qortests::CLogMgr>()));
  logger.SetActive(false);
  qor::CTextureMgr::CreateInstance();
  qor::CoreHelper::CoreVars().gameplaymode = true;
  // The state the loading worker's lines go by, as the core's frame leaves it.
  logger.SyncCoreState();
  UseScript(L"cg bg nothere.png 0 0 0\nprobe\n");
  Read();
  ASSERT_EQ(main->getParserState(), qor::ParserState::WAIT_THREADED_RESOURCE_FETCH);
  ASSERT_TRUE(WaitUntilIdle());
  qor::CParserMgr::GetInstance().Continue();
  const std::vector<tstring> reports = logger._error_logs;
  ::CLogMgr::DestroyInstance();
  qor::CTextureMgr::DestroyInstance();

  const auto naming = std::count_if(reports.begin(), reports.end(),
                                    [](const tstring& report) { return report.find(L"nothere.png") != tstring::npos; });
  EXPECT_EQ(naming, 1) << reports.size() << " reports";
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports.front().find(L"failed to load: "), tstring::npos) << NHelper::ws2s(reports.front());
  // The one line names the script line that asked for the file, and what to do.
  EXPECT_NE(reports.front().find(L"failed to load: Images/nothere.png (Scripts/check.txt line 1: cg bg nothere.png 0 "
                                 L"0 0): the game's Data folder has no file Images/nothere.png: add it there, or "
                                 L"correct the name in that line"),
            tstring::npos)
      << NHelper::ws2s(reports.front());
  EXPECT_EQ(TakeProbeLines(), std::vector<tstring>{L"probe"}) << "the script goes on";
}

}  // namespace
