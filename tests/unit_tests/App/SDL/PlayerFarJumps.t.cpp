// A jump to the last of a million bookmarks holds no frame for a second, whichever line makes it: `jump`,
// `finaljump`, a jump into the same file by name, a button's line and a key's line, each the first jump of its play,
// with a side script and a state loop running. Each play runs in a child process of its own.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"
#include "Utilities/WaitScale.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

constexpr int kBookmarks = 1'000'000;

enum class Trigger { none, click, key };

struct JumpCase {
  const char* name;
  const char* line;  // the line that jumps to the last bookmark, or sets up what does
  Trigger trigger;
};

// Before the bookmarks were found by a table built in one cheap pass, the first jump scanned the script line by
// line with a table of copied lines: 1.2 s and more for these million bookmarks.
constexpr JumpCase kJumps[] = {
    {"jump", "jump b999999\n", Trigger::none},
    {"finaljump", "finaljump b999999\n", Trigger::none},
    {"jump into the same file by name", "jump main.txt b999999\n", Trigger::none},
    {"button's line", "button bt bt.png bt.png bt.png 16 8 5 jump b999999\nwait 1000000\n", Trigger::click},
    {"key's line", "keyDown f2 jump b999999\nwait 1000000\n", Trigger::key},
};

fs::path GameDir(pid_t check_process) { return PlayDriver::SharedGameDir("corvane_far_jumps", check_process); }

void WriteGame(const fs::path& dir, const JumpCase& jump) {
  PlayDriver::WriteSmallGame(dir, "Jumps", "main.txt");
  PlayDriver::WritePicture(dir, "bt.png", 32, 16, [](int) { return std::array<uint8_t, 4>{255, 255, 255, 255}; });
  PlayDriver::WritePicture(dir, "dot.png", 8, 8, [](int) { return std::array<uint8_t, 4>{0, 200, 255, 255}; });
  std::ofstream main(dir / "Data" / "Scripts" / "main.txt");
  main << "datavar jumped = 0\ncg dot dot.png 10 10 1\nstateLoop dot states.txt st_ run\nparallel_script side.txt\n"
          "wait 200\ndatavar ready = 1\n"
       << jump.line << "SystemLog \"did not jump\"\nwait 1000000\n";
  for (int i = 0; i < kBookmarks; ++i) main << "bookmark b" << i << "\n";
  main << "datavar jumped = 1\nwait 1000000\n";
  std::ofstream(dir / "Data" / "Scripts" / "side.txt") << "var s = 0\nbookmark lp\nvar s += 1\nwait 10\njump lp\n";
  std::ofstream(dir / "Data" / "Scripts" / "states.txt") << "bookmark st_run\nmove2 dot 1 0\n";
}

TEST(PlayerFarJumps, AJumpToTheLastOfAMillionBookmarksHoldsNoFrameForASecond) {
  for (const JumpCase& jump : kJumps) {
    SCOPED_TRACE(jump.name);
    corvane_test::PlayInChild([&jump] {
      const fs::path dir = GameDir(::getppid());
      fs::remove_all(dir);
      WriteGame(dir, jump);
      PlayDriver player(dir);
      double slowest = 0;
      const auto timed = [&slowest](const std::function<void()>& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      };
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      const auto run_until = [&](const std::function<bool()>& done) {
        while (!done() && PlayDriver::Running() && std::chrono::steady_clock::now() < end)
          timed([&player] { player.Frame(); });
      };
      // The jump may come in the frame that sets `ready`: every frame is timed.
      run_until([] { return PlayDriver::Number(L"ready") == 1; });
      if (jump.trigger == Trigger::click) {
        run_until([] { return PlayDriver::Find(L"bt") != nullptr; });
        timed([&player] { player.ClickAt(PlayDriver::CentreOf(L"bt")); });
      } else if (jump.trigger == Trigger::key) {
        timed([&player] { player.Key(SDLK_F2); });
      }
      run_until([] { return PlayDriver::Number(L"jumped") == 1; });
      EXPECT_EQ(PlayDriver::Number(L"jumped"), 1) << player.Stderr();
      EXPECT_LT(slowest, 1.0 * corvane_test::WaitScale()) << "the jump's frame";
    });
  }
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

}  // namespace
