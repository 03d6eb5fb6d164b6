// Checks of the clickable component: the recorded touch scenarios, the pointer and touch rules over frame
// sequences, keep-clicked, the callbacks, and the save node round trip.
#include "81.Components/Clickable/Clickable.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "88.Managers/InputMgr/InputMgr.h"

namespace {

using qor::CClickable;
using State = CClickable::State;

// The component reads the "l.click" state from the input manager singleton. Creating and
// destroying it around each test keeps a key state set by one test from reaching the next.
class ClickableTest : public testing::Test {
 protected:
  void SetUp() override { qor::CInputMgr::CreateInstance(); }
  void TearDown() override { qor::CInputMgr::DestroyInstance(); }
};

TEST_F(ClickableTest, touched) {
  CClickable component;
  bool over = true;
  // The check captures the flag by reference, so changing the flag moves the pointer on or off the
  // object for the next update without setting the check again. The flag must outlive the updates
  // that use it.
  component.SetTouchCheck([&over] { return over; });
  component.UpdateInput();
  EXPECT_EQ(component.GetData().state, State::touched);
  over = false;
  component.UpdateInput();
  EXPECT_EQ(component.GetData().state, State::untouched);
}

TEST_F(ClickableTest, forceTouchState) {
  CClickable component;
  CClickable::Data& data = component.GetData();
  component.UpdateInput();
  EXPECT_EQ(data.state, State::untouched);
  // These forced states are taken over as they are by one update. No touch check is set here, so
  // the state cannot come from the pointer.
  for (const State input : {State::touched, State::untouched, State::clicked_up}) {
    data.state_forced = input;
    component.UpdateInput();
    EXPECT_EQ(data.state, input);
  }
  // A forced click does not rest at clicked: a single update ends in clicked_up and rewrites the
  // forced value to match.
  data.state_forced = State::clicked;
  component.UpdateInput();
  EXPECT_EQ(data.state, State::clicked_up);
  EXPECT_EQ(data.state_forced, State::clicked_up);
}

// One frame of input: the pointer over the object or not, "l.click" held or not.
struct Frame {
  bool over;
  bool held;
  State expected;
  // The expected return value of UpdateInput. With the pointer it is true for clicked, click_held
  // and clicked_up but not for a mere hover; in touch mode, touched counts as well.
  bool taken;
};

struct RuleCase {
  const char* name;
  // In the cases below 0 follows the pointer rules and 1 the touch rules; 2 stands for a value the
  // component does not know.
  int8_t touch_mode;
  bool keep_clicked;
  std::vector<Frame> frames;
};

// Writes pressed or none, without the down state of a press's first frame. A click in these
// sequences therefore depends on the component having been touched in the frame before, which is
// why a press dragged in from elsewhere stays untouched.
void SetClickHeld(bool held) {
  qor::CInputMgr::GetInstance().GetQorKeyStateInfo(L"l.click").state =
      held ? qor::KeyState::pressed : qor::KeyState::none;
}

TEST_F(ClickableTest, RulesOverFrameSequences) {
  // The frames of a case build on each other, since the component keeps its state between them. In
  // touch mode the first held frame gives touched and the second clicked, so a click comes one
  // frame later than with the pointer already hovering. After the release a touch falls back to
  // untouched even with the check still true, while the pointer returns to touched.
  const std::vector<RuleCase> cases = {
      {"pointer: hover, press, hold, release, back to touched",
       0,
       false,
       {{true, false, State::touched, false},
        {true, true, State::clicked, true},
        {true, true, State::click_held, true},
        {true, false, State::clicked_up, true},
        {true, false, State::touched, false},
        {false, false, State::untouched, false}}},
      {"pointer: a press begun elsewhere and dragged in does not click",
       0,
       false,
       {{true, true, State::untouched, false}, {true, true, State::untouched, false}}},
      {"pointer: leaving while pressed drops the click",
       0,
       false,
       {{true, false, State::touched, false},
        {true, true, State::clicked, true},
        {false, true, State::untouched, false},
        {true, false, State::touched, false}}},
      {"pointer with keep-clicked: the drag goes on outside and releases there",
       0,
       true,
       {{true, false, State::touched, false},
        {true, true, State::clicked, true},
        {false, true, State::click_held, true},
        {false, false, State::clicked_up, true},
        {false, false, State::untouched, false}}},
      {"touch: touched, clicked, held, released, untouched",
       1,
       false,
       {{false, false, State::untouched, false},
        {true, true, State::touched, true},
        {true, true, State::clicked, true},
        {true, true, State::click_held, true},
        {true, false, State::clicked_up, true},
        {true, false, State::untouched, false}}},
      {"an unknown touch mode changes nothing",
       2,
       false,
       {{true, false, State::untouched, false}, {true, true, State::untouched, false}}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new component for each case starts without a state from the last one. The key state lives
    // in the shared input manager, but each frame sets it before updating.
    CClickable component;
    component.GetData().touch_mode = c.touch_mode;
    component.SetKeepClicked(c.keep_clicked);
    bool over = false;
    component.SetTouchCheck([&over] { return over; });
    for (size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      over = c.frames[i].over;
      SetClickHeld(c.frames[i].held);
      // UpdateInput moves the component on by one frame, so it must be called exactly once per
      // table row. The state is read afterwards.
      EXPECT_EQ(component.UpdateInput(), c.frames[i].taken);
      EXPECT_EQ(component.GetData().state, c.frames[i].expected);
    }
  }
}

// A press that arrives together with the pointer's move onto the object (a tap, a quick move and click) is
// tested where the pointer is now: the object is touched and clicked in that frame. Only the frame in which the
// press began ("l.click" down) counts; a press carried in from an earlier frame still does not click.
TEST_F(ClickableTest, APressArrivingWithThePointerClicksWhereThePointerIsNow) {
  using qor::KeyState;
  struct KeyFrame {
    bool over;
    // The full key state instead of a held flag, because these cases turn on the difference
    // between down, the frame in which the press begins, and the pressed states after it.
    KeyState click;
    State expected;
    bool taken;
  };
  struct Case {
    const char* name;
    std::vector<KeyFrame> frames;
    std::vector<std::string> calls;
  };
  // In the first case one update passes through touched into clicked: both callbacks run, in that
  // order, though just clicked is seen afterwards. In the second the press began beside the
  // object, so moving on does nothing until the key is up, and then it counts as a hover.
  const std::vector<Case> cases = {
      {"moved on and pressed in one frame, then held and released",
       {{true, KeyState::down, State::clicked, true},
        {true, KeyState::pressed_start, State::click_held, true},
        {true, KeyState::up, State::clicked_up, true},
        {true, KeyState::none, State::touched, false}},
       {"touched", "clicked", "held", "up", "touched"}},
      {"pressed beside the object, then moved on while held",
       {{false, KeyState::down, State::untouched, false},
        {true, KeyState::pressed_start, State::untouched, false},
        {true, KeyState::pressed, State::untouched, false},
        {true, KeyState::up, State::touched, false}},
       {"touched"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CClickable component;
    component.GetData().touch_mode = 0;
    std::vector<std::string> calls;
    component.SetOnTouched([&] { calls.push_back("touched"); });
    component.SetOnClicked([&] { calls.push_back("clicked"); });
    component.SetOnClickHeld([&] { calls.push_back("held"); });
    component.SetOnClickedUp([&] { calls.push_back("up"); });
    bool over = false;
    component.SetTouchCheck([&over] { return over; });
    for (size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      over = c.frames[i].over;
      qor::CInputMgr::GetInstance().GetQorKeyStateInfo(L"l.click").state = c.frames[i].click;
      EXPECT_EQ(component.UpdateInput(), c.frames[i].taken);
      EXPECT_EQ(component.GetData().state, c.frames[i].expected);
    }
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(ClickableTest, CallbacksFollowTheStatesEntered) {
  CClickable component;
  std::vector<std::string> calls;
  component.SetOnUntouched([&] { calls.push_back("untouched"); });
  component.SetOnTouched([&] { calls.push_back("touched"); });
  component.SetOnClicked([&] { calls.push_back("clicked"); });
  component.SetOnClickHeld([&] { calls.push_back("held"); });
  component.SetOnClickedUp([&] { calls.push_back("up"); });
  bool over = true;
  component.SetTouchCheck([&over] { return over; });
  // Frame by frame this gives touched, clicked, held, held, up and touched again; the update after
  // the loop adds untouched. The touch mode is left at its default, and the order expected is that
  // of the pointer rules.
  for (const bool held : {false, true, true, true, false, false}) {
    SetClickHeld(held);
    component.UpdateInput();
  }
  over = false;
  component.UpdateInput();
  // Holding for two frames after the click calls the held callback twice; an unchanged state calls nothing.
  EXPECT_EQ(calls, (std::vector<std::string>{"touched", "clicked", "held", "held", "up", "touched", "untouched"}));
}

TEST(ClickableSaveTest, KeepsStatesCommandsAndAlpha) {
  CClickable component;
  CClickable::Data& data = component.GetData();
  data.state = State::touched;
  data.state_prev = State::untouched;
  data.state_forced = State::clicked_up;
  data.on_touch_start_qor_command = L"jump start";
  // The quotes have to be escaped in the XML and come back unchanged.
  data.on_touch_exit_qor_command = L"jump \"exit\"";
  data.on_clicked_up_qor_command = L"vn_x = 1";
  data.touch_min_alpha = 128;
  // A function cannot be written to a save node, so the loaded component has none. The two still
  // compare equal, which means that the comparison leaves the touch check out, and whoever loads a
  // component has to set it again.
  data.touch_check = [] { return true; };
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  component.SaveToData(root);
  // SaveToData adds its own node below the one it is given, so loading takes the first child and
  // not the root.
  const std::unique_ptr<CClickable> loaded = CClickable::CreateFromData(root.first_child());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(*loaded == component);
  EXPECT_FALSE(loaded->GetData().touch_check);

  CClickable plain;
  pugi::xml_document doc2;
  pugi::xml_node root2 = doc2.append_child("root");
  plain.SaveToData(root2);
  const std::unique_ptr<CClickable> loaded_plain = CClickable::CreateFromData(root2.first_child());
  ASSERT_TRUE(loaded_plain);
  EXPECT_TRUE(*loaded_plain == plain);
  // No forced state is different from a forced untouched: a value that was not set must still be
  // unset after loading.
  EXPECT_FALSE(loaded_plain->GetData().state_forced);

  // A node of another name gives a null pointer, not a component filled with defaults.
  EXPECT_FALSE(CClickable::CreateFromData(root.append_child("CColour")));
}

}  // namespace
