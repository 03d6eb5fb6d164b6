// CPathfinderMgr: the walk areas and path finding. This first form holds only what the engine core's start-up, frame
// steps and close need; created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CPathfinderMgr : public CoreUtility::Singleton<CPathfinderMgr> {
 public:
  CPathfinderMgr() = default;
  virtual ~CPathfinderMgr() = default;
  void Update() {}
};

}  // namespace qor
