// CRenderMgr: the render pass, the off-screen target and the post shaders. This first form holds only what the engine
// core's start-up, frame steps and close need; created by CoreMgr::InitManagers.
#pragma once

#include <cstdint>

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

class CRenderMgr : public CoreUtility::Singleton<CRenderMgr> {
 public:
  CRenderMgr() = default;
  virtual ~CRenderMgr() = default;
  // Drops every post shader; the next frames draw without them.
  void ClearPostShaders() {}
  void UpdatePostShaders() { ++post_shader_updates; }
  void Render() { ++render_calls; }

  // How often the frame steps reached this first form.
  uint32_t post_shader_updates = 0;
  uint32_t render_calls = 0;
};

}  // namespace qor
