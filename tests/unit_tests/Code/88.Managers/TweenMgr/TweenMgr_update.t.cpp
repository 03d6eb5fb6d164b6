// Checks of the transform appliers on a driven clock: moves, layer moves, rotations, zooms, local moves, speeds
// and accelerations against positions worked out by hand; records they cannot use; the collision push-out.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "80.Obj/Empty/Empty.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/TweenMgr/Tween/Easing.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace qor;
using DurationType = TweenInfo::DurationType;

// An object with nothing but its node: no transform.
struct sBare : NState_Abstract {};
class NBare : public StateObj<sBare> {
 public:
  explicit NBare(const tstring& name) : StateObj<sBare>(NType::empty, name) {}
};

// The tests build records aimed at obj and step them by hand, so no frame loop or real clock takes
// part and each position can be computed exactly.
class TransformTweenTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // The speed and acceleration appliers move an object only in play mode, so without this flag
    // those tests would see it stand still.
    CoreHelper::CoreVars().gameplaymode = true;
    obj = NEmpty::Create(L"mover");
  }

  // The component is looked up again on each call, so the result follows obj when a test replaces
  // it.
  CTransform& Transform() { return obj->ChangeAbstractStateInPlace().GetComponent<CTransform>(); }
  // The record gets the object obj holds at the time of the call. A test that swaps obj must do so
  // before building the record, because an earlier record keeps its old target.
  TweenInfo Tween(TweenType type, TweenMethod method, DurationType duration_type, double ms, float from, float to) {
    return TweenInfo(obj.get(), type, method, {duration_type, ms, false}, {from}, {to}, false, false);
  }
  // The record itself keeps the time already passed, so ms is the length of this step and not a
  // position in the tween: four steps of 250 finish a tween of 1000.
  static TweenStepResult Step(TweenInfo& tween, double ms) { return CTweenMgr::GetInstance().execTween(tween, ms); }

  std::shared_ptr<NEmpty> obj;
};

TEST_F(TransformTweenTest, TweensOnTheClockMatchPositionsWorkedOutByHand) {
  struct Case {
    const char* label;
    TweenType type;
    TweenMethod method;
    float from;
    float to;
    // What the transform reads for the tweened value at 250, 500, 750 and 1000 ms of a 1000 ms tween.
    float (*read)(CTransform&);
    // Fraction is the share of the duration that has passed, from 0 to 1, before any easing.
    double (*expected)(double fraction, float from, float to);
  };
  const auto linear = [](double f, float from, float to) { return from + f * (to - from); };
  // The fraction is squared before scaling: halfway from 0 to -80 gives 0.25 * -80 = -20, where
  // linear would give -40.
  const auto quad_in = [](double f, float from, float to) { return from + f * f * (to - from); };
  const Case cases[] = {
      {"move x", TweenType::MoveX, TweenMethod::Linear, 0, 100, [](CTransform& t) { return t.GetPosition().x; },
       linear},
      {"move y, quad in", TweenType::MoveY, TweenMethod::QuadIn, 0, -80,
       [](CTransform& t) { return t.GetPosition().y; }, quad_in},
      // World z: the layer value is a hundredth of it.
      {"move z", TweenType::MoveZ, TweenMethod::Linear, 0, 300, [](CTransform& t) { return t.getQorR() * 100; },
       linear},
      {"move r", TweenType::MoveR, TweenMethod::Linear, 2, 6, [](CTransform& t) { return t.getQorR(); }, linear},
      {"rotate x", TweenType::RotateX, TweenMethod::Linear, 0, 90, [](CTransform& t) { return t.GetRotation().x; },
       linear},
      {"zoom y", TweenType::ZoomY, TweenMethod::Linear, 100, 200, [](CTransform& t) { return t.GetScale().y; }, linear},
      {"zoom z, quad in", TweenType::ZoomZ, TweenMethod::QuadIn, 100, 50, [](CTransform& t) { return t.GetScale().z; },
       quad_in},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new object for each case keeps the values of the previous case out of the readings.
    obj = NEmpty::Create(L"mover");
    TweenInfo tween = Tween(c.type, c.method, DurationType::total_time_ms, 1000, c.from, c.to);
    for (int quarter = 1; quarter <= 4; ++quarter) {
      const TweenStepResult result = Step(tween, 250);
      EXPECT_EQ(result, quarter < 4 ? TweenStepResult::running : TweenStepResult::finished) << quarter;
      // The divisor is 4.0 because integer division would give 0 for the first three quarters.
      EXPECT_NEAR(c.read(Transform()), c.expected(quarter / 4.0, c.from, c.to), 1e-3) << quarter;
    }
  }
}

TEST_F(TransformTweenTest, RotationPassesThroughFullTurn) {
  // Each 25 ms step turns by a quarter of 20 degrees, so the raw angles are 355, 360, 365 and 370.
  // The transform reads them back within one turn, as 355, 0, 5 and 10.
  TweenInfo turn = Tween(TweenType::RotateZ, TweenMethod::Linear, DurationType::total_time_ms, 100, 350, 370);
  std::vector<float> angles;
  for (int i = 0; i < 4; ++i) {
    Step(turn, 25);
    angles.push_back(Transform().GetRotation().z);
  }
  EXPECT_NEAR(angles[0], 355, 1e-3);
  EXPECT_NEAR(angles[1], 0, 1e-3);
  EXPECT_NEAR(angles[2], 5, 1e-3);
  EXPECT_NEAR(angles[3], 10, 1e-3);
}

TEST_F(TransformTweenTest, LocalMoveFollowsTheObjectsTurn) {
  // A quarter turn about z lays the object's own x axis on world y, so the 100 units below must
  // show up in y and leave x at 0.
  Transform().SetRotation({0, 0, 90});
  TweenInfo along_x = Tween(TweenType::LocalMoveX, TweenMethod::Linear, DurationType::total_time_ms, 1000, 0, 100);
  EXPECT_EQ(Step(along_x, 0), TweenStepResult::running);  // the first step moves by its own length: 0
  for (int i = 0; i < 4; ++i) Step(along_x, 250);
  EXPECT_NEAR(Transform().GetPosition().x, 0, 1e-3);
  EXPECT_NEAR(Transform().GetPosition().y, 100, 1e-3);

  // An endless local move is a rate per second.
  obj = NEmpty::Create(L"mover");
  // With no duration the value 40 is used as a rate: ten steps of half a second give 10 * 0.5 * 40
  // = 200.
  TweenInfo endless = Tween(TweenType::LocalMoveY, TweenMethod::Linear, DurationType::unit_per_sec_endless, 0, 0, 40);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Step(endless, 500), TweenStepResult::running);
  EXPECT_NEAR(Transform().GetPosition().y, 200, 1e-3);
}

TEST_F(TransformTweenTest, SpeedAndAccelerationMoveByTheirRates) {
  // Speed 0 to 300 units per second over a second, then held: 0.12 units in the first 20 ms step, 6 a step later.
  TweenInfo speed = Tween(TweenType::SpeedY, TweenMethod::Linear, DurationType::total_time_ms_endless, 1000, 0, 300);
  // The speed applier needs exactly one extra value; a record without it ends at once, as the test
  // of unusable records shows.
  speed.extra_data = {0};
  Step(speed, 20);
  EXPECT_NEAR(Transform().GetPosition().y, 0.12, 1e-5);
  double expected = 0.12;
  for (int i = 2; i <= 80; ++i) {
    ASSERT_EQ(Step(speed, 20), TweenStepResult::running);
    // The time in ms, capped at 1000, times 0.3 is the speed, and 0.02 is the step in seconds.
    // From the 50th step on each adds 300 * 0.02 = 6. The first step is already in the 0.12, so
    // the loop starts at 2.
    expected += std::min(20.0 * i, 1000.0) * 0.3 * 0.02;
  }
  // The tolerance is wider than for one step because the float position gathers rounding over 80
  // additions.
  EXPECT_NEAR(Transform().GetPosition().y, expected, 1e-2);
  const float before = Transform().GetPosition().y;
  Step(speed, 20);
  EXPECT_NEAR(Transform().GetPosition().y - before, 6, 1e-3);

  // A constant acceleration of 100 units/s² from rest covers a t² / 2 (the record keeps the speed).
  obj = NEmpty::Create(L"mover");
  TweenInfo accel =
      Tween(TweenType::AccelerationX, TweenMethod::Linear, DurationType::total_time_ms_endless, 0, 0, 100);
  // Acceleration needs more extra values than speed does. The first one carries the speed from
  // step to step, which the loop checks against 100 * t.
  accel.extra_data = {0, 0, 0};
  for (int i = 1; i <= 5; ++i) {
    ASSERT_EQ(Step(accel, 100), TweenStepResult::running);
    const double seconds = 0.1 * i;
    // The exact formula must hold after every step. After 0.1 s that is 0.5 units; adding the new
    // speed times the step would give 10 * 0.1 = 1 and fail.
    EXPECT_NEAR(Transform().GetPosition().x, 0.5 * 100 * seconds * seconds, 1e-4) << i;
    EXPECT_NEAR(accel.extra_data[0], 100 * seconds, 1e-4) << i;
  }

  // Outside play mode neither moves, and both keep running.
  CoreHelper::CoreVars().gameplaymode = false;
  const CoreMath::Vector3 held = Transform().GetPosition();
  EXPECT_EQ(CTweenMgr::GetInstance().applyTween(accel, 600, 100), TweenStepResult::running);
  EXPECT_EQ(CTweenMgr::GetInstance().applyTween(speed, 600, 100), TweenStepResult::running);
  EXPECT_EQ(Transform().GetPosition(), held);
}

TEST_F(TransformTweenTest, RecordsTheAppliersCannotUseEndTheTween) {
  CTweenMgr& mgr = CTweenMgr::GetInstance();
  struct Case {
    const char* label;
    TweenType type;
    std::vector<float> from;
    std::vector<float> to;
    std::vector<float> extra;
  };
  const Case cases[] = {
      {"move without values", TweenType::MoveX, {}, {}, {}},
      {"zoom without values", TweenType::ZoomX, {}, {}, {}},
      {"speed without its extra value", TweenType::SpeedX, {0}, {10}, {}},
      {"speed with two values", TweenType::SpeedX, {0, 0}, {10, 10}, {0}},
      {"acceleration with one extra value", TweenType::AccelerationY, {0}, {10}, {0}},
  };
  for (const Case& c : cases) {
    TweenInfo tween(obj.get(), c.type, TweenMethod::Linear, {DurationType::total_time_ms, 100, false}, c.from, c.to,
                    false, false);
    tween.extra_data = c.extra;
    // At 50 of 100 ms a usable record would still be running, so finished can only come from the
    // applier turning it down.
    EXPECT_EQ(mgr.applyTween(tween, 50, 50), TweenStepResult::finished) << c.label;
  }
  // The cases share one object, so this single check shows that none of them moved it.
  EXPECT_EQ(Transform().GetPosition(), (CoreMath::Vector3{0, 0, 0}));

  // No transform, no object, or a variable for a target.
  auto bare = std::make_shared<NBare>(L"bare");
  for (TweenType type : {TweenType::MoveX, TweenType::LocalMoveY, TweenType::TileMoveX, TweenType::RotateZ,
                         TweenType::ZoomX, TweenType::SpeedX, TweenType::AccelerationX}) {
    TweenInfo tween(bare.get(), type, TweenMethod::Linear, {DurationType::total_time_ms, 100, false}, {0}, {10}, false,
                    false);
    // The extra values have the count each type wants, so the record ends for lack of a transform
    // and not for lack of data.
    tween.extra_data = type == TweenType::AccelerationX ? std::vector<float>{0, 0, 0} : std::vector<float>{0};
    EXPECT_EQ(mgr.applyTween(tween, 50, 50), TweenStepResult::finished) << static_cast<int>(type);
    tween.target = tstring(L"score");
    EXPECT_EQ(mgr.applyTween(tween, 50, 50), TweenStepResult::finished) << static_cast<int>(type);
  }

  // A type outside the table (only a damaged record has one) ends the tween.
  TweenInfo unknown = Tween(TweenType::none, TweenMethod::Linear, DurationType::total_time_ms, 100, 0, 10);
  EXPECT_EQ(mgr.applyTween(unknown, 50, 50), TweenStepResult::finished);
}

TEST_F(TransformTweenTest, TileWalkMovesAlongItsAxis) {
  // The start matches the walk's from value in y, and x is off zero so that a change to the other
  // axis would show. Halfway, y is 7 + 32 / 2 = 23.
  Transform().SetPositionXY({5, 7});
  TweenInfo walk = Tween(TweenType::TileMoveY, TweenMethod::Linear, DurationType::total_time_ms, 200, 7, 39);
  Step(walk, 100);
  EXPECT_EQ(Transform().GetPositionXY(), (CoreMath::Vector2<float>{5, 23}));
  EXPECT_EQ(Step(walk, 100), TweenStepResult::finished);
  EXPECT_EQ(Transform().GetPositionXY(), (CoreMath::Vector2<float>{5, 39}));
}

TEST(CollisionPushOutTest, PushesOutOnlyTowardTheBlockedSide) {
  struct Case {
    int side;
    CoreMath::Vector3 motion;
    float distance;
    CoreMath::Vector3 position;
    int result_side;
  };
  // Sides 1 and 2 act on x, 3 and 4 on y. The signed distance is added only when the motion has
  // the side's direction: side 1 with motion +x and -2.5 gives 10 - 2.5 = 7.5. Motion away from
  // the side, along the other axis only, or side 0 leaves the position alone and reports side 0.
  const Case cases[] = {
      {1, {1, 0, 0}, -2.5f, {7.5f, 5, 0}, 1},  {1, {-1, 0, 0}, -2.5f, {10, 5, 0}, 0},
      {2, {-3, 0, 0}, 4, {14, 5, 0}, 2},       {3, {0, 2, 0}, -1, {10, 4, 0}, 3},
      {4, {0, -2, 0}, 1.5f, {10, 6.5f, 0}, 4}, {4, {0, 2, 0}, 1.5f, {10, 5, 0}, 0},
      {0, {1, 1, 1}, 3, {10, 5, 0}, 0},        {3, {5, 0, 0}, -1, {10, 5, 0}, 0},
  };
  for (const Case& c : cases) {
    const CollisionProbe probe = push_out_along_motion({10, 5, 0}, c.motion, c.side, c.distance);
    EXPECT_EQ(probe.position, c.position) << c.side;
    EXPECT_EQ(probe.side, c.result_side) << c.side;
  }
}

}  // namespace
