// NMask's state components, its factory and its draw of the overlay.
#include "80.Obj/Effects/Mask/NMask.h"

#include <fmt/xchar.h>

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
  AddComponent<CRenderable>();
  AddComponent<CSpriteAnimationCtrl>();
  AddComponent<CTransform>();
  AddComponent<CColour>();
  AddComponent<CPlayable>(PlayState::playing);
  AddComponent<CTweenCtrl>();
  AddComponent<CMask>();
}

NMask::NMask(const tstring& name)
    : StateObj<sMask>(NType::mask, name), _sprite_buffer(std::make_shared<CSpriteBuffer>()) {}

NMask::~NMask() = default;

std::shared_ptr<NMask> NMask::Create(const tstring& name, const tstring& mask_value, const tstring& overlay_value) {
  auto mask = std::make_shared<NMask>(name);
  mask->_states.DiscardFutureEntries();
  sMask& state = mask->GetState();
  CSpriteAnimationCtrl& animation = state.GetComponent<CSpriteAnimationCtrl>();
  if (!overlay_value.empty()) {
    if (!animation.loadTextureFromFile(overlay_value)) {
      LogOrConsole(kLogError, fmt::format(L"could not load from: '{}'", overlay_value));
      return nullptr;
    }
    mask->mask_overlay_filepath_or_anim_name = animation.GetAnimName();
  }
  if (!animation.loadTextureFromFile(mask_value)) {
    LogOrConsole(kLogError, fmt::format(L"could not load from: '{}'", mask_value));
    return nullptr;
  }
  mask->mask_filepath_or_anim_name = animation.GetAnimName();
  state.GetComponent<CRenderable>().SetCameraRelationship(CameraRelationship::view2D);
  return mask;
}

void NMask::Render() {
  if (mask_overlay_filepath_or_anim_name.empty()) return;
  _states.DiscardFutureEntries();
  CSpriteAnimationCtrl& animation = GetState().GetComponent<CSpriteAnimationCtrl>();
  if (animation.GetAnimName() != mask_overlay_filepath_or_anim_name &&
      !animation.loadTextureFromFile(mask_overlay_filepath_or_anim_name)) {
    TECORE_REPORT_FAILED("animationctrl.loadTextureFromFile(mask_overlay_filepath_or_anim_name)");
    return;
  }
  _sprite_buffer->Render(*this);
  if (!animation.loadTextureFromFile(mask_filepath_or_anim_name))
    TECORE_REPORT_FAILED("animationctrl.loadTextureFromFile(mask_filepath_or_anim_name)");
}

}  // namespace qor
