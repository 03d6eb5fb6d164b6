// Colour values: named colours, XML attributes, and the conversions between RGB and HSL.
#include "90.Utility/Math/Colour.h"

#include <gtest/gtest.h>

#include <limits>
#include <pugixml.hpp>
#include <sstream>

#include "Code/90.Utility/Math/ColourPrinter.h"

using CoreMath::Colour;
using CoreMath::ColourHSL;

namespace {

// Hue is in degrees, saturation and lightness in percent; the tolerance absorbs float rounding in
// the conversions.
void ExpectHSL(const ColourHSL& hsl, double hue, double saturation, double lightness) {
  EXPECT_NEAR(hsl.hue, hue, 1e-3);
  EXPECT_NEAR(hsl.saturation, saturation, 1e-3);
  EXPECT_NEAR(hsl.lightness, lightness, 1e-3);
}

// Alpha is compared as well, so a caller whose conversion loses alpha has to expect 255 there and
// not the source's value.
void ExpectColourNear(const Colour& actual, const Colour& expected, float tolerance) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
  EXPECT_NEAR(actual.a, expected.a, tolerance);
}

}  // namespace

TEST(Colour, DefaultsAndNamedColours) {
  EXPECT_EQ(Colour(), Colour(255, 255, 255, 255));
  EXPECT_EQ(Colour::White, Colour(Colour::ValOne, Colour::ValOne, Colour::ValOne, Colour::ValOne));
  EXPECT_EQ(Colour::Black, Colour(0, 0, 0, 255));
  EXPECT_FLOAT_EQ(Colour::ValOne, 255.f);
  EXPECT_FLOAT_EQ(Colour::ValZero, 0.f);
  // Alpha takes part in the comparison: a difference of one in that channel alone makes two
  // colours unequal.
  EXPECT_NE(Colour::White, Colour(255, 255, 255, 254));
}

TEST(Colour, XmlAttributesRoundTrip) {
  pugi::xml_document document;
  pugi::xml_node node = document.append_child("colour");
  const Colour saved(12.5f, 0.f, 300.f, 64.f);  // channels are never clamped
  saved.SaveToData(node);

  // Raw output without a declaration has no line breaks or indents, so the exact comparison also
  // fixes the attribute order r, g, b, a and the shortest number form, "0" and not "0.0".
  std::ostringstream text;
  document.save(text, "", pugi::format_raw | pugi::format_no_declaration);
  EXPECT_EQ(text.str(), R"(<colour r="12.5" g="0" b="300" a="64"/>)");
  EXPECT_EQ(Colour(node), saved);
}

TEST(Colour, MissingAttributesReadAsZero) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(R"(<c r="10" g="20" b="30"/>)"));
  EXPECT_EQ(Colour(document.child("c")), Colour(10, 20, 30, 0));  // no "a": fully transparent
}

// A null node is not the same as an element that lacks attributes: loading from it changes no
// channel, and constructing from it leaves the default, opaque white, where a lone missing
// attribute would read as 0.
TEST(Colour, EmptyElementKeepsTheColour) {
  Colour colour(1, 2, 3, 4);
  colour.LoadFromData(pugi::xml_node());
  EXPECT_EQ(colour, Colour(1, 2, 3, 4));
  EXPECT_EQ(Colour(pugi::xml_node()), Colour::White);
}

TEST(Colour, ColourToHSLTable) {
  struct Case {
    Colour colour;
    double hue, saturation, lightness;
  };
  // Lightness is the middle of the largest and smallest channel: magenta has 255 and 0, so (255 +
  // 0) / 2 is 50 percent of 255. Where all channels are equal, as in the grey at 127.5, there is
  // no hue to find, and hue and saturation are both expected as 0.
  const Case cases[] = {
      {{255, 0, 0, 255}, 0, 100, 50},     {{0, 255, 0, 255}, 120, 100, 50},
      {{0, 0, 255, 255}, 240, 100, 50},   {{255, 255, 255, 255}, 0, 0, 100},
      {{255, 255, 255, 128}, 0, 0, 100},  // through the general formula
      {{0, 0, 0, 255}, 0, 0, 0},          {{0, 0, 0, 0}, 0, 0, 0},
      {{255, 0, 255, 255}, 300, 100, 50}, {{127.5f, 127.5f, 127.5f, 255}, 0, 0, 50},
  };
  for (const Case& c : cases) {
    // The trace prints the channels through PrintTo in ColourPrinter.h, so a failing row can be
    // told from the others.
    SCOPED_TRACE(testing::PrintToString(c.colour));
    ExpectHSL(CoreMath::ColourToHSL(c.colour), c.hue, c.saturation, c.lightness);
  }
}

TEST(Colour, HSLToColourTable) {
  ExpectColourNear(CoreMath::HSLToColour(ColourHSL(0, 100, 50)), Colour(255, 0, 0, 255), 1e-3f);
  ExpectColourNear(CoreMath::HSLToColour(ColourHSL(120, 100, 50)), Colour(0, 255, 0, 255), 1e-3f);
  // With saturation 0 each channel is the lightness alone: 40 percent of 255 is 102.
  ExpectColourNear(CoreMath::HSLToColour(ColourHSL(0, 0, 40)), Colour(102, 102, 102, 255), 1e-3f);
  ExpectColourNear(CoreMath::HSLToColour(ColourHSL(0, 0, 100)), Colour::White, 1e-3f);
}

TEST(Colour, RoundTripThroughHSLLosesOnlyAlpha) {
  const Colour colours[] = {{255, 128, 0, 255}, {10, 200, 90, 40}, {33, 66, 99, 0}, {250, 250, 5, 255}};
  for (const Colour& colour : colours) {
    SCOPED_TRACE(testing::PrintToString(colour));
    const Colour back = CoreMath::HSLToColour(CoreMath::ColourToHSL(colour));
    // HSL holds no alpha, so the way back gives 255 whatever went in. The row with alpha 0 shows
    // that a fully transparent colour still keeps its red, green and blue.
    ExpectColourNear(back, Colour(colour.r, colour.g, colour.b, 255), 0.01f);
  }
}

TEST(Colour, HSLValuesAreBroughtIntoRange) {
  ExpectHSL(ColourHSL(-90, 100, 50), 90, 100, 50);  // negative values are negated, not wrapped
  // Values beyond the limit keep the remainder and are not clamped: 450 - 360 gives hue 90, and
  // 150 - 100 gives lightness 50.
  ExpectHSL(ColourHSL(450, 100, 150), 90, 100, 50);
  ExpectHSL(ColourHSL(370, 0, 0), 10, 0, 0);
  ExpectHSL(ColourHSL(-30, -20, 0), 30, 20, 0);
  // The sign goes first, then the remainder is taken: -370 becomes 370 and then 10, -120 becomes
  // 120 and then 20.
  ExpectHSL(ColourHSL(-370, -120, 100), 10, 20, 100);
  // The limits themselves belong to the range: 360 and 100 stay as they are and do not turn into
  // 0.
  ExpectHSL(ColourHSL(360, 100, 100), 360, 100, 100);
  ExpectHSL(ColourHSL(-360, -100, 0), 360, 100, 0);
  // NaN and infinity have no usable remainder, so both are expected as 0.
  ExpectHSL(ColourHSL(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 50), 0, 0, 50);
}

TEST(Colour, HueToRGBPieces) {
  // With 0 and 1 as the end values the result is the ramp itself: it rises as 6 * 0.1 = 0.6, stays
  // at 1 around 0.3, and falls as (2/3 - 0.6) * 6 = 0.4. Past 2/3 the first argument comes back,
  // 0.2 in the fourth case.
  EXPECT_DOUBLE_EQ(CoreMath::HueToRGB(0.0, 1.0, 0.1), 0.6);
  EXPECT_DOUBLE_EQ(CoreMath::HueToRGB(0.0, 1.0, 0.3), 1.0);
  EXPECT_NEAR(CoreMath::HueToRGB(0.0, 1.0, 0.6), 0.4, 1e-12);
  EXPECT_DOUBLE_EQ(CoreMath::HueToRGB(0.2, 1.0, 0.9), 0.2);
  EXPECT_NEAR(CoreMath::HueToRGB(0.0, 1.0, -0.9), 0.6, 1e-12);  // below 0 wraps once
  EXPECT_NEAR(CoreMath::HueToRGB(0.0, 1.0, 1.1), 0.6, 1e-12);   // above 1 wraps once
}
