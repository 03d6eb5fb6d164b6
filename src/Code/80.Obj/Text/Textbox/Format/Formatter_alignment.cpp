// Line alignment: every glyph face goes back to its laid-out place, then each line moves by its offset (left,
// middle or right; top, middle or bottom in vertical text) and the ruby boxes of the line move with it.
#include <cmath>

#include "80.Obj/Text/Face/Face.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"

namespace qor {
namespace {

// The face's laid-out place (base position plus the glyph's bounds corner) moved by the offset.
CoreMath::Vector2<float> LaidOutPosition(const NFace& face, bool vertical, const CoreMath::Vector2<float>& offset) {
  const CFaceBuffer& buffer = face.GetBuffer();
  const Glyph& glyph = buffer.getGlyph();
  const FloatRect& placement = vertical ? glyph.verticalBounds : glyph.bounds;
  const CoreMath::Vector2<float>& base = buffer.getBasePos();
  return {std::floor(placement.left + base.x + offset.x), std::floor(placement.top + base.y + offset.y)};
}

NFace& FirstVisible(const sTextbox::Line& line) {
  for (const std::shared_ptr<NFace>& face : line)
    if (face->GetBuffer().IsVisibleChar()) return *face;
  return *line.front();
}

NFace& LastVisible(const sTextbox::Line& line) {
  for (auto face = line.rbegin(); face != line.rend(); ++face)
    if ((*face)->GetBuffer().IsVisibleChar()) return **face;
  return *line.back();
}

}  // namespace

void applyLineAlignment(NTextbox& textbox, int alignment) {
  const sTextbox& state = textbox.GetState();
  const bool vertical = state.textVertical;
  // Line by line: its faces go back to their laid-out places, then move by the line's offset, which depends on
  // this line's faces only.
  int index = 0;
  for (const sTextbox::Line& line : state.lines) {
    if (line.empty()) continue;
    for (const std::shared_ptr<NFace>& face : line)
      face->GetTransform().SetPositionXY(LaidOutPosition(*face, vertical, {0.0f, 0.0f}));
    const CoreMath::Vector2<float> offset = get_line_offset(textbox, alignment, line);
    for (const std::shared_ptr<NFace>& face : line) {
      CTransform& transform = face->GetTransform();
      if (offset.x != 0.0f || offset.y != 0.0f) {
        const CoreMath::Vector2<float> at = transform.GetPositionXY();
        transform.SetPositionXY({at.x + offset.x, at.y + offset.y});
      }
      if (!state.rubyTexts.empty()) {
        if (const auto ruby = state.rubyTexts.find(index); ruby != state.rubyTexts.end() && ruby->second.ruby_textbox) {
          for (const sTextbox::Line& ruby_line : ruby->second.ruby_textbox->GetState().lines)
            for (const std::shared_ptr<NFace>& ruby_face : ruby_line)
              ruby_face->GetTransform().SetPositionXY(LaidOutPosition(*ruby_face, vertical, offset));
        }
      }
      ++index;
    }
  }
}

CoreMath::Vector2<float> get_line_offset(NTextbox& textbox, int alignment, const sTextbox::Line& line) {
  if (line.empty()) return {0.0f, 0.0f};
  const sTextbox& state = textbox.GetState();
  NFace& first = FirstVisible(line);
  NFace& last = LastVisible(line);
  const CoreMath::Vector2<float> f = first.GetTransform().GetPositionXY();
  const CoreMath::Vector2<float> l = last.GetTransform().GetPositionXY();
  const Glyph& last_glyph = last.GetBuffer().getGlyph();
  const auto w = static_cast<float>(last_glyph.textureRect.width);
  const auto h = static_cast<float>(last_glyph.textureRect.height);
  const auto s = static_cast<float>(last.GetBuffer().getCharacterSize());
  // Half the box in whole pixels (an odd size rounds down).
  const int half_width_px = state.width / 2;
  const int half_height_px = state.height / 2;
  const auto half_width = static_cast<float>(half_width_px);
  const auto half_height = static_cast<float>(half_height_px);

  CoreMath::Vector2<float> offset;
  if (!state.textVertical) {
    switch (alignment) {
      case 0:
        offset = {static_cast<float>(first.GetBuffer().getAutoIndentOffset()) - f.x, 0.0f};
        break;
      case 1:
        offset = {half_width - ((l.x - f.x) + w) * 0.5f, 0.0f};
        break;
      case 2:
        offset = {static_cast<float>(state.width) - (w + l.x), 0.0f};
        break;
      default:
        TECORE_REPORT_FAILED("false");
        return {0.0f, 0.0f};
    }
  } else {
    switch (alignment) {
      case 0:
        offset = {0.0f, -f.y};
        break;
      case 1:
        offset = {0.0f, half_height - ((l.y - f.y) + h * 0.5f) * 0.5f};
        break;
      case 2:
        offset = {0.0f, static_cast<float>(state.height) - (s + l.y)};
        break;
      default:
        TECORE_REPORT_FAILED("false");
        return {0.0f, 0.0f};
    }
  }
  return {std::floor(offset.x), std::floor(offset.y)};
}

}  // namespace qor
