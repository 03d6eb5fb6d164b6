// Checks of the frame-animation commands: the command lines each declaring form accepts or refuses (and what it
// registers), and an animation declared by a command, shown by a sprite and read back frame by frame, paused and
// played again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/RenderMgr/RenderMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

namespace {

using namespace sprite_checks;
using namespace qor;

// Runs script lines through ParseHandler and checks what they leave behind: a result code with an
// entry in the animation registry, or a sprite whose frames change on screen. Both tests use the
// pictures that SetUp adds and the registry in the global SysVars, where a declared animation is
// kept under its name. The first test looks that name up directly, while the second passes it to
// NSprite::Create, so there the declaration has to run first. Playback moves only by hand: Step
// sets the length of an update and runs it, then Shown renders the object and reads one pixel
// back.
constexpr Rgba kClear{0, 0, 0, 0};

class AnimationCommandsTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // A fatal failure in the base SetUp ends only that function, so without this return the lines
    // below would run on a fixture that is not set up.
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
    CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
    CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
    CCameraMgr::GetInstance().RecalculateMatrices();
    qortests::CStreamLoadMgr& streams = CheckStreamLoadMgr();
    // The animation command wants frames of one size. These three are 2 x 2, while wide.png also
    // has four pixels but is 4 x 1, so it is there to be refused.
    AddPicture(streams, L"red4.png", 2, 2, std::vector<Rgba>(4, kRed));
    AddPicture(streams, L"green4.png", 2, 2, std::vector<Rgba>(4, kGreen));
    AddPicture(streams, L"blue4.png", 2, 2, std::vector<Rgba>(4, kBlue));
    AddPicture(streams, L"wide.png", 4, 1, std::vector<Rgba>(4, kWhite));
    // Numbers 1 and 2 in the patterns f{:02}.png and f%02d.png give these two names. No f03.png is
    // added, so a range of 1 to 3 fails.
    AddPicture(streams, L"f01.png", 2, 2, std::vector<Rgba>(4, kRed));
    AddPicture(streams, L"f02.png", 2, 2, std::vector<Rgba>(4, kBlue));
    AddPicture(streams, L"sheet.png", 4, 2, {kRed, kGreen, kBlue, kWhite, kRed, kGreen, kBlue, kWhite});
  }
  void TearDown() override {
    // EXPECT rather than ASSERT: a fatal check would return here and skip the base TearDown.
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }
  static CommandResult Run(const tstring& line) {
    return ParseHandler::ParseScriptLine(line, 1, CommandResult::success);
  }
  // The pointer is to the map's own entry, not a copy, so it must not be used once the map is
  // cleared. An unknown name gives nullptr.
  static const SysVars::AnimRes* Registered(const tstring& name) {
    const auto& el = CoreHelper::SysVars().animationRes.getCurVal().el;
    const auto found = el.find(name);
    return found == el.end() ? nullptr : &found->second;
  }
  // The delta has to be set before DoUpdate, which is the update meant to use it. The cast is
  // unchecked and relies on the test time manager being the installed instance.
  static void Step(NObj& obj, float ms) {
    static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms);
    obj.DoUpdate();
  }
  // The target is prepared with kClear first, so a sprite that draws nothing cannot pass on the
  // pixels of an earlier call. A 2 x 2 sprite at (3, 2) covers columns 3 to 4 and rows 2 to 3, so
  // (4, 3) is its last pixel; one is enough because each frame has a single colour.
  static Rgba Shown(NObj& obj) {
    GL::Framebuffer& target = PrepareTarget(kClear);
    obj.Render();
    const Pixels pixels = corvane_check::ReadPixels(target);
    return pixels.atFromTop(4, 3);
  }
};

// Every declaring form: the result, and what is registered (nothing on a failure, and an earlier entry under the
// same name stays as it was).
TEST_F(AnimationCommandsTest, DeclaringLines) {
  struct Case {
    const wchar_t* line;
    CommandResult result;
    int32_t type;  // registered type; -1 nothing registered
    std::vector<tstring> tokens;
  };
  // The animation name is the registry key and is not among the tokens. The plain form stores its
  // pictures with /Images/ in front, the other two keep file names as typed. In animationEx the
  // first pair of numbers may not fall (2 1 is refused) but the second may, and for the range 1 to
  // 2 the number before the duration passes as 1 and is refused as 0 or 2.
  const std::vector<Case> cases{
      {L"animation anim 1 red4.png 300 blue4.png 300",
       CommandResult::success,
       0,
       {L"1", L"/Images/red4.png", L"300", L"/Images/blue4.png", L"300"}},
      {L"animation anim 2 x3 red4.png 100 blue4.png 100 0",
       CommandResult::success,
       0,
       {L"2", L"x3", L"/Images/red4.png", L"100", L"/Images/blue4.png", L"100", L"0"}},
      {L"animation anim 1 red4.png 0", CommandResult::success, 0, {L"1", L"/Images/red4.png", L"0"}},
      {L"animation anim loop red4.png 300", CommandResult::failure_invalid_tokens, -1, {}},
      {L"animation anim 1 red4.png 300 fade", CommandResult::failure_invalid_tokens, -1, {}},
      {L"animation anim 1 red4.png 300 wide.png 300", CommandResult::failure_error_handled, -1, {}},
      {L"animation anim 1 missing.png 300", CommandResult::failure_error_handled, -1, {}},
      {L"animation anim 1 red4.png nonsense(", CommandResult::failure_error_handled, -1, {}},
      {L"animationEx anim 1 f{:02}.png 1 2 1 2 1 300",
       CommandResult::success,
       1,
       {L"1", L"f{:02}.png", L"1", L"2", L"1", L"2", L"1", L"300"}},
      {L"animationEx anim 0 x2 f{:02}.png 1 2 2 1 1 300 0",
       CommandResult::success,
       1,
       {L"0", L"x2", L"f{:02}.png", L"1", L"2", L"2", L"1", L"1", L"300", L"0"}},
      {L"animationEx anim 1 f%02d.png 1 2 1 2 1 300",
       CommandResult::success,
       1,
       {L"1", L"f%02d.png", L"1", L"2", L"1", L"2", L"1", L"300"}},
      {L"animationEx anim 1 f%s.png 1 2 1 2 1 300", CommandResult::failure_error_handled, -1, {}},
      {L"animationEx anim 1 f%n%02d.png 1 2 1 2 1 300", CommandResult::failure_error_handled, -1, {}},
      {L"animationEx anim 1 f{:02}.png 1 2 1 2 0 300", CommandResult::failure_invalid_tokens, -1, {}},
      {L"animationEx anim 1 f{:02}.png 1 2 1 2 2 300", CommandResult::failure_invalid_tokens, -1, {}},
      {L"animationEx anim 1 f{:02}.png 2 1 1 2 1 300", CommandResult::failure_invalid_tokens, -1, {}},
      {L"animationEx anim 1 f{:02}.png 1 2 1 2 1 time", CommandResult::failure_invalid_tokens, -1, {}},
      {L"animationEx anim 1 f{:02}.png 1 3 1 3 1 300", CommandResult::failure_error_handled, -1, {}},
      {L"animationSheet anim 1 sheet.png 1 1 0 0 horizontal 4 300",
       CommandResult::success,
       2,
       {L"1", L"sheet.png", L"1", L"1", L"0", L"0", L"horizontal", L"4", L"300"}},
      {L"animationSheet anim 1 x2 sheet.png 1 1 0 1 vertical 2 300 0",
       CommandResult::success,
       2,
       {L"1", L"x2", L"sheet.png", L"1", L"1", L"0", L"1", L"vertical", L"2", L"300", L"0"}},
      {L"animationSheet anim 1 sheet.png 1 1 0 0 sideways 4 300", CommandResult::failure_invalid_tokens, -1, {}},
      {L"animationSheet anim 1 sheet.png 1 w 0 0 horizontal 4 300", CommandResult::failure_invalid_tokens, -1, {}},
      {L"animationSheet anim 1 sheet.png 1 1 0 0 horizontal 4 300 fade", CommandResult::failure_invalid_tokens, -1, {}},
      {L"animationSheet anim 1 nosheet.png 1 1 0 0 horizontal 4 300", CommandResult::failure_error_handled, -1, {}},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(std::wstring(c.line));
    CoreHelper::SysVars().animationRes.getCurValToModify().el.clear();
    // Type 7 is registered by none of the cases, so a refused line that touches the entry shows
    // up, and so does a successful one that fails to replace it.
    CoreHelper::SysVars().animationRes.getCurValToModify().el[L"anim"] = SysVars::AnimRes{7, {L"earlier"}};
    corvane_test::ConsoleLog log;
    EXPECT_EQ(Run(c.line), c.result) << label;
    // Holds for successes too: they overwrite the seeded entry, and a line registering under some
    // other name would make it two.
    EXPECT_EQ(CoreHelper::SysVars().animationRes.getCurVal().el.size(), 1U) << label;
    const SysVars::AnimRes* entry = Registered(L"anim");
    ASSERT_NE(entry, nullptr) << label;
    if (c.type < 0) {
      EXPECT_EQ(*entry, (SysVars::AnimRes{7, {L"earlier"}})) << label;
    } else {
      EXPECT_EQ(entry->type, c.type) << label;
      EXPECT_EQ(entry->tokens, c.tokens) << label;
    }
  }
  // The loop compares result codes only, and these two refusals share one code; the logged text
  // tells which check turned the line down.
  corvane_test::ConsoleLog log;
  EXPECT_EQ(Run(L"animation anim 1 red4.png 300 wide.png 300"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("animation textures are not of same size"));
  EXPECT_EQ(Run(L"animationEx anim 1 f%s.png 1 2 1 2 1 300"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("could not format: 'f%s.png'"));
}

// An animation declared by a command and shown by a sprite plays frame by frame on screen, stops where paused
// (at once, or at a named frame) and plays again from a named frame.
TEST_F(AnimationCommandsTest, DeclaredAnimationPlaysOnASprite) {
  ASSERT_EQ(Run(L"animation blink 1 red4.png 100 green4.png 100 blue4.png 100 0"), CommandResult::success);
  // The animation's name stands where an image file name could also be given.
  std::shared_ptr<NSprite> sprite = NSprite::Create(NType::cg, L"mira", L"blink");
  ASSERT_TRUE(sprite);
  sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetPosition({3, 2, 0});
  // The pause and play lines below refer to the sprite by name, so it has to be among the
  // manager's entities.
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(sprite));
  const auto frame = [&] {
    return sprite->GetAbstractState().GetComponent<CSpriteAnimationCtrl>().GetData().frame_idx;
  };

  const std::vector<Rgba> colours{kRed, kGreen, kBlue};
  // Each pass checks before it steps, so pass 0 sees the animation before any time has gone by.
  // The passes expect frames 0, 1, 2, 0: the fourth proves the wrap, and its step leaves frame 1
  // for the pause below.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(frame(), i % 3) << i;
    EXPECT_EQ(Shown(*sprite), colours[static_cast<size_t>(i % 3)]) << i;
    Step(*sprite, 100);
  }
  // Now on frame 1: paused at once, it stays there.
  ASSERT_EQ(frame(), 1);
  ASSERT_EQ(Run(L"animationPause mira"), CommandResult::success);
  // Left running, two steps of a full frame time each would go from 1 to 2 to 0.
  Step(*sprite, 100);
  Step(*sprite, 100);
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(Shown(*sprite), kGreen);

  // Played from frame 0, then told to stop when frame 2 is reached.
  ASSERT_EQ(Run(L"animationPlay mira 0"), CommandResult::success);
  // No step has run since the command, so play itself must have moved the frame from 1 to 0.
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(Shown(*sprite), kRed);
  // Frame 2 is still ahead, so the animation has to go on through frame 1 first; that also shows
  // that play lifted the earlier pause.
  ASSERT_EQ(Run(L"animationPause mira 2"), CommandResult::success);
  Step(*sprite, 100);
  EXPECT_EQ(frame(), 1);
  Step(*sprite, 100);
  EXPECT_EQ(frame(), 2);
  // Without the stop these two steps would wrap to 0 and end on 1.
  Step(*sprite, 100);
  Step(*sprite, 100);
  EXPECT_EQ(frame(), 2);
  EXPECT_EQ(Shown(*sprite), kBlue);

  // Unknown targets and objects without frames are no error.
  EXPECT_EQ(Run(L"animationPause nobody"), CommandResult::success);
  // Because an unknown name also succeeds, the success of the earlier pause and play lines does
  // not prove that they found the sprite; the frame checks after them do.
  EXPECT_EQ(Run(L"animationPlay nobody 1"), CommandResult::success);
}

}  // namespace
