// CFaceBuffer: one character of text with its font, size, style and colours, drawn as its glyph's quad (the fill)
// and the outlined glyph's quad shifted by the shadow offset (the shadow). Geometry is looked up lazily after a
// change of character, font, size, style or outline. Held by glyph faces and, as the style template of new
// glyphs, by the text box state and the markup parser.
#pragma once

#include <cstdint>
#include <glm/fwd.hpp>
#include <memory>

#include "90.Utility/Math/Colour.h"
#include "90.Utility/Math/Vector.h"

namespace qor {

class CComponentContainer;
class CFaceBufferImpl;
class Font;
class Glyph;

// The text style bits; only bold changes the glyph, the others are kept with it.
enum FaceStyle : int32_t {
  Regular = 0,
  Bold = 1,
  Italic = 2,
  Underlined = 4,
  StrikeThrough = 8,
};

class CFaceBuffer {
 public:
  CFaceBuffer();
  ~CFaceBuffer();
  // Copies share the font and the quads.
  CFaceBuffer(const CFaceBuffer&);
  CFaceBuffer& operator=(const CFaceBuffer&);

  wchar_t getChar() const { return _char; }
  const CoreMath::Vector2<float>& getBasePos() const { return _base_pos; }
  // The font is shared, so a glyph's face never outlives the glyph records it points at.
  const std::shared_ptr<Font>& getFont() const { return _font; }
  int32_t getCharacterSize() const { return _char_size; }
  int32_t getStyle() const { return _style; }
  const CoreMath::Colour& getFillColor() const { return _fill_colour; }
  const CoreMath::Vector2<int>& getShadowOffset() const { return _shadow_offset; }
  const CoreMath::Colour& getOutlineColor() const { return _outline_colour; }
  float getOutlineThickness() const { return _outline_thickness; }
  int32_t getAutoIndentOffset() const { return _auto_indent_offset; }
  // Drawn with the font's own vertical form of the character (vertical text).
  bool isVerticalForm() const { return _vertical_form; }

  // These mark the geometry for a rebuild when the value changes.
  void setChar(wchar_t c);
  void setFont(std::shared_ptr<Font> font);
  // 0 and below are refused with a log line; the old size stays. A size beyond MaxCharSize is taken as that, with
  // a log line.
  void setCharSize(int32_t size);
  // The largest character size: its glyph, outline and the parts beyond the em square fit the largest texture the
  // context takes twice over, and it is never above 2048 (taller than a 4K screen's half).
  static int32_t MaxCharSize();
  void setVerticalForm(bool vertical_form);
  void setTextStyle(int32_t style);
  void setOutlineThickness(float thickness);
  // These change nothing of the geometry.
  void setFillColor(const CoreMath::Colour& colour);
  void setOutlineColor(const CoreMath::Colour& colour);
  void setShadowOffset(const CoreMath::Vector2<int>& offset);
  void setBasePos(const CoreMath::Vector2<float>& position);
  void setAutoIndentOffset(int32_t offset);

  // The font's glyph of the character (or of its vertical form) at this size and weight (no outline); the empty
  // glyph for character 0 or without a font.
  const Glyph& getGlyph() const;
  // False for character 0, tab and line feed: they are never drawn.
  bool IsVisibleChar() const;
  // Looks the glyphs and shared quads up again when something they depend on changed.
  void ensureGeometryUpdate();

  // The glyph in the fill colour, its alpha scaled by alpha_factor (0 to 1); the state's CMask masks it.
  void Render(const CComponentContainer& parent_state, const glm::mat4& matrix, float alpha_factor);
  // The outlined glyph in the outline colour, moved by the shadow offset in the glyph's own space; only with an
  // outline thickness above 0.
  void RenderShadow(const CComponentContainer& parent_state, const glm::mat4& matrix, float alpha_factor);

  // The glyphs of the fill and of the outlined shadow as the last geometry update found them (null before one; the
  // outline glyph is only current while the outline thickness is above 0).
  const Glyph* getFillGlyph() const { return _fill_glyph; }
  const Glyph* getOutlineGlyph() const { return _outline_glyph; }

  // True until the geometry is next rebuilt (checks).
  bool IsGeometryDirty() const { return _dirty; }

  // Counts a change to what glyph faces draw in the buffer manager's stamp (CBufferMgr::FaceChanges): every
  // change to a buffer's character, font, size, style, colours, outline or shadow offset (copies too), and what
  // faces report of their place and read fade. Without a buffer manager nothing draws, so nothing is counted.
  static void NoteDrawnChange();

 private:
  void renderImpl(const CComponentContainer& parent_state, const glm::mat4& matrix, float alpha_factor, bool shadow);

  wchar_t _char = 0;
  CoreMath::Vector2<float> _base_pos;
  std::shared_ptr<Font> _font;
  int32_t _char_size = 0;
  int32_t _style = FaceStyle::Regular;
  CoreMath::Colour _fill_colour = CoreMath::Colour::White;
  CoreMath::Vector2<int> _shadow_offset;
  CoreMath::Colour _outline_colour = CoreMath::Colour::Black;
  float _outline_thickness = 0.0f;
  bool _dirty = false;
  bool _vertical_form = false;
  int32_t _auto_indent_offset = 0;
  std::shared_ptr<CFaceBufferImpl> _fill_quad;
  std::shared_ptr<CFaceBufferImpl> _outline_quad;
  const Glyph* _fill_glyph = nullptr;
  const Glyph* _outline_glyph = nullptr;
  // Copying a buffer (into another face, over a face's buffer) is a change.
  struct CopyIsChange {
    CopyIsChange() = default;
    CopyIsChange(const CopyIsChange&) { NoteDrawnChange(); }
    CopyIsChange& operator=(const CopyIsChange&) {
      NoteDrawnChange();
      return *this;
    }
    ~CopyIsChange() = default;
  };
  CopyIsChange _copy_is_change;
};

}  // namespace qor
