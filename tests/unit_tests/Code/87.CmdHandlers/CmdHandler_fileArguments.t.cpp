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
#include "00.Core/VNState/VNState.h"
#include "80.Obj/System/Cursor/NCursor.h"
#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/SourceTree.h"
#include "Utilities/UserShader.h"

namespace {

// Runs script commands whose file argument is a variable holding another bracketed name, and
// checks which file the loader was asked for. The fixture reads a line again until its fetches are
// over; the test makes the objects the commands act on, then works through a table of command
// lines. For each row it registers the same bytes under two names, the right one after two
// replacements and the one a third would give. Either would load, so the loader's stream cache has
// to tell them apart.
class FileArgumentTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    qor::CoreHelper::CoreVars().gameplaymode = true;
  }
  void TearDown() override {
    // The test body makes the cursor and the script manager, so they go before the base fixture
    // takes down the rest. The manager is made last, and an assertion that fails earlier leaves
    // none to destroy.
    qor::CoreHelper::Entities().pMouseCursor.reset();
    if (qor::CExternScriptMgr::Exists()) qor::CExternScriptMgr::DestroyInstance();
    ObjCreationFixture::TearDown();
  }

  // The line as a script reads it, again after each fetch it started ended; the last result.
  static CommandResult RunFetched(const tstring& line) {
    CommandResult result = CommandResult::pending_resource_fetch;
    // Starting from pending lets the first pass run. A line can come back pending more than once,
    // and after 20 passes the pending result itself is returned.
    for (int i = 0; i < 20 && result == CommandResult::pending_resource_fetch; ++i) {
      result = ParseHandler::ParseScriptLine(line, 0, CommandResult::success);
      // Waits at most 500 x 10 ms = 5 s, also after the last pass, so that callers look at the
      // cache once loading has ended. Running out of time raises no error.
      for (int wait = 0; wait < 500 && !CStreamLoadMgr::GetInstance().IsIdle(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return result;
  }

  static std::string TestDataBytes(const char* name) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string, not a failure here.
    std::ifstream in(corvane_check::SourceTreePath("tests/data/test_data") / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(FileArgumentTest, EveryCommandThatTakesAFileExpandsItsArgumentOnce) {
  const std::string picture = texture_checks::Png(2, 2, 4, std::vector<uint8_t>(16, 255));
  const std::string font = TestDataBytes("DroidSansFallback_vert.ttf");
  const std::string sheet = TestDataBytes("sheet_lam.png");
  const std::string fragment = corvane_check::UserFragmentShader("p");
  const std::string script = "var side = 1\n";
  // What the cases lean on, named plainly: a sprite, a text box, a walk area, the cursor and the Lua runner.
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Images/plain.png", picture);
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/plain.ttf", font);
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Shaders/plain.frag", fragment);
  // Later rows act on mira and box, so a set-up line that fails ends the test here instead of
  // misleading those rows.
  ASSERT_EQ(RunFetched(L"cg mira plain.png 0 0 3"), CommandResult::success);
  ASSERT_EQ(RunFetched(L"textbox box 0 0 0 200 100 plain.ttf 24"), CommandResult::success);
  ASSERT_EQ(RunFetched(L"tilemap field /test_data/walkmaps/field.json 0 0 0 1"), CommandResult::success);
  ASSERT_EQ(RunFetched(L"walkArea field_walk"), CommandResult::success);
  qor::CoreHelper::Entities().pMouseCursor = qor::NCursor::Create();
  qor::CExternScriptMgr::CreateInstance();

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
      {L"script {{v}}.txt", L"/Scripts/", L".txt", script},
      {L"lua {{v}}.lua", L"/Scripts/", L".lua", "side = 1\n"},
      {L"script {{v}}.lua", L"/Scripts/", L".lua", "side = 2\n"},
      {L"text words 0 0 0 {{v}}.ttf 24 hello", L"/Fonts/", L".ttf", font},
      {L"textbox box2 0 0 0 200 100 {{v}}.ttf 24", L"/Fonts/", L".ttf", font},
      {L"textFont box {{v}}.ttf", L"/Fonts/", L".ttf", font},
      {L"text styled 0 0 0 plain.ttf 24 \"<textFont {{v}}.ttf>hi</>\"", L"/Fonts/", L".ttf", font},
      {L"walkAreaTileChar hero {{v}}.png 32 48 1 4 1 0 0 down", L"/Images/", L".png", sheet},
      {L"mouseCursor {{v}}.png", L"/Images/", L".png", picture},
      {L"fadein mira 1000 {{v}}.png", L"/Images/", L".png", picture},
      {L"fadeout mira 1000 {{v}}.png 0.25", L"/Images/", L".png", picture},
      {L"image mira {{v}}.png 1000", L"/Images/", L".png", picture},
      {L"image mira plain.png 1000 {{v}}.png", L"/Images/", L".png", picture},
      {L"shaderEffect mira {{v}}.frag 1000", L"/Shaders/", L".frag", fragment},
      {L"shaderEffectAdd mira plain.frag 1000 0.25 {{v}}.png", L"/Images/", L".png", picture},
      {L"shaderEffectAuto 0 10 {{v}}.frag 1000", L"/Shaders/", L".frag", fragment},
      {L"screenIn 1000 {{v}}.png", L"/Images/", L".png", picture},
      {L"screenOut 1000 {{v}}.png", L"/Images/", L".png", picture},
      // The jumps last: they take the main script elsewhere.
      {L"srcScriptJump 0 {{v}}.txt", L"/Scripts/", L".txt", script},
      {L"jump {{v}}.txt", L"/Scripts/", L".txt", script},
      {L"finaljump {{v}}.txt", L"/Scripts/", L".txt", script},
  };
  // Counts from 1 and ends each row's variables and file names, so that a stream cached for one
  // row cannot answer for another.
  int index = 0;
  for (const auto& c : cases) {
    ++index;
    SCOPED_TRACE(NHelper::ws2s(c.line));
    const tstring n = std::to_wstring(index);
    // Three names, each holding brackets around the next: {{v}} -> {{w}} -> {{x}} -> sub.
    ASSERT_EQ(RunFetched(L"var x" + n + L" = \"sub" + n + L"\""), CommandResult::success);
    // The value is joined from pieces because {{x1}} written whole would be replaced when this
    // line is read. "{" + "{x1}" + "}" gives {{x1}} as plain text.
    ASSERT_EQ(RunFetched(L"var w" + n + L" = \"{\" + \"{x" + n + L"}\" + \"}\""), CommandResult::success);
    ASSERT_EQ(RunFetched(L"var v" + n + L" = \"{\" + \"{w" + n + L"}\" + \"}\""), CommandResult::success);
    // In row 1, {{v1}} becomes {{w1}} when the line is read and {{x1}} when the handler reads the
    // token, so /Images/{{x1}}.png is the file expected. A third replacement would give
    // /Images/sub1.png.
    const tstring braced = c.folder + (L"{{x" + n + L"}}") + c.extension;
    const tstring expanded = c.folder + (L"sub" + n) + c.extension;
    CheckStreamLoadMgr().AddVirtualBinaryFile(braced, c.bytes);
    CheckStreamLoadMgr().AddVirtualBinaryFile(expanded, c.bytes);

    tstring line = c.line;
    // Searching again from the same place does not loop for ever, since the text put there, such
    // as {{v1}}, no longer matches {{v}}. The sky line has six to replace.
    for (size_t at = line.find(L"{{v}}"); at != tstring::npos; at = line.find(L"{{v}}", at))
      line.replace(at, 5, L"{{v" + n + L"}}");
    // The result is left unchecked, as the test asks only which file was fetched.
    RunFetched(line);
    EXPECT_TRUE(CStreamLoadMgr::GetInstance().find_cached_stream(braced)) << NHelper::ws2s(braced);
    EXPECT_FALSE(CStreamLoadMgr::GetInstance().find_cached_stream(expanded)) << NHelper::ws2s(expanded);
  }
}

}  // namespace
