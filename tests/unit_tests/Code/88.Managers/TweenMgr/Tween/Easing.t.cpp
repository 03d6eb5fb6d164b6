// Checks of the easing curves against their given values, their ends, and the capped line of the methods
// without a curve.
#include "88.Managers/TweenMgr/Tween/Easing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "88.Managers/TweenMgr/TweenHelper.h"

namespace {

using namespace qor;

// Pairs a curve with its name, so that a failed check inside the loop over the table can say which
// curve broke.
struct Curve {
  const char* name;
  double (*ease)(double);
};

// The end checks loop over this table, so a new curve gets them by being listed here.
constexpr Curve kCurves[] = {
    {"QuadIn", Easing::QuadIn},       {"QuadOut", Easing::QuadOut},       {"QuadInOut", Easing::QuadInOut},
    {"ExpoIn", Easing::ExpoIn},       {"ExpoOut", Easing::ExpoOut},       {"ExpoInOut", Easing::ExpoInOut},
    {"CircIn", Easing::CircIn},       {"CircOut", Easing::CircOut},       {"CircInOut", Easing::CircInOut},
    {"BackIn", Easing::BackIn},       {"BackOut", Easing::BackOut},       {"BackInOut", Easing::BackInOut},
    {"ElasticIn", Easing::ElasticIn}, {"ElasticOut", Easing::ElasticOut}, {"ElasticInOut", Easing::ElasticInOut},
    {"BounceIn", Easing::BounceIn},   {"BounceOut", Easing::BounceOut},   {"BounceInOut", Easing::BounceInOut},
};

TEST(EasingTest, EveryCurveRunsFromZeroToOne) {
  for (const Curve& curve : kCurves) {
    // The tolerance leaves room for ends that are off by rounding: BackOut(0) comes out near
    // 2.2e-16 instead of 0.
    EXPECT_NEAR(curve.ease(0), 0, 1e-15) << curve.name;
    EXPECT_NEAR(curve.ease(1), 1, 1e-15) << curve.name;
  }
  // The back constants do not cancel exactly in double arithmetic; the bounce's last branch ends exactly.
  EXPECT_EQ(Easing::BackIn(1), 0.9999999999999998);
  // The window of 1e-17 is narrower than the value itself, so even a plain 0 fails here.
  EXPECT_NEAR(Easing::BackOut(0), 2.2e-16, 1e-17);
  EXPECT_EQ(Easing::BounceOut(1), 1.0);
  // A bare power 2^(10x - 10) fits the 0.03125 given for 0.5 but leaves 1/1024 at 0, so the exact
  // 0 pins the end separately.
  EXPECT_EQ(Easing::ExpoIn(0), 0.0);
  EXPECT_EQ(Easing::ExpoOut(1), 1.0);
  EXPECT_EQ(Easing::ElasticIn(1), 1.0);
}

TEST(EasingTest, GivenValues) {
  struct Case {
    double (*ease)(double);
    double x;
    double expected;
    double tolerance;
  };
  // BounceOut(0.5) can be followed by hand: 7.5625 * (0.5 - 1.5 / 2.75)^2 is 0.015625, and adding
  // 0.75 gives 0.765625. BounceIn at the same x is the mirror, 1 - 0.765625 = 0.234375.
  const Case cases[] = {
      {Easing::BackIn, 0.5, -0.0876975, 1e-7},
      {Easing::BackOut, 0.5, 1.0876975, 1e-7},
      {Easing::BounceOut, 0.5, 0.765625, 0},
      {Easing::BounceIn, 0.5, 0.234375, 0},
      {Easing::ElasticIn, 0.5, -0.015625, 1e-12},
      {Easing::ElasticOut, 0.5, 1.015625, 1e-12},
      {Easing::ExpoIn, 0.5, 0.03125, 0},
      {Easing::ExpoOut, 0.5, 0.96875, 0},
      {Easing::QuadIn, 0.5, 0.25, 0},
      {Easing::QuadOut, 0.5, 0.75, 0},
      {Easing::QuadInOut, 0.25, 0.125, 0},
      {Easing::CircIn, 0.5, 1 - std::sqrt(0.75), 1e-15},
      {Easing::CircIn, 0.5, 0.1339746, 1e-7},
      {Easing::BackInOut, 0.25, -0.0996818, 1e-7},
      {Easing::BounceOut, 0.2, 7.5625 * 0.04, 1e-15},
      {Easing::BounceOut, 0.95, 7.5625 * std::pow(0.95 - 2.625 / 2.75, 2) + 0.984375, 1e-15},
  };
  for (const Case& c : cases) {
    // A tolerance of 0 asks for the exact double. That works for these rows because their expected
    // values are binary fractions, such as 0.765625 = 49/64.
    if (c.tolerance == 0)
      EXPECT_EQ(c.ease(c.x), c.expected) << "x = " << c.x;
    else
      EXPECT_NEAR(c.ease(c.x), c.expected, c.tolerance) << "x = " << c.x;
  }
  // Every in-out curve passes the middle at one half.
  for (auto ease : {Easing::QuadInOut, Easing::ExpoInOut, Easing::CircInOut, Easing::BackInOut, Easing::ElasticInOut,
                    Easing::BounceInOut})
    EXPECT_NEAR(ease(0.5), 0.5, 1e-15);
}

TEST(EasingTest, BackAndElasticOvershoot) {
  // Results outside 0 to 1 are part of these curves, so capping their output would break them.
  EXPECT_LT(Easing::BackIn(0.2), 0);
  EXPECT_GT(Easing::BackOut(0.8), 1);
  EXPECT_GT(Easing::ElasticOut(0.1), 1);
}

TEST(EasingTest, ClampToOneCapsTheLine) {
  EXPECT_EQ(TweenHelper::clampToOne(1.5), 1.0);
  EXPECT_EQ(TweenHelper::clampToOne(1.0), 1.0);
  EXPECT_EQ(TweenHelper::clampToOne(0.25), 0.25);
  EXPECT_EQ(TweenHelper::clampToOne(0), 0.0);
  EXPECT_EQ(TweenHelper::clampToOne(20), 1.0);
  // NaN has to come through unchanged. In a rewrite with std::min the argument order matters:
  // std::min(x, 1.0) keeps the NaN, while std::min(1.0, x) returns 1.
  EXPECT_TRUE(std::isnan(TweenHelper::clampToOne(std::nan(""))));
}

}  // namespace
