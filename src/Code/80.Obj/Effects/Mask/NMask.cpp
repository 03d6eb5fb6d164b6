// NMask's state components, its factory and its draw of the overlay.
#include "80.Obj/Effects/Mask/NMask.h"

#include <fmt/xchar.h>

#include "80.Obj/Sprite/PictureState.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"

namespace qor {

sMask::sMask() {
  AddPictureComponents(*this);
  AddComponent<CMask>();
}

NMask::NMask(const tstring& name)
    : StateObj<sMask>(NType::mask, name), _sprite_buffer(std::make_shared<CSpriteBuffer>()) {
  _overlay.AddComponent<CSpriteAnimationCtrl>();
  _overlay.AddComponent<CMask>();
}

NMask::~NMask() = default;

std::shared_ptr<NMask> NMask::Create(const tstring& name, const tstring& mask_value, const tstring& overlay_value) {
  auto mask = std::make_shared<NMask>(name);
  sMask& state = mask->ChangeStateInPlace();
  CSpriteAnimationCtrl& animation = state.GetComponent<CSpriteAnimationCtrl>();
  // The overlay is loaded first where the mask will be, so that a mask of another size is refused.
  if (!overlay_value.empty()) {
    CSpriteAnimationCtrl& overlay = mask->_overlay.GetComponent<CSpriteAnimationCtrl>();
    if (!animation.loadTextureFromFile(overlay_value) || !overlay.loadTextureFromFile(overlay_value)) {
      LogOrConsole(kLogError, fmt::format(L"could not load from: '{}'", overlay_value));
      return nullptr;
    }
    mask->mask_overlay_filepath_or_anim_name = overlay.GetAnimName();
  }
  if (!animation.loadTextureFromFile(mask_value)) {
    LogOrConsole(kLogError, fmt::format(L"could not load from: '{}'", mask_value));
    return nullptr;
  }
  mask->mask_filepath_or_anim_name = animation.GetAnimName();
  state.GetComponent<CRenderable>().SetCameraRelationship(CameraRelationship::view2D);
  return mask;
}

// The overlay plays beside the mask and is drawn as the mask would be: mirrored, blended, filtered and sized as
// the mask's own image settings say.
void NMask::Update() {
  UpdateState();
  if (mask_overlay_filepath_or_anim_name.empty()) return;
  CSpriteAnimationCtrl& overlay = _overlay.GetComponent<CSpriteAnimationCtrl>();
  const SpriteAnimationData& own = GetState().GetComponent<CSpriteAnimationCtrl>().GetData();
  SpriteAnimationData& drawn = overlay.GetData();
  drawn.invertedHor = own.invertedHor;
  drawn.invertedVer = own.invertedVer;
  drawn.blendMode = own.blendMode;
  drawn.texture_smooth = own.texture_smooth;
  drawn.texture_render_size_override = own.texture_render_size_override;
  overlay.Update();
}

void NMask::Render() {
  if (mask_overlay_filepath_or_anim_name.empty()) return;
  _sprite_buffer->RenderPicture(*this, _overlay);
}

}  // namespace qor
