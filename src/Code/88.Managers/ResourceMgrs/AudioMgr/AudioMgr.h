// CAudioMgr: the audio context and the sound pool. This first form holds only what the engine core's start-up and close
// need; created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CAudioMgr : public CoreUtility::Singleton<CAudioMgr> {
 public:
  CAudioMgr() = default;
  virtual ~CAudioMgr() = default;
};

}  // namespace qor
