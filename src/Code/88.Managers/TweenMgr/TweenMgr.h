// CTweenMgr: the running tweens. This first form holds only what the engine core's start-up, frame steps and close
// need; created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CTweenMgr : public CoreUtility::Singleton<CTweenMgr> {
 public:
  CTweenMgr() = default;
  virtual ~CTweenMgr() = default;
  // One fixed step of every running tween.
  void Update() {}
};

}  // namespace qor
