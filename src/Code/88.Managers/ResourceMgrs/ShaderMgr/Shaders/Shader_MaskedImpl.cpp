// The mask uniforms shared by the masked textured-quad programs.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_MaskedImpl.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "90.Utility/GL/Texture2D.h"

namespace qor {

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
