// NSprite: the plain image object of the types cg and bg: one image, custom texture or frame animation, placed
// by its transform, tinted by its colour, drawn through its effect shaders and mask; a bg sprite is stretched
// to the viewport. Everything that may change per script line lives in its state sSprite.
#pragma once

#include <memory>

#include "80.Obj/00/StateObj.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

class CSpriteBuffer;

struct sSprite : NState_Abstract {
  // The components of every sprite state, in order after the node.
  sSprite();
};

class NSprite : public StateObj<sSprite> {
 public:
  NSprite(NType ntype, const tstring& name);
  ~NSprite() override;

  // A new sprite showing the image or animation; empty (logged by the loader) when it cannot be loaded. The
  // caller registers it.
  static std::shared_ptr<NSprite> Create(NType ntype, const tstring& name, const tstring& image);
  // The sprite a saved `obj` element describes; empty (a failed check) when the element cannot be read.
  static std::shared_ptr<NSprite> CreateFromData(pugi::xml_node obj_node);
  // A bg sprite is drawn at the viewport's size when its picture has another size.
  void ApplyBgExpansion();

  void Update() override;
  void Render() override;

 private:
  // Made at the first draw, kept for the sprite's lifetime; not part of the per-line state.
  std::shared_ptr<CSpriteBuffer> _sprite_buffer;
};

}  // namespace qor
