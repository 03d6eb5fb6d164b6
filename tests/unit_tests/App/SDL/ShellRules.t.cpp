// The player shell's plain rules: window switches, sizes under display scaling, the memory release bound.
#include "SDL/ShellRules.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using CoreApp::DisplayScaling;
using CoreApp::WindowSize;

// The match is exact: other capitals, "1", an empty value and a leading space all count as off, so
// nothing is trimmed or case-folded.
TEST(ShellRulesTest, WindowSwitchIsOnOnlyForTrueAndTitleCaseTrue) {
  const struct {
    const wchar_t* value;
    bool on;
  } cases[] = {{L"true", true}, {L"True", true}, {L"TRUE", false}, {L"1", false}, {L"", false}, {L" true", false}};
  for (const auto& c : cases) EXPECT_EQ(CoreApp::IsWindowSettingOn(c.value), c.on) << "value '" << c.value << "'";
}

// Each axis is divided by its scaling and then gains 2: at 1.25, 1920 / 1.25 = 1536 gives 1538,
// and 1080 / 1.25 = 864 gives 866. The 2 is added after the division, so it is not scaled.
TEST(ShellRulesTest, DesktopCoveringSizeIsDesktopOverScalingPlusTwo) {
  const struct {
    DisplayScaling scaling;
    WindowSize expected;
  } cases[] = {{{1.0f, 1.0f}, {1922, 1082}}, {{1.5f, 1.5f}, {1282, 722}}, {{1.25f, 1.25f}, {1538, 866}}};
  for (const auto& c : cases)
    EXPECT_EQ(CoreApp::SizeCoveringDesktop({1920, 1080}, c.scaling), c.expected) << "scaling " << c.scaling.x;
}

// The window of 1280 x 720 at 1.25 should have a framebuffer of 1600 x 900. One pixel off on
// either axis is drift, and so is a framebuffer equal to the unscaled size.
TEST(ShellRulesTest, FixedWindowDriftsOnlyWhenFramebufferLeavesScaledSize) {
  const struct {
    WindowSize framebuffer;
    bool drifted;
  } cases[] = {{{1600, 900}, false}, {{1601, 900}, true}, {{1600, 899}, true}, {{1280, 720}, true}};
  for (const auto& c : cases)
    EXPECT_EQ(CoreApp::FixedWindowDrifted(c.framebuffer, {1280, 720}, {1.25f, 1.25f}), c.drifted)
        << c.framebuffer.x << " x " << c.framebuffer.y;
}

TEST(ShellRulesTest, ScalingAndScaledSize) {
  const DisplayScaling doubled = CoreApp::ScalingOf({640, 360}, {1280, 720});
  EXPECT_FLOAT_EQ(doubled.x, 2.0f);
  EXPECT_FLOAT_EQ(doubled.y, 2.0f);
  // Scaling down by the measured factor gives back the window size it was measured from.
  EXPECT_EQ(CoreApp::ScaledDown({1280, 720}, doubled), (WindowSize{640, 360}));
  // A window without a size yet counts as unscaled.
  const DisplayScaling none = CoreApp::ScalingOf({0, 0}, {0, 0});
  EXPECT_FLOAT_EQ(none.x, 1.0f);
  // 1001 / 1.5 is 667.33 and becomes the whole number 667; 501 / 1.5 is exactly 334.
  EXPECT_EQ(CoreApp::ScaledDown({1001, 501}, {1.5f, 1.5f}), (WindowSize{667, 334}));
}

// Room for the desktop-covering window or the game's own size, whichever is larger, within what GL draws.
TEST(ShellRulesTest, LargestWindowIsTheDesktopOrTheGameWithinWhatGlDraws) {
  const struct {
    const char* name;
    // Without a desktop size the game's own size stands alone, with no 2 added.
    std::optional<WindowSize> desktop;
    WindowSize game;
    // This limit is in framebuffer pixels, so it is divided by the scaling before it caps the
    // window: 2048 / 2.0 = 1024, below the desktop's 4000 / 2.0 + 2 = 2002.
    WindowSize drawable;
    DisplayScaling scaling;
    // The larger value is taken for each axis separately: a 1024 x 768 desktop and a 1280 x 720
    // game give 1280 from the game and 768 + 2 = 770 from the desktop.
    WindowSize largest;
  } cases[] = {
      {"desktop", WindowSize{1920, 1080}, {1280, 720}, {16384, 16384}, {1.0f, 1.0f}, {1922, 1082}},
      {"game beyond the desktop", WindowSize{1024, 768}, {1280, 720}, {16384, 16384}, {1.0f, 1.0f}, {1280, 770}},
      {"what GL draws", WindowSize{40000, 30000}, {1280, 720}, {16384, 8192}, {1.0f, 1.0f}, {16384, 8192}},
      {"scaled", WindowSize{1920, 1080}, {640, 360}, {2048, 2048}, {1.5f, 1.5f}, {1282, 722}},
      {"scaled GL", WindowSize{4000, 4000}, {640, 360}, {2048, 2048}, {2.0f, 2.0f}, {1024, 1024}},
      {"no desktop", std::nullopt, {1280, 720}, {16384, 16384}, {1.0f, 1.0f}, {1280, 720}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CoreApp::LargestWindowSize(c.desktop, c.game, c.drawable, c.scaling), c.largest) << c.name;
}

// The quarter is rounded down: 24103 / 4 = 6025.75 gives 6025, and below 4 MB the bound is 0.
TEST(ShellRulesTest, AutoReleaseBoundIsAQuarterOfTheRam) {
  EXPECT_EQ(CoreApp::AutoReleaseBoundMb(16384), 4096);
  EXPECT_EQ(CoreApp::AutoReleaseBoundMb(24103), 6025);
  EXPECT_EQ(CoreApp::AutoReleaseBoundMb(3), 0);
}

}  // namespace
