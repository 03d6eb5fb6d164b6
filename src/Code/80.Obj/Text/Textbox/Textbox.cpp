// NTextbox: construction, the next-letter position, the letter reveal moved on by the update pass (on the engine
// clock, ended at once or by its last letter, repeated), the read transition of already-read glyphs, the ruby boxes
// revealed in step with their base words, the waiting icon, the draw of all that as the update left it, and the
// dialogue box name dropped when disabled.
#include "80.Obj/Text/Textbox/Textbox.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <chrono>
#include <cmath>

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

// Now in nanoseconds: the engine's clock when it runs (so a driven clock drives the reveal), else the steady one.
int64_t RevealNow() {
  if (CTimeMgr::Exists()) return CTimeMgr::GetInstance().Now();
  return SteadyNowNs();
}

const tstring& CurUseTextboxName() {
  static const tstring kNone;
  if (!CoreHelper::SysVars_Exists()) return kNone;
  return CoreHelper::SysVars().GetCurUseTextareaName();
}

// A reveal is complete once its last letter is drawn opaque: by time alone, so a box drawn at any alpha (none
// while it is transparent) ends its reveal all the same.
bool RevealComplete(const sTextbox& state, int start, int count, int elapsed_ms) {
  if (count <= 0) return false;
  size_t letters = 0;
  for (const sTextbox::Line& line : state.lines) letters += line.size();
  if (letters == 0) return true;
  return CalcAlphaLetter(static_cast<int>(letters) - 1, static_cast<int>(state.text.size()), 255, start, count,
                         elapsed_ms, state.textFlowStrength, state.GetTextSpeed()) == 255;
}

// The time a reveal timed at speed `from` took to come as far as `elapsed` brought it, at speed `to`.
int64_t RescaledElapsed(int64_t elapsed, int from, int to) {
  return static_cast<int64_t>(static_cast<double>(elapsed) * static_cast<double>(to) / static_cast<double>(from));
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
  // A repeating box that follows the automatic reading waits the auto wait after its text shows in full.
  if (!IsDisplayingText() && state.textRepeat && state.followSystemAuto && CTimeMgr::Exists())
    autoWaitElapsedMs += static_cast<float>(CTimeMgr::GetInstance().GetDeltaUpdateMs());
  AdvanceTextDisplay();
  // Faces fade only while the box can be seen, as they are drawn.
  if (state.GetComponent<CColour>().GetColour().a != 0.0f)
    for (const sTextbox::Line& line : state.lines)
      for (const std::shared_ptr<NFace>& face : line) face->DoUpdate();
  UpdateRubyText();
  if (const std::shared_ptr<NObj> icon = WaitingIcon()) {
    PrepareWaitingIcon(*icon);
    CNode& node = ChangeStateInPlace().GetComponent<CNode>();
    if (node.AddChild(icon)) {
      icon->DoUpdate();
      node.PopLastChild();
    }
  }
}

NTextbox::NextLetter NTextbox::GetNextLetterPosition() {
  sTextbox& state = ChangeStateInPlace();
  const int line_size = state.getTextLineSize();
  const auto width = static_cast<float>(state.width);
  const std::vector<sTextbox::Line>& lines = state.lines;
  const int n = static_cast<int>(lines.size());
  const bool vertical = state.textVertical;

  // A column is the line size wide, the first at the box's right side; its letters stand at its left, a letter
  // size wide, the rest of it is room for ruby. The pen runs down the letters' middle: a glyph's vertical origin,
  // whose vertical bounds start half the glyph to the left of it.
  const float half_letter = static_cast<float>(state.faceStyle.getCharacterSize()) * 0.5f;
  NextLetter next;
  next.position = vertical ? CoreMath::Vector2<float>{width - static_cast<float>(line_size) + half_letter, 0.0f}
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
      next.position = {width - static_cast<float>(n * line_size) + half_letter,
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

// The reveal moves on by the update's clock: it ends at once (skip reading, outside play mode, speed 0, nothing left
// to reveal) or once its last letter is opaque; a repeating box then reveals its text again.
void NTextbox::AdvanceTextDisplay() {
  const sTextbox& state = GetState();
  const bool finish_now =
      !LineTrackHelper::IsGameplayMode() || CoreHelper::GetTextReadMethod() == TextReadMethod::read_skip;
  // A reveal with no letter to show (an empty text, markup only, an empty piece appended) ends at once: no
  // letter would ever end it.
  const bool nothing_to_reveal = static_cast<int>(state.text.size()) <= revealStartIdx;
  if (IsDisplayingText() && state.GetTextSpeed() != 0 && !finish_now && !nothing_to_reveal) {
    // The update that completes a reveal shows it complete; a repeat begins with the next one.
    UpdateTextReveal();
    return;
  }
  FinishTextDisplay();
  if (!state.textRepeat) return;
  if (state.followSystemAuto) {
    const auto auto_wait = static_cast<float>(sTextbox::GetAutoWaitMs());
    if (autoWaitElapsedMs < auto_wait) return;
  }
  RestartTextDisplay();
  autoWaitElapsedMs = 0.0f;
}

void NTextbox::UpdateTextReveal() {
  const int64_t now = RevealNow();
  if (revealPending) {
    revealedCount = 0;
    revealPending = false;
    revealRunning = true;
    revealSpeed = 0;
  }
  const sTextbox& state = GetState();
  const int speed = state.GetTextSpeed();
  // A speed changed while the reveal runs (the box's own, the system's, another reading mode) times only the
  // letters still to come: the reveal's start moves so that what is shown, and how far each letter has faded in,
  // stays as it was.
  if (revealSpeed > 0 && speed != revealSpeed)
    revealStartTime = now - RescaledElapsed(std::max<int64_t>(now - revealStartTime, 0), revealSpeed, speed);
  revealSpeed = speed;
  revealElapsedMs = static_cast<int>(std::clamp<int64_t>((now - revealStartTime) / 1'000'000, 0, INT32_MAX));
  const float e = static_cast<float>(revealElapsedMs) / static_cast<float>(speed);
  revealedCount = static_cast<int>(std::floor(e));
  revealDueCount = static_cast<int>(std::ceil(e));
  const size_t shown = std::min(state.text.size(), static_cast<size_t>(std::max(revealedCount + revealStartIdx, 0)));
  shownText.assign(state.text, 0, shown);
  if (RevealComplete(state, revealStartIdx, revealDueCount, revealElapsedMs)) FinishTextDisplay();
}

// Draws the box as the update pass left it: the letters of a running reveal at their alpha, else the whole text
// with its waiting icon; then the ruby boxes.
void NTextbox::Render() {
  const sTextbox& state = GetState();
  if (!state.displayActive || !state.faceStyle.getFont()) return;
  // Keep the buffer alive through a draw that may replace it.
  const std::shared_ptr<CTextboxBuffer> buffer = textboxBuffer;
  if (revealPending) {
    // Text pushed since the last update: only what showed before it, until the reveal starts.
    buffer->DrawTextbox(*this, revealStartIdx, 0, 0);
  } else if (revealRunning) {
    // A speed changed since the update draws the reveal as far as it came, as the next update will time it.
    const int speed = state.GetTextSpeed();
    const int elapsed_ms =
        revealSpeed > 0 && speed > 0 && speed != revealSpeed
            ? static_cast<int>(std::min<int64_t>(RescaledElapsed(revealElapsedMs, revealSpeed, speed), INT32_MAX))
            : revealElapsedMs;
    buffer->DrawTextbox(*this, revealStartIdx, revealDueCount, elapsed_ms);
  } else {
    buffer->DrawTextbox(*this, -1, -1, -1);
    DrawWaitingForUserInputIcon();
  }
  ForEachShownRubyBox([](NTextbox& box, const RubyText&) { box.Render(); });
}

void NTextbox::FinishTextDisplay() {
  // Every script that waits for the current box's text reads on, whichever parser is current now.
  if (CParserMgr::Exists() && GetName() == CurUseTextboxName()) {
    for (const std::shared_ptr<Parser>& parser : CParserMgr::GetInstance().GetParsers())
      if (parser->getParserState() == ParserState::WAIT_TEXTDISPLAYFIN) parser->setParserState(ParserState::PARSE_CONT);
  }
  ApplyReadTransition();
  // A box that stays finished keeps its shown text without copying it again.
  if (shownText != GetState().text) shownText = GetState().text;
  revealPending = false;
  revealRunning = false;
  revealedCount = 0;
  revealStartIdx = static_cast<int>(shownText.size());
}

void NTextbox::RestartTextDisplay() {
  MakeRevealPending();
  revealStartIdx = 0;
}

// The letters are due by the time since the text came, whether frames were drawn meanwhile or not (a frame held by
// a pop-up or a long load): a picture taken a while after a line shows the letters a drawn frame shows then.
void NTextbox::MakeRevealPending() {
  revealPending = true;
  revealStartTime = RevealNow();
}

void NTextbox::SetDisplayActive(bool active) {
  _states.DiscardFutureEntries();
  ChangeStateInPlace().displayActive = active;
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
  const sTextbox& state = GetState();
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

bool NTextbox::IsStillApartFromIcon() {
  if (IsDisplayingText()) return false;
  const sTextbox& state = GetState();
  if (state.textRepeat && state.followSystemAuto) return false;
  if (static_cast<float>(state.read_transition_dest_alpha) != 255.0f) return false;
  return state.rubyTexts.empty();
}

std::shared_ptr<NObj> NTextbox::WaitingIcon() {
  if (IsDisplayingText()) return nullptr;
  const sTextbox& state = GetState();
  if (state.text.empty()) return nullptr;
  // A script waits for the player to read on (the story, while a side script may be the current parser).
  if (!CParserMgr::Exists() || !CParserMgr::GetInstance().FindWaitingParser(ParserState::PARSE_FIN)) return nullptr;
  if (GetName() != CurUseTextboxName()) return nullptr;
  if (!LineTrackHelper::IsGameplayMode()) return nullptr;
  if (state.GetComponent<CTweenCtrl>().IsTweening()) return nullptr;
  if (CoreHelper::GetTextReadMethod() == TextReadMethod::read_continue) return nullptr;
  if (state.waitIcons.empty() || !state.waitIcons.front().icon) return nullptr;
  return state.waitIcons.front().icon;
}

void NTextbox::PrepareWaitingIcon(NObj& icon) {
  const sTextbox& state = GetState();
  NState_Abstract& icon_state = icon.ChangeAbstractStateInPlace();
  if (icon_state.HasComponent<CRenderable>())
    icon_state.GetComponent<CRenderable>().SetCameraRelationship(
        state.GetComponent<CRenderable>().GetCameraRelationship());
  if (waitIconText != state.text) {
    // An animated icon starts again at its first frame; a plain picture has no frames to go back to.
    CSpriteAnimationCtrl* animation = icon_state.FindComponent<CSpriteAnimationCtrl>();
    if (animation && !animation->GetData().anim_vec.empty()) animation->ResetAnimation();
    waitIconText = state.text;
  }
}

// The icon's animation moves on in the update pass; here it is only drawn.
void NTextbox::DrawWaitingForUserInputIcon() {
  const std::shared_ptr<NObj> icon = WaitingIcon();
  if (!icon) return;
  CNode& node = ChangeStateInPlace().GetComponent<CNode>();
  if (!node.AddChild(icon)) {
    TECORE_REPORT_FAILED("mynode.AddChild(pIcon)");
    return;
  }
  icon->DoRender();
  node.PopLastChild();
}

void NTextbox::ForEachShownRubyBox(const std::function<void(NTextbox&, const RubyText&)>& fn) {
  const sTextbox& state = GetState();
  if (state.rubyTexts.empty()) return;
  const size_t reached = revealRunning ? shownText.size() : state.text.size();
  CNode& node = ChangeStateInPlace().GetComponent<CNode>();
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

// The ruby boxes take this box's speed and colour, end their reveal with this box's, and run their own passes.
void NTextbox::UpdateRubyText() {
  const sTextbox& state = GetState();
  if (state.rubyTexts.empty()) return;
  const CoreMath::Colour fill = state.faceStyle.getFillColor();
  const int speed = state.GetTextSpeed();
  const int strength = state.textFlowStrength;
  const bool displaying = IsDisplayingText();
  ForEachShownRubyBox([&](NTextbox& box, const RubyText& ruby) {
    sTextbox& ruby_state = box.ChangeStateInPlace();
    ruby_state.followSystemAuto = false;
    // The annotation takes as long as its base word; an empty ruby text reveals at once.
    ruby_state.textSpeed = ruby.ruby.empty()
                               ? 0
                               : static_cast<int>(static_cast<float>(speed) * static_cast<float>(ruby.word.size()) /
                                                  static_cast<float>(ruby.ruby.size()));
    ruby_state.textFlowStrength = strength;
    ruby_state.faceStyle.setFillColor(fill);
    if (!displaying) box.FinishTextDisplay();
    box.DoUpdate();
  });
}

bool NTextbox::isBacklogFormattingTextbox() const {
  if (!CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return false;
  const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog;
  return backlog && backlog->GetFormattingTextbox().get() == this;
}

}  // namespace qor
