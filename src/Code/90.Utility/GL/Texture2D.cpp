// GL 2D textures.
#include "90.Utility/GL/Texture2D.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstddef>

#include "90.Utility/GL/DrawSignature.h"
#include "90.Utility/GL/Image.h"

namespace qor::GL {

namespace {

GLint FilterOf(Filter filter) {
  switch (filter) {
    case Filter::nearest:
      return GL_NEAREST;
    case Filter::linear:
      return GL_LINEAR;
    case Filter::nearest_mipmap_nearest:
      return GL_NEAREST_MIPMAP_NEAREST;
    case Filter::linear_mipmap_nearest:
      return GL_LINEAR_MIPMAP_NEAREST;
    case Filter::nearest_mipmap_linear:
      return GL_NEAREST_MIPMAP_LINEAR;
    case Filter::linear_mipmap_linear:
      return GL_LINEAR_MIPMAP_LINEAR;
  }
  return GL_LINEAR;
}

GLint WrapOf(Wrap wrap) {
  switch (wrap) {
    case Wrap::repeat:
      return GL_REPEAT;
    case Wrap::clamp_to_edge:
      return GL_CLAMP_TO_EDGE;
    case Wrap::mirrored_repeat:
      return GL_MIRRORED_REPEAT;
  }
  return GL_REPEAT;
}

}  // namespace

Texture2D::Texture2D() { glGenTextures(1, &_id); }

Texture2D::~Texture2D() {
  if (_id != 0) glDeleteTextures(1, &_id);
}

Texture2D& Texture2D::setStorage(int levels, PixelFormat format, glm::ivec2 size) {
  DrawSignature::AddWords(DrawSignature::kTextureStorage, _id);
  DrawSignature::AddFreshWord();
  glBindTexture(GL_TEXTURE_2D, _id);
  glTexStorage2D(GL_TEXTURE_2D, levels, StorageFormatOf(format), size.x, size.y);
  _size = size;
  _alpha_rows = 0;
  _least_alpha = 255;
  _opaque_heights.assign(static_cast<std::size_t>(std::max(size.x, 0)), 0);
  _opaque_interior = {};
  _interior_known = true;
  return *this;
}

bool Texture2D::setImage(const Image& image) { return setImageRows(image, 0, image.size.y); }

bool Texture2D::setImageRows(const Image& image, int first, int count) {
  const auto format = TextureFormatOf(image.format);
  if (!format || image.bytes.size() < image.ExpectedByteCount()) return false;
  if (first < 0 || count < 0 || count > image.size.y - first) return false;
  DrawSignature::AddWords(DrawSignature::kTextureUpload, _id);
  DrawSignature::AddFreshWord();
  glBindTexture(GL_TEXTURE_2D, _id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, image.alignment);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, image.size.x, count, format->format, format->type,
                  image.bytes.data() + static_cast<std::size_t>(first) * image.RowStride());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  NoteRows(image, first, count);
  return true;
}

void Texture2D::NoteRows(const Image& image, int first, int count) const {
  // Rows after a gap, or an image of another width, leave texels no image gave.
  if (_alpha_rows == kContentUnknown || first > _alpha_rows || image.size.x != _size.x) {
    _alpha_rows = kContentUnknown;
    return;
  }
  // Formats without alpha sample as opaque.
  const bool has_alpha = image.format == PixelFormat::RGBA8;
  const std::size_t stride = image.RowStride();
  // Rows already noted (an upload again from an earlier row) add nothing new to the interior.
  const int first_new = std::max(first, _alpha_rows);
  const int end = std::min(first + count, _size.y);
  // Without alpha, rows under rows that were all opaque keep the interior at every row: the pass below would
  // find just that, row by row (a whole glyph page, 1,024 rows and more, each walked at its upload).
  const bool all_opaque = !has_alpha && _least_alpha == 255;
  if (all_opaque && first_new < end) {
    for (int& height : _opaque_heights) height += end - first_new;
    const TexelRect every_row{0, 0, _size.x, end};
    if (every_row.area() > _opaque_interior.area()) _opaque_interior = every_row;
  }
  for (int row = first_new; !all_opaque && row < end; ++row) {
    const uint8_t* texel = image.bytes.data() + static_cast<std::size_t>(row) * stride;
    for (int x = 0; x < _size.x; ++x) {
      const uint8_t alpha = has_alpha ? texel[static_cast<std::size_t>(x) * 4 + 3] : uint8_t{255};
      _least_alpha = std::min(_least_alpha, alpha);
      int& height = _opaque_heights[static_cast<std::size_t>(x)];
      height = alpha == 255 ? height + 1 : 0;
    }
    NoteOpaqueRectanglesEndingAt(row);
  }
  // Rows uploaded again fold into the least alpha; one that is no longer wholly opaque may cut the interior.
  for (int row = first; row < std::min(first + count, _alpha_rows); ++row) {
    const uint8_t* texel = image.bytes.data() + static_cast<std::size_t>(row) * stride;
    for (int x = 0; x < _size.x && has_alpha; ++x) {
      const uint8_t alpha = texel[static_cast<std::size_t>(x) * 4 + 3];
      _least_alpha = std::min(_least_alpha, alpha);
      if (alpha != 255) _interior_known = false;
    }
  }
  _alpha_rows = std::max(_alpha_rows, first + count);
  if (_alpha_rows >= _size.y) std::vector<int>().swap(_opaque_heights);
}

// The largest rectangle under the histogram of opaque column heights, by one pass with a stack of rising heights.
void Texture2D::NoteOpaqueRectanglesEndingAt(int row) const {
  std::vector<int> rising;  // columns whose heights rise
  rising.reserve(_opaque_heights.size() + 1);
  const int width = static_cast<int>(_opaque_heights.size());
  for (int x = 0; x <= width; ++x) {
    const int height = x < width ? _opaque_heights[static_cast<std::size_t>(x)] : 0;
    while (!rising.empty() && _opaque_heights[static_cast<std::size_t>(rising.back())] >= height) {
      const int top = _opaque_heights[static_cast<std::size_t>(rising.back())];
      rising.pop_back();
      const int left = rising.empty() ? 0 : rising.back() + 1;
      const TexelRect candidate{left, row + 1 - top, x, row + 1};
      if (top > 0 && candidate.area() > _opaque_interior.area()) _opaque_interior = candidate;
    }
    rising.push_back(x);
  }
}

std::optional<uint8_t> Texture2D::leastAlpha() const {
  if (_alpha_rows == kContentUnknown || _alpha_rows < _size.y) return std::nullopt;
  return _least_alpha;
}

std::optional<TexelRect> Texture2D::opaqueInterior() const {
  if (!leastAlpha() || !_interior_known || _opaque_interior.area() <= 0) return std::nullopt;
  return _opaque_interior;
}

Texture2D& Texture2D::setWrappingClampToEdge() {
  DrawSignature::AddWords(DrawSignature::kTextureParameters, _id);
  glBindTexture(GL_TEXTURE_2D, _id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return *this;
}

Texture2D& Texture2D::setWrapping(Wrap s, Wrap t) {
  const GLint gl_s = WrapOf(s);
  const GLint gl_t = WrapOf(t);
  DrawSignature::AddWords(DrawSignature::kTextureParameters, _id);
  DrawSignature::AddWords(static_cast<uint64_t>(gl_s), static_cast<uint64_t>(gl_t));
  glBindTexture(GL_TEXTURE_2D, _id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, gl_s);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, gl_t);
  return *this;
}

Texture2D& Texture2D::generateMipmap() {
  DrawSignature::AddWords(DrawSignature::kTextureUpload, _id);
  DrawSignature::AddFreshWord();
  glBindTexture(GL_TEXTURE_2D, _id);
  glGenerateMipmap(GL_TEXTURE_2D);
  return *this;
}

Texture2D& Texture2D::setFilters(Filter magnification, Filter minification) {
  const GLint mag = FilterOf(magnification);
  const GLint min = FilterOf(minification);
  DrawSignature::AddWords(DrawSignature::kTextureParameters, _id);
  DrawSignature::AddWords(static_cast<uint64_t>(mag), static_cast<uint64_t>(min));
  glBindTexture(GL_TEXTURE_2D, _id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  return *this;
}

Texture2D& Texture2D::setSmooth(bool smooth) {
  return smooth ? setFilters(Filter::linear, Filter::linear_mipmap_linear)
                : setFilters(Filter::nearest, Filter::nearest_mipmap_nearest);
}

void Texture2D::bind(int unit) const {
  DrawSignature::AddWords(DrawSignature::kTextureBind, _id);
  DrawSignature::AddWord(static_cast<uint64_t>(unit));
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  glBindTexture(GL_TEXTURE_2D, _id);
}

}  // namespace qor::GL
