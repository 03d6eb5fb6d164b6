// CInputMgr: keyboard, mouse and key triggers. This first form holds only what the engine core's start-up and close
// need; created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CInputMgr : public CoreUtility::Singleton<CInputMgr> {
 public:
  CInputMgr() = default;
  virtual ~CInputMgr() = default;
  // Forgets every held key, so nothing stays pressed across a change of game state.
  void ResetKeyStates() {}
};

}  // namespace qor
