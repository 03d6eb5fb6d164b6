// CObjMgr: the entity tables and the objects' update passes. This first form holds only what the engine core's start-up
// and close need; created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CObjMgr : public CoreUtility::Singleton<CObjMgr> {
 public:
  CObjMgr() = default;
  virtual ~CObjMgr() = default;
};

}  // namespace qor
