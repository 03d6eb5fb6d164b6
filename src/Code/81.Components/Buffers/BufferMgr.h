// CBufferMgr: the shared draw buffers (sprite, coloured square, cube, model, face). This first form holds only what the
// engine core's start-up and close need; created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CBufferMgr : public CoreUtility::Singleton<CBufferMgr> {
 public:
  CBufferMgr() = default;
  virtual ~CBufferMgr() = default;
};

}  // namespace qor
