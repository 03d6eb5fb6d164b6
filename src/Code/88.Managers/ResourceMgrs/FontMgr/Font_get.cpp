// Font: the glyph cache and the rasterising of one glyph (bold, outline stroke, 8-bit image with a one-pixel
// empty frame).
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "88.Managers/ResourceMgrs/FontMgr/FreeTypeLibrary.h"
#include "88.Managers/ResourceMgrs/FontMgr/GlyphAtlas.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Image.h"

namespace qor {

namespace {
constexpr float kFixedToPixels = 0.015625f;
// One pixel in 26.6 fixed point: what bold adds.
constexpr FT_Pos kOnePixel = 64;
// What one kept glyph and one table of a character size take beside the images, with the hash map's own nodes.
constexpr uint64_t kGlyphRecordBytes = sizeof(Glyph) + 48;
constexpr uint64_t kGlyphTableBytes = 128;

// What a glyph refused by the media total reads as: no image, no advance; never kept, so it is asked for again.
const Glyph& RefusedGlyph() {
  static const Glyph refused;
  return refused;
}

// The bitmap's rows copied into a W x H single-channel image (row alignment 1) at column 1, row 1; the outer
// frame stays 0. Rows stay top first, as FreeType gives them.
GL::Image FramedImage(const FT_Bitmap& bitmap) {
  const int w = static_cast<int>(bitmap.width);
  const int h = static_cast<int>(bitmap.rows);
  GL::Image image;
  image.format = GL::PixelFormat::R8;
  image.size = {w + 2, h + 2};
  image.alignment = 1;
  image.bytes.assign(static_cast<size_t>(w + 2) * static_cast<size_t>(h + 2), 0);
  const unsigned char* source = bitmap.buffer;
  for (int y = 0; y < h; ++y, source += bitmap.pitch) {
    uint8_t* row = image.bytes.data() + static_cast<size_t>(y + 1) * static_cast<size_t>(image.size.x) + 1;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (int x = 0; x < w; ++x) row[x] = (source[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
    } else {
      std::memcpy(row, source, static_cast<size_t>(w));
    }
  }
  return image;
}

// The smallest rectangle holding every texel of the image that is not 0; zero size when there is none.
IntRect InkRect(const GL::Image& image) {
  const int w = image.size.x;
  const int h = image.size.y;
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = image.bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    int first = 0;
    while (first < w && row[first] == 0) ++first;
    if (first == w) continue;
    int last = w - 1;
    while (row[last] == 0) --last;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) return IntRect{};
  return IntRect{left, top, right - left + 1, bottom - top + 1};
}
}  // namespace

const Glyph& Font::getGlyph(uint32_t codePoint, unsigned int characterSize, bool bold, float outlineThickness) {
  return getGlyph(codePoint, characterSize, bold, outlineThickness, false);
}

const Glyph& Font::getGlyph(uint32_t codePoint, unsigned int characterSize, bool bold, float outlineThickness,
                            bool verticalForm) {
  if (!m_face) return lookUpGlyph(codePoint, characterSize, bold, outlineThickness, verticalForm);
  const uint32_t outline_bits = std::bit_cast<uint32_t>(outlineThickness);
  const uint32_t flags = (bold ? 1u : 0u) | (verticalForm ? 2u : 0u);
  if (m_recent.empty()) m_recent.resize(kRecentGlyphs);
  const uint32_t hash = (codePoint * 2654435761u) ^ (characterSize * 40503u) ^ (outline_bits >> 13) ^ (flags << 9);
  RecentGlyph& slot = m_recent[(hash ^ (hash >> 16)) & (kRecentGlyphs - 1)];
  if (slot.glyph && slot.codePoint == codePoint && slot.characterSize == characterSize &&
      slot.outlineBits == outline_bits && slot.flags == flags)
    return *slot.glyph;
  const Glyph& glyph = lookUpGlyph(codePoint, characterSize, bold, outlineThickness, verticalForm);
  if (&glyph != &RefusedGlyph()) slot = RecentGlyph{codePoint, characterSize, outline_bits, flags, &glyph};
  return glyph;
}

const Glyph& Font::lookUpGlyph(uint32_t codePoint, unsigned int characterSize, bool bold, float outlineThickness,
                               bool verticalForm) {
  TECORE_CHECK(m_face != nullptr);
  uint32_t index = verticalForm ? VerticalGlyphIndex(codePoint) : 0;
  if (index == 0 && m_face) index = FreeType().FT_Get_Char_Index(m_face, codePoint);
  const uint64_t key = GlyphKey(outlineThickness, bold, index);

  auto page = m_pages.find(characterSize);
  if (page == m_pages.end()) {
    if (!RoomForGlyphs(kGlyphTableBytes, characterSize)) return RefusedGlyph();
    page = m_pages.emplace(characterSize, GlyphTable{}).first;
    m_charge.Set(m_charge.Held() + kGlyphTableBytes);
  }
  GlyphTable& table = page->second;
  if (const auto found = table.find(key); found != table.end()) return found->second;
  if (!RoomForGlyphs(kGlyphRecordBytes, characterSize)) return RefusedGlyph();
  bool refused = false;
  Glyph glyph = loadGlyph(index, characterSize, bold, outlineThickness, refused);
  if (refused) return RefusedGlyph();
  // A failed load is cached too, so a missing character is not tried again.
  m_charge.Set(m_charge.Held() + kGlyphRecordBytes);
  m_refusing = false;
  return table.emplace(key, std::move(glyph)).first->second;
}

bool Font::RoomForGlyphs(uint64_t bytes, unsigned int characterSize) {
  constexpr DecodeBudget::Kind kTotal = DecodeBudget::Kind::media_total;
  if (DecodeBudget::WouldFit(kTotal, bytes)) return true;
  if (!m_refusing)
    DecodeBudget::LogRefusal(kTotal, bytes,
                             fmt::format("glyphs of size {} of font '{}'", characterSize, getFilepathFromQorRoot()));
  m_refusing = true;
  return false;
}

bool Font::hasGlyph(uint32_t codePoint) const { return m_face && FreeType().FT_Get_Char_Index(m_face, codePoint) != 0; }

Glyph Font::loadGlyph(uint32_t glyphIndex, unsigned int characterSize, bool bold, float outlineThickness,
                      bool& refused) {
  Glyph glyph;
  if (!m_face) {
    TECORE_REPORT_FAILED("m_face");
    return glyph;
  }
  if (!setCurrentSize(characterSize)) return glyph;

  FT_Int32 flags = FT_LOAD_FORCE_AUTOHINT;
  if (outlineThickness != 0.0f) flags |= FT_LOAD_NO_BITMAP;
  if (FreeType().FT_Load_Glyph(m_face, glyphIndex, flags) != 0) return glyph;

  FT_Glyph ft_glyph = nullptr;
  if (FreeType().FT_Get_Glyph(m_face->glyph, &ft_glyph) != 0) return glyph;

  const bool outline = ft_glyph->format == FT_GLYPH_FORMAT_OUTLINE;
  if (outline) {
    if (bold) FreeType().FT_Outline_Embolden(&reinterpret_cast<FT_OutlineGlyph>(ft_glyph)->outline, kOnePixel);
    if (outlineThickness != 0.0f) {
      FreeType().FT_Stroker_Set(m_stroker, static_cast<FT_Fixed>(outlineThickness * static_cast<float>(kOnePixel)),
                                FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
      FreeType().FT_Glyph_Stroke(&ft_glyph, m_stroker, 1);
    }
  }

  // A glyph that does not become a bitmap is kept without an image (never read as one).
  const bool rendered = FreeType().FT_Glyph_To_Bitmap(&ft_glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0 &&
                        ft_glyph->format == FT_GLYPH_FORMAT_BITMAP;
  FT_Bitmap* bitmap = rendered ? &reinterpret_cast<FT_BitmapGlyph>(ft_glyph)->bitmap : nullptr;
  if (bitmap && !outline && bold) FreeType().FT_Bitmap_Embolden(m_library, bitmap, kOnePixel, kOnePixel);

  // The slot's metrics from the load, before emboldening or stroking.
  const FT_Glyph_Metrics& metrics = m_face->glyph->metrics;
  glyph.advance = static_cast<float>(metrics.horiAdvance) * kFixedToPixels;
  glyph.verticalAdvance = static_cast<float>(metrics.vertAdvance) * kFixedToPixels;
  if (bold) {
    glyph.advance += 1.0f;
    glyph.verticalAdvance += 1.0f;
  }

  if (bitmap && bitmap->width >= 1 && bitmap->rows >= 1) {
    // The image in its own texture (in memory and due on the GPU), in the atlas, and the record kept for it.
    const int framed_w = static_cast<int>(bitmap->width) + 2;
    const int framed_h = static_cast<int>(bitmap->rows) + 2;
    const uint64_t wanted =
        2 * uint64_t(framed_w) * uint64_t(framed_h) + m_atlas->BytesToAdd(framed_w, framed_h) + kGlyphRecordBytes;
    if (!RoomForGlyphs(wanted, characterSize)) {
      refused = true;
      FreeType().FT_Done_Glyph(ft_glyph);
      return Glyph{};
    }
    GL::Image image = FramedImage(*bitmap);
    const int W = image.size.x;
    const int H = image.size.y;
    const float t = outlineThickness;
    const float width = static_cast<float>(W) + 2.0f * t;
    const float height = static_cast<float>(H) + 2.0f * t;

    glyph.border = 1;
    glyph.textureRect = IntRect{1, 1, W, H};
    glyph.inkRect = InkRect(image);
    glyph.bounds = FloatRect{static_cast<float>(metrics.horiBearingX) * kFixedToPixels,
                             -static_cast<float>(metrics.horiBearingY) * kFixedToPixels, width, height};
    glyph.verticalBounds = FloatRect{static_cast<float>(metrics.vertBearingX) * kFixedToPixels,
                                     static_cast<float>(metrics.vertBearingY) * kFixedToPixels, width, height};
    const GlyphAtlas::Placement placed = m_atlas->Add(image);
    glyph.atlasPage = placed.page;
    glyph.atlasCoords = FloatRect{placed.coords.x, placed.coords.y, placed.coords.z - placed.coords.x,
                                  placed.coords.w - placed.coords.y};
    glyph.texture = std::make_unique<Texture>();
    if (!glyph.texture->loadFromData(std::move(image)))
      TECORE_REPORT_FAILED("glyph.texture->loadFromData(GL::Image(R8, (W, H), alignment 1, pixelBuffer))");
    glyph.textureCoords = FloatRect{0.0f, 0.0f, 1.0f, 1.0f};
  }

  FreeType().FT_Done_Glyph(ft_glyph);
  return glyph;
}

}  // namespace qor
