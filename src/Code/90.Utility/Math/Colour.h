// CoreMath::Colour, the engine's RGBA colour (channels 0 to 255, never clamped) with its XML form, and the
// HSL conversions the colour tweens use. Held by components, text styles, particles and system variables.
#pragma once

namespace pugi {
class xml_node;
}

namespace CoreMath {

struct Colour {
  float r = 255.f;
  float g = 255.f;
  float b = 255.f;
  float a = 255.f;

  // Opaque white.
  constexpr Colour() = default;
  constexpr Colour(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
  // Opaque white, then the attributes "r", "g", "b", "a" of the element.
  explicit Colour(pugi::xml_node node);

  // Reads every channel from its attribute, 0 when missing (so no "a" means fully transparent).
  // An empty element is a failed check and leaves the colour as it was.
  void LoadFromData(pugi::xml_node node);
  // Appends the attributes "r", "g", "b", "a" in this order.
  void SaveToData(pugi::xml_node node) const;

  friend constexpr bool operator==(const Colour&, const Colour&) = default;

  static constexpr float ValOne = 255.f;
  static constexpr float ValZero = 0.f;
  static const Colour White;
  static const Colour Black;
};

inline constexpr Colour Colour::White{ValOne, ValOne, ValOne, ValOne};
inline constexpr Colour Colour::Black{ValZero, ValZero, ValZero, ValOne};

// Hue in degrees (0-360), saturation and lightness in percent (0-100).
struct ColourHSL {
  double hue = 0.0;
  double saturation = 0.0;
  double lightness = 0.0;

  constexpr ColourHSL() = default;
  // Each value is brought into its range: above the top it wraps, below zero it is negated
  // (-30 degrees become 30, 370 become 10, -370 become 10; a lightness of 150 becomes 50).
  ColourHSL(float hue_degrees, float saturation_percent, float lightness_percent);
};

// The alpha channel takes no part; white and black map to (0, 0, 100) and (0, 0, 0).
ColourHSL ColourToHSL(const Colour& colour);
// Always opaque: the alpha of the result is 255.
Colour HSLToColour(const ColourHSL& hsl);
double HueToRGB(double p, double q, double t);

}  // namespace CoreMath
