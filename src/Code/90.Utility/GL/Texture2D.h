// Texture2D: one GL 2D texture with immutable storage, owned (deleted with the object). Used by the render
// target, the engine's Texture resource, glyphs and render resources.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <optional>
#include <vector>

#include "90.Utility/GL/GLTypes.h"

namespace qor::GL {

struct Image;

// Texels [x0, x1) x [y0, y1) of level 0, rows counted as the image holds them (row 0 at texture coordinate t = 0).
struct TexelRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  int area() const { return (x1 - x0) * (y1 - y0); }
};

class Texture2D {
 public:
  Texture2D();
  ~Texture2D();
  Texture2D(const Texture2D&) = delete;
  Texture2D& operator=(const Texture2D&) = delete;

  Id id() const { return _id; }
  glm::ivec2 size() const { return _size; }

  // Immutable storage of `levels` levels of the pixel format.
  Texture2D& setStorage(int levels, PixelFormat format, glm::ivec2 size);
  // Uploads the whole image to level 0 at offset (0, 0), rows as the image holds them; false when the image's
  // format has no GL form or its bytes are short.
  bool setImage(const Image& image);
  // Uploads `count` rows of the image from row `first` on (rows as the image holds them) to the same rows of
  // level 0; false when the image's format has no GL form, its bytes are short or the rows lie outside it.
  bool setImageRows(const Image& image, int first, int count);
  Texture2D& setWrappingClampToEdge();
  // The wrap modes across (s) and down (t).
  Texture2D& setWrapping(Wrap s, Wrap t);
  // Fills the levels below level 0 from it.
  Texture2D& generateMipmap();
  // Magnification takes nearest or linear only.
  Texture2D& setFilters(Filter magnification, Filter minification);
  // Smooth: linear magnification and linear minification with linear mip selection; otherwise nearest for both.
  Texture2D& setSmooth(bool smooth);
  // Binds the texture to that texture unit (the active unit changes).
  void bind(int unit) const;

  // The least alpha (0 to 255) any texel of level 0 holds, as its sampling reads it: known once every row came from
  // images, row after row from the first, since the storage was made; never once it was drawn into.
  std::optional<uint8_t> leastAlpha() const;
  // The largest rectangle of level 0 whose every texel samples as opaque (alpha 255), known as the least alpha is;
  // none when no texel is opaque.
  std::optional<TexelRect> opaqueInterior() const;
  // The texture is drawn into (a frame buffer's target): what it holds is no longer known here.
  void forgetContent() const { _alpha_rows = kContentUnknown; }

 private:
  static constexpr int kContentUnknown = -1;
  // Folds rows [first, first + count) of the image, just uploaded, into the least alpha.
  void NoteRows(const Image& image, int first, int count) const;
  void NoteOpaqueRectanglesEndingAt(int row) const;
  Id _id = 0;
  glm::ivec2 _size{0, 0};
  // How many rows from the first the least alpha covers; kContentUnknown when it can no longer be known.
  mutable int _alpha_rows = 0;
  mutable uint8_t _least_alpha = 255;
  // While rows come in: per column, how many opaque texels end at the last row noted.
  mutable std::vector<int> _opaque_heights;
  mutable TexelRect _opaque_interior;
  // False once rows given again may have cut the rectangle found.
  mutable bool _interior_known = true;
};

}  // namespace qor::GL
