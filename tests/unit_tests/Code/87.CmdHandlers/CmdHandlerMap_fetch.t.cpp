// The tilemap command's background fetch: a `tilemap` line whose file is not read yet puts its parser into the fetch
// wait, the file is read on the loading thread, and the line runs again once the fetch has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "00.Core/CoreHelper.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "Code/88.Managers/ParserMgr/LineExecFixture.h"

namespace {

class MapFetchTest : public corvane_line_test::LineExecFixture {
 protected:
  // The stream manager's worker ends its fetch; the bound only keeps a broken fetch from hanging the run.
  static bool WaitUntilIdle() {
    for (int i = 0; i < 500; ++i) {
      if (CStreamLoadMgr::GetInstance().IsIdle()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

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
