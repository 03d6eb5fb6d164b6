// CInputMgr's first form: the few engine keys the player's text entry and mouse need, and the record of what
// the window events handed in.
#include "88.Managers/InputMgr/InputMgr.h"

#include <SDL_keycode.h>
#include <fmt/format.h>
#include <fmt/xchar.h>

#include "00.Core/CoreHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

struct ImplKey {
  int32_t code;
  const wchar_t* name;
};

constexpr ImplKey kImplKeys[] = {
    {SDLK_RETURN, L"enter"}, {SDLK_KP_ENTER, L"enter"}, {SDLK_BACKSPACE, L"backspace"},
    {SDLK_SPACE, L"space"},  {SDLK_ESCAPE, L"esc"},
};

constexpr const wchar_t* kMouseKeys[] = {L"l.click", L"r.click", L"wheel.up", L"wheel.down", L"wheel.click"};

const wchar_t* ImplKeyName(int32_t code) {
  for (const ImplKey& key : kImplKeys)
    if (key.code == code) return key.name;
  return nullptr;
}

bool IsHeld(KeyState state) {
  return state == KeyState::down || state == KeyState::pressed_start || state == KeyState::pressed;
}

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

KeyState AfterRelease(KeyState state) { return IsHeld(state) ? KeyState::up : KeyState::none; }

// The current screen space: the top of the stack.
tstring CurrentScreenSpace(SysVars& sys_vars) {
  const SysVars::ScreenSpaceStack& stack = sys_vars.screenSpaceStack.getCurVal();
  return stack.empty() ? tstring(L"vn_screen_space_main") : stack.back().name;
}

}  // namespace

CInputMgr::CInputMgr() {
  for (const ImplKey& key : kImplKeys) _frame_data.qorkey_states.try_emplace(key.name);
  for (const wchar_t* name : kMouseKeys) _frame_data.qorkey_states.try_emplace(name);
}

KeyStateInfo& CInputMgr::GetQorKeyStateInfo(const tstring& name) {
  const auto iter = _frame_data.qorkey_states.find(name);
  TECORE_CHECK(iter != _frame_data.qorkey_states.end());
  if (iter == _frame_data.qorkey_states.end()) {
    _scratch_record = {};
    return _scratch_record;
  }
  return iter->second;
}

void CInputMgr::UpdateImplKeyState(int32_t key_code, bool released) {
  Receive(fmt::format("key {} {}", key_code, released ? "up" : "down"));
  if (const wchar_t* name = ImplKeyName(key_code)) UpdateQorKeyState(name, released);
}

void CInputMgr::UpdateQorKeyState(const tstring& name, bool released) {
  Receive(fmt::format("{} {}", NHelper::ws2s(name), released ? "up" : "down"));
  const auto iter = _frame_data.qorkey_states.find(name);
  TECORE_CHECK(iter != _frame_data.qorkey_states.end());
  if (iter == _frame_data.qorkey_states.end()) return;
  KeyStateInfo& record = iter->second;
  record.updated_this_frame = true;
  record.state = released ? AfterRelease(record.state) : AfterPress(record.state);
}

void CInputMgr::UpdateMouseQorPosition(CoreMath::Vector2<float> window_position) {
  Receive(fmt::format("pointer {} {}", window_position.x, window_position.y));
  _mouse_qor_position = window_position;
}

void CInputMgr::ReleaseAllKeys() {
  ++release_all_keys_calls;
  Receive("release all");
  for (auto& [name, record] : _frame_data.qorkey_states) {
    if (IsHeld(record.state)) record.state = KeyState::up;
    record.updated_this_frame = true;
  }
}

void CInputMgr::Receive(std::string event) {
  if (received.size() == kReceivedKept) received.pop_front();
  received.push_back(std::move(event));
}

bool CInputMgr::AddKeyTrigger(const tstring& key_name, KeyState state, const SysVars::KeyTrigger& trigger) {
  if (!_frame_data.qorkey_states.contains(key_name)) {
    LogOrConsole(2, fmt::format(L"invalid qorkey: '{}'", key_name));
    return false;
  }
  if (!CoreHelper::SysVars_Exists()) return false;
  SysVars& sys_vars = CoreHelper::SysVars();
  const tstring screen_space = CurrentScreenSpace(sys_vars);
  sys_vars.keyTriggers.getCurValToModify()[screen_space][key_name][static_cast<uint8_t>(state)] = trigger;
  return true;
}

void CInputMgr::ResetKeyTriggers() {
  if (!CoreHelper::SysVars_Exists()) return;
  SysVars& sys_vars = CoreHelper::SysVars();
  const tstring screen_space = CurrentScreenSpace(sys_vars);
  sys_vars.keyTriggers.getCurValToModify().erase(screen_space);
}

}  // namespace qor
