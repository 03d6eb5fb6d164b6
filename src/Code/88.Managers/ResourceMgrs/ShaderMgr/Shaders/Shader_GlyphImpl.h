// NShader_GlyphImpl: the program that draws one glyph of text from its single-channel coverage bitmap, in the
// glyph's colour, with an optional alpha mask. Handed out by the shader manager to the glyph face buffer.
#pragma once

#include <glm/fwd.hpp>
#include <string>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_MaskedImpl.h"
#include "Common.h"

namespace qor {

class CMask;

class NShader_GlyphImpl : public NShader_MaskedImpl {
 public:
  NShader_GlyphImpl();

  const tstring& GetName() const { return _name; }
  void bindFontTexture(const GL::Texture2D& texture);

  // The mask uniforms from the text object's CMask (switched off when it names no running mask): the glyph
  // quad's texture coordinates times `target_size` are its local pixels, which `target_wvp` places.
  void set_mask_variables(const CMask& mask, const glm::vec2& target_size, const glm::mat4& target_wvp);

  static constexpr int kFontUnit = 0;
  static constexpr int kAlphaMaskUnit = 1;

 private:
  tstring _name = L"NShader_GlyphImpl";
};

}  // namespace qor
