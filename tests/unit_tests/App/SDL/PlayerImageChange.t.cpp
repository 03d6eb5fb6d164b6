// A character's picture changed by `image` in the player, while a side script writes a counter every frame and a
// state loop walks another sprite: a change that is refused (a picture of another size, at once or over time, or a
// picture that is missing) leaves the character as it was on the screen, and the next change to a picture of its
// own size is shown. The player starts once per process, so the play runs in a child process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"
#include "Utilities/WaitScale.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

using Rgb = std::array<uint8_t, 4>;
constexpr Rgb kRed{230, 20, 20, 255};
constexpr Rgb kBlue{20, 20, 230, 255};
constexpr Rgb kYellow{230, 230, 20, 255};

// Each step of the story: the line that changes Mira's picture, and the colour her centre shows after it.
struct Step {
  const char* line;
  Rgb shown;
};
constexpr Step kSteps[] = {
    {"image mira small.png", kRed},       // another size, at once: refused
    {"image mira blue.png", kBlue},       // the same size, at once
    {"image mira small.png 300", kBlue},  // another size, over time: refused
    {"image mira gone.png", kBlue},       // missing: refused
    {"image mira red.png 200", kRed},     // the same size, over time
    {"image mira small.png 0", kRed},     // another size, a time of 0: refused
    {"image mira blue.png 0", kBlue},     // the same size, a time of 0
};

// When the check looks at a picture after its step is seen (a change over time has ended by then), and how long each
// picture stands, in seconds of the player's clock at the plain build's speed.
constexpr double kLookAfterSeconds = 0.4;
constexpr double kStepSeconds = 1.2;

void WriteGame(const fs::path& dir) {
  PlayDriver::WriteGameWithSampleSettings(dir);
  PlayDriver::WritePicture(dir, "red.png", 96, 96, [](int) { return kRed; });
  PlayDriver::WritePicture(dir, "blue.png", 96, 96, [](int) { return kBlue; });
  PlayDriver::WritePicture(dir, "small.png", 32, 48, [](int) { return kYellow; });
  PlayDriver::WritePicture(dir, "dot.png", 16, 16, [](int) { return Rgb{0, 200, 255, 255}; });
  std::ofstream main(dir / "Data" / "Scripts" / "main.txt", std::ios::binary);
  main << "clearRGB 0 0 0\n"
          "cg mira red.png 640 360 10\n"
          "cg dot dot.png 100 100 20\n"
          "stateLoop dot states.txt st_ run\n"
          "parallel_script counter.txt\n"
          "wait 300\n";
  // Each picture stands for kStepSeconds of the player's clock: past the check's look at it (kLookAfterSeconds after
  // its step is seen, both lengthened where the build runs slower) by more than a loaded machine's frame.
  const int wait_ms = static_cast<int>(kStepSeconds * corvane_test::BuildScale() * 1000);
  int step = 0;
  for (const Step& s : kSteps) main << s.line << "\nglobalvar step = " << ++step << "\nwait " << wait_ms << "\n";
  main << "~wait 1000000\n";
  std::ofstream counter(dir / "Data" / "Scripts" / "counter.txt", std::ios::binary);
  counter << "bookmark tick\n";
  for (int n = 1; n <= 100; ++n) counter << "globalvar side = " << n << "\n";
  counter << "jump tick\n";
  std::ofstream(dir / "Data" / "Scripts" / "states.txt", std::ios::binary) << "bookmark st_run\n"
                                                                              "move2 dot 1 0\n";
}

bool Shows(const CoreMath::Colour& pixel, const Rgb& colour) {
  const auto near = [](float a, uint8_t b) { return a > static_cast<float>(b) - 12 && a < static_cast<float>(b) + 12; };
  return near(pixel.r, colour[0]) && near(pixel.g, colour[1]) && near(pixel.b, colour[2]);
}

void PlayTheChanges() {
  const fs::path dir = PlayDriver::SharedGameDir("corvane_image_change", ::getppid());
  WriteGame(dir);
  PlayDriver player(dir);
  ASSERT_TRUE(player.RunUntil([] { return PlayDriver::Find(L"mira") != nullptr; })) << player.Stderr();
  int step = 0;
  for (const Step& s : kSteps) {
    ++step;
    ASSERT_TRUE(player.RunUntil([step] { return PlayDriver::Number(L"step") == step; })) << s.line << player.Stderr();
    player.RunFor(kLookAfterSeconds);
    // Mira stands at (640, 360), her top-left corner: her centre and her own picture's far corners show her.
    for (const auto& [x, y] : {std::pair{688, 408}, std::pair{642, 362}, std::pair{733, 453}}) {
      const CoreMath::Colour pixel = PlayDriver::Pixel(x, y);
      EXPECT_TRUE(Shows(pixel, s.shown)) << s.line << ": (" << x << ", " << y << ") shows " << pixel.r << " " << pixel.g
                                         << " " << pixel.b;
    }
  }
  EXPECT_GT(PlayDriver::Number(L"side"), 0) << "the side script did not run";
  EXPECT_GT(PlayDriver::CentreOf(L"dot").x, 110) << "the state loop did not walk the dot";
}

TEST(PlayerImageChange, ARefusedChangeLeavesTheCharacterAsItWasAndTheNextChangeOfItsSizeIsShown) {
  corvane_test::PlayInChild([] { PlayTheChanges(); });
  std::error_code ignored;
  fs::remove_all(PlayDriver::SharedGameDir("corvane_image_change", ::getpid()), ignored);
}

}  // namespace
