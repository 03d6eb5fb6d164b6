// CFaceBuffer: the style setters, the lazy glyph and quad look-up and the fill and shadow draws.
#include "81.Components/Buffers/FaceBuffer/FaceBuffer.h"

#include <fmt/format.h>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/FaceBuffer/FaceBufferImpl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"

namespace qor {
namespace {

// Every field zero and no image: what character 0 and a buffer without a font measure as.
const Glyph& EmptyGlyph() {
  // A function static lives to the end of the program, so callers may keep the reference.
  static const Glyph empty;
  return empty;
}

// Without the manager the quad is not shared: each call builds one that belongs to its caller
// alone.
std::shared_ptr<CFaceBufferImpl> SharedQuad(const Glyph& glyph, int thickness) {
  if (CBufferMgr::Exists()) return CBufferMgr::GetInstance().GetFaceBufferImpl(glyph, thickness);
  return std::make_shared<CFaceBufferImpl>(glyph, thickness);
}

}  // namespace

CFaceBuffer::CFaceBuffer() = default;
CFaceBuffer::~CFaceBuffer() = default;
CFaceBuffer::CFaceBuffer(const CFaceBuffer&) = default;
CFaceBuffer& CFaceBuffer::operator=(const CFaceBuffer&) = default;

// Without a manager there is no count to raise, and the change goes unrecorded.
void CFaceBuffer::NoteDrawnChange() {
  if (CBufferMgr::Exists()) CBufferMgr::GetInstance().NoteFaceChange();
}

// Like the other setters, returns early on an equal value, so that setting the same style again
// neither rebuilds the glyph nor makes unchanged text count as changed. A real change sets _dirty,
// and the look-up waits for the next draw.
void CFaceBuffer::setChar(wchar_t c) {
  if (c == _char) return;
  _char = c;
  _dirty = true;
  NoteDrawnChange();
}

// Marking the buffer dirty makes the next draw replace the fill glyph taken from the previous font
// before using it.
void CFaceBuffer::setFont(std::shared_ptr<Font> font) {
  if (font == _font) return;
  _font = std::move(font);
  _dirty = true;
  NoteDrawnChange();
}

// A size of 0 or less is logged and the old size stays. Too large a size is cut down before the
// comparison, so asking for it again logs once more but changes nothing.
void CFaceBuffer::setCharSize(int32_t size) {
  // A glyph has no size at 0 and below (FreeType takes the size unsigned).
  if (size <= 0) {
    LogOrConsole(kLogError, fmt::format("invalid char size: {}", size));
    return;
  }
  if (const int32_t largest = MaxCharSize(); size > largest) {
    LogOrConsole(kLogError,
                 fmt::format("char size {} is larger than a glyph texture takes; {} is used", size, largest));
    size = largest;
  }
  if (size == _char_size) return;
  _char_size = size;
  _dirty = true;
  NoteDrawnChange();
}

// Half the largest texture side, capped at 2048: a side of 2048 gives 1024, and a side of 8192
// gives 2048 rather than 4096.
int32_t CFaceBuffer::MaxCharSize() {
  constexpr int32_t kLargestCharSize = 2048;
  return std::min(kLargestCharSize, CTextureMgr::MaxTextureSide() / 2);
}

void CFaceBuffer::setVerticalForm(bool vertical_form) {
  if (vertical_form == _vertical_form) return;
  _vertical_form = vertical_form;
  _dirty = true;
  NoteDrawnChange();
}

void CFaceBuffer::setTextStyle(int32_t style) {
  if (style == _style) return;
  _style = style;
  _dirty = true;
  NoteDrawnChange();
}

// Compared exactly, with no tolerance. The thickness picks another outline glyph and quad, so the
// geometry has to be looked up again.
void CFaceBuffer::setOutlineThickness(float thickness) {
  if (thickness == _outline_thickness) return;
  _outline_thickness = thickness;
  _dirty = true;
  NoteDrawnChange();
}

// Colours are read at draw time in renderImpl, so a change is counted but leaves _dirty alone:
// glyph and quad stay valid.
void CFaceBuffer::setFillColor(const CoreMath::Colour& colour) {
  if (colour == _fill_colour) return;
  _fill_colour = colour;
  NoteDrawnChange();
}

void CFaceBuffer::setOutlineColor(const CoreMath::Colour& colour) {
  if (colour == _outline_colour) return;
  _outline_colour = colour;
  NoteDrawnChange();
}

// Applied as a translation in RenderShadow, so no glyph has to be looked up again.
void CFaceBuffer::setShadowOffset(const CoreMath::Vector2<int>& offset) {
  if (offset == _shadow_offset) return;
  _shadow_offset = offset;
  NoteDrawnChange();
}

// Neither marks the buffer dirty nor counts as a change: the draws below take their place from the
// matrix they are given.
void CFaceBuffer::setBasePos(const CoreMath::Vector2<float>& position) { _base_pos = position; }

void CFaceBuffer::setAutoIndentOffset(int32_t offset) { _auto_indent_offset = offset; }

// Asks the font directly, with outline thickness 0, instead of using _fill_glyph, so the measure
// is right even while a style change still waits for the next draw.
const Glyph& CFaceBuffer::getGlyph() const {
  if (!_font) {
    TECORE_REPORT_FAILED("font");
    return EmptyGlyph();
  }
  if (_char == 0) return EmptyGlyph();
  return _font->getGlyph(static_cast<uint32_t>(_char), static_cast<unsigned int>(_char_size),
                         (_style & FaceStyle::Bold) != 0, 0.0f, _vertical_form);
}

// Tab and newline can still be measured through getGlyph but are never drawn.
bool CFaceBuffer::IsVisibleChar() const { return _char != 0 && _char != L'\t' && _char != L'\n'; }

// Does the look-ups that the setters put off. With no font or with character 0 it returns before
// clearing _dirty, so the work stays pending.
void CFaceBuffer::ensureGeometryUpdate() {
  if (!_font) {
    TECORE_REPORT_FAILED("_font");
    return;
  }
  if (!_dirty || _char == 0) return;
  _dirty = false;
  const bool bold = (_style & FaceStyle::Bold) != 0;
  // wchar_t is 32 bits here, so the cast keeps every bit (the check takes any signed character type for a
  // signed char, whose sign extension it warns of).
  const auto code_point = static_cast<uint32_t>(_char);  // NOLINT(bugprone-signed-char-misuse)
  const auto size = static_cast<unsigned int>(_char_size);

  _fill_glyph = &_font->getGlyph(code_point, size, bold, 0.0f, _vertical_form);
  _fill_quad = SharedQuad(*_fill_glyph, 0);
  // Without an outline the earlier outline glyph and quad stay, never drawn.
  if (_outline_thickness != 0.0f) {
    _outline_glyph = &_font->getGlyph(code_point, size, bold, _outline_thickness, _vertical_form);
    // The quad's thickness is cut to a whole number while the glyph keeps the fraction: 2.75 asks
    // for quad thickness 2. renderImpl passes on the same cut value.
    _outline_quad = SharedQuad(*_outline_glyph, static_cast<int>(_outline_thickness));
  }
}

// The font is tested first, so a buffer without one is skipped quietly and never reaches the
// failure report in ensureGeometryUpdate.
void CFaceBuffer::Render(const CComponentContainer& parent_state, const glm::mat4& matrix, float alpha_factor) {
  if (!IsVisibleChar() || !_font) return;
  ensureGeometryUpdate();
  renderImpl(parent_state, matrix, alpha_factor, false);
}

// The shadow is the outline glyph drawn at an offset, so without a positive thickness there is
// none. A caller wanting it behind the fill must call this before Render.
void CFaceBuffer::RenderShadow(const CComponentContainer& parent_state, const glm::mat4& matrix, float alpha_factor) {
  if (!IsVisibleChar() || !_font || _outline_thickness <= 0.0f) return;
  ensureGeometryUpdate();
  // The translation is applied before the matrix, so the offset is in the text's own units: under
  // a matrix that scales by 2, an offset of 3 moves the shadow by 6.
  const glm::mat4 moved =
      glm::translate(matrix, glm::vec3(static_cast<float>(_shadow_offset.x), static_cast<float>(_shadow_offset.y), 0));
  renderImpl(parent_state, moved, alpha_factor, true);
}

void CFaceBuffer::renderImpl(const CComponentContainer& parent_state, const glm::mat4& matrix, float alpha_factor,
                             bool shadow) {
  if (alpha_factor == 0.0f) return;
  const CFaceBufferImpl* quad = shadow ? _outline_quad.get() : _fill_quad.get();
  // A quad is null until ensureGeometryUpdate has first made it.
  if (!quad) return;
  CoreMath::Colour colour = shadow ? _outline_colour : _fill_colour;
  // Scales a local copy, so the stored colour does not fade further with each draw: alpha 200 with
  // a factor of 0.5 is drawn as 100.
  colour.a *= alpha_factor;
  quad->Render(parent_state, shadow ? _outline_glyph : _fill_glyph, matrix, colour,
               shadow ? static_cast<int>(_outline_thickness) : 0);
}

}  // namespace qor
