// NShader_GlyphBatchImpl: the glyph program's twin for whole pages of text: every vertex brings its glyph's
// colour and its position in the text box's own pixels, so one draw takes every glyph of an atlas page. It draws
// exactly the glyph program's pixels; with a mask, the mask step reads the box-space position. A plain variant
// without the mask step serves boxes without a mask. Owned by the shader manager, handed to the text box buffers.
#pragma once

#include <glm/fwd.hpp>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_MaskedImpl.h"

namespace qor {

class CMask;

class NShader_GlyphBatchImpl : public NShader_MaskedImpl {
 public:
  // Compiles and links (a failure ends the process); without `masked` the program has no mask step (for boxes
  // without a running mask), and the mask setter does nothing.
  explicit NShader_GlyphBatchImpl(bool masked);

  // The mask uniforms from the text box's CMask (switched off when it names no running mask); box_wvp places the
  // box-space positions the vertices carry.
  void set_mask_variables(const CMask& mask, const glm::mat4& box_wvp);

  // Vertex attribute locations.
  static constexpr unsigned kPositionLocation = 0;
  static constexpr unsigned kTextureCoordinatesLocation = 1;
  static constexpr unsigned kColourLocation = 2;
  static constexpr int kFontUnit = 0;
  static constexpr int kAlphaMaskUnit = 1;

 private:
  bool _masked = true;
};

}  // namespace qor
