// The camera object's recorded scenarios (suite NCamera) and checks of its reset, follow steps, smoothing and
// ranges.
#include "80.Obj/Camera/NCamera.h"

#include <gtest/gtest.h>

#include <memory>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/Empty/Empty.h"
#include "81.Components/Node.h"
#include "81.Components/Transform/Transform.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

// The recorded scenarios: a camera made and dropped directly, with and without a reset, reports nothing.
class NCamera : public ObjCreationFixture {
 protected:
  // Looks only at the error log kept by the test log manager, so one logged error line makes it
  // false.
  bool NothingReported() { return CheckLogMgr()._error_logs.empty(); }
};

TEST_F(NCamera, Basic) {
  { qor::NCamera camera; }
  // Checked after the inner scope has closed, so errors logged while the camera is destroyed count
  // as well.
  ASSERT_TRUE(NothingReported());
}

TEST_F(NCamera, Reset) {
  {
    qor::NCamera camera;
    ASSERT_TRUE(camera.Reset());
  }
  ASSERT_TRUE(NothingReported());
}

namespace {

using qor::CTransform;
using qor::NStateGetMethod;

// Gives each test a reset camera over a 100 x 80 window, so its centre starts at (50, 40). Tests
// call the follow steps themselves and pass the frame time in, so no clock is involved.
class NCameraFollowTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be tested
    // here before going on.
    if (HasFatalFailure()) return;
    // The size has to be in place before Reset, which takes the camera's bounds from it and fails
    // on a negative width.
    qor::CoreHelper::CoreVars().viewport_size = {100, 80};
    camera = std::make_shared<qor::NCamera>();
    ASSERT_TRUE(camera->Reset());
    // The glide velocity lives outside the camera object. Without zeroing it, motion left by one
    // test would carry into the first step of the next.
    qor::FollowVelocity() = {0, 0, 0};
  }
  void TearDown() override {
    camera.reset();
    qor::FollowVelocity() = {0, 0, 0};
    ObjCreationFixture::TearDown();
  }

  // An empty object hung under the root, centred on (x, y) at layer r (its bounds are 10 x 10).
  static std::shared_ptr<qor::NEmpty> AddTarget(const tstring& name, float x, float y, float r) {
    std::shared_ptr<qor::NEmpty> target = qor::NEmpty::Create(name);
    CTransform& t = target->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>();
    t.SetBounds({10, 10, 0});
    // The position is the top-left corner, so half of the 10 x 10 bounds comes off: a centre of
    // (500, 300) is stored as (495, 295).
    t.setQorPositionXYR({x - 5, y - 5, r});
    qor::CoreHelper::Entities().pRoot->ChangeState(NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(target);
    return target;
  }
  // Goes through the writer even for reads, so the reference can be used to change the transform;
  // further calls at the same line reach the same state.
  CTransform& Transform() { return camera->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>(); }
  CoreMath::Vector3 Centre() { return Transform().GetWorldCentreQor(); }
  // Searches every logged line for a part of the text, so whatever surrounds the message doesn't
  // matter.
  static bool ErrorLogged(const tstring& text) {
    for (const tstring& line : CheckLogMgr()._error_logs)
      if (line.find(text) != tstring::npos) return true;
    return false;
  }

  std::shared_ptr<qor::NCamera> camera;
};

TEST_F(NCameraFollowTest, ResetPlacesTheCameraOverTheWindow) {
  // The values set before the second reset differ from the ones it restores, so a field that Reset
  // skipped would show up below.
  Transform().SetPositionXY({40, 50});
  Transform().SetRotation({1, 2, 3});
  camera->ChangeState(NStateGetMethod::PUSH)._mode = {2, -5, -6};
  camera->ChangeState(NStateGetMethod::PUSH)._range_x = CoreMath::Vector2<float>{0, 1};
  camera->ChangeState(NStateGetMethod::PUSH)._follow_settings3d.target_name = L"kept";
  ASSERT_TRUE(camera->Reset());
  const qor::sCamera& s = camera->GetState();
  const CTransform& t = s.GetComponent<CTransform>();
  EXPECT_EQ(t.GetPosition(), (CoreMath::Vector3{0, 0, 300000}));
  EXPECT_EQ(t.GetRotation(), (CoreMath::Vector3{0, 0, 0}));
  EXPECT_EQ(t.GetBounds(), (CoreMath::Vector3{100, 80, 0}));
  // The origin is a fraction of the bounds: 0.5 of 100 x 80 puts the turning point at (50, 40),
  // the middle of the window.
  EXPECT_EQ(t.GetOrigin(), (CoreMath::Vector3{0.5f, 0.5f, 0}));
  EXPECT_EQ(s._mode.type, 1);
  EXPECT_EQ(s._mode._near, -1.0f);
  EXPECT_EQ(s._mode._far, -400000.0f);
  EXPECT_FALSE(s._range_x.has_value());
  EXPECT_EQ(s._follow_settings3d.target_name, L"kept") << "a reset keeps the 3D follow";

  qor::CoreHelper::CoreVars().viewport_size = {-1, 80};
  EXPECT_FALSE(camera->Reset());
  EXPECT_FALSE(qor::NCamera::Create());
  // Puts a valid size back, so the teardown doesn't run with the negative width.
  qor::CoreHelper::CoreVars().viewport_size = {100, 80};
}

TEST_F(NCameraFollowTest, TheCameraCannotBeDestroyedAndAlwaysRuns) {
  camera->Destroy();
  EXPECT_EQ(camera->GetRunState(), qor::NRunState::running);
  EXPECT_TRUE(camera->IsSystemObject());
}

TEST_F(NCameraFollowTest, FollowCommandsRefuseBadTargetsAndTimes) {
  AddTarget(L"hero", 0, 0, 0);
  qor::FollowSettings settings;
  settings.target_name = L"nobody";
  EXPECT_FALSE(camera->SetFollowSettings(settings));
  EXPECT_TRUE(ErrorLogged(L"invalid follow target: nobody"));
  // The name is valid now, which leaves the negative time as the reason for the second refusal.
  settings.target_name = L"hero";
  settings.approx_time_to_target_ms = -1;
  EXPECT_FALSE(camera->SetFollowSettings(settings));
  EXPECT_TRUE(ErrorLogged(L"invalid approx_time_to_target_ms: -1"));
  // Neither refused call may have stored part of its settings.
  EXPECT_TRUE(camera->GetState()._follow_settings.target_name.empty());

  qor::FollowSettings3D settings3d;
  settings3d.target_name = L"hero";
  // The 3D follow is set first so that the plain follow accepted below has something to clear.
  ASSERT_TRUE(camera->SetFollowSettings3D(settings3d));
  settings.approx_time_to_target_ms = 0;
  ASSERT_TRUE(camera->SetFollowSettings(settings));
  EXPECT_EQ(camera->GetState()._follow_settings.target_name, L"hero");
  EXPECT_TRUE(camera->GetState()._follow_settings3d.target_name.empty()) << "one follow at a time";
  camera->StopFollowing();
  EXPECT_TRUE(camera->GetState()._follow_settings.target_name.empty());
}

// Only the followed axes move; with smoothing 0 they land on the target centre plus the offset at once.
TEST_F(NCameraFollowTest, SnappingFollowMovesOnlyTheFollowedAxes) {
  AddTarget(L"hero", 500, 300, 7);
  qor::FollowSettings settings;
  settings.target_name = L"hero";
  settings.follow_xyr = {true, false, true};
  settings.offset_xyr = {10, 20, 1};
  ASSERT_TRUE(camera->SetFollowSettings(settings));
  camera->SnapToFollowTarget();
  EXPECT_EQ(Centre().x, 510.0f);
  // Unfollowed, y stays at half the window height, 80 / 2 = 40, although the target is at 300 and
  // the offset is 20.
  EXPECT_EQ(Centre().y, 40.0f);
  EXPECT_NEAR(Centre().z, 8.0f, 1e-4f);
  // The centre at 510 less half the width of 100 gives 460.
  EXPECT_EQ(Transform().GetPosition().x, 460.0f) << "the position is the top-left corner";
}

TEST_F(NCameraFollowTest, GlidingFollowClosesInAndSettlesOnTheTarget) {
  AddTarget(L"hero", 1000, 0, 3000);
  qor::FollowSettings settings;
  settings.target_name = L"hero";
  settings.follow_xyr = {true, false, false};
  settings.approx_time_to_target_ms = 500;
  ASSERT_TRUE(camera->SetFollowSettings(settings));
  // Far from the target the glide only closes in; the last unit snaps, and what motion is left dies away.
  float last = Centre().x;
  int frames = 0;
  // The loop ends one unit short of the target, where the snap takes over; the limit of 400 frames
  // stops it if the glide never arrives.
  for (; frames < 400 && last < 999; ++frames) {
    // The smoothing time comes first and the frame time second, the reverse of SmoothTowards.
    camera->UpdateFollow(500, 16);
    const float now = Centre().x;
    // Each frame must gain ground without overshooting, so a stall or an oscillation fails at the
    // frame where it happens.
    EXPECT_GT(now, last) << frames;
    EXPECT_LE(now, 1000.0f) << frames;
    last = now;
  }
  EXPECT_LT(frames, 200) << "about 500 ms of smoothing";
  for (int frame = 0; frame < 200; ++frame) camera->UpdateFollow(500, 16);
  EXPECT_NEAR(Centre().x, 1000.0f, 0.05f);
  EXPECT_EQ(Centre().y, 40.0f);
}

TEST_F(NCameraFollowTest, SmoothTowardsIsCriticallyDamped) {
  // No smoothing: the target; no elapsed time: where it is.
  EXPECT_EQ(qor::SmoothTowards({0, 0, 0}, {10, 20, 30}, 16, 0), (CoreMath::Vector3{10, 20, 30}));
  EXPECT_EQ(qor::SmoothTowards({1, 2, 3}, {10, 20, 30}, 0, 100), (CoreMath::Vector3{1, 2, 3}));
  // One step of 100 ms with 1000 ms smoothing from 0 toward 100: omega 2, x 0.2.
  qor::FollowVelocity() = {0, 0, 0};
  // With no starting velocity, tmp is 2 * -100 * 0.1 = -20 and k is about 0.819, so the step lands
  // near 100 - 120 * 0.819 = 1.73 and leaves a velocity near 40 * 0.819 = 32.8 units per second.
  const CoreMath::Vector3 step = qor::SmoothTowards({0, 0, 0}, {100, 0, 0}, 100, 1000);
  const float x = 0.2f;
  const float k = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  const float tmp = 2 * -100.0f * 0.1f;
  EXPECT_NEAR(step.x, 100 + (-100 + tmp) * k, 1e-3f);
  EXPECT_NEAR(qor::FollowVelocity().x, (0 - 2 * tmp) * k, 1e-3f);
  // A step that would pass the target stops on it and ends the motion.
  qor::FollowVelocity() = {100000, 0, 0};
  // Unclamped, this velocity would carry the step to about 8190, far beyond the target at 1.
  EXPECT_EQ(qor::SmoothTowards({0, 0, 0}, {1, 0, 0}, 100, 1000).x, 1.0f);
  EXPECT_EQ(qor::FollowVelocity().x, 0.0f);
}

TEST_F(NCameraFollowTest, ALostTargetEndsTheFollowAndLeavesTheCamera) {
  std::shared_ptr<qor::NEmpty> hero = AddTarget(L"hero", 500, 300, 7);
  qor::FollowSettings settings;
  settings.target_name = L"hero";
  settings.follow_xyr = {true, true, false};
  ASSERT_TRUE(camera->SetFollowSettings(settings));
  hero->setRunState(qor::NRunState::killed);
  // Smoothing 0 would put the camera on x 500 at once if the killed target still counted, so
  // staying at 50 shows that no step was made.
  camera->UpdateFollow(0, 16);
  EXPECT_EQ(Centre().x, 50.0f);
  EXPECT_TRUE(camera->GetState()._follow_settings.target_name.empty());

  // A name that finds nobody at the step is logged and cleared too.
  camera->ChangeState(NStateGetMethod::PUSH)._follow_settings.target_name = L"ghost";
  // The name was written straight into the state because SetFollowSettings would have refused it;
  // the lookup therefore fails only in this step.
  camera->UpdateFollow(0, 16);
  EXPECT_TRUE(ErrorLogged(L"invalid follow target: ghost"));
  EXPECT_TRUE(camera->GetState()._follow_settings.target_name.empty());
}

TEST_F(NCameraFollowTest, ThreeDFollowTurnsWithTheTargetAndStandsBehindIt) {
  std::shared_ptr<qor::NEmpty> hero = AddTarget(L"hero", 200, 100, 10);
  hero->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetRotation({0, 90, 0});
  qor::FollowSettings3D settings;
  settings.target_name = L"hero";
  settings.distance = 5;
  ASSERT_TRUE(camera->SetFollowSettings3D(settings));
  // One step is enough to arrive, since no smoothing time was set.
  camera->UpdateFollow3D(16);
  // The target turns about its top-left corner: its centre is (195, 100) at r 9.95. Turned 90 degrees about y,
  // (0, 0, 500) points along +x: the camera stands 500 units to the target's side.
  EXPECT_NEAR(Centre().x, 695.0f, 1e-2f);
  EXPECT_NEAR(Centre().y, 100.0f, 1e-2f);
  // The corner is at r 10 and the turn moves the centre 5 units in depth. At 100 units to a layer
  // that is 0.05, hence 9.95.
  EXPECT_NEAR(Centre().z, 9.95f, 1e-3f);
  // The target's 90 degrees plus a half turn, so the camera looks back at the target.
  EXPECT_NEAR(Transform().GetRotation().y, 270.0f, 1e-3f);
}

TEST_F(NCameraFollowTest, RangesClampTheCentreAndShiftThePosition) {
  Transform().SetPositionXY({450, 0});  // centre x 500
  // The range limits the centre, not the stored position: a centre of 500 is cut to 300, and the
  // position moves by the same -200, from 450 to 250.
  camera->ChangeState(NStateGetMethod::PUSH)._range_x = CoreMath::Vector2<float>{0, 300};
  camera->ApplyRange();
  EXPECT_EQ(Centre().x, 300.0f);
  EXPECT_EQ(Transform().GetPosition().x, 250.0f);
  // Position -100 puts the centre at -50, below the lower limit of 0.
  Transform().SetPositionXY({-100, 0});
  camera->ApplyRange();
  EXPECT_EQ(Centre().x, 0.0f);
  EXPECT_EQ(Centre().y, 40.0f) << "an axis without a range stays";
}

}  // namespace
