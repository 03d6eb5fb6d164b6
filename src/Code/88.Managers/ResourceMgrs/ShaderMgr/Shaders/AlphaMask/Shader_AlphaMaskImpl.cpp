// The alpha-mask effect program.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/AlphaMask/Shader_AlphaMaskImpl.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <utility>

#include "90.Utility/GL/Texture2D.h"

namespace qor {

// Builds the mask program, looks up its uniform locations once and ties the two samplers to their
// fixed units, so the setters have just values to hand over. Masking starts switched off and from
// then on follows the picture given to setMaskTexture. The sizes, matrices and strength are
// separate uniforms, each keeping its last value until it is set again.
NShader_AlphaMaskImpl::NShader_AlphaMaskImpl(tstring name, std::string_view fragment_source) : _name(std::move(name)) {
  buildOrAbort(getVertexShaderSource(), fragment_source,
               "src/Code/88.Managers/ResourceMgrs/ShaderMgr/Shaders/AlphaMask/Shader_AlphaMaskImpl");
  initBaseUniforms();
  _mask_size = uniformLocation("mask_size");
  _target_size = uniformLocation("target_size");
  _mask_alpha = uniformLocation("mask_alpha");
  _target_wvp_matrix = uniformLocation("target_wvp_matrix");
  _inverse_mask_wvp_matrix = uniformLocation("inverse_mask_wvp_matrix");
  _mask_enabled = uniformLocation("mask_enabled");
  setUniform(_mask_enabled, 0);
  setUniform(uniformLocation("target_tex"), kTargetUnit);
  setUniform(uniformLocation("mask_tex"), kMaskUnit);
}

void NShader_AlphaMaskImpl::bindTexture(const GL::Texture2D& texture) {
  // With no mask held, unit 1 keeps whatever was bound there; mask_enabled is 0 then.
  if (_mask_texture) _mask_texture->bind(kMaskUnit);
  texture.bind(kTargetUnit);
}

void NShader_AlphaMaskImpl::setMaskTexture(std::shared_ptr<GL::Texture2D> texture) {
  _mask_texture = std::move(texture);
  // The switch is read from the stored member because the parameter is empty after the move.
  setUniform(_mask_enabled, _mask_texture ? 1 : 0);
}

void NShader_AlphaMaskImpl::setMaskSize(const glm::vec2& size) { setUniform(_mask_size, size); }

void NShader_AlphaMaskImpl::setTargetSize(const glm::vec2& size) { setUniform(_target_size, size); }

void NShader_AlphaMaskImpl::setMaskAlpha(float alpha) { setUniform(_mask_alpha, alpha); }

void NShader_AlphaMaskImpl::setTargetWvpMatrix(const glm::mat4& matrix) { setUniform(_target_wvp_matrix, matrix); }

void NShader_AlphaMaskImpl::setInverseMaskWvpMatrix(const glm::mat4& matrix) {
  setUniform(_inverse_mask_wvp_matrix, matrix);
}

}  // namespace qor
