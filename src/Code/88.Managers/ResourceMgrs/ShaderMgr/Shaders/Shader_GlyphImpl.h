// NShader_GlyphImpl: the program that draws one glyph of text from its single-channel coverage bitmap, in the
// glyph's colour, with an optional alpha mask. Handed out by the shader manager to the glyph face buffer.
#pragma once

#include <glm/fwd.hpp>
#include <string>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_MaskedImpl.h"
#include "Common.h"

namespace qor {

class NShader_GlyphImpl : public NShader_MaskedImpl {
 public:
  NShader_GlyphImpl();

  const tstring& GetName() const { return _name; }
  void bindFontTexture(const GL::Texture2D& texture);

  // TODO(mask objects): set_mask_variables, which fills the mask uniforms from the glyph's CMask, joins with the
  // sprite variant once mask objects can be found by name.

  static constexpr int kFontUnit = 0;
  static constexpr int kAlphaMaskUnit = 1;

 private:
  tstring _name = L"NShader_GlyphImpl";
};

}  // namespace qor
