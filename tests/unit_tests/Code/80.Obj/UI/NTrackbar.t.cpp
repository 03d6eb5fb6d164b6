// Checks of the track bar: the knob placed from its variable, a drag by the check input that writes the variable
// at both ends and in between (forward, reversed and negative ranges), the hit test conditions, knob images, and
// save and load.
#include "80.Obj/UI/Trackbar/NTrackbar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Empty/Empty.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "81.Components/Node.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ObjMgr/PickingMgr.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/InputMgr/InputMgr.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace sprite_checks;
using qor::NTrackbar;
using qor::UIBasicRes;

// Fixture for the track bar tests. Three knob pictures and a numeric variable are put in place
// first, then each test builds a bar, feeds it pointer and button states one frame at a time
// through Frame, and reads the outcome from the variable or from the knob's transform and image.
class NTrackbarTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before anything is built on a half-made fixture.
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().gameplaymode = true;
    // A 40 x 40 knob; the clicked one is transparent in its top-left quarter.
    AddPicture(CheckStreamLoadMgr(), L"knob_u.png", 40, 40, std::vector<Rgba>(1600, kRed));
    AddPicture(CheckStreamLoadMgr(), L"knob_t.png", 40, 40, std::vector<Rgba>(1600, kGreen));
    // Pixels are stored row by row, so (x, y) sits at y * 40 + x. Clearing x and y from 0 to 19
    // makes one 20 x 20 quarter see-through, which the ignore-transparent case presses on.
    std::vector<Rgba> holed(1600, kBlue);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) holed[y * 40 + x] = kNone;
    AddPicture(CheckStreamLoadMgr(), L"knob_c.png", 40, 40, holed);
    // The variable must exist before a bar is made from it; SaveAndLoad shows that loading a bar
    // without it gives nothing.
    SetVar(5);
  }

  // Writes straight into the user variable map, replacing whatever value or type was there. The
  // number is narrowed to float, so only values a float can hold come back exactly.
  static void SetVar(double value) {
    qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[L"random_name"] =
        qor::VNVar(static_cast<float>(value), qor::VNVarRange::TEMP_LOCAL);
  }
  // Reads through the parser manager and uses the result unchecked, so call it only while the
  // variable exists and holds a number.
  static double Var() { return qor::CVarParserMgr::GetInstance().getVariableValue(L"random_name", false)->GetNumber(); }
  static UIBasicRes Knob() { return {L"knob_u.png", L"knob_t.png", L"knob_c.png", L"", L"", L"", L""}; }
  // Makes a bar whose knob travels 760 from x, so x = 200 gives 200..960. The two range values are
  // passed in the given order and may run downwards. Null comes back when creation or registration
  // fails, hence the ASSERT_TRUE after each call.
  static std::shared_ptr<NTrackbar> Make(int x, int first, int second, bool horizontal = true) {
    std::shared_ptr<NTrackbar> bar = NTrackbar::Create(L"obj", x, 487, 105, horizontal, 760, L"random_name", first,
                                                       second, Knob(), qor::CameraRelationship::none);
    if (bar && !qor::CObjMgr::GetInstance().AddToEntities(bar)) return nullptr;
    return bar;
  }
  // The cast is unchecked: it holds only while the singleton really is the test input manager.
  static qortests::CInputMgr& Input() { return static_cast<qortests::CInputMgr&>(qor::CInputMgr::GetInstance()); }
  // Plays one frame. Pointer and button are set first so that the bar's update and the picking
  // both see the same input; event functions run last. What picking or events change therefore
  // comes after this frame's bar update. A drag needs a series of calls: hover, press, then move
  // with the button held.
  static void Frame(NTrackbar& bar, CoreMath::Vector2<float> pointer, bool held) {
    Input().SetMouseQorPosition(pointer);
    qor::CInputMgr::GetInstance().GetQorKeyStateInfo(L"l.click").state =
        held ? qor::KeyState::pressed : qor::KeyState::none;
    bar.DoUpdate();
    qor::CPickingMgr::GetInstance().Update();
    qor::CoreMgr::GetInstance().RunEventFunctions();
  }
  static CoreMath::Vector3 KnobCentre(NTrackbar& bar) {
    return bar.GetTrackball()->GetAbstractState().GetComponent<qor::CTransform>().GetWorldCentreQor();
  }
  static tstring KnobImage(NTrackbar& bar) {
    return bar.GetTrackball()->GetAbstractState().GetComponent<qor::CSpriteAnimationCtrl>().GetAnimName();
  }
};

TEST_F(NTrackbarTest, MadeWithItsTravelAndOneUpdateRuns) {
  const std::shared_ptr<NTrackbar> bar = Make(200, 1, 10);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->GetState().position_range, (CoreMath::Vector2<int>{200, 960}));
  // Messages from creation are dropped, so the check below covers the update alone.
  CheckLogMgr()._error_logs.clear();
  Frame(*bar, {0, 0}, false);
  EXPECT_TRUE(CheckLogMgr()._error_logs.empty());
  // 5 in 1..10 is 4/9 of the travel.
  EXPECT_NEAR(KnobCentre(*bar).x, 200 + 760.0f * 4 / 9, 1e-3);
  EXPECT_NEAR(KnobCentre(*bar).y, 487, 1e-3);
}

TEST_F(NTrackbarTest, DragWritesTheValueUnderThePointerAndClampsAtTheEnds) {
  const std::shared_ptr<NTrackbar> bar = Make(204, 1, 10);
  ASSERT_TRUE(bar);
  // With 5 in 1..10 the knob's centre is at 204 + 760 * 4 / 9, about 541.8, so it spans roughly
  // 521.8 to 561.8 and x = 530 lies on it, left of the centre.
  Frame(*bar, {530, 481}, false);
  EXPECT_EQ(KnobImage(*bar), L"knob_t.png");
  // Hovering changes the image but must not write the variable.
  EXPECT_EQ(Var(), 5);
  Frame(*bar, {530, 481}, true);
  // The pointer's own position counts, not its distance from where the knob was grabbed: 530 - 204
  // = 326 of 760, giving 1 + 9 * 0.42895 = 4.8605. The sum is done in float and then widened,
  // because an exact comparison could fail against double arithmetic.
  EXPECT_EQ(Var(), static_cast<double>(1.0f + 9.0f * (326.0f / 760.0f)));
  EXPECT_NEAR(Var(), 4.8605, 1e-4);
  // The drag goes on outside the knob while the button is held.
  Frame(*bar, {-1000, 481}, true);
  EXPECT_EQ(Var(), 1);
  Frame(*bar, {10000, 481}, true);
  EXPECT_EQ(Var(), 10);
  EXPECT_NEAR(KnobCentre(*bar).x, 964, 1e-3);
}

// Pointers far outside the travel must give exactly the end values, whichever way the range runs.
// For the middle case, (580 - 200) / 760 is 0.5, and -10 + 20 * 0.5 is 0.
TEST_F(NTrackbarTest, RangesMapAlongTheTravel) {
  struct Case {
    const char* name;
    int first;
    int second;
    float pointer_x;
    double expected;
  };
  const std::vector<Case> cases = {
      {"reversed: the start holds the first value", 10, 1, -1000, 10},
      {"reversed: the end holds the second value", 10, 1, 10000, 1},
      {"negative minimum at the start", -10, 10, -1000, -10},
      {"negative minimum in the middle", -10, 10, 580, 0},
      {"negative minimum at the end", -10, 10, 10000, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The start value has to lie inside the range under test: 0 fits -10..10 but not 10..1, where
    // 5 is used.
    SetVar(c.first < c.second ? 0 : 5);
    const std::shared_ptr<NTrackbar> bar = Make(200, c.first, c.second);
    ASSERT_TRUE(bar);
    // Read before any frame has run, so this also relies on creation placing the knob from the
    // variable.
    const float knob_x = KnobCentre(*bar).x;
    // The pointer rests on the knob for a frame before the button goes down, so the press begins
    // on the knob.
    Frame(*bar, {knob_x, 487}, false);
    Frame(*bar, {knob_x, 487}, true);
    Frame(*bar, {c.pointer_x, 487}, true);
    EXPECT_EQ(Var(), c.expected);
    // The knob follows the pointer within the travel.
    EXPECT_NEAR(KnobCentre(*bar).x, std::clamp(c.pointer_x, 200.0f, 960.0f), 1e-3);
    // The input manager is shared by all cases; without this release the next bar would start with
    // the button already held.
    Frame(*bar, {c.pointer_x, 487}, false);
    bar->Destroy();
    qor::CObjMgr::GetInstance().RemoveDead();
  }
}

TEST_F(NTrackbarTest, AVariableOutsideTheRangeMovesTheKnobToTheNearestEnd) {
  const std::shared_ptr<NTrackbar> bar = Make(200, 1, 10);
  ASSERT_TRUE(bar);
  // Unclamped, 50 would put the knob at 200 + 760 * 49 / 9, about 4338, far beyond the end at 960.
  SetVar(50);
  Frame(*bar, {0, 0}, false);
  Frame(*bar, {0, 0}, false);
  EXPECT_NEAR(KnobCentre(*bar).x, 960, 1e-3);
  SetVar(-50);
  Frame(*bar, {0, 0}, false);
  Frame(*bar, {0, 0}, false);
  EXPECT_NEAR(KnobCentre(*bar).x, 200, 1e-3);
}

// Each case hovers, presses and pulls to the far right. Had a drag begun, the variable would read
// 10, so a value still at 5 shows that the press was refused.
TEST_F(NTrackbarTest, PressesThatDoNotStartADrag) {
  struct Case {
    const char* name;
    std::function<void(NTrackbar&)> setup;
    CoreMath::Vector2<float> offset;  // from the knob's centre
  };
  const auto none = [](NTrackbar&) {};
  // Offsets are from the centre of a 40 x 40 knob. An offset of 20 falls exactly on the right or
  // bottom edge, which does not count as part of the knob.
  const std::vector<Case> cases = {
      {"right edge line", none, {20, 0}},
      {"bottom edge line", none, {0, 20}},
      {"transparent pixel with ignore-transparent",
       [](NTrackbar& bar) {
         bar.SetIgnoreTransparentPixels(true);
         // The untouched image of this case is the one with a transparent quarter.
         bar.ChangeStateInPlace().resources.image_untouched = L"knob_c.png";
         bar.ChangeStateInPlace().resources.image_touched = L"knob_c.png";
         bar.UpdateClickableState(qor::CClickable::State::untouched);
       },
       {-10, -10}},
      {"a running tween",
       [](NTrackbar& bar) {
         // A slow move the press has to wait for.
         qor::TweenInfo tween(&bar, qor::TweenType::MoveX, qor::TweenMethod::Linear,
                              {qor::TweenInfo::DurationType::total_time_ms, 1000000, false}, {200}, {201}, false,
                              false);
         // Moving from 200 to 201 over 1,000,000 ms keeps the tween running through every frame of
         // the case. A failed assertion here leaves only the lambda, and the case itself carries
         // on.
         ASSERT_TRUE(bar.ChangeStateInPlace().GetComponent<qor::CTweenCtrl>().PushTween(tween));
       },
       {0, 0}},
      {"a button filter that does not name it",
       [](NTrackbar&) { qor::CoreHelper::SysVars().btnsActiveStack.getCurValToModify().push_back(L"menu_.*"); },
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The filter stack lives in the system variables and outlasts a bar, so a filter pushed by one
    // case would also block the following ones.
    qor::CoreHelper::SysVars().btnsActiveStack.getCurValToModify().clear();
    SetVar(5);
    const std::shared_ptr<NTrackbar> bar = Make(200, 1, 10);
    ASSERT_TRUE(bar);
    c.setup(*bar);
    Frame(*bar, {0, 0}, false);
    // Taken after the setup and a settling frame, so the offset is applied to where the knob
    // really is.
    const CoreMath::Vector3 centre = KnobCentre(*bar);
    const CoreMath::Vector2<float> at{centre.x + c.offset.x, centre.y + c.offset.y};
    Frame(*bar, at, false);
    Frame(*bar, at, true);
    Frame(*bar, {10000, 487}, true);
    EXPECT_EQ(Var(), 5);
    Frame(*bar, at, false);
    bar->Destroy();
    qor::CObjMgr::GetInstance().RemoveDead();
  }
}

// A press on the knob that began while another screen space was on top drags nothing once the space is gone: the
// value stays while it is held and moved; the next press, begun with the bar in sight, drags the knob.
TEST_F(NTrackbarTest, APressBegunUnderAnotherScreenDragsNothing) {
  SetVar(5);
  const std::shared_ptr<NTrackbar> bar = Make(200, 1, 10);
  ASSERT_TRUE(bar);
  Frame(*bar, {0, 0}, false);
  const CoreMath::Vector3 centre = KnobCentre(*bar);
  const CoreMath::Vector2<float> at{centre.x, centre.y};
  Frame(*bar, at, false);
  auto& stack = qor::CoreHelper::SysVars().screenSpaceStack;
  stack.getCurValToModify().push_back({L"menu", false});
  // The button goes down here, while the menu space is on top.
  Frame(*bar, at, true);
  stack.getCurValToModify().pop_back();
  // The button is still held from before, so although the bar is in sight again and the pointer is
  // on the knob, this is no new press.
  Frame(*bar, at, true);
  Frame(*bar, {10000, 487}, true);
  EXPECT_EQ(Var(), 5);
  // Letting go ends the old press; only then can the hover and press below count as a fresh one.
  Frame(*bar, {10000, 487}, false);
  Frame(*bar, at, false);
  Frame(*bar, at, true);
  Frame(*bar, {10000, 487}, true);
  EXPECT_EQ(Var(), 10);
  Frame(*bar, {10000, 487}, false);
}

// The knob is pressed where it is drawn: a bar whose parent is zoomed to 200 % draws an 80 x 80 knob, and a press
// 30 pixels right of and below its centre starts a drag.
TEST_F(NTrackbarTest, AKnobScaledByTheBarsParentIsPressedWhereItIsDrawn) {
  const std::shared_ptr<qor::NEmpty> parent = qor::NEmpty::Create(L"parent");
  ASSERT_TRUE(parent);
  ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(parent));
  parent->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTransform>().SetScale({200, 200, 100});
  const std::shared_ptr<NTrackbar> bar = Make(100, 1, 10);
  ASSERT_TRUE(bar);
  parent->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(bar);
  // The bar joined its parent after creation, so a frame is run before the centre is read.
  Frame(*bar, {0, 0}, false);
  const CoreMath::Vector3 centre = KnobCentre(*bar);
  // The offset of 30 separates the two sizes: it misses an unscaled knob, which reaches 20 from
  // its centre, and hits the doubled one, which reaches 40.
  const CoreMath::Vector2<float> at{centre.x + 30, centre.y + 30};
  Frame(*bar, at, false);
  EXPECT_EQ(KnobImage(*bar), L"knob_t.png");
  Frame(*bar, at, true);
  Frame(*bar, {10000, at.y}, true);
  EXPECT_EQ(Var(), 10);
}

TEST_F(NTrackbarTest, KnobImagesFollowTheClickState) {
  const std::shared_ptr<NTrackbar> bar = Make(200, 1, 10);
  ASSERT_TRUE(bar);
  const CoreMath::Vector3 centre = KnobCentre(*bar);
  const CoreMath::Vector2<float> on{centre.x, centre.y};
  EXPECT_EQ(KnobImage(*bar), L"knob_u.png");
  Frame(*bar, on, false);
  EXPECT_EQ(KnobImage(*bar), L"knob_t.png");
  Frame(*bar, on, true);
  EXPECT_EQ(KnobImage(*bar), L"knob_c.png");
  // The clicked image outlasts the release by one frame; the touched one returns on the next frame
  // with the pointer still on the knob.
  Frame(*bar, on, false);
  EXPECT_EQ(KnobImage(*bar), L"knob_c.png");
  Frame(*bar, on, false);
  EXPECT_EQ(KnobImage(*bar), L"knob_t.png");
  Frame(*bar, {0, 0}, false);
  EXPECT_EQ(KnobImage(*bar), L"knob_u.png");
}

TEST_F(NTrackbarTest, ALostVariableLeavesTheKnobAndWritesNothing) {
  const std::shared_ptr<NTrackbar> bar = Make(200, 1, 10);
  ASSERT_TRUE(bar);
  const float before = KnobCentre(*bar).x;
  // The variable still exists but now holds text, so no knob position can be worked out from it.
  qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[L"random_name"] =
      qor::VNVar(tstring(L"text"), qor::VNVarRange::TEMP_LOCAL);
  Frame(*bar, {before, 487}, false);
  Frame(*bar, {before, 487}, true);
  Frame(*bar, {10000, 487}, true);
  EXPECT_NEAR(KnobCentre(*bar).x, before, 1e-3);
  // Var() would expect a number here. A drag that wrote anything would have turned the text back
  // into one.
  EXPECT_FALSE(qor::CVarParserMgr::GetInstance().getVariableValue(L"random_name", false)->IsNumber());
}

// Travel 0 and range 3..3 make both lengths zero, so a plain division by either, in placing the
// knob or in reading the pointer, would give infinity or NaN.
TEST_F(NTrackbarTest, ATravelOrRangeOfNoLengthStaysFinite) {
  SetVar(3);
  std::shared_ptr<NTrackbar> bar =
      NTrackbar::Create(L"flat", 100, 100, 1, true, 0, L"random_name", 3, 3, Knob(), qor::CameraRelationship::none);
  ASSERT_TRUE(bar);
  Frame(*bar, {100, 100}, false);
  Frame(*bar, {100, 100}, true);
  Frame(*bar, {500, 100}, true);
  EXPECT_EQ(Var(), 3);
  EXPECT_TRUE(std::isfinite(KnobCentre(*bar).x));
}

TEST_F(NTrackbarTest, SaveAndLoad) {
  std::shared_ptr<NTrackbar> bar = Make(200, 10, 1);
  ASSERT_TRUE(bar);
  bar->SetIgnoreTransparentPixels(true);
  pugi::xml_document doc;
  pugi::xml_node obj = doc.append_child("obj");
  obj.append_attribute("name").set_value("obj");
  obj.append_attribute("nType").set_value(20);
  pugi::xml_node components = obj.append_child("components");
  // The components are written separately by the caller, before the bar adds its own data to the
  // same node.
  for (const auto& entry : bar->GetState().GetComponents()) entry.component->SaveToData(components);
  bar->SaveToData(obj);
  const std::shared_ptr<NTrackbar> loaded = NTrackbar::CreateFromData(obj);
  ASSERT_TRUE(loaded);
  const qor::sTrackbar& back = loaded->GetState();
  EXPECT_EQ(back.resources, Knob());
  EXPECT_EQ(back.position_range, (CoreMath::Vector2<int>{200, 960}));
  EXPECT_TRUE(back.is_horizontal);
  EXPECT_EQ(back.trackVarName, L"random_name");
  // The range comes back as 10 then 1: its order carries the direction and must not be sorted.
  EXPECT_EQ(back.trackVarRange, (CoreMath::Vector2<int>{10, 1}));
  EXPECT_TRUE(back.ignore_transparent_pixels);
  ASSERT_TRUE(loaded->GetTrackball());

  // The backlog's scroll bar writes nothing; a variable gone at load time restores nothing.
  std::shared_ptr<NTrackbar> scroll = NTrackbar::Create(L"~vn_backlog_scrollbarBall", 0, 0, 1, false, 10,
                                                        L"random_name", 0, 10, Knob(), qor::CameraRelationship::none);
  ASSERT_TRUE(scroll);
  pugi::xml_node scroll_obj = doc.append_child("obj");
  scroll->SaveToData(scroll_obj);
  EXPECT_FALSE(scroll_obj.child("obj_properties"));
  EXPECT_FALSE(scroll_obj.child("properties"));
  // The same node loaded well above, so the missing variable is the only difference that makes
  // this load return null.
  qor::CoreHelper::SysVars().user_vars.getCurValToModify().el.erase(L"random_name");
  EXPECT_FALSE(NTrackbar::CreateFromData(obj));
}

}  // namespace
