// Glyph benchmark: rasterising 2,000 distinct CJK characters (plain and outlined) into a font's glyph cache,
// then looking the same glyphs up again as cache hits. Takes a font file (default: Debian's Noto Sans CJK,
// package fonts-noto-cjk).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "BenchSetup.h"

namespace {

constexpr uint32_t kFirstCharacter = 0x4E00;  // the start of the CJK Unified Ideographs block
constexpr uint32_t kCharacters = 2000;
constexpr unsigned int kSize = 32;
constexpr int kHitRounds = 200;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Rasterises every character once at the thickness; returns glyphs per second.
double Rasterise(qor::Font& font, float thickness, size_t& with_image) {
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t c = kFirstCharacter; c < kFirstCharacter + kCharacters; ++c)
    if (font.getGlyph(c, kSize, false, thickness).texture) ++with_image;
  return kCharacters / Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> font_file = corvane_bench::ReadCjkFont(argc, argv);
  if (!font_file) return 1;
  std::string bytes = std::move(*font_file);
  qor::Font font;
  if (!font.loadFromStream(std::make_shared<NStream>(L"/bench.ttc", std::move(bytes)))) return 1;

  size_t with_image = 0;
  const double plain = Rasterise(font, 0.0f, with_image);
  const double outlined = Rasterise(font, 2.0f, with_image);

  const auto start = std::chrono::steady_clock::now();
  size_t seen = 0;
  for (int round = 0; round < kHitRounds; ++round)
    for (uint32_t c = kFirstCharacter; c < kFirstCharacter + kCharacters; ++c)
      seen += static_cast<size_t>(font.getGlyph(c, kSize, false, 0.0f).textureRect.width);
  const double hits = kHitRounds * kCharacters / Seconds(start);

  std::printf("font: %s, %u distinct CJK characters at %u px, %zu glyphs with images, cache %zu entries\n",
              corvane_bench::CjkFontPath(argc, argv).c_str(), kCharacters, kSize, with_image,
              font.CachedGlyphCount(kSize));
  std::printf("rasterise plain:           %10.0f glyphs/s\n", plain);
  std::printf("rasterise outline 2 px:    %10.0f glyphs/s\n", outlined);
  std::printf("cache hits:                %10.0f lookups/s (checksum %zu)\n", hits, seen);
  return 0;
}
