// Font: the font's own vertical forms. HarfBuzz shapes one character in top-to-bottom text with the font's `vert`
// substitutions on and off; a different glyph of the character's ink size is the font's vertical form, unless the
// font has the character's Unicode vertical presentation form and the substitution is another glyph. Used by the
// vertical text layout.
#include <fmt/format.h>
#include <hb.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "80.Obj/Text/Textbox/Format/VerticalText.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "88.Managers/ResourceMgrs/FontMgr/FreeTypeLibrary.h"
#include "90.Utility/Platform/LateLibrary.h"

namespace qor {

namespace {

#define CORVANE_HARFBUZZ_FUNCTIONS(X)   \
  X(hb_blob_create)                     \
  X(hb_blob_destroy)                    \
  X(hb_buffer_add_utf32)                \
  X(hb_buffer_clear_contents)           \
  X(hb_buffer_create)                   \
  X(hb_buffer_destroy)                  \
  X(hb_buffer_get_glyph_infos)          \
  X(hb_buffer_guess_segment_properties) \
  X(hb_buffer_set_direction)            \
  X(hb_face_create)                     \
  X(hb_face_destroy)                    \
  X(hb_font_create)                     \
  X(hb_font_destroy)                    \
  X(hb_shape)

// HarfBuzz (and the libraries it needs) is opened at the first vertical text rather than linked.
CORVANE_LATE_FUNCTION_TABLE(HarfBuzzFunctions, CORVANE_HARFBUZZ_FUNCTIONS)

// Opened once (any thread); without it no font has vertical forms, which is logged once.
const HarfBuzzFunctions& HarfBuzz() {
  return LateFunctions<HarfBuzzFunctions>(CORVANE_HARFBUZZ_SONAME, "vertical forms of the fonts cannot be used");
}

}  // namespace

struct Font::VerticalForms {
  explicit VerticalForms(const std::string& bytes)
      : blob(HarfBuzz().hb_blob_create(bytes.data(), static_cast<unsigned int>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                       nullptr, nullptr)),
        face(HarfBuzz().hb_face_create(blob, 0)),
        font(HarfBuzz().hb_font_create(face)),
        buffer(HarfBuzz().hb_buffer_create()) {}
  ~VerticalForms() {
    HarfBuzz().hb_buffer_destroy(buffer);
    HarfBuzz().hb_font_destroy(font);
    HarfBuzz().hb_face_destroy(face);
    HarfBuzz().hb_blob_destroy(blob);
  }
  VerticalForms(const VerticalForms&) = delete;
  VerticalForms& operator=(const VerticalForms&) = delete;

  // The glyph the character becomes in vertical text, with the vertical substitutions on or off; 0 when the
  // shaping does not give one glyph.
  uint32_t Shape(uint32_t code_point, bool vert) {
    HarfBuzz().hb_buffer_clear_contents(buffer);
    HarfBuzz().hb_buffer_add_utf32(buffer, &code_point, 1, 0, 1);
    HarfBuzz().hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    HarfBuzz().hb_buffer_guess_segment_properties(buffer);
    const hb_feature_t feature{HB_TAG('v', 'e', 'r', 't'), vert ? 1u : 0u, HB_FEATURE_GLOBAL_START,
                               HB_FEATURE_GLOBAL_END};
    HarfBuzz().hb_shape(font, buffer, &feature, 1);
    unsigned int count = 0;
    const hb_glyph_info_t* info = HarfBuzz().hb_buffer_get_glyph_infos(buffer, &count);
    return count == 1 ? info[0].codepoint : 0;
  }

  hb_blob_t* blob;
  hb_face_t* face;
  hb_font_t* font;
  hb_buffer_t* buffer;
  std::unordered_map<uint32_t, uint32_t> glyphs;  // character -> vertical form's glyph index, 0 for none
};

void Font::VerticalFormsDeleter::operator()(VerticalForms* forms) const { std::default_delete<VerticalForms>()(forms); }

namespace {

// The ink box (width, height) of a glyph's outline in font units; none for a glyph that is no outline (a bitmap
// font's), and (0, 0) for one without ink.
std::optional<std::pair<double, double>> InkSize(FT_Face face, uint32_t glyph_index) {
  if (FreeType().FT_Load_Glyph(face, glyph_index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
    return std::nullopt;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
  if (face->glyph->outline.n_points == 0) return std::pair{0.0, 0.0};
  FT_BBox box{};
  if (FreeType().FT_Outline_Get_BBox(&face->glyph->outline, &box) != 0) return std::nullopt;
  return std::pair{static_cast<double>(box.xMax - box.xMin), static_cast<double>(box.yMax - box.yMin)};
}

// A vertical form is the character set for a column: moved (a comma, small kana) or turned a quarter (brackets,
// dashes, the long-vowel mark), or redrawn at its size (squared words). Its ink keeps the character's size, upright
// or turned, within a fifth of the em. A font whose substitutions point at glyphs of another size (Debian's
// DroidSansFallbackFull gives "、" the glyph of an ideograph) has no usable vertical form of that character.
bool KeepsInkSize(FT_Face face, uint32_t plain, uint32_t vertical) {
  const std::optional<std::pair<double, double>> a = InkSize(face, plain);
  const std::optional<std::pair<double, double>> b = InkSize(face, vertical);
  if (!a || !b) return true;  // nothing to compare: the font's word is taken
  const double tolerance = 0.2 * static_cast<double>(face->units_per_EM > 0 ? face->units_per_EM : 1000);
  const auto near = [tolerance](double x, double y) { return std::abs(x - y) <= tolerance; };
  return (near(a->first, b->first) && near(a->second, b->second)) ||
         (near(a->first, b->second) && near(a->second, b->first));
}

// The glyph of the character's Unicode vertical presentation form (U+FE18 for "〗"), 0 when it has none or the font
// lacks it.
uint32_t PresentationFormGlyph(FT_Face face, uint32_t code_point) {
  // A wchar_t holds a whole code point here (32 bits): its sign bit is never set.
  // NOLINTNEXTLINE(bugprone-signed-char-misuse)
  const auto form = static_cast<uint32_t>(toVerticalForm(static_cast<wchar_t>(code_point)));
  return form != code_point ? FreeType().FT_Get_Char_Index(face, form) : 0;
}

// A substitution is the vertical form when it keeps the character's ink size and, where the font has the character's
// presentation form, is that very glyph: the size alone does not tell a turned bracket from a damaged substitution of
// its size turned (DroidSansFallbackFull gives "〗" the top half of an ideograph, 227 x 103 units against the
// bracket's 85 x 223, where its "︘" is 223 x 85).
bool IsVerticalForm(FT_Face face, uint32_t code_point, uint32_t plain, uint32_t vertical) {
  if (vertical == 0 || vertical == plain || !KeepsInkSize(face, plain, vertical)) return false;
  const uint32_t presentation = PresentationFormGlyph(face, code_point);
  return presentation == 0 || presentation == vertical;
}

}  // namespace

uint32_t Font::VerticalGlyphIndex(uint32_t codePoint) {
  if (!_stream || !m_face || _stream->getData().size() > std::numeric_limits<unsigned int>::max() || !HarfBuzz().loaded)
    return 0;
  if (!_vertical_forms)
    _vertical_forms = std::unique_ptr<VerticalForms, VerticalFormsDeleter>(
        std::make_unique<VerticalForms>(_stream->getData()).release());
  VerticalForms& forms = *_vertical_forms;
  if (const auto found = forms.glyphs.find(codePoint); found != forms.glyphs.end()) return found->second;
  const uint32_t vertical = forms.Shape(codePoint, true);
  const uint32_t plain = forms.Shape(codePoint, false);
  const uint32_t index = IsVerticalForm(m_face, codePoint, plain, vertical) ? vertical : 0;
  forms.glyphs.emplace(codePoint, index);
  return index;
}

bool Font::hasVerticalForm(uint32_t codePoint) { return VerticalGlyphIndex(codePoint) != 0; }

}  // namespace qor
