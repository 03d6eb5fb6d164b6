// The main script asks for a key's state once a frame (its loop waits 1 ms and reads on in the next frame), in the
// player, beside a side script and a state loop: it sees `qoKeyDown` true once for
// every press, a press held over frames and a tap whose release comes in the same frame alike.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "SDL/App.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

void WriteGame(const fs::path& dir) {
  PlayDriver::WriteGameWithSampleSettings(dir);
  PlayDriver::WritePicture(dir, "dot.png", 16, 16, [](int) { return std::array<uint8_t, 4>{0, 200, 255, 255}; });
  std::ofstream(dir / "Data" / "Scripts" / "main.txt", std::ios::binary)
      << "cg dot dot.png 100 100 20\n"
         "stateLoop dot states.txt st_ run\n"
         "parallel_script side.txt\n"
         "globalvar downs = 0\n"
         "globalvar polls = 0\n"
         // The line that asks is the first one read after the wait: a frame whose update has used its time reads
         // that first line all the same (on a loaded machine it may stop before the next).
         "bookmark poll\n"
         "wait 1\n"
         "if (qoKeyDown(\"space\")) globalvar downs += 1\n"
         "globalvar polls += 1\n"
         "jump poll\n";
  std::ofstream(dir / "Data" / "Scripts" / "side.txt", std::ios::binary) << "globalvar side = 0\nbookmark tick\n"
                                                                            "globalvar side += 1\nwait 1\njump tick\n";
  std::ofstream(dir / "Data" / "Scripts" / "states.txt", std::ios::binary) << "bookmark st_run\nmove2 dot 1 0\n";
}

void PlayTheKeys() {
  const fs::path dir = PlayDriver::SharedGameDir("corvane_key_polling", ::getppid());
  WriteGame(dir);
  PlayDriver player(dir);
  ASSERT_TRUE(player.RunUntil([] { return PlayDriver::Number(L"polls") > 5; })) << player.Stderr();
  for (int press = 1; press <= 3; ++press) {
    player.Key(SDLK_SPACE);
    player.RunFrames(5);
    EXPECT_EQ(PlayDriver::Number(L"downs"), press) << "press " << press;
  }
  // Down and up in one frame's events.
  for (int press = 4; press <= 6; ++press) {
    for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event event{};
      event.type = type;
      event.key.windowID = SDL_GetWindowID(player.App().GetWindow());
      event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      event.key.keysym.sym = SDLK_SPACE;
      event.key.keysym.scancode = SDL_GetScancodeFromKey(SDLK_SPACE);
      SDL_PushEvent(&event);
    }
    player.RunFrames(5);
    EXPECT_EQ(PlayDriver::Number(L"downs"), press) << "tap " << press;
  }
  EXPECT_GT(PlayDriver::Number(L"side"), 5);
}

TEST(PlayerKeyPolling, AScriptThatAsksOnceAFrameSeesEveryKeyGoDownOnce) {
  corvane_test::PlayInChild([] { PlayTheKeys(); });
  std::error_code ignored;
  fs::remove_all(PlayDriver::SharedGameDir("corvane_key_polling", ::getpid()), ignored);
}

}  // namespace
