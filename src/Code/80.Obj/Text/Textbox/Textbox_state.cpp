// sTextbox: its starting components, the face list and text bookkeeping, the line size, the font, speed and
// wait-icon settings and the markup form of its ruby.
#include "80.Obj/Text/Textbox/Textbox_state.h"

#include <fmt/xchar.h>

#include <algorithm>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "80.Obj/Text/Face/Face.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"

namespace qor {
namespace {

// A number from the current system variables, truncated; 0 when it is not set. Read in every frame of a reveal:
// the name's place is kept in the slot.
int SystemNumber(const tstring& name, VNVarSlot& slot) {
  // A missing variable and a stored 0 look the same to the callers: both come back as 0.
  if (!CoreHelper::SysVars_Exists()) return 0;
  const VNVar* found = slot.Find(CoreHelper::SysVars().user_vars.getCurVal().el, name);
  // The cast drops the fraction toward zero, so 12.9 gives 12 and -0.5 gives 0.
  return found ? static_cast<int>(found->GetNumber()) : 0;
}

}  // namespace

sTextbox::sTextbox() {
  AddComponent<CRenderable>();
  AddComponent<CPlayable>(PlayState::playing);
  AddComponent<CTweenCtrl>();
  AddComponent<CTransform>();
  AddComponent<CColour>();
  AddComponent<CMask>();
  faceStyle.setFillColor(CoreMath::Colour::White);
}

void sTextbox::ClearText() {
  text.clear();
  formattedText.clear();
  lines.clear();
  // With text empty and the bounds at zero, the next AddFace starts the box afresh. A stored
  // textLineSize is kept.
  textBounds = FloatRect{};
}

std::shared_ptr<NFace> sTextbox::AddFace(std::shared_ptr<NFace> face) {
  if (!face) return nullptr;
  const CFaceBuffer& buffer = face->GetBuffer();
  const Glyph& glyph = buffer.getGlyph();
  // Vertical text measures with the glyph's own vertical rectangle, so textVertical has to be set
  // before faces are added; earlier bounds are not measured again.
  const FloatRect& placement = textVertical ? glyph.verticalBounds : glyph.bounds;
  const CoreMath::Vector2<float>& base = buffer.getBasePos();
  // The glyph's rectangle is relative to the face's base position: base (100, 40) with placement
  // left 2, top -20, 15 x 20 gives (102, 20, 15, 20).
  const FloatRect rect{base.x + placement.left, base.y + placement.top, placement.width, placement.height};

  const NObj* owner = GetOwnerObj();
  // The first face of a text object replaces the zeroed bounds, since a union with them would
  // stretch the rectangle to the origin. For other owners the union is taken from the first face
  // on. The test relies on text not yet holding the new character.
  if (text.empty() && owner && owner->GetNType() == NType::text) {
    textBounds = rect;
  } else {
    // The union works on edges and turns them back into a size: bounds from x 102 to 117 joined
    // with a face from 120 to 130 give left 102 and width 28.
    const float left = std::min(textBounds.left, rect.left);
    const float top = std::min(textBounds.top, rect.top);
    const float right = std::max(textBounds.left + textBounds.width, rect.left + rect.width);
    const float bottom = std::max(textBounds.top + textBounds.height, rect.top + rect.height);
    textBounds = FloatRect{left, top, right - left, bottom - top};
  }

  text.push_back(buffer.getChar());
  formattedText.push_back(buffer.getChar());
  if (lines.empty()) lines.emplace_back();
  lines.back().push_back(std::move(face));
  // The parameter has been moved from by now, so the pointer is read back from the line.
  return lines.back().back();
}

void sTextbox::PopLetter() {
  if (!text.empty()) {
    text.pop_back();
    if (!formattedText.empty()) formattedText.pop_back();
  }
  // Empty lines at the end are dropped until one with a face is found. A line that loses its last
  // face here stays until a later call: sizes 3, 1, 0 become 3, 0, and the next call leaves 2. The
  // bounds do not shrink.
  while (!lines.empty()) {
    if (!lines.back().empty()) {
      lines.back().pop_back();
      return;
    }
    lines.pop_back();
  }
}

// Only the faces go; text, formattedText and textBounds keep their contents.
void sTextbox::PopLine() {
  if (!lines.empty()) lines.pop_back();
}

int sTextbox::getTextLineSize() {
  // A stored value wins, so a later change of the character size has no effect on the line size
  // while it is set.
  if (textLineSize) return *textLineSize;
  if (!faceStyle.getFont()) TECORE_REPORT_FAILED("font");
  // The fraction is cut off: a character size of 25 gives 37, not 37.5.
  textLineSize = static_cast<int>(static_cast<double>(static_cast<unsigned int>(faceStyle.getCharacterSize())) * 1.5);
  return *textLineSize;
}

bool sTextbox::loadFontFromFile(const tstring& name) {
  const tstring path = NHelper::GetFilepathFromValue(L"Fonts/", NHelper::RemoveQuotes(name));
  std::shared_ptr<Font> font;
  if (CFontMgr::Exists()) font = CFontMgr::GetInstance().GetResource(path, StreamLifetime::temporary);
  if (!font) {
    LogOrConsole(kLogError, fmt::format(L"failed to load font: '{}'", name));
    return false;
  }
  // The list takes its copy before the move below empties the local pointer. It keeps a share in
  // each font the box has loaded, also after another becomes current; a failed load leaves the
  // current font as it was.
  loadedFonts.push_back(font);
  faceStyle.setFont(std::move(font));
  return true;
}

tstring sTextbox::GetFontName() const {
  const std::shared_ptr<Font>& font = faceStyle.getFont();
  return font ? NHelper::s2ws(font->getFilepathFromQorRoot()) : tstring{};
}

void sTextbox::SetTextShadow(int shadow, int thickness, const CoreMath::Vector2<int>& offset,
                             const CoreMath::Colour& colour) {
  textShadow = shadow;
  faceStyle.setOutlineThickness(static_cast<float>(thickness));
  faceStyle.setShadowOffset(offset);
  faceStyle.setOutlineColor(colour);
}

int sTextbox::GetTextSpeed() const {
  // The box's own speed takes precedence even when it is 0, and a negative one counts as 0.
  if (textSpeed) return std::max(*textSpeed, 0);
  const bool automatic = CoreHelper::GetTextReadMethod() == TextReadMethod::read_continue || followSystemAuto;
  static const tstring kAutoSpeed = L"vn_sysAutoSpeed";
  static const tstring kTextSpeed = L"vn_sysTextSpeed";
  // A slot remembers the place of one name, so each variable has its own, and each thread its own
  // pair.
  thread_local VNVarSlot auto_slot;
  thread_local VNVarSlot text_slot;
  return std::max(automatic ? SystemNumber(kAutoSpeed, auto_slot) : SystemNumber(kTextSpeed, text_slot), 0);
}

int sTextbox::GetAutoWaitMs() {
  static const tstring kAutoWait = L"vn_sysAutoWait";
  thread_local VNVarSlot slot;
  // Unlike the text speed, this is not clamped: a negative setting is returned as it is.
  return SystemNumber(kAutoWait, slot);
}

bool sTextbox::SetWaitIcon(int index, int position_type, const tstring& filename,
                           const CoreMath::Vector2<float>& offset) {
  if (filename.empty() || index < 0) return false;
  while (static_cast<int>(waitIcons.size()) <= index) waitIcons.emplace_back();
  // The slots are already grown here, so a failed image leaves new empty slots but keeps an icon
  // that was there before. Index 2 in an empty list makes slots 0 to 2, with no icon in 0 and 1.
  std::shared_ptr<NObj> icon = NSprite::Create(NType::cg, L"", filename);
  if (!icon) return false;
  waitIcons[static_cast<size_t>(index)] = WaitIconInfo{position_type, offset, std::move(icon)};
  return true;
}

tstring sTextbox::GetMarkupString() const {
  tstring markup;
  for (size_t i = 0; i < text.size(); ++i) {
    const int index = static_cast<int>(i);
    // The entries are keyed by their first character, so the opening mark goes in before that
    // character is written.
    if (const auto opening = rubyTexts.find(index); opening != rubyTexts.end()) {
      markup += L"<";
      if (opening->second.absolute_offset) markup += fmt::format(L"rubyAt {} | ", *opening->second.absolute_offset);
      markup += fmt::format(L"ruby {}", opening->second.ruby);
      markup += L">";
    }
    // Characters that are markup of their own stay plain characters when the text is laid out again.
    if (text[i] == L'\\' || text[i] == L'<' || text[i] == L'>') markup.push_back(L'\\');
    markup.push_back(text[i]);
    // The end index is not a key, so the entries are searched for it. With ruby over indices 1 to
    // 2 of "abc", the opening mark stands before b and the closing one after c. One closing mark
    // at most follows a character.
    for (const auto& [start, ruby] : rubyTexts) {
      if (ruby.end_idx == index) {
        markup += L"</>";
        break;
      }
    }
  }
  return markup;
}

}  // namespace qor
