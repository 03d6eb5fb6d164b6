// Checks of the interface commands: one table of command lines with their results and what they leave on the
// objects and system variables (button forms, default resources, touch settings, groups, modes, track bars).
#include "87.CmdHandlers/CmdHandlerUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "80.Obj/UI/Button/NButton.h"
#include "80.Obj/UI/Trackbar/NTrackbar.h"
#include "81.Components/Clickable/Clickable.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::NButton;
using qor::NTrackbar;
using qor::UIBasicRes;
using namespace sprite_checks;

// Runs interface command lines through the real parser and reads back what they leave on the
// registered objects, the system variables and the logs. SetUp supplies the pictures and the two
// user variables that the command lines refer to by name; a test then calls Run, looks the object
// up with Find and inspects its state or component data. The table test resets shared state
// between rows, because its rows reuse names such as b and obj. The other two tests cover
// replacing a button under the same name and placing a caption on a button.
class CmdHandlerUITest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so without this check
    // the lines below would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    // The pictures share one size, 4 by 2, so the 8 pixels must match it. That size reappears as
    // the default touch area {0, 0, 4, 2} expected further down.
    for (const wchar_t* name : {L"a.png", L"b.png", L"c.png", L"x.png"})
      AddPicture(CheckStreamLoadMgr(), name, 4, 2, std::vector<Rgba>(8, kRed));
    qor::VNVarTable& vars = qor::CoreHelper::SysVars().user_vars.getCurValToModify().el;
    // The track bar rows bind to this number, and its 5 lies inside their 1 to 10 range. The table
    // loop does not reset user variables, so both values here are set once for the whole table.
    vars[L"random_name"] = qor::VNVar(5.0f, qor::VNVarRange::TEMP_LOCAL);
    // Exists so that a track bar can be pointed at a variable that is present but holds text,
    // which has to fail differently from a missing one.
    vars[L"text_var"] = qor::VNVar(tstring(L"words"), qor::VNVarRange::TEMP_LOCAL);
  }

  // Takes the same path as a script line: the text becomes a ParseInfo and the parser picks the
  // handler. Tests therefore cover tokenising and argument checks as well as the command's effect.
  static CommandResult Run(const tstring& line) {
    return ParseHandler::ParseCmdLine(ParseHandler::ParseInfo::CreateWithLine(line));
  }
  // Gives null both when no object has the name and when the object is of another type, so a check
  // for absence means "no T of this name". Callers assert the result before dereferencing it.
  template <class T>
  static std::shared_ptr<T> Find(const tstring& name) {
    return std::dynamic_pointer_cast<T>(qor::CObjHelper::getObjWithName(name));
  }
  // Returns a reference into the object's own state, not a copy, so it must not be kept beyond the
  // life of the object. It goes through the modifiable state accessor, hence the non-const
  // parameter.
  static qor::CClickable::Data& Clickable(qor::NObj& obj) {
    return obj.ChangeAbstractStateInPlace().GetComponent<qor::CClickable>().GetData();
  }
  // Matches a fragment anywhere in a logged line, so expectations can leave out whatever surrounds
  // the message. The table loop empties the log before a row's setup lines, so errors from earlier
  // rows cannot satisfy a later one.
  static bool ErrorLogged(const tstring& text) {
    for (const tstring& line : CheckLogMgr()._error_logs)
      if (line.find(text) != tstring::npos) return true;
    return false;
  }
};

// One row of the table: the setup lines must succeed, then the tested line must give the result,
// then check looks at the effects.
struct LineCase {
  // Shown in failure traces, but also read by the loop: a name containing "track bar", with the
  // space, gets a ready-made track bar tb. Renaming a row can therefore change what it runs
  // against.
  const char* name;
  std::vector<tstring> setup;
  tstring line;
  CommandResult result;
  // Called without a test for emptiness, so a row with nothing to inspect passes the do-nothing
  // lambda instead of leaving this unset. An ASSERT inside it leaves the lambda alone, and the
  // loop goes on to the next row.
  std::function<void()> check;
};

TEST_F(CmdHandlerUITest, CommandLines) {
  using qor::CoreHelper::SysVars;
  const auto button = [](const tstring& name) { return Find<NButton>(name); };
  const auto none = [] {};
  const std::vector<LineCase> cases = {
      {"defaults fill a button made with name and place only",
       {L"touchableRes a.png b.png c.png"},
       L"button btn 10 20 1",
       CommandResult::success,
       [&] {
         ASSERT_TRUE(button(L"btn"));
         // The line names no images, so the first three slots come from touchableRes. The sixth
         // then repeats the third image and the seventh the first, while the fourth and fifth stay
         // empty.
         EXPECT_EQ(button(L"btn")->GetState().resources,
                   (UIBasicRes{L"a.png", L"b.png", L"c.png", L"", L"", L"c.png", L"a.png"}));
         const CoreMath::Vector3 position =
             button(L"btn")->GetState().GetComponent<qor::CTransform>().getQorPositionTLXYR();
         EXPECT_EQ(position, (CoreMath::Vector3{10, 20, 1}));
         // A plain button starts opaque; the button0 row below expects 0 for the same field.
         EXPECT_EQ(button(L"btn")->GetState().GetComponent<qor::CColour>().GetLocalColour().a, 255.0f);
         EXPECT_EQ(button(L"btn")->GetTriggerType(), NButton::trigger_none);
       }},
      {"a button's own untouched image fills its other images",
       {L"touchableRes a.png \"\" \"\""},
       L"button btn x.png 10 20 1",
       CommandResult::success,
       [&] {
         ASSERT_TRUE(button(L"btn"));
         // The default a.png does not get in: the button's own x.png fills the empty second and
         // third slots, and the sixth and seventh follow from those. The track bar row below
         // expects the opposite order.
         EXPECT_EQ(button(L"btn")->GetState().resources,
                   (UIBasicRes{L"x.png", L"x.png", L"x.png", L"", L"", L"x.png", L"x.png"}));
       }},
      {"a track bar's defaults are filled before its own image",
       {L"touchableRes a.png \"\" \"\""},
       L"trackbar tb x.png 200 487 105 horizontal 760 random_name 1 10",
       CommandResult::success,
       [&] {
         const auto tb = Find<NTrackbar>(L"tb");
         ASSERT_TRUE(tb);
         // With the same defaults as the button row, x.png replaces just the first slot. The other
         // filled slots were already derived from a.png, so the seventh holds a.png although the
         // first is now x.png.
         EXPECT_EQ(tb->GetState().resources, (UIBasicRes{L"x.png", L"a.png", L"a.png", L"", L"", L"a.png", L"a.png"}));
       }},
      {"a number-like image word is taken as x and the rest as the command",
       {L"touchableRes a.png b.png c.png"},
       L"button b 123 10 20 1",
       CommandResult::success,
       [&] {
         ASSERT_TRUE(button(L"b"));
         // Reading coordinates starts at the first word that looks like a number, so 123, 10 and
         // 20 become x, y and z, and the final 1 is left over as the click command.
         EXPECT_EQ(button(L"b")->GetState().GetComponent<qor::CTransform>().getQorPositionTLXYR(),
                   (CoreMath::Vector3{123, 10, 20}));
         EXPECT_EQ(button(L"b")->GetTriggerType(), NButton::trigger_command);
         EXPECT_EQ(Clickable(*button(L"b")).on_clicked_up_qor_command, L"1");
       }},
      {"a numeric name",
       {L"touchableRes a.png b.png c.png"},
       L"button 5 10 20 1",
       CommandResult::failure_invalid_tokens,
       none},
      {"no place", {}, L"button b a.png b.png c.png", CommandResult::failure_invalid_tokens, none},
      {"four image words",
       {},
       L"button b a.png b.png c.png a.png 10 20 1",
       CommandResult::failure_error_handled,
       [&] {
         // The index counts the command word as 0: button 0, b 1, four images 2 to 5, so x stands
         // at 6. Three image words would put it at 5.
         EXPECT_TRUE(ErrorLogged(L"(ExecuteButton) xPosIdx:6 invalid"));
         EXPECT_FALSE(button(L"b"));
       }},
      {"button0 starts transparent, none gives no trigger",
       {},
       L"button0 b a.png 1 2 3 none",
       CommandResult::success,
       [&] {
         ASSERT_TRUE(button(L"b"));
         EXPECT_EQ(button(L"b")->GetState().GetComponent<qor::CColour>().GetLocalColour().a, 0.0f);
         // The word none is consumed as "no trigger" and not stored as a command to run.
         EXPECT_EQ(button(L"b")->GetTriggerType(), NButton::trigger_none);
       }},
      {"ignoreTrans, camera keyword and a jump",
       {},
       L"button b a.png 1 2 3 ignoreTrans on_camera jump target",
       CommandResult::success,
       [&] {
         ASSERT_TRUE(button(L"b"));
         EXPECT_TRUE(button(L"b")->GetIgnoreTrans());
         // The option words are taken off first, and what remains is kept as one command string
         // with its spaces.
         EXPECT_EQ(Clickable(*button(L"b")).on_clicked_up_qor_command, L"jump target");
       }},
      {"backlogVoiceReplay without its number registers nothing",
       {},
       L"button b a.png 1 2 3 backlogVoiceReplay",
       CommandResult::failure_error_handled,
       [&] { EXPECT_FALSE(button(L"b")); }},
      {"backlogVoiceReplay with its number",
       {},
       L"button ~vn_backlog_btn2 a.png 1 2 3 backlogVoiceReplay 2",
       CommandResult::success,
       [&] {
         ASSERT_TRUE(button(L"~vn_backlog_btn2"));
         EXPECT_EQ(button(L"~vn_backlog_btn2")->GetTriggerType(), NButton::trigger_backlog_voice);
         // The index comes from the number after the keyword; the row above shows that leaving it
         // out fails and creates no button.
         EXPECT_EQ(button(L"~vn_backlog_btn2")->GetBacklogVoiceIndex(), 2);
       }},
      {"a missing image",
       {},
       L"button b absent.png 1 2 3",
       CommandResult::failure_error_handled,
       [&] { EXPECT_FALSE(button(L"b")); }},
      {"touchArea changes every matching button",
       {L"button btn_a a.png 0 0 1", L"button btn_b a.png 0 0 1", L"button other a.png 0 0 1"},
       L"touchArea btn_.* 1 2 3 4",
       CommandResult::success,
       [&] {
         // The first argument is a pattern, so btn_.* reaches both btn_a and btn_b in one command.
         // The button named other keeps the area of its 4 by 2 picture. A pattern that matches
         // nothing still counts as success, unlike highlight_if on a missing button.
         EXPECT_EQ(button(L"btn_a")->GetState().touch_area, (qor::TouchRect{1, 2, 3, 4}));
         EXPECT_EQ(button(L"btn_b")->GetState().touch_area, (qor::TouchRect{1, 2, 3, 4}));
         EXPECT_EQ(button(L"other")->GetState().touch_area, (qor::TouchRect{0, 0, 4, 2}));
         // Setting the plain area must leave the screen area's flag alone; touchAreaScreen is what
         // raises it.
         EXPECT_FALSE(button(L"btn_a")->GetState().touch_area_screen_set);
       }},
      {"touchArea matching nothing", {}, L"touchArea nothing_.* 1 2 3 4", CommandResult::success, none},
      {"touchArea with a word for a number", {}, L"touchArea b 1 2 x 4", CommandResult::failure_invalid_tokens, none},
      {"touchAreaScreen sets its flag",
       {L"button b a.png 0 0 1"},
       L"touchAreaScreen b 5 6 7 8",
       CommandResult::success,
       [&] {
         EXPECT_EQ(button(L"b")->GetState().touch_area_screen, (qor::TouchRect{5, 6, 7, 8}));
         EXPECT_TRUE(button(L"b")->GetState().touch_area_screen_set);
       }},
      {"touchAlpha",
       {L"button b a.png 0 0 1"},
       L"touchAlpha b 128",
       CommandResult::success,
       [&] { EXPECT_EQ(Clickable(*button(L"b")).touch_min_alpha, 128.0f); }},
      {"touchAlpha without a number",
       {L"button b a.png 0 0 1"},
       L"touchAlpha b x",
       CommandResult::failure_invalid_tokens,
       none},
      {"highlight_if keeps the condition unevaluated",
       {L"button b a.png 0 0 1"},
       L"highlight_if b \"x == 1\"",
       CommandResult::success,
       [&] { EXPECT_EQ(button(L"b")->GetState().highlight_condition, L"x == 1"); }},
      {"highlight_if without quotes",
       {L"button b a.png 0 0 1"},
       L"highlight_if b x",
       CommandResult::failure_invalid_tokens,
       none},
      {"highlight_if on a missing button", {}, L"highlight_if b \"x\"", CommandResult::failure_no_error, none},
      {"onTouchStart",
       {L"button b a.png 0 0 1"},
       L"onTouchStart b jump here now",
       CommandResult::success,
       [&] { EXPECT_EQ(Clickable(*button(L"b")).on_touch_start_qor_command, L"jump here now"); }},
      {"onTouchExit on a track bar",
       {},
       L"onTouchExit tb jump away",
       CommandResult::success,
       [&] { EXPECT_EQ(Clickable(*Find<NTrackbar>(L"tb")).on_touch_exit_qor_command, L"jump away"); }},
      {"onTouchStart on a sprite",
       {L"cg spr a.png 0 0 1"},
       L"onTouchStart spr jump here",
       CommandResult::failure_no_error,
       none},
      {"setButtonGroup collects the current members",
       {L"button choice_a a.png 0 0 1", L"button choice_b a.png 0 0 1", L"button other a.png 0 0 1"},
       L"setButtonGroup choice_",
       CommandResult::success,
       [&] {
         // This reference serves the checks made before further commands run. The last check looks
         // the group up again, since the commands in between may have changed the stored map.
         const auto& group = SysVars().btn_wait_group_prefixes.getCurVal().at(L"choice_");
         EXPECT_EQ(group.names, (std::unordered_set<tstring>{L"choice_a", L"choice_b"}));
         EXPECT_FALSE(group.one_clicked);
         // Repeating a prefix is refused and logged, not merged into the existing group.
         EXPECT_EQ(Run(L"setButtonGroup choice_"), CommandResult::failure_error_handled);
         EXPECT_TRUE(ErrorLogged(L"already exists button group with prefix: choice_"));
         EXPECT_EQ(Run(L"button choice_c a.png 0 0 1"), CommandResult::success);
         // Membership is fixed when the group is made: choice_c fits the prefix but arrives later,
         // so it stays out.
         EXPECT_FALSE(SysVars().btn_wait_group_prefixes.getCurVal().at(L"choice_").names.contains(L"choice_c"));
       }},
      {"setButtonGroup with an empty prefix", {}, L"setButtonGroup \"\"", CommandResult::failure_invalid_tokens, none},
      {"defaultTouchMode only checks", {}, L"defaultTouchMode 1", CommandResult::success, none},
      {"defaultTouchMode with a word", {}, L"defaultTouchMode x", CommandResult::failure_invalid_tokens, none},
      {"touchMode stores even an unknown mode",
       {L"button b a.png 0 0 1"},
       L"touchMode b 2",
       CommandResult::success,
       [&] { EXPECT_EQ(Clickable(*button(L"b")).touch_mode, 2); }},
      {"touchStateForce",
       {L"button b a.png 0 0 1"},
       L"touchStateForce b 1",
       CommandResult::success,
       [&] { EXPECT_EQ(Clickable(*button(L"b")).state_forced, qor::CClickable::State::touched); }},
      {"touchStateForce without a number",
       {L"button b a.png 0 0 1"},
       L"touchStateForce b x",
       CommandResult::failure_invalid_tokens,
       none},
      {"trackbar bound to a number",
       {L"touchableRes a.png b.png c.png"},
       L"trackbar obj 200 487 105 horizontal 760 random_name 1 10",
       CommandResult::success,
       [&] {
         const auto tb = Find<NTrackbar>(L"obj");
         ASSERT_TRUE(tb);
         // The range is start plus length along the bar's axis: x 200 with length 760 ends at 960.
         EXPECT_EQ(tb->GetState().position_range, (CoreMath::Vector2<int>{200, 960}));
         EXPECT_TRUE(tb->GetState().is_horizontal);
         EXPECT_EQ(tb->GetState().trackVarRange, (CoreMath::Vector2<int>{1, 10}));
         // No expectation follows this call; it runs one update with the variable bound.
         tb->DoUpdate();
       }},
      {"trackbar0 vertical with ignoreTrans and a command",
       {L"touchableRes a.png b.png c.png"},
       L"trackbar0 obj 200 487 105 vertical 100 random_name 10 1 ignoreTrans vn_done = 1",
       CommandResult::success,
       [&] {
         const auto tb = Find<NTrackbar>(L"obj");
         ASSERT_TRUE(tb);
         // A vertical bar measures from y instead of x, so 487 with length 100 ends at 587. Its
         // variable range is given as 10 to 1, showing that a descending range is accepted.
         EXPECT_EQ(tb->GetState().position_range, (CoreMath::Vector2<int>{487, 587}));
         EXPECT_FALSE(tb->GetState().is_horizontal);
         EXPECT_TRUE(tb->GetState().ignore_transparent_pixels);
         EXPECT_EQ(tb->GetState().GetComponent<qor::CColour>().GetLocalColour().a, 0.0f);
         EXPECT_EQ(Clickable(*tb).on_clicked_up_qor_command, L"vn_done = 1");
       }},
      {"trackbar bound to a missing variable",
       {L"touchableRes a.png b.png c.png"},
       L"trackbar obj 200 487 105 horizontal 760 missing_var 1 10",
       CommandResult::failure_error_handled,
       [&] {
         EXPECT_TRUE(ErrorLogged(L"(ExecuteTrackbar) var:'missing_var' doesn't exist!"));
         EXPECT_FALSE(Find<NTrackbar>(L"obj"));
       }},
      {"trackbar bound to text",
       {L"touchableRes a.png b.png c.png"},
       L"trackbar obj 200 487 105 horizontal 760 text_var 1 10",
       CommandResult::failure_error_handled,
       [&] { EXPECT_TRUE(ErrorLogged(L"(ExecuteTrackbar) var:'text_var' is not a number!")); }},
      {"trackbar with a word for its length",
       {L"touchableRes a.png b.png c.png"},
       L"trackbar obj 200 487 105 horizontal long random_name 1 10",
       CommandResult::failure_invalid_tokens,
       none},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Objects, button groups, default resources and the error log are cleared before the row's own
    // lines run. Otherwise a leftover b could hide a failed creation, or old default images could
    // fill slots a row expects empty.
    qor::CObjMgr::GetInstance().RemoveEntities();
    qor::CObjMgr::GetInstance().RemoveDead();
    SysVars().btn_wait_group_prefixes.getCurValToModify().clear();
    SysVars().resources.getCurValToModify() = {};
    CheckLogMgr()._error_logs.clear();
    // Created after the reset and before setup, so it takes no images from touchableRes. The row
    // that creates tb itself replaces this one.
    if (std::string(c.name).find("track bar") != std::string::npos) {
      ASSERT_EQ(Run(L"trackbar tb a.png 0 0 1 horizontal 10 random_name 1 10"), CommandResult::success);
    }
    // A failing setup line ends the whole test, not just this row, since ASSERT returns from the
    // test body.
    for (const tstring& line : c.setup) ASSERT_EQ(Run(line), CommandResult::success) << NHelper::ws2s(line);
    EXPECT_EQ(Run(c.line), c.result);
    c.check();
  }
}

TEST_F(CmdHandlerUITest, ASecondButtonOfTheSameNameReplacesTheFirst) {
  ASSERT_EQ(Run(L"button b a.png 0 0 1"), CommandResult::success);
  // Holding this pointer keeps the first button in memory, so the second cannot reuse its address
  // and the inequality below really means two objects.
  const std::shared_ptr<NButton> first = Find<NButton>(L"b");
  ASSERT_EQ(Run(L"button b x.png 5 5 1"), CommandResult::success);
  const std::shared_ptr<NButton> second = Find<NButton>(L"b");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  // Accepts either sign of retirement, because the replaced button may be marked for removal or
  // may simply have left the running state.
  EXPECT_TRUE(first->IsKilledOrPendingDestroy() || first->GetRunState() != qor::NRunState::running);
}

TEST_F(CmdHandlerUITest, CaptionIsCentredOnTheButtonImage) {
  std::shared_ptr<NStream> stream = ::CStreamLoadMgr::GetInstance().get_stream(
      L"/test_data/NotoSansCJKjp-Regular.ttf", StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
  ASSERT_TRUE(stream);
  // Registers the font under the Fonts folder, which lets the command lines name it as plain
  // Noto.ttf.
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/Noto.ttf", stream->getData());
  // Bigger than the fixture's pictures so the caption fits inside. Its centre, 100 by 30, is where
  // the numbers in the position check come from.
  AddPicture(CheckStreamLoadMgr(), L"wide.png", 200, 60, std::vector<Rgba>(200 * 60, kRed));
  ASSERT_EQ(Run(L"button b wide.png 0 0 1"), CommandResult::success);
  const std::shared_ptr<NButton> button = Find<NButton>(L"b");
  ASSERT_TRUE(button);

  struct Case {
    const char* name;
    tstring line;
    CommandResult result;
    // Expected shift from the centred place; the rows that fail leave it at 0 and it is not read
    // for them.
    float dx;
    float dy;
  };
  const std::vector<Case> cases = {
      {"centred", L"btnText b Noto.ttf 24 \"AB\"", CommandResult::success, 0, 0},
      {"x offset", L"btnText b Noto.ttf 24 5 \"AB\"", CommandResult::success, 5, 0},
      {"both offsets", L"btnText b Noto.ttf 24 5 -3 \"AB\"", CommandResult::success, 5, -3},
      {"text before a number", L"btnText b Noto.ttf 24 \"AB\" 7", CommandResult::failure_invalid_tokens, 0, 0},
      {"size not a number", L"btnText b Noto.ttf big \"AB\"", CommandResult::failure_invalid_tokens, 0, 0},
      {"missing button", L"btnText nobody Noto.ttf 24 \"AB\"", CommandResult::failure_no_error, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Captions from earlier rows stay attached to the button, so the count is compared with the
    // one just before the line, not with a fixed number.
    const size_t before = button->GetState().GetComponent<qor::CNode>().GetChildren().size();
    EXPECT_EQ(Run(c.line), c.result);
    const qor::CNode::Children& children = button->GetState().GetComponent<qor::CNode>().GetChildren();
    if (c.result != CommandResult::success) {
      EXPECT_EQ(children.size(), before);
      continue;
    }
    // Each caption line adds one more text object.
    ASSERT_EQ(children.size(), before + 1);
    // The newest child is last, and the shared name b_text could not tell this row's caption from
    // earlier ones.
    auto caption = std::dynamic_pointer_cast<qor::NTextbox>(children.back());
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->GetName(), L"b_text");
    EXPECT_EQ(caption->GetState().getString(), L"AB");
    const float tw = caption->GetState().textBounds.width;
    const float th = caption->GetState().textBounds.height;
    EXPECT_GT(tw, 0.0f);
    const CoreMath::Vector3 at = caption->GetState().GetComponent<qor::CTransform>().getQorPositionTLXYR();
    // Half the text size is taken from the centre and rounded down, then the offset is added. A
    // text 33 wide gives floor(83.5) = 83, and an x offset of 5 moves it to 88. The button stands
    // at 0 0, so its own place adds nothing to the sum.
    EXPECT_EQ(at, (CoreMath::Vector3{std::floor(100 - tw * 0.5f) + c.dx, std::floor(30 - th * 0.5f) + c.dy, 1}));
  }

  // A caption without its quotes is refused with the line as it should read.
  for (const auto& [line, logged] : {std::pair{L"btnText b Noto.ttf 24 To the river",
                                               "btnText: the caption stands in double quotes: btnText b Noto.ttf 24 "
                                               "\"To the river\""},
                                     std::pair{L"btnText b Noto.ttf 24 5 Go", "btnText b Noto.ttf 24 5 \"Go\""}}) {
    SCOPED_TRACE(NHelper::ws2s(line));
    // Made anew on each pass, so the message is looked for in output captured for this line.
    corvane_test::ConsoleLog log;
    EXPECT_EQ(Run(line), CommandResult::failure_invalid_tokens);
    EXPECT_TRUE(log.Took(logged));
  }
}

}  // namespace
