// A slot saved by one start of the player and loaded by the next shows its objects as they were saved: a sprite
// whose animation was defined again after it was made keeps its own frames, and an image cross-fade goes on from
// where it was. Each start runs in a child process of its own (the player's start-up runs once per process).
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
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
#include "Code/00.Core/CoreTestHost.h"
#include "Code/88.Managers/ResourceMgrs/TextureMgr/ImageFiles.h"
#include "SDL/App.h"
#include "Utilities/PlayerRun.h"
#include "Utilities/SourceTree.h"
#include "Utilities/WaitScale.h"

namespace {

namespace fs = std::filesystem;

// The game: two 8 x 8 cells per sheet (red | green, blue | yellow) and two plain 8 x 8 pictures.
void WriteGame(const fs::path& dir, const char* initial_script) {
  fs::create_directories(dir / "Data" / "Scripts");
  fs::create_directories(dir / "Data" / "Images");
  fs::create_directories(dir / "Config");
  std::ofstream(dir / "settings.xml")
      << R"(<Ferrowin><Settings writeDirectoryType="0" NovelTitle="Slots" InitialScript=")" << initial_script
      << R"(" CommandFile="commands.xml" Width="64" Height="32" disallowPopups="true"/><GameSettings/></Ferrowin>)";
  // The sample's command file: the words of the command options (`horizontal` ...).
  fs::copy_file(corvane_check::SourceTreePath("sample") / "Config" / "commands.xml", dir / "Config" / "commands.xml",
                fs::copy_options::overwrite_existing);
  const auto picture = [&dir](const char* name, int w, const std::function<std::vector<uint8_t>(int)>& pixel) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < w; ++x) {
        const std::vector<uint8_t> p = pixel(x);
        bytes.insert(bytes.end(), p.begin(), p.end());
      }
    std::ofstream(dir / "Data" / "Images" / name, std::ios::binary) << texture_checks::Png(w, 8, 4, bytes);
  };
  using Px = std::vector<uint8_t>;
  picture("sheetA.png", 16, [](int x) { return x < 8 ? Px{255, 0, 0, 255} : Px{0, 255, 0, 255}; });
  picture("sheetB.png", 16, [](int x) { return x < 8 ? Px{0, 0, 255, 255} : Px{255, 255, 0, 255}; });
  picture("red.png", 8, [](int) { return Px{255, 0, 0, 255}; });
  picture("blue.png", 8, [](int) { return Px{0, 0, 255, 255}; });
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

// The player on the folder, one loop iteration per frame.
class Player {
 public:
  explicit Player(const fs::path& dir) {
    corvane_core_test::DestroyEveryManager();
    _run = std::make_unique<corvane_test::PlayerRun>(dir);
  }
  bool Running() const { return !qor::CoreHelper::CoreVars().close_requested; }
  bool RunUntil(const std::function<bool()>& done, double seconds = 15.0) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * corvane_test::WaitScale());
    while (std::chrono::steady_clock::now() < end && Running()) {
      if (done()) return true;
      _run->App().exec();
    }
    return done();
  }
  void Quit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    RunUntil([] { return false; }, 5.0);
  }
  static std::shared_ptr<qor::NObj> Find(const wchar_t* name) {
    return qor::CObjMgr::Exists() ? qor::CObjHelper::getObjWithName(name) : nullptr;
  }
  // The last frame drawn, in game pixels from the top-left corner.
  static CoreMath::Colour Pixel(int x, int y) {
    const std::shared_ptr<qor::Texture> frame = qor::CRenderMgr::GetInstance().GetScreenshot();
    const CoreMath::Colour none{0, 0, 0, 0};
    return frame ? frame->getPixelColour({x, y}).value_or(none) : none;
  }
  static const qor::CSpriteAnimationCtrl* Sprite(const wchar_t* name) {
    const std::shared_ptr<qor::NObj> obj = Find(name);
    return obj ? obj->GetAbstractState().FindComponent<qor::CSpriteAnimationCtrl>() : nullptr;
  }

 private:
  std::unique_ptr<corvane_test::PlayerRun> _run;
};

bool IsRed(const CoreMath::Colour& c) { return c.r > 200 && c.g < 50 && c.b < 50; }
bool IsBlue(const CoreMath::Colour& c) { return c.r < 50 && c.g < 50 && c.b > 200; }

// The game folder of this check: named for the check process, the parent of each start's child process.
fs::path GameDir(pid_t check_process) {
  return fs::temp_directory_path() / ("corvane_object_slots_" + std::to_string(check_process));
}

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
