// CInputMgr: keyboard, mouse and key triggers. This first form holds only what the engine core's start-up, frame steps
// and close need, the entry points the player's window events feed and the binding of key triggers (the key-trigger
// commands); created by CoreMgr::InitManagers.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

#include "00.Core/VNState/SysVars.h"
#include "90.Utility/Math/Vector.h"
#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace qor {

enum class KeyState : uint8_t { down = 0, pressed_start = 1, pressed = 2, up = 3, none = 4 };

struct KeyStateInfo {
  bool updated_this_frame = false;
  KeyState state = KeyState::none;
  // Keeps the key from firing key triggers in this frame.
  bool handled_this_frame = false;
};

class CInputMgr : public CoreUtility::Singleton<CInputMgr> {
 public:
  struct FrameData {
    std::unordered_map<tstring, KeyStateInfo> qorkey_states;
    // Whole wheel steps of this input frame, written by the host.
    int32_t wheel_delta = 0;
  };

  CInputMgr();
  virtual ~CInputMgr() = default;
  // Forgets every held key, so nothing stays pressed across a change of game state.
  void ResetKeyStates() { ++reset_key_states_calls; }
  // The input frame: key changes seen since StartFrame are settled by EndFrame.
  void StartFrame() { ++start_frame_calls; }
  void EndFrame() { ++end_frame_calls; }
  void ExecuteKeyTriggers() {}
  void UpdateMouse() {}

  // ---- what the host's window events feed ----
  FrameData& CurFrameData() { return _frame_data; }
  int32_t GetWheelDelta() const { return _frame_data.wheel_delta; }
  // The record of an engine key ("enter", "l.click" ...); this first form knows only a few keys, and an unknown
  // name is a failed check that hands back a scratch record.
  KeyStateInfo& GetQorKeyStateInfo(const tstring& name);
  // A platform key (SDL keycode) pressed or released; keys this first form does not know are only recorded.
  void UpdateImplKeyState(int32_t key_code, bool released);
  // An engine key pressed or released.
  void UpdateQorKeyState(const tstring& name, bool released);
  // The pointer in window pixels; kept as given until the engine's coordinate conversion exists.
  void UpdateMouseQorPosition(CoreMath::Vector2<float> window_position);
  CoreMath::Vector2<float> GetMouseQorPosition() const { return _mouse_qor_position; }
  // Every held key becomes `up`.
  void ReleaseAllKeys();

  // ---- key triggers (stored in the game state's system variables) ----
  // Binds the trigger to the key and state in the current screen space, replacing an earlier one; false (and an
  // error) for a key name this manager does not know.
  bool AddKeyTrigger(const tstring& key_name, KeyState state, const SysVars::KeyTrigger& trigger);
  // Removes every trigger of the current screen space.
  void ResetKeyTriggers();

  // How often the frame steps reached this first form.
  uint32_t reset_key_states_calls = 0;
  uint32_t start_frame_calls = 0;
  uint32_t end_frame_calls = 0;
  uint32_t release_all_keys_calls = 0;
  // The latest input events that reached this first form, as text ("key 13 down", "l.click up", "pointer 10 20"),
  // oldest first; at most kReceivedKept of them.
  static constexpr size_t kReceivedKept = 256;
  std::deque<std::string> received;

 private:
  void Receive(std::string event);

  FrameData _frame_data;
  KeyStateInfo _scratch_record;
  CoreMath::Vector2<float> _mouse_qor_position;
};

}  // namespace qor
