// The alpha-texture fade program.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FadeAlphaTex/Shader_FadeAlphaTexImpl.h"

#include <utility>

#include "90.Utility/GL/Texture2D.h"

namespace qor {

NShader_FadeAlphaTexImpl::NShader_FadeAlphaTexImpl(tstring name, std::string_view fragment_source)
    : NShader_TransitionImpl(
          std::move(name), fragment_source,
          "src/Code/88.Managers/ResourceMgrs/ShaderMgr/Shaders/FadeAlphaTex/Shader_FadeAlphaTexImpl") {
  _g_min = uniformLocation("g_min");
  _g_max = uniformLocation("g_max");
}

NShader_FadeAlphaTexImpl::~NShader_FadeAlphaTexImpl() = default;

void NShader_FadeAlphaTexImpl::bindTexture(const GL::Texture2D& texture) {
  // Where no alpha texture is at hand every pixel turns at once, never with a foreign texture.
  if (!_alpha_texture) _alpha_texture = MakePixelTexture({255, 255, 255, 255});
  _alpha_texture->bind(kVar0Unit);
  texture.bind(kOriginalUnit);
}

void NShader_FadeAlphaTexImpl::setMin(float value) { setUniform(_g_min, value); }

void NShader_FadeAlphaTexImpl::setMax(float value) { setUniform(_g_max, value); }

void NShader_FadeAlphaTexImpl::bindTextureUnit1(std::shared_ptr<GL::Texture2D> texture) {
  _alpha_texture = std::move(texture);
}

}  // namespace qor
