// The eighteen easing curves: quadratic, exponential, circular, back, elastic and bounce, each in, out and
// in-out, with the usual constants.
#include "88.Managers/TweenMgr/Tween/Easing.h"

#include <cmath>

namespace qor::Easing {

namespace {

// Maps a progress fraction x to an eased one by closed formulas that keep no state, so calls may
// come in any order. Each curve gives 0 at x = 0 and 1 at x = 1, up to rounding. The in-out forms
// switch halves at x = 0.5, where both halves meet at 0.5. Back and elastic curves leave the range
// 0 to 1 on the way.
constexpr double pi = 3.141592653589793;
constexpr double c1 = 1.70158;
constexpr double c2 = c1 * 1.525;
// One more than c1, so that BackIn ends at c3 - c1 = 1.
constexpr double c3 = c1 + 1;
constexpr double c4 = pi * 2 / 3;
constexpr double c5 = pi * 2 / 4.5;

constexpr double bounce_factor = 7.5625;
constexpr double bounce_divisor = 2.75;

}  // namespace

double QuadIn(double x) { return x * x; }
double QuadOut(double x) { return 1 - (1 - x) * (1 - x); }
double QuadInOut(double x) { return x < 0.5 ? 2 * x * x : 1 - std::pow(2 - 2 * x, 2) / 2; }

// The formula alone would start at 2^-10, about 0.001, instead of 0.
double ExpoIn(double x) { return x == 0 ? 0 : std::pow(2, 10 * x - 10); }
double ExpoOut(double x) { return x == 1 ? 1 : 1 - std::pow(2, -10 * x); }
double ExpoInOut(double x) {
  if (x == 0) return 0;
  if (x == 1) return 1;
  return x < 0.5 ? std::pow(2, 20 * x - 10) / 2 : (2 - std::pow(2, 10 - 20 * x)) / 2;
}

// x must stay within -1 to 1, or the root is taken of a negative number and gives NaN.
double CircIn(double x) { return 1 - std::sqrt(1 - x * x); }
double CircOut(double x) { return std::sqrt(1 - (x - 1) * (x - 1)); }
double CircInOut(double x) {
  return x < 0.5 ? (1 - std::sqrt(1 - std::pow(2 * x, 2))) / 2 : (std::sqrt(1 - std::pow(2 - 2 * x, 2)) + 1) / 2;
}

double BackIn(double x) { return c3 * x * x * x - c1 * x * x; }
double BackOut(double x) { return 1 + c3 * std::pow(x - 1, 3) + c1 * std::pow(x - 1, 2); }
double BackInOut(double x) {
  if (x < 0.5) return std::pow(2 * x, 2) * ((c2 + 1) * 2 * x - c2) / 2;
  const double u = 2 * x - 2;
  return (u * u * ((c2 + 1) * u + c2) + 2) / 2;
}

double ElasticIn(double x) {
  if (x == 0) return 0;
  if (x == 1) return 1;
  return -std::pow(2, 10 * x - 10) * std::sin((x * 10 - 10.75) * c4);
}
double ElasticOut(double x) {
  if (x == 0) return 0;
  if (x == 1) return 1;
  return std::pow(2, -10 * x) * std::sin((x * 10 - 0.75) * c4) + 1;
}
double ElasticInOut(double x) {
  if (x == 0) return 0;
  if (x == 1) return 1;
  // At x = 0.5 the sine is -1, so both branches below give 0.5.
  const double s = std::sin((20 * x - 11.125) * c5);
  return x < 0.5 ? -(std::pow(2, 20 * x - 10) * s) / 2 : std::pow(2, -20 * x + 10) * s / 2 + 1;
}

// Four parabolas that touch 1 where they join, as bounce_factor is bounce_divisor squared. For x =
// 0.5 the second applies: 0.5 - 0.5455 = -0.0455, giving about 0.7656.
double BounceOut(double x) {
  if (x < 1 / bounce_divisor) return bounce_factor * x * x;
  if (x < 2 / bounce_divisor) {
    x -= 1.5 / bounce_divisor;
    return bounce_factor * x * x + 0.75;
  }
  if (x < 2.5 / bounce_divisor) {
    x -= 2.25 / bounce_divisor;
    return bounce_factor * x * x + 0.9375;
  }
  x -= 2.625 / bounce_divisor;
  return bounce_factor * x * x + 0.984375;
}
double BounceIn(double x) { return 1 - BounceOut(1 - x); }
double BounceInOut(double x) { return x < 0.5 ? (1 - BounceOut(1 - 2 * x)) / 2 : (BounceOut(2 * x - 1) + 1) / 2; }

}  // namespace qor::Easing
