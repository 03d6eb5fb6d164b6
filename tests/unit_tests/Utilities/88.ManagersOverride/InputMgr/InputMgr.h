// qortests::CInputMgr: the check program's input manager, installed by SysVarsFixture. Scenarios drive it the way
// the player's window events and the core's tick drive the engine's manager: clicks and key events between
// frames, then AdvanceFrame for one tick of input.
#pragma once

#include <cstdint>
#include <functional>

#include "88.Managers/InputMgr/InputMgr.h"

namespace qortests {

class CInputMgr : public qor::CInputMgr {
 public:
  CInputMgr() = default;
  ~CInputMgr() override = default;

  // An "l.click" press or release at the engine position, applied at once even when "l.click" already changed in
  // this input window. The pointer variables are not written.
  void GenerateClickState(CoreMath::Vector2<float> qor_position, bool released);
  // The pointer at the engine position, without conversion or pointer variables.
  void SetMouseQorPosition(CoreMath::Vector2<float> qor_position) { _mouse_qor_position = qor_position; }

  void Press(CoreMath::Vector2<float> qor_position) { GenerateClickState(qor_position, false); }
  void Release(CoreMath::Vector2<float> qor_position) { GenerateClickState(qor_position, true); }
  // A whole click: a press, one frame, a release, one frame; the updates of the two frames see `down` and `up`.
  void Click(CoreMath::Vector2<float> qor_position);
  // A platform-free key event of an engine key ("a", "enter", "r.click" ...), as the host sends it.
  void PressKey(const tstring& name) { UpdateQorKeyState(name, false); }
  void ReleaseKey(const tstring& name) { UpdateQorKeyState(name, true); }
  // Wheel steps as the player's shell reports them: the frame's wheel amount, and "wheel.up" (1 or more) or
  // "wheel.down" (-1 or less) pressed.
  void Wheel(int32_t steps);

  // One tick of input: EndFrame, the scenario's `frame_update` (the update pass; nothing when empty), StartFrame,
  // then the core's event-function queues (delegated key events, queued key triggers).
  void AdvanceFrame();
  std::function<void()> frame_update;
};

}  // namespace qortests
