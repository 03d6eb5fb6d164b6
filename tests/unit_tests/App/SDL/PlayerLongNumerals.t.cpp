// Lua that reads a text of 40,000,001 characters as a number again and again (arithmetic on it, a bitwise operator,
// a `for` loop's bounds, library functions' number arguments, in a coroutine made before the text) is stopped at the
// Lua time limit within a frame of under a second, and the game goes on, with a side script and a state loop running.
// The play runs in a child process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

// Each conversion of the text takes some 20 ms; the count hook used to fire only every hundred instructions, so a
// loop of them ran two seconds and more past the limit. A stopped run starts the Lua state afresh: each run makes its
// texts.
#define CORVANE_NUMERAL "local s = string.rep('1', 40000001) local x = 0 "
constexpr const char* kRuns[] = {
    CORVANE_NUMERAL "for i = 1, 1e9 do x = s + s end",
    CORVANE_NUMERAL "for i = 1, 1e9 do x = -s end",
    CORVANE_NUMERAL "for i = 1, 1e9 do pcall(function() return s & 1 end) end",
    CORVANE_NUMERAL "for i = 1, 1e9 do for j = s, s do end end",
    CORVANE_NUMERAL "for i = 1, 1e9 do x = math.max(s, s, s, s, s, s, s, s) end",
    CORVANE_NUMERAL "for i = 1, 1e9 do x = tonumber(s) end",
    // A text that is no numeral is read to its end before the arithmetic fails.
    "local a = string.rep('a', 40000001) for i = 1, 1e9 do pcall(function() return a + a end) end",
    // A coroutine made before the text runs on the step it was made with until the resume gives it a new one.
    "local s local co = coroutine.create(function() for i = 1, 1e9 do local x = s + s end end) "
    "s = string.rep('1', 40000001) "
    "coroutine.resume(co)",
};
#undef CORVANE_NUMERAL

fs::path GameDir(pid_t check_process) { return PlayDriver::SharedGameDir("corvane_long_numerals", check_process); }

void WriteGame(const fs::path& dir) {
  PlayDriver::WriteSmallGame(dir, "Numerals", "main.txt");
  PlayDriver::WritePicture(dir, "dot.png", 8, 8, [](int) { return std::array<uint8_t, 4>{0, 200, 255, 255}; });
  std::string main = "cg dot dot.png 10 10 1\nstateLoop dot states.txt st_ run\nparallel_script side.txt\nwait 100\n";
  int row = 0;
  for (const char* run : kRuns)
    main += std::string("lua ") + run + "\nSystemLog \"run " + std::to_string(++row) + " over\"\n";
  main += "datavar done = 1\nwait 1000000\n";
  std::ofstream(dir / "Data" / "Scripts" / "main.txt") << main;
  std::ofstream(dir / "Data" / "Scripts" / "side.txt") << "var s = 0\nbookmark lp\nvar s += 1\nwait 10\njump lp\n";
  std::ofstream(dir / "Data" / "Scripts" / "states.txt") << "bookmark st_run\nmove2 dot 1 0\n";
}

TEST(PlayerLongNumerals, LuaReadingALongTextAsANumberIsStoppedWithinItsFrame) {
  corvane_test::PlayInChild([] {
    const fs::path dir = GameDir(::getppid());
    fs::remove_all(dir);
    WriteGame(dir);
    PlayDriver player(dir);
    double slowest = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (PlayDriver::Number(L"done") != 1 && PlayDriver::Running() && std::chrono::steady_clock::now() < end) {
      const auto start = std::chrono::steady_clock::now();
      player.Frame();
      slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    EXPECT_EQ(PlayDriver::Number(L"done"), 1);
    EXPECT_LT(slowest, 1.0 * corvane_test::WaitScale()) << "the slowest frame";
    const std::string log = player.Quit();
    for (size_t row = 1; row <= std::size(kRuns); ++row) {
      SCOPED_TRACE(kRuns[row - 1]);
      EXPECT_NE(log.find("run " + std::to_string(row) + " over"), std::string::npos);
    }
    // Every run meets the limit and is stopped.
    size_t stops = 0;
    for (size_t at = log.find("ran too long and was stopped"); at != std::string::npos;
         at = log.find("ran too long and was stopped", at + 1))
      ++stops;
    EXPECT_GE(stops, std::size(kRuns));
  });
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

}  // namespace
