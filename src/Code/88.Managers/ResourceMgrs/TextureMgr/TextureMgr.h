// CTextureMgr: the texture pool. This first form holds only what the engine core's start-up and close need;
// created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CTextureMgr : public CoreUtility::Singleton<CTextureMgr> {
 public:
  CTextureMgr() = default;
  virtual ~CTextureMgr() = default;
};

}  // namespace qor
