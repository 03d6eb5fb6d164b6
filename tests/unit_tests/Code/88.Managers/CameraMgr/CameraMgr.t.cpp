// Checks of the camera manager: every relationship's matrices against values built here from the camera's numbers
// with glm's own look-at, orthographic and perspective forms, the rebuild-on-change rule, billboards, the free
// camera's controls, and a square drawn through the camera and read back pixel by pixel.
#include "88.Managers/CameraMgr/CameraMgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <optional>
#include <string>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Obj.h"
#include "80.Obj/Camera/NCamera.h"
#include "81.Components/Buffers/SquareColouredBuffer/SquareColouredBufferImpl.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "90.Utility/GL/GLState.h"
#include "Utilities/88.ManagersOverride/InputMgr/InputMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

namespace {

using qor::CameraRelationship;
using qor::CCameraMgr;
using qor::CTransform;

constexpr float kPi = 3.1415927f;
float Rad(float degrees) { return degrees * kPi / 180.0f; }

// Element-wise comparison with a tolerance relative to the larger magnitude.
::testing::AssertionResult MatricesNear(const glm::mat4& actual, const glm::mat4& expected) {
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      const float a = actual[c][r], e = expected[c][r];
      const float tolerance = 1e-4f * std::max({1.0f, std::fabs(a), std::fabs(e)});
      if (!(std::fabs(a - e) <= tolerance))
        return ::testing::AssertionFailure() << "m[" << c << "][" << r << "] is " << a << ", expected " << e;
    }
  }
  return ::testing::AssertionSuccess();
}

// The numbers a camera is placed with.
struct CameraSetup {
  glm::vec2 position;
  float r;
  glm::vec3 rotation;
  glm::vec3 scale;
  int width;
  int height;
  float near_plane;  // stored negative
  float far_plane;
};

// What the matrices must be, worked out here from the setup alone.
struct ExpectedMatrices {
  glm::mat4 view, view_skybox, proj2d, proj3d, proj_skybox, view_on_camera, proj_on_camera;
};

ExpectedMatrices Expect(const CameraSetup& s) {
  const auto w = static_cast<float>(s.width);
  const auto h = static_cast<float>(s.height);
  const float n = -s.near_plane, f = -s.far_plane;
  const glm::vec3 eye(w / 2 + std::floor(s.position.x), h / 2 + std::floor(s.position.y), s.r * 100);
  // The look direction: (0, 0, -1000) turned by -x about x, then by -y about y.
  const float ax = Rad(-s.rotation.x), ay = Rad(-s.rotation.y), az = Rad(s.rotation.z);
  const glm::vec3 after_x(0, 1000 * std::sin(ax), -1000 * std::cos(ax));
  const glm::vec3 dir(after_x.x * std::cos(ay) + after_x.z * std::sin(ay), after_x.y,
                      -after_x.x * std::sin(ay) + after_x.z * std::cos(ay));
  const glm::vec3 up(-std::sin(az), std::cos(az), 0);
  const float zx = s.scale.x / 100, zy = s.scale.y / 100, zz = s.scale.z / 100;

  ExpectedMatrices m;
  m.view = glm::lookAt(eye, eye + dir, up);
  m.view_skybox = m.view;
  m.view_skybox[3] = glm::vec4(0, 0, 0, 1);
  const float half_w = w / zx / 2, half_h = h / zy / 2;
  m.proj2d = glm::ortho(-half_w, half_w, half_h, -half_h, n, f);
  const float aspect = (w / zx) / (-h / zy);
  m.proj3d = glm::perspective(Rad(-45 / zz), aspect, n, f);
  m.proj_skybox = glm::perspective(Rad(-45 / zz), aspect, 0.01f, f);
  m.view_on_camera = glm::translate(glm::mat4(1.0f), glm::vec3(-w / 2, -h / 2, 0));
  m.proj_on_camera = glm::ortho(-w / 2, w / 2, h / 2, -h / 2, -300000.0f, f);
  return m;
}

class CameraMgrTest : public ObjCreationFixture {
 protected:
  static qor::NCamera& Camera() { return *qor::CoreHelper::Entities().pCamera; }
  static CTransform& CameraTransform() {
    return Camera().ChangeState(qor::NStateGetMethod::PUSH).GetComponent<CTransform>();
  }
  static CCameraMgr& Mgr() { return CCameraMgr::GetInstance(); }

  static void Place(const CameraSetup& s, int mode_type) {
    Mgr().SetViewportSize({s.width, s.height});
    CTransform& t = CameraTransform();
    t.SetPositionXY({s.position.x, s.position.y});
    t.setQorR(s.r);
    t.SetRotation({s.rotation.x, s.rotation.y, s.rotation.z});
    t.SetScale({s.scale.x, s.scale.y, s.scale.z});
    qor::CameraMode& mode = Camera().ChangeState(qor::NStateGetMethod::PUSH)._mode;
    mode.type = mode_type;
    mode._near = s.near_plane;
    mode._far = s.far_plane;
    Mgr().RecalculateMatrices();
  }
};

// The manager made by the fixture created the camera into the empty slot and reset it to the viewport.
TEST_F(CameraMgrTest, TheManagerCreatesAResetCameraIntoAnEmptySlot) {
  ASSERT_TRUE(qor::CoreHelper::Entities().pCamera);
  EXPECT_EQ(Camera().GetName(), L"vn_sys_camera");
  EXPECT_EQ(Camera().GetNType(), qor::NType::sysCamera);
  const CTransform& t = Camera().GetState().GetComponent<CTransform>();
  EXPECT_EQ(t.getQorR(), 3000.0f);
  EXPECT_TRUE(t.IsCamera());
  EXPECT_EQ(t.GetBounds(), (CoreMath::Vector3{1, 1, 0})) << "SetViewportSize sizes the camera";
  EXPECT_EQ(qor::CoreHelper::CoreVars().viewport_size, (CoreMath::Vector2<int>{1, 1}));
  EXPECT_EQ(Camera().GetState()._mode.type, 1);
}

// Every look-up of the relationship table, in 2D and 3D mode, for an unusual camera: sub-pixel position, turned
// about all three axes, zoomed differently on each axis, own planes.
TEST_F(CameraMgrTest, MatricesOfEveryRelationshipMatchIndependentValues) {
  const CameraSetup setups[] = {
      {{0, 0}, 3000, {0, 0, 0}, {100, 100, 100}, 1280, 720, -1, -400000},
      {{10.7f, -3.2f}, 50, {10, 20, 30}, {200, 150, 125}, 64, 48, -2, -90000},
      {{-300.5f, 41}, -12.5f, {350, 95, 180}, {50, 80, 200}, 800, 600, -1, -400000},
  };
  for (const CameraSetup& s : setups) {
    for (const int mode : {1, 2}) {
      SCOPED_TRACE("setup r " + std::to_string(s.r) + ", mode " + std::to_string(mode));
      Place(s, mode);
      const ExpectedMatrices e = Expect(s);
      const glm::mat4& proj_mode = mode == 1 ? e.proj2d : e.proj3d;

      EXPECT_TRUE(MatricesNear(Mgr().GetViewMatrix(CameraRelationship::none), e.view));
      EXPECT_TRUE(MatricesNear(Mgr().GetProjectionMatrix(CameraRelationship::none), proj_mode));
      EXPECT_TRUE(MatricesNear(Mgr().GetCameraTransformMatrix(CameraRelationship::none), proj_mode * e.view));
      for (const CameraRelationship rel :
           {CameraRelationship::lock_y, CameraRelationship::lock_xy, static_cast<CameraRelationship>(77)}) {
        EXPECT_TRUE(MatricesNear(Mgr().GetProjectionMatrix(rel), proj_mode)) << static_cast<int>(rel);
        EXPECT_TRUE(MatricesNear(Mgr().GetCameraTransformMatrix(rel), proj_mode * e.view)) << static_cast<int>(rel);
      }

      EXPECT_TRUE(MatricesNear(Mgr().GetProjectionMatrix(CameraRelationship::on_camera), e.proj_on_camera));
      EXPECT_TRUE(MatricesNear(Mgr().GetViewMatrix(CameraRelationship::on_camera), e.view_on_camera));
      EXPECT_TRUE(MatricesNear(Mgr().GetCameraTransformMatrix(CameraRelationship::on_camera),
                               e.proj_on_camera * e.view_on_camera));

      EXPECT_TRUE(MatricesNear(Mgr().GetProjectionMatrix(CameraRelationship::view2D), e.proj2d));
      EXPECT_TRUE(MatricesNear(Mgr().GetViewMatrix(CameraRelationship::view2D), e.view));
      EXPECT_TRUE(MatricesNear(Mgr().GetProjectionMatrix(CameraRelationship::view3D), e.proj3d));
      EXPECT_TRUE(MatricesNear(Mgr().GetViewMatrix(CameraRelationship::view3D), e.view));
      // The combined look-up follows the mode for both fixed views.
      EXPECT_TRUE(MatricesNear(Mgr().GetCameraTransformMatrix(CameraRelationship::view2D), proj_mode * e.view));
      EXPECT_TRUE(MatricesNear(Mgr().GetCameraTransformMatrix(CameraRelationship::view3D), proj_mode * e.view));

      EXPECT_TRUE(MatricesNear(Mgr().GetProjectionMatrix(CameraRelationship::sky_box), e.proj_skybox));
      EXPECT_TRUE(MatricesNear(Mgr().GetViewMatrix(CameraRelationship::sky_box), e.view_skybox));
      EXPECT_TRUE(
          MatricesNear(Mgr().GetCameraTransformMatrix(CameraRelationship::sky_box), e.proj_skybox * e.view_skybox));

      // An object's WVP: projection x view x world; a 2DView object under a 3D camera still gets the 2D projection.
      CTransform object;
      object.setQorPositionXYR({5, 7, 2});
      object.SetRotation({0, 0, 45});
      const glm::mat4 world = object.GetTransformWorld();
      EXPECT_TRUE(MatricesNear(Mgr().GetWVPMatrix(object, CameraRelationship::none), proj_mode * e.view * world));
      EXPECT_TRUE(MatricesNear(Mgr().GetWVPMatrix(object, CameraRelationship::view2D), e.proj2d * e.view * world));
      EXPECT_TRUE(MatricesNear(Mgr().GetWVPMatrix(object, CameraRelationship::on_camera),
                               e.proj_on_camera * e.view_on_camera * world));
    }
  }
}

TEST_F(CameraMgrTest, ZoomAndWholeUnitPositionsShapeTheProjection) {
  Place({{10.7f, -3.2f}, 3000, {0, 0, 0}, {200, 200, 200}, 100, 80, -1, -400000}, 1);
  const glm::mat4& view = Mgr().GetViewMatrix(CameraRelationship::none);
  // Seen as if at (10, -4): the screen centre is (50 + 10, 40 - 4).
  EXPECT_NEAR(view[3][0], -60.0f, 1e-3f);
  EXPECT_NEAR(view[3][1], -36.0f, 1e-3f);
  // 200 % halves the visible extents (2 / (100 / 2)) and the field of view (-22.5 degrees).
  EXPECT_NEAR(Mgr().GetProjectionMatrix(CameraRelationship::view2D)[0][0], 2.0f / 50.0f, 1e-6f);
  EXPECT_NEAR(Mgr().GetProjectionMatrix(CameraRelationship::view3D)[1][1], 1.0f / std::tan(Rad(-22.5f / 2)), 1e-4f);
}

TEST_F(CameraMgrTest, MatricesAreRebuiltOnlyWhenTheirInputsChange) {
  Place({{10.2f, 0}, 3000, {0, 0, 0}, {100, 100, 100}, 64, 64, -1, -400000}, 1);
  const uint64_t built = Mgr().GetRecalculationCount();
  Mgr().RecalculateMatrices();
  EXPECT_EQ(Mgr().GetRecalculationCount(), built);
  // The same whole unit: nothing the matrices use changed.
  CameraTransform().SetPositionXY({10.9f, 0});
  Mgr().RecalculateMatrices();
  EXPECT_EQ(Mgr().GetRecalculationCount(), built);
  CameraTransform().SetPositionXY({11.0f, 0});
  Mgr().RecalculateMatrices();
  EXPECT_EQ(Mgr().GetRecalculationCount(), built + 1);
  Camera().ChangeState(qor::NStateGetMethod::PUSH)._mode.type = 2;
  Mgr().RecalculateMatrices();
  EXPECT_EQ(Mgr().GetRecalculationCount(), built + 1) << "the mode picks a matrix, it changes none";
  Camera().ChangeState(qor::NStateGetMethod::PUSH)._mode._far = -1000;
  Mgr().RecalculateMatrices();
  EXPECT_EQ(Mgr().GetRecalculationCount(), built + 2);
  Mgr().SetViewportSize({32, 32});
  Mgr().RecalculateMatrices();
  EXPECT_EQ(Mgr().GetRecalculationCount(), built + 3);
}

// The billboards of the checks below, an object at rotation (5, 10, 15) under the camera they place: the rotation
// each is drawn at, lock_y turned against the camera's y rotation, lock_xy also against its x.
struct BillboardCase {
  CameraRelationship rel;
  CoreMath::Vector3 turned;
};
const BillboardCase kBillboardCases[] = {{CameraRelationship::lock_y, {5, 340, 15}},
                                         {CameraRelationship::lock_xy, {345, 340, 15}}};

// A lock_y object is turned against the camera's y rotation for its matrix only; lock_xy also against x.
TEST_F(CameraMgrTest, BillboardsCancelTheCameraTurnAndKeepTheirOwnRotation) {
  Place({{0, 0}, 3000, {20, 30, 0}, {100, 100, 100}, 64, 64, -1, -400000}, 2);
  const glm::mat4& view = Mgr().GetViewMatrix(CameraRelationship::none);

  for (const BillboardCase& c : kBillboardCases) {
    CTransform object;
    object.SetPosition({3, 4, 5});
    object.SetRotation({5, 10, 15});
    CTransform expected_object;
    expected_object.SetPosition({3, 4, 5});
    expected_object.SetRotation(c.turned);
    EXPECT_TRUE(MatricesNear(Mgr().GetObjViewMatrix(object, c.rel), view * expected_object.GetTransformWorld()))
        << static_cast<int>(c.rel);
    EXPECT_EQ(object.GetRotation(), (CoreMath::Vector3{5, 10, 15}));
    CTransform unturned;
    unturned.SetPosition({3, 4, 5});
    unturned.SetRotation({5, 10, 15});
    EXPECT_TRUE(MatricesNear(object.GetTransformWorld(), unturned.GetTransformWorld()))
        << "the world matrix is rebuilt";
  }
}

// A billboard's matrix is worked out, never written into the object: a child turned against the camera keeps its
// rotation, its values' stamp, its world matrix and the lock the frame's last update pass set, however often it is
// asked; its matrix is the view times the parent's world times the child's own values turned so.
TEST_F(CameraMgrTest, BillboardMatricesLeaveTheObjectAsItWas) {
  Place({{0, 0}, 3000, {20, 30, 0}, {100, 100, 100}, 64, 64, -1, -400000}, 2);
  for (const wchar_t* line : {L"empty stand 10 20 1", L"empty sign 3 4 2", L"parentChild stand sign"})
    ASSERT_EQ(ParseHandler::ParseScriptLine(line, 1, CommandResult::success), CommandResult::success);
  auto transform_of = [](const wchar_t* name) -> CTransform& {
    return qor::CObjHelper::getObjWithName(name)
        ->ChangeAbstractState(qor::NStateGetMethod::PUSH)
        .GetComponent<CTransform>();
  };
  CTransform& stand = transform_of(L"stand");
  CTransform& sign = transform_of(L"sign");
  stand.SetRotation({0, 0, 40});
  sign.SetRotation({5, 10, 15});
  const glm::mat4& view = Mgr().GetViewMatrix(CameraRelationship::none);

  for (const BillboardCase& c : kBillboardCases) {
    SCOPED_TRACE(static_cast<int>(c.rel));
    for (CTransform* t : {&stand, &sign}) t->Update_First();
    for (CTransform* t : {&stand, &sign}) t->Update_Last();
    const glm::mat4 world = sign.GetTransformWorld();
    const uint64_t stamp = sign.GetData().GetStamp();
    const uint64_t recomputed = CTransform::WorldRecomputations();
    CTransform turned = sign;
    turned.SetRotation(c.turned);
    const glm::mat4 expected = view * stand.GetTransformWorld() * turned.GetLocalMatrix();
    for (int ask = 0; ask < 2; ++ask)
      EXPECT_TRUE(MatricesNear(Mgr().GetObjViewMatrix(sign, c.rel), expected)) << "ask " << ask;
    EXPECT_TRUE(sign.IsWorldLocked());
    EXPECT_EQ(sign.GetRotation(), (CoreMath::Vector3{5, 10, 15}));
    EXPECT_EQ(sign.GetData().GetStamp(), stamp);
    EXPECT_EQ(sign.GetTransformWorld(), world);
    EXPECT_EQ(CTransform::WorldRecomputations(), recomputed);
  }
}

// The free camera drives the view in mode 1: one move key at a time in the listed order, roll only without a
// move key, the wheel zooms by 15 times the scale per second; the script camera's mode still picks 2D or 3D.
TEST_F(CameraMgrTest, FreeCameraFollowsKeysAndWheelOnlyInItsMode) {
  auto& input = static_cast<qortests::CInputMgr&>(qor::CInputMgr::GetInstance());
  auto& time = static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance());
  time.SetDeltaUpdateMs(100);
  Mgr().SetViewportSize({64, 64});
  CTransform& free_camera = Mgr().GetFreeCamera();
  EXPECT_EQ(free_camera.getQorR(), 200.0f);

  auto hold = [&](const wchar_t* key, bool held) {
    input.GetQorKeyStateInfo(key).state = held ? qor::KeyState::pressed : qor::KeyState::none;
  };
  hold(L"w", true);
  hold(L"a", true);
  Mgr().Update();
  EXPECT_EQ(free_camera.getQorR(), 200.0f) << "mode 0 leaves the free camera alone";

  Mgr().SetCameraMode(1);
  EXPECT_TRUE(CCameraMgr::IsFreeCameraMode());
  Mgr().Update();
  // f = 0.1 s x 15 = 1.5; "w" moves 150 world units forward (r - 1.5), "a" is ignored.
  EXPECT_NEAR(free_camera.getQorR(), 198.5f, 1e-4f);
  EXPECT_NEAR(free_camera.GetPosition().x, 0.0f, 1e-4f);
  hold(L"q", true);
  Mgr().Update();
  EXPECT_EQ(free_camera.GetRotation().z, 0.0f) << "no roll while a move key is held";
  EXPECT_NEAR(free_camera.getQorR(), 197.0f, 1e-4f);
  hold(L"w", false);
  hold(L"a", false);
  Mgr().Update();
  EXPECT_NEAR(free_camera.GetRotation().z, 358.5f, 1e-3f);
  hold(L"q", false);

  input.Wheel(1);
  Mgr().Update();
  // x + x x 15 x 0.1 s: 100 becomes 250.
  EXPECT_NEAR(free_camera.GetScale().x, 250.0f, 1e-3f);
  EXPECT_NEAR(free_camera.GetScale().z, 100.0f, 1e-3f);
  input.Wheel(0);

  Mgr().RecalculateMatrices();
  EXPECT_NEAR(Mgr().GetViewMatrix(CameraRelationship::none)[3][2], -19700.0f, 1.0f)
      << "the view stands at the free camera's depth";
  Mgr().SetCameraMode(0);
  Mgr().RecalculateMatrices();
  EXPECT_NEAR(Mgr().GetViewMatrix(CameraRelationship::none)[3][2], -300000.0f, 1.0f);
}

// A square drawn through the camera's WVP moves on screen by exactly the camera's move, the other way; an
// on_camera square stays put.
TEST_F(CameraMgrTest, CameraMoveShowsInTheReadBackOfASquare) {
  constexpr int kSize = 64;
  Mgr().SetViewportSize({kSize, kSize});
  corvane_check::OffscreenTarget target(kSize, kSize);
  qor::CSquareColouredImpl square;
  qor::GL::SetDepthTest(false);

  CTransform object;
  object.setQorPositionXYR({8, 8, 0});
  const glm::mat4 size = glm::scale(glm::mat4(1.0f), glm::vec3(16, 16, 1));
  auto draw = [&](CameraRelationship rel) {
    Mgr().RecalculateMatrices();
    target.framebuffer->clearColour({0, 0, 0, 1});
    target.framebuffer->bind();
    square.Draw(Mgr().GetWVPMatrix(object, rel) * size, {255, 0, 0, 255});
    return target.read();
  };
  const corvane_check::Rgba red{255, 0, 0, 255}, black{0, 0, 0, 255};

  corvane_check::Pixels before = draw(CameraRelationship::none);
  EXPECT_EQ(before.atFromTop(8, 8), red);
  EXPECT_EQ(before.atFromTop(23, 23), red);
  EXPECT_EQ(before.atFromTop(7, 8), black);
  EXPECT_EQ(before.atFromTop(24, 8), black);
  EXPECT_EQ(before.atFromTop(8, 24), black);

  CameraTransform().SetPositionXY({4, -2});
  corvane_check::Pixels after = draw(CameraRelationship::none);
  EXPECT_EQ(after.atFromTop(4, 10), red);
  EXPECT_EQ(after.atFromTop(19, 25), red);
  EXPECT_EQ(after.atFromTop(3, 10), black);
  EXPECT_EQ(after.atFromTop(20, 10), black);
  EXPECT_EQ(after.atFromTop(4, 9), black);
  EXPECT_EQ(after.atFromTop(4, 26), black);

  corvane_check::Pixels fixed = draw(CameraRelationship::on_camera);
  EXPECT_EQ(fixed.atFromTop(8, 8), red);
  EXPECT_EQ(fixed.atFromTop(7, 8), black);
  EXPECT_EQ(fixed.atFromTop(23, 23), red);
}

// Where the pointer meets what is drawn: the screen matrix places an object's points where the drawing's
// projection puts them on the render area (y downward), in every relationship under a camera at rest, moved,
// zoomed and turned, in 2D and 3D; a point of the object's plane seen on the screen is found again; and under a
// camera at rest (and for objects fixed on the screen) the matrix is the world matrix itself, so that hit tests
// there give what they gave without a camera.
TEST_F(CameraMgrTest, TheScreenMatrixPutsAnObjectsPointsWhereTheyAreDrawn) {
  struct Case {
    const char* name;
    CameraSetup camera;
    int mode;
  };
  const Case cases[] = {
      {"2D at rest", {{0, 0}, 3000, {0, 0, 0}, {100, 100, 100}, 320, 200, -1, -400000}, 1},
      {"2D moved, zoomed, turned", {{37.5f, -12}, 3000, {0, 0, 30}, {200, 150, 100}, 320, 200, -1, -400000}, 1},
      {"3D turned", {{10, 20}, 20, {10, 15, 5}, {100, 100, 120}, 320, 200, -1, -400000}, 2},
  };
  CTransform object;
  object.SetBoundsCentred({40, 30});
  object.SetPositionXY({120, 70});
  object.setQorR(10);
  object.SetRotation({0, 0, 20});
  object.SetScale({150, 100, 100});
  for (const Case& c : cases) {
    Place(c.camera, c.mode);
    for (const CameraRelationship relationship :
         {CameraRelationship::none, CameraRelationship::on_camera, CameraRelationship::view2D,
          CameraRelationship::view3D, CameraRelationship::lock_y}) {
      SCOPED_TRACE(std::string(c.name) + ", relationship " + std::to_string(static_cast<int>(relationship)));
      const glm::mat4 screen = Mgr().GetObjScreenMatrix(object, relationship);
      const glm::mat4 wvp = Mgr().GetWVPMatrix(object, relationship);
      for (const glm::vec2 local : {glm::vec2(0, 0), glm::vec2(40, 0), glm::vec2(13, 27), glm::vec2(40, 30)}) {
        const glm::vec4 clip = wvp * glm::vec4(local, 0, 1);
        const glm::vec2 drawn((clip.x / clip.w + 1) * 160, (1 - clip.y / clip.w) * 100);
        const glm::vec4 at = screen * glm::vec4(local, 0, 1);
        EXPECT_NEAR(at.x / at.w, drawn.x, 1e-2f);
        EXPECT_NEAR(at.y / at.w, drawn.y, 1e-2f);
        const std::optional<CoreMath::Vector2<float>> found = object.LocalPointAt({drawn.x, drawn.y}, screen);
        ASSERT_TRUE(found);
        // Far from a perspective camera a pixel spans many units: the point is found to a few hundredths.
        EXPECT_NEAR(found->x, local.x, 0.05f);
        EXPECT_NEAR(found->y, local.y, 0.05f);
      }
    }
  }
  Place(cases[0].camera, 1);
  for (const CameraRelationship relationship :
       {CameraRelationship::none, CameraRelationship::on_camera, CameraRelationship::view2D}) {
    const glm::mat4 screen = Mgr().GetObjScreenMatrix(object, relationship);
    EXPECT_TRUE(screen == object.GetTransformWorld()) << static_cast<int>(relationship);
  }
  // Behind a perspective camera nothing of the plane is drawn.
  Place(cases[2].camera, 2);
  const glm::mat4 screen = Mgr().GetObjScreenMatrix(object, CameraRelationship::none);
  EXPECT_FALSE(object.LocalPointAt({160, -5000}, screen).has_value());
}

}  // namespace
