// qortests::CInputMgr: generated clicks, keys and wheel steps, and one tick of input at a time.
#include "Utilities/88.ManagersOverride/InputMgr/InputMgr.h"

#include "00.Core/Core.h"
#include "88.Managers/LogMgr/LogMgr.h"

namespace qortests {

void CInputMgr::GenerateClickState(CoreMath::Vector2<float> qor_position, bool released) {
  FrameData& data = CurFrameData();
  // The key must already have an entry in the current frame's data. Without one nothing changes,
  // not even the pointer position.
  const auto iter = data.qorkey_states.find(L"l.click");
  TECORE_CHECK(iter != data.qorkey_states.end());
  if (iter == data.qorkey_states.end()) return;
  iter->second.updated_this_frame = false;
  // The pointer moves before the key changes, so whatever the key update sets off finds the new
  // position.
  SetMouseQorPosition(qor_position);
  UpdateQorKeyState(L"l.click", released);
}

void CInputMgr::Click(CoreMath::Vector2<float> qor_position) {
  Press(qor_position);
  AdvanceFrame();
  Release(qor_position);
  AdvanceFrame();
}

void CInputMgr::Wheel(int32_t steps) {
  CurFrameData().wheel_delta = steps;
  // Zero steps still overwrites the frame's wheel amount but presses neither key.
  if (steps >= 1)
    UpdateQorKeyState(L"wheel.up", false);
  else if (steps <= -1)
    UpdateQorKeyState(L"wheel.down", false);
}

void CInputMgr::AdvanceFrame() {
  EndFrame();
  if (frame_update) frame_update();
  StartFrame();
  // Checks may run without a core, and then the queues are skipped.
  if (qor::CoreMgr::Exists()) qor::CoreMgr::GetInstance().RunEventFunctions();
}

}  // namespace qortests
