// Checks of the commands that make scrolling images (flow_cg), nine-patch images (ninecg) and lip-sync sprites
// (sound_cg): their token layouts, numbers, options and keywords, what they refuse, and that none is declined.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Effects/FlowCG/NFlowCG.h"
#include "80.Obj/Effects/NineCG/NNineCG.h"
#include "80.Obj/Sprite/SoundSprite/NSoundSprite.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "89.Misc/Helper.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace sprite_checks;
using namespace qor;

// Runs whole command lines through the script parser and inspects the scrolling, nine-patch and
// lip-sync objects that result. SetUp fixes the camera, image quality and clock and registers four
// small pictures that the lines refer to by name. A test then calls Run, fetches the object with
// Named and compares its state with a table row, or checks the result code and console text of a
// refusal. Objects are shared through the global object lookup, so a line that reuses a name acts
// on what an earlier line made.
class ImageEntityCommandsTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be tested
    // here before the managers are used.
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
    CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
    CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
    CCameraMgr::GetInstance().RecalculateMatrices();
    // The cast is unchecked and needs the test time manager to be the installed instance. With a
    // step of 0 ms, the passed time that FlowCgForms reads comes from the command's offset alone.
    static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(0);
    // 400 pixels wide: offsets up to 399 stay as given.
    AddPicture(CheckStreamLoadMgr(), L"sky.png", 400, 1, std::vector<Rgba>(400, kBlue));
    // The 4 by 4 size matters to the ninecg tests: cuts at 1 and 3 fall inside it, and a target
    // width of 3 is too small for it.
    AddPicture(CheckStreamLoadMgr(), L"frame.png", 4, 4, std::vector<Rgba>(16, kWhite));
    AddPicture(CheckStreamLoadMgr(), L"mouth.png", 2, 2, std::vector<Rgba>(4, kRed));
    AddPicture(CheckStreamLoadMgr(), L"wide.png", 2, 2, std::vector<Rgba>(4, kGreen));
  }
  void TearDown() override {
    // Checked while the fixture is still up. EXPECT does not return, so the base TearDown runs
    // even when the check fails.
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }
  // A command line run at once (no background fetch first).
  static CommandResult Run(const tstring& line) {
    // Going through the parser brings quotes, variables and the lookup of the command word into
    // the test, which a direct handler call would skip.
    return ParseHandler::ParseScriptLine(line, 1, CommandResult::success);
  }
  template <class T>
  static std::shared_ptr<T> Named(const tstring& name) {
    // Null means either that no object has the name or that it is of another class, so a check for
    // null does not prove that the name is free.
    return std::dynamic_pointer_cast<T>(CObjHelper::getObjWithName(name));
  }
  // Serves the direct handler call in FlowCgRefusals, where the exact number of tokens is what
  // counts.
  static ParseInfo Info(std::vector<tstring> tokens) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    info.parse_type = 1;
    info.source_parser_unique_id = -1;
    return info;
  }
};

TEST_F(ImageEntityCommandsTest, FlowCgForms) {
  struct Case {
    const wchar_t* line;
    CoreMath::Vector3 place;  // x, y, layer
    int direction;
    float speed;
    // The optional offset is stored as the time needed to travel it: 300 units at 50 per second is
    // 6 seconds, or 6000 ms.
    float time_ms;
    CameraRelationship relationship;
    float alpha;
  };
  // Numbers are rounded down, not cut toward zero: 10.7 gives 10, but -0.5 gives -1. The speed 2.9
  // becomes 2, and a negative speed is accepted. After the speed may come the word vertical
  // (direction 1), an offset or a camera keyword.
  const Case cases[] = {
      {L"flow_cg clouds sky.png 10.7 -0.5 1.9 2.9", {10, -1, 1}, 0, 2, 0, CameraRelationship::none, 255},
      {L"flow_cg clouds sky.png 0 0 0 50 vertical", {0, 0, 0}, 1, 50, 0, CameraRelationship::none, 255},
      {L"flow_cg clouds sky.png 0 0 0 50 300", {0, 0, 0}, 0, 50, 6000, CameraRelationship::none, 255},
      {L"flow_cg clouds sky.png 0 0 0 -50 on_camera", {0, 0, 0}, 0, -50, 0, CameraRelationship::on_camera, 255},
      {L"flow_cg0 clouds sky.png 1 2 3 4", {1, 2, 3}, 0, 4, 0, CameraRelationship::none, 0},
  };
  for (const Case& c : cases) {
    const std::string label = NHelper::ws2s(c.line);
    ASSERT_EQ(Run(c.line), CommandResult::success) << label;
    // Every row uses the name clouds, so from the second row on this also shows that the new flow
    // has replaced the last one.
    const auto flow = Named<NFlowCG>(L"clouds");
    ASSERT_TRUE(flow) << label;
    const sFlowCG& state = flow->GetState();
    const CTransform& transform = state.GetComponent<CTransform>();
    EXPECT_EQ(transform.GetPositionXY(), (CoreMath::Vector2<float>{c.place.x, c.place.y})) << label;
    EXPECT_FLOAT_EQ(transform.getQorR(), c.place.z) << label;
    EXPECT_EQ(state.direction, c.direction) << label;
    EXPECT_FLOAT_EQ(state.move_units_per_second, c.speed) << label;
    EXPECT_FLOAT_EQ(flow->GetTimePassedMs(), c.time_ms) << label;
    EXPECT_EQ(state.GetComponent<CRenderable>().GetCameraRelationship(), c.relationship) << label;
    EXPECT_FLOAT_EQ(state.GetComponent<CColour>().GetLocalColour().a, c.alpha) << label;
  }
}

// A speed of 0 is refused and leaves the flow of that name as it was; a line without the speed is refused.
TEST_F(ImageEntityCommandsTest, FlowCgRefusals) {
  ASSERT_EQ(Run(L"flow_cg clouds sky.png 0 0 0 20"), CommandResult::success);
  const auto before = Named<NFlowCG>(L"clouds");
  corvane_test::ConsoleLog log;
  EXPECT_EQ(Run(L"flow_cg clouds sky.png 5 5 5 0"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("movement cannot be 0"));
  // Both the pointer and the position are compared, so the refused line, which asks for 5 5 5, may
  // neither replace the flow nor move it.
  EXPECT_EQ(Named<NFlowCG>(L"clouds"), before);
  EXPECT_EQ(before->GetState().GetComponent<CTransform>().GetPositionXY(), (CoreMath::Vector2<float>{0, 0}));
  // Six tokens end at the layer. The missing speed is reported as invalid tokens, while the speed
  // of 0 above is well formed and counts as a handled error.
  EXPECT_EQ(NCommands::Execute_flow_cg(Info({L"flow_cg", L"clouds", L"sky.png", L"0", L"0", L"0"})),
            CommandResult::failure_invalid_tokens);
  // A picture that cannot be found has a result code of its own here, different from both refusals
  // above.
  EXPECT_EQ(Run(L"flow_cg other missing.png 0 0 0 20"), CommandResult::failure_no_error);
  EXPECT_FALSE(Named<NFlowCG>(L"other"));
}

// An image written as "" or as a variable that holds nothing makes no object and gives the one line every media
// command gives for an empty path, for each command that shows a picture.
TEST_F(ImageEntityCommandsTest, AnEmptyImagePathIsRefusedWithOneLine) {
  ASSERT_EQ(Run(L"var e = \"\""), CommandResult::success);
  // The other arguments of each line are complete, so the path is the only ground for refusing it.
  const wchar_t* const lines[] = {
      L"cg p9 \"\" 240 0 1",       L"cg p9 \"{{e}}\" 240 0 1",           L"bg p9 \"\" 0 0 1",
      L"flow_cg p9 \"\" 0 0 0 20", L"ninecg p9 \"\" 0 0 0 1 3 1 3 12 8",
  };
  for (const wchar_t* line : lines) {
    SCOPED_TRACE(NHelper::ws2s(line));
    // A new log for each line keeps the count below from including messages of earlier lines.
    corvane_test::ConsoleLog log;
    EXPECT_EQ(Run(line), CommandResult::failure_error_handled);
    const std::string logged = log.Take();
    size_t count = 0;
    // Counting the matches, rather than looking for one, also catches a path that is reported
    // twice. Each search starts one past the last match.
    for (size_t at = logged.find("empty path"); at != std::string::npos; at = logged.find("empty path", at + 1))
      ++count;
    EXPECT_EQ(count, 1u) << logged;
    // Looked up without a class, because the lines would make objects of different classes under
    // this name.
    EXPECT_FALSE(CObjHelper::getObjWithName(L"p9"));
  }
}

TEST_F(ImageEntityCommandsTest, NinecgForms) {
  // After the layer come two pairs of cuts, then the width and height. All are whole numbers,
  // rounded down: 10.5 gives 10, -0.5 gives -1 and 12.9 gives 12.
  ASSERT_EQ(Run(L"ninecg box frame.png 10.5 -0.5 2.2 1 3 1 3 12.9 8 on_camera"), CommandResult::success);
  const auto nine = Named<NNineCG>(L"box");
  ASSERT_TRUE(nine);
  const sNineCG& state = nine->GetState();
  EXPECT_EQ(state.GetComponent<CTransform>().GetPositionXY(), (CoreMath::Vector2<float>{10, -1}));
  EXPECT_FLOAT_EQ(state.GetComponent<CTransform>().getQorR(), 2);
  EXPECT_EQ(state.start_size, (CoreMath::Vector2<int>{12, 8}));
  EXPECT_EQ(state.x_cuts, (CoreMath::Vector2<int>{1, 3}));
  EXPECT_EQ(state.y_cuts, (CoreMath::Vector2<int>{1, 3}));
  // The texture shown must have the requested 12 by 8 size, not the 4 by 4 of the source picture.
  EXPECT_EQ(state.GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo().render_size,
            (CoreMath::Vector2<int>{12, 8}));
  EXPECT_EQ(state.GetComponent<CRenderable>().GetCameraRelationship(), CameraRelationship::on_camera);

  corvane_test::ConsoleLog log;
  // The first pair, 20 10, runs backwards and lies outside the 4 pixel picture.
  EXPECT_EQ(Run(L"ninecg bad frame.png 0 0 0 20 10 1 3 8 8"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("invalid input"));
  // One short side is enough for a refusal: the width 3 is below 4, although the height 8 would
  // do.
  EXPECT_EQ(Run(L"ninecg bad frame.png 0 0 0 1 3 1 3 3 8"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("start_size: (3, 8) cannot be less than texture_size: (4, 4)"));
  EXPECT_EQ(Run(L"ninecg bad frame.png 0 0 0 1 3 1 three 8 8"), CommandResult::failure_invalid_tokens);
  // The three refused lines share one name, so this single check covers them all.
  EXPECT_FALSE(Named<NNineCG>(L"bad"));
}

// The pairs, the transition type, the offset and the camera keyword as the command reads them.
TEST_F(ImageEntityCommandsTest, SoundCgForms) {
  struct Case {
    const wchar_t* line;
    int transition;
    // Maps a threshold to its image. Key 0 holds the image given right after the object name.
    std::map<int32_t, tstring> thresholds;
    int offset;
    CameraRelationship relationship;
  };
  // A number after the interval 100 is the transition type if another number follows it; otherwise
  // it starts the first pair and the type is 1. So "100 2 300 wide.png" has type 2, and "100 300
  // wide.png" has type 1. A last number with nothing after it is the offset. In "50 on_camera" the
  // number takes the next word as its image, so the keyword becomes an image name and the camera
  // stays none; after a complete pair the same word is the keyword.
  const Case cases[] = {
      {L"sound_cg mouth mouth.png 1 2 3 tomas 100 300 wide.png",
       1,
       {{0, L"mouth.png"}, {300, L"wide.png"}},
       0,
       CameraRelationship::none},
      {L"sound_cg mouth mouth.png 1 2 3 tomas 100 2 300 wide.png",
       2,
       {{0, L"mouth.png"}, {300, L"wide.png"}},
       0,
       CameraRelationship::none},
      {L"sound_cg mouth mouth.png 1 2 3 tomas 100 300 wide.png 50",
       1,
       {{0, L"mouth.png"}, {300, L"wide.png"}},
       50,
       CameraRelationship::none},
      {L"sound_cg mouth \"mouth.png\" 1 2 3 tomas 100 300 wide.png 50 on_camera",
       1,
       {{0, L"mouth.png"}, {300, L"wide.png"}, {50, L"on_camera"}},
       0,
       CameraRelationship::none},
      {L"sound_cg mouth mouth.png 1 2 3 tomas 100 0 20 wide.png 40 mouth.png on_camera",
       0,
       {{0, L"mouth.png"}, {20, L"wide.png"}, {40, L"mouth.png"}},
       0,
       CameraRelationship::on_camera},
  };
  for (const Case& c : cases) {
    const std::string label = NHelper::ws2s(c.line);
    ASSERT_EQ(Run(c.line), CommandResult::success) << label;
    const auto sprite = Named<NSoundSprite>(L"mouth");
    ASSERT_TRUE(sprite) << label;
    EXPECT_EQ(sprite->GetSoundObjName(), L"tomas") << label;
    EXPECT_EQ(sprite->GetJudgeInterval(), 100) << label;
    EXPECT_EQ(sprite->GetTransitionType(), c.transition) << label;
    // Comparing whole maps also fails on an extra entry, not only on a missing or wrong one.
    EXPECT_EQ(sprite->GetImageThresholds(), c.thresholds) << label;
    EXPECT_EQ(sprite->GetRelativeOffsetMs(), c.offset) << label;
    const sSoundSprite& state = sprite->GetState();
    EXPECT_EQ(state.GetComponent<CRenderable>().GetCameraRelationship(), c.relationship) << label;
    EXPECT_EQ(state.GetComponent<CTransform>().GetPositionXY(), (CoreMath::Vector2<float>{1, 2})) << label;
    EXPECT_FLOAT_EQ(state.GetComponent<CTransform>().getQorR(), 3) << label;
  }
}

TEST_F(ImageEntityCommandsTest, SoundCgRefusals) {
  // Makes a picture object to name as the sound source. A name held by something other than audio
  // is refused, while tomas, which no line here creates, is accepted in SoundCgForms.
  ASSERT_EQ(Run(L"cg face mouth.png 0 0 0"), CommandResult::success);
  corvane_test::ConsoleLog log;
  EXPECT_EQ(Run(L"sound_cg mouth mouth.png 1 2 3 face 100 300 wide.png"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("face is not an audio object"));
  EXPECT_EQ(Run(L"sound_cg mouth mouth.png 1 2 3 tomas 100 loud wide.png"), CommandResult::failure_invalid_tokens);
  // Read as in SoundCgForms, 2 is the transition type and 300 is left without an image, so there
  // is no complete pair.
  EXPECT_EQ(Run(L"sound_cg mouth mouth.png 1 2 3 tomas 100 2 300"), CommandResult::failure_error_handled);
  EXPECT_EQ(Run(L"sound_cg mouth mouth.png x 2 3 tomas 100 300 wide.png"), CommandResult::failure_invalid_tokens);
  EXPECT_FALSE(Named<NSoundSprite>(L"mouth"));
}

// Every command word of these handlers, with its "0" form, reaches its handler (none is declined).
TEST_F(ImageEntityCommandsTest, CommandTableRows) {
  corvane_test::ConsoleLog log;
  // Each "0" line reuses the name of the line before it, so it also has to replace that object.
  const wchar_t* lines[] = {
      L"flow_cg clouds sky.png 0 0 0 20",
      L"flow_cg0 clouds sky.png 0 0 0 20",
      L"ninecg box frame.png 0 0 0 1 3 1 3 8 8",
      L"ninecg0 box frame.png 0 0 0 1 3 1 3 8 8",
      L"sound_cg mouth mouth.png 0 0 0 tomas 100 300 wide.png",
      L"sound_cg0 mouth mouth.png 0 0 0 tomas 100 300 wide.png",
  };
  for (const wchar_t* line : lines) EXPECT_EQ(Run(line), CommandResult::success) << NHelper::ws2s(line);
  // Taken once after the loop, so the search covers the output of all six lines.
  const std::string logged = log.Take();
  EXPECT_EQ(logged.find("is not available"), std::string::npos) << logged;
}

}  // namespace
