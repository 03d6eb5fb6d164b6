// Petals falling off the bottom of the screen and a sprite that a state loop walks off its right edge, played in the
// player while a side script sets a counter text every frame, with the frame checking mode on: what lies wholly off
// the screen is left out of the draws, and every frame that left something out, drawn again with every quad, is the
// same. The player starts once per process, so the play runs in a child process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "81.Components/Buffers/SpriteBuffer/SpriteBatch.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"
#include "Utilities/WaitScale.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

constexpr int kScreenWidth = 1280;

void WriteGame(const fs::path& dir) {
  PlayDriver::WriteGameWithSampleSettings(dir);
  // A petal with clear columns at its sides, and an opaque walker.
  PlayDriver::WritePicture(dir, "petal.png", 16, 16, [](int x) {
    return std::array<uint8_t, 4>{255, 180, 200, static_cast<uint8_t>(x < 3 || x > 12 ? 0 : x < 5 ? 128 : 255)};
  });
  PlayDriver::WritePicture(dir, "dot.png", 32, 32, [](int) { return std::array<uint8_t, 4>{0, 200, 255, 255}; });
  std::ofstream(dir / "Data" / "Scripts" / "main.txt", std::ios::binary)
      << "clearRGB 0 0 0\n"
         "particleMaker petals petal.png 640 0 5 60000 60000 400\n"
         "spawnDelayRange petals 1 1\n"
         "positionRange petals -640 -20 0 640 700 0\n"
         "velocityRange petals -40 300 0 40 600 0\n"
         "rotationRange petals 0 360\n"
         "endRotationRange petals 720 1440\n"
         "zoomRange petals 60% 140%\n"
         "cg dot dot.png 1150 300 20\n"
         "stateLoop dot states.txt st_ run\n"
         "parallel_script counter.txt\n"
         "~wait 1000000\n";
  // The side script reads a line a frame while the story waits: each of its lines sets the counter anew.
  std::ofstream counter(dir / "Data" / "Scripts" / "counter.txt", std::ios::binary);
  counter << "bookmark tick\n";
  for (int n = 1; n <= 200; ++n) counter << "text counter 40 600 30 sample_serif.otf 40 left \"frame " << n << "\"\n";
  counter << "jump tick\n";
  std::ofstream(dir / "Data" / "Scripts" / "states.txt", std::ios::binary) << "bookmark st_run\n"
                                                                              "move2 dot 4 0\n";
}

void PlayTheFall() {
  const fs::path dir = PlayDriver::SharedGameDir("corvane_off_screen", ::getppid());
  WriteGame(dir);
  std::vector<std::string> reports;
  qor::CRenderMgr::check_unchanged_frames = true;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  PlayDriver player(dir);
  ASSERT_TRUE(player.RunUntil([] { return PlayDriver::Find(L"petals") && PlayDriver::Find(L"dot"); }))
      << player.Stderr();

  const qor::CSpriteBatch& batch = qor::CRenderMgr::GetInstance().GetSpriteBatch();
  const uint32_t left_out_before = batch.GetQuadsLeftOut();
  std::set<std::wstring> counter_texts;
  int drawn = 0;
  // Until the walker is wholly off the screen and the petals have fallen for a while, and at least 60 frames drawn.
  const auto more = [&] {
    return drawn < 60 || PlayDriver::CentreOf(L"dot").x < kScreenWidth + 40 ||
           batch.GetQuadsLeftOut() - left_out_before < 200;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(20.0 * corvane_test::WaitScale());
  while (more() && std::chrono::steady_clock::now() < end && PlayDriver::Running()) {
    const uint32_t before = qor::CRenderMgr::GetInstance().FramesDrawn();
    player.Frame();
    if (qor::CRenderMgr::GetInstance().FramesDrawn() == before) continue;
    ++drawn;
    counter_texts.insert(PlayDriver::Text(L"counter"));
  }
  EXPECT_GE(drawn, 60);
  EXPECT_GE(PlayDriver::CentreOf(L"dot").x, kScreenWidth + 40) << "the state loop did not walk the sprite off";
  EXPECT_GE(batch.GetQuadsLeftOut() - left_out_before, 200u) << "nothing off the screen was left out";
  EXPECT_GT(counter_texts.size(), 30u) << "the side script's counter stood still";
  EXPECT_TRUE(reports.empty()) << reports.size() << " frame check reports, the first: " << reports.front();
  qor::CRenderMgr::report_frame_difference = nullptr;
}

TEST(PlayerOffScreen, WhatFallsOrWalksOffTheScreenIsLeftOutAndTheFramesCheckedPlainlyAreTheSame) {
  corvane_test::PlayInChild([] { PlayTheFall(); });
  std::error_code ignored;
  fs::remove_all(PlayDriver::SharedGameDir("corvane_off_screen", ::getpid()), ignored);
}

}  // namespace
