// A game saved by one start of the player and loaded by the next resumes the same game: objects that name a
// script's or a global variable come back, one that cannot be rebuilt is left out while the rest loads, a button
// held pressed stays pressed without running its command again, and a whole-screen wipe goes on from where it
// was. Each start runs in a child process of its own (the player's start-up runs once per process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "90.Utility/GL/Framebuffer.h"
#include "SDL/App.h"
#include "Utilities/PixelReadback.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"

namespace {

namespace fs = std::filesystem;

using corvane_test::PlayDriver;
using Scripts = std::map<std::string, std::string>;

// A game of 64 x 32 pixels: plain pictures red, blue and green (8 x 8), red and blue ones of the whole screen, a
// 4 x 4 yellow knob, and a wipe picture that is dark on its left half and light on its right (a wipe turns the
// left half first).
void WriteGame(const fs::path& dir, const char* initial_script, const Scripts& scripts) {
  PlayDriver::WriteSmallGame(dir, "Saved", initial_script);
  using Px = std::array<uint8_t, 4>;
  PlayDriver::WritePicture(dir, "red.png", 8, 8, [](int) { return Px{255, 0, 0, 255}; });
  PlayDriver::WritePicture(dir, "blue.png", 8, 8, [](int) { return Px{0, 0, 255, 255}; });
  PlayDriver::WritePicture(dir, "green.png", 8, 8, [](int) { return Px{0, 255, 0, 255}; });
  PlayDriver::WritePicture(dir, "knob.png", 4, 4, [](int) { return Px{255, 255, 0, 255}; });
  PlayDriver::WritePicture(dir, "red_screen.png", 64, 32, [](int) { return Px{255, 0, 0, 255}; });
  PlayDriver::WritePicture(dir, "blue_screen.png", 64, 32, [](int) { return Px{0, 0, 255, 255}; });
  PlayDriver::WritePicture(dir, "wipe.png", 64, 32, [](int x) {
    return x < 32 ? Px{20, 20, 20, 255} : Px{235, 235, 235, 255};
  });
  for (const auto& [name, text] : scripts) std::ofstream(dir / "Data" / "Scripts" / name) << text;
}

// The render manager's window framebuffer, reached as a check version of the manager reaches it.
struct WindowOf : qor::CRenderMgr {
  static std::shared_ptr<qor::GL::Framebuffer> qor::CRenderMgr::*Member() { return &WindowOf::_window_framebuffer; }
};

// The player on the folder, one loop iteration per frame, and the frame as the window shows it.
class Player : public PlayDriver {
 public:
  using PlayDriver::PlayDriver;
  // The frame as the window shows it (through a screen-wide wipe), drawn now from the game's state into a target
  // of the window's size in the window's place (the off-screen driver's own window reads back black).
  static corvane_check::Pixels Window() {
    qor::CRenderMgr& renderer = qor::CRenderMgr::GetInstance();
    const corvane_check::OffscreenTarget window(64, 32);
    std::shared_ptr<qor::GL::Framebuffer>& presented = renderer.*WindowOf::Member();
    const std::shared_ptr<qor::GL::Framebuffer> own = std::exchange(presented, window.framebuffer);
    renderer.RequestFullFrame();
    renderer.Render();
    presented = own;
    return window.read();
  }
};

bool IsRed(const CoreMath::Colour& c) { return c.r > 200 && c.g < 50 && c.b < 50; }
bool IsBlue(const CoreMath::Colour& c) { return c.r < 50 && c.g < 50 && c.b > 200; }
bool IsYellow(const CoreMath::Colour& c) { return c.r > 200 && c.g > 200 && c.b < 50; }
bool IsRed(const corvane_check::Rgba& c) { return c.r > 200 && c.g < 50 && c.b < 50; }
bool IsDark(const corvane_check::Rgba& c) { return c.r < 50 && c.g < 50 && c.b < 50; }

fs::path GameDir(const char* check, pid_t check_process) {
  return PlayDriver::SharedGameDir("corvane_saved_games_" + std::string(check), check_process);
}

const char* const kLoadScript = "load 1\nwait 1000000\n";

// Sliders on a script's own variable and on a global variable come back in the next start, with their knobs where
// the values put them; a picture removed since the save leaves out only the sprite that showed it.
TEST(PlayerSavedGames, ObjectsNamingVariablesComeBackAndOneThatCannotBeRebuiltIsLeftOut) {
  const Scripts scripts = {
      {"start.txt",
       "var tv = 50\n"
       "globalvar gv = 100\n"
       "trackbar tb knob.png knob.png knob.png 8 4 5 horizontal 40 tv 0 100\n"
       "trackbar tg knob.png knob.png knob.png 8 28 5 horizontal 40 gv 0 100\n"
       "cg kept red.png 0 12 3\n"
       "cg gone green.png 16 12 3\n"
       "cg under_gone blue.png 0 0 3\n"
       "parentChild gone under_gone\n"
       "wait 300\n"
       "save 1 32 18\n"
       "wait 1000000\n"},
      {"load.txt", kLoadScript},
  };
  const auto check_scene = [] {
    // The knob of tv (50 of 0..100 over 40 pixels from x 8) stands near x 28, the one of gv at the end, x 48.
    EXPECT_TRUE(IsYellow(Player::Pixel(28, 4)));
    EXPECT_FALSE(IsYellow(Player::Pixel(10, 4)));
    EXPECT_TRUE(IsYellow(Player::Pixel(48, 28)));
    EXPECT_TRUE(IsRed(Player::Pixel(4, 16)));
  };
  corvane_test::PlayInChild([&] {
    const fs::path dir = GameDir("objects", ::getppid());
    fs::remove_all(dir);
    WriteGame(dir, "start.txt", scripts);
    Player player(dir);
    ASSERT_TRUE(player.RunUntil([&dir] { return fs::exists(dir / "SaveData" / "saveslot1.png"); }));
    player.RunFrames(3);
    check_scene();
    player.Quit();
  });
  // The next start finds the sliders' variables: the saved script's and the global file's.
  corvane_test::PlayInChild([&] {
    const fs::path dir = GameDir("objects", ::getppid());
    ASSERT_TRUE(fs::exists(dir / "SaveData")) << "the last start left no game folder";
    WriteGame(dir, "load.txt", scripts);
    Player player(dir);
    ASSERT_TRUE(player.RunUntil([] { return Player::Find(L"kept") && IsRed(Player::Pixel(4, 16)); }));
    player.RunFrames(3);
    for (const wchar_t* name : {L"tb", L"tg", L"gone", L"under_gone"}) EXPECT_TRUE(Player::Find(name)) << name;
    check_scene();
    const std::string log = player.Quit();
    EXPECT_EQ(log.find("is not loaded"), std::string::npos) << log;
    EXPECT_EQ(log.find("var_val"), std::string::npos) << log;
  });
  // One start later a picture is gone: its sprite is left out with what hangs under it, the rest loads.
  corvane_test::PlayInChild([&] {
    const fs::path dir = GameDir("objects", ::getppid());
    ASSERT_TRUE(fs::exists(dir / "SaveData")) << "the last start left no game folder";
    WriteGame(dir, "load.txt", scripts);
    fs::remove(dir / "Data" / "Images" / "green.png");
    Player player(dir);
    ASSERT_TRUE(player.RunUntil([] { return Player::Find(L"kept") && IsRed(Player::Pixel(4, 16)); }));
    player.RunFrames(3);
    EXPECT_TRUE(Player::Find(L"tb"));
    EXPECT_TRUE(Player::Find(L"tg"));
    EXPECT_FALSE(Player::Find(L"gone"));
    EXPECT_FALSE(Player::Find(L"under_gone")) << "left out with the object it hangs under";
    check_scene();
    const std::string log = player.Quit();
    EXPECT_NE(log.find("saved object 'gone' cannot be rebuilt: it is left out"), std::string::npos) << log;
    EXPECT_EQ(log.find("is not loaded"), std::string::npos) << log;
  });
  std::error_code ignored;
  fs::remove_all(GameDir("objects", ::getpid()), ignored);
}

// A button forced pressed ran its command once; the next start's load shows it pressed, as it was saved, and does
// not press it again.
TEST(PlayerSavedGames, AButtonForcedPressedIsNotPressedAgainByALoad) {
  const Scripts scripts = {
      {"start.txt",
       "parallel_script side.txt\n"
       "datavar presses = 0\n"
       "button b red.png red.png blue.png 40 8 3 datavar presses += 1\n"
       "touchStateForce b 2\n"
       "wait 300\n"
       "save 1 32 18\n"
       "wait 1000000\n"},
      {"side.txt", "bookmark lp\nwait 50\njump lp\n"},
      {"load.txt", kLoadScript},
  };
  corvane_test::PlayInChild([&] {
    const fs::path dir = GameDir("button", ::getppid());
    fs::remove_all(dir);
    WriteGame(dir, "start.txt", scripts);
    Player player(dir);
    ASSERT_TRUE(player.RunUntil([&dir] { return fs::exists(dir / "SaveData" / "saveslot1.png"); }));
    player.RunFrames(3);
    EXPECT_EQ(Player::Number(L"presses"), 1.0);
    EXPECT_TRUE(IsBlue(Player::Pixel(44, 12)));
    player.Quit();
  });
  corvane_test::PlayInChild([&] {
    const fs::path dir = GameDir("button", ::getppid());
    ASSERT_TRUE(fs::exists(dir / "SaveData")) << "the last start left no game folder";
    WriteGame(dir, "load.txt", scripts);
    Player player(dir);
    ASSERT_TRUE(player.RunUntil([] { return Player::Find(L"b") != nullptr; }));
    player.RunFrames(10);
    EXPECT_EQ(Player::Number(L"presses"), 1.0) << "the load pressed the button again";
    EXPECT_TRUE(IsBlue(Player::Pixel(44, 12))) << "the button shows its idle picture";
    player.Quit();
  });
  std::error_code ignored;
  fs::remove_all(GameDir("button", ::getpid()), ignored);
}

// A wipe into the scene saved a third of its way: the next start's load shows it going on from there (the left
// half shown, the right still hidden), and the script that waits for it reads on when it ends.
TEST(PlayerSavedGames, AScreenWideWipeSavedMidwayGoesOnAfterTheLoad) {
  const Scripts scripts = {
      {"start.txt",
       "parallel_script side.txt\n"
       "cg scene red_screen.png 0 0 3\n"
       "timer ts 1000 save 1 32 18\n"
       "screenIn 4000 wipe.png 0.1\n"
       "SystemLog \"AFTER screenIn\"\n"
       "datavar after = 1\n"
       "wait 1000000\n"},
      {"side.txt", "bookmark lp\nwait 50\njump lp\n"},
      {"load.txt", kLoadScript},
  };
  corvane_test::PlayInChild([&] {
    const fs::path dir = GameDir("wipe_in", ::getppid());
    fs::remove_all(dir);
    WriteGame(dir, "start.txt", scripts);
    Player player(dir);
    ASSERT_TRUE(player.RunUntil([&dir] { return fs::exists(dir / "SaveData" / "saveslot1.png"); }));
    player.Quit();
  });
  corvane_test::PlayInChild([&] {
    const fs::path dir = GameDir("wipe_in", ::getppid());
    ASSERT_TRUE(fs::exists(dir / "SaveData")) << "the last start left no game folder";
    WriteGame(dir, "load.txt", scripts);
    Player player(dir);
    // The scene is drawn (its picture up) in the frame the window shows through the wipe.
    ASSERT_TRUE(player.RunUntil([] { return Player::Find(L"scene") && IsRed(Player::Pixel(56, 16)); }));
    const corvane_check::Pixels shown = Player::Window();
    EXPECT_TRUE(IsRed(shown.atFromTop(8, 16))) << shown.atFromTop(8, 16);
    EXPECT_TRUE(IsDark(shown.atFromTop(56, 16))) << "the wipe shows the picture whole: " << shown.atFromTop(56, 16);
    EXPECT_NE(Player::Number(L"after"), 1.0);
    ASSERT_TRUE(player.RunUntil([] { return Player::Number(L"after") == 1.0; })) << "the script waits for ever";
    player.RunFrames(3);
    const corvane_check::Pixels after = Player::Window();
    EXPECT_TRUE(IsRed(after.atFromTop(8, 16)));
    EXPECT_TRUE(IsRed(after.atFromTop(56, 16)));
    const std::string log = player.Quit();
    EXPECT_NE(log.find("AFTER screenIn"), std::string::npos) << log;
  });
  std::error_code ignored;
  fs::remove_all(GameDir("wipe_in", ::getpid()), ignored);
}

// A load asked for by a side script during a wipe out of the running game ends that wipe: the loaded scene is
// shown whole, and the wipe's end does not clear it later.
TEST(PlayerSavedGames, ALoadEndsTheWipeOfTheGameItReplaces) {
  const Scripts scripts = {
      {"start.txt",
       "cg scene red_screen.png 0 0 3\n"
       "wait 200\n"
       "save 1 32 18\n"
       "wait 2500\n"
       "datavar waited = 1\n"
       "wait 1000000\n"},
      {"wipe.txt",
       "cg other blue_screen.png 0 0 3\n"
       "parallel_script side.txt\n"
       "screenOut 3000 wipe.png 0.1\n"
       "wait 1000000\n"},
      {"side.txt", "wait 1000\nload 1\nwait 1000000\n"},
  };
  corvane_test::PlayInChild([&] {
    const fs::path dir = GameDir("wipe_out", ::getppid());
    fs::remove_all(dir);
    WriteGame(dir, "start.txt", scripts);
    Player player(dir);
    ASSERT_TRUE(player.RunUntil([&dir] { return fs::exists(dir / "SaveData" / "saveslot1.png"); }));
    player.Quit();
  });
  corvane_test::PlayInChild([&] {
    const fs::path dir = GameDir("wipe_out", ::getppid());
    ASSERT_TRUE(fs::exists(dir / "SaveData")) << "the last start left no game folder";
    WriteGame(dir, "wipe.txt", scripts);
    Player player(dir);
    ASSERT_TRUE(player.RunUntil([] { return Player::Find(L"scene") && IsRed(Player::Pixel(56, 16)); }));
    const corvane_check::Pixels shown = Player::Window();
    EXPECT_TRUE(IsRed(shown.atFromTop(8, 16)));
    EXPECT_TRUE(IsRed(shown.atFromTop(56, 16))) << shown.atFromTop(56, 16);
    // The loaded script waits past the time the replaced wipe would have ended.
    ASSERT_TRUE(player.RunUntil([] { return Player::Number(L"waited") == 1.0; }));
    player.RunFrames(2);
    EXPECT_TRUE(Player::Find(L"scene")) << "the replaced game's wipe cleared the loaded scene";
    const corvane_check::Pixels later = Player::Window();
    EXPECT_TRUE(IsRed(later.atFromTop(8, 16)));
    EXPECT_TRUE(IsRed(later.atFromTop(56, 16)));
    player.Quit();
  });
  std::error_code ignored;
  fs::remove_all(GameDir("wipe_out", ::getpid()), ignored);
}

}  // namespace
