// CInputMgr's entry side: platform keys and pointer positions from the player's window events, and the live
// device state that keeps held keys honest at the end of each input window.
#include <fmt/format.h>
#include <fmt/xchar.h>

#include "00.Core/CoreHelper.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/VarParserMgr/EngineVars.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Platform/Keyboard.h"

namespace qor {

void CInputMgr::UpdateImplKeyState(int32_t impl_key, bool released) {
  if (_keyriggers_triggered_this_frame) {
    TECORE_REPORT_FAILED("!_keyriggers_triggered_this_frame");
    return;
  }
  const auto iter = _implkey_to_qorkey.find(impl_key);
  if (iter == _implkey_to_qorkey.end()) {
    const tstring key_name = NHelper::s2ws(Platform::KeyName(impl_key));
    LogOrConsole(kLogWarning, fmt::format(L"[UpdateImplKeyState] unhandled impl key: {}", key_name));
    return;
  }
  UpdateQorKeyState(iter->second, released);
}

void CInputMgr::UpdateMouseQorPosition(CoreMath::Vector2<float> window_position) {
  if (_keyriggers_triggered_this_frame) {
    TECORE_REPORT_FAILED("!_keyriggers_triggered_this_frame");
    return;
  }
  const CoreMath::Vector2<float> old = _mouse_qor_position;
  _mouse_qor_position = WindowPositionToQorPosition(window_position);
  SysVars::UserVars* user_vars = NewestUserVars();
  if (!user_vars) return;
  VNVarTable& vars = user_vars->el;
  vars.insert_or_assign(EngineVar::kMouseX, VNVar(_mouse_qor_position.x, VNVarRange::TEMP_LOCAL));
  vars.insert_or_assign(EngineVar::kMouseY, VNVar(_mouse_qor_position.y, VNVarRange::TEMP_LOCAL));
  vars.insert_or_assign(EngineVar::kMouseDeltaX, VNVar(_mouse_qor_position.x - old.x, VNVarRange::TEMP_LOCAL));
  vars.insert_or_assign(EngineVar::kMouseDeltaY, VNVar(_mouse_qor_position.y - old.y, VNVarRange::TEMP_LOCAL));
}

// A mouse key is held while its button is in the mouse mask; a keyboard key while any of its codes is down.
bool CInputMgr::IsHeldOnDevice(const tstring& name) const {
  if (const auto mask = _mouse_qorkey_masks.find(name); mask != _mouse_qorkey_masks.end())
    return mask->second != 0 && (Platform::HeldMouseButtons() & mask->second) != 0;

  const auto codes = _qorkey_to_implkeys.find(name);
  if (codes == _qorkey_to_implkeys.end()) return false;
  for (const int32_t code : codes->second) {
    if (Platform::IsKeyHeld(code)) return true;
  }
  return false;
}

}  // namespace qor
