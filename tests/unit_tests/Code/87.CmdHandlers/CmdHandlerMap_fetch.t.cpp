// The tilemap command's background fetch: a `tilemap` line whose file is not read yet puts its parser into the fetch
// wait, the file is read on the loading thread, and the line runs again once the fetch has ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "00.Core/CoreHelper.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "Code/88.Managers/ParserMgr/LineExecFixture.h"

namespace {

using MapFetchTest = corvane_line_test::LineExecFixture;

TEST_F(MapFetchTest, TilemapLineWaitsWhileItsFileIsReadOnTheLoadingThread) {
  std::filesystem::create_directories(ReadDir() / "Data" / "Maps");
  std::ofstream(ReadDir() / "Data" / "Maps" / "fetched.json") << "{}";
  qor::CoreHelper::CoreVars().gameplaymode = true;
  UseScript(L"tilemap m \"fetched.json\" 0 0 1 1\nwait\n");

  Read();
  EXPECT_EQ(main->getParserState(), qor::ParserState::WAIT_THREADED_RESOURCE_FETCH);
  // The line is put back: the parser still stands before it.
  EXPECT_EQ(main->GetData().readlineno, 0);
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_TRUE(CStreamLoadMgr::GetInstance().find_cached_stream(L"/Maps/fetched.json"));
}

}  // namespace
