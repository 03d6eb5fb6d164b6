// Image: pixels in CPU memory, bottom row first (the order GL reads and writes them), with the pixel format
// numbering the engine saves and logs (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA; one byte per channel).
// Made by the texture decoder and by framebuffer read-backs; uploaded by Texture2D.
#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/vec2.hpp>
#include <optional>
#include <vector>

#include "90.Utility/GL/GLTypes.h"

namespace qor::GL {

// How a pixel format is stored in a GL texture and handed to GL uploads and reads.
struct TextureFormat {
  Enum internal_format;
  Enum format;
  Enum type;
};

// Bytes per pixel: 1 to 4; 0 for a value outside the table.
int BytesPerPixel(PixelFormat format);
// The GL formats of a pixel format; none for a value outside the table.
std::optional<TextureFormat> TextureFormatOf(PixelFormat format);
// The GL internal format a texture of the pixel format is stored in; 0 (no format) for a value outside the table.
Enum StorageFormatOf(PixelFormat format);

struct Image {
  PixelFormat format = PixelFormat::RGBA8;
  glm::ivec2 size{0, 0};
  // Every row starts at a multiple of this many bytes (1, 2, 4 or 8).
  int alignment = 1;
  std::vector<uint8_t> bytes;

  // Bytes from one row's start to the next, padding included.
  std::size_t RowStride() const;
  // The byte count a whole image of this format, size and alignment takes.
  std::size_t ExpectedByteCount() const;
};

// Reverses the row order in place (top-first rows become bottom-first and back).
void FlipRows(Image& image);

// The source row (or column) that index `i` of `dst_extent` takes when an image of `src_extent` rows (or columns)
// is scaled to `dst_extent` by nearest pick: the source pixel under the destination pixel's lower (left) edge.
int NearestSourceIndex(int i, int dst_extent, int src_extent);
// The image as RGBA8 pixels (four bytes each, tightly packed, same row order): RGBA copied, RGB with alpha 255,
// grey into red, green and blue with alpha 255; none for grey + alpha and any other format.
std::optional<std::vector<uint8_t>> ToRGBA8Pixels(const Image& image);

}  // namespace qor::GL
