// NButton's state components, creation, callbacks, hit test, state changes with their images and sounds, the
// release of a button-select wait, group marking, per-frame update and drawing.
#include "80.Obj/UI/Button/NButton.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>

#include "00.Core/CoreHelper.h"
#include "00.Core/FrameLoop.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Sprite/PictureState.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBuffer.h"
#include "81.Components/Clickable/Clickable.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "87.CmdHandlers/CmdHandlerEntryPoints.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace {

const tstring kBacklogPrefix = L"~vn_backlog_";

bool StartsWith(const tstring& text, const tstring& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

CClickable::State ClickableStateFor(BtnState state) {
  return state == BtnState::touched ? CClickable::State::touched : CClickable::State::untouched;
}

// How the object is drawn relative to the camera: what a pointer over it is seen through.
CameraRelationship CameraRelationshipOf(const CComponentContainer& state) {
  const CRenderable* renderable = state.FindComponent<CRenderable>();
  return renderable ? renderable->GetCameraRelationship() : CameraRelationship::none;
}

// The button state a clickable state stands for (a held press is still the press).
BtnState BtnStateFor(CClickable::State state) {
  switch (state) {
    case CClickable::State::untouched:
      return BtnState::untouched;
    case CClickable::State::touched:
      return BtnState::touched;
    case CClickable::State::clicked:
    case CClickable::State::click_held:
      return BtnState::clicked;
    case CClickable::State::clicked_up:
      return BtnState::clicked_up;
  }
  return BtnState::untouched;
}

}  // namespace

bool TouchRect::Contains(float x, float y) const {
  return x >= std::min(left, left + width) && x < std::max(left, left + width) && y >= std::min(top, top + height) &&
         y < std::max(top, top + height);
}

sButton::sButton() {
  AddPictureComponents(*this);
  AddComponent<CClickable>();
  AddComponent<CMask>();
  AddComponent<CShaderCtrl>();
}

NButton::NButton(const tstring& name) : StateObj<sButton>(NType::button, name) {}

NButton::~NButton() = default;

std::shared_ptr<NButton> NButton::Create(const tstring& name, const UIBasicRes& resources) {
  auto button = std::make_shared<NButton>(name);
  button->_states.DiscardFutureEntries();
  sButton& state = button->ChangeStateInPlace();
  CSpriteAnimationCtrl& animation = state.GetComponent<CSpriteAnimationCtrl>();
  for (const tstring* image : {&resources.image_untouched, &resources.image_touched, &resources.image_clicked})
    if (!animation.loadTextureFromFile(*image)) return nullptr;
  state.resources = resources;
  state.GetComponent<CClickable>().UpdateInput();
  // The last image loaded, the clicked one, gives the touch area and the bounds.
  const CoreMath::Vector2<int> size = animation.GetCurrentTextureInfo().render_size;
  const float w = static_cast<float>(size.x);
  const float h = static_cast<float>(size.y);
  state.touch_area = {0, 0, w, h};
  state.GetComponent<CTransform>().SetBoundsCentred({w, h});
  return button;
}

bool NButton::ParseTrigger(NButton& button, const std::vector<tstring>& tokens, size_t start) {
  if (start >= tokens.size() || CommandHelper::IsCmdOption(tokens[start], L"none")) {
    button._trigger_type = trigger_none;
    return true;
  }
  if (tokens[start] == L"backlogVoiceReplay") {
    if (start + 1 >= tokens.size() || !NHelper::checkStringIsNumber(tokens[start + 1])) return false;
    button._trigger_type = trigger_backlog_voice;
    button._backlog_voice_index = static_cast<int32_t>(std::wcstod(tokens[start + 1].c_str(), nullptr));
    return true;
  }
  button._trigger_type = trigger_command;
  button.ChangeStateInPlace().GetComponent<CClickable>().SetCommand(&CClickable::Data::on_clicked_up_qor_command,
                                                                    NHelper::joinTokens(tokens, start));
  return true;
}

void NButton::BindClickableCallbacks() {
  sButton& state = ChangeStateInPlace();
  CClickable& clickable = state.GetComponent<CClickable>();
  clickable.SetTouchCheck([this] { return IsTouchable(); });
  clickable.SetOnUntouched([this] { SetBtnState(BtnState::untouched); });
  clickable.SetOnTouched([this] { SetBtnState(BtnState::touched); });
  clickable.SetOnClicked([this] { SetBtnState(BtnState::clicked); });
  clickable.SetOnClickedUp([this] { SetBtnState(BtnState::clicked_up); });
  // A voice button is drawn only beside its line of the open backlog.
  clickable.GetData().drawn_check = [this] { return _trigger_type != trigger_backlog_voice || ShowsOnBacklog(); };
  clickable.GetData().screen_space_name = GetScreenSpaceInfo().name;

  const bool opaque = state.GetComponent<CColour>().GetColour().a == CoreMath::Colour::ValOne;
  const BtnState initial = IsTouchable() && opaque ? BtnState::touched : BtnState::untouched;
  SetImageForState(initial);
  _btn_state.PushNewVal(initial);
  clickable.GetData().state = ClickableStateFor(initial);
  clickable.GetData().state_prev = ClickableStateFor(initial);
}

// The forced state is then not entered again: the release it stood for runs no command and counts no choice a
// second time, and the button shows the picture it showed.
void NButton::RestoreForcedState(const CClickable& saved, const tstring& shown_image) {
  const CClickable::Data& data = saved.GetData();
  if (!data.state_forced) return;
  sButton& state = ChangeStateInPlace();
  CClickable::Data& now = state.GetComponent<CClickable>().GetData();
  now.state = data.state;
  now.state_prev = data.state_prev;
  _btn_state.PushNewVal(BtnStateFor(data.state));
  CSpriteAnimationCtrl& animation = state.GetComponent<CSpriteAnimationCtrl>();
  if (!shown_image.empty() && animation.GetAnimName() != shown_image) animation.loadTextureFromFile(shown_image);
}

bool NButton::PassesActiveFilter() {
  if (IsKilledOrPendingDestroy()) return false;
  if (!CoreHelper::SysVars_Exists()) return true;
  const std::deque<tstring>& stack = CoreHelper::SysVars().btnsActiveStack.getCurVal();
  if (stack.empty() || stack.back().empty()) return true;
  const tstring& name = GetName();
  if (NHelper::regexMatch(name, stack.back()) || StartsWith(name, kBacklogPrefix)) return true;
  // A pattern that does not compile (logged once) filters nothing.
  return !NHelper::regexCompiles(stack.back());
}

bool NButton::PassesGroupFilter() {
  if (!CoreHelper::SysVars_Exists()) return true;
  const tstring& name = GetName();
  for (const auto& [prefix, group] : CoreHelper::SysVars().btn_wait_group_prefixes.getCurVal())
    if (StartsWith(name, prefix)) return !group.one_clicked;
  return true;
}

bool NButton::IsTouchable() {
  if (!PassesActiveFilter() || !PassesGroupFilter()) return false;
  if (!CInputMgr::Exists()) return false;
  const CoreMath::Vector2<float> p = CInputMgr::GetInstance().GetMouseQorPosition();
  const sButton& state = GetState();
  if (state.touch_area_screen_set && !state.touch_area_screen.Contains(p.x, p.y)) return false;

  // The touch area is a rectangle of the shown image, which is drawn centred on the bounds through the object's
  // world transform (its turn, its scale and its parents' included) and the camera: the pointer is taken into the
  // image's pixels.
  const CTransform& transform = state.GetComponent<CTransform>();
  const std::optional<CoreMath::Vector2<float>> local =
      transform.LocalPointAt(p, CCameraMgr::ObjScreenMatrix(transform, CameraRelationshipOf(state)));
  if (!local) return false;
  const TextureInfo shown = state.GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo();
  const CoreMath::Vector3 bounds = transform.GetBounds();
  const float ix = local->x - bounds.x * 0.5f + static_cast<float>(shown.render_size.x) * 0.5f;
  const float iy = local->y - bounds.y * 0.5f + static_cast<float>(shown.render_size.y) * 0.5f;
  const TouchRect& area = state.touch_area;
  if (!area.Contains(ix, iy)) return false;
  if (!_ignore_trans) return true;
  if (shown.texture == nullptr) return false;
  // Counted from the touch area's own top-left corner.
  const glm::ivec2 pixel{static_cast<int>(std::trunc(ix - area.left)), static_cast<int>(std::trunc(iy - area.top))};
  const std::optional<CoreMath::Colour> colour = shown.texture->getPixelColour(pixel);
  return colour && colour->a > 0;
}

bool NButton::IsHighlighted() {
  const tstring& condition = GetState().highlight_condition;
  if (condition.empty() || !CVarParserMgr::Exists()) return false;
  return CVarParserMgr::GetInstance().EvalToString(condition) == L"true";
}

BtnState NButton::GetBtnState() {
  _btn_state.DiscardFutureEntries();
  return _btn_state.getCurVal();
}

void NButton::SetImageForState(BtnState state) {
  sButton& s = ChangeStateInPlace();
  const tstring* image = nullptr;
  switch (state) {
    case BtnState::untouched:
      image = &s.resources.image_untouched;
      break;
    case BtnState::touched:
      image = &s.resources.image_touched;
      break;
    case BtnState::clicked:
      image = &s.resources.image_clicked;
      break;
    case BtnState::highlighted:
      image = &s.resources.image_highlighted;
      break;
    default:
      return;
  }
  CSpriteAnimationCtrl& animation = s.GetComponent<CSpriteAnimationCtrl>();
  if (animation.GetAnimName() != *image) animation.loadTextureFromFile(*image);
}

bool NButton::SetBtnState(BtnState state) {
  if (GetRunState() != NRunState::running) return false;
  if (_trigger_type == trigger_backlog_voice && !ShowsOnBacklog()) return false;
  const bool highlighted = IsHighlighted();
  SetImageForState(highlighted ? BtnState::highlighted : state);
  const BtnState previous = GetBtnState();
  if (state == previous) return false;
  const UIBasicRes& res = GetState().resources;
  switch (state) {
    case BtnState::touched:
      if (previous == BtnState::untouched && !res.sound_touched.empty() && !highlighted)
        QueueSound(L"_touchedSound", res.sound_touched);
      break;
    case BtnState::clicked:
      if (!res.sound_clicked.empty() && !highlighted) QueueSound(L"_clickedSound", res.sound_clicked);
      break;
    case BtnState::clicked_up:
      ApplyClickedUp();
      QueueWaitRelease();
      break;
    default:
      break;
  }
  _btn_state.PushNewVal(state);
  return true;
}

// The release ends the button-select wait of the parser nearest the top of the stack that awaits the button's prefix
// (whichever parser is current); the parser is found again by its place on the stack when the event runs. It waits in
// the immediate queue, which runs after the frame's other work: the click's own command, queued there by the picking
// pass, always runs before the script reads on, also in a frame whose update ran over its budget and left later work
// for the next frame.
void NButton::QueueWaitRelease() {
  if (!CoreHelper::CoreExists() || !CParserMgr::Exists() || !CParserMgr::GetInstance().HasMainParser()) return;
  const auto awaits_this_button = [this](Parser& parser) {
    const tstring& prefix = parser.wait_btn_prefix.getCurVal();
    return parser.getParserState() == ParserState::WAIT_BTNSEL && (prefix.empty() || StartsWith(GetName(), prefix));
  };
  const std::deque<std::shared_ptr<Parser>>& parsers = CParserMgr::GetInstance().GetParsers();
  const auto waiting = std::find_if(parsers.rbegin(), parsers.rend(),
                                    [&](const std::shared_ptr<Parser>& parser) { return awaits_this_button(*parser); });
  if (waiting == parsers.rend()) return;
  const int32_t index = (*waiting)->GetData().idx;
  CoreHelper::GetFrameLoop().PushEventFunction_Immediate(
      {kEventButton, GetName() + L" (release)", [index] {
         if (!CParserMgr::Exists()) return;
         const std::shared_ptr<Parser> waiting = CParserMgr::GetInstance().GetParserAtIndex_Optional(index);
         if (!waiting) return;
         waiting->wait_btn_prefix.PushNewVal(tstring{});
         waiting->setParserState(ParserState::PARSE_CONT);
       }});
}

std::optional<tstring> NButton::FindGroupPrefix() {
  if (!CoreHelper::SysVars_Exists()) return std::nullopt;
  const tstring& name = GetName();
  for (const auto& [prefix, group] : CoreHelper::SysVars().btn_wait_group_prefixes.getCurVal())
    if (group.names.contains(name)) return prefix;
  return std::nullopt;
}

void NButton::ApplyClickedUp() {
  if (!qor::LineTrackHelper::IsGameplayMode()) return;
  if (const std::optional<tstring> prefix = FindGroupPrefix()) {
    CoreHelper::SysVars().btn_wait_group_prefixes.getCurValToModify()[*prefix].one_clicked = true;
    // The chosen button stays released with the image it shows; the group's others fail the hit test from now on.
    ChangeStateInPlace().GetComponent<CClickable>().GetData().state_forced = CClickable::State::clicked_up;
  }
  if (_trigger_type == trigger_backlog_voice) ReplayBacklogVoice();
}

void NButton::QueueSound(const tstring& object_suffix, const tstring& file) {
  if (!CoreHelper::CoreExists()) return;
  const tstring name = GetName();
  const tstring object = L"vn_" + name + object_suffix;
  CoreHelper::GetFrameLoop().PushEventFunction_Immediate(
      {kEventButton, name,
       [name, object, file] {
         if (!CCommandMgr::Exists()) return;
         // A copy, not a reference: the line set next replaces what GetCurParseLine refers to, and this is put
         // back after (the check sees no write through the reference).
         // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
         const tstring saved_line = ParseHandler::GetCurParseLine();
         ParseHandler::SetCurParseLine(fmt::format(L"Execute_soundEffect from: '{}'", name));
         const std::shared_ptr<NCommand>& command = CCommandMgr::GetInstance().Commands().soundEffect;
         ParseInfo info;
         info.tokens = {command->GetTokenCommand(), object, file};
         info.line = NHelper::joinTokens(info.tokens, 0);
         info.line_non_parsed = info.line;
         info.parse_type = ParseInfo::kRunAtOnce;
         command->GetExecFunc()(info);
         ParseHandler::SetCurParseLine(saved_line);
       },
       true});
}

namespace {

// The current game state's backlog; none without one.
NBacklog* CurrentBacklog() {
  if (!CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return nullptr;
  return CoreHelper::Entities().pBacklog.get();
}

}  // namespace

bool NButton::HasVisibleBacklogVoice() {
  NBacklog* backlog = CurrentBacklog();
  return backlog != nullptr && backlog->getVisibleVoice(_backlog_voice_index).first >= 0;
}

// Beside the visible voice's line in the backlog's text box: the button's bottom-right corner at the line's
// bottom-left, moved by the system's voice-button offset; the button takes the box's alpha.
void NButton::PlaceOnBacklog() {
  NBacklog* backlog = CurrentBacklog();
  if (backlog == nullptr) return;
  const int line = backlog->getVisibleVoice(_backlog_voice_index).first;
  const std::shared_ptr<NTextbox> box = backlog->GetFormattingTextbox();
  if (line < 0 || !box) return;
  sTextbox& box_state = box->ChangeStateInPlace();
  float line_height = static_cast<float>(box_state.getTextLineSize());
  if (line_height == -1.0f && box_state.faceStyle.getFont())
    line_height = box_state.faceStyle.getFont()->getLineSpacing(box_state.faceStyle.getCharacterSize());
  const CoreMath::Vector3& at = box_state.GetComponent<CTransform>().GetPosition();
  sButton& state = ChangeStateInPlace();
  const CoreMath::Vector2<int> size = state.GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo().render_size;
  const CoreMath::Vector2<int> offset = CoreHelper::SysVars().backlog_voice_button_offset.getCurVal();
  state.GetComponent<CTransform>().SetPositionXY(
      {at.x - static_cast<float>(size.x) + static_cast<float>(offset.x),
       at.y + static_cast<float>(line + 1) * line_height - static_cast<float>(size.y) + static_cast<float>(offset.y)});
  CColour& colour = state.GetComponent<CColour>();
  CoreMath::Colour own = colour.GetLocalColour();
  own.a = box_state.GetComponent<CColour>().GetColour().a;
  colour.SetColour(own);
}

// Plays the visible line's voice again, on a voice object of its own; playing voices stop first when the system
// says so.
void NButton::ReplayBacklogVoice() {
  NBacklog* backlog = CurrentBacklog();
  if (backlog == nullptr || !CoreHelper::CoreExists()) return;
  const tstring file = backlog->getVisibleVoice(_backlog_voice_index).second;
  if (backlog->getVisibleVoice(_backlog_voice_index).first < 0) return;
  if (CoreHelper::SysVars().backlog_overwrite_playing_voices.getCurVal())
    for (const std::shared_ptr<NObj>& voice : CObjHelper::getObjsWithNType(NType::sound_voice)) voice->Destroy();
  CoreHelper::GetFrameLoop().PushEventFunction_Immediate(
      {kEventPlain, tstring{}, [file] {
         if (!CCommandMgr::Exists()) return;
         const std::shared_ptr<NCommand>& command = CCommandMgr::GetInstance().Commands().voice;
         ParseInfo info;
         info.tokens = {command->GetTokenCommand(), L"vn_sysVoice_backlogReplay", file};
         info.line = NHelper::joinTokens(info.tokens, 0);
         info.line_non_parsed = info.line;
         info.parse_type = ParseInfo::kRunAtOnce;
         // A replay is not a new backlog voice.
         NCommands::Handle_voice(info, false);
       }});
}

void NButton::Update() {
  if (qor::LineTrackHelper::IsGameplayMode() && !PassesActiveFilter()) SetBtnState(BtnState::untouched);
  // The components' passes (the clickable reads the pointer and calls back here), then the object's own.
  UpdateState();
  const BtnState current = GetBtnState();
  if (IsHighlighted())
    SetBtnState(BtnState::highlighted);
  else if (current == BtnState::highlighted)
    BindClickableCallbacks();
  if (_trigger_type == trigger_backlog_voice && CoreHelper::SysVars_Exists() &&
      CoreHelper::SysVars().backlogShowing.getCurVal())
    PlaceOnBacklog();
}

bool NButton::ShowsOnBacklog() {
  return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().backlogShowing.getCurVal() && HasVisibleBacklogVoice();
}

// The backlog's box may have moved or faded since the button's update: it is followed once more before the frame.
void NButton::Update_Render() {
  if (_trigger_type == trigger_backlog_voice && ShowsOnBacklog()) PlaceOnBacklog();
}

void NButton::Render() {
  if (_trigger_type == trigger_backlog_voice && !ShowsOnBacklog()) return;
  if (!_sprite_buffer) _sprite_buffer = std::make_shared<CSpriteBuffer>();
  _sprite_buffer->Render(*this);
}

void NButton::OnDisable() {
  if (!CoreHelper::SysVars_Exists()) return;
  const tstring& name = GetName();
  auto& groups = CoreHelper::SysVars().btn_wait_group_prefixes;
  const auto& current = groups.getCurVal();
  const bool member = std::any_of(current.begin(), current.end(),
                                  [&name](const auto& entry) { return entry.second.names.contains(name); });
  if (!member) return;
  for (auto& [prefix, group] : groups.getCurValToModify()) group.names.erase(name);
}

}  // namespace qor
