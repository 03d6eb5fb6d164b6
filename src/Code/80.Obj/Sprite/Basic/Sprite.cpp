// NSprite's state components, its factory, background expansion, update and draw.
#include "80.Obj/Sprite/Basic/Sprite.h"

#include "00.Core/CoreHelper.h"
#include "80.Obj/Sprite/PictureState.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "89.Misc/Helper.h"

namespace qor {

sSprite::sSprite() {
  AddPictureComponents(*this);
  AddComponent<CMask>();
  AddComponent<CShaderCtrl>();
}

NSprite::NSprite(NType ntype, const tstring& name) : StateObj<sSprite>(ntype, name) {}

NSprite::~NSprite() = default;

// Loads the picture first, since the expansion, the bounds and the first update all build on it.
// When loading fails the half-made object is dropped and the caller gets null.
std::shared_ptr<NSprite> NSprite::Create(NType ntype, const tstring& name, const tstring& image) {
  auto sprite = std::make_shared<NSprite>(ntype, name);
  sSprite& state = sprite->ChangeStateInPlace();
  CSpriteAnimationCtrl& animation = state.GetComponent<CSpriteAnimationCtrl>();
  if (!animation.loadTextureFromFile(NHelper::RemoveQuotes(image))) return nullptr;
  // Comes before the size is read, so that the override is already in place when the bounds are
  // made from it.
  if (ntype == NType::bg) sprite->ApplyBgExpansion();
  const CoreMath::Vector2<int> size = animation.GetCurrentTextureInfo().render_size;
  state.GetComponent<CTransform>().SetBoundsCentred({static_cast<float>(size.x), static_cast<float>(size.y)});
  sprite->Update();
  return sprite;
}

// Sets the viewport size as the render size unless the picture already has exactly that size. With
// a viewport of 1920x1080, a 1280x720 picture gets the override and a 1920x1080 one returns early.
// When there is no texture info the override is set as well.
void NSprite::ApplyBgExpansion() {
  CSpriteAnimationCtrl& animation = ChangeStateInPlace().GetComponent<CSpriteAnimationCtrl>();
  const std::optional<TextureInfo> info = animation.GetCurrentTextureInfo_Optional();
  const CoreMath::Vector2<int> viewport = CoreHelper::CoreVars().viewport_size;
  if (info && info->render_size == viewport) return;
  animation.GetData().texture_render_size_override = viewport;
}

void NSprite::Update() { UpdateState(); }

void NSprite::Render() {
  // The buffer is made at the first draw and kept for later ones, so a sprite that is never drawn
  // doesn't get one here.
  if (!_sprite_buffer) _sprite_buffer = std::make_shared<CSpriteBuffer>();
  _sprite_buffer->Render(*this);
}

}  // namespace qor
