// NShader_GlyphImpl: the program that draws one glyph of text from its single-channel coverage bitmap, in the
// glyph's colour, with an optional alpha mask. Handed out by the shader manager to the glyph face buffer.
#pragma once

#include <glm/fwd.hpp>
#include <string>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_SpriteImpl.h"
#include "Common.h"

namespace qor {

class NShader_GlyphImpl : public NShader_SpriteImpl {
 public:
  NShader_GlyphImpl();

  const tstring& GetName() const { return _name; }
  void bindFontTexture(const GL::Texture2D& texture);

  // 0 no mask, 1 multiply, 2 inverse.
  // TODO(mask component): set_mask_variables, which fills these from the object's CMask, joins once the mask
  // component, the sprite animation controller and the camera manager exist.
  void setUseAlphaMask(int mode);
  void setMaskSize(const glm::vec2& size);
  void setTargetSize(const glm::vec2& size);
  void setMaskAlpha(float alpha);
  void setTargetWvpMatrix(const glm::mat4& matrix);
  void setInverseMaskWvpMatrix(const glm::mat4& matrix);
  void bindAlphaMaskTexture(const GL::Texture2D& texture);

  static constexpr int kFontUnit = 0;
  static constexpr int kAlphaMaskUnit = 1;

 private:
  tstring _name = L"NShader_GlyphImpl";
  int _use_alpha_mask = -1;
  int _mask_size = -1;
  int _target_size = -1;
  int _target_wvp_matrix = -1;
  int _inverse_mask_wvp_matrix = -1;
  int _mask_alpha = -1;
};

}  // namespace qor
