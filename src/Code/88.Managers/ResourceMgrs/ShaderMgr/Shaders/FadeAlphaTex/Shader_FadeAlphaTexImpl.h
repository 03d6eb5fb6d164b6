// NShader_FadeAlphaTexImpl: the program of the alpha-texture fades: the picture on unit 0, the alpha texture on
// unit 1 (a plain white one when the fade has none, or it is gone), and the soft band's edges g_min and g_max.
#pragma once

#include <memory>
#include <string_view>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_TransitionImpl.h"
#include "Common.h"

namespace qor {

class NShader_FadeAlphaTexImpl : public NShader_TransitionImpl {
 public:
  NShader_FadeAlphaTexImpl(tstring name, std::string_view fragment_source);
  ~NShader_FadeAlphaTexImpl() override;

  // The picture on unit 0, and the alpha texture again on unit 1 (other programs use that unit between draws).
  void bindTexture(const GL::Texture2D& texture) override;
  void setMin(float value);
  void setMax(float value);
  // The alpha texture drawn with from now on; null for none (every pixel counts as white).
  void bindTextureUnit1(std::shared_ptr<GL::Texture2D> texture);

 private:
  int _g_min = -1;
  int _g_max = -1;
  std::shared_ptr<GL::Texture2D> _alpha_texture;
};

}  // namespace qor
