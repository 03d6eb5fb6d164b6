// qortests::CRenderMgr: the check program's render manager. Installed by ObjCreationFixture; it can present
// the frame into an off-screen "window" of the check's size instead of the hidden window.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "80.Obj/00/Obj.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "90.Utility/GL/Framebuffer.h"

namespace qortests {

class CRenderMgr : public qor::CRenderMgr {
 public:
  CRenderMgr() = default;
  ~CRenderMgr() override = default;

  // Runs the entity pass and gives the current names of the objects it collected, in draw order.
  std::vector<tstring> RenderEntitiesAndGetNames() {
    RenderEntities();
    std::vector<tstring> names;
    for (qor::NObj* obj : render_objs) names.push_back(obj->GetName());
    return names;
  }

  // The current names of the objects the last entity pass collected, in draw order.
  std::vector<tstring> GetRenderObjNames() const {
    std::vector<tstring> names;
    for (qor::NObj* obj : render_objs) names.push_back(obj->GetName());
    return names;
  }

  // The entity pass takes the last frame's draw order without testing it, for the checks of the checking mode.
  void TakeLastDrawOrderUnchecked(bool on) { _take_last_draw_order_unchecked = on; }
  // How many passes sorted their entries from the tree's order (the last frame's order too far from theirs).
  uint32_t DrawOrdersSorted() const { return _draw_orders_sorted; }

  // Whether the automatic shader's target has been made (at the first frame with such a shader since Init).
  bool HasAutoShaderTarget() const { return _frame_buffer_shader_auto != nullptr && _rendertex_shader_auto != nullptr; }

  // A target of the frame's size as a save's picture takes it: a spare one, else a new one.
  qor::GL::RenderTarget TakeFrameTarget() { return MakeFrameTarget(); }

  // Render presents into `window` from now on.
  void PresentInto(std::shared_ptr<qor::GL::Framebuffer> window) { _window_framebuffer = std::move(window); }
};

}  // namespace qortests
