// CInputMgr: the engine's one input manager. Keyboard, mouse buttons and the wheel become named engine keys
// ("l.click", "enter", "a" ...) whose states advance once per tick; the pointer is kept in engine (viewport)
// coordinates; key triggers bound by scripts are scanned and run. Created by CoreMgr::InitManagers; fed by the
// player's window events between ticks; its frame is ended and started by the core's tick.
// InputMgr.cpp: key table, key states, the input frame, coordinates. InputMgr_collect.cpp: what the host feeds
// and the live device comparison. InputMgr_interface.cpp: key triggers and the end-of-update mouse handling.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "00.Core/VNState/SysVars.h"
#include "90.Utility/Math/Vector.h"
#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace qor {

enum class KeyState : uint8_t {
  down = 0,           // went down in the current input window; the first update after the press sees it
  pressed_start = 1,  // the second update of a continuous press
  pressed = 2,        // held, from the third update on
  up = 3,             // released in the current input window
  none = 4,           // not pressed
};

// One engine key's record. A record obtained from the manager stays valid for the manager's life.
struct KeyStateInfo {
  // Set by an event, or settled by EndFrame, since the last StartFrame; a further event for the key is delegated.
  bool updated_this_frame = false;
  KeyState state = KeyState::none;
  // A key trigger for the key was queued, or the press consumed by an interface object, since the last StartFrame.
  bool handled_this_frame = false;
};

class CInputMgr : public CoreUtility::Singleton<CInputMgr> {
 public:
  // What belongs to the current tick.
  struct FrameData {
    // One record per engine key, fixed at construction (names are exact and case-sensitive).
    std::unordered_map<tstring, KeyStateInfo> qorkey_states;
    // Whole wheel steps of this input window, written by the host.
    int32_t wheel_delta = 0;
    // An interface object under the pointer took the held "l.click" in this tick.
    bool click_consumed_this_frame = false;
  };

  CInputMgr();
  virtual ~CInputMgr();
  CInputMgr(const CInputMgr&) = delete;
  CInputMgr& operator=(const CInputMgr&) = delete;

  // ---- keys and key states ----
  FrameData& CurFrameData() { return _frame_data; }
  // The record of a key of the table; a name outside it is a failed check (and a scratch record comes back).
  KeyStateInfo& GetQorKeyStateInfo(const tstring& name);
  // A copy of the record; empty for a name outside the table.
  std::optional<KeyStateInfo> FindQorKeyStateInfo(const tstring& name) const;
  int32_t GetWheelDelta() const { return _frame_data.wheel_delta; }
  CoreMath::Vector2<float> GetMouseQorPosition() const { return _mouse_qor_position; }
  // "down", "pressed_start", "pressed", "up", "none"; "unknown" for any other value.
  static tstring KeyStateToString(KeyState state);

  // One press (released false) or release of an engine key; a second event for a key in one input window is
  // queued on the core's event functions and applied in the next window.
  void UpdateQorKeyState(const tstring& name, bool released);
  // The input window: StartFrame opens it, EndFrame closes it and advances the key states.
  virtual void StartFrame();
  virtual void EndFrame();
  // Every key to `none`.
  virtual void ResetKeyStates();
  // Every held key to `up`, seen so by the next update.
  void ReleaseAllKeys();
  // No key is down, held or just released and the wheel has not turned: the frames change no key state.
  bool AllKeysAtRest() const;

  // ---- coordinates: the viewport is scaled uniformly into the window and centred between bars ----
  CoreMath::Vector2<float> WindowPositionToQorPosition(CoreMath::Vector2<float> window_position) const;
  CoreMath::Vector2<float> QorPositionToWindowPosition(CoreMath::Vector2<float> qor_position) const;

  // ---- what the host feeds (between ticks) ----
  // A platform key (SDL keycode) pressed or released; a key outside the table is logged and dropped.
  void UpdateImplKeyState(int32_t impl_key, bool released);
  // The pointer in window pixels: kept in engine coordinates and written to the pointer variables.
  void UpdateMouseQorPosition(CoreMath::Vector2<float> window_position);

  // ---- key triggers (kept in the game state's system variables, per screen space) ----
  // Binds the trigger to the key and state in the current screen space, replacing an earlier one; false (and an
  // error) for a name outside the key table.
  bool AddKeyTrigger(const tstring& name, KeyState state, const SysVars::KeyTrigger& trigger);
  // Empties the triggers of the current screen space.
  void ResetKeyTriggers();
  // A trigger with a command line is bound to the key and state in the current screen space.
  bool HasKeyTrigger(const tstring& name, KeyState state);
  // The fixed update's scan: queues the triggers of held (`pressed`) keys.
  void ExecuteKeyTriggers();
  // The end of the update: the consumed click, the movie skip by right click and the scan of the other states.
  void UpdateMouse();
  // Runs the key's trigger line at once in the current parser (the queued run of a scan).
  void ExecuteKeyTrigger(const tstring& name, KeyState state);

 protected:
  // The live device still holds the key (player only): the keyboard state array and the mouse button mask.
  virtual bool IsHeldOnDevice(const tstring& name) const;

  CoreMath::Vector2<float> _mouse_qor_position;

 private:
  struct Viewport;
  Viewport CurrentViewport() const;
  // Queues a run of the key's trigger for the end of the tick and marks the key handled.
  void QueueKeyTrigger(const tstring& name, KeyStateInfo& record);
  // The key triggers may fire: gameplay mode and `keyTriggersActive`.
  static bool KeyTriggersLive();
  // The newest value of the game state's user variables, changed in place (no per-line entry of its own); null
  // without system variables.
  static SysVars::UserVars* NewestUserVars();

  // Platform key code -> engine key name (keyboard), mouse key number -> engine key name, and their inverses.
  std::unordered_map<int32_t, tstring> _implkey_to_qorkey;
  std::unordered_map<int32_t, tstring> _mousekey_to_qorkey;
  std::unordered_map<tstring, std::unordered_set<int32_t>> _qorkey_to_implkeys;
  std::unordered_set<tstring> _mouse_qorkeys;
  // Mouse key name -> the platform's button mask that holds it (wheel steps have none).
  std::unordered_map<tstring, uint32_t> _mouse_qorkey_masks;

  FrameData _frame_data;
  // What GetQorKeyStateInfo hands back for a name outside the table; reset on every such call.
  KeyStateInfo _scratch_record;
  // Records read on every frame end or update, found once.
  KeyStateInfo* _wheel_up = nullptr;
  KeyStateInfo* _wheel_down = nullptr;
  KeyStateInfo* _l_click = nullptr;
  KeyStateInfo* _r_click = nullptr;

  // An input window is open.
  bool _frame_started = false;
  // The key triggers of this tick were scanned; until StartFrame no input may be applied.
  bool _keyriggers_triggered_this_frame = false;
};

}  // namespace qor
