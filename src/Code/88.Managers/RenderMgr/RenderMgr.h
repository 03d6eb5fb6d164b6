// CRenderMgr: the render pass, the off-screen target and the post shaders. This first form holds only what the engine
// core's start-up and close need; created by CoreMgr::InitManagers.
#pragma once

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CRenderMgr : public CoreUtility::Singleton<CRenderMgr> {
 public:
  CRenderMgr() = default;
  virtual ~CRenderMgr() = default;
  // Drops every post shader; the next frames draw without them.
  void ClearPostShaders() {}
};

}  // namespace qor
