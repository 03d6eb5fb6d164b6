// The game-state manager's recorded scenarios (suite GameStateMgrTest): a save with its screenshot, its load, the
// removal of both files, the render list after the screenshot and the screenshot's pixels with and without the
// objects kept out of saves, taken from the frame on screen or drawn when that frame is not the picture, and read
// back once the GPU has drawn it.
#include "88.Managers/GameStateMgr/GameStateMgr.h"

#include <GLES3/gl3.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "87.CmdHandlers/CmdHandlerSystem.h"
#include "87.CmdHandlers/CmdHandlerText.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/GL/Waits.h"
#include "90.Utility/Math/Colour.h"
#include "Utilities/88.ManagersOverride/RenderMgr/RenderMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

class GameStateMgrTest : public ObjCreationFixture {
 public:
  GameStateMgrTest() : _test_savefile_path("SaveData/saveslot_test") {}

 protected:
  void SaveStep() { ASSERT_TRUE(qor::CGameStateMgr::GetInstance().saveSaveData(_test_savefile_path, 1, 1)); }

  void RemovalStep() { RemoveSlotFiles(_test_savefile_path); }

  // Removes a slot's picture and file.
  static void RemoveSlotFiles(const std::string& slot) {
    CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
    const tstring stem = NHelper::s2ws(slot);
    ASSERT_TRUE(streams.remove(stem + L".png", CStreamLoadMgr::GetPath::write_dir));
    ASSERT_TRUE(streams.remove(NHelperXML::GetSaveFilepath(stem + L".xml"), CStreamLoadMgr::GetPath::write_dir));
  }

  // A new main parser on the test script.
  static void StartMainParser() {
    qor::CParserMgr::DestroyInstance();
    qor::CParserMgr::SetInstance(std::make_unique<qor::CParserMgr>());
    ASSERT_TRUE(qor::CParserMgr::GetInstance().Init(tstring(L"/test_data/") + L"random_script.txt"));
  }

  // The clock stands still: only forced frames are drawn, the other steps find no frame due.
  static void FreezeClock() {
    qor::CTimeMgr::DestroyInstance();
    qor::CTimeMgr::SetInstance(
        std::make_unique<qortests::CTimeMgr>([] { return qor::CTimeMgr::TimePoint{1'000'000'000'000}; }));
    qor::CTimeMgr::GetInstance().SetRenderFPS(60);
  }

  // Every pixel of the saved screenshot (of the test's slot unless another stem is given) has this colour.
  void ExpectScreenshotColour(float r, float g, float b, float a, const std::string& stem = {}) {
    std::shared_ptr<qor::Texture> screenshot_texture = qor::CTextureMgr::GetInstance().GetResource(
        NHelper::s2ws(stem.empty() ? _test_savefile_path : stem) + L".png", static_cast<StreamLifetime>(0));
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

  // The `textbox` line of a 140 x 60 box named `name`, in a test font.
  static ParseInfo TextboxLine(const tstring& name) {
    ParseInfo box;
    box.tokens = {L"textbox", name,   L"0",  L"0",
                  L"3",       L"140", L"60", NConstants::test_data_absolute_directory + L"NotoSansCJKjp-Regular.ttf",
                  L"20"};
    return box;
  }
  // The box `name` made the one the story's lines go to, revealing each line at once; null when there is none.
  static std::shared_ptr<qor::NTextbox> UseTextboxRevealingAtOnce(const tstring& name) {
    ParseInfo use;
    use.tokens = {L"useTextbox", name};
    EXPECT_EQ(NCommands::Execute_useTextbox(use), CommandResult::success);
    auto text_box = std::dynamic_pointer_cast<qor::NTextbox>(
        qor::CObjHelper::searchObjWithName(name, {qor::NType::textbox}, false).foundEntity);
    if (text_box) text_box->ChangeState(qor::NStateGetMethod::PUSH).textSpeed = 0;
    return text_box;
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
  StartMainParser();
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

namespace {

// The checking mode reads a save's picture at once as well, on purpose: it is off while a save line is counted.
class FrameCheckOff {
 public:
  FrameCheckOff() : _was(qor::CRenderMgr::check_unchanged_frames) { qor::CRenderMgr::check_unchanged_frames = false; }
  ~FrameCheckOff() { qor::CRenderMgr::check_unchanged_frames = _was; }
  FrameCheckOff(const FrameCheckOff&) = delete;
  FrameCheckOff& operator=(const FrameCheckOff&) = delete;

 private:
  bool _was;
};

// The GL calls made since `before` that wait for the GPU, in words.
std::string WaitsSince(const qor::GL::WaitCounts& before) {
  const qor::GL::WaitCounts& now = qor::GL::Waits();
  return fmt::format("{} finishes, {} fence waits, {} pixel reads, {} copies", now.finishes - before.finishes,
                     now.fence_waits - before.fence_waits, now.pixel_reads - before.pixel_reads,
                     now.copies - before.copies);
}

}  // namespace

// A save's picture read back by a later frame's poll is the save's last step: as the save line's own time, the
// read's time passes for nothing of the game (the frame after it would otherwise move every fade and animation on
// by a slow read), while the time before the poll still counts. Here each pixel read takes 300 ms of the clock.
TEST_F(GameStateMgrTest, save_picture_read_by_the_frames_poll_passes_no_time_for_the_game) {
  constexpr qor::CTimeMgr::TimePoint kMs = 1'000'000;
  qor::CTimeMgr::TimePoint now = 1'000'000'000'000;
  qor::CTimeMgr::DestroyInstance();
  qor::CTimeMgr::SetInstance(std::make_unique<qortests::CTimeMgr>(
      [&now] { return now + static_cast<qor::CTimeMgr::TimePoint>(qor::GL::Waits().pixel_reads) * 300 * kMs; }));
  qor::CTimeMgr& time = qor::CTimeMgr::GetInstance();
  CreateRedUnderBlue();
  qor::CoreMgr::GetInstance().Render(true);
  const FrameCheckOff read_once;
  SaveStep();
  glFinish();
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  const uint64_t reads_before = qor::GL::Waits().pixel_reads;
  const struct {
    const char* poll;
    double counted_ms;
  } kPolls[] = {
      {"the poll that reads the picture back, 40 ms after the save", 40},
      {"a poll with nothing to read, 40 ms later", 40},
  };
  for (const auto& poll : kPolls) {
    now += 40 * kMs;
    streams.queue_ready_writes();
    time.AddUpdateFrame();
    EXPECT_EQ(time.GetDeltaUpdateMs(), poll.counted_ms) << poll.poll;
  }
  EXPECT_GT(qor::GL::Waits().pixel_reads, reads_before) << "the first poll read the picture back";
  std::thread([&streams] { streams.wait_for_background_writes(); }).join();
  RemovalStep();
}

// A save line waits for nothing the GPU draws: its picture (the frame on screen's target, or the picture's own pass)
// is read back in a later frame. Neither does a save made right after another one whose picture is still to be
// read. Each picture is the scene of its own save, whatever is drawn after it.
TEST_F(GameStateMgrTest, save_line_waits_for_no_gpu_work_first_and_back_to_back) {
  struct Case {
    const char* label;
    int frames_before;  // frames drawn before the first save
    bool leave_blue_out;
  };
  const Case cases[] = {
      {"the frame on screen is the picture", 2, false},
      {"the picture is drawn: the scene changed after the frame", 0, false},
      {"the picture is drawn: the frame shows what it leaves out", 2, true},
  };
  const std::string second_stem = "SaveData/saveslot_test_second";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::wstring suffix = std::to_wstring(n++);
    ParseInfo info;
    info.tokens = {L"", L"obj_r" + suffix, L"/test_data/texture_5_r.png", L"0", L"0", L"0"};
    ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
    info.tokens = {L"", L"obj_b" + suffix, L"/test_data/texture_5_b.png", L"0", L"0", L"1"};
    ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
    info.tokens = {L"", c.leave_blue_out ? L"obj_b" + suffix : L"none"};
    ASSERT_EQ(NCommands::Execute_noSaveSSRange(info), CommandResult::success);
    for (int i = 0; i < c.frames_before; ++i) qor::CoreMgr::GetInstance().Render(true);
    {
      const FrameCheckOff check_off;
      const qor::GL::WaitCounts first = qor::GL::Waits();
      SaveStep();
      EXPECT_EQ(qor::GL::Waits().Total(), first.Total()) << "the first save: " << WaitsSince(first);
      // Red above everything for the save right after (a new object draws once when it is made).
      info.tokens = {L"", L"obj_r_top" + suffix, L"/test_data/texture_5_r.png", L"0", L"0", L"2"};
      ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
      const qor::GL::WaitCounts second = qor::GL::Waits();
      ASSERT_TRUE(qor::CGameStateMgr::GetInstance().saveSaveData(second_stem, 1, 1));
      EXPECT_EQ(qor::GL::Waits().Total(), second.Total()) << "the save right after: " << WaitsSince(second);
    }
    // Blue above everything in the frames drawn while the pictures wait.
    info.tokens = {L"", L"obj_b_top" + suffix, L"/test_data/texture_5_b.png", L"0", L"0", L"3"};
    ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
    qor::CoreMgr::GetInstance().Render(true);
    qor::CoreMgr::GetInstance().Render(true);
    CStreamLoadMgr::GetInstance().wait_for_background_writes();
    if (c.leave_blue_out) {
      ExpectScreenshotColour(CoreMath::Colour::ValOne, CoreMath::Colour::ValZero, CoreMath::Colour::ValZero,
                             CoreMath::Colour::ValOne);
    } else {
      ExpectScreenshotColour(CoreMath::Colour::ValZero, CoreMath::Colour::ValZero, CoreMath::Colour::ValOne,
                             CoreMath::Colour::ValOne);
    }
    ExpectScreenshotColour(CoreMath::Colour::ValOne, CoreMath::Colour::ValZero, CoreMath::Colour::ValZero,
                           CoreMath::Colour::ValOne, second_stem);
    RemovalStep();
    RemoveSlotFiles(second_stem);
    qor::CObjMgr::GetInstance().RemoveEntities();
  }
}

// A frame's poll reads a save's picture back only once the GPU has drawn out the frames sent after it, so the read
// waits for nothing; while the GPU is still drawing a frame, the poll leaves the picture for a later one. After the
// bound it is read anyway: the files are always written within that many polls.
TEST_F(GameStateMgrTest, save_picture_read_by_a_poll_waits_for_no_later_frame_and_comes_within_the_bound) {
  struct Case {
    const char* label;
    bool drawn_out_before_each_poll;
  };
  const Case cases[] = {
      {"the GPU has drawn out every frame before each poll", true},
      {"a frame is sent just before each poll", false},
  };
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  const std::optional<std::string> picture =
      streams.get_full_path(NHelper::s2ws(_test_savefile_path) + L".png", CStreamLoadMgr::GetPath::write_dir);
  ASSERT_TRUE(picture);
  constexpr int kBound = qor::CGameStateMgr::kPicturePollsBeforeReadAnyway;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CreateRedUnderBlue();
    qor::CoreMgr::GetInstance().Render(true);
    qor::CoreMgr::GetInstance().Render(true);
    std::filesystem::remove(*picture);
    {
      const FrameCheckOff check_off;
      SaveStep();
      // Red above everything in the frames drawn while the picture waits.
      ParseInfo info;
      info.tokens = {L"", L"obj_r_top", L"/test_data/texture_5_r.png", L"0", L"0", L"2"};
      ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
      int polls = 0;
      bool written = false;
      while (!written && polls < kBound) {
        qor::CoreMgr::GetInstance().Render(true);
        if (c.drawn_out_before_each_poll) glFinish();
        const qor::GL::WaitCounts before = qor::GL::Waits();
        streams.queue_ready_writes();
        ++polls;
        if (polls < kBound) {
          EXPECT_EQ(qor::GL::Waits().Total(), before.Total()) << "poll " << polls << ": " << WaitsSince(before);
        }
        std::thread([&streams] { streams.wait_for_background_writes(); }).join();
        written = std::filesystem::exists(*picture);
      }
      EXPECT_TRUE(written) << "after " << polls << " polls";
      if (c.drawn_out_before_each_poll) {
        EXPECT_EQ(polls, 1) << "read by the first poll after the GPU drew it out";
      }
    }
    ExpectScreenshotColour(CoreMath::Colour::ValZero, CoreMath::Colour::ValZero, CoreMath::Colour::ValOne,
                           CoreMath::Colour::ValOne);
    RemovalStep();
    qor::CObjMgr::GetInstance().RemoveEntities();
  }
}

// A save line makes no render target (several milliseconds of the software rasteriser's time): the first save
// takes the spare made after the first frame, and a save right after it, whose picture is still to be read back,
// takes the one made after the frame between them. Each picture is the scene of its own save.
TEST_F(GameStateMgrTest, save_line_makes_no_render_target_first_and_back_to_back) {
  struct Case {
    const char* label;
    bool change_after_frame;  // the picture is drawn by its own pass, not the frame on screen's target
  };
  const Case cases[] = {
      {"the frame on screen is the picture", false},
      {"the picture is drawn: the scene changed after the frame", true},
  };
  const std::string second_stem = "SaveData/saveslot_test_second";
  qor::CRenderMgr& renderer = qor::CRenderMgr::GetInstance();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::wstring suffix = std::to_wstring(n++);
    ParseInfo info;
    info.tokens = {L"", L"obj_r" + suffix, L"/test_data/texture_5_r.png", L"0", L"0", L"0"};
    ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
    qor::CoreMgr::GetInstance().Render(true);
    qor::CoreMgr::GetInstance().Render(true);
    if (c.change_after_frame) {
      info.tokens = {L"", L"obj_b" + suffix, L"/test_data/texture_5_b.png", L"0", L"0", L"1"};
      ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
    }
    {
      const FrameCheckOff check_off;
      const uint32_t made_before_first = renderer.TargetsMade();
      SaveStep();
      EXPECT_EQ(renderer.TargetsMade(), made_before_first) << "the first save";
      // A frame of a changed scene between the two saves, the first picture still to be read back.
      info.tokens = {L"", L"obj_b_top" + suffix, L"/test_data/texture_5_b.png", L"0", L"0", L"2"};
      ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
      qor::CoreMgr::GetInstance().Render(true);
      if (c.change_after_frame) {
        info.tokens = {L"", L"obj_r_top" + suffix, L"/test_data/texture_5_r.png", L"0", L"0", L"3"};
        ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
      }
      const uint32_t made_before_second = renderer.TargetsMade();
      ASSERT_TRUE(qor::CGameStateMgr::GetInstance().saveSaveData(second_stem, 1, 1));
      EXPECT_EQ(renderer.TargetsMade(), made_before_second) << "the save right after";
    }
    qor::CoreMgr::GetInstance().Render(true);
    CStreamLoadMgr::GetInstance().wait_for_background_writes();
    if (c.change_after_frame) {
      ExpectScreenshotColour(CoreMath::Colour::ValZero, CoreMath::Colour::ValZero, CoreMath::Colour::ValOne,
                             CoreMath::Colour::ValOne);
      ExpectScreenshotColour(CoreMath::Colour::ValOne, CoreMath::Colour::ValZero, CoreMath::Colour::ValZero,
                             CoreMath::Colour::ValOne, second_stem);
    } else {
      ExpectScreenshotColour(CoreMath::Colour::ValOne, CoreMath::Colour::ValZero, CoreMath::Colour::ValZero,
                             CoreMath::Colour::ValOne);
      ExpectScreenshotColour(CoreMath::Colour::ValZero, CoreMath::Colour::ValZero, CoreMath::Colour::ValOne,
                             CoreMath::Colour::ValOne, second_stem);
    }
    RemovalStep();
    RemoveSlotFiles(second_stem);
    qor::CObjMgr::GetInstance().RemoveEntities();
  }
}

// Between frames the renderer makes ahead what a save line would otherwise make: a spare target once a save took
// the last one, whether a frame was drawn since or none was due, and the programs of a new text box's letters, each
// drawn once into the frame's target, which is what a new object's first draw draws into between frames. So a save
// whose picture is the first to show a text's letters, and one right after it, make no target and no program.
TEST_F(GameStateMgrTest, save_line_makes_no_target_or_program_that_the_frames_between_could_make) {
  FreezeClock();
  qor::CRenderMgr& renderer = qor::CRenderMgr::GetInstance();
  qor::CShaderMgr& shaders = qor::CShaderMgr::GetInstance();
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  const std::string second_stem = "SaveData/saveslot_test_second";
  CreateRedUnderBlue();
  core.Render(true);
  EXPECT_TRUE(renderer.BoundFrameTarget()) << "after a frame";
  ParseInfo box = TextboxLine(L"box");
  ASSERT_EQ(NCommands::Execute_textbox(box), CommandResult::success);
  ASSERT_TRUE(UseTextboxRevealingAtOnce(L"box"));
  // A frame, then the steps of the frame loop while no frame is due.
  core.Render(true);
  for (int step = 0; step < 4; ++step) core.Render(false);
  ParseInfo line;
  line.line = L"\"Hello there";
  ASSERT_EQ(NCommands::Execute_line(line), CommandResult::success);
  {
    const FrameCheckOff check_off;
    const size_t programs_before = shaders.ProgramsMade();
    uint32_t targets_before = renderer.TargetsMade();
    SaveStep();
    EXPECT_EQ(shaders.ProgramsMade(), programs_before) << "the first save to draw the letters";
    EXPECT_EQ(renderer.TargetsMade(), targets_before) << "the first save to draw the letters";
    // No frame due before the next save: only the step between.
    const uint32_t frames_drawn = renderer.FramesDrawn();
    core.Render(false);
    EXPECT_EQ(renderer.FramesDrawn(), frames_drawn) << "no frame was due";
    line.line = L"\"And more";
    ASSERT_EQ(NCommands::Execute_line(line), CommandResult::success);
    targets_before = renderer.TargetsMade();
    ASSERT_TRUE(qor::CGameStateMgr::GetInstance().saveSaveData(second_stem, 1, 1));
    EXPECT_EQ(renderer.TargetsMade(), targets_before) << "the save right after, no frame drawn between";
  }
  core.Render(true);
  CStreamLoadMgr::GetInstance().wait_for_background_writes();
  // Drawing off: the frames present the target as it stands, and nothing may draw into it between them.
  qor::CoreHelper::SysVars().allow_render.PushNewVal(false);
  core.Render(true);
  EXPECT_FALSE(renderer.BoundFrameTarget()) << "after a frame with drawing off";
  qor::CoreHelper::SysVars().allow_render.PushNewVal(true);
  RemovalStep();
  RemoveSlotFiles(second_stem);
  qor::CObjMgr::GetInstance().RemoveEntities();
}

// Save lines back to back in one turn, no frame between them: while the scene stays as it was, each takes its
// picture from the target the first one drew into (no target made in their lines, the same picture); once the scene
// changed, the next draws its own. In the frame checking mode each picture taken from the one before is drawn by its
// own pass too, and the two must agree.
TEST_F(GameStateMgrTest, save_lines_of_one_turn_share_the_picture_of_an_unchanged_scene) {
  FreezeClock();
  qor::CRenderMgr& renderer = qor::CRenderMgr::GetInstance();
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  CreateRedUnderBlue();
  core.Render(true);
  core.Render(true);
  // The frame on screen is not the picture: a change since, drawn only by the save's own pass.
  ParseInfo info;
  info.tokens = {L"", L"obj_b_top", L"/test_data/texture_5_b.png", L"0", L"0", L"2"};
  ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
  const std::string stems[] = {"SaveData/saveslot_test_turn1", "SaveData/saveslot_test_turn2",
                               "SaveData/saveslot_test_turn3", "SaveData/saveslot_test_turn4"};
  const uint32_t made_before = renderer.TargetsMade();
  SaveStep();
  for (int line = 0; line < 3; ++line) ASSERT_TRUE(qor::CGameStateMgr::GetInstance().saveSaveData(stems[line], 1, 1));
  if (!qor::CRenderMgr::check_unchanged_frames) {
    EXPECT_EQ(renderer.TargetsMade(), made_before) << "the save lines after the first take its target";
  }
  info.tokens = {L"", L"obj_r_top", L"/test_data/texture_5_r.png", L"0", L"0", L"3"};
  ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
  ASSERT_TRUE(qor::CGameStateMgr::GetInstance().saveSaveData(stems[3], 1, 1));
  core.Render(true);
  CStreamLoadMgr::GetInstance().wait_for_background_writes();
  const float one = CoreMath::Colour::ValOne;
  const float zero = CoreMath::Colour::ValZero;
  ExpectScreenshotColour(zero, zero, one, one);
  for (int line = 0; line < 3; ++line) {
    SCOPED_TRACE(stems[line]);
    ExpectScreenshotColour(zero, zero, one, one, stems[line]);
  }
  ExpectScreenshotColour(one, zero, zero, one, stems[3]);
  RemovalStep();
  for (const std::string& stem : stems) RemoveSlotFiles(stem);
  qor::CObjMgr::GetInstance().RemoveEntities();
}

// A text box made in the tick of a save: no step between frames comes before the save's picture, the first to draw
// its letters, so the programs a first draw of its letters makes are made and prepared with the box, not in the
// save's line.
TEST_F(GameStateMgrTest, save_in_the_tick_that_makes_a_text_box_makes_no_text_program_in_its_line) {
  FreezeClock();
  qor::CRenderMgr& renderer = qor::CRenderMgr::GetInstance();
  qor::CShaderMgr& shaders = qor::CShaderMgr::GetInstance();
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  CreateRedUnderBlue();
  core.Render(true);
  ASSERT_TRUE(renderer.BoundFrameTarget()) << "after a frame";
  ParseInfo box = TextboxLine(L"box");
  const size_t programs_before_box = shaders.ProgramsMade();
  // A box made clear shows no letter before it is faded in: it waits for the steps between frames.
  ParseInfo clear_box = box;
  clear_box.tokens[0] = L"textbox0";
  clear_box.tokens[1] = L"clear_box";
  ASSERT_EQ(NCommands::Execute_textbox(clear_box), CommandResult::success);
  EXPECT_EQ(shaders.ProgramsMade(), programs_before_box) << "a box made clear";
  ASSERT_EQ(NCommands::Execute_textbox(box), CommandResult::success);
  EXPECT_EQ(shaders.ProgramsMade(), programs_before_box + 2) << "the plain and the pictures' programs, with the box";
  ASSERT_TRUE(UseTextboxRevealingAtOnce(L"box"));
  ParseInfo line;
  line.line = L"\"Hello there";
  ASSERT_EQ(NCommands::Execute_line(line), CommandResult::success);
  {
    const FrameCheckOff check_off;
    const size_t programs_before = shaders.ProgramsMade();
    SaveStep();
    EXPECT_EQ(shaders.ProgramsMade(), programs_before) << "the save in the box's tick";
  }
  // A second box makes no program: the plain one is made.
  box.tokens[1] = L"box_two";
  const size_t programs_before_second = shaders.ProgramsMade();
  ASSERT_EQ(NCommands::Execute_textbox(box), CommandResult::success);
  EXPECT_EQ(shaders.ProgramsMade(), programs_before_second) << "a second box";
  core.Render(true);
  CStreamLoadMgr::GetInstance().wait_for_background_writes();
  RemovalStep();
  qor::CObjMgr::GetInstance().RemoveEntities();
}

// A script stopped at its turn's line cap or reading budget reads on at the next update, so the steps until then
// make nothing ahead (a long run of lines would wait for it); once no script reads on, the next step makes the spare
// target a save took, a frame due or not.
TEST_F(GameStateMgrTest, nothing_is_made_ahead_while_a_script_reads_on_at_the_next_update) {
  StartMainParser();
  FreezeClock();
  auto& renderer = dynamic_cast<qortests::CRenderMgr&>(qor::CRenderMgr::GetInstance());
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  qor::Parser& main_parser = qor::CParserMgr::GetInstance().MainParser();
  const qor::ParserState state_before = main_parser.getParserState();
  ASSERT_NE(state_before, qor::ParserState::WAIT_CORE_UPDATE);
  CreateRedUnderBlue();
  core.Render(true);
  for (const bool frame_due : {false, true}) {
    SCOPED_TRACE(frame_due ? "a frame drawn" : "no frame due");
    // Every spare is taken, as saves take them: the last target comes made, and one is wanted again.
    std::vector<qor::GL::RenderTarget> taken;
    for (uint32_t made = renderer.TargetsMade(); renderer.TargetsMade() == made;) {
      taken.push_back(renderer.TakeFrameTarget());
      ASSERT_TRUE(taken.back().framebuffer);
    }
    main_parser.setParserState(qor::ParserState::WAIT_CORE_UPDATE);
    const uint32_t made = renderer.TargetsMade();
    for (int step = 0; step < 3; ++step) core.Render(frame_due);
    EXPECT_EQ(renderer.TargetsMade(), made) << "while the main script reads on";
    main_parser.setParserState(state_before);
    core.Render(frame_due);
    EXPECT_EQ(renderer.TargetsMade(), made + 1) << "once it no longer does";
  }
  qor::CObjMgr::GetInstance().RemoveEntities();
}

// Saves back to back: two pictures wait to be read back in their targets while the steps between frames make a
// spare ahead for the next save. When both come back, all three are kept: none is let go, which the driver would free
// in the next save's picture pass.
TEST_F(GameStateMgrTest, targets_given_back_by_saves_back_to_back_are_all_kept) {
  FreezeClock();
  auto& renderer = dynamic_cast<qortests::CRenderMgr&>(qor::CRenderMgr::GetInstance());
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  CreateRedUnderBlue();
  core.Render(true);
  // Two pictures held, as two saves' would be (the spare made ahead after the frame, and one more).
  std::vector<qor::GL::RenderTarget> held;
  while (held.size() < 2) held.push_back(renderer.TakeFrameTarget());
  ASSERT_FALSE(renderer.HasSpareTarget());
  // The step between frames makes one ahead, as none is left.
  const uint32_t made = renderer.TargetsMade();
  core.Render(false);
  ASSERT_EQ(renderer.TargetsMade(), made + 1);
  for (qor::GL::RenderTarget& target : held) renderer.KeepSpareTarget(std::move(target));
  size_t kept = 0;
  std::vector<qor::GL::RenderTarget> taken;
  while (renderer.HasSpareTarget()) {
    taken.push_back(renderer.TakeFrameTarget());
    ++kept;
  }
  EXPECT_EQ(kept, 3u);
  EXPECT_EQ(renderer.TargetsMade(), made + 1) << "each taken from the spares";
  qor::CObjMgr::GetInstance().RemoveEntities();
}

// A first save may come while the script still reads on, with no spare target made yet, and read its picture at
// once: the driver's pixel reads are prepared after the first frame presented, even then, without waiting for any
// drawing, and only once.
TEST_F(GameStateMgrTest, the_first_frame_prepares_the_picture_read_once_without_a_wait_while_a_script_reads_on) {
  StartMainParser();
  FreezeClock();
  // The checking mode's own copies and reads are not the frames' (it checks the rest of the suite's saves).
  const FrameCheckOff check_off;
  auto& renderer = dynamic_cast<qortests::CRenderMgr&>(qor::CRenderMgr::GetInstance());
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  qor::Parser& main_parser = qor::CParserMgr::GetInstance().MainParser();
  const qor::ParserState state_before = main_parser.getParserState();
  CreateRedUnderBlue();
  ASSERT_EQ(renderer.FramesDrawn(), 0u);
  ASSERT_FALSE(renderer.PictureReadPrepared());
  main_parser.setParserState(qor::ParserState::WAIT_CORE_UPDATE);
  const qor::GL::WaitCounts before = qor::GL::Waits();
  core.Render(true);
  EXPECT_TRUE(renderer.PictureReadPrepared()) << "after the first frame, the script reading on";
  EXPECT_EQ(qor::GL::Waits().Total(), before.Total()) << WaitsSince(before);
  EXPECT_TRUE(renderer.BoundFrameTarget()) << "the frame's target stays bound between frames";
  main_parser.setParserState(state_before);
  // The save that reads its picture at once (no spare) shows the scene as before.
  std::vector<qor::GL::RenderTarget> taken;
  while (renderer.HasSpareTarget()) taken.push_back(renderer.TakeFrameTarget());
  SaveStep();
  core.Render(true);
  CStreamLoadMgr::GetInstance().wait_for_background_writes();
  ExpectScreenshotColour(CoreMath::Colour::ValZero, CoreMath::Colour::ValZero, CoreMath::Colour::ValOne,
                         CoreMath::Colour::ValOne);
  core.Render(true);
  EXPECT_TRUE(renderer.PictureReadPrepared());
  EXPECT_EQ(qor::GL::Waits().pixel_reads, before.pixel_reads + 1) << "the save's read only, not a second prepare";
  RemovalStep();
  qor::CObjMgr::GetInstance().RemoveEntities();
}

// With no spare target left (a first save right after a first frame drawn while the script read on, or saves closer
// together than the steps that make one), a save makes no target in its line: a picture of the whole scene is drawn
// into the frame's own target and read at once (the next frame draws that target whole), and a frame on screen that
// is the picture is read at once. A picture that leaves an object out still gets a target of its own, and the
// frame's target keeps the frame.
TEST_F(GameStateMgrTest, save_without_a_spare_target_makes_none_in_its_line) {
  FreezeClock();
  auto& renderer = dynamic_cast<qortests::CRenderMgr&>(qor::CRenderMgr::GetInstance());
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  CreateRedUnderBlue();
  core.Render(true);
  struct Case {
    const char* label;
    const wchar_t* left_out;
    bool scene_changed;
    uint32_t targets_made;
    float red;
    float blue;
  };
  const Case cases[] = {
      {"the scene changed since the frame", L"no_such_object", true, 0, CoreMath::Colour::ValZero,
       CoreMath::Colour::ValOne},
      {"the frame on screen is the picture", L"no_such_object", false, 0, CoreMath::Colour::ValZero,
       CoreMath::Colour::ValOne},
      {"the blue one left out of the picture", L"obj_b", true, 1, CoreMath::Colour::ValOne, CoreMath::Colour::ValZero},
  };
  int hidden = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ParseInfo range;
    range.tokens = {L"", c.left_out};
    ASSERT_EQ(NCommands::Execute_noSaveSSRange(range), CommandResult::success);
    // Another red one under the two, seen by no pixel: the scene is no longer the frame's.
    if (c.scene_changed) {
      ParseInfo info;
      info.tokens = {L"", L"obj_hidden" + std::to_wstring(hidden++), L"/test_data/texture_5_r.png", L"0", L"0", L"0"};
      ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
    }
    std::vector<qor::GL::RenderTarget> taken;
    while (renderer.HasSpareTarget()) taken.push_back(renderer.TakeFrameTarget());
    const uint32_t made = renderer.TargetsMade();
    const corvane_check::Rgba before = corvane_check::ReadPixels(*renderer.GetFrameBuffer()).at(0, 0);
    SaveStep();
    EXPECT_EQ(renderer.TargetsMade(), made + c.targets_made) << "targets made in the save's line";
    if (c.targets_made > 0) {
      EXPECT_EQ(corvane_check::ReadPixels(*renderer.GetFrameBuffer()).at(0, 0), before)
          << "the frame's target, which the save left alone";
    }
    core.Render(true);
    CStreamLoadMgr::GetInstance().wait_for_background_writes();
    ExpectScreenshotColour(c.red, CoreMath::Colour::ValZero, c.blue, CoreMath::Colour::ValOne);
    EXPECT_EQ(corvane_check::ReadPixels(*renderer.GetFrameBuffer()).at(0, 0), (corvane_check::Rgba{0, 0, 255, 255}))
        << "the next frame";
  }
  RemovalStep();
  qor::CObjMgr::GetInstance().RemoveEntities();
}

// A save whose picture is still to be read back when the game changes under it (the render size changed, the slot
// loaded, the scene replaced) still writes the picture of the scene it saved.
TEST_F(GameStateMgrTest, save_met_half_done_by_a_change_writes_the_picture_it_took) {
  StartMainParser();
  struct Case {
    const char* label;
    std::function<void()> change;
  };
  const std::string stem = _test_savefile_path;
  const Case cases[] = {
      {"the render size changed", [] { ASSERT_TRUE(qor::CRenderMgr::GetInstance().Init(4, 2)); }},
      {"the slot loaded", [&stem] { ASSERT_TRUE(qor::CGameStateMgr::GetInstance().loadSaveData(stem)); }},
      {"the scene replaced", [] { qor::CObjMgr::GetInstance().RemoveEntities(); }},
  };
  for (const Case& c : cases) {
    for (const int frames_before : {2, 0}) {
      SCOPED_TRACE(::testing::Message() << c.label << ", " << frames_before << " frames before the save");
      ASSERT_TRUE(qor::CRenderMgr::GetInstance().Init(1, 1));
      CreateRedUnderBlue();
      for (int i = 0; i < frames_before; ++i) qor::CoreMgr::GetInstance().Render(true);
      SaveStep();
      c.change();
      // Red over everything from here on (a new object draws once when it is made).
      ParseInfo info;
      info.tokens = {L"", L"obj_r_top", L"/test_data/texture_5_r.png", L"0", L"0", L"2"};
      ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
      qor::CoreMgr::GetInstance().Render(true);
      qor::CoreMgr::GetInstance().Render(true);
      CStreamLoadMgr::GetInstance().wait_for_background_writes();
      ExpectScreenshotColour(CoreMath::Colour::ValZero, CoreMath::Colour::ValZero, CoreMath::Colour::ValOne,
                             CoreMath::Colour::ValOne);
      qor::CObjMgr::GetInstance().RemoveEntities();
    }
  }
  ASSERT_TRUE(qor::CRenderMgr::GetInstance().Init(1, 1));
  RemovalStep();
}

// The picture is the frame the player sees, pixel for pixel, whether it was the frame on screen or drawn for it.
TEST_F(GameStateMgrTest, save_picture_is_the_frame_pixel_for_pixel) {
  constexpr int kWidth = 12;
  constexpr int kHeight = 8;
  ASSERT_TRUE(qor::CRenderMgr::GetInstance().Init(kWidth, kHeight));
  qor::CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
  CreateRedUnderBlue();
  ParseInfo info;
  info.tokens = {L"", L"obj_r2", L"/test_data/texture_5_r.png", L"6", L"3", L"2"};
  ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  const std::optional<std::string> picture =
      streams.get_full_path(NHelper::s2ws(_test_savefile_path) + L".png", CStreamLoadMgr::GetPath::write_dir);
  ASSERT_TRUE(picture);
  for (const int frames_before : {0, 2}) {
    SCOPED_TRACE(::testing::Message() << frames_before << " frames before the save");
    for (int i = 0; i < frames_before; ++i) qor::CoreMgr::GetInstance().Render(true);
    ASSERT_TRUE(qor::CGameStateMgr::GetInstance().saveSaveData(_test_savefile_path, kWidth, kHeight));
    streams.wait_for_background_writes();
    qor::CoreMgr::GetInstance().Render(true);
    const corvane_check::Pixels frame = corvane_check::ReadPixels(*qor::CRenderMgr::GetInstance().GetFrameBuffer());
    int w = 0, h = 0, channels = 0;
    stbi_uc* png = stbi_load(picture->c_str(), &w, &h, &channels, 4);
    ASSERT_TRUE(png);
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    std::set<std::tuple<int, int, int, int>> colours;
    int differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The file's first row is the top of the picture.
        const stbi_uc* p = png + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
        colours.insert({p[0], p[1], p[2], p[3]});
        if (!(frame.atFromTop(x, y) == corvane_check::Rgba{p[0], p[1], p[2], p[3]})) ++differing;
      }
    stbi_image_free(png);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(colours.size(), 3u) << "black, red and blue";
  }
  qor::CCameraMgr::GetInstance().SetViewportSize({1, 1});
  ASSERT_TRUE(qor::CRenderMgr::GetInstance().Init(1, 1));
  RemovalStep();
}
