// The game-state manager's recorded scenarios (suite GameStateMgrTest): a save with its screenshot, its load, the
// removal of both files, the render list after the screenshot and the screenshot's pixels with and without the
// objects kept out of saves, taken from the frame on screen or drawn when that frame is not the picture, and read
// back once the GPU has drawn it.
#include "88.Managers/GameStateMgr/GameStateMgr.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "87.CmdHandlers/CmdHandlerSystem.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Math/Colour.h"
#include "Utilities/88.ManagersOverride/RenderMgr/RenderMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

class GameStateMgrTest : public ObjCreationFixture {
 public:
  GameStateMgrTest() : _test_savefile_path("SaveData/saveslot_test") {}

 protected:
  void SaveStep() { ASSERT_TRUE(qor::CGameStateMgr::GetInstance().saveSaveData(_test_savefile_path, 1, 1)); }

  void RemovalStep() {
    CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
    const tstring stem = NHelper::s2ws(_test_savefile_path);
    ASSERT_TRUE(streams.remove(stem + L".png", CStreamLoadMgr::GetPath::write_dir));
    ASSERT_TRUE(streams.remove(NHelperXML::GetSaveFilepath(stem + L".xml"), CStreamLoadMgr::GetPath::write_dir));
  }

  // Every pixel of the saved screenshot has this colour.
  void ExpectScreenshotColour(float r, float g, float b, float a) {
    std::shared_ptr<qor::Texture> screenshot_texture = qor::CTextureMgr::GetInstance().GetResource(
        NHelper::s2ws(_test_savefile_path) + L".png", static_cast<StreamLifetime>(0));
    ASSERT_TRUE(screenshot_texture);
    const glm::ivec2 size = screenshot_texture->getSize();
    ASSERT_EQ(size, glm::ivec2(1, 1)) << "the screenshot has the size the save asked for";
    for (int x = 0; x < size.x; ++x) {
      for (int y = 0; y < size.y; ++y) {
        const std::optional<CoreMath::Colour> colour_optional = screenshot_texture->getPixelColour({x, y});
        ASSERT_TRUE(colour_optional.has_value());
        ASSERT_EQ(colour_optional->r, r);
        ASSERT_EQ(colour_optional->g, g);
        ASSERT_EQ(colour_optional->b, b);
        ASSERT_EQ(colour_optional->a, a);
      }
    }
    screenshot_texture.reset();
  }

  void CreateRedUnderBlue() {
    ParseInfo info;
    info.tokens = {L"", L"obj_r", L"/test_data/texture_5_r.png", L"0", L"0", L"0"};
    ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
    info.tokens = {L"", L"obj_b", L"/test_data/texture_5_b.png", L"0", L"0", L"1"};
    ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
  }

  std::string _test_savefile_path;
};

TEST_F(GameStateMgrTest, save_delete) {
  SaveStep();
  RemovalStep();
}

TEST_F(GameStateMgrTest, save_load) {
  qor::CParserMgr::DestroyInstance();
  qor::CParserMgr::SetInstance(std::make_unique<qor::CParserMgr>());
  ASSERT_TRUE(qor::CParserMgr::GetInstance().Init(tstring(L"/test_data/") + L"random_script.txt"));
  SaveStep();
  ASSERT_TRUE(qor::CGameStateMgr::GetInstance().loadSaveData(_test_savefile_path));
  RemovalStep();
}

TEST_F(GameStateMgrTest, save_render_state_should_return_to_normal_after_screenshot) {
  const tstring saved_obj_name = L"obj0";
  const tstring non_saved_obj_name = L"obj1";
  ParseInfo info;
  info.tokens = {L"", saved_obj_name, L"1", L"0", L"89"};
  ASSERT_EQ(NCommands::Execute_empty(info), CommandResult::success);
  info.tokens = {L"", non_saved_obj_name, L"1", L"0", L"89"};
  ASSERT_EQ(NCommands::Execute_empty(info), CommandResult::success);
  info.tokens = {L"", non_saved_obj_name};
  ASSERT_EQ(NCommands::Execute_noSaveRange(info), CommandResult::success);
  ASSERT_EQ(NCommands::Execute_noSaveSSRange(info), CommandResult::success);
  SaveStep();
  const std::vector<tstring> render_objs =
      static_cast<qortests::CRenderMgr&>(qor::CRenderMgr::GetInstance()).GetRenderObjNames();
  ASSERT_EQ(render_objs, std::vector<tstring>({saved_obj_name, non_saved_obj_name}));
  RemovalStep();
}

TEST_F(GameStateMgrTest, save_screenshot_pixels) {
  CreateRedUnderBlue();
  SaveStep();
  ExpectScreenshotColour(CoreMath::Colour::ValZero, CoreMath::Colour::ValZero, CoreMath::Colour::ValOne,
                         CoreMath::Colour::ValOne);
  RemovalStep();
}

TEST_F(GameStateMgrTest, save_screenshot_pixels_nosaverange) {
  CreateRedUnderBlue();
  ParseInfo info;
  info.tokens = {L"", L"obj_b"};
  ASSERT_EQ(NCommands::Execute_noSaveRange(info), CommandResult::success);
  ASSERT_EQ(NCommands::Execute_noSaveSSRange(info), CommandResult::success);
  SaveStep();
  ExpectScreenshotColour(CoreMath::Colour::ValOne, CoreMath::Colour::ValZero, CoreMath::Colour::ValZero,
                         CoreMath::Colour::ValOne);
  RemovalStep();
}

// A save while the scene stands still takes its picture from the frame on screen: nothing is drawn for it. (The
// first frame of new pictures uploads them; the second draws what every later one does.)
TEST_F(GameStateMgrTest, save_screenshot_from_the_frame_on_screen) {
  CreateRedUnderBlue();
  qor::CoreMgr::GetInstance().Render(true);
  qor::CoreMgr::GetInstance().Render(true);
  const qor::CRenderMgr& renderer = qor::CRenderMgr::GetInstance();
  const uint32_t render_calls = renderer.RenderCalls();
  SaveStep();
  EXPECT_EQ(renderer.RenderCalls(), render_calls) << "no frame drawn for the picture";
  ExpectScreenshotColour(CoreMath::Colour::ValZero, CoreMath::Colour::ValZero, CoreMath::Colour::ValOne,
                         CoreMath::Colour::ValOne);
  const std::vector<tstring> render_objs =
      static_cast<qortests::CRenderMgr&>(qor::CRenderMgr::GetInstance()).GetRenderObjNames();
  EXPECT_EQ(render_objs, std::vector<tstring>({L"obj_r", L"obj_b"}));
  RemovalStep();
}

// The frame on screen is not the picture when it shows an object that screenshots leave out: the picture is drawn
// without it.
TEST_F(GameStateMgrTest, save_screenshot_drawn_when_the_frame_on_screen_shows_what_it_leaves_out) {
  CreateRedUnderBlue();
  ParseInfo info;
  info.tokens = {L"", L"obj_b"};
  ASSERT_EQ(NCommands::Execute_noSaveRange(info), CommandResult::success);
  ASSERT_EQ(NCommands::Execute_noSaveSSRange(info), CommandResult::success);
  qor::CoreMgr::GetInstance().Render(true);
  qor::CoreMgr::GetInstance().Render(true);
  SaveStep();
  ExpectScreenshotColour(CoreMath::Colour::ValOne, CoreMath::Colour::ValZero, CoreMath::Colour::ValZero,
                         CoreMath::Colour::ValOne);
  RemovalStep();
}

// Nor is it when the scene changed after it: the picture shows the scene as it is now.
TEST_F(GameStateMgrTest, save_screenshot_drawn_when_the_scene_changed_after_the_frame) {
  ParseInfo info;
  info.tokens = {L"", L"obj_r", L"/test_data/texture_5_r.png", L"0", L"0", L"0"};
  ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
  qor::CoreMgr::GetInstance().Render(true);
  info.tokens = {L"", L"obj_b", L"/test_data/texture_5_b.png", L"0", L"0", L"1"};
  ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
  SaveStep();
  ExpectScreenshotColour(CoreMath::Colour::ValZero, CoreMath::Colour::ValZero, CoreMath::Colour::ValOne,
                         CoreMath::Colour::ValOne);
  RemovalStep();
}

// The save does not wait for the GPU: its picture is copied there and read back once drawn, and its files are
// queued then (by the frame's poll, or by whatever reads or writes the write directory first). The picture is the
// frame of the save, whatever is drawn after it.
TEST_F(GameStateMgrTest, save_screenshot_read_back_once_the_gpu_has_drawn_it) {
  CreateRedUnderBlue();
  qor::CoreMgr::GetInstance().Render(true);
  qor::CoreMgr::GetInstance().Render(true);
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  const std::optional<std::string> picture =
      streams.get_full_path(NHelper::s2ws(_test_savefile_path) + L".png", CStreamLoadMgr::GetPath::write_dir);
  ASSERT_TRUE(picture);
  std::filesystem::remove(*picture);

  SaveStep();
  // Another thread that waits for the writes does not wait for this one: it is not queued yet.
  bool written_before_the_poll = true;
  std::thread([&] {
    streams.wait_for_background_writes();
    written_before_the_poll = std::filesystem::exists(*picture);
  }).join();
  EXPECT_FALSE(written_before_the_poll);

  // Red above everything from the next frame on.
  ParseInfo info;
  info.tokens = {L"", L"obj_r_top", L"/test_data/texture_5_r.png", L"0", L"0", L"2"};
  ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
  qor::CoreMgr::GetInstance().Render(true);
  qor::CoreMgr::GetInstance().Render(true);

  // Once the GPU has drawn it, the frame's poll queues the files.
  glFinish();
  streams.queue_ready_writes();
  std::thread([&streams] { streams.wait_for_background_writes(); }).join();
  EXPECT_TRUE(std::filesystem::exists(*picture));
  ExpectScreenshotColour(CoreMath::Colour::ValZero, CoreMath::Colour::ValZero, CoreMath::Colour::ValOne,
                         CoreMath::Colour::ValOne);
  RemovalStep();
}
