// A command's file argument is read once: the line's brackets are replaced when the line is read and the token's
// when the handler reads it, no more. A value that still holds "{{...}}" after that names a file of that name, on
// every way down to the loader (the fetch ahead, the object, what the object stores).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/SourceTree.h"

namespace {

class FileArgumentTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    qor::CoreHelper::CoreVars().gameplaymode = true;
  }

  // The line as a script reads it, again after each fetch it started ended; the last result.
  static CommandResult RunFetched(const tstring& line) {
    CommandResult result = CommandResult::pending_resource_fetch;
    for (int i = 0; i < 20 && result == CommandResult::pending_resource_fetch; ++i) {
      result = ParseHandler::ParseScriptLine(line, 0, CommandResult::success);
      for (int wait = 0; wait < 500 && !CStreamLoadMgr::GetInstance().IsIdle(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return result;
  }

  static std::string TestDataBytes(const char* name) {
    std::ifstream in(corvane_check::SourceTreePath("tests/data/test_data") / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(FileArgumentTest, EveryCommandThatTakesAFileExpandsItsArgumentOnce) {
  const std::string picture = texture_checks::Png(2, 2, 4, std::vector<uint8_t>(16, 255));
  const struct {
    const wchar_t* line;  // "{{v}}" stands for the case's own variable
    const wchar_t* folder;
    const wchar_t* extension;
    std::string bytes;
  } cases[] = {
      {L"bg b1 {{v}}.png", L"/Images/", L".png", picture},
      {L"cg c1 {{v}}.png 0 0 3", L"/Images/", L".png", picture},
      {L"particleMaker fx {{v}}.png 100 200 5 500 1000 20", L"/Images/", L".png", picture},
      {L"animationSheet a1 1 {{v}}.png 1 1 0 0 horizontal 2 150 0", L"/Images/", L".png", picture},
      {L"textureCreate combo1 {{v}}.png", L"/Images/", L".png", picture},
      {L"preLoad /Images/{{v}}.png", L"/Images/", L".png", picture},
      {L"model m1 {{v}}.glb 0 0 0", L"/Models/", L".glb", TestDataBytes("cube_textured.glb")},
      {L"tilemap t1 {{v}}.json 0 0 0 1", L"/Maps/", L".json", TestDataBytes("map_empty.json")},
      {L"parallel_script {{v}}.txt", L"/Scripts/", L".txt", "var side = 1\n"},
      {L"sky {{v}}.png {{v}}.png {{v}}.png {{v}}.png {{v}}.png {{v}}.png", L"/Images/", L".png", picture},
  };
  int index = 0;
  for (const auto& c : cases) {
    ++index;
    SCOPED_TRACE(NHelper::ws2s(c.line));
    const tstring n = std::to_wstring(index);
    // Three names, each holding brackets around the next: {{v}} -> {{w}} -> {{x}} -> sub.
    ASSERT_EQ(RunFetched(L"var x" + n + L" = \"sub" + n + L"\""), CommandResult::success);
    ASSERT_EQ(RunFetched(L"var w" + n + L" = \"{\" + \"{x" + n + L"}\" + \"}\""), CommandResult::success);
    ASSERT_EQ(RunFetched(L"var v" + n + L" = \"{\" + \"{w" + n + L"}\" + \"}\""), CommandResult::success);
    const tstring braced = c.folder + (L"{{x" + n + L"}}") + c.extension;
    const tstring expanded = c.folder + (L"sub" + n) + c.extension;
    CheckStreamLoadMgr().AddVirtualBinaryFile(braced, c.bytes);
    CheckStreamLoadMgr().AddVirtualBinaryFile(expanded, c.bytes);

    tstring line = c.line;
    for (size_t at = line.find(L"{{v}}"); at != tstring::npos; at = line.find(L"{{v}}", at))
      line.replace(at, 5, L"{{v" + n + L"}}");
    RunFetched(line);
    EXPECT_TRUE(CStreamLoadMgr::GetInstance().find_cached_stream(braced)) << NHelper::ws2s(braced);
    EXPECT_FALSE(CStreamLoadMgr::GetInstance().find_cached_stream(expanded)) << NHelper::ws2s(expanded);
  }
}

}  // namespace
