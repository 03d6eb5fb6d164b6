// The pixel-format table and the CPU-side image operations.
#include "90.Utility/GL/Image.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>

namespace qor::GL {
namespace {

// Looks up pixel formats in one constant table and works on the bytes of CPU images. The format
// queries share a single search, and a value the table lacks comes back as 0 or none. The row
// stride builds on the bytes per pixel and the expected byte count on the stride; the row flip and
// the RGBA8 conversion check the buffer against that count before touching pixels.
struct FormatRow {
  PixelFormat format;
  int bytes_per_pixel;
  TextureFormat gl;
};

constexpr std::array<FormatRow, 4> kFormats{{
    {PixelFormat::R8, 1, {GL_R8, GL_RED, GL_UNSIGNED_BYTE}},
    {PixelFormat::RG8, 2, {GL_RG8, GL_RG, GL_UNSIGNED_BYTE}},
    {PixelFormat::RGB8, 3, {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE}},
    {PixelFormat::RGBA8, 4, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}},
}};

const FormatRow* FindFormat(PixelFormat format) {
  for (const FormatRow& row : kFormats) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

}  // namespace

int BytesPerPixel(PixelFormat format) {
  const FormatRow* row = FindFormat(format);
  return row ? row->bytes_per_pixel : 0;
}

std::optional<TextureFormat> TextureFormatOf(PixelFormat format) {
  const FormatRow* row = FindFormat(format);
  if (!row) return std::nullopt;
  return row->gl;
}

Enum StorageFormatOf(PixelFormat format) {
  const FormatRow* row = FindFormat(format);
  return row ? row->gl.internal_format : 0;
}

std::size_t Image::RowStride() const {
  const std::size_t packed = static_cast<std::size_t>(std::max(size.x, 0)) * BytesPerPixel(format);
  const std::size_t align = alignment > 0 ? static_cast<std::size_t>(alignment) : 1;
  // Rounds up to a multiple of the alignment: 3 RGB pixels take 9 bytes, and alignment 4 makes
  // that (9 + 3) / 4 * 4 = 12.
  return (packed + align - 1) / align * align;
}

std::size_t Image::ExpectedByteCount() const { return RowStride() * static_cast<std::size_t>(std::max(size.y, 0)); }

int NearestSourceIndex(int i, int dst_extent, int src_extent) {
  // The cast drops the fraction: scaling 4 rows to 2, index 1 takes row 1 / 2 * 4 = 2.
  // `dst_extent` must not be 0.
  return static_cast<int>((static_cast<float>(i) / static_cast<float>(dst_extent)) * static_cast<float>(src_extent));
}

void FlipRows(Image& image) {
  const std::size_t stride = image.RowStride();
  if (stride == 0 || image.bytes.size() < image.ExpectedByteCount()) return;
  // The rows are swapped pairwise from both ends inward, so the middle row of an odd height stays
  // where it is.
  for (int top = 0, bottom = image.size.y - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(image.bytes.begin() + static_cast<std::ptrdiff_t>(top * stride),
                     image.bytes.begin() + static_cast<std::ptrdiff_t>((top + 1) * stride),
                     image.bytes.begin() + static_cast<std::ptrdiff_t>(bottom * stride));
  }
}

std::optional<std::vector<uint8_t>> ToRGBA8Pixels(const Image& image) {
  const int channels = BytesPerPixel(image.format);
  // Turning away two channels here leaves 1, 3 or 4 for the loop, whose else branch reads three
  // source bytes.
  if (channels == 0 || image.format == PixelFormat::RG8) return std::nullopt;
  if (image.bytes.size() < image.ExpectedByteCount()) return std::nullopt;
  const std::size_t width = static_cast<std::size_t>(image.size.x);
  const std::size_t height = static_cast<std::size_t>(image.size.y);
  std::vector<uint8_t> out(width * height * 4, 0);
  const std::size_t stride = image.RowStride();
  for (std::size_t y = 0; y < height; ++y) {
    // The source steps by its padded stride, the output by exactly four bytes per pixel.
    const uint8_t* src = image.bytes.data() + y * stride;
    uint8_t* dst = out.data() + y * width * 4;
    for (std::size_t x = 0; x < width; ++x, src += channels, dst += 4) {
      if (channels == 1) {
        dst[0] = dst[1] = dst[2] = src[0];
        dst[3] = 255;
      } else {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = channels == 4 ? src[3] : 255;
      }
    }
  }
  return out;
}

}  // namespace qor::GL
