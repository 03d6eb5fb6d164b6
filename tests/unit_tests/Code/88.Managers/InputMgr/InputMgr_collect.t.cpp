// Checks of what the host feeds the input manager: platform keys through the key table, pointer positions into
// engine coordinates and the pointer variables, and the check program's generated clicks.
#include <SDL_keyboard.h>
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/InputMgr/InputTest.h"
#include "Utilities/ConsoleLog.h"

namespace corvane_input_test {
namespace {

class CollectTest : public InputTest {
 protected:
  // The keys not in `except` are all `none`.
  static bool OthersNone(const std::vector<tstring>& except) {
    for (const auto& [name, record] : Input().CurFrameData().qorkey_states) {
      if (std::find(except.begin(), except.end(), name) != except.end()) continue;
      if (record.state != KeyState::none) return false;
    }
    return true;
  }
};

TEST_F(CollectTest, PlatformKeysDriveTheirEngineKeysAndForeignKeysAreLoggedAndDropped) {
  const struct {
    SDL_Keycode code;
    const wchar_t* key;  // null: not mapped
    const char* platform_name;
  } rows[] = {
      {SDLK_RETURN, L"enter", ""},
      {SDLK_KP_ENTER, L"enter", ""},
      {SDLK_7, L"7", ""},
      {SDLK_KP_7, L"7", ""},
      {SDLK_KP_0, L"0", ""},
      {SDLK_F12, L"f12", ""},
      {SDLK_z, L"z", ""},
      {SDLK_SLASH, L"/", ""},
      {SDLK_PLUS, L"+", ""},
      {SDLK_MINUS, L"-", ""},
      {SDLK_KP_MULTIPLY, L"*", ""},
      {SDLK_LSHIFT, L"shift.l", ""},
      {SDLK_RCTRL, L"ctrl.r", ""},
      {SDLK_LEFT, L"left", ""},
      {SDLK_ESCAPE, L"esc", ""},
      {SDLK_KP_PLUS, nullptr, "Keypad +"},
      {SDLK_KP_MINUS, nullptr, "Keypad -"},
      {SDLK_KP_DIVIDE, nullptr, "Keypad /"},
      {SDLK_TAB, nullptr, "Tab"},
  };
  corvane_test::ConsoleLog log;
  for (const auto& row : rows) {
    SCOPED_TRACE(SDL_GetKeyName(row.code));
    Input().ResetKeyStates();
    Input().AdvanceFrame();
    Input().UpdateImplKeyState(row.code, false);
    if (row.key) {
      EXPECT_EQ(State(row.key), KeyState::down);
      EXPECT_TRUE(OthersNone({row.key}));
      Input().AdvanceFrame();
      Input().UpdateImplKeyState(row.code, true);
      EXPECT_EQ(State(row.key), KeyState::up);
      EXPECT_FALSE(log.Took("unhandled impl key"));
    } else {
      EXPECT_TRUE(OthersNone({}));
      EXPECT_TRUE(log.Took(std::string("[UpdateImplKeyState] unhandled impl key: ") + row.platform_name));
    }
  }
}

TEST_F(CollectTest, EitherEnterKeyHoldsEnterAndTheFirstReleaseEndsIt) {
  Input().AdvanceFrame();
  Input().UpdateImplKeyState(SDLK_KP_ENTER, false);
  Input().AdvanceFrame();
  Input().UpdateImplKeyState(SDLK_RETURN, false);
  EXPECT_EQ(State(L"enter"), KeyState::pressed_start);
  Input().AdvanceFrame();
  Input().UpdateImplKeyState(SDLK_RETURN, true);
  EXPECT_EQ(State(L"enter"), KeyState::up);
  // That tick's update sees the release, the next one nothing, although keypad Enter was never released.
  Input().AdvanceFrame();
  EXPECT_EQ(State(L"enter"), KeyState::up);
  Input().AdvanceFrame();
  EXPECT_EQ(State(L"enter"), KeyState::none);
}

TEST_F(CollectTest, PointerVariablesHoldTheLastMoveOfTheWindowAndResetWithTheNextWindow) {
  Input().AdvanceFrame();
  Input().UpdateMouseQorPosition({10, 0});
  Input().UpdateMouseQorPosition({15, 0});
  EXPECT_EQ(Var(L"vn_mouse_x"), 15);
  EXPECT_EQ(Var(L"vn_mouse_y"), 0);
  EXPECT_EQ(Var(L"vn_mouse_delta_x"), 5);
  EXPECT_EQ(Var(L"vn_mouse_delta_y"), 0);
  Input().UpdateMouseQorPosition({12, 4});
  EXPECT_EQ(Var(L"vn_mouse_delta_x"), -3);
  EXPECT_EQ(Var(L"vn_mouse_delta_y"), 4);

  Input().AdvanceFrame();
  EXPECT_EQ(Var(L"vn_mouse_x"), 12);
  EXPECT_EQ(Var(L"vn_mouse_delta_x"), 0);
  EXPECT_EQ(Var(L"vn_mouse_delta_y"), 0);
  EXPECT_EQ(qor::CoreHelper::SysVars().user_vars.getCurVal(false).el.at(L"vn_mouse_x").range,
            qor::VNVarRange::TEMP_LOCAL);
  // Written into the newest value: the pointer adds no entry to the variables' history.
  const size_t entries = qor::CoreHelper::SysVars().user_vars.getNumEntries();
  Input().UpdateMouseQorPosition({1, 2});
  Input().AdvanceFrame();
  EXPECT_EQ(qor::CoreHelper::SysVars().user_vars.getNumEntries(), entries);
}

TEST_F(CollectTest, PointerVariablesAreInScriptUnitsWhateverTheWindowSize) {
  qor::CoreHelper::CoreVars().viewport_size = {1280, 720};
  _app.window_size = {640, 360};
  Input().AdvanceFrame();
  Input().UpdateMouseQorPosition({320, 180});
  EXPECT_EQ(Input().GetMouseQorPosition(), (CoreMath::Vector2<float>{640, 360}));
  EXPECT_EQ(Var(L"vn_mouse_x"), 640);
  EXPECT_EQ(Var(L"vn_mouse_y"), 360);

  // The window is resized: the same spot of the picture gives the same numbers.
  _app.window_size = {1920, 1200};
  Input().AdvanceFrame();
  Input().UpdateMouseQorPosition({960, 600});
  EXPECT_EQ(Var(L"vn_mouse_x"), 640);
  EXPECT_EQ(Var(L"vn_mouse_y"), 360);
  EXPECT_EQ(Var(L"vn_mouse_delta_x"), 0);
  // A click in the bar above the picture lies above the viewport.
  Input().UpdateMouseQorPosition({960, 30});
  EXPECT_EQ(Var(L"vn_mouse_y"), -20);
}

TEST_F(CollectTest, GeneratedClickAppliesAtOnceAtTheEnginePosition) {
  _app.window_size = {640, 360};
  qor::CoreHelper::CoreVars().viewport_size = {1280, 720};
  Input().AdvanceFrame();
  Input().UpdateQorKeyState(L"l.click", false);
  Input().GenerateClickState({530, 481}, false);
  EXPECT_EQ(State(L"l.click"), KeyState::pressed_start);
  EXPECT_EQ(Input().GetMouseQorPosition(), (CoreMath::Vector2<float>{530, 481}));
  // Engine coordinates, taken as they are; the pointer variables are left alone.
  EXPECT_TRUE(std::isnan(Var(L"vn_mouse_x")));
  Input().GenerateClickState({1, 2}, true);
  EXPECT_EQ(State(L"l.click"), KeyState::up);
}

TEST_F(CollectTest, AClickSeesDownThenUp) {
  std::vector<KeyState> seen;
  Input().frame_update = [&] { seen.push_back(State(L"l.click")); };
  Input().Click({100, 50});
  Input().AdvanceFrame();
  Input().frame_update = nullptr;
  EXPECT_EQ(seen, (std::vector<KeyState>{KeyState::down, KeyState::up, KeyState::none}));
  EXPECT_EQ(Input().GetMouseQorPosition(), (CoreMath::Vector2<float>{100, 50}));
}

}  // namespace
}  // namespace corvane_input_test
