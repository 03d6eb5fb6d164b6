// CTweenMgr's appliers: the dispatch by tween type, the transform appliers (moves, local moves, tile walks,
// speeds, accelerations, rotations, zooms) with the collision stop they share, and the property appliers
// (colour, HSL, volume, script variables, shader strength, delayed destruction). Each sets its property for the
// tween time and says whether the tween goes on.
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/StateObj.h"
#include "80.Obj/System/Cursor/NCursor.h"
#include "81.Components/Collider/Collider.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Volume/Volume.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace {

// A script variable by name: the local variables of the script that asked for the change first (the main script's
// once that one has ended, whichever script read last), then the game's user variables.
Calc::Token* FindVariableToken(const tstring& name, const TweenInfo& tweenInfo) {
  if (CParserMgr::Exists()) {
    const ParserBinding asked_by{tweenInfo.source_script_id, tweenInfo.source_script_custom_id};
    Parser* parser = CParserMgr::GetInstance().FindParserPtrByUniqueId(CParserMgr::ParserIdOfBinding(asked_by));
    const Parser::Vars& locals = (parser ? *parser : CParserMgr::GetInstance().CurParser())._vars.getCurVal();
    if (const auto found = locals.find(name); found != locals.end() && found->second.value)
      return found->second.value.get();
  }
  if (CoreHelper::SysVars_Exists()) {
    const VNVarTable& user = CoreHelper::SysVars().user_vars.getCurVal().el;
    if (const auto found = user.find(name); found != user.end() && found->second.value)
      return found->second.value.get();
  }
  return nullptr;
}

// The state of the tween's object (the one valid at the current line), or null when the target is no object.
NState_Abstract* TargetState(const TweenInfo& tweenInfo) {
  NObj* const* obj = std::get_if<NObj*>(&tweenInfo.target);
  if (!obj || !*obj) {
    TECORE_CHECK(std::holds_alternative<NObj*>(tweenInfo.target));
    return nullptr;
  }
  return &(*obj)->ChangeAbstractStateInPlace();
}

// A channel (colour, volume, shader strength) cut to a whole number and held within 0 to 255: an easing that
// overshoots stops at the end of the range instead of wrapping round to the other end.
float ByteChannel(double value) {
  if (!(value > 0)) return 0;  // NaN too
  return static_cast<float>(std::min(std::trunc(value), 255.0));
}

// The transform appliers read one channel: a damaged record without one ends the tween.
bool HasChannel(const TweenInfo& tweenInfo) {
  TECORE_CHECK(!tweenInfo.initVals.empty());
  return !tweenInfo.initVals.empty();
}

// What a transform applier moves: the target's state and its transform.
struct MovedTransform {
  NState_Abstract* state = nullptr;
  CTransform* transform = nullptr;
};

// The transform of the tween's object, valid at the current line: none (the tween ends) without a state, a
// transform or a channel.
MovedTransform TransformWithChannel(const TweenInfo& tweenInfo) {
  NState_Abstract* state = TargetState(tweenInfo);
  if (!state) return {};
  CTransform* transform = state->FindComponent<CTransform>();
  return transform && HasChannel(tweenInfo) ? MovedTransform{state, transform} : MovedTransform{};
}

// The transform of the tween's object for a motion applier (speed, acceleration): the current line's own copy of
// the state; none (the tween ends) for a damaged record without one end value and `extra_count` extra values, a
// target that is no object or an object without a transform.
MovedTransform PushedTransform(const TweenInfo& tweenInfo, size_t extra_count) {
  if (tweenInfo.destVals.size() != 1 || tweenInfo.extra_data.size() != extra_count) {
    TECORE_CHECK(tweenInfo.destVals.size() == 1);
    TECORE_CHECK(tweenInfo.extra_data.size() == extra_count);
    return {};
  }
  NObj* const* obj = std::get_if<NObj*>(&tweenInfo.target);
  if (!obj || !*obj) {
    TECORE_CHECK(std::holds_alternative<NObj*>(tweenInfo.target));
    return {};
  }
  NState_Abstract& state = (*obj)->ChangeAbstractState(NStateGetMethod::PUSH);
  return {&state, state.FindComponent<CTransform>()};
}

// The component a property applier changes on the tween's object, valid at the current line; null (the tween
// ends) when the target is no object or has no such component.
template <class C>
C* TargetComponent(const TweenInfo& tweenInfo) {
  NState_Abstract* state = TargetState(tweenInfo);
  return state ? state->FindComponent<C>() : nullptr;
}

// The axis a transform tween works on: 0 x, 1 y, 2 z (or the layer value).
int AxisOf(TweenType type) {
  switch (type) {
    case TweenType::SpeedX:
    case TweenType::AccelerationX:
    case TweenType::MoveX:
    case TweenType::LocalMoveX:
    case TweenType::TileMoveX:
    case TweenType::RotateX:
    case TweenType::ZoomX:
      return 0;
    case TweenType::SpeedY:
    case TweenType::AccelerationY:
    case TweenType::MoveY:
    case TweenType::LocalMoveY:
    case TweenType::TileMoveY:
    case TweenType::RotateY:
    case TweenType::ZoomY:
      return 1;
    default:
      return 2;
  }
}

float& Component(CoreMath::Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float ComponentOf(const CoreMath::Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// A move along x stops on the side it moves toward, a move along y likewise; z and r pass through walls.
bool StopsOnSide(int axis, float motion, int side) {
  if (axis == 0) return (side == 1 && motion > 0) || (side == 2 && motion < 0);
  if (axis == 1) return (side == 3 && motion > 0) || (side == 4 && motion < 0);
  return false;
}

float SignOf(float value) { return value > 0 ? 1.0f : value < 0 ? -1.0f : 0.0f; }

// The unit axis, times the sign, turned by Ry Rx Rz of the rotation in degrees.
CoreMath::Vector3 TurnedAxis(int axis, float sign, const CoreMath::Vector3& degrees) {
  constexpr float kPi = 3.1415927f;
  CoreMath::Vector3 v{0, 0, 0};
  Component(v, axis) = sign;
  const float az = degrees.z * kPi / 180, ax = degrees.x * kPi / 180, ay = degrees.y * kPi / 180;
  // Rz
  v = {v.x * std::cos(az) - v.y * std::sin(az), v.x * std::sin(az) + v.y * std::cos(az), v.z};
  // Rx
  v = {v.x, v.y * std::cos(ax) - v.z * std::sin(ax), v.y * std::sin(ax) + v.z * std::cos(ax)};
  // Ry
  v = {v.x * std::cos(ay) + v.z * std::sin(ay), v.y, -v.x * std::sin(ay) + v.z * std::cos(ay)};
  return v;
}

// Every tween of one value: exactly one start and one end.
bool HasOneValue(const TweenInfo& tweenInfo) {
  const bool ok = tweenInfo.initVals.size() == 1 && tweenInfo.destVals.size() == 1;
  TECORE_CHECK(tweenInfo.initVals.size() == 1);
  return ok;
}

// The values with the tween's axis eased (rotation degrees, scale percent).
CoreMath::Vector3 EasedAxis(const CTweenMgr& mgr, const TweenInfo& tweenInfo, double t, CoreMath::Vector3 values) {
  float& value = Component(values, AxisOf(tweenInfo.tweenType));
  value = static_cast<float>(
      mgr.getTweenValue(tweenInfo, t, value, tweenInfo.initVals[0], tweenInfo.destVals[0], tweenInfo._duration_ms));
  return values;
}

}  // namespace

TweenStepResult CTweenMgr::applyTween(TweenInfo& tweenInfo, double t, double step) {
  if (tweenInfo.initVals.size() != tweenInfo.destVals.size()) {
    TECORE_CHECK(tweenInfo.initVals.size() == tweenInfo.destVals.size());
    return TweenStepResult::finished;
  }
  const auto step_ms = static_cast<float>(step);
  switch (tweenInfo.tweenType) {
    case TweenType::Colour:
      return applyTween_Colour(tweenInfo, t);
    case TweenType::HSL:
      return applyTween_HSL(tweenInfo, t);
    case TweenType::SpeedX:
    case TweenType::SpeedY:
    case TweenType::SpeedZ:
      return applyTween_Speed(tweenInfo, t, step_ms);
    case TweenType::AccelerationX:
    case TweenType::AccelerationY:
    case TweenType::AccelerationZ:
      return applyTween_Acceleration(tweenInfo, t, step_ms);
    case TweenType::MoveX:
    case TweenType::MoveY:
    case TweenType::MoveZ:
    case TweenType::MoveR:
      return applyTween_Move(tweenInfo, t);
    case TweenType::LocalMoveX:
    case TweenType::LocalMoveY:
    case TweenType::LocalMoveZ:
      return applyTween_LocalMove(tweenInfo, t, step_ms);
    case TweenType::TileMoveX:
    case TweenType::TileMoveY:
      return applyTween_TileMove(tweenInfo, t, step_ms);
    case TweenType::RotateX:
    case TweenType::RotateY:
    case TweenType::RotateZ:
      return applyTween_Rotate(tweenInfo, t);
    case TweenType::ZoomX:
    case TweenType::ZoomY:
    case TweenType::ZoomZ:
      return applyTween_Zoom(tweenInfo, t);
    case TweenType::Volume:
      return applyTween_Volume(tweenInfo, t);
    case TweenType::VarChange:
      return applyTween_VarChange(tweenInfo, t);
    case TweenType::Shader:
      return applyTween_Shader(tweenInfo, t);
    case TweenType::DelayedDestroy:
      return applyTween_DelayedDestroy(tweenInfo, t);
    default:
      // Only a damaged record (a save edited by hand) has another type: it ends at once, with one failed check,
      // rather than staying on its object and failing at every step.
      TECORE_CHECK(false);
      return TweenStepResult::finished;
  }
}

// ---- the collision stop ----

namespace {

// The first child collider rectangle that prevents entry; only it stops the object.
NObj* BlockingColliderChild(NState_Abstract& state) {
  for (const std::shared_ptr<NObj>& child : state.GetComponent<CNode>().GetChildren()) {
    if (!child) {
      TECORE_REPORT_FAILED("child_p");
      continue;
    }
    if (child->GetNType() != NType::collider_rect) continue;
    const CCollider* collider = child->GetAbstractState().FindComponent<CCollider>();
    if (collider != nullptr && collider->GetData().prevent_entry) return child.get();
  }
  return nullptr;
}

}  // namespace

CollisionProbe position_after_any_collision(NState_Abstract& state, const CoreMath::Vector3& old_position,
                                            const CoreMath::Vector3& new_position, const TweenInfo& tweenInfo) {
  const CoreMath::Vector3 motion = new_position - old_position;
  NObj* child = BlockingColliderChild(state);
  CTransform* transform = state.FindComponent<CTransform>();
  if (child == nullptr || transform == nullptr || !CColliderMgr::Exists()) return {new_position, 0};
  CColliderMgr& colliders = CColliderMgr::GetInstance();
  const auto ask = [&] {
    const CCollider* collider = child->GetAbstractState().FindComponent<CCollider>();
    return collider ? colliders.GetImmovableCollisionOffset(child->GetName(), *collider, tweenInfo.screenspace_name)
                    : ImmovableCollisionOffset{};
  };

  // One unit ahead first, so that a fast move cannot jump over a thin wall's face unnoticed.
  const CoreMath::Vector3 probe =
      old_position + CoreMath::Vector3{SignOf(motion.x), SignOf(motion.y), SignOf(motion.z)};
  transform->setQorPositionXYR(probe);
  const ImmovableCollisionOffset ahead = ask();
  if (ahead.direction != 0) {
    const CollisionProbe pushed = push_out_along_motion(probe, motion, ahead.direction, ahead.offset);
    if (pushed.side != 0) return pushed;
  }
  transform->setQorPositionXYR(new_position);
  const ImmovableCollisionOffset at_new = ask();
  if (at_new.direction != 0)
    return {push_out_along_motion(new_position, motion, at_new.direction, at_new.offset).position, at_new.direction};
  return {new_position, 0};
}

CollisionProbe push_out_along_motion(CoreMath::Vector3 position, const CoreMath::Vector3& motion, int side,
                                     float distance) {
  if ((side == 1 && motion.x > 0) || (side == 2 && motion.x < 0)) {
    position.x += distance;
    return {position, side};
  }
  if ((side == 3 && motion.y > 0) || (side == 4 && motion.y < 0)) {
    position.y += distance;
    return {position, side};
  }
  return {position, 0};
}

// ---- transform appliers ----

TweenStepResult CTweenMgr::applyTween_Move(TweenInfo& tweenInfo, double t) {
  const auto [state, transform] = TransformWithChannel(tweenInfo);
  if (!transform) return TweenStepResult::finished;

  const CoreMath::Vector3 old_xyr = transform->getQorPositionTLXYR();
  CoreMath::Vector3 new_xyr = old_xyr;
  const double init = tweenInfo.initVals[0], dest = tweenInfo.destVals[0];
  switch (tweenInfo.tweenType) {
    case TweenType::MoveX:
      new_xyr.x = static_cast<float>(getTweenValue(tweenInfo, t, old_xyr.x, init, dest, tweenInfo._duration_ms));
      break;
    case TweenType::MoveY:
      new_xyr.y = static_cast<float>(getTweenValue(tweenInfo, t, old_xyr.y, init, dest, tweenInfo._duration_ms));
      break;
    case TweenType::MoveZ: {
      // The values are world z; the transform keeps the layer value.
      const float z = CTransform::get_layer_to_z_multiplier() * old_xyr.z;
      new_xyr.z = static_cast<float>(getTweenValue(tweenInfo, t, z, init, dest, tweenInfo._duration_ms)) *
                  CTransform::get_z_to_layer_multiplier();
      break;
    }
    default:
      new_xyr.z = static_cast<float>(getTweenValue(tweenInfo, t, old_xyr.z, init, dest, tweenInfo._duration_ms));
      break;
  }
  const int axis = AxisOf(tweenInfo.tweenType);
  const float moved = ComponentOf(new_xyr, axis) - ComponentOf(old_xyr, axis);

  transform->setQorPositionXYR(new_xyr);
  const CollisionProbe probe = position_after_any_collision(*state, old_xyr, new_xyr, tweenInfo);
  transform->setQorPositionXYR(probe.position);
  // Moving the game's cursor during play moves the player's pointer with it.
  if (qor::LineTrackHelper::IsGameplayMode() && CoreHelper::CoreExists() && CInputMgr::Exists() &&
      state->GetOwnerObj() != nullptr && state->GetOwnerObj() == CoreHelper::Entities().pMouseCursor.get()) {
    const CoreMath::Vector2<float> window =
        CInputMgr::GetInstance().QorPositionToWindowPosition({probe.position.x, probe.position.y});
    CoreHelper::App().warpCursor(window.x, window.y);
  }
  return StopsOnSide(axis, moved, probe.side) ? TweenStepResult::finished : TweenStepResult::running;
}

TweenStepResult CTweenMgr::applyTween_LocalMove(TweenInfo& tweenInfo, double t, float step) {
  (void)t;
  const auto [state, transform] = TransformWithChannel(tweenInfo);
  if (!transform) return TweenStepResult::finished;

  const CoreMath::Vector3 old_xyr = transform->getQorPositionTLXYR();
  const float dest = tweenInfo.destVals[0];
  float distance = dest;
  if (tweenInfo.duration.type == TweenInfo::DurationType::unit_per_sec_endless)
    distance = step / 1000.0f * dest;
  else if (tweenInfo._duration_ms > 0)
    distance = static_cast<float>(dest * step / tweenInfo._duration_ms);
  const int axis = AxisOf(tweenInfo.tweenType);
  CoreMath::Vector3 along{0, 0, 0};
  Component(along, axis) = distance;
  transform->MoveLocal(along);

  CoreMath::Vector3 new_xyr = transform->getQorPositionTLXYR();
  const CollisionProbe probe = position_after_any_collision(*state, old_xyr, new_xyr, tweenInfo);
  bool stopped = false;
  if (probe.side != 0) {
    const CoreMath::Vector3 direction = TurnedAxis(axis, SignOf(dest), transform->GetRotation());
    stopped = (probe.side == 1 && direction.x > 0) || (probe.side == 2 && direction.x < 0) ||
              (probe.side == 3 && direction.y > 0) || (probe.side == 4 && direction.y < 0);
    if (stopped) new_xyr = probe.position;
  }
  transform->setQorPositionXYR(new_xyr);
  return stopped ? TweenStepResult::finished : TweenStepResult::running;
}

// The route's front tiles that the walker's centre (less its offset from the tile centre) came within a quarter tile
// of along the moving axis, or went past, become its current tile, one after the other: a step longer than a tile
// passes every tile between.
static void LeaveReachedRouteTiles(NState_Abstract& state, CTransform& transform, bool along_x) {
  CTileConfiguration* config = state.FindComponent<CTileConfiguration>();
  if (!config || config->destination_route.empty() || !CPathfinderMgr::Exists()) return;
  CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
  // No tile has a place before the walk area is set (as while a saved game is rebuilt): the route waits.
  if (!pathfinder.HoldsWalkArea()) return;
  const float quarter =
      static_cast<float>(along_x ? pathfinder.GetWalkTileWidth() : pathfinder.GetWalkTileHeight()) / 4.0f;
  const CoreMath::Vector3 centre = transform.GetLocalCentreQor();
  const float at = (along_x ? centre.x - static_cast<float>(config->offset_from_tile_center.x)
                            : centre.y - static_cast<float>(config->offset_from_tile_center.y));
  while (!config->destination_route.empty()) {
    const CoreMath::Vector2<int> front = config->destination_route.front();
    const std::optional<CoreMath::Vector2<int>> pixel = pathfinder.GetTilePixelPosition(front.x, front.y);
    if (!pixel) return;
    // Toward the front tile from the current one: +1, -1, or 0 for the start tile itself.
    const int toward = along_x ? front.x - config->current_tile_x_y.x : front.y - config->current_tile_x_y.y;
    const float ahead = static_cast<float>(along_x ? pixel->x : pixel->y) - at;
    const bool reached = toward > 0 ? ahead < quarter : toward < 0 ? ahead > -quarter : std::fabs(ahead) < quarter;
    if (!reached) return;
    config->EnterTile(front);
    config->destination_route.pop_front();
  }
}

TweenStepResult CTweenMgr::applyTween_TileMove(TweenInfo& tweenInfo, double t, float step) {
  (void)step;
  const auto [state, transform] = TransformWithChannel(tweenInfo);
  if (!transform) return TweenStepResult::finished;

  CoreMath::Vector2<float> xy = transform->GetPositionXY();
  float& along = tweenInfo.tweenType == TweenType::TileMoveX ? xy.x : xy.y;
  along = static_cast<float>(
      getTweenValue(tweenInfo, t, along, tweenInfo.initVals[0], tweenInfo.destVals[0], tweenInfo._duration_ms));
  transform->SetPositionXY(xy);
  LeaveReachedRouteTiles(*state, *transform, tweenInfo.tweenType == TweenType::TileMoveX);
  return TweenStepResult::running;
}

TweenStepResult CTweenMgr::applyTween_Speed(TweenInfo& tweenInfo, double t, float step) {
  if (!qor::LineTrackHelper::IsGameplayMode()) return TweenStepResult::running;
  const MovedTransform moved = PushedTransform(tweenInfo, 1);
  if (!moved.transform) return TweenStepResult::finished;
  NState_Abstract& state = *moved.state;
  CTransform* transform = moved.transform;

  const float init = tweenInfo.initVals[0];
  const auto speed =
      static_cast<float>(getTweenValue(tweenInfo, t, init, init, tweenInfo.destVals[0], tweenInfo._duration_ms));
  const int axis = AxisOf(tweenInfo.tweenType);
  const CoreMath::Vector3 old_position = transform->GetPosition();
  CoreMath::Vector3 new_position = old_position;
  Component(new_position, axis) += speed * step / 1000.0f;
  transform->SetPosition(new_position);

  const CollisionProbe probe = position_after_any_collision(state, old_position, new_position, tweenInfo);
  const bool stopped = StopsOnSide(axis, speed, probe.side);
  if (stopped) new_position = probe.position;
  transform->SetPosition(new_position);
  return stopped ? TweenStepResult::finished : TweenStepResult::running;
}

TweenStepResult CTweenMgr::applyTween_Acceleration(TweenInfo& tweenInfo, double t, float step) {
  if (!qor::LineTrackHelper::IsGameplayMode()) return TweenStepResult::running;
  const MovedTransform moved = PushedTransform(tweenInfo, 3);
  if (!moved.transform) return TweenStepResult::finished;
  NState_Abstract& state = *moved.state;
  CTransform* transform = moved.transform;

  const float init = tweenInfo.initVals[0];
  const auto acceleration =
      static_cast<float>(getTweenValue(tweenInfo, t, init, init, tweenInfo.destVals[0], tweenInfo._duration_ms));
  const float dt = step / 1000.0f;
  const float speed_before = tweenInfo.extra_data[0];
  const float speed_after = speed_before + acceleration * dt;
  tweenInfo.extra_data[0] = speed_after;

  const int axis = AxisOf(tweenInfo.tweenType);
  const CoreMath::Vector3 old_position = transform->GetPosition();
  CoreMath::Vector3 new_position = old_position;
  Component(new_position, axis) += TweenHelper::getAccelDistance(speed_before, speed_after, dt);
  transform->SetPosition(new_position);

  const CollisionProbe probe = position_after_any_collision(state, old_position, new_position, tweenInfo);
  const int mask = static_cast<int>(tweenInfo.extra_data[1]);
  if (((probe.side == 1 || probe.side == 2) && (mask & 3) != 0) ||
      ((probe.side == 3 || probe.side == 4) && (mask & 12) != 0))
    tweenInfo.extra_data[0] = 0;
  // At rest the object stays where it was this step.
  transform->SetPosition(tweenInfo.extra_data[0] == 0 ? old_position : probe.position);
  return TweenStepResult::running;
}

TweenStepResult CTweenMgr::applyTween_Rotate(TweenInfo& tweenInfo, double t) {
  CTransform* transform = TransformWithChannel(tweenInfo).transform;
  if (!transform) return TweenStepResult::finished;
  transform->SetRotation(EasedAxis(*this, tweenInfo, t, transform->GetRotation()));
  return TweenStepResult::running;
}

TweenStepResult CTweenMgr::applyTween_Zoom(TweenInfo& tweenInfo, double t) {
  CTransform* transform = TransformWithChannel(tweenInfo).transform;
  if (!transform) return TweenStepResult::finished;
  transform->SetScale(EasedAxis(*this, tweenInfo, t, transform->GetScale()));
  return TweenStepResult::running;
}

// ---- property appliers ----

TweenStepResult CTweenMgr::applyTween_Colour(TweenInfo& tweenInfo, double t) {
  CColour* colour = TargetComponent<CColour>(tweenInfo);
  if (!colour) return TweenStepResult::finished;
  if (tweenInfo.initVals.size() < 4) {
    TECORE_CHECK(tweenInfo.initVals.size() >= 4);
    return TweenStepResult::finished;
  }
  const CoreMath::Colour& current = colour->GetLocalColour();
  const float channels[4] = {current.r, current.g, current.b, current.a};
  float next[4];
  for (size_t i = 0; i < 4; ++i)
    next[i] = ByteChannel(
        getTweenValue(tweenInfo, t, channels[i], tweenInfo.initVals[i], tweenInfo.destVals[i], tweenInfo._duration_ms));
  colour->SetColour({next[0], next[1], next[2], next[3]});
  return TweenStepResult::running;
}

TweenStepResult CTweenMgr::applyTween_HSL(TweenInfo& tweenInfo, double t) {
  CColour* colour = TargetComponent<CColour>(tweenInfo);
  if (!colour) return TweenStepResult::finished;
  if (tweenInfo.initVals.size() < 3) {
    TECORE_CHECK(tweenInfo.initVals.size() >= 3);
    return TweenStepResult::finished;
  }
  const float alpha = colour->GetLocalColour().a;
  const CoreMath::ColourHSL current = CoreMath::ColourToHSL(colour->GetLocalColour());
  const double now[3] = {current.hue, current.saturation, current.lightness};
  float next[3];
  for (size_t i = 0; i < 3; ++i)
    next[i] =
        std::trunc(static_cast<float>(getTweenValue(tweenInfo, t, static_cast<float>(now[i]), tweenInfo.initVals[i],
                                                    tweenInfo.destVals[i], tweenInfo._duration_ms)));
  CoreMath::Colour result = CoreMath::HSLToColour(CoreMath::ColourHSL(next[0], next[1], next[2]));
  result.a = alpha;
  colour->SetColour(result);
  return TweenStepResult::running;
}

TweenStepResult CTweenMgr::applyTween_Volume(TweenInfo& tweenInfo, double t) {
  CVolume* volume = TargetComponent<CVolume>(tweenInfo);
  if (!volume || !HasOneValue(tweenInfo)) return TweenStepResult::finished;
  volume->val = ByteChannel(
      getTweenValue(tweenInfo, t, volume->val, tweenInfo.initVals[0], tweenInfo.destVals[0], tweenInfo._duration_ms));
  return TweenStepResult::running;
}

// Drives the strength of the object's effect shaders.
TweenStepResult CTweenMgr::applyTween_Shader(TweenInfo& tweenInfo, double t) {
  CShaderCtrl* shaders = TargetComponent<CShaderCtrl>(tweenInfo);
  if (!shaders || !HasOneValue(tweenInfo)) return TweenStepResult::finished;
  shaders->SetStrength(ByteChannel(getTweenValue(tweenInfo, t, shaders->GetStrength(), tweenInfo.initVals[0],
                                                 tweenInfo.destVals[0], tweenInfo._duration_ms)));
  return TweenStepResult::running;
}

TweenStepResult CTweenMgr::applyTween_VarChange(TweenInfo& tweenInfo, double t) {
  if (!std::holds_alternative<tstring>(tweenInfo.target)) {
    TECORE_CHECK(std::holds_alternative<tstring>(tweenInfo.target));
    return TweenStepResult::finished;
  }
  const tstring& name = std::get<tstring>(tweenInfo.target);
  Calc::Token* token = FindVariableToken(name, tweenInfo);
  if (!token) {
    LogOrConsole(kLogError, fmt::format(L"var: '{}' does not exist", name));
    return TweenStepResult::finished;
  }
  if (!token->IsNumber()) {
    LogOrConsole(kLogError, fmt::format(L"var: '{}' type is not a number", name));
    return TweenStepResult::finished;
  }
  if (!HasOneValue(tweenInfo)) return TweenStepResult::finished;
  // The type stays: an INTEGER variable holds fractions while it moves.
  token->number = getTweenValue(tweenInfo, t, static_cast<float>(token->number), tweenInfo.initVals[0],
                                tweenInfo.destVals[0], tweenInfo._duration_ms);
  return TweenStepResult::running;
}

TweenStepResult CTweenMgr::applyTween_DelayedDestroy(TweenInfo& tweenInfo, double t) {
  if (tweenInfo.duration.type != TweenInfo::DurationType::total_time_ms) {
    TECORE_CHECK(tweenInfo.duration.type == TweenInfo::DurationType::total_time_ms);
    return TweenStepResult::finished;
  }
  return t >= tweenInfo.duration.time ? TweenStepResult::finished_destroy : TweenStepResult::running;
}

}  // namespace qor
