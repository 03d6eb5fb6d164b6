// The movement tween commands: move, local move, speed, acceleration, rotation and zoom tweens, origin and
// directionTrack.
#include "87.CmdHandlers/CmdHandlerTween.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/TweenMgr/Tween/TweenInfo.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "89.Misc/Helper.h"

namespace CmdHandlers {

// Collects the collision words from first_index to the end into one bit mask, skipping tokens it
// does not know. Words add up: "stopOnCollisionX+" with "stopOnCollisionY" gives 0x01 | 0x0C =
// 0x0D. No match, or an index past the end, gives 0.
int GetStopOnCollisionFlags(std::span<const tstring> tokens, int first_index) {
  struct Keyword {
    const wchar_t* text;
    int bits;
    bool option;  // matched as a command option, else exactly
  };
  // Each axis owns two neighbouring bits, plus in the lower and minus in the higher: X has 0x01
  // and 0x02, Y 0x04 and 0x08, Z 0x10 and 0x20. A word without a sign holds both bits of its axis,
  // and the last row holds all six. A new row must keep to this layout and raise the array size.
  static constexpr std::array<Keyword, 10> kKeywords = {{
      {L"stopOnCollisionX+", 0x01, false},
      {L"stopOnCollisionX-", 0x02, false},
      {L"stopOnCollisionY+", 0x04, false},
      {L"stopOnCollisionY-", 0x08, false},
      {L"stopOnCollisionZ+", 0x10, false},
      {L"stopOnCollisionZ-", 0x20, false},
      {L"stopOnCollisionX", 0x03, true},
      {L"stopOnCollisionY", 0x0C, true},
      {L"stopOnCollisionZ", 0x30, false},
      {L"stopOnCollisionAll", 0x3F, false},
  }};
  int mask = 0;
  // The index is clamped before the cast because a negative int would become a huge size_t and the
  // loop would skip all tokens.
  for (size_t i = static_cast<size_t>(std::max(first_index, 0)); i < tokens.size(); ++i)
    for (const Keyword& keyword : kKeywords)
      if (keyword.option ? CommandHelper::IsCmdOption(tokens[i], keyword.text) : tokens[i] == keyword.text)
        mask |= keyword.bits;
  return mask;
}

}  // namespace CmdHandlers

namespace NCommands {

using namespace qor;
using TweenHelper::Tokens;

namespace {

using CommandHelper::FloatArg;
using CommandHelper::IsNumberAt;

// The command word ends in "2": values are added to where the object stands.
bool IsRelative(const ParseInfo& info) { return !info.tokens.empty() && NHelper::endsWithTwo(info.tokens[0]); }

// The duration at the index, or no time when the token is absent or not a duration; `recognised` tells which.
TweenInfo::Duration DurationAt(Tokens tokens, int index, bool* recognised = nullptr) {
  // An unreadable duration is not an error; the caller gets a default one. In that case alone
  // oneFrameOnly is looked for, and in the last token, not at the index. A caller that must know
  // whether the index was used up passes `recognised`.
  const std::optional<TweenInfo::Duration> duration = TweenHelper::getDuration(tokens, index);
  if (recognised != nullptr) *recognised = duration.has_value();
  if (duration) return *duration;
  TweenInfo::Duration none;
  none.one_frame_only = !tokens.empty() && CommandHelper::IsCmdOption(tokens.back(), L"oneFrameOnly");
  return none;
}

// Only the final token is looked at, so the method word must close the line. Commands that allow
// words after the method cannot use this and read it at a fixed index, as HandleRate does.
TweenMethod MethodOfLastToken(Tokens tokens) {
  return tokens.empty() ? TweenMethod::Linear : TweenHelper::getTweenMethod(tokens.back()).second;
}

// The target's state for this script line when it can be moved; null for a target without a transform.
NState_Abstract* MovableState(NObj& obj) {
  // Both components are required: the tween controller is what Push hands the tween to, without a
  // further check. Callers treat null as "pass over this target" and go on with the others.
  NState_Abstract& state = obj.ChangeAbstractState(NStateGetMethod::PUSH);
  if (!state.HasComponent<CTransform>() || !state.HasComponent<CTweenCtrl>()) return nullptr;
  return &state;
}

// Skip condition, the loop command's pending settings, then the target's controller (which logs a refusal).
void Push(NState_Abstract& state, TweenInfo tween, int skip_condition) {
  // The tween is taken by value so that both settings can be written before it is moved into the
  // controller. The pending loop settings are applied per tween, so a move on three axes does this
  // three times for each target.
  tween.skip_condition = skip_condition;
  TweenHelper::applyPendingLoopSettings(tween);
  state.GetComponent<CTweenCtrl>().PushTween(std::move(tween));
}

// One tween from the object's present value of the type to the value (or by it, when relative).
void PushFromCurrent(NObj& obj, NState_Abstract& state, TweenType type, TweenMethod method,
                     const TweenInfo::Duration& duration, float value, bool relative, bool sync, int skip_condition) {
  // A type that does not yield exactly one present value is passed over without a failure. The
  // destination is worked out before `init` is moved into the tween, and that order must stay.
  std::vector<float> init = TweenHelper::getInitVals(obj, type);
  if (init.size() != 1) return;
  std::vector<float> dest = TweenHelper::setTweenDestVals(init, {value}, relative);
  Push(state, TweenInfo(&obj, type, method, duration, std::move(init), std::move(dest), sync, false), skip_condition);
}

// Speed and acceleration: the value is reached over the duration and kept without end.
CommandResult HandleRate(const ParseInfo& info, std::span<const TweenType> types, bool acceleration) {
  // Only types[0] is used below, so any other count is refused before the script is read.
  if (types.size() != 1) return CommandResult::failure_invalid_tokens;
  Tokens view(info.tokens);
  // A trailing "skipNone" is not read here: these tweens are never skipped anyway.
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  // Positions are counted from the last target token, since the target part can vary in length.
  // With last_target 1, the value is token 2, the duration 3 and the method 4.
  const int last_target = targets.last_token_index;
  if (!IsNumberAt(view, last_target + 1)) return CommandResult::failure_invalid_tokens;
  const float value = FloatArg(view[last_target + 1]);

  bool has_duration = false;
  TweenInfo::Duration duration = DurationAt(view, last_target + 2, &has_duration);
  // Only a total time is turned into its endless form; other duration types pass through as they
  // were read.
  if (duration.type == TweenInfo::DurationType::total_time_ms)
    duration.type = TweenInfo::DurationType::total_time_ms_endless;
  // The method has a fixed place here instead of being the last token, because collision words may
  // follow it.
  const auto [has_method, method] = TweenHelper::getTweenMethodAt(view, last_target + 3);
  // The scan starts behind the parts that were recognised. With last_target 1 it begins at token 3
  // when there is neither duration nor method, and at 5 when there are both.
  const int mask =
      CmdHandlers::GetStopOnCollisionFlags(view, last_target + 2 + (has_duration ? 1 : 0) + (has_method ? 1 : 0));
  const bool sync = TweenHelper::isSyncCmd();
  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    NState_Abstract* state = MovableState(*obj);
    if (state == nullptr) continue;
    // The tween runs from 0 to the given value; the object's present rate is not asked for, and a
    // command word ending in "2" makes no difference here.
    TweenInfo tween(obj.get(), types[0], method, duration, {0}, {value}, sync, false);
    // The two kinds lay out their extra data differently: speed has the mask in slot 0,
    // acceleration has it in slot 1 between two zeros. Code that reads extra_data has to pick the
    // slot by tween type.
    tween.extra_data = acceleration ? std::vector<float>{0, static_cast<float>(mask), 0}
                                    : std::vector<float>{static_cast<float>(mask)};
    Push(*state, std::move(tween), 2);
  }
  return CommandResult::success;
}

}  // namespace

CommandResult HandleMove(const ParseInfo& info, std::span<const TweenType> types) {
  // Three is the size of the fixed arrays below, so a longer span would write past their ends.
  if (types.empty() || types.size() > 3) return CommandResult::failure_invalid_tokens;
  Tokens view(info.tokens);
  const int skip_condition = TweenHelper::getSkipCondition(view);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const int last_target = targets.last_token_index;
  const int count = static_cast<int>(types.size());
  std::array<float, 3> values{};
  // All numbers are checked before a target is touched, so a bad one changes nothing. The order of
  // `types` is the order of the numbers in the script: with last_target 1 and three types, tokens
  // 2, 3 and 4 are the values and 5 is the duration.
  for (int i = 0; i < count; ++i) {
    if (!IsNumberAt(view, last_target + 1 + i)) return CommandResult::failure_invalid_tokens;
    values[i] = FloatArg(view[last_target + 1 + i]);
  }
  const TweenInfo::Duration duration = DurationAt(view, last_target + count + 1);
  const TweenMethod method = MethodOfLastToken(view);
  const bool relative = IsRelative(info);
  const bool sync = TweenHelper::isSyncCmd();

  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    NState_Abstract* state = MovableState(*obj);
    if (state == nullptr) continue;
    std::array<float, 3> init{};
    std::array<float, 3> dest{};
    for (int i = 0; i < count; ++i) {
      const std::vector<float> now = TweenHelper::getInitVals(*obj, types[i]);
      // An axis with no present value counts as starting at 0. For an axis at 100 and a script
      // value of 50, the destination is 150 when relative and 50 otherwise.
      init[i] = now.empty() ? 0.0f : now[0];
      dest[i] = relative ? init[i] + values[i] : values[i];
    }
    // Each target gets its own copy, because the time depends on how far that object has to go;
    // the shared duration must stay a speed for the next one.
    TweenInfo::Duration target_duration = duration;
    if (duration.type == TweenInfo::DurationType::unit_per_sec) {
      // One straight-line time for all axes, so they arrive together. A speed of 0 would never arrive: the
      // move ends at once, like a move of no distance.
      double distance = 0;
      // Every listed axis counts towards the length, including R for movexyr. Differences of 300
      // and 400 give a distance of 500, which at 250 units per second takes 2000 ms.
      for (int i = 0; i < count; ++i) distance += std::pow(static_cast<double>(dest[i]) - init[i], 2.0);
      distance = std::sqrt(distance);
      target_duration.type = TweenInfo::DurationType::total_time_ms;
      target_duration.time = duration.time > 0 ? distance / duration.time * 1000.0 : 0.0;
    }
    // Each axis becomes a tween of its own; they share method, duration and skip condition.
    for (int i = 0; i < count; ++i)
      Push(*state, TweenInfo(obj.get(), types[i], method, target_duration, {init[i]}, {dest[i]}, sync, false),
           skip_condition);
  }
  return CommandResult::success;
}

// Moves by an amount counted from where the object is, given either as a plain number with a
// duration or as a rate with "ups" in the same token. "30" is a distance of 30; "30ups" is 30
// units per second without end.
CommandResult HandleLocalMove(const ParseInfo& info, std::span<const TweenType> types) {
  Tokens view(info.tokens);
  const int skip_condition = TweenHelper::getSkipCondition(view);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const int last_target = targets.last_token_index;
  // The token is read by index just below, so its existence has to be settled here.
  if (types.size() != 1 || static_cast<size_t>(last_target) + 1 >= view.size())
    return CommandResult::failure_invalid_tokens;

  const tstring& token = view[last_target + 1];
  const size_t ups = token.find(L"ups");
  // Only what stands before "ups" must be a number, so the suffix is cut off before the check.
  const tstring number = ups == tstring::npos ? token : token.substr(0, ups);
  if (!NHelper::checkStringIsNumber(number)) return CommandResult::failure_invalid_tokens;
  const float value = FloatArg(number);

  TweenInfo::Duration duration = DurationAt(view, last_target + 2);
  // A rate per second: the object moves on without end.
  if (ups != tstring::npos) duration.type = TweenInfo::DurationType::unit_per_sec_endless;
  const TweenMethod method = MethodOfLastToken(view);
  const bool sync = TweenHelper::isSyncCmd();
  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    NState_Abstract* state = MovableState(*obj);
    if (state == nullptr) continue;
    // The start is 0 and not a coordinate, so neither the present position nor the "2" ending of
    // the command word plays a part.
    Push(*state, TweenInfo(obj.get(), types[0], method, duration, {0}, {value}, sync, false), skip_condition);
  }
  return CommandResult::success;
}

// The flag chooses the one-slot form of the extra data.
CommandResult HandleSpeed(const ParseInfo& info, std::span<const TweenType> types) {
  return HandleRate(info, types, false);
}

// The flag chooses the three-slot form of the extra data.
CommandResult HandleAcceleration(const ParseInfo& info, std::span<const TweenType> types) {
  return HandleRate(info, types, true);
}

// Turns each target about one axis from its present angle, to the given degrees or by them when
// the command word ends in "2". With last_target 1, the degrees are token 2 and the duration is
// token 3. The number is checked before the loop, so a refused line leaves the targets alone.
CommandResult HandleRotate(const ParseInfo& info, TweenType type) {
  Tokens view(info.tokens);
  const int skip_condition = TweenHelper::getSkipCondition(view);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const int last_target = targets.last_token_index;
  const TweenMethod method = MethodOfLastToken(view);
  const TweenInfo::Duration duration = DurationAt(view, last_target + 2);
  if (!IsNumberAt(view, last_target + 1)) return CommandResult::failure_invalid_tokens;
  const float degrees = FloatArg(view[last_target + 1]);
  const bool relative = IsRelative(info);
  const bool sync = TweenHelper::isSyncCmd();
  for (const std::shared_ptr<NObj>& obj : targets.objs)
    if (NState_Abstract* state = MovableState(*obj))
      PushFromCurrent(*obj, *state, type, method, duration, degrees, relative, sync, skip_condition);
  return CommandResult::success;
}

// Works like HandleRotate for a single zoom axis, except that the value must be a scale token; a
// token that fails that test refuses the whole command.
CommandResult HandleZoomAxis(const ParseInfo& info, TweenType type) {
  Tokens view(info.tokens);
  const int skip_condition = TweenHelper::getSkipCondition(view);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const int last_target = targets.last_token_index;
  const TweenMethod method = MethodOfLastToken(view);
  const size_t index = static_cast<size_t>(last_target) + 1;
  // The bounds test must stay on the left: checkStringIsScaleToken is handed the element itself.
  if (index >= view.size() || !NHelper::checkStringIsScaleToken(view[index]))
    return CommandResult::failure_invalid_tokens;
  const float percent = NHelper::getScaleFromScaleToken(view[index]);
  const TweenInfo::Duration duration = DurationAt(view, last_target + 2);
  const bool relative = IsRelative(info);
  const bool sync = TweenHelper::isSyncCmd();
  for (const std::shared_ptr<NObj>& obj : targets.objs)
    if (NState_Abstract* state = MovableState(*obj))
      PushFromCurrent(*obj, *state, type, method, duration, percent, relative, sync, skip_condition);
  return CommandResult::success;
}

// ---- command rows ----

namespace {
// The order inside these tables is part of the script syntax: the first number goes to the first
// type, and so on. Swapping entries would swap the arguments of the command.
constexpr TweenType kMoveXY[] = {TweenType::MoveX, TweenType::MoveY};
constexpr TweenType kMoveXYZ[] = {TweenType::MoveX, TweenType::MoveY, TweenType::MoveZ};
// The third number goes to R here, whereas in the table above it goes to Z.
constexpr TweenType kMoveXYR[] = {TweenType::MoveX, TweenType::MoveY, TweenType::MoveR};
constexpr TweenType kMoveX[] = {TweenType::MoveX};
constexpr TweenType kMoveY[] = {TweenType::MoveY};
constexpr TweenType kMoveZ[] = {TweenType::MoveZ};
constexpr TweenType kMoveR[] = {TweenType::MoveR};
// The local move, speed and acceleration handlers refuse a span that does not hold exactly one
// type, so their tables must keep a single entry.
constexpr TweenType kLocalX[] = {TweenType::LocalMoveX};
constexpr TweenType kLocalY[] = {TweenType::LocalMoveY};
constexpr TweenType kLocalZ[] = {TweenType::LocalMoveZ};
constexpr TweenType kSpeedX[] = {TweenType::SpeedX};
constexpr TweenType kSpeedY[] = {TweenType::SpeedY};
constexpr TweenType kSpeedZ[] = {TweenType::SpeedZ};
constexpr TweenType kAccelerationX[] = {TweenType::AccelerationX};
constexpr TweenType kAccelerationY[] = {TweenType::AccelerationY};
constexpr TweenType kAccelerationZ[] = {TweenType::AccelerationZ};
}  // namespace

CommandResult Execute_move(const ParseInfo& info) { return HandleMove(info, kMoveXY); }
CommandResult Execute_movexyz(const ParseInfo& info) { return HandleMove(info, kMoveXYZ); }
CommandResult Execute_movexyr(const ParseInfo& info) { return HandleMove(info, kMoveXYR); }
CommandResult Execute_movex(const ParseInfo& info) { return HandleMove(info, kMoveX); }
CommandResult Execute_movey(const ParseInfo& info) { return HandleMove(info, kMoveY); }
CommandResult Execute_movez(const ParseInfo& info) { return HandleMove(info, kMoveZ); }
CommandResult Execute_mover(const ParseInfo& info) { return HandleMove(info, kMoveR); }
// Uses the same table as mover, so both commands behave alike; a change to kMoveR reaches both.
CommandResult Execute_layer(const ParseInfo& info) { return HandleMove(info, kMoveR); }
CommandResult Execute_localmovex(const ParseInfo& info) { return HandleLocalMove(info, kLocalX); }
CommandResult Execute_localmovey(const ParseInfo& info) { return HandleLocalMove(info, kLocalY); }
CommandResult Execute_localmovez(const ParseInfo& info) { return HandleLocalMove(info, kLocalZ); }
CommandResult Execute_speedx(const ParseInfo& info) { return HandleSpeed(info, kSpeedX); }
CommandResult Execute_speedy(const ParseInfo& info) { return HandleSpeed(info, kSpeedY); }
CommandResult Execute_speedz(const ParseInfo& info) { return HandleSpeed(info, kSpeedZ); }
CommandResult Execute_accelerationx(const ParseInfo& info) { return HandleAcceleration(info, kAccelerationX); }
CommandResult Execute_accelerationy(const ParseInfo& info) { return HandleAcceleration(info, kAccelerationY); }
CommandResult Execute_accelerationz(const ParseInfo& info) { return HandleAcceleration(info, kAccelerationZ); }
// Does the same as rotatez: a rotation without a named axis is one about Z.
CommandResult Execute_rotate(const ParseInfo& info) { return HandleRotate(info, TweenType::RotateZ); }
CommandResult Execute_rotatex(const ParseInfo& info) { return HandleRotate(info, TweenType::RotateX); }
CommandResult Execute_rotatey(const ParseInfo& info) { return HandleRotate(info, TweenType::RotateY); }
CommandResult Execute_rotatez(const ParseInfo& info) { return HandleRotate(info, TweenType::RotateZ); }
CommandResult Execute_zoomx(const ParseInfo& info) { return HandleZoomAxis(info, TweenType::ZoomX); }
CommandResult Execute_zoomy(const ParseInfo& info) { return HandleZoomAxis(info, TweenType::ZoomY); }
CommandResult Execute_zoomz(const ParseInfo& info) { return HandleZoomAxis(info, TweenType::ZoomZ); }

// Takes one, two or three scale tokens and works out from their number both the zoom of each axis
// and the place of the duration. It then pushes one tween per axis, as the single-axis commands do
// for theirs.
CommandResult Execute_zoom(const ParseInfo& info) {
  Tokens view(info.tokens);
  const int skip_condition = TweenHelper::getSkipCondition(view);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const int last_target = targets.last_token_index;
  const TweenMethod method = MethodOfLastToken(view);
  // This test also guards the index, so percent_at may index the view directly. Call percent_at
  // only for a position that scale_at has accepted.
  const auto scale_at = [&view](int index) {
    return index >= 0 && static_cast<size_t>(index) < view.size() && NHelper::checkStringIsScaleToken(view[index]);
  };
  const auto percent_at = [&view](int index) { return NHelper::getScaleFromScaleToken(view[index]); };
  if (!scale_at(last_target + 1)) return CommandResult::failure_invalid_tokens;

  std::array<float, 3> zoom{};
  int duration_index = 0;
  // With last_target 1, two scale tokens set X and Y and put the duration at token 4; a third sets
  // Z and moves it to 5. A single token fills all three axes and leaves the duration at 3.
  if (scale_at(last_target + 2)) {
    zoom[0] = percent_at(last_target + 1);
    zoom[1] = percent_at(last_target + 2);
    const bool has_z = scale_at(last_target + 3);
    // Without a third token Z gets a marker instead of a number, since 0 would itself be a zoom
    // value.
    zoom[2] = has_z ? percent_at(last_target + 3) : TweenValueMarker::untouched;
    duration_index = last_target + (has_z ? 4 : 3);
  } else {
    zoom.fill(percent_at(last_target + 1));
    duration_index = last_target + 2;
  }
  const TweenInfo::Duration duration = DurationAt(view, duration_index);
  constexpr std::array<TweenType, 3> kTypes = {TweenType::ZoomX, TweenType::ZoomY, TweenType::ZoomZ};
  const bool relative = IsRelative(info);
  const bool sync = TweenHelper::isSyncCmd();
  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    NState_Abstract* state = MovableState(*obj);
    if (state == nullptr) continue;
    for (size_t i = 0; i < kTypes.size(); ++i) {
      std::vector<float> init = TweenHelper::getInitVals(*obj, kTypes[i]);
      // Passes over this axis alone; the remaining axes of the same object still get their tweens.
      if (init.size() != 1) continue;
      std::vector<float> dest = TweenHelper::setTweenDestVals(init, {zoom[i]}, relative);
      Push(*state, TweenInfo(obj.get(), kTypes[i], method, duration, std::move(init), std::move(dest), sync, false),
           skip_condition);
    }
  }
  return CommandResult::success;
}

// Sets the origin at once, without a tween, so duration, method and skip condition are not read.
// That is also why a transform is enough here and MovableState, which asks for a tween controller
// too, is not used.
CommandResult Execute_origin(const ParseInfo& info) {
  Tokens view(info.tokens);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const int last_target = targets.last_token_index;
  if (!IsNumberAt(view, last_target + 1) || !IsNumberAt(view, last_target + 2))
    return CommandResult::failure_invalid_tokens;
  const float x = FloatArg(view[last_target + 1]);
  const float y = FloatArg(view[last_target + 2]);
  // Presence is kept in a flag because 0 is a valid z and cannot stand for "not given".
  const bool has_z = IsNumberAt(view, last_target + 3);
  const float z = has_z ? FloatArg(view[last_target + 3]) : 0.0f;
  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    NState_Abstract& state = obj->ChangeAbstractState(NStateGetMethod::PUSH);
    CTransform* transform = state.FindComponent<CTransform>();
    if (transform == nullptr) continue;
    // Read separately for each target, so that a missing z keeps that object's own: x 10 and y 20
    // on an origin with z 5 give 10, 20, 5.
    const CoreMath::Vector3 origin = transform->GetOrigin();
    transform->GetData().SetOrigin({x, y, has_z ? z : origin.z});
  }
  return CommandResult::success;
}

CommandResult Execute_directionTrack(const ParseInfo&) { return CommandResult::success; }

}  // namespace NCommands
