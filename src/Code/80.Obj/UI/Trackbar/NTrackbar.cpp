// NTrackbar's state components, creation, its knob (images, sounds, placement), the hit test, the drag that writes
// the bound variable, and the per-frame update and drawing.
#include "80.Obj/UI/Trackbar/NTrackbar.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "00.Core/CoreHelper.h"
#include "00.Core/FrameLoop.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

const tstring kBacklogPosition = L"vn_backlog_pos";

// The bound variable as the script that made the track bar sees it, whichever script reads now.
std::shared_ptr<Calc::Token> Variable(const sTrackbar& state, bool for_modify) {
  if (!CVarParserMgr::Exists()) return nullptr;
  const CParserMgr::CurParserScope bound(CParserMgr::ParserIdOfBinding(state.trackVarParser));
  return CVarParserMgr::GetInstance().getVariableValue(state.trackVarName, for_modify);
}

bool IsReversed(const sTrackbar& state) { return state.trackVarRange.y < state.trackVarRange.x; }

// The current game state's backlog; none without one.
NBacklog* CurrentBacklog() {
  if (!CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return nullptr;
  return CoreHelper::Entities().pBacklog.get();
}

// How the knob is drawn relative to the camera (the bar's relationship, copied to it).
CameraRelationship CameraRelationshipOf(const NState_Abstract& state) {
  const CRenderable* renderable = state.FindComponent<CRenderable>();
  return renderable ? renderable->GetCameraRelationship() : CameraRelationship::none;
}

// The point of the knob's own plane under the pointer, in the knob's coordinates before its world matrix: the
// knob seen as it is drawn, through its world transform (the bar's turn and scale included) and the camera.
std::optional<CoreMath::Vector2<float>> PointerOnKnob(NState_Abstract& knob) {
  CTransform& transform = knob.GetComponent<CTransform>();
  return transform.LocalPointAt(CInputMgr::GetInstance().GetMouseQorPosition(),
                                CCameraMgr::ObjScreenMatrix(transform, CameraRelationshipOf(knob)));
}

// The point under the pointer in the bar's own frame, where the knob travels from (0, 0) over the travel's length:
// the bar seen as it is drawn, through its parents, its own turn and scale, and the camera. None where its plane
// is seen edge-on.
std::optional<CoreMath::Vector2<float>> PointerOnTravel(NState_Abstract& bar) {
  CTransform& transform = bar.GetComponent<CTransform>();
  return transform.LocalPointAt(CInputMgr::GetInstance().GetMouseQorPosition(),
                                CCameraMgr::ObjScreenMatrix(transform, CameraRelationshipOf(bar)));
}

}  // namespace

sTrackbar::sTrackbar() {
  AddComponent<CRenderable>();
  AddComponent<CTransform>();
  AddComponent<CColour>();
  AddComponent<CClickable>();
  AddComponent<CPlayable>(PlayState::playing);
  AddComponent<CTweenCtrl>();
}

NTrackbar::NTrackbar(const tstring& name) : StateObj<sTrackbar>(NType::trackbar, name) {}

NTrackbar::~NTrackbar() = default;

std::shared_ptr<NTrackbar> NTrackbar::Create(const tstring& name, int32_t x, int32_t y, int32_t r, bool horizontal,
                                             int32_t length, const tstring& var_name, int32_t first, int32_t second,
                                             const UIBasicRes& resources, CameraRelationship camera_relationship) {
  auto trackbar = std::make_shared<NTrackbar>(name);
  trackbar->_states.DiscardFutureEntries();
  sTrackbar& state = trackbar->ChangeStateInPlace();
  CTransform& transform = state.GetComponent<CTransform>();
  transform.SetPositionXY({static_cast<float>(x), static_cast<float>(y)});
  transform.setQorR(static_cast<float>(r));
  state.GetComponent<CRenderable>().SetCameraRelationship(camera_relationship);

  state.trackVarName = var_name;
  state.trackVarParser = CParserMgr::BindingOfCurrentScript();
  const std::shared_ptr<Calc::Token> var_val = Variable(state, false);
  TECORE_CHECK(var_val);
  if (!var_val) return nullptr;
  if (!var_val->IsNumber()) {
    const tstring why = var_val->type == Calc::TokenType::undefined ? L"doesn't exist" : L"is not a number";
    LogOrConsole(kLogError, fmt::format(L"(ExecuteTrackbar) var:'{}' {}!", var_name, why));
    return nullptr;
  }
  state.is_horizontal = horizontal;
  state.trackVarRange = {first, second};
  const int32_t start = horizontal ? x : y;
  state.position_range = {start, start + length};
  state.resources = resources;
  if (!trackbar->InitTrackball()) return nullptr;
  return trackbar;
}

void NTrackbar::SetIgnoreTransparentPixels(bool ignore) {
  ChangeState(NStateGetMethod::PUSH).ignore_transparent_pixels = ignore;
}

bool NTrackbar::InitTrackball() {
  _trackball = std::make_shared<NSprite>(NType::cg, tstring{});
  if (!UpdateClickableState(CClickable::State::untouched)) return false;
  sTrackbar& state = ChangeStateInPlace();
  NState_Abstract& knob = _trackball->ChangeAbstractStateInPlace();
  const CoreMath::Vector2<int> size = knob.GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo().render_size;
  const float w = static_cast<float>(size.x);
  const float h = static_cast<float>(size.y);
  CTransform& knob_transform = knob.GetComponent<CTransform>();
  knob_transform.SetPositionXY({-w / 2, -h / 2});
  knob_transform.SetBoundsCentred({w, h});
  knob_transform.setQorR(0);
  knob.GetComponent<CRenderable>().SetCameraRelationship(state.GetComponent<CRenderable>().GetCameraRelationship());

  CClickable& clickable = state.GetComponent<CClickable>();
  using State = CClickable::State;
  clickable.SetTouchCheck([this] { return TouchCheck(); });
  clickable.SetKeepClicked(true);
  clickable.SetOnUntouched([this] { UpdateClickableState(State::untouched); });
  clickable.SetOnTouched([this] { UpdateClickableState(State::touched); });
  clickable.SetOnClicked([this] {
    setTrackballVal();
    UpdateClickableState(State::clicked);
  });
  clickable.SetOnClickHeld([this] {
    setTrackballVal();
    UpdateClickableState(State::click_held);
  });
  clickable.SetOnClickedUp([this] { UpdateClickableState(State::clicked_up); });
  clickable.GetData().screen_space_name = GetScreenSpaceInfo().name;
  return UpdateTrackballVal();
}

bool NTrackbar::UpdateClickableState(CClickable::State state) {
  using State = CClickable::State;
  const sTrackbar& s = GetState();
  const tstring* image = nullptr;
  const tstring* sound = nullptr;
  switch (state) {
    case State::untouched:
      image = &s.resources.image_untouched;
      break;
    case State::touched:
      image = &s.resources.image_touched;
      if (s.GetComponent<CClickable>().GetData().state_prev == State::untouched) sound = &s.resources.sound_touched;
      break;
    case State::clicked:
      image = &s.resources.image_clicked;
      sound = &s.resources.sound_clicked;
      break;
    case State::click_held:
    case State::clicked_up:
      image = &s.resources.image_clicked;
      break;
    default:
      TECORE_CHECK(false);
      return false;
  }
  if (!_trackball ||
      !_trackball->ChangeAbstractStateInPlace().GetComponent<CSpriteAnimationCtrl>().loadTextureFromFile(*image))
    return false;
  if (sound == nullptr || sound->empty() || !CoreHelper::CoreExists()) return true;
  const tstring name = GetName();
  const tstring file = *sound;
  CoreHelper::GetFrameLoop().PushEventFunction_Immediate(
      {kEventButton, name,
       [name, file] {
         if (!CCommandMgr::Exists()) return;
         // A copy, not a reference: the line set next replaces what GetCurParseLine refers to, and this is put
         // back after (the check sees no write through the reference).
         // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
         const tstring saved_line = ParseHandler::GetCurParseLine();
         ParseHandler::SetCurParseLine(fmt::format(L"Execute_soundEffect from: '{}'", name));
         ParseInfo info;
         info.tokens = {L"sound", L"vn_" + name + L"_sound", file};
         info.parse_type = ParseInfo::kRunAtOnce;
         info.source_parser_unique_id = -1;
         CCommandMgr::GetInstance().Commands().soundEffect->GetExecFunc()(info);
         ParseHandler::SetCurParseLine(saved_line);
       },
       true});
  return true;
}

bool NTrackbar::TouchCheck() {
  if (IsKilledOrPendingDestroy()) return false;
  const sTrackbar& state = GetState();
  if (state.GetComponent<CTweenCtrl>().IsTweening()) return false;
  if (CoreHelper::SysVars_Exists()) {
    const std::deque<tstring>& stack = CoreHelper::SysVars().btnsActiveStack.getCurVal();
    // A pattern that does not compile (logged once) filters nothing.
    if (!stack.empty() && !stack.back().empty() && !NHelper::regexMatch(GetName(), stack.back()) &&
        NHelper::regexCompiles(stack.back()))
      return false;
  }
  if (!_trackball || !CInputMgr::Exists()) return false;
  NState_Abstract& knob = _trackball->ChangeAbstractStateInPlace();
  const TextureInfo shown = knob.GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo();
  if (shown.texture == nullptr) return false;
  // The knob's picture as it is drawn, centred on its bounds: the pointer is taken into the picture's pixels.
  const glm::ivec2 size = shown.texture->getSize();
  CTransform& knob_transform = knob.GetComponent<CTransform>();
  const std::optional<CoreMath::Vector2<float>> local = PointerOnKnob(knob);
  if (!local) return false;
  const CoreMath::Vector3 bounds = knob_transform.GetBounds();
  const float ix = local->x - bounds.x * 0.5f + static_cast<float>(size.x) * 0.5f;
  const float iy = local->y - bounds.y * 0.5f + static_cast<float>(size.y) * 0.5f;
  const bool inside = ix >= 0 && ix < static_cast<float>(size.x) && iy >= 0 && iy < static_cast<float>(size.y);
  if (!inside) return false;
  if (!state.ignore_transparent_pixels) return true;
  const std::optional<CoreMath::Colour> colour =
      shown.texture->getPixelColour({static_cast<int>(std::trunc(ix)), static_cast<int>(std::trunc(iy))});
  return colour && colour->a > 0;
}

void NTrackbar::setTrackballVal() {
  if (!CInputMgr::Exists() || !_trackball) return;
  // The knob travels in the bar's own frame, wherever the bar was placed or moved since it was made: the pointer is
  // taken into that frame. A plane seen edge-on shows none: nothing is written.
  const std::optional<CoreMath::Vector2<float>> pointer = PointerOnTravel(ChangeStateInPlace());
  if (!pointer) return;
  const sTrackbar& state = GetState();
  const float p = state.is_horizontal ? pointer->x : pointer->y;
  const float length = static_cast<float>(state.position_range.y - state.position_range.x);
  // A travel of no length maps every pointer to its start.
  const float f = length == 0.0f ? 0.0f : std::clamp(p / length, 0.0f, 1.0f);
  if (state.trackVarName == kBacklogPosition) {
    // Without a backlog nothing is written.
    if (NBacklog* backlog = CurrentBacklog()) backlog->setScrollRatio(IsReversed(state) ? 1.0f - f : f);
    return;
  }
  const std::shared_ptr<Calc::Token> var_val = Variable(state, true);
  if (!(var_val && var_val->IsNumber())) {
    TECORE_REPORT_FAILED("var_val && var_val->IsNumber()");
    return;
  }
  const float min = static_cast<float>(std::min(state.trackVarRange.x, state.trackVarRange.y));
  const float max = static_cast<float>(std::max(state.trackVarRange.x, state.trackVarRange.y));
  const float g = IsReversed(state) ? 1.0f - f : f;
  const float value = min + (max - min) * g;
  *var_val = Calc::Token(static_cast<double>(value));
}

bool NTrackbar::UpdateTrackballVal() {
  const sTrackbar& state = GetState();
  float t = 0.0f;
  if (state.trackVarName == kBacklogPosition) {
    // Without a backlog the knob stays where it is.
    NBacklog* backlog = CurrentBacklog();
    if (backlog == nullptr) return true;
    t = backlog->getScrollRatio();
  } else {
    const std::shared_ptr<Calc::Token> var_val = Variable(state, false);
    if (!(var_val && var_val->IsNumber())) {
      TECORE_REPORT_FAILED("var_val && var_val->IsNumber()");
      return false;
    }
    const double min = std::min(state.trackVarRange.x, state.trackVarRange.y);
    const double max = std::max(state.trackVarRange.x, state.trackVarRange.y);
    // A range of one value puts the knob at the start.
    t = max == min ? 0.0f : static_cast<float>((var_val->number - min) / (max - min));
  }
  if (IsReversed(state)) t = 1.0f - t;
  t = std::clamp(t, 0.0f, 1.0f);
  if (!_trackball) return false;
  CTransform& knob = _trackball->ChangeAbstractStateInPlace().GetComponent<CTransform>();
  const TextureInfo shown = _trackball->GetAbstractState().GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo();
  const float tw = shown.texture ? static_cast<float>(shown.texture->getSize().x) : 0.0f;
  const float along = static_cast<float>(state.position_range.y - state.position_range.x) * t - tw * 0.5f;
  const CoreMath::Vector2<float> at = knob.GetPositionXY();
  knob.SetPositionXY(state.is_horizontal ? CoreMath::Vector2<float>{along, at.y}
                                         : CoreMath::Vector2<float>{at.x, along});
  // The knob's passes already froze its world matrix for this frame: it is drawn and hit where it now stands.
  knob.ClearWorldLock();
  knob.Update_Last();
  return true;
}

void NTrackbar::Update() {
  if (!_trackball) return;
  CNode& mynode = ChangeStateInPlace().GetComponent<CNode>();
  if (!mynode.AddChild(_trackball)) {
    TECORE_REPORT_FAILED("mynode.AddChild(_trackball)");
    return;
  }
  // The knob takes its transform from the bar for this pass but stays out of the saved and drawn tree.
  _trackball->DoUpdate_First();
  _trackball->DoUpdate();
  _trackball->DoUpdate_Last();
  mynode.PopLastChild();
  // The knob now stands where this frame draws it, so the pointer can be tested against it.
  if (std::exchange(_touch_state_from_pointer, false)) TakeTouchStateFromPointer();
  UpdateState();
  UpdateTrackballVal();
}

// As a button does when it is bound: the state is set, current and previous alike, so that neither a release
// nor a touch-start or touch-exit line runs for it. A forced state stays as it was saved.
void NTrackbar::TakeTouchStateFromPointer() {
  CClickable::Data& data = ChangeStateInPlace().GetComponent<CClickable>().GetData();
  if (data.state_forced) return;
  const CClickable::State now = TouchCheck() ? CClickable::State::touched : CClickable::State::untouched;
  data.state = now;
  data.state_prev = now;
  UpdateClickableState(now);
}

void NTrackbar::Render() {
  if (_trackball) _trackball->DoRender();
}

}  // namespace qor
