// NMask: the mask object (type mask): a mask image whose alpha cuts the objects that use it through their CMask
// (multiply or inverse), never drawn itself; an optional overlay image is drawn in its place. Made by the `mask`
// command, found by name by its users (sprite program, alpha-mask effect, nine-patch program).
#pragma once

#include <memory>

#include "80.Obj/00/StateObj.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

class CSpriteBuffer;

struct sMask : NState_Abstract {
  // The components of every mask state, in order after the node.
  sMask();
};

class NMask : public StateObj<sMask> {
 public:
  explicit NMask(const tstring& name);
  ~NMask() override;

  // A mask showing the mask value (an image under "Images/" or an animation's name) and, when not empty, drawing
  // the overlay value in its place; empty, with "could not load from: '{}'", when either cannot be loaded (the
  // overlay is tried first). In the "2DView" relationship; the caller places it and sets its bounds.
  static std::shared_ptr<NMask> Create(const tstring& name, const tstring& mask_value, const tstring& overlay_value);
  // The mask a saved `obj` element describes; empty when its images no longer load.
  static std::shared_ptr<NMask> CreateFromData(pugi::xml_node obj_node);

  // The mask's passes, then the overlay's animation.
  void Update() override;
  // Draws the overlay, if any, in the mask's place; the mask's own image stays current for its users.
  void Render() override;
  void SaveToData(pugi::xml_node obj_node) override;

  const tstring& GetMaskValue() const { return mask_filepath_or_anim_name; }
  const tstring& GetOverlayValue() const { return mask_overlay_filepath_or_anim_name; }

 private:
  std::shared_ptr<CSpriteBuffer> _sprite_buffer;
  // The overlay's image (its animation control and an empty mask), drawn where the mask stands.
  NState_Abstract _overlay;
  tstring mask_filepath_or_anim_name;
  tstring mask_overlay_filepath_or_anim_name;
};

}  // namespace qor
