// Font: the font's own vertical forms. HarfBuzz shapes one character in top-to-bottom text with the font's `vert`
// substitutions on and off; a different glyph is the font's vertical form. Used by the vertical text layout.
#include <hb.h>

#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"

namespace qor {

struct Font::VerticalForms {
  explicit VerticalForms(const std::string& bytes)
      : blob(hb_blob_create(bytes.data(), static_cast<unsigned int>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                            nullptr)),
        face(hb_face_create(blob, 0)),
        font(hb_font_create(face)),
        buffer(hb_buffer_create()) {}
  ~VerticalForms() {
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
  VerticalForms(const VerticalForms&) = delete;
  VerticalForms& operator=(const VerticalForms&) = delete;

  // The glyph the character becomes in vertical text, with the vertical substitutions on or off; 0 when the
  // shaping does not give one glyph.
  uint32_t Shape(uint32_t code_point, bool vert) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, &code_point, 1, 0, 1);
    hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    hb_buffer_guess_segment_properties(buffer);
    const hb_feature_t feature{HB_TAG('v', 'e', 'r', 't'), vert ? 1u : 0u, HB_FEATURE_GLOBAL_START,
                               HB_FEATURE_GLOBAL_END};
    hb_shape(font, buffer, &feature, 1);
    unsigned int count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    return count == 1 ? info[0].codepoint : 0;
  }

  hb_blob_t* blob;
  hb_face_t* face;
  hb_font_t* font;
  hb_buffer_t* buffer;
  std::unordered_map<uint32_t, uint32_t> glyphs;  // character -> vertical form's glyph index, 0 for none
};

void Font::VerticalFormsDeleter::operator()(VerticalForms* forms) const { std::default_delete<VerticalForms>()(forms); }

uint32_t Font::VerticalGlyphIndex(uint32_t codePoint) {
  if (!_stream || !m_face || _stream->getData().size() > std::numeric_limits<unsigned int>::max()) return 0;
  if (!_vertical_forms)
    _vertical_forms = std::unique_ptr<VerticalForms, VerticalFormsDeleter>(
        std::make_unique<VerticalForms>(_stream->getData()).release());
  VerticalForms& forms = *_vertical_forms;
  if (const auto found = forms.glyphs.find(codePoint); found != forms.glyphs.end()) return found->second;
  const uint32_t vertical = forms.Shape(codePoint, true);
  const uint32_t plain = forms.Shape(codePoint, false);
  const uint32_t index = vertical != 0 && vertical != plain ? vertical : 0;
  forms.glyphs.emplace(codePoint, index);
  return index;
}

bool Font::hasVerticalForm(uint32_t codePoint) { return VerticalGlyphIndex(codePoint) != 0; }

}  // namespace qor
