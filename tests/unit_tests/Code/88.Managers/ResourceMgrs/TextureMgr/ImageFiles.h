// Test helper: PNG and JPEG files made in memory from a pixel pattern, for the texture checks.
#pragma once

#include <stb/stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

namespace texture_checks {

// The pattern's pixel at (x, y), y from the top: channel values that differ in every pixel of small images.
inline std::vector<uint8_t> PatternPixel(int x, int y, int channels) {
  const uint8_t values[4] = {static_cast<uint8_t>(x * 40 + 3), static_cast<uint8_t>(y * 50 + 5),
                             static_cast<uint8_t>(200 - x * 7 - y * 11), static_cast<uint8_t>(255 - x * 10 - y)};
  if (channels == 1) return {values[0]};
  if (channels == 2) return {values[0], values[3]};
  return std::vector<uint8_t>(values, values + channels);
}

// Rows top first, as image files hold them.
inline std::vector<uint8_t> PatternPixels(int w, int h, int channels) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::vector<uint8_t> p = PatternPixel(x, y, channels);
      pixels.insert(pixels.end(), p.begin(), p.end());
    }
  return pixels;
}

inline void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

inline std::string Png(int w, int h, int channels, const std::vector<uint8_t>& pixels) {
  std::string out;
  stbi_write_png_to_func(&Append, &out, w, h, channels, pixels.data(), w * channels);
  return out;
}

inline std::string PatternPng(int w, int h, int channels) { return Png(w, h, channels, PatternPixels(w, h, channels)); }

// One flat colour: JPEG keeps it exactly.
inline std::string FlatJpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {r, g, b});
  std::string out;
  stbi_write_jpg_to_func(&Append, &out, w, h, 3, pixels.data(), 100);
  return out;
}

}  // namespace texture_checks
