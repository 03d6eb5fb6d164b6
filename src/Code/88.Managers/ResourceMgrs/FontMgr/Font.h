// Font: one font file opened through FreeType from a memory stream, with its stroker and the cache of the
// glyphs the text code asked for (per character size and glyph key), and the font's own vertical forms; Glyph:
// one rasterised glyph with its metrics and 8-bit image. Pooled by CFontMgr; read by the text layout and the glyph draw
// records.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "90.Utility/Math/Vector.h"
#include "Common.h"

// FreeType's handle types, declared here so that FreeType's headers stay inside the font's sources.
struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_StrokerRec_;

class NStream;

namespace qor {

template <class T>
struct Rect {
  T left = 0;
  T top = 0;
  T width = 0;
  T height = 0;
  bool operator==(const Rect&) const = default;
};
using FloatRect = Rect<float>;
using IntRect = Rect<int>;

class Texture;
class GlyphAtlas;

class Glyph {
 public:
  Glyph();
  ~Glyph();
  Glyph(Glyph&&) noexcept;
  Glyph& operator=(Glyph&&) noexcept;
  Glyph(const Glyph&) = delete;
  Glyph& operator=(const Glyph&) = delete;

  // 1 when the glyph has an image: the width of the empty frame around it.
  int border = 0;
  float advance = 0.0f;
  float verticalAdvance = 0.0f;
  // Placement of the image for horizontal and for vertical text.
  FloatRect bounds;
  FloatRect verticalBounds;
  // The single-channel (R8) image, top row first as the glyph quad maps it (v = 0 at the glyph's top);
  // empty for a glyph without one (a space, a failed load).
  std::unique_ptr<Texture> texture;
  // (1, 1, image width, image height); zero without an image.
  IntRect textureRect;
  // (0, 0, 1, 1) with an image: the quad maps the whole texture.
  FloatRect textureCoords;
  // The texels of the image that are not clear, in its own texels (left, top, width, height); zero size when
  // every texel is clear or there is no image.
  IntRect inkRect;
  // The same image in the font's atlas: its page (-1: not there) and its texture coordinates on it.
  int atlasPage = -1;
  FloatRect atlasCoords;
};

class Font {
 public:
  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Opens the face over the stream's bytes (the font keeps the stream while the face lives); false with a log
  // line when FreeType refuses it. Cached glyphs of an earlier face stay.
  bool loadFromStream(std::shared_ptr<NStream> stream);

  // The cached glyph, rasterised on first request; stays valid as long as the font. Needs a loaded face.
  const Glyph& getGlyph(uint32_t codePoint, unsigned int characterSize, bool bold, float outlineThickness);
  // The same, with verticalForm: the font's own vertical form of the character where it has one (see
  // hasVerticalForm), else its usual glyph.
  const Glyph& getGlyph(uint32_t codePoint, unsigned int characterSize, bool bold, float outlineThickness,
                        bool verticalForm);
  // The pages every glyph image of this font is also packed into, for drawing whole pages of text at once.
  GlyphAtlas& getAtlas() { return *m_atlas; }
  // True when the font has a glyph of its own for the character (not its missing-glyph box).
  bool hasGlyph(uint32_t codePoint) const;
  // True when the font's vertical substitutions (its `vert` feature) give the character another glyph in
  // vertical text, one whose ink keeps the character's size (upright or turned a quarter) and, where the font has
  // the character's Unicode vertical presentation form, is that form's glyph: a substitution that points at a glyph
  // of another size, or at another glyph than the font's own presentation form, is a damaged table and counts as
  // none (the layout then takes the presentation form). Asked once per character; the answer is kept.
  bool hasVerticalForm(uint32_t codePoint);
  CoreMath::Vector2<float> getKerning(uint32_t first, uint32_t second, unsigned int characterSize);
  float getLineSpacing(unsigned int characterSize);
  float getUnderlinePosition(unsigned int characterSize);
  float getUnderlineThickness(unsigned int characterSize);
  bool getFontSupportsVertical() const;

  // A number no other font has had in this run, freed ones included: whoever keeps a glyph's or the atlas's
  // address between frames keeps this beside it, since a font made after this one is freed may put its records
  // at the same addresses. A font whose glyph records or atlas pages are ever dropped takes a new one then.
  uint64_t Generation() const { return m_generation; }

  // The project path (UTF-8, from "/") of the stream the face reads; empty before a load.
  std::string getFilepathFromQorRoot() const;

  // Bits 63-32: the outline thickness's float bits; bit 31: bold; bits 30-0: the glyph index.
  static uint64_t GlyphKey(float outlineThickness, bool bold, uint32_t glyphIndex);
  // Cached glyphs of one character size (tests and reports).
  size_t CachedGlyphCount(unsigned int characterSize) const;

 private:
  using GlyphTable = std::unordered_map<uint64_t, Glyph>;

  // One remembered answer of getGlyph, keyed by everything the answer depends on; text asks for the same few
  // characters thousands of times, and this spares it the character map and the two table look-ups.
  struct RecentGlyph {
    uint32_t codePoint = 0;
    unsigned int characterSize = 0;
    uint32_t outlineBits = 0;
    // Bit 0: bold, bit 1: vertical form.
    uint32_t flags = 0;
    const Glyph* glyph = nullptr;
  };
  static constexpr size_t kRecentGlyphs = 2048;
  const Glyph& lookUpGlyph(uint32_t codePoint, unsigned int characterSize, bool bold, float outlineThickness,
                           bool verticalForm);

  // HarfBuzz's view of the font, made at the first vertical question (its own source keeps HarfBuzz's headers).
  struct VerticalForms;
  struct VerticalFormsDeleter {
    void operator()(VerticalForms* forms) const;
  };

  bool setCurrentSize(unsigned int characterSize);
  // `refused` is set when the glyph's image would pass the media total (the glyph then is empty and not kept).
  Glyph loadGlyph(uint32_t glyphIndex, unsigned int characterSize, bool bold, float outlineThickness, bool& refused);
  // Whether `bytes` more for glyphs of that size stay within the media total; the first refusal after a glyph was
  // kept logs the total's line.
  bool RoomForGlyphs(uint64_t bytes, unsigned int characterSize);
  // The glyph index of the character's vertical form; 0 when the font has none.
  uint32_t VerticalGlyphIndex(uint32_t codePoint);
  // Releases stroker, face and library, in that order.
  void cleanup();

  FT_LibraryRec_* m_library = nullptr;
  FT_FaceRec_* m_face = nullptr;
  FT_StrokerRec_* m_stroker = nullptr;
  std::unordered_map<unsigned int, GlyphTable> m_pages;
  // The glyph records and tables of every size, counted against the media total (their images count in their
  // textures and the atlas).
  DecodeBudget::Charge m_charge{DecodeBudget::Kind::media_total};
  bool m_refusing = false;
  // Slots by a hash of the key; emptied with the face, whose character map the answers came from.
  std::vector<RecentGlyph> m_recent;
  uint64_t m_generation;
  std::unique_ptr<GlyphAtlas> m_atlas;
  std::shared_ptr<NStream> _stream;
  // Reads the stream's bytes, so it goes first.
  std::unique_ptr<VerticalForms, VerticalFormsDeleter> _vertical_forms;
};

}  // namespace qor
