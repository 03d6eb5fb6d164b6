// Checks of the input manager's key table, the key states over consecutive ticks (outside and inside the player),
// the input window's guards and the conversion between window and engine coordinates.
#include "88.Managers/InputMgr/InputMgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/InputMgr/InputTest.h"
#include "Utilities/ConsoleLog.h"

namespace corvane_input_test {
namespace {

// The table is indexed by the enum's numeric value, so its order must follow the values of
// KeyState. A value past the end gives "?" instead of reading outside the table.
const char* Name(KeyState state) {
  static const char* const kNames[] = {"down", "pressed_start", "pressed", "up", "none"};
  const auto index = static_cast<size_t>(state);
  return index < 5 ? kNames[index] : "?";
}

std::string StatesText(const std::vector<KeyState>& states) {
  std::string text;
  for (const KeyState state : states) text += std::string(text.empty() ? "" : " ") + Name(state);
  return text;
}

// One tick: the events the host feeds before it ("+a" press, "-a" release, "w3" wheel steps, "R" release all),
// the states of the case's keys its update sees, and the wheel amount the update sees.
struct Frame {
  // Empty when the host is silent; a pressed key's state then moves on by itself, for example from
  // down to pressed_start.
  std::vector<tstring> events;
  std::vector<KeyState> seen;
  int32_t wheel = 0;
};

// Scripts key events tick by tick: they go in before AdvanceFrame, the frame_update callback
// samples the states during it, and the comparison follows when it has returned.
class KeyStatesTest : public InputTest {
 protected:
  // Feeds each frame's events, ticks, and compares what the update saw.
  void RunFrames(const std::vector<tstring>& keys, const std::vector<Frame>& frames) {
    std::vector<KeyState> seen;
    int32_t wheel = 0;
    // The states are sampled inside the update because AdvanceFrame has already opened the next
    // window when it returns. A release held back for that window would then show as `up` where
    // the update saw `down`.
    Input().frame_update = [&] {
      seen.clear();
      for (const tstring& key : keys) seen.push_back(State(key));
      wheel = Input().GetWheelDelta();
    };
    for (size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE("tick " + std::to_string(i + 1));
      for (const tstring& event : frames[i].events) Feed(event);
      Input().AdvanceFrame();
      EXPECT_EQ(StatesText(seen), StatesText(frames[i].seen));
      EXPECT_EQ(wheel, frames[i].wheel);
    }
    // The callback refers to `seen` and `wheel` of this call, so it must not stay installed after
    // they go out of scope.
    Input().frame_update = nullptr;
  }

  // The first character picks the call: "+a" becomes a press of `a`, "-a" a release, and "w-2" is
  // parsed to -2 steps. Key names follow a sign, so the key `w` is written "+w" and does not
  // collide with the wheel. An empty event would make substr(1) throw.
  static void Feed(const tstring& event) {
    if (event == L"R")
      Input().ReleaseAllKeys();
    else if (event[0] == L'w')
      Input().Wheel(std::stoi(event.substr(1)));
    else
      Input().UpdateQorKeyState(event.substr(1), event[0] == L'-');
  }
};

TEST_F(KeyStatesTest, EveryEngineKeyHasARecordAndNoOtherName) {
  std::unordered_set<tstring> expected = {L"enter",    L"space",      L"backspace",  L"esc",   L"ctrl.l",  L"ctrl.r",
                                          L"shift.l",  L"shift.r",    L"/",          L"+",     L"-",       L"*",
                                          L"up",       L"down",       L"left",       L"right", L"l.click", L"r.click",
                                          L"wheel.up", L"wheel.down", L"wheel.click"};
  for (int i = 1; i <= 12; ++i) expected.insert(L"f" + std::to_wstring(i));
  for (wchar_t c = L'0'; c <= L'9'; ++c) expected.insert(tstring(1, c));
  for (wchar_t c = L'a'; c <= L'z'; ++c) expected.insert(tstring(1, c));
  // The 21 names listed plus 12 function keys, 10 digits and 26 letters. A name entered twice
  // would collapse in the set and fail here, before the comparison with the table.
  ASSERT_EQ(expected.size(), 69u);

  qor::CInputMgr fresh;
  std::unordered_set<tstring> names;
  for (const auto& [name, record] : fresh.CurFrameData().qorkey_states) {
    names.insert(name);
    EXPECT_FALSE(record.updated_this_frame) << NHelper::ws2s(name);
    EXPECT_EQ(record.state, KeyState::none) << NHelper::ws2s(name);
    EXPECT_FALSE(record.handled_this_frame) << NHelper::ws2s(name);
  }
  EXPECT_EQ(names, expected);

  // Names are exact: the capital letter is no key.
  EXPECT_FALSE(fresh.FindQorKeyStateInfo(L"A").has_value());
  ASSERT_TRUE(fresh.FindQorKeyStateInfo(L"a").has_value());
  EXPECT_EQ(fresh.FindQorKeyStateInfo(L"l.click")->state, KeyState::none);
}

TEST_F(KeyStatesTest, StatesHaveTheirNames) {
  const struct {
    KeyState state;
    const wchar_t* text;
  } rows[] = {{KeyState::down, L"down"},       {KeyState::pressed_start, L"pressed_start"},
              {KeyState::pressed, L"pressed"}, {KeyState::up, L"up"},
              {KeyState::none, L"none"},       {static_cast<KeyState>(9), L"unknown"}};
  for (const auto& row : rows) EXPECT_EQ(qor::CInputMgr::KeyStateToString(row.state), row.text);
}

TEST_F(KeyStatesTest, EventSequencesGiveTheStatesEachUpdateSees) {
  using K = KeyState;
  // A press gives `down` for one update, `pressed_start` for the next and `pressed` until the
  // release, which gives `up` once and then `none`. A wheel step shows no `up`: it goes from
  // `down` straight to `none`. In the last case ReleaseAllKeys has already given the `up`, so the
  // late "-a" changes nothing more.
  const struct {
    const char* name;
    std::vector<tstring> keys;
    std::vector<Frame> frames;
  } cases[] = {
      {"press, hold, release",
       {L"a"},
       {{{L"+a"}, {K::down}},
        {{}, {K::pressed_start}},
        {{}, {K::pressed}},
        {{}, {K::pressed}},
        {{}, {K::pressed}},
        {{L"-a"}, {K::up}},
        {{}, {K::none}}}},
      {"press and release before one tick (a quick click)",
       {L"l.click"},
       {{{L"+l.click", L"-l.click"}, {K::down}}, {{}, {K::up}}, {{}, {K::none}}}},
      {"press, release and press before one tick: the second press replaces the waiting release",
       {L"a"},
       {{{L"+a", L"-a", L"+a"}, {K::down}}, {{}, {K::pressed_start}}, {{}, {K::pressed}}, {{}, {K::pressed}}}},
      {"a release of a key that is not pressed", {L"a"}, {{{L"-a"}, {K::none}}, {{}, {K::none}}}},
      {"two keys",
       {L"a", L"b"},
       {{{L"+a"}, {K::down, K::none}},
        {{L"+b"}, {K::pressed_start, K::down}},
        {{L"-a"}, {K::up, K::pressed_start}},
        {{L"-b"}, {K::none, K::up}},
        {{}, {K::none, K::none}}}},
      {"a wheel step up", {L"wheel.up", L"wheel.down"}, {{{L"w1"}, {K::down, K::none}, 1}, {{}, {K::none, K::none}}}},
      {"two wheel steps down",
       {L"wheel.up", L"wheel.down"},
       {{{L"w-2"}, {K::none, K::down}, -2}, {{}, {K::none, K::none}}}},
      {"all keys released while one is held; its later release ends it",
       {L"a", L"b"},
       {{{L"+a"}, {K::down, K::none}},
        {{}, {K::pressed_start, K::none}},
        {{L"R"}, {K::up, K::none}},
        {{L"-a"}, {K::none, K::none}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one manager. The reset leaves the records marked as updated in the current
    // window, so a tick follows it to open a new window before the case feeds its first event.
    Input().ResetKeyStates();
    Input().AdvanceFrame();
    RunFrames(c.keys, c.frames);
  }
}

// The first event of a key takes effect at once; a second one in the same window waits. Applied at
// once, the release of a fast click would overwrite the press before an update could see `down`.
TEST_F(KeyStatesTest, ASecondEventOfAKeyInOneWindowIsDelegatedAndLogged) {
  corvane_test::ConsoleLog log;
  Input().AdvanceFrame();
  Input().UpdateQorKeyState(L"l.click", false);
  Input().UpdateQorKeyState(L"l.click", true);
  EXPECT_TRUE(log.Took("delegating. UpdateQorKeyState: l.click"));
  // Still down for this window's update; the release comes with the next window.
  EXPECT_EQ(State(L"l.click"), KeyState::down);
  Input().AdvanceFrame();
  EXPECT_EQ(State(L"l.click"), KeyState::up);
  EXPECT_TRUE(Input().GetQorKeyStateInfo(L"l.click").updated_this_frame);
}

// The player compares held keys with the device at every window's end; this one reports what a check holds.
class DeviceInputMgr : public qortests::CInputMgr {
 public:
  std::unordered_set<tstring> held;

 protected:
  bool IsHeldOnDevice(const tstring& name) const override { return held.contains(name); }
};

TEST_F(KeyStatesTest, InThePlayerAKeyTheDeviceNoLongerHoldsIsReleased) {
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  qor::CInputMgr::DestroyInstance();
  // SetInstance takes ownership of the object and returns the installed manager; the downcast
  // holds because that is the DeviceInputMgr just made. `input` is valid as long as this instance
  // stays installed.
  auto& input = static_cast<DeviceInputMgr&>(qor::CInputMgr::SetInstance(std::make_unique<DeviceInputMgr>()));
  corvane_test::ConsoleLog log;
  using K = KeyState;

  // Held on the device: the press goes on as outside the player.
  input.held = {L"a"};
  RunFrames({L"a"}, {{{L"+a"}, {K::down}}, {{}, {K::pressed_start}}, {{}, {K::pressed}}});
  EXPECT_FALSE(log.Took("key up."));
  // The release never arrived: the device decides.
  input.held.clear();
  // No event is fed here. `a` stood at `pressed`, and the comparison at the window's end turns it
  // to `up` before the update reads it.
  RunFrames({L"a"}, {{{}, {K::up}}, {{}, {K::none}}});
  EXPECT_TRUE(log.Took("key up. key: a"));
  // The device never starts a press.
  input.held = {L"b"};
  RunFrames({L"b"}, {{{}, {K::none}}});
  // A wheel step passes through `up` unseen.
  RunFrames({L"wheel.up"}, {{{L"w1"}, {K::down}, 1}, {{}, {K::none}}});
  EXPECT_TRUE(log.Took("key up. key: wheel.up"));
}

// A press fed in the current window outlives its first comparison with the device: the update
// still sees `down`, and the next window's comparison turns it into `up`.
TEST_F(KeyStatesTest, InThePlayerNothingHeldOnTheRealDeviceEndsEveryPress) {
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  corvane_test::ConsoleLog log;
  using K = KeyState;
  RunFrames({L"enter", L"l.click", L"r.click"},
            {{{L"+enter", L"+l.click", L"+r.click"}, {K::down, K::down, K::down}}, {{}, {K::up, K::up, K::up}}});
  const std::string logged = log.Take();
  for (const char* line : {"key up. key: enter", "key up. key: l.click", "key up. key: r.click"})
    EXPECT_NE(logged.find(line), std::string::npos) << line;
}

// The reset touches the whole table, so `z`, which had no event, is marked as updated too.
TEST_F(KeyStatesTest, ResetMakesEveryKeyNoneAndKeepsTheHandledMarks) {
  Input().AdvanceFrame();
  Input().PressKey(L"a");
  Input().GetQorKeyStateInfo(L"a").handled_this_frame = true;
  Input().ResetKeyStates();
  const qor::KeyStateInfo& a = Input().GetQorKeyStateInfo(L"a");
  EXPECT_EQ(a.state, KeyState::none);
  EXPECT_TRUE(a.updated_this_frame);
  EXPECT_TRUE(a.handled_this_frame);
  EXPECT_TRUE(Input().GetQorKeyStateInfo(L"z").updated_this_frame);
}

TEST_F(KeyStatesTest, GuardsOfTheInputWindowRefuseAndChangeNothing) {
  Input().AdvanceFrame();
  Input().PressKey(L"a");
  // A second StartFrame in one window.
  Input().StartFrame();
  // FailedChecks hands over the conditions that failed since its last call, so the later lists
  // hold just the new ones. The mark kept by `a` shows that the refused StartFrame did not begin a
  // new window.
  EXPECT_EQ(FailedChecks(), std::vector<std::string>{"!_frame_started"});
  EXPECT_TRUE(Input().GetQorKeyStateInfo(L"a").updated_this_frame);

  // Names outside the table.
  EXPECT_EQ(Input().GetQorKeyStateInfo(L"A").state, KeyState::none);
  Input().UpdateQorKeyState(L"A", false);
  EXPECT_EQ(FailedChecks(), (std::vector<std::string>{"iter != CurFrameData().qorkey_states.end()",
                                                      "iter != data.qorkey_states.end()"}));

  // Input after the tick's trigger scan.
  Input().AdvanceFrame();
  // This scan closes the window to input. The four calls below fail the same check, one entry
  // each.
  Input().ExecuteKeyTriggers();
  Input().PressKey(L"b");
  Input().UpdateImplKeyState('b', false);
  Input().UpdateMouseQorPosition({5, 5});
  Input().ReleaseAllKeys();
  EXPECT_EQ(FailedChecks(), std::vector<std::string>(4, "!_keyriggers_triggered_this_frame"));
  EXPECT_EQ(State(L"b"), KeyState::none);
  // `a` is still `down` after a whole tick: a key without a new event moves on when the next tick
  // ends the window, not when the new window opens.
  EXPECT_EQ(State(L"a"), KeyState::down);
  EXPECT_EQ(Input().GetMouseQorPosition(), (CoreMath::Vector2<float>{}));
  // The next window takes input again.
  Input().AdvanceFrame();
  Input().PressKey(L"b");
  EXPECT_EQ(State(L"b"), KeyState::down);
  EXPECT_TRUE(FailedChecks().empty());
}

// The picture is scaled by the smaller of the two size ratios and centred. For 1920x1200 and
// 1280x720 that is min(1.5, 1.67) = 1.5, a picture 1080 high and bars of (1200 - 1080) / 2 = 60,
// so window point (960, 600) gives (960 / 1.5, 540 / 1.5) = (640, 360). In the square window the
// ratio is 0.78125 and the bar 218.75, cut to 218.
TEST_F(KeyStatesTest, WindowAndEnginePositionsConvertThroughTheCentredScaledPicture) {
  const struct {
    const char* name;
    CoreMath::Vector2<int> window;
    CoreMath::Vector2<int> viewport;
    CoreMath::Vector2<float> window_point;
    CoreMath::Vector2<float> engine_point;
  } rows[] = {
      {"taller window: bars above and below", {1920, 1200}, {1280, 720}, {960, 600}, {640, 360}},
      {"taller window: the top bar's edge", {1920, 1200}, {1280, 720}, {0, 60}, {0, 0}},
      {"square window: the bar is truncated to whole pixels", {1000, 1000}, {1280, 720}, {0, 218}, {0, 0}},
      {"wider window: bars left and right", {2000, 720}, {1280, 720}, {360, 0}, {0, 0}},
      {"wider window: inside the left bar", {2000, 720}, {1280, 720}, {0, 100}, {-360, 100}},
      {"the same size", {1280, 720}, {1280, 720}, {17, 33}, {17, 33}},
      {"no window size: positions stay", {0, 0}, {1280, 720}, {17, 33}, {17, 33}},
      {"no viewport size: positions stay", {640, 480}, {0, 0}, {17, 33}, {17, 33}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    _app.window_size = row.window;
    qor::CoreHelper::CoreVars().viewport_size = row.viewport;
    // Both directions are checked on the same pair, so an offset or ratio changed in just one of
    // them fails here. Points in a bar are not clamped to the viewport.
    EXPECT_EQ(Input().WindowPositionToQorPosition(row.window_point), row.engine_point);
    EXPECT_EQ(Input().QorPositionToWindowPosition(row.engine_point), row.window_point);
  }
}

}  // namespace
}  // namespace corvane_input_test
