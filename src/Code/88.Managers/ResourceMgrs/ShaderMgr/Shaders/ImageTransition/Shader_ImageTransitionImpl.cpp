// The image-transition effect program.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/ImageTransition/Shader_ImageTransitionImpl.h"

#include <utility>

#include "90.Utility/GL/Texture2D.h"

namespace qor {

NShader_ImageTransitionImpl::NShader_ImageTransitionImpl(tstring name, std::string_view fragment_source)
    : NShader_TransitionImpl(
          std::move(name), fragment_source,
          "src/Code/88.Managers/ResourceMgrs/ShaderMgr/Shaders/ImageTransition/Shader_ImageTransitionImpl") {
  _time_passed_fraction = uniformLocation("time_passed_fraction");
  if (GetName() == L"vn_imageTransition_alpha") setUniform(uniformLocation("var1"), kAlphaUnit);
}

void NShader_ImageTransitionImpl::bindTexture(const GL::Texture2D& texture) {
  // One transparent pixel: a missing new picture shows nothing of its own, and a missing alpha texture (red 0)
  // lets the wipe follow the time alone.
  if (!_neutral && (!_dest_texture || !_alpha_texture)) _neutral = MakePixelTexture({0, 0, 0, 0});
  (_dest_texture ? _dest_texture : _neutral)->bind(kDestUnit);
  (_alpha_texture ? _alpha_texture : _neutral)->bind(kAlphaUnit);
  texture.bind(kOriginalUnit);
}

void NShader_ImageTransitionImpl::setTimePassedFraction(float fraction) { setUniform(_time_passed_fraction, fraction); }

void NShader_ImageTransitionImpl::setDestTexture(std::shared_ptr<GL::Texture2D> texture) {
  _dest_texture = std::move(texture);
}

void NShader_ImageTransitionImpl::setAlphaTexture(std::shared_ptr<GL::Texture2D> texture) {
  _alpha_texture = std::move(texture);
}

}  // namespace qor
