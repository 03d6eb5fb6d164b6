// The mask uniforms shared by the masked textured-quad programs.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_MaskedImpl.h"

#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <glm/vec2.hpp>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor {

// Feeds the shared GLSL mask step from a CMask. A derived program calls initMaskUniforms once
// after linking, which stores the uniform locations and the mask's texture unit that the setters
// and bindAlphaMaskTexture rely on. SetMaskObjectVariables then either sets the mask's side of the
// uniforms and returns true, or switches the mask off and returns false. Uniforms keep their
// values between draws, so the off case has to be written too.
bool NShader_MaskedImpl::SetMaskObjectVariables(const CMask& mask, const char* function) {
  NObj* mask_obj = mask.GetRunningMaskObj(function);
  // A mask that cannot be read is no mask: never the uniforms another object's draw left in the shared program.
  const NState_Abstract* state = mask_obj ? &mask_obj->GetAbstractState() : nullptr;
  // Each look-up passes a null on, so a missing object, state or component needs no branch of its
  // own and ends in the single test below.
  const CSpriteAnimationCtrl* ctrl = state ? state->FindComponent<CSpriteAnimationCtrl>() : nullptr;
  const CColour* colour = state ? state->FindComponent<CColour>() : nullptr;
  const CTransform* transform = state ? state->FindComponent<CTransform>() : nullptr;
  const CRenderable* renderable = state ? state->FindComponent<CRenderable>() : nullptr;
  const std::optional<TextureInfo> info = ctrl ? ctrl->GetCurrentTextureInfo_Optional() : std::nullopt;
  const std::shared_ptr<GL::Texture2D> texture = info ? info->texture->getTextureToRender() : nullptr;
  if (!colour || !transform || !renderable || !texture) {
    // Only the mode is reset; size, strength and matrix keep their old values. The GLSL step
    // treats every mode but 1 as inverse, so a fragment stage must test for 0 before calling it.
    setUseAlphaMask(0);
    return false;
  }
  setUseAlphaMask(mask.apply_type == CMask::kApplyNormal ? 1 : 2);
  bindAlphaMaskTexture(*texture);
  setMaskSize(glm::vec2(info->texture->getSize()));
  // Brings 0 to 255 down to 0 to 1: an alpha of 51 gives 0.2, so under an opaque mask pixel mode 1
  // keeps 0.2 of the fragment's alpha and mode 2 keeps 0.8.
  setMaskAlpha(colour->GetColour().a / 255.0f);
  // The shader takes a target pixel to screen space with the target's matrix; this inverse brings
  // it back into the mask's pixels, which are then divided by mask_size.
  setInverseMaskWvpMatrix(
      glm::inverse(CSpriteBuffer::WorldViewProjection(*transform, renderable->GetCameraRelationship())));
  return true;
}

void NShader_MaskedImpl::initMaskUniforms(int unit) {
  _alpha_mask_unit = unit;
  _use_alpha_mask = uniformLocation("texture_use_alpha_mask");
  _mask_size = uniformLocation("mask_size");
  _target_size = uniformLocation("target_size");
  _target_wvp_matrix = uniformLocation("target_wvp_matrix");
  _inverse_mask_wvp_matrix = uniformLocation("inverse_mask_wvp_matrix");
  _mask_alpha = uniformLocation("mask_alpha");
  setUniform(uniformLocation("texture_alpha_mask"), unit);
  setUseAlphaMask(0);
}

void NShader_MaskedImpl::setUseAlphaMask(int mode) { setUniform(_use_alpha_mask, mode); }

void NShader_MaskedImpl::setMaskSize(const glm::vec2& size) { setUniform(_mask_size, size); }

void NShader_MaskedImpl::setTargetSize(const glm::vec2& size) { setUniform(_target_size, size); }

void NShader_MaskedImpl::setMaskAlpha(float alpha) { setUniform(_mask_alpha, alpha); }

void NShader_MaskedImpl::setTargetWvpMatrix(const glm::mat4& matrix) { setUniform(_target_wvp_matrix, matrix); }

void NShader_MaskedImpl::setInverseMaskWvpMatrix(const glm::mat4& matrix) {
  setUniform(_inverse_mask_wvp_matrix, matrix);
}

void NShader_MaskedImpl::bindAlphaMaskTexture(const GL::Texture2D& texture) { texture.bind(_alpha_mask_unit); }

}  // namespace qor
