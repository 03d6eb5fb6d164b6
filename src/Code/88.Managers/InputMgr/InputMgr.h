// CInputMgr: keyboard, mouse and key triggers. This first form holds only what the engine core's start-up, frame steps
// and close need; created by CoreMgr::InitManagers.
#pragma once

#include <cstdint>

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CInputMgr : public CoreUtility::Singleton<CInputMgr> {
 public:
  CInputMgr() = default;
  virtual ~CInputMgr() = default;
  // Forgets every held key, so nothing stays pressed across a change of game state.
  void ResetKeyStates() { ++reset_key_states_calls; }
  // The input frame: key changes seen since StartFrame are settled by EndFrame.
  void StartFrame() { ++start_frame_calls; }
  void EndFrame() { ++end_frame_calls; }
  void ExecuteKeyTriggers() {}
  void UpdateMouse() {}

  // How often the frame steps reached this first form.
  uint32_t reset_key_states_calls = 0;
  uint32_t start_frame_calls = 0;
  uint32_t end_frame_calls = 0;
};

}  // namespace qor
