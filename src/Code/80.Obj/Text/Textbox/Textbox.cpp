// NTextbox: construction, the next-letter position, and the letter reveal run by the render pass: the reveal on
// the engine clock, the finished text with its waiting icon, the read transition of already-read glyphs, the ruby
// boxes revealed in step with their base words, the repeat, and the dialogue box name dropped when disabled.
#include "80.Obj/Text/Textbox/Textbox.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "80.Obj/Text/Face/Face.h"
#include "81.Components/Buffers/TextboxBuffer/TextboxBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Time/SteadyClock.h"

namespace qor {
namespace {

// Now in nanoseconds: the engine's clock when it runs (so a driven clock drives the reveal), as the frame being drawn
// reads it (a frame drawn twice shows one moment), else the steady one.
int64_t RevealNow() {
  if (CTimeMgr::Exists()) return CTimeMgr::GetInstance().RenderNow();
  return SteadyNowNs();
}

tstring CurUseTextboxName() {
  if (!CoreHelper::SysVars_Exists()) return {};
  return CoreHelper::SysVars().GetCurUseTextareaName();
}

// The current parser, when a parser manager with a main parser exists.
Parser* CurParserOrNull() {
  if (!CParserMgr::Exists() || !CParserMgr::GetInstance().HasMainParser()) return nullptr;
  return &CParserMgr::GetInstance().CurParser();
}

// The system variable as a number; 0 when it is not set.
double SystemNumber(const wchar_t* name) {
  if (!CoreHelper::SysVars_Exists()) return 0.0;
  const VNVarTable& vars = CoreHelper::SysVars().user_vars.getCurVal().el;
  const auto found = vars.find(name);
  return found != vars.end() ? found->second.GetNumber() : 0.0;
}

}  // namespace

NTextbox::NTextbox(NType ntype, const tstring& name, int width, int height)
    : StateObj<sTextbox>(ntype, name), textboxBuffer(std::make_shared<CTextboxBuffer>()) {
  _states.getCurValToModify().SetSize(width, height);
}

NTextbox::~NTextbox() = default;

void NTextbox::Update() {
  UpdateState();
  const sTextbox& state = GetState();
  if (!state.displayActive || !state.faceStyle.getFont()) return;
  // Faces fade only while the box can be seen, as they are drawn.
  if (state.GetComponent<CColour>().GetColour().a != 0.0f)
    for (const sTextbox::Line& line : state.lines)
      for (const std::shared_ptr<NFace>& face : line) face->DoUpdate();
  ForEachShownRubyBox([](NTextbox& box, const RubyText&) { box.DoUpdate(); });
  if (const std::shared_ptr<NObj> icon = WaitingIcon()) {
    CNode& node = GetState().GetComponent<CNode>();
    if (node.AddChild(icon)) {
      icon->DoUpdate();
      node.PopLastChild();
    }
  }
  // A repeating box that follows the automatic reading waits the auto wait after its text shows in full.
  if (!IsDisplayingText() && state.textRepeat && state.followSystemAuto && CTimeMgr::Exists())
    autoWaitElapsedMs += static_cast<float>(CTimeMgr::GetInstance().GetDeltaUpdateMs());
}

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

void NTextbox::Render() {
  _states.DiscardFutureEntries();
  const sTextbox& state = GetState();
  if (!state.displayActive || !state.faceStyle.getFont()) return;

  bool finish_now = false;
  if (!LineTrackHelper::IsGameplayMode() || CoreHelper::GetTextReadMethod() == TextReadMethod::read_skip) {
    FinishTextDisplay();
    finish_now = true;
  }
  const int speed = state.GetTextSpeed();
  // A reveal with no letter to show (an empty text, markup only, an empty piece appended) ends at once: no
  // letter would ever end it.
  const bool nothing_to_reveal = static_cast<int>(state.text.size()) <= revealStartIdx;
  if (!IsDisplayingText() || speed == 0 || finish_now || nothing_to_reveal) {
    RenderFinishedText();
    if (GetState().textRepeat) {
      if (GetState().followSystemAuto) {
        const auto auto_wait = static_cast<float>(static_cast<int>(SystemNumber(L"vn_sysAutoWait")));
        if (autoWaitElapsedMs >= auto_wait) {
          RestartTextDisplay();
          autoWaitElapsedMs = 0.0f;
        }
      } else {
        RestartTextDisplay();
        autoWaitElapsedMs = 0.0f;
      }
    }
  } else {
    UpdateTextReveal();
  }
  DrawRubyText();
}

void NTextbox::UpdateTextReveal() {
  const int64_t now = RevealNow();
  if (revealPending) {
    revealStartTime = now;
    revealedCount = 0;
    revealPending = false;
    revealRunning = true;
  }
  const auto elapsed = static_cast<float>((now - revealStartTime) / 1'000'000);
  const sTextbox& state = GetState();
  const float e = elapsed / static_cast<float>(state.GetTextSpeed());
  revealedCount = static_cast<int>(std::floor(e));
  const size_t shown = std::min(state.text.size(), static_cast<size_t>(std::max(revealedCount + revealStartIdx, 0)));
  shownText.assign(state.text, 0, shown);
  // Keep the buffer alive through a draw that may replace it.
  const std::shared_ptr<CTextboxBuffer> buffer = textboxBuffer;
  buffer->DrawTextbox(*this, revealStartIdx, static_cast<int>(std::ceil(e)), static_cast<int>(elapsed));
}

void NTextbox::RenderFinishedText() {
  FinishTextDisplay();
  const std::shared_ptr<CTextboxBuffer> buffer = textboxBuffer;
  buffer->DrawTextbox(*this, -1, -1, -1);
  DrawWaitingForUserInputIcon();
}

void NTextbox::FinishTextDisplay() {
  if (Parser* parser = CurParserOrNull()) {
    if (parser->getParserState() == ParserState::WAIT_TEXTDISPLAYFIN && GetName() == CurUseTextboxName())
      parser->setParserState(ParserState::PARSE_CONT);
  }
  ApplyReadTransition();
  shownText = GetState().text;
  revealPending = false;
  revealRunning = false;
  revealedCount = 0;
  revealStartIdx = static_cast<int>(shownText.size());
}

void NTextbox::RestartTextDisplay() {
  revealPending = true;
  revealStartIdx = 0;
}

void NTextbox::SetDisplayActive(bool active) {
  _states.DiscardFutureEntries();
  GetState().displayActive = active;
}

void NTextbox::OnDisable() {
  if (!CoreHelper::SysVars_Exists()) return;
  const tstring& name = GetName();
  if (name != CurUseTextboxName()) return;
  LogOrConsole(kLogInfo, fmt::format(L"textbox: '{}' being disabled. removing from curUseTextboxName", name));
  CoreHelper::SysVars().curUseTextboxName.PushNewVal(tstring());
}

void NTextbox::ApplyReadTransition() {
  if (!LineTrackHelper::IsGameplayMode()) return;
  sTextbox& state = GetState();
  if (static_cast<float>(state.read_transition_dest_alpha) == 255.0f) return;
  ReadTransition transition;
  transition.dest_alpha = state.read_transition_dest_alpha;
  transition.transition_ms = static_cast<float>(state.read_transition_ms);
  auto apply = [&transition](const sTextbox& s) {
    for (const sTextbox::Line& line : s.lines)
      for (const std::shared_ptr<NFace>& face : line) face->SetReadTransition(transition);
  };
  apply(state);
  for (const auto& [index, ruby] : state.rubyTexts)
    if (ruby.ruby_textbox) apply(ruby.ruby_textbox->GetState());
}

std::shared_ptr<NObj> NTextbox::WaitingIcon() {
  if (IsDisplayingText()) return nullptr;
  sTextbox& state = GetState();
  if (state.text.empty()) return nullptr;
  const Parser* parser = CurParserOrNull();
  if (!parser || parser->getParserState() != ParserState::PARSE_FIN) return nullptr;
  if (GetName() != CurUseTextboxName()) return nullptr;
  if (!LineTrackHelper::IsGameplayMode()) return nullptr;
  if (state.GetComponent<CTweenCtrl>().IsTweening()) return nullptr;
  if (CoreHelper::GetTextReadMethod() == TextReadMethod::read_continue) return nullptr;
  if (state.waitIcons.empty() || !state.waitIcons.front().icon) return nullptr;
  const std::shared_ptr<NObj> icon = state.waitIcons.front().icon;
  NState_Abstract& icon_state = icon->GetAbstractState();
  if (icon_state.HasComponent<CRenderable>())
    icon_state.GetComponent<CRenderable>().SetCameraRelationship(
        state.GetComponent<CRenderable>().GetCameraRelationship());

  if (waitIconText != state.text) {
    if (icon_state.HasComponent<CSpriteAnimationCtrl>())
      icon_state.GetComponent<CSpriteAnimationCtrl>().ResetAnimation();
    waitIconText = state.text;
  }
  return icon;
}

// The icon's animation moves on in the update pass; here it is only drawn.
void NTextbox::DrawWaitingForUserInputIcon() {
  const std::shared_ptr<NObj> icon = WaitingIcon();
  if (!icon) return;
  CNode& node = GetState().GetComponent<CNode>();
  if (!node.AddChild(icon)) {
    TECORE_REPORT_FAILED("mynode.AddChild(pIcon)");
    return;
  }
  icon->DoRender();
  node.PopLastChild();
}

void NTextbox::ForEachShownRubyBox(const std::function<void(NTextbox&, const RubyText&)>& fn) {
  sTextbox& state = GetState();
  if (state.rubyTexts.empty()) return;
  const size_t reached = revealRunning ? shownText.size() : state.text.size();
  CNode& node = state.GetComponent<CNode>();
  for (const auto& [index, ruby] : state.rubyTexts) {
    if (ruby.start_idx < 0 || reached < static_cast<size_t>(ruby.start_idx)) continue;
    const std::shared_ptr<NTextbox> box = ruby.ruby_textbox;
    if (!box) continue;
    if (!node.AddChild(box)) {
      TECORE_REPORT_FAILED("mynode.AddChild(rubyText.ruby_textbox)");
      break;
    }
    fn(*box, ruby);
    node.PopLastChild();
  }
}

// The ruby boxes' own passes run in the update pass; here they take this box's speed and colour and are drawn.
void NTextbox::DrawRubyText() {
  sTextbox& state = GetState();
  if (state.rubyTexts.empty()) return;
  const CoreMath::Colour fill = state.faceStyle.getFillColor();
  const int speed = state.GetTextSpeed();
  const int strength = state.textFlowStrength;
  const bool displaying = IsDisplayingText();
  ForEachShownRubyBox([&](NTextbox& box, const RubyText& ruby) {
    sTextbox& ruby_state = box.GetState();
    ruby_state.followSystemAuto = false;
    // The annotation takes as long as its base word; an empty ruby text reveals at once.
    ruby_state.textSpeed = ruby.ruby.empty()
                               ? 0
                               : static_cast<int>(static_cast<float>(speed) * static_cast<float>(ruby.word.size()) /
                                                  static_cast<float>(ruby.ruby.size()));
    ruby_state.textFlowStrength = strength;
    ruby_state.faceStyle.setFillColor(fill);
    if (!displaying) box.FinishTextDisplay();
    box.Render();
  });
}

bool NTextbox::isBacklogFormattingTextbox() const {
  if (!CoreMgr::Exists() || CoreHelper::VNStateCount() == 0) return false;
  const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog;
  return backlog && backlog->GetFormattingTextbox().get() == this;
}

}  // namespace qor
