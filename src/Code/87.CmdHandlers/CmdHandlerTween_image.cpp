// The appearance commands that act at once or after a delay: a sprite's picture, its texture filtering, its
// mirroring and its blend mode, and destroying objects after a time.
#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <utility>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "87.CmdHandlers/CmdHandlerFetch.h"
#include "87.CmdHandlers/CmdHandlerTween.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/RenderMgr/BlendMode.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "89.Misc/Helper.h"

namespace CmdHandlers {

uint32_t GetBlendFactor(const tstring& token) {
  // The words are matched exactly, including case, so "one" is not "One".
  static constexpr std::array<std::pair<std::wstring_view, uint32_t>, 10> kFactors = {{
      {L"Zero", 0},
      {L"One", 1},
      {L"SrcColor", 0x0300},
      {L"OneMinusSrcColor", 0x0301},
      {L"SrcAlpha", 0x0302},
      {L"OneMinusSrcAlpha", 0x0303},
      {L"DstAlpha", 0x0304},
      {L"OneMinusDstAlpha", 0x0305},
      {L"DstColor", 0x0306},
      {L"OneMinusDstColor", 0x0307},
  }};
  for (const auto& [word, value] : kFactors)
    if (token == word) return value;
  // An unknown word is not reported; it counts as the factor zero, the same as the word "Zero".
  return GlBlendEnum::ZERO;
}

// Words other than the two tested, misspelt ones included, give plain addition.
uint32_t GetBlendEquation(const tstring& token) {
  if (token == L"Subtract") return 0x800A;
  if (token == L"ReverseSubtract") return 0x800B;
  return GlBlendEnum::FUNC_ADD;
}

void RemoveObjsOfTypes(std::vector<std::shared_ptr<qor::NObj>>& objs, const std::vector<qor::NType>& types) {
  // Null entries are dropped along with the listed types, so the caller may dereference what is
  // left. The remaining objects keep their order; the removed ones merely leave the list.
  std::erase_if(objs, [&](const std::shared_ptr<qor::NObj>& obj) {
    return !obj || std::find(types.begin(), types.end(), obj->GetNType()) != types.end();
  });
}

}  // namespace CmdHandlers

namespace NCommands {

using namespace qor;
using TweenHelper::Tokens;

namespace {

using CommandHelper::LeadingIntArg;

// Starts loading a picture for a line the parser read; a result means the command stops with it.
std::optional<CommandResult> Preload(const ParseInfo& info, const tstring& name) {
  // An empty name has nothing to load and lets the command go on, which is the case when the line
  // gives no alpha texture.
  if (name.empty()) return std::nullopt;
  return CmdHandlers::FetchTextureFirst(info, name);
}

// The target's sprite controller on its state for this line; null for an object that is no sprite.
CSpriteAnimationCtrl* SpriteCtrl(NObj& obj) {
  // The check runs on the current state before the push, so an object without a sprite controller
  // gets no new state from a command that cannot affect it.
  if (!obj.GetAbstractState().HasComponent<CSpriteAnimationCtrl>()) return nullptr;
  return obj.ChangeAbstractState(NStateGetMethod::PUSH).FindComponent<CSpriteAnimationCtrl>();
}

}  // namespace

CommandResult Execute_image(const ParseInfo& info) {
  Tokens view(info.tokens);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const int last_target = targets.last_token_index;
  // last_target is the index of the last target token, so a size of last_target + 2 guarantees
  // that the picture's name at last_target + 1 exists.
  if (view.size() < static_cast<size_t>(last_target) + 2) return CommandResult::failure_invalid_tokens;
  // A missing or non-numeric time counts as 0, yet the alpha texture is still read from the
  // position after it. With the last target at 1, the picture is token 2, the time token 3 and the
  // alpha texture token 4.
  const float time =
      CommandHelper::IsNumberAt(view, last_target + 2) ? CommandHelper::FloatArg(view[last_target + 2]) : 0.0f;
  const tstring image = CommandHelper::StringArg(view[last_target + 1]);
  const tstring alpha_texture =
      view.size() >= static_cast<size_t>(last_target) + 4 ? CommandHelper::StringArg(view[last_target + 3]) : tstring();
  // Both pictures are requested before any object is touched. When a fetch stops the command here,
  // no target has been changed halfway.
  if (const std::optional<CommandResult> fetch = Preload(info, image)) return *fetch;
  if (const std::optional<CommandResult> fetch = Preload(info, alpha_texture)) return *fetch;
  const bool sync = TweenHelper::isSyncCmd();
  // Targets without a sprite are passed over, but a transition that fails to start ends the
  // command; targets handled earlier keep their new picture.
  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    CSpriteAnimationCtrl* ctrl = SpriteCtrl(*obj);
    if (ctrl == nullptr) continue;
    if (!ctrl->StartImageTransition(image, alpha_texture, static_cast<int32_t>(time), sync))
      return CommandResult::failure_error_handled;
  }
  return CommandResult::success;
}

CommandResult Execute_imageQuality(const ParseInfo& info) {
  Tokens view(info.tokens);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const int last_target = targets.last_token_index;
  if (!CommandHelper::IsNumberAt(view, last_target + 1)) return CommandResult::failure_invalid_tokens;
  // Any number other than 0 turns smoothing on, negative ones included. The default set by
  // imageDefaultQuality is stricter and takes only numbers above 0.
  const bool smooth = LeadingIntArg(view[last_target + 1]) != 0;
  for (const std::shared_ptr<NObj>& obj : targets.objs)
    if (CSpriteAnimationCtrl* ctrl = SpriteCtrl(*obj)) ctrl->GetData().texture_smooth = smooth;
  return CommandResult::success;
}

CommandResult Execute_imageDefaultQuality(const ParseInfo& info) {
  if (info.tokens.size() < 2 || info.tokens[1].empty() || !NHelper::checkStringIsNumber(info.tokens[1]))
    return CommandResult::failure_invalid_tokens;
  // The value is reduced to 1 or 0 before it is pushed, so readers of the variable never see the
  // script's raw number.
  CoreHelper::SysVars().imageDefaultQuality.PushNewVal(LeadingIntArg(info.tokens[1]) > 0 ? 1 : 0);
  return CommandResult::success;
}

CommandResult Execute_inverse(const ParseInfo& info) {
  Tokens view(info.tokens);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const int last_target = targets.last_token_index;
  if (view.size() < static_cast<size_t>(last_target) + 2) return CommandResult::failure_invalid_tokens;
  const tstring& axis = view[last_target + 1];
  const bool up_down = CommandHelper::IsCmdOption(axis, L"up.down");
  const bool left_right = !up_down && CommandHelper::IsCmdOption(axis, L"left.right");
  // An axis word that is neither option leaves the objects as they are and still counts as
  // success; only a missing word is an invalid line.
  if (!up_down && !left_right) return CommandResult::success;
  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    if (!obj->GetAbstractState().HasComponent<CTransform>()) continue;
    CTransform& transform = obj->ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CTransform>();
    // Mirroring is a half turn added to the present rotation, about x for "up.down" and about y
    // for the other. Repeating the command adds up: a y of 0 becomes 180, then 360, which looks
    // like the start again.
    CoreMath::Vector3 rotation = transform.GetRotation();
    (up_down ? rotation.x : rotation.y) += 180;
    transform.SetRotation(rotation);
  }
  return CommandResult::success;
}

CommandResult Execute_blendMode(const ParseInfo& info) {
  Tokens view(info.tokens);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const int last_target = targets.last_token_index;
  // Nothing after the targets: no mode to read.
  if (view.size() < static_cast<size_t>(last_target) + 2) return CommandResult::failure_invalid_tokens;
  // The offset is one more than the index it vouches for: has(3) means that at(1) and at(2) exist.
  // With the last target at 1 and "blendMode a One One", the size is 4, so has(3) holds and has(4)
  // does not.
  const auto has = [&view, last_target](int offset) {
    return view.size() >= static_cast<size_t>(last_target) + static_cast<size_t>(offset);
  };
  const auto at = [&view, last_target](int offset) -> const tstring& { return view[last_target + offset]; };

  // This stays in force when a single word follows the targets and it is no preset name.
  BlendMode mode = BlendAlpha;
  // A preset name wins over the reading as factors, and words after it are ignored.
  if (const BlendMode* preset = FindBlendPreset(at(1))) {
    mode = *preset;
  } else if (has(3)) {
    const uint32_t src = CmdHandlers::GetBlendFactor(at(1));
    const uint32_t dst = CmdHandlers::GetBlendFactor(at(2));
    // The equation is optional and sits after the two factors; without it the colours are added.
    const uint32_t equation = has(4) ? CmdHandlers::GetBlendEquation(at(3)) : GlBlendEnum::FUNC_ADD;
    mode = BlendMode(src, dst, equation);
    // The separate alpha settings need all three of their words, six after the targets in total.
    // With four or five words the surplus is ignored and alpha keeps what the BlendMode
    // constructor gave it.
    if (has(7)) {
      mode.alphaSrcFactor = CmdHandlers::GetBlendFactor(at(4));
      mode.alphaDstFactor = CmdHandlers::GetBlendFactor(at(5));
      mode.alphaEquation = CmdHandlers::GetBlendEquation(at(6));
    }
  }
  for (const std::shared_ptr<NObj>& obj : targets.objs)
    if (CSpriteAnimationCtrl* ctrl = SpriteCtrl(*obj)) ctrl->GetData().blendMode = mode;
  return CommandResult::success;
}

CommandResult Execute_delayedDestroy(const ParseInfo& info) {
  Tokens view(info.tokens);
  // A trailing "skipNone" keeps the delay running while text is skipped.
  const int skip_condition = TweenHelper::getSkipCondition(view);
  const TweenHelper::TweenTargets targets = TweenHelper::getDestroyableTargetObjs(view);
  const int last_target = targets.last_token_index;
  if (view.size() < static_cast<size_t>(last_target) + 2) return CommandResult::failure_invalid_tokens;
  const std::optional<TweenInfo::Duration> duration = TweenHelper::getDuration(view, last_target + 1);
  // Only a total time in milliseconds makes sense for a delay, so other kinds of duration are
  // refused before any state is pushed.
  if (!duration || duration->type != TweenInfo::DurationType::total_time_ms)
    return CommandResult::failure_invalid_tokens;
  const bool sync = TweenHelper::isSyncCmd();
  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    NState_Abstract& state = obj->ChangeAbstractState(NStateGetMethod::PUSH);
    CTweenCtrl* tweens = state.FindComponent<CTweenCtrl>();
    if (tweens == nullptr) continue;
    // The destruction is queued as a tween whose duration is the delay, so it runs on the object's
    // tween controller with its other tweens. An object without that controller is skipped and
    // lives on.
    TweenInfo tween(obj.get(), TweenType::DelayedDestroy, TweenMethod::Linear, *duration, {}, {}, sync, false);
    tween.skip_condition = skip_condition;
    // The settings must be applied before the tween is moved into the controller, since the local
    // object is given up there. They come from an enclosing loop command, if there is one.
    TweenHelper::applyPendingLoopSettings(tween);
    tweens->PushTween(std::move(tween));
  }
  return CommandResult::success;
}

}  // namespace NCommands
