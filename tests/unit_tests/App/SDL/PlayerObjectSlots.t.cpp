// A slot saved by one start of the player and loaded by the next shows its objects as they were saved: a sprite
// whose animation was defined again after it was made keeps its own frames, and an image cross-fade goes on from
// where it was. Each start runs in a child process of its own (the player's start-up runs once per process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "SDL/App.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"

namespace {

namespace fs = std::filesystem;

using corvane_test::PlayDriver;

// The game: two 8 x 8 cells per sheet (red | green, blue | yellow) and two plain 8 x 8 pictures.
void WriteGame(const fs::path& dir, const char* initial_script) {
  PlayDriver::WriteSmallGame(dir, "Slots", initial_script);
  using Px = std::array<uint8_t, 4>;
  PlayDriver::WritePicture(dir, "sheetA.png", 16, 8, [](int x) {
    return x < 8 ? Px{255, 0, 0, 255} : Px{0, 255, 0, 255};
  });
  PlayDriver::WritePicture(dir, "sheetB.png", 16, 8, [](int x) {
    return x < 8 ? Px{0, 0, 255, 255} : Px{255, 255, 0, 255};
  });
  PlayDriver::WritePicture(dir, "red.png", 8, 8, [](int) { return Px{255, 0, 0, 255}; });
  PlayDriver::WritePicture(dir, "blue.png", 8, 8, [](int) { return Px{0, 0, 255, 255}; });
  std::ofstream(dir / "Data" / "Scripts" / "start.txt")
      << "animationSheet X 1 sheetA.png 8 8 0 0 horizontal 2 100000 0\n"
         "cg s1 X 0 0 3\n"
         "animationSheet X 1 sheetB.png 8 8 0 0 horizontal 2 100000 0\n"
         "cg s2 X 16 0 3\n"
         "cg s3 red.png 32 0 3\n"
         "image s3 blue.png 20000\n"
         "wait 1000\n"
         "save 1 32 18\n"
         "wait 1000000\n";
  std::ofstream(dir / "Data" / "Scripts" / "load.txt") << "load 1\nwait 1000000\n";
}

// The player on the folder, one loop iteration per frame, and the sprites it shows.
class Player : public PlayDriver {
 public:
  using PlayDriver::PlayDriver;
  static const qor::CSpriteAnimationCtrl* Sprite(const wchar_t* name) {
    const std::shared_ptr<qor::NObj> obj = Find(name);
    return obj ? obj->GetAbstractState().FindComponent<qor::CSpriteAnimationCtrl>() : nullptr;
  }
};

bool IsRed(const CoreMath::Colour& c) { return c.r > 200 && c.g < 50 && c.b < 50; }
bool IsBlue(const CoreMath::Colour& c) { return c.r < 50 && c.g < 50 && c.b > 200; }

fs::path GameDir(pid_t check_process) { return PlayDriver::SharedGameDir("corvane_object_slots", check_process); }

TEST(PlayerObjectSlots, ASlotLoadedByTheNextStartShowsItsSpritesAndCrossFadeAsSaved) {
  corvane_test::PlayInChild([] {
    const fs::path dir = GameDir(::getppid());
    fs::remove_all(dir);
    WriteGame(dir, "start.txt");
    Player player(dir);
    ASSERT_TRUE(player.RunUntil([&dir] { return fs::exists(dir / "SaveData" / "saveslot1.png"); }));
    player.RunUntil([] { return false; }, 0.3);
    EXPECT_TRUE(IsRed(Player::Pixel(4, 4)));
    EXPECT_TRUE(IsBlue(Player::Pixel(20, 4)));
    const qor::CSpriteAnimationCtrl* fading = Player::Sprite(L"s3");
    ASSERT_TRUE(fading);
    EXPECT_TRUE(fading->IsImageTransition());
    EXPECT_LT(fading->GetImageTransitionFraction(), 0.5f);
    player.Quit();
  });
  corvane_test::PlayInChild([] {
    const fs::path dir = GameDir(::getppid());
    ASSERT_TRUE(fs::exists(dir / "SaveData")) << "the last start left no game folder";
    WriteGame(dir, "load.txt");
    Player player(dir);
    ASSERT_TRUE(player.RunUntil([] { return Player::Find(L"s1") && Player::Find(L"s3"); }));
    player.RunUntil([] { return false; }, 0.3);
    // s1 plays the frames it was made with (sheetA), not the later definition's.
    EXPECT_TRUE(IsRed(Player::Pixel(4, 4)));
    EXPECT_TRUE(IsBlue(Player::Pixel(20, 4)));
    ASSERT_TRUE(Player::Sprite(L"s1"));
    EXPECT_EQ(Player::Sprite(L"s1")->GetTexture()->getFilepathFromQorRoot(), L"/Images/sheetA.png");
    // The cross-fade goes on from where it was saved, far from its end.
    const qor::CSpriteAnimationCtrl* fading = Player::Sprite(L"s3");
    ASSERT_TRUE(fading);
    EXPECT_TRUE(fading->IsImageTransition());
    EXPECT_LT(fading->GetImageTransitionFraction(), 0.5f);
    const CoreMath::Colour mid = Player::Pixel(36, 4);
    EXPECT_GT(mid.r, mid.b) << "mostly the picture it fades from";
    player.Quit();
  });
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

}  // namespace
