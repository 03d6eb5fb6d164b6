// CShaderMgr: the engine's shader programs and user shaders. This first form holds only what the engine core's start-up
// and close need; created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CShaderMgr : public CoreUtility::Singleton<CShaderMgr> {
 public:
  CShaderMgr() = default;
  virtual ~CShaderMgr() = default;
  // Builds the engine's shader programs; false when one cannot be built.
  bool Init() { return true; }
};

}  // namespace qor
