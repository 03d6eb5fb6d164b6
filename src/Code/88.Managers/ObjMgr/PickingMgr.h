// CPickingMgr: the requests to find the object under a point. This first form holds only what the engine core's
// start-up, frame steps and close need; created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CPickingMgr : public CoreUtility::Singleton<CPickingMgr> {
 public:
  CPickingMgr() = default;
  virtual ~CPickingMgr() = default;
  void Update() {}
};

}  // namespace qor
