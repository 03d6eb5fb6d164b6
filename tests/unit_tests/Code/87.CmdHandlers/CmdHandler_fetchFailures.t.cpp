// The lines a map, a model and a sky box name when their file cannot be read, also when the file was fetched on the
// loading thread first: the fetch fails there, and the command's own load then reports the file in its own words.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/RunManagers.h"

namespace {

class FetchFailureLinesTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    qor::CoreHelper::CoreVars().gameplaymode = true;
    sprite_checks::AddPicture(CheckStreamLoadMgr(), L"face.png", 2, 2,
                              std::vector<sprite_checks::Rgba>(4, sprite_checks::kBlue));
  }

  // The line as a script reads it (its files fetched on the loading thread first), again after each fetch ended;
  // the last result and every line logged meanwhile.
  static std::pair<CommandResult, std::string> RunFetched(const tstring& line) {
    corvane_check::WithoutRunLogMgr without_run_log;
    qor::DebugCapture capture;
    qor::DebugRedirect debug(qor::DebugChannel::debug, &capture);
    qor::DebugRedirect warning(qor::DebugChannel::warning, &capture);
    qor::DebugRedirect error(qor::DebugChannel::error, &capture);
    CommandResult result = CommandResult::pending_resource_fetch;
    for (int i = 0; i < 20 && result == CommandResult::pending_resource_fetch; ++i) {
      result = ParseHandler::ParseScriptLine(line, 0, CommandResult::success);
      for (int wait = 0; wait < 500 && !CStreamLoadMgr::GetInstance().IsIdle(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {result, capture.Take()};
  }
};

TEST_F(FetchFailureLinesTest, AFileTheLoadingThreadCouldNotReadIsReportedByTheCommandsOwnLoad) {
  const struct {
    const wchar_t* line;
    CommandResult result;
    std::vector<std::string> logged;
  } cases[] = {
      {L"tilemap m1 nomap.json 0 0 0 1",
       CommandResult::failure_no_error,
       {"[GetResource] loadFromStream FAILED. filepath: '", "nomap.json", "Command: tilemap failed. assuming handled"}},
      {L"model m1 missing.glb 0 0 0",
       CommandResult::failure_no_error,
       {"[CModelBuffer::getNewResource] loadFromStream FAILED. filepath:", "missing.glb",
        "Command: model failed. assuming handled"}},
      {L"sky nosky.png nosky.png nosky.png nosky.png nosky.png nosky.png",
       CommandResult::failure_no_error,
       {"could not get stream: ", "nosky.png", "Command: sky failed. assuming handled"}},
      // Five faces that are there and one that is not: the line waits for each, then the missing one is named once.
      {L"sky face.png face.png nofive.png face.png face.png face.png",
       CommandResult::failure_no_error,
       {"could not get stream: ", "nofive.png", "Command: sky failed. assuming handled"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    const auto [result, log] = RunFetched(c.line);
    EXPECT_EQ(result, c.result) << log;
    size_t from = 0;
    for (const std::string& part : c.logged) {
      const size_t at = log.find(part, from);
      EXPECT_NE(at, std::string::npos) << "'" << part << "' missing or out of order in:\n" << log;
      if (at != std::string::npos) from = at + part.size();
    }
    // The file is named by the command's own load alone, once.
    EXPECT_EQ(log.find("failed to load: "), std::string::npos) << log;
    EXPECT_EQ(log.find(c.logged.front()), log.rfind(c.logged.front())) << log;
  }
}

}  // namespace
