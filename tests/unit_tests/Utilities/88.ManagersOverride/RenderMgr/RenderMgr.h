// qortests::CRenderMgr: the check program's render manager. Installed by ObjCreationFixture; it can present
// the frame into an off-screen "window" of the check's size instead of the hidden window.
#pragma once

#include <memory>
#include <utility>

#include "88.Managers/RenderMgr/RenderMgr.h"

namespace qortests {

class CRenderMgr : public qor::CRenderMgr {
 public:
  CRenderMgr() = default;
  ~CRenderMgr() override = default;

  // Render presents into `window` from now on.
  void PresentInto(std::shared_ptr<qor::GL::Framebuffer> window) { _window_framebuffer = std::move(window); }
};

}  // namespace qortests
