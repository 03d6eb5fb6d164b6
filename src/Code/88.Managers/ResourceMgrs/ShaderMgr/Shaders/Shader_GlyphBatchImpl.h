// NShader_GlyphBatchImpl: the glyph program's twin for whole pages of text: every vertex brings its glyph's
// colour and its position in the text box's own pixels, so one draw takes every glyph of an atlas page. It draws
// exactly the glyph program's pixels; with a mask, the mask step reads the box-space position. A plain variant
// without the mask step serves boxes without a mask. NShader_GlyphPictureImpl lays a picture of glyphs drawn earlier
// by the batched program back onto the target, pixel for pixel. Owned by the shader manager, handed to the text box
// buffers.
#pragma once

#include <glm/fwd.hpp>
#include <optional>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_MaskedImpl.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_SpriteImpl.h"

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

// Each fragment takes the picture's texel under it (the picture's lower-left texel lies on the window pixel
// `setPictureOrigin` names) and adds it, as premultiplied colour, over the target; clear texels are discarded, so
// they write no depth. Drawn with colour and alpha factors (one, one minus source alpha), a texel that one glyph
// fragment drew over clear gives the target what that fragment would have given it.
class NShader_GlyphPictureImpl : public NShader_SpriteImpl {
 public:
  NShader_GlyphPictureImpl();
  void setPictureOrigin(int x, int y);
  // Whether, on this context, a glyph fragment drawn into a clear picture and laid down from it gives the target
  // exactly what the fragment gives it drawn there (the blender rounds each product alike); found out by the first
  // text that wants pictures, none before.
  std::optional<bool>& LaysDownExactly() { return _exact; }

  static constexpr unsigned kPositionLocation = 0;
  static constexpr int kPictureUnit = 0;

 private:
  int _origin = -1;
  std::optional<bool> _exact;
};

}  // namespace qor
