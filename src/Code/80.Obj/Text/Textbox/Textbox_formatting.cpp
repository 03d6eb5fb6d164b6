// NTextbox: what changes the text a box shows: pushing text in (replacing or appending, with or without the
// letter reveal), the line alignment with the waiting icon after the text, fitting a free text object to its
// text, reloading the text from the text tables, and restyling the glyphs already shown.
#include <fmt/xchar.h>

#include <algorithm>

#include "80.Obj/Text/Face/Face.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Buffers/TextboxBuffer/TextboxBuffer.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CSVMgr/CSVMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"

namespace qor {
namespace {

// Constness stops at the shared pointers, so the callback can change the faces. No copy is made: a
// face that several states hold changes in all of them, unlike in ForEachFaceBuffer.
void ForEachFace(const sTextbox& state, const std::function<void(NFace&)>& fn) {
  for (const sTextbox::Line& line : state.lines)
    for (const std::shared_ptr<NFace>& face : line) fn(*face);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would never end.
void ReplaceAll(tstring& text, const tstring& from, const tstring& to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != tstring::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

bool NTextbox::PushText(const tstring& text, bool replace, bool reveal, bool report_layout) {
  // Appending nothing leaves text and reveal alone, while replacing with an empty text still goes
  // through the layout to clear the box.
  if (text.empty() && !replace) return true;
  sTextbox& state = _states.getCurValToModify();
  // Taken before FormatText changes the text: it is the index at which appended text begins.
  const int old = static_cast<int>(state.text.size());

  // Text already read starts the fade its last finish left pending, while the new text comes in.
  if (!replace) {
    // This has to run before FormatText, while the state holds only the old glyphs; afterwards the
    // new ones would be told to fade as well.
    auto start = [](NFace& face) { face.StartReadTransition(); };
    ForEachFace(state, start);
    for (const auto& [index, ruby] : state.rubyTexts)
      if (ruby.ruby_textbox) ForEachFace(ruby.ruby_textbox->GetState(), start);
  }

  const bool laid_out = FormatText(text, replace);
  if (report_layout) ReportLayoutNotes(text);
  if (!laid_out) return false;

  if (!reveal) {
    FinishTextDisplay();
    return true;
  }
  if (replace) {
    revealStartIdx = 0;
  } else if (revealRunning) {
    // The new reveal goes on where the running one stands, but never starts behind the old text's
    // end. With start 10, 5 letters revealed and 40 old letters it starts at 15, so the 25 unread
    // ones are still revealed. With no reveal running the start index stays as it is.
    revealStartIdx = std::min(revealedCount + revealStartIdx, old);
  }
  MakeRevealPending();
  return true;
}

bool NTextbox::SetText(const tstring& text, bool reveal) { return PushText(text, true, reveal); }

void NTextbox::SetTextAlignment(int alignment) {
  sTextbox& state = _states.getCurValToModify();
  state.textAlignment = alignment;
  // Alignment 0 comes first because the pen and the last letter are measured in the unaligned
  // layout; the shift below is then what the wanted alignment adds.
  applyLineAlignment(*this, 0);

  const NextLetter next_letter = GetNextLetterPosition();
  CoreMath::Vector2<float> next = next_letter.position;
  CoreMath::Vector2<float> before;
  if (NFace* face = next_letter.letter) {
    const CoreMath::Vector2<float> position = face->GetTransform().GetPositionXY();
    const IntRect& rect = face->GetBuffer().getGlyph().textureRect;
    const CoreMath::Vector2<float>& base = face->GetBuffer().getBasePos();
    // The pen is put at the far edge of the last glyph's texture: its right edge in horizontal
    // text, its bottom in vertical text. The other coordinate comes from the laid-out base, not
    // from the glyph's own position.
    next = state.textVertical ? CoreMath::Vector2<float>{base.x, position.y + static_cast<float>(rect.height)}
                              : CoreMath::Vector2<float>{position.x + static_cast<float>(rect.width), base.y};
    before = position;
  }
  // The faces already stand where the left (top) alignment puts them.
  if (alignment != 0) applyLineAlignment(*this, alignment);
  // The last letter's move stands for its whole line. A letter at x 100, 20 wide, gives a pen at
  // 120; if centring moves it to 150, the shift is 50 and the icon goes to 170 plus its offset.
  // Without a letter the shift is zero.
  const CoreMath::Vector2<float> after =
      next_letter.letter ? next_letter.letter->GetTransform().GetPositionXY() : CoreMath::Vector2<float>{};
  const CoreMath::Vector2<float> shift{after.x - before.x, after.y - before.y};

  if (state.waitIcons.empty() || !state.waitIcons.front().icon) return;
  const WaitIconInfo& slot = state.waitIcons.front();
  NState_Abstract& icon_state = slot.icon->ChangeAbstractStateInPlace();
  // Stays zero when the icon has no animation or texture, and the icon is then placed without a
  // correction for its size.
  CoreMath::Vector2<float> size;
  if (icon_state.HasComponent<CSpriteAnimationCtrl>()) {
    if (const std::optional<TextureInfo> info =
            icon_state.GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo_Optional();
        info && info->texture) {
      size = {static_cast<float>(info->texture->getSize().x), static_cast<float>(info->texture->getSize().y)};
    }
  }
  const CoreMath::Vector2<float>& offset = slot.offset;
  CoreMath::Vector2<float> position;
  switch (slot.position_type) {
    case 0:
      position = state.textVertical
                     ? CoreMath::Vector2<float>{next.x - size.x * 0.5f + offset.x, shift.y + next.y + offset.y}
                     : CoreMath::Vector2<float>{shift.x + next.x + offset.x, next.y - size.y + offset.y};
      break;
    case 1:
      // This type ignores the text: the offset alone is the position.
      position = offset;
      break;
    default:
      TECORE_REPORT_FAILED(fmt::format("invalid position_type: {}", slot.position_type));
      return;
  }
  if (icon_state.HasComponent<CTransform>()) icon_state.GetComponent<CTransform>().SetPositionXY(position);
}

void NTextbox::FitSizeToText() {
  sTextbox& state = ChangeStateInPlace();
  const FloatRect bounds = state.textBounds;
  state.GetComponent<CTransform>().SetBoundsCentred({bounds.width, bounds.height});
  const bool vertical = state.textVertical;
  // Only the axis across the lines is moved: with a top of 6, a base y of 6 becomes 0. The base
  // positions are changed, not the faces' current ones, because the realignment below starts from
  // the bases and would undo a move of the faces alone.
  auto move = [&](NFace& face) {
    CoreMath::Vector2<float> base = face.GetBuffer().getBasePos();
    if (vertical)
      base.x -= bounds.left;
    else
      base.y -= bounds.top;
    face.GetBuffer().setBasePos(base);
  };
  ForEachFace(state, move);
  // The ruby boxes are laid out in the box's space too, so they move with their base text.
  for (const auto& [index, ruby] : state.rubyTexts)
    if (ruby.ruby_textbox) ForEachFace(ruby.ruby_textbox->GetState(), move);
  SetTextAlignment(state.textAlignment);
  textboxBuffer = std::make_shared<CTextboxBuffer>();
}

bool NTextbox::ForEachFaceBuffer(const std::function<bool(CFaceBuffer&)>& predicate) {
  sTextbox& state = _states.getCurValToModify();
  for (sTextbox::Line& line : state.lines) {
    for (std::shared_ptr<NFace>& face : line) {
      // A use count above 1 means another holder, such as an earlier line's state. The copy
      // replaces the pointer in this state only, before the predicate can change the buffer.
      if (face.use_count() > 1) face = face->Copy();
      if (!predicate(face->GetBuffer())) return false;
    }
  }
  return true;
}

bool NTextbox::ReloadTableText() {
  const std::vector<TableTextInfo> infos = GetState().table_text_infos;
  if (infos.empty()) return true;
  if (!CCSVMgr::Exists()) return false;
  tstring text;
  for (const TableTextInfo& info : infos) {
    std::optional<tstring> cell = CCSVMgr::GetInstance().get_line(info.filepath_from_qor_top, info.row_number);
    // The cells are gathered before anything is laid out, so a missing one leaves the shown text
    // whole.
    if (!cell) return false;
    // The order matters. A cell with two backslashes and an n first becomes a backslash and a line
    // break; the last replacement finds that pair and restores the escaped form.
    ReplaceAll(*cell, L"\\n", L"\n");
    ReplaceAll(*cell, L"\\c", L"");
    ReplaceAll(*cell, L"\\w", L"");
    ReplaceAll(*cell, L"\r", L"");
    ReplaceAll(*cell, L"\\\n", L"\\\\n");  // shown as a backslash and n (the backslash escaped)
    text += *cell;
  }
  return SetText(text, false);
}

}  // namespace qor
