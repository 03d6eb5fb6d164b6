// CInputMgr: the key table, the key states and their per-tick cycle, and the conversion between window and engine
// coordinates.
#include "88.Managers/InputMgr/InputMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <span>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/FrameLoop.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/VarParserMgr/EngineVars.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "90.Utility/Platform/Keyboard.h"

namespace qor {

namespace {

// One row feeds two tables in the constructor: number to name, and name to button mask.
struct MouseKeyRow {
  int32_t number;
  const wchar_t* name;
  // The platform's button that holds the key; none: never held (wheel steps).
  Platform::MouseButton button;
};

using Button = Platform::MouseButton;
constexpr MouseKeyRow kMouseKeys[] = {
    {0, L"l.click", Button::left},    {1, L"r.click", Button::right},      {2, L"wheel.up", Button::none},
    {3, L"wheel.down", Button::none}, {4, L"wheel.click", Button::middle},
};

// `up` counts as not held, so a press that follows it starts again at `down`.
bool IsHeld(KeyState state) {
  return state == KeyState::down || state == KeyState::pressed_start || state == KeyState::pressed;
}

// Repeated presses walk a key from `down` through `pressed_start` to `pressed`, where it stays;
// from `up` or `none` a press begins at `down`.
KeyState AfterPress(KeyState state) {
  switch (state) {
    case KeyState::down:
      return KeyState::pressed_start;
    case KeyState::pressed_start:
    case KeyState::pressed:
      return KeyState::pressed;
    case KeyState::up:
    case KeyState::none:
      break;
  }
  return KeyState::down;
}

// Only a held key passes through `up`; a release of a key that was not held leaves `none`, so no
// release shows without a press before it.
KeyState AfterRelease(KeyState state) { return IsHeld(state) ? KeyState::up : KeyState::none; }

// A held key one update further on.
KeyState HeldOneMore(KeyState state) { return state == KeyState::down ? KeyState::pressed_start : KeyState::pressed; }

// The pointer variables every frame zeroes, named once (no name built per frame).
const tstring kMouseDeltaXVar = EngineVar::kMouseDeltaX;
const tstring kMouseDeltaYVar = EngineVar::kMouseDeltaY;

// Sets a pointer variable to 0 unless it already is that number (no new value each frame).
void ZeroPointerVar(VNVarTable& vars, const tstring& name) {
  const auto iter = vars.find(name);
  // A missing variable, another range, an empty value, a non-number or a nonzero number all fall
  // through to the assignment below.
  if (iter != vars.end() && iter->second.range == VNVarRange::TEMP_LOCAL && iter->second.value &&
      iter->second.value->IsNumber() && iter->second.GetNumber() == 0)
    return;
  vars.insert_or_assign(name, VNVar(0.0f, VNVarRange::TEMP_LOCAL));
}

}  // namespace

// The window and viewport sizes behind the coordinate conversion: scale k and the bars' widths ox, oy.
struct CInputMgr::Viewport {
  // These defaults make the conversion an identity: scale 1 and no bars.
  float k = 1.0f;
  float ox = 0.0f;
  float oy = 0.0f;
};

// Builds the tables in dependency order: codes to names first, then the reverse sets, then one
// state record per name, and last the pointers into those records.
CInputMgr::CInputMgr() {
  // The keys with names of their own, "f1" ... "f12", the digits (top row and keypad), the letters.
  for (const Platform::NamedKey& row : Platform::NamedKeys()) _implkey_to_qorkey.emplace(row.code, row.name);
  const std::span<const int32_t> function_keys = Platform::FunctionKeyCodes();
  for (size_t i = 0; i < function_keys.size(); ++i)
    _implkey_to_qorkey.emplace(function_keys[i], fmt::format(L"f{}", i + 1));
  const std::span<const int32_t> keypad_digits = Platform::KeypadDigitCodes();
  // Both codes of a digit get the same name, so "5" on the top row and on the keypad share one key
  // state.
  for (int32_t i = 0; i < 10; ++i) {
    const tstring digit(1, static_cast<wchar_t>(L'0' + i));
    _implkey_to_qorkey.emplace(L'0' + i, digit);
    _implkey_to_qorkey.emplace(keypad_digits[static_cast<size_t>(i)], digit);
  }
  for (wchar_t letter = L'a'; letter <= L'z'; ++letter) _implkey_to_qorkey.emplace(letter, tstring(1, letter));
  for (const MouseKeyRow& row : kMouseKeys) {
    _mousekey_to_qorkey.emplace(row.number, row.name);
    _mouse_qorkey_masks.emplace(row.name, Platform::MouseButtonMask(row.button));
  }

  // The reverse map holds a set of codes per name, since a name such as "5" has more than one.
  for (const auto& [code, name] : _implkey_to_qorkey) _qorkey_to_implkeys[name].insert(code);
  for (const auto& [number, name] : _mousekey_to_qorkey) _mouse_qorkeys.insert(name);

  for (const auto& [name, codes] : _qorkey_to_implkeys) _frame_data.qorkey_states.try_emplace(name);
  for (const tstring& name : _mouse_qorkeys) _frame_data.qorkey_states.try_emplace(name);

  // These point into the state table itself, so its records must stay in place while the manager
  // lives. EndFrame compares against them to recognise the wheel without comparing names.
  _wheel_up = &_frame_data.qorkey_states.at(L"wheel.up");
  _wheel_down = &_frame_data.qorkey_states.at(L"wheel.down");
  _l_click = &_frame_data.qorkey_states.at(L"l.click");
  _r_click = &_frame_data.qorkey_states.at(L"r.click");
}

CInputMgr::~CInputMgr() = default;

// An unknown name fails the check and gets a scratch record, cleared at each such call, so writes
// to it never reach the key table.
KeyStateInfo& CInputMgr::GetQorKeyStateInfo(const tstring& name) {
  const auto iter = _frame_data.qorkey_states.find(name);
  TECORE_CHECK(iter != CurFrameData().qorkey_states.end());
  if (iter == _frame_data.qorkey_states.end()) {
    _scratch_record = {};
    return _scratch_record;
  }
  return iter->second;
}

// Returns a copy, and an unknown name is an ordinary outcome here, unlike in GetQorKeyStateInfo.
std::optional<KeyStateInfo> CInputMgr::FindQorKeyStateInfo(const tstring& name) const {
  const auto iter = _frame_data.qorkey_states.find(name);
  if (iter == _frame_data.qorkey_states.end()) return std::nullopt;
  return iter->second;
}

tstring CInputMgr::KeyStateToString(KeyState state) {
  switch (state) {
    case KeyState::down:
      return L"down";
    case KeyState::pressed_start:
      return L"pressed_start";
    case KeyState::pressed:
      return L"pressed";
    case KeyState::up:
      return L"up";
    case KeyState::none:
      return L"none";
  }
  return L"unknown";
}

// Applies at most one change per key and frame, and refuses changes once the key triggers have
// run, so that the states they saw hold until the next StartFrame.
void CInputMgr::UpdateQorKeyState(const tstring& name, bool released) {
  if (_keyriggers_triggered_this_frame) {
    TECORE_REPORT_FAILED("!_keyriggers_triggered_this_frame");
    return;
  }
  FrameData& data = _frame_data;
  const auto iter = data.qorkey_states.find(name);
  TECORE_CHECK(iter != data.qorkey_states.end());
  if (iter == data.qorkey_states.end()) return;

  KeyStateInfo& record = iter->second;
  // With a press and a release in one frame, the press sets `down` and the release is queued as an
  // event. Applied at once, it would turn `down` into `up` before the press could be seen. A
  // queued change that still finds the key marked is queued again.
  if (record.updated_this_frame) {
    const tstring event_name = L"UpdateQorKeyState: " + name;
    LogOrConsole(kLogInfo, fmt::format(L"delegating. {}", event_name));
    TECORE_CHECK(CoreHelper::CoreExists());
    if (!CoreHelper::CoreExists()) return;
    CoreHelper::GetFrameLoop().PushEventFunction({kEventKeyState, event_name, [name, released] {
                                                    if (CInputMgr::Exists())
                                                      CInputMgr::GetInstance().UpdateQorKeyState(name, released);
                                                  }});
    return;
  }
  record.updated_this_frame = true;
  record.state = released ? AfterRelease(record.state) : AfterPress(record.state);
}

// Moves on the keys that had no change this frame; those already changed keep their new state. It
// leaves every record marked, so a change arriving before the next StartFrame is queued.
void CInputMgr::EndFrame() {
  const bool live = CoreHelper::CoreVars().run_mode == NConstants::kPlayerRunMode;
  for (auto& [name, record] : _frame_data.qorkey_states) {
    if (record.updated_this_frame) continue;
    if (record.state == KeyState::up) {
      record.state = KeyState::none;
    } else if (IsHeld(record.state)) {
      // In the player's run mode the device is asked too, so a key whose release was never
      // reported still goes to `up`. In other modes a held key stays held until a release is
      // applied.
      if (live && !IsHeldOnDevice(name)) {
        record.state = KeyState::up;
        LogOrConsole(kLogInfo, fmt::format(L"key up. key: {}", name));
      } else {
        record.state = HeldOneMore(record.state);
      }
    }
    // A wheel step has no release of its own, so it drops to `none` at the first EndFrame that
    // finds it unmarked, whatever the branches above chose.
    if (&record == _wheel_up || &record == _wheel_down) record.state = KeyState::none;
    record.updated_this_frame = true;
  }
  _frame_started = false;
}

void CInputMgr::StartFrame() {
  // Each start needs an EndFrame before the next one; a second start in a row is reported and
  // changes nothing.
  if (_frame_started) {
    TECORE_REPORT_FAILED("!_frame_started");
    return;
  }
  _keyriggers_triggered_this_frame = false;
  _frame_data.click_consumed_this_frame = false;
  _frame_data.wheel_delta = 0;
  for (auto& [name, record] : _frame_data.qorkey_states) {
    record.updated_this_frame = false;
    record.handled_this_frame = false;
  }
  if (SysVars::UserVars* user_vars = NewestUserVars()) {
    ZeroPointerVar(user_vars->el, kMouseDeltaXVar);
    ZeroPointerVar(user_vars->el, kMouseDeltaYVar);
  }
  _frame_started = true;
}

// Drops keys straight to `none` without passing `up`, so no release is seen; the mark makes
// EndFrame leave them alone.
void CInputMgr::ResetKeyStates() {
  for (auto& [name, record] : _frame_data.qorkey_states) {
    record.updated_this_frame = true;
    record.state = KeyState::none;
  }
}

void CInputMgr::ReleaseAllKeys() {
  if (_keyriggers_triggered_this_frame) {
    TECORE_REPORT_FAILED("!_keyriggers_triggered_this_frame");
    return;
  }
  // Held keys go to `up`, so their release can be seen. The mark stops EndFrame from turning that
  // `up` into `none` within the same frame.
  for (auto& [name, record] : _frame_data.qorkey_states) {
    if (IsHeld(record.state)) record.state = KeyState::up;
    record.updated_this_frame = true;
  }
}

// A key in `up` is not yet at rest: it still has the step to `none` ahead.
bool CInputMgr::AllKeysAtRest() const {
  if (_frame_data.wheel_delta != 0) return false;
  for (const auto& [name, record] : _frame_data.qorkey_states)
    if (record.state != KeyState::none) return false;
  return true;
}

SysVars::UserVars* CInputMgr::NewestUserVars() {
  if (!CoreHelper::SysVars_Exists()) return nullptr;
  LineTrackVar<SysVars::UserVars>& user_vars = CoreHelper::SysVars().user_vars;
  // An empty history has no newest value to take them: it gets its first one.
  if (user_vars.getNumEntries() == 0) return &user_vars.PushNewVal();
  return &user_vars.ChangeNewestInPlace();
}

// Without a window or a viewport size (the check program's host) positions are taken as they are.
CInputMgr::Viewport CInputMgr::CurrentViewport() const {
  if (!CoreHelper::CoreExists()) return {};
  const CoreApp::MyAppAbstract::Size window = CoreHelper::App().getWindowSize();
  const CoreMath::Vector2<int> viewport = CoreHelper::CoreVars().viewport_size;
  // Besides meaning that nothing is shown, a zero size would lead to a division by zero here or in
  // the conversion.
  if (window.x <= 0 || window.y <= 0 || viewport.x <= 0 || viewport.y <= 0) return {};

  const float sx = static_cast<float>(window.x) / static_cast<float>(viewport.x);
  const float sy = static_cast<float>(window.y) / static_cast<float>(viewport.y);
  Viewport result;
  // A window wider than the viewport's shape gets bars at the sides. For a 1920x1080 window and a
  // 1280x960 viewport, sx is 1.5 and sy 1.125, so ox is (1920 - 1440) / 2 = 240. The cast cuts the
  // bar to whole pixels.
  if (sx > sy) {
    result.ox = static_cast<float>(
        static_cast<int32_t>((static_cast<float>(window.x) - static_cast<float>(viewport.x) * sy) * 0.5f));
  } else {
    result.oy = static_cast<float>(
        static_cast<int32_t>((static_cast<float>(window.y) - static_cast<float>(viewport.y) * sx) * 0.5f));
  }
  // The smaller scale lets the whole viewport fit in the window.
  result.k = std::min(sx, sy);
  return result;
}

// With k 1.125 and ox 240, window x 1680 gives 1280. Positions over the bars are not clamped: x 0
// comes out negative.
CoreMath::Vector2<float> CInputMgr::WindowPositionToQorPosition(CoreMath::Vector2<float> window_position) const {
  const Viewport v = CurrentViewport();
  return {(window_position.x - v.ox) / v.k, (window_position.y - v.oy) / v.k};
}

// The inverse of the conversion above: with the same numbers, x 640 gives 720 + 240 = 960.
CoreMath::Vector2<float> CInputMgr::QorPositionToWindowPosition(CoreMath::Vector2<float> qor_position) const {
  const Viewport v = CurrentViewport();
  return {v.k * qor_position.x + v.ox, v.k * qor_position.y + v.oy};
}

}  // namespace qor
