// Objects given shaders, masks and fades in the player, read back as a player sees them: each scene plays beside a
// side script that sets a counter text every frame and a state loop that walks a sprite, once plainly and once in
// the checking mode of frames left undrawn (every such frame is drawn anyway and must equal the one on screen).
// The player starts once per process, so each play runs in a child process of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "00.Core/Core.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"
#include "Utilities/UserShader.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

constexpr int kSide = 64;
using Rgba = std::array<uint8_t, 4>;

// A colour as the frame shows it, by its strong channels: "red", "green", "blue", "black" or "mixed".
std::string Seen(const CoreMath::Colour& c) {
  const auto high = [](float v) { return v > 190; };
  const auto low = [](float v) { return v < 60; };
  if (high(c.r) && low(c.g) && low(c.b)) return "red";
  if (low(c.r) && high(c.g) && low(c.b)) return "green";
  if (low(c.r) && low(c.g) && high(c.b)) return "blue";
  if (low(c.r) && low(c.g) && low(c.b)) return "black";
  return "mixed";
}

// The game of every scene: a red picture, a mask whose left half is opaque, a black alpha texture (every pixel of a
// wipe through it turns at once), shaders that keep the picture or paint it green, and beside the scene a counter
// that a side script sets each frame and a walker that a state loop moves (both far from the scene's pictures).
void WriteGame(const fs::path& dir, const std::string& scene) {
  PlayDriver::WriteGameWithSampleSettings(dir);
  PlayDriver::WritePicture(dir, "red.png", kSide, kSide, [](int) { return Rgba{255, 0, 0, 255}; });
  PlayDriver::WritePicture(dir, "half.png", kSide, kSide, [](int x) {
    return Rgba{255, 255, 255, static_cast<uint8_t>(x < kSide / 2 ? 255 : 0)};
  });
  PlayDriver::WritePicture(dir, "black.png", kSide, kSide, [](int) { return Rgba{0, 0, 0, 255}; });
  PlayDriver::WritePicture(dir, "dot.png", 16, 16, [](int) { return Rgba{0, 200, 255, 255}; });
  fs::create_directories(dir / "Data" / "Shaders");
  std::ofstream(dir / "Data" / "Shaders" / "keep.frag", std::ios::binary) << corvane_check::UserFragmentShader("p");
  std::ofstream(dir / "Data" / "Shaders" / "green.frag", std::ios::binary)
      << corvane_check::UserFragmentShader("vec4(0.0, 1.0, 0.0, p.a)");
  std::ofstream(dir / "Data" / "Scripts" / "main.txt", std::ios::binary) << "clearRGB 0 0 0\n"
                                                                         << scene
                                                                         << "cg walker dot.png 40 660 90\n"
                                                                            "stateLoop walker states.txt st_ run\n"
                                                                            "parallel_script counter.txt\n"
                                                                            "~wait 1000000\n";
  std::ofstream counter(dir / "Data" / "Scripts" / "counter.txt", std::ios::binary);
  counter << "bookmark tick\n";
  for (int n = 1; n <= 100; ++n) counter << "text counter 900 660 90 sample_serif.otf 30 left \"frame " << n << "\"\n";
  counter << "jump tick\n";
  std::ofstream(dir / "Data" / "Scripts" / "states.txt", std::ios::binary) << "bookmark st_run\n"
                                                                              "move2 walker 1 0\n";
}

// What one object of a scene must show: the colour seen at its picture's left quarter and at its right quarter.
struct Shown {
  const char* row;
  const wchar_t* name;
  const char* left;
  const char* right;
};

// Plays the scene in the mode and compares every object's pixels with the table; a frame check report fails it.
void PlayScene(const std::string& scene, const std::vector<Shown>& table, bool check_frames) {
  const fs::path dir = PlayDriver::SharedGameDir("corvane_effects", ::getpid());
  WriteGame(dir, scene);
  if (check_frames)
    ::setenv("CORVANE_CHECK_FRAMES", "1", 1);
  else
    ::unsetenv("CORVANE_CHECK_FRAMES");
  std::vector<std::string> reports;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  PlayDriver player(dir);
  ASSERT_TRUE(player.RunUntil([&] {
    for (const Shown& shown : table)
      if (!PlayDriver::Find(shown.name)) return false;
    return PlayDriver::Find(L"counter") != nullptr;
  })) << player.Stderr();
  ASSERT_EQ(qor::CRenderMgr::check_unchanged_frames, check_frames);
  // The wipes through the black texture have turned every pixel after a hundredth of their time.
  const CoreMath::Vector2<float> walker_start = PlayDriver::CentreOf(L"walker");
  const std::wstring counter_start = PlayDriver::Text(L"counter");
  player.RunFor(2.0);
  EXPECT_GT(PlayDriver::CentreOf(L"walker").x, walker_start.x) << "the state loop stood still";
  EXPECT_NE(PlayDriver::Text(L"counter"), counter_start) << "the side script stood still";
  for (const Shown& shown : table) {
    const PlayDriver::Area area = PlayDriver::AreaOf(shown.name);
    const int y = (area.top + area.bottom) / 2;
    const int quarter = (area.right - area.left) / 4;
    EXPECT_EQ(Seen(PlayDriver::Pixel(area.left + quarter, y)), shown.left) << shown.row << ", left half";
    EXPECT_EQ(Seen(PlayDriver::Pixel(area.right - quarter, y)), shown.right) << shown.row << ", right half";
  }
  EXPECT_TRUE(reports.empty()) << reports.size() << " frame check reports, the first: " << reports.front();
  qor::CRenderMgr::report_frame_difference = nullptr;
}

class PlayerEffects : public testing::TestWithParam<bool> {
 protected:
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(PlayDriver::SharedGameDir("corvane_effects", ::getpid()), ignored);
  }
};

// The automatic shader's layers 5 to 20 paint everything green, whatever each object's own chain of effects; an
// object above the range keeps its picture.
TEST_P(PlayerEffects, EveryObjectInTheAutomaticShadersLayersGetsItsEffect) {
  const std::string scene =
      "shaderEffectAuto 5 20 green.frag\n"
      "cg plain red.png 40 100 6\n"
      "cg one red.png 140 100 7\n"
      "shaderEffect one keep.frag\n"
      "cg two red.png 240 100 8\n"
      "shaderEffect two keep.frag\n"
      "shaderEffectAdd two keep.frag\n"
      "cg three red.png 340 100 9\n"
      "shaderEffect three keep.frag\n"
      "shaderEffectAdd three keep.frag\n"
      "shaderEffectAdd three keep.frag\n"
      "cg wipe red.png 440 100 10\n"
      "fadein wipe 100000 black.png 0.01\n"
      "shaderEffectAdd wipe keep.frag\n"
      "mask cut half.png 540 100 1\n"
      "cg masked red.png 540 100 11\n"
      "applyMask masked cut\n"
      "shaderEffect masked keep.frag\n"
      "shaderEffectAdd masked keep.frag\n"
      "cg after_plain red.png 640 100 12\n"
      "cg after_one red.png 740 100 13\n"
      "shaderEffect after_one keep.frag\n"
      "cg above red.png 840 100 30\n"
      "shaderEffect above keep.frag\n"
      "shaderEffectAdd above keep.frag\n";
  corvane_test::PlayInChild([&] {
    PlayScene(scene,
              {
                  {"no effect of its own", L"plain", "green", "green"},
                  {"one shader", L"one", "green", "green"},
                  {"two shaders", L"two", "green", "green"},
                  {"three shaders", L"three", "green", "green"},
                  {"an alpha-texture fade and a shader", L"wipe", "green", "green"},
                  {"a mask and two shaders", L"masked", "green", "black"},
                  {"drawn after them, no effect", L"after_plain", "green", "green"},
                  {"drawn after them, one shader", L"after_one", "green", "green"},
                  {"above the range, two shaders", L"above", "red", "red"},
              },
              GetParam());
  });
}

// A mask cuts the picture before the object's effects work on it: whatever the effects, the object shows only
// where the mask lets it through.
TEST_P(PlayerEffects, AMaskedObjectsEffectsWorkOnWhatTheMaskLetsThrough) {
  const std::string scene =
      "mask m_none half.png 40 300 1\n"
      "cg none red.png 40 300 40\n"
      "applyMask none m_none\n"
      "mask m_one half.png 140 300 1\n"
      "cg one red.png 140 300 41\n"
      "applyMask one m_one\n"
      "shaderEffect one green.frag\n"
      "mask m_inverse half.png 240 300 1\n"
      "cg inverse red.png 240 300 42\n"
      "applyMask2 inverse m_inverse\n"
      "shaderEffect inverse green.frag\n"
      "mask m_auto half.png 340 300 1\n"
      "autoApplyMask true m_auto\n"
      "cg automatic red.png 340 300 43\n"
      "autoApplyMask false\n"
      "shaderEffect automatic green.frag\n"
      "mask m_two half.png 440 300 1\n"
      "cg two red.png 440 300 44\n"
      "applyMask two m_two\n"
      "shaderEffect two green.frag\n"
      "shaderEffectAdd two keep.frag\n"
      "mask m_wipe half.png 540 300 1\n"
      "cg wipe red.png 540 300 45\n"
      "applyMask wipe m_wipe\n"
      "fadein wipe 100000 black.png 0.01\n"
      "mask m_wipe_shader half.png 640 300 1\n"
      "cg wipe_shader red.png 640 300 46\n"
      "applyMask wipe_shader m_wipe_shader\n"
      "fadein wipe_shader 100000 black.png 0.01\n"
      "shaderEffectAdd wipe_shader green.frag\n";
  corvane_test::PlayInChild([&] {
    PlayScene(scene,
              {
                  {"mask alone", L"none", "red", "black"},
                  {"mask and one shader", L"one", "green", "black"},
                  {"inverse mask and one shader", L"inverse", "black", "green"},
                  {"mask given when made, and one shader", L"automatic", "green", "black"},
                  {"mask and two shaders", L"two", "green", "black"},
                  {"mask and an alpha-texture fade", L"wipe", "red", "black"},
                  {"mask, an alpha-texture fade and a shader", L"wipe_shader", "green", "black"},
              },
              GetParam());
  });
}

INSTANTIATE_TEST_SUITE_P(Modes, PlayerEffects, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "FramesChecked" : "Plain");
                         });

}  // namespace
