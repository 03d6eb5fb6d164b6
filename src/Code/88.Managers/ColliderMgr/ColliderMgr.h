// CColliderMgr: the collision checks. This first form holds only what the engine core's start-up and close need;
// created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CColliderMgr : public CoreUtility::Singleton<CColliderMgr> {
 public:
  CColliderMgr() = default;
  virtual ~CColliderMgr() = default;
};

}  // namespace qor
