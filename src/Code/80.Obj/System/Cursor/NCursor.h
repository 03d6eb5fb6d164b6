// NCursor: the game's own mouse pointer ("vn_mousecursor"), a system object of every game state drawn above the
// scene at the pointer. Without an image the system pointer shows; with one ("mouseCursor" command) the system
// pointer hides and the image follows the pointer; "none" takes the image away. Never in save screenshots.
#pragma once

#include <memory>

#include "80.Obj/00/StateObj.h"

namespace qor {

class CSpriteBuffer;

struct sCursor : NState_Abstract {
  // Not destroyable, on the camera, image, transform, tweens and mask.
  sCursor();
};

class NCursor : public StateObj<sCursor> {
 public:
  NCursor();
  // Shows the system pointer again.
  ~NCursor() override;
  static std::shared_ptr<NCursor> Create();

  void Update() override { UpdateState(); }
  // Each drawn frame: the cursor moves to the pointer, and the system pointer is hidden exactly while an image is
  // shown.
  void Update_Render() override;
  // The image centred on the cursor's place; reads only.
  void Render() override;
  bool IsScreenshotTarget() override { return false; }
  // "none" clears the image; another name loads it (under "Images/") and sizes the cursor to it.
  bool loadTextureFromFile(const tstring& name);
  static std::shared_ptr<NCursor> CreateFromData(pugi::xml_node obj_node);

 private:
  std::shared_ptr<CSpriteBuffer> _sprite_buffer;
};

}  // namespace qor
