// CClickable's frame step: the forced state, the free camera, the screen-space, lock and alpha conditions, the
// press that began before the object was seen taking it, the pointer and touch rules, and the state changes with
// their callbacks and picked commands.
#include "81.Components/Clickable/Clickable.h"

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/PickingMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace {

using State = CClickable::State;

// The state of "l.click"; none without an input manager.
std::optional<KeyState> ClickState() {
  if (!CInputMgr::Exists()) return std::nullopt;
  const std::optional<KeyStateInfo> info = CInputMgr::GetInstance().FindQorKeyStateInfo(L"l.click");
  if (!info) return std::nullopt;
  return info->state;
}

// The frame about to be drawn is what the player will see: not a save's picture, and drawing is on (while it is
// off the window keeps the last frame drawn).
bool FrameReachesScreen() {
  if (CoreHelper::CoreVars().engineState == EngineState::screenshot) return false;
  return !CoreHelper::SysVars_Exists() || CoreHelper::SysVars().allow_render.getCurVal();
}

// The click is consumed by this object: later consumers of "l.click" in this frame ignore it.
void MarkClickHandled() {
  if (CInputMgr::Exists()) CInputMgr::GetInstance().CurFrameData().click_consumed_this_frame = true;
}

}  // namespace

// A clickable follows the input type the engine runs with when it is made.
CClickable::CClickable() { data.touch_mode = CoreHelper::CoreVars().input_type; }

bool CClickable::UpdateInput() {
  if (data.state_forced) {
    StopTakingInput();
    const State forced = *data.state_forced;
    SetState(forced);
    if (forced == State::clicked) {
      SetState(State::clicked_up);
      data.state_forced = State::clicked_up;
    }
    return false;
  }
  if (CCameraMgr::IsFreeCameraMode()) {
    StopTakingInput();
    SetState(State::untouched);
    return false;
  }
  if (IsInputBlocked()) {
    StopTakingInput();
    // A release whose command opened another screen space (or locked this one) is over: the object does not go on
    // showing its press under that screen, it waits untouched. Every other state is kept as it is.
    if (data.state == State::clicked_up) SetState(State::untouched);
    return false;
  }
  const std::optional<KeyState> click = ClickState();
  const bool held = click && *click <= KeyState::pressed;
  const bool press_began = click == KeyState::down;
  // Where only the front-most object is let through, the pointer is over this object only when the pick made
  // before the objects' update gave it the pointer: an object drawn behind another (or behind the one holding a
  // press) neither takes the press nor the hold or drag that follows.
  const bool over = PointerReachesOwner() && data.touch_check && data.touch_check();
  // A press that began before the object could be seen taking it is no click on it: the object shows it as it
  // shows a press begun elsewhere, and the release that ends it only arms the object for the next one.
  const bool known_mode = data.touch_mode == 0 || data.touch_mode == 1;
  if (!ArmPress(held, press_began) && known_mode) return ApplyFallback(over, held);
  switch (data.touch_mode) {
    case 0:
      return ApplyPointerRule(over, held, press_began);
    case 1:
      return ApplyTouchRule(over, held);
    default:
      TECORE_CHECK(false);
      return false;
  }
}

// Runs just before each frame is drawn, after everything the frame's update changed (lines, the commands of
// clicks, tweens): the frame shows the object as it now is.
void CClickable::Update_Last() {
  if (FrameReachesScreen()) data.press_seen->shown = ReadsInput() && (!data.drawn_check || data.drawn_check());
}

void CClickable::StopTakingInput() {
  data.press_seen->armed = false;
  data.press_seen->shown = false;
}

bool CClickable::ArmPress(bool held, bool press_began) {
  Data::PressSeen& seen = *data.press_seen;
  if (!held) {
    seen.armed = true;
  } else if (press_began) {
    // Begun this frame: its events came in after the last frame was drawn. Without a renderer (a check without a
    // screen) what an object takes is on it from the start.
    seen.armed = seen.shown || !CRenderMgr::Exists();
  }
  return !held || seen.armed;
}

bool CClickable::IsInputBlocked() const {
  if (!CoreHelper::SysVars_Exists()) return false;
  SysVars& sysvars = CoreHelper::SysVars();
  const SysVars::ScreenSpaceStack& stack = sysvars.screenSpaceStack.getCurVal();
  if (data.screen_space_name != (stack.empty() ? std::wstring_view{} : std::wstring_view{stack.back().name}))
    return true;
  if (sysvars.input_locked_screenspaces.getCurVal().contains(data.screen_space_name)) return true;
  if (!HasContainer()) return false;
  NObj* owner = GetContainer()->GetOwnerObj();
  if (owner == nullptr) return false;
  const CColour* colour = owner->GetAbstractState().FindComponent<CColour>();
  return colour != nullptr && data.touch_min_alpha > colour->GetColour().a;
}

bool CClickable::ReadsInput() const {
  return !data.state_forced && !CCameraMgr::IsFreeCameraMode() && !IsInputBlocked() &&
         (data.touch_mode == 0 || data.touch_mode == 1);
}

bool CClickable::TakesPointerNow() const { return ReadsInput() && data.touch_check && data.touch_check(); }

bool CClickable::HoldsPress() const {
  return (data.state == State::clicked || data.state == State::click_held) && ReadsInput();
}

bool CClickable::PointerReachesOwner() const {
  if (!CPickingMgr::Exists() || !HasContainer()) return true;
  const NObj* owner = GetContainer()->GetOwnerObj();
  return owner == nullptr || CPickingMgr::GetInstance().PointerReaches(*owner);
}

bool CClickable::ApplyPointerRule(bool over, bool held, bool press_began) {
  if (over && held) {
    MarkClickHandled();
    // A press that began this frame counts where the pointer is now, even when the pointer came onto the object
    // with it (a tap, a quick move and click): the object is touched, then clicked. A press begun elsewhere and
    // dragged in began in an earlier frame and does not click.
    if (data.state == State::untouched && press_began) {
      SetState(State::touched);
      SetState(State::clicked);
      return true;
    }
    if (data.state == State::touched) {
      SetState(State::clicked);
      return true;
    }
    if (data.state == State::clicked || data.state == State::click_held) {
      SetState(State::click_held);
      return true;
    }
  } else if (over) {
    if (data.state == State::clicked || data.state == State::click_held) {
      SetState(State::clicked_up);
      return true;
    }
    if (data.state == State::clicked_up) {
      SetState(State::touched);
      return false;
    }
  }
  return ApplyFallback(over, held);
}

bool CClickable::ApplyTouchRule(bool over, bool held) {
  if (over && held) {
    MarkClickHandled();
    switch (data.state) {
      case State::untouched:
        SetState(State::touched);
        return true;
      case State::touched:
        SetState(State::clicked);
        return true;
      case State::clicked:
      case State::click_held:
        SetState(State::click_held);
        return true;
      default:
        break;
    }
  } else if (over && (data.state == State::clicked || data.state == State::click_held)) {
    SetState(State::clicked_up);
    return true;
  }
  return ApplyFallback(over, held);
}

bool CClickable::ApplyFallback(bool over, bool held) {
  if (data.keep_clicked && (data.state == State::clicked || data.state == State::click_held)) {
    if (held) {
      MarkClickHandled();
      SetState(State::click_held);
    } else {
      SetState(State::clicked_up);
    }
    return true;
  }
  const bool hovering =
      data.touch_mode == 0 && over && !held && (data.state == State::untouched || data.state == State::touched);
  SetState(hovering ? State::touched : State::untouched);
  return false;
}

void CClickable::SetState(State state) {
  if (state == data.state && state != State::click_held) return;
  const bool gameplay = qor::LineTrackHelper::IsGameplayMode();
  data.state_prev = data.state;
  data.state = state;
  tstring Data::*command = nullptr;
  switch (state) {
    case State::untouched:
      if (data.on_untouched) data.on_untouched();
      if (data.state_prev != State::untouched) command = &Data::on_touch_exit_qor_command;
      break;
    case State::touched:
      if (data.on_touched) data.on_touched();
      if (data.state_prev == State::untouched) command = &Data::on_touch_start_qor_command;
      break;
    case State::clicked:
      if (data.on_clicked) data.on_clicked();
      break;
    case State::click_held:
      if (data.on_click_held) data.on_click_held();
      break;
    case State::clicked_up:
      if (data.on_clicked_up) data.on_clicked_up();
      command = &Data::on_clicked_up_qor_command;
      break;
  }
  if (command != nullptr && gameplay) IssueCommand(data.*command, BindingOf(command));
}

void CClickable::SetCommand(tstring Data::*command, tstring line) {
  data.*command = std::move(line);
  BindingOf(command) = CParserMgr::BindingOfCurrentScript();
}

ParserBinding& CClickable::BindingOf(tstring Data::*command) {
  if (command == &Data::on_touch_start_qor_command) return data.on_touch_start_bound;
  if (command == &Data::on_touch_exit_qor_command) return data.on_touch_exit_bound;
  return data.on_clicked_up_bound;
}

// The command waits in the picking manager with the owner and its depth; what the touch filter lets through runs
// after the objects' update, for the script that gave the command (its expressions are read for it too).
void CClickable::IssueCommand(const tstring& command, const ParserBinding& binding) const {
  if (command.empty() || !HasContainer() || !CPickingMgr::Exists()) return;
  NObj* owner = GetContainer()->GetOwnerObj();
  if (owner == nullptr) return;
  const CTransform* transform = owner->GetAbstractState().FindComponent<CTransform>();
  if (transform == nullptr) return;
  const float depth = transform->GetWorldCentreR();
  const int32_t parser_id = CParserMgr::ParserIdOfBinding(binding);
  tstring line = command;
  if (CVarParserMgr::Exists()) {
    const CParserMgr::CurParserScope bound(parser_id);
    line = CVarParserMgr::GetInstance().ParseQorCmdLineFromToken(command);
  }
  const tstring name = owner->GetName();
  CPickingMgr::GetInstance().AddPickRequest({depth,
                                             [parser_id, line, name]() {
                                               ParseHandler::ParseCmdLineFromCallbackForParser(
                                                   parser_id, ParseHandler::ParseInfo::CreateForObj(name, line));
                                             },
                                             owner->weak_from_this()});
}

bool CClickable::operator==(const CClickable& other) const {
  return data.state == other.data.state && data.state_prev == other.data.state_prev &&
         data.state_forced == other.data.state_forced &&
         data.on_touch_start_qor_command == other.data.on_touch_start_qor_command &&
         data.on_touch_exit_qor_command == other.data.on_touch_exit_qor_command &&
         data.on_clicked_up_qor_command == other.data.on_clicked_up_qor_command &&
         data.on_touch_start_bound == other.data.on_touch_start_bound &&
         data.on_touch_exit_bound == other.data.on_touch_exit_bound &&
         data.on_clicked_up_bound == other.data.on_clicked_up_bound &&
         data.touch_min_alpha == other.data.touch_min_alpha;
}

}  // namespace qor
