// The effect commands' recorded scenarios (suite CmdHandlerEffectsTest) and checks of the camera commands: every
// line form with its result and the camera state it leaves for the line, and a script in the player whose camera
// follows a walking sprite, read back as pixels.
#include "87.CmdHandlers/CmdHandlerEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Camera/NCamera.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/TweenMgr/Tween/TweenInfo.h"
#include "89.Misc/Helper.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/88.ManagersOverride/VNLayerMgr/VNLayerMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

class CmdHandlerEffectsTest : public ObjCreationFixture {};

// An empty object named obj, then a 2D follow of it on every axis with offsets 0 and the default time.
TEST_F(CmdHandlerEffectsTest, Execute_cameraFollow) {
  ParseInfo empty;
  empty.tokens = {L"", L"obj", L"1", L"0", L"89"};
  EXPECT_EQ(NCommands::Execute_empty(empty), CommandResult::success);
  ParseInfo follow;
  follow.tokens = {L"", L"obj", L"x", L"y", L"r", L"0", L"0", L"0"};
  EXPECT_EQ(NCommands::Execute_cameraFollow(follow), CommandResult::success);
}

namespace {
// The animations the scenarios registered at the current line.
size_t RegisteredAnimations() { return qor::CoreHelper::SysVars().animationRes.getCurVal().el.size(); }
bool AnimationRegistered(const tstring& name) {
  return qor::CoreHelper::SysVars().animationRes.getCurVal().el.contains(name);
}
}  // namespace

// Two frames given by name, 300 ms each.
TEST_F(CmdHandlerEffectsTest, Execute_animation) {
  ParseInfo info;
  info.tokens = {L"", L"anim", L"1", L"/test_data/mirel_h01.png", L"300", L"/test_data/mirel_h02.png", L"300"};
  ASSERT_EQ(NCommands::Execute_animation(info), CommandResult::success);
  ASSERT_EQ(RegisteredAnimations(), 1U);
  ASSERT_TRUE(AnimationRegistered(L"anim"));
}

// Numbered frames from a printf-style pattern: mirel_h01.png and mirel_h02.png.
TEST_F(CmdHandlerEffectsTest, Execute_animationEx) {
  ParseInfo info;
  info.tokens = {L"", L"anim", L"1", L"/test_data/mirel_h%02d.png", L"1", L"2", L"1", L"2", L"1", L"300"};
  ASSERT_EQ(NCommands::Execute_animationEx(info), CommandResult::success);
  ASSERT_EQ(RegisteredAnimations(), 1U);
  ASSERT_TRUE(AnimationRegistered(L"anim"));
}

// Four 32x48 cells of a sheet, going right from its top-left cell.
TEST_F(CmdHandlerEffectsTest, Execute_animationSheet) {
  ParseInfo info;
  info.tokens = {L"",           L"anim", L"1",  L"/test_data/sheet_lam.png", L"32", L"48", L"0", L"0",
                 L"horizontal", L"4",    L"300"};
  ASSERT_EQ(NCommands::Execute_animationSheet(info), CommandResult::success);
  ASSERT_EQ(RegisteredAnimations(), 1U);
  ASSERT_TRUE(AnimationRegistered(L"anim"));
}

namespace {

using qor::CTransform;
using qor::NCamera;
using qor::NStateGetMethod;
using qor::sCamera;

class CameraCommandsTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().viewport_size = {100, 80};
    Camera() = NCamera::Create();
    ASSERT_TRUE(Camera());
  }

  static std::shared_ptr<NCamera>& Camera() { return qor::CoreHelper::Entities().pCamera; }
  // Runs a command line through the command table, as a script line would.
  static CommandResult Run(const tstring& line) {
    return ParseHandler::ParseCmdLine(ParseHandler::ParseInfo::CreateWithLine(line));
  }
  // An empty object at (x, y), layer r.
  static void Place(const tstring& name, int x, int y, int r) {
    ParseInfo info;
    info.tokens = {L"empty", name, std::to_wstring(x), std::to_wstring(y), std::to_wstring(r)};
    ASSERT_EQ(NCommands::Execute_empty(info), CommandResult::success);
  }
};

// The camera state a line leaves; the rows start from a fresh camera, with "obj" at (300, 200), layer 5.
TEST_F(CameraCommandsTest, EachLineFormWritesTheCameraState) {
  struct Row {
    const wchar_t* line;
    CommandResult result;
    // Turns the fresh camera's state into the expected one.
    std::function<void(sCamera&)> change;
    const char* message = "";
  };
  constexpr CommandResult ok = CommandResult::success;
  constexpr CommandResult invalid = CommandResult::failure_invalid_tokens;
  constexpr CommandResult unmatched = CommandResult::failure_unmatched_line;
  constexpr CommandResult handled = CommandResult::failure_error_handled;
  const auto same = [](sCamera&) {};
  const auto follow = [](bool x, bool y, bool r, CoreMath::Vector3Of<int> offsets, float time) {
    return [=](sCamera& s) {
      s._follow_settings.target_name = L"obj";
      s._follow_settings.follow_xyr = {x, y, r};
      s._follow_settings.offset_xyr = offsets;
      s._follow_settings.approx_time_to_target_ms = time;
    };
  };
  const auto follow3d = [](CoreMath::Vector3 rotation, CoreMath::Vector2<float> offset, float time) {
    return [=](sCamera& s) {
      s._follow_settings3d.target_name = L"obj";
      s._follow_settings3d.distance = 5;
      s._follow_settings3d.extra_rotation = rotation;
      s._follow_settings3d.offset = offset;
      s._follow_settings3d.approx_time_to_target_ms = time;
    };
  };
  const Row rows[] = {
      {L"camera_mode 0", ok, same},
      {L"camera_mode 2", ok, [](sCamera& s) { s._mode.type = 2; }},
      {L"camera_mode 3 -5 -900", ok,
       [](sCamera& s) {
         s._mode = {2, -5, -900};
       }},
      // One number alone keeps the planes.
      {L"camera_mode 0 -5", ok, same},
      {L"camera_mode 1", invalid, same},
      {L"camera_mode 3d", invalid, same},
      {L"camera_mode", unmatched, same},
      {L"camera_mode 0 1 2 3", unmatched, same},

      {L"cameraFollow obj x y r 0 0 0", ok, follow(true, true, true, {0, 0, 0}, 300)},
      {L"cameraFollow obj x 5", ok, follow(true, false, false, {5, 0, 0}, 300)},
      {L"cameraFollow obj x -7.9 120", ok, follow(true, false, false, {-7, 0, 0}, 120)},
      {L"cameraFollow obj y r 1 2 3", ok, follow(false, true, true, {0, 1, 2}, 3)},
      {L"cameraFollow obj x 0 startAtTarget", ok, follow(true, false, false, {0, 0, 0}, 300)},
      {L"cameraFollow obj 5", invalid, same},
      // Letters only in the order x, y, r: "x" after "y" is taken as y's offset.
      {L"cameraFollow obj y x 1", invalid, same},
      {L"cameraFollow obj x", invalid, same},
      {L"cameraFollow obj", invalid, same},
      {L"cameraFollow nobody x 0", handled, same, "invalid follow target: nobody"},
      {L"cameraFollow obj x 0 -5", handled, same, "invalid approx_time_to_target_ms: -5"},
      {L"cameraFollow false", ok, same},

      {L"cameraFollow3D obj 5 10 20 30 1 2", ok, follow3d({10, 20, 30}, {1, 2}, 0)},
      {L"cameraFollow3D obj 5 10 20 30 1 2 250", ok, follow3d({10, 20, 30}, {1, 2}, 250)},
      {L"cameraFollow3D obj 5 10 20 30 1 2 250 startAtTarget", ok, follow3d({10, 20, 30}, {1, 2}, 250)},
      {L"cameraFollow3D obj 5 10 20 30 1", invalid, same},
      {L"cameraFollow3D obj 5 a 20 30 1 2", handled, same},
      {L"cameraFollow3D nobody 5 10 20 30 1 2", handled, same, "invalid follow target: nobody"},
      {L"cameraFollow3D obj 5 10 20 30 1 2 -1", handled, same, "invalid approx_time_to_target_ms: -1"},
      {L"cameraFollow3D false", ok, same},

      {L"cameraRangeX 0 300", ok,
       [](sCamera& s) {
         s._range_x = CoreMath::Vector2<float>{0, 300};
       }},
      // Neither order nor equality is asked of the bounds.
      {L"cameraRangeY 10 -10.5", ok,
       [](sCamera& s) {
         s._range_y = CoreMath::Vector2<float>{10, -10.5f};
       }},
      {L"cameraRangeR 2 2", ok,
       [](sCamera& s) {
         s._range_r = CoreMath::Vector2<float>{2, 2};
       }},
      {L"cameraRangeX a 1", invalid, same},
      {L"cameraRangeY 1", unmatched, same},
      {L"cameraRangeR 1 2 3", unmatched, same},
      {L"cameraRangeReset", ok, same},
      {L"cameraRangeReset now", unmatched, same},
      {L"cameraReset", ok, same},
      {L"cameraReset now", unmatched, same},
  };
  Place(L"obj", 300, 200, 5);
  corvane_test::ConsoleLog log;
  for (const Row& row : rows) {
    SCOPED_TRACE(NHelper::ws2s(row.line));
    Camera() = NCamera::Create();
    ASSERT_TRUE(Camera());
    sCamera expected = Camera()->GetState();
    row.change(expected);
    log.Take();
    EXPECT_EQ(Run(row.line), row.result);
    const std::string logged = log.Take();
    if (*row.message != '\0') {
      EXPECT_NE(logged.find(row.message), std::string::npos) << logged;
    }
    EXPECT_EQ(logged.find("is not available"), std::string::npos) << logged;

    const sCamera& s = Camera()->GetState();
    EXPECT_EQ(s._mode.type, expected._mode.type);
    EXPECT_EQ(s._mode._near, expected._mode._near);
    EXPECT_EQ(s._mode._far, expected._mode._far);
    EXPECT_EQ(s._follow_settings.target_name, expected._follow_settings.target_name);
    EXPECT_EQ(s._follow_settings.follow_xyr, expected._follow_settings.follow_xyr);
    EXPECT_EQ(s._follow_settings.offset_xyr, expected._follow_settings.offset_xyr);
    EXPECT_EQ(s._follow_settings.approx_time_to_target_ms, expected._follow_settings.approx_time_to_target_ms);
    EXPECT_EQ(s._follow_settings3d.target_name, expected._follow_settings3d.target_name);
    EXPECT_EQ(s._follow_settings3d.distance, expected._follow_settings3d.distance);
    EXPECT_EQ(s._follow_settings3d.extra_rotation, expected._follow_settings3d.extra_rotation);
    EXPECT_EQ(s._follow_settings3d.offset, expected._follow_settings3d.offset);
    EXPECT_EQ(s._follow_settings3d.approx_time_to_target_ms, expected._follow_settings3d.approx_time_to_target_ms);
    EXPECT_EQ(s._range_x, expected._range_x);
    EXPECT_EQ(s._range_y, expected._range_y);
    EXPECT_EQ(s._range_r, expected._range_r);
  }
}

// "startAtTarget" puts the camera on its 2D target at once; without it the camera stays until its next pass.
TEST_F(CameraCommandsTest, StartAtTargetSnapsTheCameraOntoItsTarget) {
  Place(L"obj", 300, 200, 5);
  const CoreMath::Vector3 target =
      qor::CObjHelper::getObjWithName(L"obj")->GetAbstractState().GetComponent<CTransform>().GetWorldCentreQor();
  const auto centre = [] { return Camera()->GetState().GetComponent<CTransform>().GetWorldCentreQor(); };
  ASSERT_EQ(Run(L"cameraFollow obj x y 10 -20"), CommandResult::success);
  EXPECT_EQ(centre().x, 50.0f);
  ASSERT_EQ(Run(L"cameraFollow obj x y 10 -20 startAtTarget"), CommandResult::success);
  EXPECT_FLOAT_EQ(centre().x, target.x + 10);
  EXPECT_FLOAT_EQ(centre().y, target.y - 20);
}

// `cameraReset` puts the camera back and drops its tweens, and makes a camera for a game without one; a 3D
// follow goes on. The other commands report a missing camera instead of acting.
TEST_F(CameraCommandsTest, CameraResetRestoresOrMakesTheCamera) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  Place(L"obj", 300, 200, 5);
  ASSERT_EQ(Run(L"cameraFollow3D obj 5 0 0 0 0 0"), CommandResult::success);
  ASSERT_EQ(Run(L"cameraRangeX 0 1"), CommandResult::success);
  qor::NState_Abstract& moved = Camera()->ChangeState(NStateGetMethod::PUSH);
  moved.GetComponent<CTransform>().SetPositionXY({40, 50});
  ASSERT_TRUE(moved.GetComponent<qor::CTweenCtrl>().PushTween(
      qor::TweenInfo(Camera().get(), qor::TweenType::MoveX, qor::TweenMethod::Linear,
                     {qor::TweenInfo::DurationType::total_time_ms, 10000, false}, {40}, {500}, false, false)));
  ASSERT_TRUE(Camera()->GetState().GetComponent<qor::CTweenCtrl>().IsTweening());

  ASSERT_EQ(Run(L"cameraReset"), CommandResult::success);
  const sCamera& s = Camera()->GetState();
  EXPECT_EQ(s.GetComponent<CTransform>().GetPosition().x, 0.0f);
  EXPECT_EQ(s.GetComponent<CTransform>().GetPosition().y, 0.0f);
  EXPECT_FALSE(s._range_x.has_value());
  EXPECT_FALSE(s.GetComponent<qor::CTweenCtrl>().IsTweening());
  EXPECT_EQ(s._follow_settings3d.target_name, L"obj");

  Camera().reset();
  corvane_test::ConsoleLog log;
  for (const wchar_t* line : {L"camera_mode 0", L"cameraFollow obj x 0", L"cameraFollow false",
                              L"cameraFollow3D obj 5 0 0 0 0 0", L"cameraRangeX 0 1", L"cameraRangeReset"}) {
    SCOPED_TRACE(NHelper::ws2s(line));
    EXPECT_EQ(Run(line), CommandResult::failure_error_handled);
    EXPECT_NE(log.Take().find("found no camera"), std::string::npos);
  }
  ASSERT_EQ(Run(L"cameraReset"), CommandResult::success);
  ASSERT_TRUE(Camera());
  EXPECT_EQ(Camera()->GetState().GetComponent<CTransform>().GetWorldCentreQor().x, 50.0f);
}

// The player's frame runs a script whose camera follows a sprite walking right: the walker keeps its place on
// the screen while a post standing at the left edge of the world slides left by as much as the walker went.
TEST_F(CameraCommandsTest, TheCameraFollowsAWalkingSpriteOnScreen) {
  using namespace sprite_checks;
  qor::CoreHelper::CoreVars().gameplaymode = true;
  qor::CoreHelper::CoreVars().viewport_size = {kWidth, kHeight};
  qor::CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
  Camera() = NCamera::Create();
  qor::CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
  qor::CCameraMgr::GetInstance().RecalculateMatrices();
  ASSERT_TRUE(qor::CRenderMgr::GetInstance().Init(kWidth, kHeight));
  AddPicture(CheckStreamLoadMgr(), L"walker.png", 2, 2, std::vector<Rgba>(4, kRed));
  AddPicture(CheckStreamLoadMgr(), L"post.png", 1, 1, {kGreen});
  auto& parsers = static_cast<qortests::CParserMgr&>(qor::CParserMgr::GetInstance());
  ASSERT_TRUE(parsers.ResetWithParser(qor::Parser::CreateWithContent(
      L"walk",
      L"cg post \"post.png\" 0 0 1\ncg walker \"walker.png\" 0 2 1\ncameraFollow walker x 0 0\n"
      L".movex walker 3 600\ntemp_globalvar arrived = 1\n",
      qor::ScriptType::MAIN_STACK_SCRIPT)));
  ASSERT_TRUE(static_cast<qortests::CVNLayerMgr&>(qor::CVNLayerMgr::GetInstance()).SetupNormalRead());
  auto& time = static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance());
  const auto arrived = [] { return qor::CoreHelper::SysVars().user_vars.getCurVal().el.contains(L"arrived"); };

  struct Frame {
    int walker_left;
    int post;
  };
  std::vector<Frame> frames;
  for (int frame = 0; frame < 30 && !arrived(); ++frame) {
    time.SetDeltaUpdateMs(100);
    time.SetDeltaRenderMs(100);
    qor::CoreMgr::GetInstance().Update();
    qor::CoreMgr::GetInstance().Render(true);
    const Pixels pixels = corvane_check::ReadPixels(*qor::CRenderMgr::GetInstance().GetFrameBuffer());
    int red = 0;
    Frame seen{-1, -1};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        if (pixels.atFromTop(x, y) == kRed) {
          ++red;
          if (seen.walker_left < 0 || x < seen.walker_left) seen.walker_left = x;
          EXPECT_TRUE(y == 2 || y == 3) << "frame " << frame << " at " << x << "," << y;
        } else if (pixels.atFromTop(x, y) == kGreen) {
          EXPECT_EQ(y, 0) << "frame " << frame;
          seen.post = x;
        }
      }
    if (red == 0) continue;  // the pictures may still be on their way in the first frame
    EXPECT_EQ(red, 4) << "frame " << frame;
    // The camera's centre is the walker's; the view stands at the camera's whole-pixel position, and a picture
    // covers the columns whose centres it covers.
    const std::shared_ptr<qor::NObj> walker = qor::CObjHelper::getObjWithName(L"walker");
    ASSERT_TRUE(walker);
    CTransform& walked = walker->ChangeAbstractStateInPlace().GetComponent<CTransform>();
    CTransform& view = Camera()->ChangeStateInPlace().GetComponent<CTransform>();
    EXPECT_NEAR(view.GetWorldCentreQor().x, walked.GetWorldCentreQor().x, 1e-4) << "frame " << frame;
    const float view_x = std::floor(view.GetPosition().x);
    EXPECT_EQ(seen.walker_left, static_cast<int>(std::ceil(walked.GetPosition().x - view_x - 0.5f)))
        << "frame " << frame;
    EXPECT_EQ(seen.post, static_cast<int>(-view_x)) << "frame " << frame;
    frames.push_back(seen);
  }
  ASSERT_TRUE(arrived());
  ASSERT_GE(frames.size(), 4u) << "the walk takes several frames";
  // The walker holds the middle of the screen (its centre, world x + 1, on the screen's centre) while the post
  // slides left by the 3 units it walked.
  for (const Frame& frame : frames) {
    EXPECT_GE(frame.walker_left, kWidth / 2 - 1);
    EXPECT_LE(frame.walker_left, kWidth / 2);
  }
  EXPECT_EQ(frames.back().walker_left, kWidth / 2 - 1);
  EXPECT_EQ(frames.back().post, kWidth / 2 - 1 - 3);
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_LE(frames[i].post, frames[i - 1].post);
    EXPECT_GE(frames[i].post, frames[i - 1].post - 1) << "no jumps";
  }
}

}  // namespace
