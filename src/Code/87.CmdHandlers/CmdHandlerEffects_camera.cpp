// The camera commands: projection mode, 2D and 3D follow, centre ranges and reset, each written to the camera's
// state for the current script line.
#include <fmt/xchar.h>

#include <memory>
#include <optional>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Camera/NCamera.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "87.CmdHandlers/CmdHandlerEffects.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "89.Misc/Helper.h"

namespace NCommands {

using namespace qor;

namespace {

// Used by the 2D follow only; the 3D follow takes 0 when no time is given.
constexpr float kDefaultFollowTimeMs = 300.0f;

// The game state's camera; logged when there is none (only cameraReset makes one).
NCamera* Camera(const ParseInfo& info) {
  // The count is tested first because the entities belong to a game state. Callers answer null
  // with failure_error_handled, since the message has been logged here.
  NCamera* camera = CoreHelper::VNStateCount() > 0 ? CoreHelper::Entities().pCamera.get() : nullptr;
  if (camera == nullptr)
    LogOrConsole(kLogError,
                 fmt::format(L"Command: {} found no camera", info.tokens.empty() ? info.line : info.tokens[0]));
  return camera;
}

using CommandHelper::FloatAt;
using CommandHelper::IntAt;
using CommandHelper::IsNumberAt;

// Only the last token is looked at, so the option must end the line. The list must not be empty;
// both callers have checked its length by then.
bool StartsAtTarget(const std::vector<tstring>& tokens) {
  return CommandHelper::IsCmdOption(tokens.back(), L"startAtTarget");
}

// Both follow commands stop every follow with the single argument "false".
bool IsStop(const std::vector<tstring>& tokens) { return tokens.size() > 1 && tokens[1] == L"false"; }

CommandResult StopFollowing(const ParseInfo& info) {
  NCamera* camera = Camera(info);
  if (camera == nullptr) return CommandResult::failure_error_handled;
  camera->StopFollowing();
  return CommandResult::success;
}

// The member pointer picks which of the three limits is written, so the X, Y and R commands share
// this code. The tokens are checked before the camera is sought, so a malformed line changes
// nothing and logs no missing camera.
CommandResult SetRange(const ParseInfo& info, CameraRange sCamera::*range) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!IsNumberAt(tokens, 1) || !IsNumberAt(tokens, 2)) return CommandResult::failure_invalid_tokens;
  NCamera* camera = Camera(info);
  if (camera == nullptr) return CommandResult::failure_error_handled;
  // Neither order nor equality is required of the two bounds.
  camera->ChangeState(NStateGetMethod::PUSH).*range = CoreMath::Vector2<float>{FloatAt(tokens, 1), FloatAt(tokens, 2)};
  return CommandResult::success;
}

}  // namespace

CommandResult Execute_camera_mode(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!IsNumberAt(tokens, 1)) return CommandResult::failure_invalid_tokens;
  const int32_t mode = CommandHelper::LeadingIntArg(tokens[1]);
  // Modes 2 and 3 lead to the same 3D type below.
  if (mode != 0 && mode != 2 && mode != 3) return CommandResult::failure_invalid_tokens;
  NCamera* camera = Camera(info);
  if (camera == nullptr) return CommandResult::failure_error_handled;
  CameraMode& camera_mode = camera->ChangeState(NStateGetMethod::PUSH)._mode;
  camera_mode.type = mode == 0 ? CameraMode::kType2D : CameraMode::kType3D;
  // The planes change only as a pair: with just one number after the mode, the type is still set
  // and both planes keep their values.
  if (IsNumberAt(tokens, 2) && IsNumberAt(tokens, 3)) {
    camera_mode._near = FloatAt(tokens, 2);
    camera_mode._far = FloatAt(tokens, 3);
  }
  return CommandResult::success;
}

// The axis letters decide how many offsets follow. In "cameraFollow hero x r 10 5 500" the letters
// move index from 2 to 4, x takes 10, r takes 5, and 500 at index 6 is the time; the y offset
// keeps its default.
CommandResult Execute_cameraFollow(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  // Tested before the length, because the stopping form has only two tokens.
  if (IsStop(tokens)) return StopFollowing(info);
  if (tokens.size() < 3 || tokens[1].empty()) return CommandResult::failure_invalid_tokens;
  FollowSettings settings;
  settings.target_name = tokens[1];

  // The axis letters, recognised only in the order x, y, r.
  size_t index = 2;
  // The r axis is kept in the z member. Each letter is tried once, so in "y x" only y is taken;
  // the x is then read as its offset and the line is refused.
  bool* const axes[] = {&settings.follow_xyr.x, &settings.follow_xyr.y, &settings.follow_xyr.z};
  const wchar_t* const letters[] = {L"x", L"y", L"r"};
  for (size_t axis = 0; axis < 3; ++axis) {
    if (index < tokens.size() && tokens[index] == letters[axis]) {
      *axes[axis] = true;
      ++index;
    }
  }
  // The index has not moved, so no axis was named and there would be nothing to follow on.
  if (index == 2) return CommandResult::failure_invalid_tokens;

  int* const offsets[] = {&settings.offset_xyr.x, &settings.offset_xyr.y, &settings.offset_xyr.z};
  for (size_t axis = 0; axis < 3; ++axis) {
    // An axis that was not named uses up no token.
    if (!*axes[axis]) continue;
    if (!IsNumberAt(tokens, index)) return CommandResult::failure_invalid_tokens;
    *offsets[axis] = IntAt(tokens, index);
    ++index;
  }
  // A "startAtTarget" standing here is not a number, so the default time applies and the option is
  // still found at the end of the line.
  settings.approx_time_to_target_ms = IsNumberAt(tokens, index) ? FloatAt(tokens, index) : kDefaultFollowTimeMs;

  NCamera* camera = Camera(info);
  if (camera == nullptr || !camera->SetFollowSettings(settings)) return CommandResult::failure_error_handled;
  // Comes after the settings have been accepted, as the call takes no target of its own.
  if (StartsAtTarget(tokens)) camera->SnapToFollowTarget();
  return CommandResult::success;
}

// Unlike in cameraFollow, every value has a fixed place: the distance at 2, the rotations at 3 to
// 5, the offsets at 6 and 7, and the optional time at 8.
CommandResult Execute_cameraFollow3D(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (IsStop(tokens)) return StopFollowing(info);
  if (tokens.size() < 8 || tokens[1].empty()) return CommandResult::failure_invalid_tokens;
  for (size_t i = 2; i <= 7; ++i)
    if (!IsNumberAt(tokens, i)) return CommandResult::failure_error_handled;
  FollowSettings3D settings;
  settings.target_name = tokens[1];
  settings.distance = FloatAt(tokens, 2);
  settings.extra_rotation = {FloatAt(tokens, 3), FloatAt(tokens, 4), FloatAt(tokens, 5)};
  settings.offset = {FloatAt(tokens, 6), FloatAt(tokens, 7)};
  settings.approx_time_to_target_ms = IsNumberAt(tokens, 8) ? FloatAt(tokens, 8) : 0.0f;

  NCamera* camera = Camera(info);
  if (camera == nullptr || !camera->SetFollowSettings3D(settings)) return CommandResult::failure_error_handled;
  if (StartsAtTarget(tokens)) camera->SnapToFollowTarget();
  return CommandResult::success;
}

CommandResult Execute_cameraRangeX(const ParseInfo& info) { return SetRange(info, &sCamera::_range_x); }
CommandResult Execute_cameraRangeY(const ParseInfo& info) { return SetRange(info, &sCamera::_range_y); }
CommandResult Execute_cameraRangeR(const ParseInfo& info) { return SetRange(info, &sCamera::_range_r); }

CommandResult Execute_cameraRangeReset(const ParseInfo& info) {
  NCamera* camera = Camera(info);
  if (camera == nullptr) return CommandResult::failure_error_handled;
  // One pushed state takes all three changes; an empty range means that axis has no limit.
  sCamera& state = camera->ChangeState(NStateGetMethod::PUSH);
  state._range_x.reset();
  state._range_y.reset();
  state._range_r.reset();
  return CommandResult::success;
}

CommandResult Execute_cameraReset(const ParseInfo&) {
  if (CoreHelper::VNStateCount() == 0) return CommandResult::failure_error_handled;
  std::shared_ptr<NCamera>& slot = CoreHelper::Entities().pCamera;
  if (!slot) {
    // A failed reset (a negative window size) has reported itself; the game stays without a camera.
    std::shared_ptr<NCamera> camera = NCamera::Create();
    if (!camera) return CommandResult::failure_error_handled;
    slot = std::move(camera);
    // A camera just made needs no further reset and returns here; the lines below are for one that
    // already existed.
    return CommandResult::success;
  }
  slot->Reset();
  // Tweens left running could move the camera away from the values just reset. They are dropped
  // without being finished, so none jumps to its end value; timed commands stay queued.
  slot->ChangeState(NStateGetMethod::PUSH).GetComponent<CTweenCtrl>().ClearTweenStack();
  return CommandResult::success;
}

}  // namespace NCommands
