// The window's close is answered while a loop's passes hold the frames: a `forRun` of a hundred million passes and a
// `forRun` of Lua runs that each meet the Lua time limit, with a side script and a state loop running beside them,
// and with or without a "close_signal" event the game registered. The loop stays one frame of the game; the window
// does not wait for it. Each play runs in a child process of its own (the player's start-up runs once per process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"
#include "Utilities/WaitScale.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

struct LoopCase {
  const char* name;
  // The line that holds the frames; it sets `started` to 1 before its long part.
  const char* loop_line;
  bool close_event;
};

// Without the close answered during the loop, the first row closes after its 100,000,000 passes (half a minute and
// more) and the Lua rows after 200 runs of half a second each.
constexpr LoopCase kLoops[] = {
    {"nested forRun", "datavar started = 1\nforRun 1 10000 forRun 1 10000 var x += 1\n", false},
    {"forRun of Lua runs stopped at their limit",
     "datavar started = 1\nforRun 1 200 lua local i = 0 while true do i = i + 1 end\n", false},
    {"nested forRun, close_signal event", "datavar started = 1\nforRun 1 10000 forRun 1 10000 var x += 1\n", true},
};

void WriteGame(const fs::path& dir, const LoopCase& loop) {
  PlayDriver::WriteSmallGame(dir, "Close", "main.txt");
  PlayDriver::WritePicture(dir, "dot.png", 8, 8, [](int) { return std::array<uint8_t, 4>{0, 200, 255, 255}; });
  std::string main =
      "var x = 0\ndatavar started = 0\ncg dot dot.png 10 10 1\nstateLoop dot states.txt st_ run\n"
      "parallel_script side.txt\n";
  if (loop.close_event) main += "event close_signal after SystemLog \"asked to close\"\n";
  main += std::string("wait 100\n") + loop.loop_line + "SystemLog \"the loop ended\"\nwait 1000000\n";
  std::ofstream(dir / "Data" / "Scripts" / "main.txt") << main;
  std::ofstream(dir / "Data" / "Scripts" / "side.txt") << "var s = 0\nbookmark lp\nvar s += 1\nwait 10\njump lp\n";
  std::ofstream(dir / "Data" / "Scripts" / "states.txt") << "bookmark st_run\nmove2 dot 1 0\n";
}

fs::path GameDir(pid_t check_process) { return PlayDriver::SharedGameDir("corvane_close_during_loop", check_process); }

TEST(PlayerCloseDuringLoop, TheWindowsCloseEndsTheGameWhileALoopHoldsTheFrames) {
  for (const LoopCase& loop : kLoops) {
    SCOPED_TRACE(loop.name);
    corvane_test::PlayInChild([&loop] {
      const fs::path dir = GameDir(::getppid());
      fs::remove_all(dir);
      WriteGame(dir, loop);
      PlayDriver player(dir);
      ASSERT_TRUE(player.RunUntil([] { return PlayDriver::Number(L"started") == 1; })) << player.Stderr();
      player.RunFor(0.3);
      ASSERT_TRUE(PlayDriver::Running());
      const auto closed_at = std::chrono::steady_clock::now();
      player.CloseWindow();
      const bool closed = player.RunUntil([] { return !PlayDriver::Running(); }, 10.0);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed_at).count();
      EXPECT_TRUE(closed) << "the close was not answered within " << seconds << " s";
      const std::string log = player.Quit();
      EXPECT_EQ(log.find("the loop ended"), std::string::npos) << "the close waited for the loop";
      // A close that meets a frame the loop holds ends the game without asking its scripts. The script's close
      // event may still have run for a close that came first between two such frames (on a loaded machine the
      // window's close arrives as more than one event); the game ends all the same.
      EXPECT_NE(log.find("the game closes without asking its scripts"), std::string::npos);
    });
  }
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

}  // namespace
