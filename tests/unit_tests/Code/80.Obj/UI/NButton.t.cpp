// Checks of the button object: creation from its three images, the hit test over a table of pointer positions and
// settings, click sequences with their images, sounds and callbacks, choice groups ending a button-select wait,
// highlight, the active-button filter, drawing, save and load, and the interface resource record.
#include "80.Obj/UI/Button/NButton.h"

#include <gtest/gtest.h>

#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Empty/Empty.h"
#include "81.Components/Clickable/Clickable.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Node.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerUI.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/Command.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ObjMgr/PickingMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/InputMgr/InputMgr.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace sprite_checks;
using qor::BtnState;
using qor::NButton;
using qor::UIBasicRes;

// The button's images are 4 x 2 at (10, 20): its touch rectangle is [10, 14) x [20, 22).
constexpr CoreMath::Vector2<float> kPosition{10, 20};
// One unit right of and below the button's corner, so it stays inside the 4 x 2 picture and, in
// holed.png, falls on an opaque pixel.
constexpr CoreMath::Vector2<float> kInside{11, 21};
constexpr CoreMath::Vector2<float> kOutside{0, 0};

// Fixture for the button tests. A test makes a button with Make or NButton::Create, drives it with
// Frame or sets the pointer through Input, then reads its state, its ShownImage or the drawn
// pixels. Settings such as the group prefixes, the active patterns and the screen spaces live in
// shared managers, so a test that loops over cases has to undo or clear what it put there.
class NButtonTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be looked
    // up here before the managers below are used.
    if (HasFatalFailure()) return;
    qor::CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
    // The viewport takes the size of the drawing target and the matrices are computed after it.
    // The drawing tests compare pointer positions with target pixels one to one, which needs both
    // to use the same units.
    qor::CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
    qor::CCameraMgr::GetInstance().RecalculateMatrices();
    // One plain colour for each state: red idle, green touched, blue clicked, white highlighted. A
    // drawn frame therefore tells by colour alone which image was used.
    AddPicture(CheckStreamLoadMgr(), L"u.png", 4, 2, std::vector<Rgba>(8, kRed));
    AddPicture(CheckStreamLoadMgr(), L"t.png", 4, 2, std::vector<Rgba>(8, kGreen));
    AddPicture(CheckStreamLoadMgr(), L"c.png", 4, 2, std::vector<Rgba>(8, kBlue));
    AddPicture(CheckStreamLoadMgr(), L"h.png", 4, 2, std::vector<Rgba>(8, kWhite));
    // Transparent in its top-left pixel.
    AddPicture(CheckStreamLoadMgr(), L"holed.png", 4, 2, {kNone, kRed, kRed, kRed, kRed, kRed, kRed, kRed});
    qor::CoreHelper::CoreVars().gameplaymode = true;
  }
  void TearDown() override {
    // An EXPECT and not an ASSERT, so that the base TearDown still runs when the renderer reports
    // an error.
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }

  // The cast holds only while the singleton is the test override of the input manager, whose
  // SetMouseQorPosition places the pointer directly.
  static qortests::CInputMgr& Input() { return static_cast<qortests::CInputMgr&>(qor::CInputMgr::GetInstance()); }
  // With the default name the three states get three different pictures. Any other name is used
  // for all three, so a button made from holed.png keeps its transparent pixel in each of these
  // states. The sounds stay unset.
  static UIBasicRes Resources(const tstring& untouched = L"u.png") {
    UIBasicRes res;
    res.image_untouched = untouched;
    res.image_touched = untouched == L"u.png" ? L"t.png" : untouched;
    res.image_clicked = untouched == L"u.png" ? L"c.png" : untouched;
    res.image_highlighted = L"h.png";
    return res;
  }
  // A placed, bound and registered button.
  static std::shared_ptr<NButton> Make(const tstring& name, const UIBasicRes& res = Resources()) {
    std::shared_ptr<NButton> button = NButton::Create(name, res);
    if (!button) return nullptr;
    // The position has to be set before the callbacks are bound, because binding already chooses
    // the first state from where the pointer is: bound at another place, a button could start
    // touched or untouched wrongly.
    button->ChangeStateInPlace().GetComponent<qor::CTransform>().SetPositionXY(kPosition);
    button->BindClickableCallbacks();
    if (!qor::CObjMgr::GetInstance().AddToEntities(button)) return nullptr;
    return button;
  }
  // One frame: the pointer and "l.click", the objects' update, the picked commands, the queued events.
  static void Frame(CoreMath::Vector2<float> pointer, bool held, NButton& button) {
    // The order matters: the pointer and the key must be in place before DoUpdate reads them, and
    // the picking manager and the event queue run afterwards because they carry out what the
    // update left for them. Only the given button is updated, so other registered buttons keep
    // their state during this frame.
    Input().SetMouseQorPosition(pointer);
    // The key state is written outright on each call, so a press lasts as long as the calls pass
    // true for held, and the first call with false is the release.
    qor::CInputMgr::GetInstance().GetQorKeyStateInfo(L"l.click").state =
        held ? qor::KeyState::pressed : qor::KeyState::none;
    button.DoUpdate();
    qor::CPickingMgr::GetInstance().Update();
    qor::CoreMgr::GetInstance().RunEventFunctions();
  }
  // Reads the name of the current animation, so the image can be checked without drawing a frame.
  static tstring ShownImage(NButton& button) {
    return button.GetState().GetComponent<qor::CSpriteAnimationCtrl>().GetAnimName();
  }
};

// A button that has been created but not yet bound shows its clicked image. Binding the callbacks
// is what switches it to the idle or the touched one, as the click tests below see after Make.
TEST_F(NButtonTest, CreateLoadsTheThreeImagesAndTakesTheClickedImageSize) {
  const std::shared_ptr<NButton> button = NButton::Create(L"b", Resources());
  ASSERT_TRUE(button);
  EXPECT_EQ(button->GetNType(), qor::NType::button);
  EXPECT_EQ(ShownImage(*button), L"c.png");
  EXPECT_EQ(button->GetState().touch_area, (qor::TouchRect{0, 0, 4, 2}));
  EXPECT_EQ(button->GetState().GetComponent<qor::CTransform>().GetBounds(), (CoreMath::Vector3{4, 2, 0}));
  EXPECT_EQ(button->GetState().resources, Resources());

  // One picture that cannot be loaded is enough for Create to return null; no button with two of
  // its three images comes out.
  UIBasicRes missing = Resources();
  missing.image_touched = L"absent.png";
  EXPECT_FALSE(NButton::Create(L"b", missing));
}

// One row of the hit test table. The setup runs after the button is created and placed, so it may
// change the button or the shared settings. The button name also picks the picture: "h" gets
// holed.png, other names the plain one.
struct HitCase {
  const char* name;
  tstring button_name;
  std::function<void(NButton&)> setup;
  CoreMath::Vector2<float> pointer;
  bool expected;
};

TEST_F(NButtonTest, HitTestTable) {
  using qor::CTransform;
  // Scales width and height alike and leaves depth at 100. The picture's centre (12, 21) stays
  // put: at 200 % the button covers [8, 16) x [19, 23), at 50 % [11, 13) x [20.5, 21.5).
  auto scale = [](float percent) {
    return [percent](NButton& b) {
      b.ChangeStateInPlace().GetComponent<CTransform>().SetScale({percent, percent, 100});
    };
  };
  // The set of member names is left empty on purpose: "choiceA" is still held by a chosen "choice"
  // group, so here the beginning of the name decides membership, and "xchoice" does not belong.
  auto group = [](const tstring& prefix, bool chosen) {
    return [prefix, chosen](NButton&) {
      qor::CoreHelper::SysVars().btn_wait_group_prefixes.getCurValToModify()[prefix] = {prefix, chosen, {}};
    };
  };
  // The pattern is a regular expression put on top of the stack. "menu_.*" lets "menu_a" react and
  // holds "choiceA", while the broken "menu_(" holds nobody back.
  auto active = [](const tstring& pattern) {
    return [pattern](NButton&) { qor::CoreHelper::SysVars().btnsActiveStack.getCurValToModify().push_back(pattern); };
  };
  // The rectangle counts only together with its flag, so both are set. With a width of 12 the
  // pointer's x of 11 is inside; with a width of 11 it lies on the right edge, which is outside.
  auto screen_area = [](qor::TouchRect rect) {
    return [rect](NButton& b) {
      b.ChangeStateInPlace().touch_area_screen = rect;
      b.ChangeStateInPlace().touch_area_screen_set = true;
    };
  };
  auto ignore_trans = [](NButton& b) { b.SetIgnoreTrans(true); };
  const auto none = [](NButton&) {};
  // The ranges are half open: left and top edges belong to the button, right and bottom edges do
  // not. The transparent-pixel rows use holed.png, where (10.5, 20.5) is over the empty first
  // pixel and (11, 20) over the opaque one beside it.
  const std::vector<HitCase> cases = {
      {"top-left corner is inside", L"b", none, {10, 20}, true},
      {"last pixel inside", L"b", none, {13.9f, 21.9f}, true},
      {"right edge is outside", L"b", none, {14, 20}, false},
      {"bottom edge is outside", L"b", none, {10, 22}, false},
      {"far outside", L"b", none, kOutside, false},
      {"scaled 200 % grows about the centre", L"b", scale(200), {8, 19}, true},
      {"scaled 200 % far corner", L"b", scale(200), {15.9f, 22.9f}, true},
      {"scaled 200 % right edge", L"b", scale(200), {16, 21}, false},
      {"scaled 50 % shrinks about the centre", L"b", scale(50), {10.5f, 20.5f}, false},
      {"scaled 50 % centre", L"b", scale(50), {11, 20.5f}, true},
      {"touch area part",
       L"b",
       [](NButton& b) {
         // The area is left, top, width and height relative to the picture, so this one covers
         // [11, 12) x [20, 21) on the screen.
         b.ChangeStateInPlace().touch_area = {1, 0, 1, 1};
       },
       {11.5f, 20.5f},
       true},
      {"outside the touch area part", L"b",
       [](NButton& b) {
         // The pointer (11, 21) is at the left edge of the area but on its bottom edge, and so
         // outside.
         b.ChangeStateInPlace().touch_area = {1, 0, 1, 1};
       },
       kInside, false},
      {"negative touch area size",
       L"b",
       [](NButton& b) {
         // A negative size runs back from the start: from 2 to 1 on both axes, which is 11 to 12
         // across and 21 to 22 down on the screen.
         b.ChangeStateInPlace().touch_area = {2, 2, -1, -1};
       },
       {11.5f, 21.5f},
       true},
      {"negative touch area excludes its start",
       L"b",
       [](NButton& b) {
         // The start of a negative area, x = 12 on the screen, now acts as its far edge and is
         // left out.
         b.ChangeStateInPlace().touch_area = {2, 2, -1, -1};
       },
       {12, 21.5f},
       false},
      {"screen area holds the point", L"b", screen_area({0, 0, 12, 30}), kInside, true},
      {"screen area misses the point", L"b", screen_area({0, 0, 11, 30}), kInside, false},
      {"ignore-transparent over an opaque pixel", L"h", ignore_trans, {11, 20}, true},
      {"ignore-transparent over a transparent pixel", L"h", ignore_trans, {10.5f, 20.5f}, false},
      {"chosen group holds its members", L"choiceA", group(L"choice", true), kInside, false},
      {"chosen group does not hold another prefix", L"xchoice", group(L"choice", true), kInside, true},
      {"open group lets its members react", L"choiceA", group(L"choice", false), kInside, true},
      {"active pattern holds other names", L"choiceA", active(L"menu_.*"), kInside, false},
      {"active pattern lets its names react", L"menu_a", active(L"menu_.*"), kInside, true},
      {"active pattern lets backlog buttons react", L"~vn_backlog_btn0", active(L"menu_.*"), kInside, true},
      {"an invalid active pattern filters nothing", L"choiceA", active(L"menu_("), kInside, true},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings are shared by the whole run, so a group or pattern from the row before would
    // decide this one too if it were not cleared.
    qor::CoreHelper::SysVars().btn_wait_group_prefixes.getCurValToModify().clear();
    qor::CoreHelper::SysVars().btnsActiveStack.getCurValToModify().clear();
    const std::shared_ptr<NButton> button =
        NButton::Create(c.button_name, Resources(c.button_name == L"h" ? L"holed.png" : L"u.png"));
    ASSERT_TRUE(button);
    // The button is neither bound nor registered here: IsTouchable is asked directly, so no frame
    // and no click state take part in the answer.
    button->ChangeStateInPlace().GetComponent<qor::CTransform>().SetPositionXY(kPosition);
    c.setup(*button);
    Input().SetMouseQorPosition(c.pointer);
    EXPECT_EQ(button->IsTouchable(), c.expected);
  }
}

TEST_F(NButtonTest, ClickSequenceChangesImagesAndQueuesTheCommand) {
  const std::shared_ptr<NButton> button = Make(L"b");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->GetBtnState(), BtnState::untouched);
  EXPECT_EQ(ShownImage(*button), L"u.png");
  // The tokens from index 1 on are joined with spaces into the command, so "button" itself is
  // dropped and "vn_clicked = 1" remains, as checked at the end of the test.
  ASSERT_TRUE(NButton::ParseTrigger(*button, {L"button", L"vn_clicked", L"=", L"1"}, 1));
  EXPECT_EQ(button->GetTriggerType(), NButton::trigger_command);

  // What one frame feeds in, and the state and image expected after it.
  struct Step {
    CoreMath::Vector2<float> pointer;
    bool held;
    BtnState state;
    const wchar_t* image;
  };
  // A second held frame keeps the button clicked. The release shows as clicked_up for one frame,
  // still with the clicked image, and the next frame follows the pointer again because no chosen
  // group holds the button.
  const std::vector<Step> steps = {
      {kInside, false, BtnState::touched, L"t.png"}, {kInside, true, BtnState::clicked, L"c.png"},
      {kInside, true, BtnState::clicked, L"c.png"},  {kInside, false, BtnState::clicked_up, L"c.png"},
      {kInside, false, BtnState::touched, L"t.png"}, {kOutside, false, BtnState::untouched, L"u.png"},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    Frame(steps[i].pointer, steps[i].held, *button);
    EXPECT_EQ(button->GetBtnState(), steps[i].state);
    EXPECT_EQ(ShownImage(*button), steps[i].image);
  }
  EXPECT_EQ(button->GetState().GetComponent<qor::CClickable>().GetData().on_clicked_up_qor_command, L"vn_clicked = 1");
}

TEST_F(NButtonTest, StartsTouchedUnderThePointerOnlyAtFullAlpha) {
  // The pointer has to be over the button before Make, since binding the callbacks reads it; no
  // frame is run in this test.
  Input().SetMouseQorPosition(kInside);
  const std::shared_ptr<NButton> opaque = Make(L"a");
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->GetBtnState(), BtnState::touched);
  EXPECT_EQ(ShownImage(*opaque), L"t.png");
  // The previous state is set along with the current one, so starting under the pointer does not
  // look like a change from untouched.
  EXPECT_EQ(opaque->GetState().GetComponent<qor::CClickable>().GetData().state_prev, qor::CClickable::State::touched);

  // Built by hand and not with Make, because the alpha has to be set between creating the button
  // and binding its callbacks. 254, one below the full 255, is already enough for it to start
  // untouched.
  std::shared_ptr<NButton> faint = NButton::Create(L"f", Resources());
  ASSERT_TRUE(faint);
  faint->ChangeStateInPlace().GetComponent<qor::CTransform>().SetPositionXY(kPosition);
  faint->ChangeStateInPlace().GetComponent<qor::CColour>().SetColour({255, 255, 255, 254});
  faint->BindClickableCallbacks();
  EXPECT_EQ(faint->GetBtnState(), BtnState::untouched);
  EXPECT_EQ(ShownImage(*faint), L"u.png");
}

// Sounds are queued as immediate button work and run the sound command under their own line label.
TEST_F(NButtonTest, TouchSoundOnlyFromUntouchedAndClickSoundOnPress) {
  UIBasicRes res = Resources();
  res.sound_touched = L"touch.ogg";
  res.sound_clicked = L"click.ogg";
  const std::shared_ptr<NButton> button = Make(L"b", res);
  ASSERT_TRUE(button);
  // The recorder below holds references to these two vectors, so the replaced command may run only
  // while this test is in progress.
  std::vector<std::vector<tstring>> played;
  std::vector<tstring> labels;
  // The real sound command is replaced by one that notes its tokens and the current line label.
  // The test can then check what was played, and in which order, without any audio.
  qor::CCommandMgr::GetInstance().Commands().soundEffect = std::make_shared<qor::NCommand>(
      L"soundEffect",
      [&](const ParseInfo& info) {
        played.push_back(info.tokens);
        labels.push_back(ParseHandler::GetCurParseLine());
        return CommandResult::success;
      },
      std::vector<tstring>{}, 3, 4, qor::CommandMatchType::equal);
  Frame(kInside, false, *button);  // touched: touch sound
  Frame(kInside, true, *button);   // clicked: click sound
  Frame(kInside, false, *button);  // released
  Frame(kInside, false, *button);  // touched again after the release: no sound
  Frame(kOutside, false, *button);
  Frame(kInside, false, *button);  // touched again from untouched: the sound again
  const std::vector<std::vector<tstring>> expected = {{L"soundEffect", L"vn_b_touchedSound", L"touch.ogg"},
                                                      {L"soundEffect", L"vn_b_clickedSound", L"click.ogg"},
                                                      {L"soundEffect", L"vn_b_touchedSound", L"touch.ogg"}};
  // Six frames give three sounds. The change from clicked_up back to touched is silent; the
  // pointer must first leave the button before entering it sounds again. The button's name is part
  // of each sound's object name.
  EXPECT_EQ(played, expected);
  EXPECT_EQ(labels, std::vector<tstring>(3, L"Execute_soundEffect from: 'b'"));
}

TEST_F(NButtonTest, ReleaseEndsTheButtonSelectWaitAndMarksTheGroup) {
  const std::shared_ptr<NButton> a = Make(L"choiceA");
  ASSERT_TRUE(a);
  // Placed at (0, 0) so that the two buttons do not overlap: this one covers [0, 4) x [0, 2), the
  // other [10, 14) x [20, 22). Each can then be pointed at alone.
  std::shared_ptr<NButton> b = NButton::Create(L"choiceB", Resources());
  ASSERT_TRUE(b);
  b->ChangeStateInPlace().GetComponent<qor::CTransform>().SetPositionXY({0, 0});
  b->BindClickableCallbacks();
  ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(b));
  qor::CoreHelper::SysVars().btn_wait_group_prefixes.getCurValToModify()[L"choice"] = {
      L"choice", false, {L"choiceA", L"choiceB"}};
  qor::Parser& parser = qor::CParserMgr::GetInstance().CurParser();
  // A button-select wait consists of the parser state and the prefix of the awaited names. Both
  // must be in place before the release, which ends the wait only if the prefix fits the button's
  // name.
  parser.setParserState(qor::ParserState::WAIT_BTNSEL);
  parser.wait_btn_prefix.PushNewVal(L"choice");

  Frame(kInside, false, *a);
  Frame(kInside, true, *a);
  Frame(kInside, false, *a);
  // The release does three things by the end of its frame: the parser goes on, the awaited prefix
  // is taken back, and the group is marked as chosen.
  EXPECT_EQ(parser.getParserState(), qor::ParserState::PARSE_CONT);
  EXPECT_EQ(parser.wait_btn_prefix.getCurVal(), L"");
  EXPECT_TRUE(qor::CoreHelper::SysVars().btn_wait_group_prefixes.getCurVal().at(L"choice").one_clicked);
  // The chosen button stays released with its clicked image; the group's other button stops reacting.
  Frame(kOutside, false, *a);
  EXPECT_EQ(a->GetBtnState(), BtnState::clicked_up);
  EXPECT_EQ(ShownImage(*a), L"c.png");
  // The pointer is over the second button, which would normally become touched; it stays untouched
  // because its group has already been chosen from.
  Frame({1, 1}, false, *b);
  EXPECT_EQ(b->GetBtnState(), BtnState::untouched);
}

TEST_F(NButtonTest, ReleaseEndsOnlyAMatchingWaitThatIsAlreadyOn) {
  // A wait, on or off at the time of the click, with its prefix, and whether the release of
  // "choiceA" is expected to end it.
  struct Case {
    const char* name;
    bool waiting;
    tstring prefix;
    bool released;
  };
  const std::vector<Case> cases = {
      {"the waited prefix does not begin the name", true, L"menu", false},
      {"an empty prefix is ended by any button", true, L"", true},
      {"a release before the wait does not end it", false, L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<NButton> button = NButton::Create(L"choiceA", Resources());
    ASSERT_TRUE(button);
    button->ChangeStateInPlace().GetComponent<qor::CTransform>().SetPositionXY(kPosition);
    button->BindClickableCallbacks();
    qor::Parser& parser = qor::CParserMgr::GetInstance().CurParser();
    parser.setParserState(c.waiting ? qor::ParserState::WAIT_BTNSEL : qor::ParserState::PARSE_CONT);
    // The prefix is set even when the wait is off, and there it is the empty one that fits any
    // button. What keeps that later wait going is therefore the order of events, not a prefix that
    // does not match.
    parser.wait_btn_prefix.PushNewVal(c.prefix);
    Frame(kInside, false, *button);
    Frame(kInside, true, *button);
    Frame(kInside, false, *button);
    EXPECT_EQ(button->GetBtnState(), BtnState::clicked_up);
    // The wait starts only after the release, and the event queue is run once more. Anything the
    // click had left in the queue would end the wait here, so the parser must still be waiting
    // afterwards.
    if (!c.waiting) {
      parser.setParserState(qor::ParserState::WAIT_BTNSEL);
      qor::CoreMgr::GetInstance().RunEventFunctions();
    }
    EXPECT_EQ(parser.getParserState(), c.released ? qor::ParserState::PARSE_CONT : qor::ParserState::WAIT_BTNSEL);
    // The parser is shared, so it is taken out of the wait before the next case clicks its own
    // button.
    parser.setParserState(qor::ParserState::PARSE_CONT);
  }
}

TEST_F(NButtonTest, HighlightHoldsItsImageUntilTheConditionTurnsFalse) {
  // The condition is an expression over script variables, so the highlight is switched on and off
  // through this variable and not on the button.
  qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[L"lit"] = qor::VNVar(true, qor::VNVarRange::TEMP_LOCAL);
  const std::shared_ptr<NButton> button = Make(L"b");
  ASSERT_TRUE(button);
  button->ChangeStateInPlace().highlight_condition = L"lit";
  // The pointer is over the button as well, so this shows that highlighted wins over touched.
  Frame(kInside, false, *button);
  EXPECT_EQ(button->GetBtnState(), BtnState::highlighted);
  EXPECT_EQ(ShownImage(*button), L"h.png");
  // A press does not replace the highlighted image with the clicked one while the condition holds.
  Frame(kInside, true, *button);
  EXPECT_EQ(ShownImage(*button), L"h.png");
  qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[L"lit"] = qor::VNVar(false, qor::VNVarRange::TEMP_LOCAL);
  // The key is up and the pointer still over the button. The result is read after two frames, so
  // the test does not settle what the first one shows.
  Frame(kInside, false, *button);
  Frame(kInside, false, *button);
  EXPECT_EQ(button->GetBtnState(), BtnState::touched);
  EXPECT_EQ(ShownImage(*button), L"t.png");
}

TEST_F(NButtonTest, ActiveFilterHoldsOtherButtonsUntouched) {
  const std::shared_ptr<NButton> button = Make(L"other");
  ASSERT_TRUE(button);
  Frame(kInside, false, *button);
  EXPECT_EQ(button->GetBtnState(), BtnState::touched);
  // The pattern arrives while the button is already touched. It must fall back to idle on the next
  // frame even though the pointer has not moved.
  qor::CoreHelper::SysVars().btnsActiveStack.getCurValToModify().push_back(L"menu_.*");
  Frame(kInside, false, *button);
  EXPECT_EQ(button->GetBtnState(), BtnState::untouched);
  EXPECT_EQ(ShownImage(*button), L"u.png");
}

TEST_F(NButtonTest, OtherScreenSpaceKeepsItsState) {
  const std::shared_ptr<NButton> button = Make(L"b");
  ASSERT_TRUE(button);
  Frame(kInside, false, *button);
  ASSERT_EQ(button->GetBtnState(), BtnState::touched);
  // With another screen space on top, the button stops following the pointer: it has left the
  // button, yet the state stays touched. A button caught in clicked_up is treated differently, as
  // the next test shows.
  qor::CoreHelper::SysVars().screenSpaceStack.getCurValToModify().push_back({L"menu", false});
  Frame(kOutside, false, *button);
  EXPECT_EQ(button->GetBtnState(), BtnState::touched);
}

// A release that opens a screen (the button's command pushes a screen space) does not leave the button pressed
// under it: it shows its idle image until the screen closes, then follows the pointer again.
TEST_F(NButtonTest, AReleaseThatOpensAScreenLeavesTheButtonIdleUnderIt) {
  const std::shared_ptr<NButton> button = Make(L"b");
  ASSERT_TRUE(button);
  Frame(kInside, false, *button);
  Frame(kInside, true, *button);
  Frame(kInside, false, *button);
  // The starting point of the test: one more frame without the new screen would turn the button
  // touched, so the screen has to be pushed right after this one.
  ASSERT_EQ(button->GetBtnState(), BtnState::clicked_up);
  ASSERT_EQ(ShownImage(*button), L"c.png");
  auto& stack = qor::CoreHelper::SysVars().screenSpaceStack;
  stack.getCurValToModify().push_back({L"menu", false});
  Frame(kInside, false, *button);
  EXPECT_EQ(button->GetBtnState(), BtnState::untouched);
  EXPECT_EQ(ShownImage(*button), L"u.png");
  // Taking the entry off the stack closes the screen. One frame later the button follows the
  // pointer, still over it, and becomes touched.
  stack.getCurValToModify().pop_back();
  Frame(kInside, false, *button);
  EXPECT_EQ(button->GetBtnState(), BtnState::touched);
  EXPECT_EQ(ShownImage(*button), L"t.png");
}

// A press that began while the button could not take it (another screen space on top, too faint) is no click
// on it once it can: held on over it and let go there, it runs nothing; the next press, begun while the button takes
// input, clicks it.
TEST_F(NButtonTest, APressBegunWhileTheButtonTookNoInputDoesNotClickIt) {
  // Two ways to keep a button from taking input, each with the step that undoes it.
  struct Case {
    const char* name;
    std::function<void(NButton&)> block;
    std::function<void(NButton&)> unblock;
  };
  auto& stack = qor::CoreHelper::SysVars().screenSpaceStack;
  // Full alpha is 255; a value of 254 already counts as too faint for input.
  const auto alpha = [](float a) {
    return [a](NButton& b) { b.ChangeStateInPlace().GetComponent<qor::CColour>().SetColour({255, 255, 255, a}); };
  };
  const std::vector<Case> cases = {
      {"another screen space on top",
       [&stack](NButton&) {
         stack.getCurValToModify().push_back({L"menu", false});
       },
       [&stack](NButton&) { stack.getCurValToModify().pop_back(); }},
      {"too faint", alpha(254), alpha(255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<NButton> button = Make(L"b");
    ASSERT_TRUE(button);
    ASSERT_TRUE(NButton::ParseTrigger(*button, {L"button", L"vn_clicked", L"=", L"1"}, 1));
    Frame(kInside, false, *button);
    ASSERT_EQ(button->GetBtnState(), BtnState::touched);
    c.block(*button);
    // The press begins during this one blocked frame. After that the key stays down, so the button
    // sees it held but never sees it begin.
    Frame(kInside, true, *button);
    c.unblock(*button);
    // Two frames, because a press refused on the first held frame must not be taken up on a later
    // one either.
    for (int i = 0; i < 2; ++i) {
      Frame(kInside, true, *button);
      EXPECT_EQ(button->GetBtnState(), BtnState::untouched) << "held, frame " << i;
    }
    // Let go over it: no release of a click, the button is only under the pointer.
    Frame(kInside, false, *button);
    EXPECT_EQ(button->GetBtnState(), BtnState::touched);
    // The key was up in the frame before, so this is a new press, begun while the button takes
    // input, and it counts as a click.
    Frame(kInside, true, *button);
    EXPECT_EQ(button->GetBtnState(), BtnState::clicked);
    Frame(kInside, false, *button);
    EXPECT_EQ(button->GetBtnState(), BtnState::clicked_up);
    // Destroying only marks the button; RemoveDead then clears it out, so that the next case can
    // register a new button under the same name.
    button->Destroy();
    qor::CObjMgr::GetInstance().RemoveDead();
  }
}

// A frame that does not draw the button does not show it: a backlog's voice button, hidden while the backlog is
// closed, takes nothing of a press begun then (held on, it would replay the voice once the backlog opens). A
// button that the frame draws takes a press begun after it.
TEST_F(NButtonTest, APressBegunWhileTheFrameLeftTheButtonOutTakesNothing) {
  for (const bool voice_button : {false, true}) {
    SCOPED_TRACE(voice_button ? "a voice button of the closed backlog" : "a plain button");
    const std::shared_ptr<NButton> button = Make(voice_button ? L"~vn_backlog_btn0" : L"b");
    ASSERT_TRUE(button);
    // Both the trigger type and the index are set, which makes this a backlog entry's voice
    // button. No backlog is opened in the test, so it counts as hidden.
    if (voice_button) {
      button->SetTriggerType(NButton::trigger_backlog_voice);
      button->SetBacklogVoiceIndex(0);
    }
    Frame(kInside, false, *button);
    // The frame is drawn, then the press begins over the button.
    button->DoUpdate_Last();
    Input().SetMouseQorPosition(kInside);
    // Set by hand and not through Frame, which would write pressed; down marks the moment the
    // press begins. For the same reason only DoUpdate follows.
    qor::CInputMgr::GetInstance().GetQorKeyStateInfo(L"l.click").state = qor::KeyState::down;
    button->DoUpdate();
    const qor::CClickable::State state = button->GetState().GetComponent<qor::CClickable>().GetData().state;
    // One line checks both cases: the plain button must be clicked, the voice button of the closed
    // backlog must not.
    EXPECT_EQ(state == qor::CClickable::State::clicked, !voice_button);
    // Releases the key before the button is destroyed, so that no press is carried into the next
    // case.
    Frame(kInside, false, *button);
    button->Destroy();
    qor::CObjMgr::GetInstance().RemoveDead();
  }
}

TEST_F(NButtonTest, DisabledButtonLeavesItsGroup) {
  const std::shared_ptr<NButton> button = Make(L"choiceA");
  ASSERT_TRUE(button);
  qor::CoreHelper::SysVars().btn_wait_group_prefixes.getCurValToModify()[L"choice"] = {
      L"choice", false, {L"choiceA", L"choiceB"}};
  // Destroy alone takes the name out of the group at once, without RemoveDead or another frame.
  // The other member stays.
  button->Destroy();
  EXPECT_EQ(qor::CoreHelper::SysVars().btn_wait_group_prefixes.getCurVal().at(L"choice").names,
            (std::unordered_set<tstring>{L"choiceB"}));
}

// A pointer hits the button where it is drawn: turned, scaled on its own or through a parent, with the
// transparent-pixel test on. Each pixel of the screen is drawn by the button exactly when a pointer at its centre
// touches it.
TEST_F(NButtonTest, APointerHitsTheButtonWhereItIsDrawn) {
  using qor::CTransform;
  // Rotation is in degrees and the zooms in percent.
  struct Case {
    const char* name;
    float rotation;
    float own_zoom;
    float parent_zoom;  // 0: no parent
    CoreMath::Vector2<float> position;
  };
  // The positions keep edges on whole pixels. At 50 % and turned by 90, the picture from (2.5, 3)
  // has its centre at (4.5, 4) and covers [4, 5) x [3, 5), exactly two pixels; half-covered pixels
  // would make drawing and hitting hard to compare.
  const Case cases[] = {
      {"upright", 0, 100, 0, {2, 2}},
      {"turned 90", 90, 100, 0, {2, 2}},
      {"turned 180", 180, 100, 0, {2, 2}},
      {"turned 270", 270, 100, 0, {2, 2}},
      {"zoomed 200 %", 0, 200, 0, {2, 2}},
      {"turned 90 and zoomed 50 %", 90, 50, 0, {2.5f, 3}},
      {"child of a parent zoomed 200 %", 0, 100, 200, {0, 0}},
      {"turned child of a parent zoomed 200 %", 90, 100, 200, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<NButton> button = NButton::Create(L"b", Resources(L"holed.png"));
    ASSERT_TRUE(button);
    // The transparent corner is what makes a turn visible: without it, a picture of one colour
    // turned by 180 degrees would look the same as an upright one.
    button->SetIgnoreTrans(true);
    CTransform& transform = button->ChangeStateInPlace().GetComponent<CTransform>();
    transform.SetPositionXY(c.position);
    transform.SetRotation({0, 0, c.rotation});
    transform.SetScale({c.own_zoom, c.own_zoom, 100});
    // Declared outside the block below so that the parent outlives it and is still there for the
    // drawing and the hit tests.
    std::shared_ptr<qor::NEmpty> parent;
    if (c.parent_zoom > 0) {
      parent = qor::NEmpty::Create(L"parent");
      ASSERT_TRUE(parent);
      CTransform& parent_transform = parent->ChangeStateInPlace().GetComponent<CTransform>();
      parent_transform.SetPositionXY({0, 0});
      parent_transform.SetScale({c.parent_zoom, c.parent_zoom, 100});
      parent->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(button);
    }
    // The target is cleared to fully transparent, so any pixel with alpha left in it was drawn by
    // the button.
    qor::GL::Framebuffer& target = PrepareTarget(kNone);
    button->Render();
    const Pixels pixels = corvane_check::ReadPixels(target);
    int drawn = 0;
    // Every pixel of the target is compared, so a hit outside the drawn shape fails as well as a
    // miss inside it.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool shown = pixels.atFromTop(x, y).a != 0;
        drawn += shown ? 1 : 0;
        // The half added puts the pointer at the pixel's centre, away from the edges, where
        // rounding could go either way.
        Input().SetMouseQorPosition({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
        EXPECT_EQ(button->IsTouchable(), shown) << "pointer at pixel " << x << "," << y;
      }
    // Something of it is on the screen (at 50 % two pixels).
    EXPECT_GE(drawn, 2);
    if (c.parent_zoom > 0 && c.rotation == 0) {
      // The transparent pixel is not drawn: 7 of the image's 8 pixels, each as 2 x 2.
      EXPECT_EQ(drawn, 7 * 4) << "the parent's zoom scales the drawn image";
    }
  }
}

TEST_F(NButtonTest, DrawsTheImageOfItsState) {
  const std::shared_ptr<NButton> button = NButton::Create(L"b", Resources());
  ASSERT_TRUE(button);
  button->ChangeStateInPlace().GetComponent<qor::CTransform>().SetPositionXY({1, 2});
  button->BindClickableCallbacks();
  // The button covers [1, 5) x [2, 4). The pointer at (0, 0) misses it and the idle red is
  // expected; at (2, 3) it hits and the touched green is.
  for (const auto& [pointer, colour] : {std::pair{CoreMath::Vector2<float>{0, 0}, kRed}, {{2, 3}, kGreen}}) {
    // The frame comes before the drawing because the update is what switches the image to the new
    // state.
    Frame(pointer, false, *button);
    qor::GL::Framebuffer& target = PrepareTarget(kNone);
    button->Render();
    // Checks the four by two pixels of the button for the state's colour and the rest of the
    // target for staying empty.
    ExpectRect(
        corvane_check::ReadPixels(target), 1, 2, 5, 4, [expected = colour](int, int) { return expected; }, kNone,
        "state image");
  }
}

TEST_F(NButtonTest, SaveAndLoadKeepTheSettings) {
  struct Case {
    const char* name;
    bool screen_area;
  };
  for (const Case& c : {Case{"without screen area", false}, Case{"with screen area", true}}) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<NButton> button = NButton::Create(L"b", Resources());
    ASSERT_TRUE(button);
    qor::sButton& state = button->ChangeStateInPlace();
    state.touch_area = {1, 0, 2, 1};
    if (c.screen_area) {
      state.touch_area_screen = {5, 6, 7, 8};
      state.touch_area_screen_set = true;
    }
    state.highlight_condition = L"x == 1";
    button->SetIgnoreTrans(true);
    ASSERT_TRUE(NButton::ParseTrigger(*button, {L"button", L"jump", L"next"}, 1));
    button->BindClickableCallbacks();

    pugi::xml_document doc;
    // The element is put together by hand: name and type as attributes, the components in a child
    // element of their own, and then the button's settings, which SaveToData adds to the object.
    // CreateFromData below reads all of it back.
    pugi::xml_node obj = doc.append_child("obj");
    obj.append_attribute("name").set_value("b");
    obj.append_attribute("nType").set_value(11);
    pugi::xml_node components = obj.append_child("components");
    for (const auto& entry : state.GetComponents()) entry.component->SaveToData(components);
    button->SaveToData(obj);
    // The screen area is written only when it has been set. A missing attribute is thus how
    // loading knows that there is none, as opposed to an area of zero size.
    EXPECT_EQ(obj.child("properties").attribute("touchAreaScreen:left").empty(), !c.screen_area);

    const std::shared_ptr<NButton> loaded = NButton::CreateFromData(obj);
    ASSERT_TRUE(loaded);
    const qor::sButton& back = loaded->GetState();
    EXPECT_EQ(back.resources, state.resources);
    EXPECT_EQ(back.touch_area, state.touch_area);
    EXPECT_EQ(back.touch_area_screen_set, c.screen_area);
    EXPECT_EQ(back.touch_area_screen, state.touch_area_screen);
    EXPECT_EQ(back.highlight_condition, L"x == 1");
    EXPECT_TRUE(loaded->GetIgnoreTrans());
    EXPECT_EQ(loaded->GetTriggerType(), NButton::trigger_command);
    EXPECT_EQ(loaded->GetState().GetComponent<qor::CClickable>().GetData().on_clicked_up_qor_command, L"jump next");
    // The touch check is in place without a call to BindClickableCallbacks in this test, so
    // loading alone gives the button its hit test.
    EXPECT_TRUE(loaded->GetState().GetComponent<qor::CClickable>().GetData().touch_check);
  }
}

TEST_F(NButtonTest, LoadRefusesDamagedElements) {
  pugi::xml_document doc;
  // The damage is tried in three steps: no element at all, an object whose properties hold no
  // resource record, and a record that names a picture which cannot be loaded. Each time the
  // result is null.
  EXPECT_FALSE(NButton::CreateFromData(pugi::xml_node()));
  pugi::xml_node obj = doc.append_child("obj");
  obj.append_attribute("name").set_value("b");
  obj.append_child("properties");
  EXPECT_FALSE(NButton::CreateFromData(obj));
  pugi::xml_node res = obj.child("properties").append_child("UIBasicRes");
  res.append_attribute("image_untouched").set_value("absent.png");
  EXPECT_FALSE(NButton::CreateFromData(obj));
}

// Checks how empty fields of the resource record are filled in, and that the record survives
// saving and reading.
TEST(UIBasicResTest, FillDefaultsAndReadBack) {
  struct Case {
    UIBasicRes given;
    UIBasicRes expected;
  };
  // By position: an empty second image takes the first, the third takes the second, the sixth
  // takes the second and the seventh takes the first. Thus "a, b" gives b, b and a for the last
  // three images. The sounds, fourth and fifth, are left as given, and with no first image nothing
  // is filled in.
  const std::vector<Case> cases = {
      {{L"a.png", L"", L"", L"", L"", L"", L""}, {L"a.png", L"a.png", L"a.png", L"", L"", L"a.png", L"a.png"}},
      {{L"a.png", L"b.png", L"", L"s1", L"", L"", L""}, {L"a.png", L"b.png", L"b.png", L"s1", L"", L"b.png", L"a.png"}},
      {{L"", L"b.png", L"", L"s1", L"", L"", L"d"}, {L"", L"b.png", L"", L"s1", L"", L"", L"d"}},
      {{L"a", L"b", L"c", L"", L"", L"h", L"d"}, {L"a", L"b", L"c", L"", L"", L"h", L"d"}},
  };
  for (const Case& c : cases) EXPECT_EQ(CmdHandlers::FillUIBasicResDefaults(c.given), c.expected);

  pugi::xml_document doc;
  pugi::xml_node parent = doc.append_child("properties");
  // With no record in the element yet, reading gives an empty result.
  EXPECT_FALSE(UIBasicRes::CreateFromData(parent));
  // Seven different values, so that two fields swapped in saving or reading would show up.
  const UIBasicRes full{L"a", L"b", L"c", L"s1", L"s2", L"h", L"d"};
  full.SaveToData(parent);
  EXPECT_EQ(UIBasicRes::CreateFromData(parent), full);
  // A missing attribute does not spoil the record: that field comes back empty and the others keep
  // their values.
  parent.child("UIBasicRes").remove_attribute("sound_clicked");
  UIBasicRes partial = full;
  partial.sound_clicked.clear();
  EXPECT_EQ(UIBasicRes::CreateFromData(parent), partial);
}

}  // namespace
