// Colour's XML attributes and the conversions between RGB and HSL.
#include "90.Utility/Math/Colour.h"

#include <algorithm>
#include <cmath>
#include <pugixml.hpp>

#include "90.Utility/Log/Log.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace CoreMath {

Colour::Colour(pugi::xml_node node) { LoadFromData(node); }

void Colour::LoadFromData(pugi::xml_node node) {
  TECORE_CHECK(!node.empty());
  // The check above only reports and goes on. Without this return an empty element would set all
  // four channels to 0.
  if (node.empty()) return;
  r = NHelperXML::SavedFloat(node.attribute("r"), 0.f);
  g = NHelperXML::SavedFloat(node.attribute("g"), 0.f);
  b = NHelperXML::SavedFloat(node.attribute("b"), 0.f);
  a = NHelperXML::SavedFloat(node.attribute("a"), 0.f);
}

void Colour::SaveToData(pugi::xml_node node) const {
  NHelperXML::SetSavedNumber(node.append_attribute("r"), r);
  NHelperXML::SetSavedNumber(node.append_attribute("g"), g);
  NHelperXML::SetSavedNumber(node.append_attribute("b"), b);
  NHelperXML::SetSavedNumber(node.append_attribute("a"), a);
}

namespace {

// Above the top a value wraps; below zero it is negated (its remainder negated below minus the top).
double IntoRange(float value, double top) {
  // Infinity and NaN have no usable remainder, so they become 0 before any comparison.
  if (!std::isfinite(value)) return 0.0;
  const double v = value;
  if (v >= 0.0 && v <= top) return v;
  // The top itself is kept but its multiples are not: a hue of 360 stays 360, while 720 becomes 0.
  if (v > top) return std::fmod(v, top);
  if (v >= -top) return -v;  // minus the top itself becomes the top
  return -std::fmod(v, top);
}

}  // namespace

ColourHSL::ColourHSL(float hue_degrees, float saturation_percent, float lightness_percent)
    : hue(IntoRange(hue_degrees, 360.0)),
      saturation(IntoRange(saturation_percent, 100.0)),
      lightness(IntoRange(lightness_percent, 100.0)) {}

ColourHSL ColourToHSL(const Colour& colour) {
  // The comparison includes alpha, so a half-transparent white takes the long way and still ends
  // at (0, 0, 100).
  if (colour == Colour::White) return ColourHSL(0.f, 0.f, 100.f);
  if (colour == Colour::Black) return ColourHSL(0.f, 0.f, 0.f);

  const double r = colour.r / 255.0;
  const double g = colour.g / 255.0;
  const double b = colour.b / 255.0;
  const double min = std::min({r, g, b});
  const double max = std::max({r, g, b});
  const double l = (max + min) / 2.0;
  const double delta = max - min;

  double h = 0.0;
  double s = 0.0;
  // For greys delta is 0 and the divisions below would fail; hue and saturation then stay 0.
  if (delta != 0.0) {
    s = l < 0.5 ? delta / (max + min) : delta / (2.0 - max - min);
    const double dr = ((max - r) / 6.0 + delta / 2.0) / delta;
    const double dg = ((max - g) / 6.0 + delta / 2.0) / delta;
    const double db = ((max - b) / 6.0 + delta / 2.0) / delta;
    // The largest channel picks the third of the colour circle, and red wins a tie. Magenta (255,
    // 0, 255) has dg = 2/3 and db = 1/2, so h is -1/6; the correction below turns it into 5/6,
    // which is 300 degrees.
    if (r == max)
      h = db - dg;
    else if (g == max)
      h = 1.0 / 3.0 + dr - db;
    else
      h = 2.0 / 3.0 + dg - dr;
    if (h < 0.0) h += 1.0;
    if (h > 1.0) h -= 1.0;
  }
  return ColourHSL(static_cast<float>(h * 360.0), static_cast<float>(s * 100.0), static_cast<float>(l * 100.0));
}

Colour HSLToColour(const ColourHSL& hsl) {
  const double s = hsl.saturation / 100.0;
  const double l = hsl.lightness / 100.0;
  const double h = hsl.hue / 360.0;
  // Without saturation the hue has no effect, so all channels take the lightness: 50 percent gives
  // 127.5.
  if (s <= 1e-14) {
    const auto grey = static_cast<float>(l * 255.0);
    return Colour(grey, grey, grey, 255.f);
  }
  // q is the highest and p the lowest channel level. Hue 240 with saturation 100 and lightness 50
  // gives q = 1 and p = 0, so blue becomes 255. The casts round both to float precision before the
  // doubles below use them.
  const double q = static_cast<float>(l < 0.5 ? l * (1.0 + s) : (l + s) - l * s);
  const double p = static_cast<float>(2.0 * l - q);
  return Colour(static_cast<float>(HueToRGB(p, q, h + 1.0 / 3.0) * 255.0),
                static_cast<float>(HueToRGB(p, q, h) * 255.0),
                static_cast<float>(HueToRGB(p, q, h - 1.0 / 3.0) * 255.0), 255.f);
}

double HueToRGB(double p, double q, double t) {
  // One turn is enough, since a hue of 0 to 360 degrees gives t between -1/3 and 4/3. The level
  // then climbs from p to q over the first sixth, holds q up to one half, falls back to p by two
  // thirds and stays there.
  if (t < 0.0) t += 1.0;
  if (t > 1.0) t -= 1.0;
  if (6.0 * t < 1.0) return p + (q - p) * 6.0 * t;
  if (2.0 * t < 1.0) return q;
  if (3.0 * t < 2.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
  return p;
}

}  // namespace CoreMath
