// NNineCG's state components, factory, cut uniforms and draw.
#include "80.Obj/Effects/NineCG/NNineCG.h"

#include <fmt/xchar.h>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "80.Obj/Sprite/PictureState.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/NineCG/Shader_NineCGImpl.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "89.Misc/Helper.h"

namespace qor {

// Draws a picture at a larger size by giving the shader its cuts twice: as fractions of the
// picture and as fractions of the drawn size. Create loads the picture into the state and then
// calls Setup, which stores the sizes and builds the shader; the loader ends in the same Setup.
// The cut uniforms are computed only there, so changing the size or cuts in the state alone does
// not alter them. Render needs a successful Setup before it can draw.
sNineCG::sNineCG() {
  AddPictureComponents(*this);
  AddComponent<CMask>();
}

NNineCG::NNineCG(const tstring& name) : StateObj<sNineCG>(NType::nine_cg, name) {}

NNineCG::~NNineCG() = default;

bool NNineCG::CutsAreValid(const CoreMath::Vector2<int>& x_cuts, const CoreMath::Vector2<int>& y_cuts) {
  // The comparisons are strict: (16, 48) passes, (16, 16) is refused because no middle strip is
  // left, and (0, 48) because there is no left border.
  return x_cuts.x > 0 && x_cuts.y > 0 && y_cuts.x > 0 && y_cuts.y > 0 && x_cuts.x < x_cuts.y && y_cuts.x < y_cuts.y;
}

std::shared_ptr<NNineCG> NNineCG::Create(const tstring& name, const tstring& image,
                                         const CoreMath::Vector2<int>& x_cuts, const CoreMath::Vector2<int>& y_cuts,
                                         const CoreMath::Vector2<int>& start_size) {
  auto nine = std::make_shared<NNineCG>(name);
  nine->_states.DiscardFutureEntries();
  if (!CutsAreValid(x_cuts, y_cuts)) {
    LogOrConsole(kLogError, L"invalid input");
    return nullptr;
  }
  if (!nine->ChangeStateInPlace().GetComponent<CSpriteAnimationCtrl>().loadTextureFromFile(
          NHelper::RemoveQuotes(image)))
    return nullptr;
  // Comes after the load because Setup measures the picture currently in the animation component.
  if (!nine->Setup(x_cuts, y_cuts, start_size)) return nullptr;
  nine->Update();
  return nine;
}

bool NNineCG::Setup(const CoreMath::Vector2<int>& x_cuts, const CoreMath::Vector2<int>& y_cuts,
                    const CoreMath::Vector2<int>& start_size) {
  // Repeated here because the loader calls Setup directly with values from the save.
  if (!CutsAreValid(x_cuts, y_cuts)) {
    LogOrConsole(kLogError, L"invalid input");
    return false;
  }
  sNineCG& state = ChangeStateInPlace();
  CSpriteAnimationCtrl& animation = state.GetComponent<CSpriteAnimationCtrl>();
  const std::optional<TextureInfo> info = animation.GetCurrentTextureInfo_Optional();
  if (!info || !info->texture) {
    TECORE_REPORT_FAILED("val.has_value()");
    return false;
  }
  const glm::ivec2 texture_size = info->texture->getSize();
  // A start size equal to the picture passes. Together these tests keep all four divisors below
  // above 0.
  if (start_size.x < texture_size.x || start_size.y < texture_size.y || texture_size.x <= 0 || texture_size.y <= 0) {
    LogOrConsole(kLogError, fmt::format(L"start_size: ({}, {}) cannot be less than texture_size: ({}, {})",
                                        start_size.x, start_size.y, texture_size.x, texture_size.y));
    return false;
  }
  // No size or cut is stored before this point, so a refused call leaves the earlier values in
  // place.
  animation.GetData().texture_render_size_override = start_size;
  state.GetComponent<CTransform>().SetBoundsCentred(
      {static_cast<float>(start_size.x), static_cast<float>(start_size.y)});
  state.start_size = start_size;
  state.x_cuts = x_cuts;
  state.y_cuts = y_cuts;

  // Sums in integers, each division in single precision; v runs from the picture's bottom edge up, so the y
  // cuts (counted from the top) are flipped.
  const auto w = static_cast<float>(texture_size.x);
  const auto h = static_cast<float>(texture_size.y);
  const auto sx = static_cast<float>(start_size.x);
  const auto sy = static_cast<float>(start_size.y);
  _shader = std::make_shared<NShader_NineCGImpl>();
  // The list holds a raw pointer, so it is replaced together with the shader that owns the
  // address.
  _programs = {_shader.get()};
  // A picture 64 wide with cuts (16, 48) gives 0.25 and 0.75.
  _shader->set_x_cuts_u({static_cast<float>(x_cuts.x) / w, static_cast<float>(x_cuts.y) / w});
  // The flip also swaps the pair to keep the smaller value first: height 64 with cuts (16, 40)
  // gives 0.375 and 0.75.
  _shader->set_y_cuts_v({1.0f - static_cast<float>(y_cuts.y) / h, 1.0f - static_cast<float>(y_cuts.x) / h});
  // The second cut moves right by the added width, which keeps the right border's pixel size. With
  // cuts (16, 48), 64 drawn at 128 gives 16/128 = 0.125 and (48 + 64)/128 = 0.875, leaving 16
  // pixels on each side.
  _shader->set_x_cuts_u_in_extended(
      {static_cast<float>(x_cuts.x) / sx, static_cast<float>(x_cuts.y + start_size.x - texture_size.x) / sx});
  _shader->set_y_cuts_v_in_extended({1.0f - static_cast<float>(y_cuts.y + start_size.y - texture_size.y) / sy,
                                     1.0f - static_cast<float>(y_cuts.x) / sy});
  return true;
}

void NNineCG::Render() {
  if (!_sprite_buffer) _sprite_buffer = std::make_shared<CSpriteBuffer>();
  if (!_shader) {
    TECORE_REPORT_FAILED("_shader");
    return;
  }
  const sNineCG& state = GetState();
  // The picture is uploaded before the mask's unit is bound: an upload binds on the active unit.
  if (const std::optional<TextureInfo> info =
          state.GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo_Optional();
      info && info->texture)
    info->texture->getTextureToRender();
  const CRenderable& renderable = state.GetComponent<CRenderable>();
  // The mask is given the drawn size, not the picture's, so it spans the stretched rectangle.
  _shader->set_mask_variables(
      state.GetComponent<CMask>(),
      glm::vec2(static_cast<float>(state.start_size.x), static_cast<float>(state.start_size.y)),
      CSpriteBuffer::WorldViewProjection(state.GetComponent<CTransform>(), renderable.GetCameraRelationship()));
  _sprite_buffer->RenderWithShaders(*this, _programs);
}

}  // namespace qor
