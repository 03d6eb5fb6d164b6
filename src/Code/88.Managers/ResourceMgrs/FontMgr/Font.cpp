// Font: opening the FreeType face from a memory stream, releasing it, and the face's metric queries.
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"

#include <fmt/xchar.h>

#include <atomic>
#include <bit>
#include <utility>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/FreeTypeLibrary.h"
#include "88.Managers/ResourceMgrs/FontMgr/GlyphAtlas.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"

namespace qor {

namespace {
// FreeType's 26.6 fixed-point values in pixels.
constexpr float kFixedToPixels = 0.015625f;

void LogLoadFailure(const char* reason) {
  LogOrConsole(kLogError, fmt::format("Failed to load font from memory ({})", reason));
}

// Generations count up over the whole run, from whichever thread makes the font.
uint64_t NextGeneration() {
  static std::atomic<uint64_t> next{1};
  // Relaxed order is enough: only the uniqueness of the number matters, and no other data is
  // published through it.
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// Defined here rather than in the header, where Texture is only declared: destroying or moving the
// glyph's unique_ptr needs the complete type.
Glyph::Glyph() = default;
Glyph::~Glyph() = default;
Glyph::Glyph(Glyph&&) noexcept = default;
Glyph& Glyph::operator=(Glyph&&) noexcept = default;

Font::Font() : m_generation(NextGeneration()), m_atlas(std::make_unique<GlyphAtlas>()) {}

Font::~Font() {
  // The face and the vertical forms read the stream's bytes, so both must be gone before the
  // stream is let go.
  cleanup();
  _stream.reset();
}

// Setting the handles to null makes a second call harmless. The glyph tables and the atlas are
// left alone, so glyph references handed out earlier stay valid.
void Font::cleanup() {
  _vertical_forms.reset();
  m_recent.clear();
  if (m_stroker) FreeType().FT_Stroker_Done(m_stroker);
  if (m_face) FreeType().FT_Done_Face(m_face);
  if (m_library) FreeType().FT_Done_FreeType(m_library);
  m_stroker = nullptr;
  m_face = nullptr;
  m_library = nullptr;
}

bool Font::loadFromStream(std::shared_ptr<NStream> stream) {
  if (!stream) {
    TECORE_REPORT_FAILED("stream_");
    return false;
  }
  // Comes after the null check, so a null stream leaves the current face usable; a failure from
  // here on leaves the font without a face.
  cleanup();

  // The library's own line (it did not open) is logged once, the load failure for every font.
  FT_Library library = nullptr;
  if (!FreeType().loaded || FreeType().FT_Init_FreeType(&library) != 0) {
    LogLoadFailure("failed to initialize FreeType");
    return false;
  }
  if (!library) {
    TECORE_REPORT_FAILED("library");
    return false;
  }
  // Stored at once, so the failure paths below release only the face and the stroker; the next
  // cleanup() frees the library.
  m_library = library;

  // The face reads the stream's bytes in place; `_stream` keeps them alive while it exists.
  const std::string& bytes = stream->getData();
  FT_Face face = nullptr;
  if (FreeType().FT_New_Memory_Face(m_library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                    static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
    LogLoadFailure("failed to create the font face");
    return false;
  }

  FT_Stroker stroker = nullptr;
  if (FreeType().FT_Stroker_New(m_library, &stroker) != 0) {
    LogLoadFailure("failed to create the stroker");
    FreeType().FT_Done_Face(face);
    return false;
  }

  // Characters are looked up by Unicode code point, so a face without such a character map is
  // refused.
  if (FreeType().FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    LogLoadFailure("failed to set the Unicode character set");
    FreeType().FT_Stroker_Done(stroker);
    FreeType().FT_Done_Face(face);
    return false;
  }

  if (!stroker) {
    TECORE_REPORT_FAILED("stroker");
    FreeType().FT_Done_Face(face);
    return false;
  }
  if (!face) {
    TECORE_REPORT_FAILED("face");
    FreeType().FT_Stroker_Done(stroker);
    return false;
  }

  // Set only after every step has succeeded: a non-null m_face means that the stroker and the
  // stream are there too.
  m_stroker = stroker;
  m_face = face;
  _stream = std::move(stream);
  return true;
}

std::string Font::getFilepathFromQorRoot() const { return _stream ? _stream->getFilepathFromQorRoot() : std::string(); }

// Outline 1.0 (bits 0x3F800000), bold, index 5 gives 0x3F80000080000005. An index must stay below
// 2^31, or it would run into the bold bit.
uint64_t Font::GlyphKey(float outlineThickness, bool bold, uint32_t glyphIndex) {
  return (static_cast<uint64_t>(std::bit_cast<uint32_t>(outlineThickness)) << 32) |
         (static_cast<uint64_t>(bold ? 1u : 0u) << 31) | static_cast<uint64_t>(glyphIndex);
}

size_t Font::CachedGlyphCount(unsigned int characterSize) const {
  const auto page = m_pages.find(characterSize);
  return page == m_pages.end() ? 0 : page->second.size();
}

// Needs a loaded face. The size is state of the face shared by all callers, so each query sets it
// before reading size metrics.
bool Font::setCurrentSize(unsigned int characterSize) {
  // x_ppem is 16 bits: sizes of 65536 and above never match and are set again on every call.
  if (m_face->size && m_face->size->metrics.x_ppem == characterSize) return true;
  // Width 0 tells FreeType to use the height for both.
  return FreeType().FT_Set_Pixel_Sizes(m_face, 0, characterSize) == 0;
}

CoreMath::Vector2<float> Font::getKerning(uint32_t first, uint32_t second, unsigned int characterSize) {
  if (first == 0 || second == 0 || !m_face || !FT_HAS_KERNING(m_face) || !setCurrentSize(characterSize)) return {};
  FT_Vector kerning{0, 0};
  FreeType().FT_Get_Kerning(m_face, FreeType().FT_Get_Char_Index(m_face, first),
                            FreeType().FT_Get_Char_Index(m_face, second), FT_KERNING_DEFAULT, &kerning);
  // A bitmap face gives its kerning in whole pixels already.
  if (!FT_IS_SCALABLE(m_face)) return {static_cast<float>(kerning.x), static_cast<float>(kerning.y)};
  return {static_cast<float>(kerning.x) * kFixedToPixels, static_cast<float>(kerning.y) * kFixedToPixels};
}

float Font::getLineSpacing(unsigned int characterSize) {
  if (!m_face || !setCurrentSize(characterSize)) return 0.0f;
  return static_cast<float>(m_face->size->metrics.height) * kFixedToPixels;
}

float Font::getUnderlinePosition(unsigned int characterSize) {
  if (!m_face || !setCurrentSize(characterSize)) return 0.0f;
  // A bitmap face has no scalable underline metrics, so the position is a share of the size: 30
  // gives 3 pixels.
  if (!FT_IS_SCALABLE(m_face)) return static_cast<float>(characterSize) / 10.0f;
  // FreeType counts upwards from the baseline in font units; the minus sign makes a position below
  // it positive. With 1000 units per em at size 20, -200 scales to -256 in 26.6, which gives 4
  // pixels.
  return -static_cast<float>(FreeType().FT_MulFix(m_face->underline_position, m_face->size->metrics.y_scale)) *
         kFixedToPixels;
}

float Font::getUnderlineThickness(unsigned int characterSize) {
  if (!m_face || !setCurrentSize(characterSize)) return 0.0f;
  if (!FT_IS_SCALABLE(m_face)) return static_cast<float>(characterSize) / 14.0f;
  // In the same face at size 20, a thickness of 50 units scales to 64, which is 1 pixel.
  return static_cast<float>(FreeType().FT_MulFix(m_face->underline_thickness, m_face->size->metrics.y_scale)) *
         kFixedToPixels;
}

bool Font::getFontSupportsVertical() const {
  if (!m_face) {
    TECORE_REPORT_FAILED("m_face");
    return false;
  }
  return FT_HAS_VERTICAL(m_face);
}

}  // namespace qor
