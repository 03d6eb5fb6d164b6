// The blend presets: their GL values, the default mode and the keyword look-up.
#include "88.Managers/RenderMgr/BlendMode.h"

#include <gtest/gtest.h>

TEST(BlendMode, PresetValues) {
  struct Case {
    const char* name;
    BlendMode mode;
    // Six values a mode: three for the colour, then three for the alpha.
    BlendMode expected;
  };
  const Case cases[] = {
      {"BlendAlpha", BlendAlpha, {0x0302, 0x0303, 0x8006, 1, 0x0303, 0x8006}},
      {"BlendAdd", BlendAdd, {0x0302, 1, 0x8006, 1, 1, 0x8006}},
      {"BlendMultiply", BlendMultiply, {0x0306, 0, 0x8006, 0x0306, 0, 0x8006}},  // the alpha too uses DST_COLOR
      {"BlendNone", BlendNone, {1, 0, 0x8006, 1, 0, 0x8006}},
  };
  // A mismatch is reported under the preset's name and the loop goes on to the rest.
  for (const Case& c : cases) EXPECT_EQ(c.mode, c.expected) << c.name;
}

TEST(BlendMode, DefaultIsAlphaBlending) {
  EXPECT_EQ(BlendMode(), BlendAlpha);
  // An operator== that held for every pair would pass the equality checks; these three catch it.
  EXPECT_FALSE(BlendMode() == BlendAdd);
  EXPECT_FALSE(BlendMode() == BlendMultiply);
  EXPECT_FALSE(BlendMode() == BlendNone);
}

TEST(BlendMode, KeywordsSelectPresets) {
  // Addresses are compared, so an equal copy of the preset would fail.
  EXPECT_EQ(FindBlendPreset(L"BlendAlpha"), &BlendAlpha);
  EXPECT_EQ(FindBlendPreset(L"BlendAdd"), &BlendAdd);
  EXPECT_EQ(FindBlendPreset(L"BlendMultiply"), &BlendMultiply);
  EXPECT_EQ(FindBlendPreset(L"BlendNone"), &BlendNone);
  // Case matters: a keyword that matches no preset gives null, not the default mode.
  EXPECT_EQ(FindBlendPreset(L"blendadd"), nullptr);
  EXPECT_EQ(FindBlendPreset(L""), nullptr);
}
