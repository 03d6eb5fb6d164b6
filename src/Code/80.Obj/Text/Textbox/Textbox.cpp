// NTextbox: construction, the next-letter position, and the text and alignment setters the layout uses.
#include "80.Obj/Text/Textbox/Textbox.h"

#include "80.Obj/Text/Face/Face.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"

namespace qor {

NTextbox::NTextbox(NType ntype, const tstring& name) : StateObj<sTextbox>(ntype, name) {}

NTextbox::NextLetter NTextbox::GetNextLetterPosition() {
  sTextbox& state = GetState();
  const int line_size = state.getTextLineSize();
  const auto width = static_cast<float>(state.width);
  const std::vector<sTextbox::Line>& lines = state.lines;
  const int n = static_cast<int>(lines.size());
  const bool vertical = state.textVertical;

  NextLetter next;
  next.position = vertical ? CoreMath::Vector2<float>{width - static_cast<float>(line_size), 0.0f}
                           : CoreMath::Vector2<float>{0.0f, static_cast<float>(line_size)};
  if (n == 0) return next;

  if (!lines.back().empty()) {
    NFace& letter = *lines.back().back();
    const CFaceBuffer& buffer = letter.GetBuffer();
    const CoreMath::Vector2<float>& base = buffer.getBasePos();
    const Glyph& glyph = buffer.getGlyph();
    next.letter = &letter;
    if (!vertical) {
      next.position = {base.x + glyph.advance, base.y};
    } else {
      // The pen moves on as the vertical layout moved it after this letter: by the horizontal advance after a
      // letter set sideways, by the vertical advance after an upright one.
      const bool sideways = letter.GetTransform().GetRotation().z != 0.0f;
      next.position = {width - static_cast<float>(n * line_size),
                       base.y + (sideways ? glyph.advance : glyph.verticalAdvance)};
    }
    return next;
  }

  if (n < 2) return next;
  for (int index = n - 2; index >= 0; --index) {
    if (lines[static_cast<size_t>(index)].empty()) continue;
    const CoreMath::Vector2<float>& base = lines[static_cast<size_t>(index)].front()->GetBuffer().getBasePos();
    const int gap = (n - 1 - index) * line_size;
    next.position = vertical ? CoreMath::Vector2<float>{base.x - static_cast<float>(gap), 0.0f}
                             : CoreMath::Vector2<float>{0.0f, base.y + static_cast<float>(gap)};
    return next;
  }
  return next;
}

// TODO(text box object): the reveal bookkeeping of showing the text at once.
bool NTextbox::SetText(const tstring& text) { return FormatText(text, true); }

// TODO(text box object): the wait icon is placed after the text here.
void NTextbox::SetTextAlignment(int alignment) {
  GetState().textAlignment = alignment;
  applyLineAlignment(*this, alignment);
}

// TODO(text box object): the reveal starts over from the first new letter.
void NTextbox::RestartTextDisplay() {}

// TODO(backlog): true for the formatting text box of the current entities' backlog once it exists.
bool NTextbox::isBacklogFormattingTextbox() const { return false; }

}  // namespace qor
