// Scripts played by the player as a player sees them, with frames that show nothing new left undrawn as the player
// leaves them: after each script has run a while, the frame on screen is read back and must be what a frame drawn in
// full shows now. The player starts once per process, so each script runs in a child process of its own.
#include <SDL.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "89.Misc/Helper.h"
#include "Code/00.Core/CoreTestHost.h"
#include "SDL/App.h"
#include "Utilities/PlayerRun.h"
#include "Utilities/SourceTree.h"
#include "Utilities/WaitScale.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayInChild;
using Clock = std::chrono::steady_clock;

fs::path SampleDir() { return corvane_check::SourceTreePath("sample"); }

// The player on a game of the sample's settings, commands and font whose only script is `script`, run one loop
// iteration at a time. Standard error goes to a file in the game folder.
class ScriptPlayer {
 public:
  explicit ScriptPlayer(const std::string& script)
      : _dir(fs::temp_directory_path() / ("corvane_frames_" + std::to_string(::getpid()))) {
    corvane_core_test::DestroyEveryManager();
    fs::remove_all(_dir);
    fs::create_directories(_dir / "Data" / "Scripts");
    fs::copy(SampleDir() / "settings.xml", _dir / "settings.xml");
    fs::copy(SampleDir() / "Config", _dir / "Config", fs::copy_options::recursive);
    fs::copy(SampleDir() / "Data" / "Fonts", _dir / "Data" / "Fonts", fs::copy_options::recursive);
    std::ofstream(_dir / "Data" / "Scripts" / "main.txt", std::ios::binary) << script;
    _player = std::make_unique<corvane_test::PlayerRun>(_dir);
  }
  ~ScriptPlayer() {
    _player.reset();
    std::error_code ignored;
    fs::remove_all(_dir, ignored);
  }
  ScriptPlayer(const ScriptPlayer&) = delete;
  ScriptPlayer& operator=(const ScriptPlayer&) = delete;

  bool Running() const { return !qor::CoreHelper::CoreVars().close_requested; }
  // Longer where the build runs slower (not where the machine is loaded): see corvane_test::BuildScale.
  void RunFor(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds * corvane_test::BuildScale());
    while (Clock::now() < end && Running()) _player->App().exec();
  }

 private:
  fs::path _dir;
  std::unique_ptr<corvane_test::PlayerRun> _player;
};

// The frame on screen (the player's off-screen frame, which the window shows scaled), top row first.
std::shared_ptr<qor::Texture> Shown() { return qor::CRenderMgr::GetInstance().GetScreenshot(); }

// The frame on screen and one drawn in full now, from the same state: the screen must not lag behind.
void ExpectShownIsCurrent(const char* what) {
  const std::shared_ptr<qor::Texture> shown = Shown();
  qor::CRenderMgr& renderer = qor::CRenderMgr::GetInstance();
  renderer.RequestFullFrame();
  renderer.Render();
  const std::shared_ptr<qor::Texture> full = Shown();
  ASSERT_TRUE(shown && full);
  ASSERT_EQ(shown->getSize().x, full->getSize().x);
  ASSERT_EQ(shown->getSize().y, full->getSize().y);
  int differing = 0;
  for (int y = 0; y < full->getSize().y; ++y)
    for (int x = 0; x < full->getSize().x; ++x)
      if (!(shown->getPixelColour({x, y}) == full->getPixelColour({x, y}))) ++differing;
  EXPECT_EQ(differing, 0) << what << ": the screen shows a frame older than the game's state";
}

// The reddest pixel in a rectangle of the frame on screen (white letters on black).
int MostRed(int left, int top, int width, int height) {
  const std::shared_ptr<qor::Texture> frame = Shown();
  int most = 0;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x)
      if (const auto colour = frame->getPixelColour({x, y})) most = std::max(most, static_cast<int>(colour->r));
  return most;
}

// White letters on black in a box at the top left of the 1280 x 720 screen.
const std::string kBox =
    "clearRGB 0 0 0\n"
    "textbox box 40 40 10 1000 300 sample_serif.otf 48\n"
    "useTextbox box\n";

// Text already read fades to the alpha `textReadAlpha` gives once more text follows it in the box; the fade runs
// to its end on screen, not only in the glyphs' state.
TEST(PlayerFrames, ReadTextFadesToItsEndOnScreen) {
  PlayInChild([] {
    ScriptPlayer player(kBox +
                        "textReadAlpha 100 500\n"
                        "\"AAAA\n"
                        "~wait textDisplayFin\n"
                        "-\"BBBB\n"
                        "~wait 600000\n");
    player.RunFor(2.0);
    const std::shared_ptr<qor::NTextbox> box =
        std::dynamic_pointer_cast<qor::NTextbox>(qor::CObjHelper::getObjWithName(L"box"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetState().text, L"AAAABBBB");
    // The four A's: white (255) faded to 100 of 255.
    const int red = MostRed(40, 40, 140, 80);
    EXPECT_GE(red, 90);
    EXPECT_LE(red, 110);
    ExpectShownIsCurrent("read text faded");
  });
}

// A dialogue line after lines whose markup is refused is shown, like any line.
TEST(PlayerFrames, ALineAfterRefusedLinesIsShown) {
  PlayInChild([] {
    ScriptPlayer player(kBox +
                        "\"before\n"
                        "\"neg <textSize -5>x</> tail\n"
                        "\"zero <textSize 0>x</> tail\n"
                        "\"esc line shown?\n"
                        "~wait 600000\n");
    player.RunFor(2.0);
    const std::shared_ptr<qor::NTextbox> box =
        std::dynamic_pointer_cast<qor::NTextbox>(qor::CObjHelper::getObjWithName(L"box"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetState().text, L"esc line shown?");
    EXPECT_GT(MostRed(40, 40, 1000, 300), 200);
    ExpectShownIsCurrent("line after refused lines");
  });
}

}  // namespace
