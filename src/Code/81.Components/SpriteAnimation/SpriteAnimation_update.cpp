// CSpriteAnimationCtrl playback: the per-frame hook (bounds and frames), the three loop types with repeat
// counts, pausing at a frame, the read-skip pace, jumping to a frame, and timed image transitions.
#include <fmt/xchar.h>

#include <algorithm>
#include <string>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/Container.h"
#include "81.Components/SpriteAnimation/PictureNotes.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

using namespace SpriteAnimationDetail;

namespace {

// The time the destination frame of an image transition lasts: 2^30 - 1 ms, longer than any transition.
constexpr const wchar_t* kTransitionDestinationTime = L"1073741823";

}  // namespace

void CSpriteAnimationCtrl::Update() {
  if (_release_saved_wait) {
    _release_saved_wait = false;
    ReleaseImageTransitionWait(_image_transition_info);
  }
  if (_texture && HasContainer()) {
    if (CTransform* transform = GetContainer()->FindComponent<CTransform>()) {
      const CoreMath::Vector3 bounds = transform->GetBounds();
      if (bounds.x == 0 && bounds.y == 0) {
        const glm::ivec2 size = _texture->getSize();
        transform->SetBounds({static_cast<float>(size.x) * _sub_uv[2], static_cast<float>(size.y) * _sub_uv[3], 0});
      }
    }
  }
  if (!_data.anim_vec.empty()) UpdateAnimation();
}

void CSpriteAnimationCtrl::UpdateAnimation() {
  if (IsFinished()) return;
  if (!_data.play_animation && !_is_image_transition &&
      (_data.pause_animation_at_idx == -1 || _data.pause_animation_at_idx == _data.frame_idx))
    return;
  if (_data.frames_total_duration_ms_override > 0)
    _data.frame_duration_ms = _data.frames_total_duration_ms_override / static_cast<int32_t>(_data.anim_vec.size());

  if (CoreHelper::GetTextReadMethod() == TextReadMethod::read_skip) {
    _data.elapsed_ms = static_cast<float>(_data.frame_duration_ms);
  } else {
    const double delta = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaUpdateMs() : 0.0;
    _data.elapsed_ms = static_cast<float>(static_cast<double>(_data.elapsed_ms) + delta);
  }
  if (_data.elapsed_ms < static_cast<float>(_data.frame_duration_ms)) return;

  if (_is_image_transition) {
    FinishImageTransition();
    return;
  }
  if (!AdvanceFrameIndex()) return;
  // The time left over is dropped: the next frame starts at 0. A frame whose texture is missing is passed
  // over at the next update.
  const size_t shown = static_cast<size_t>(_data.frame_idx);
  if (std::shared_ptr<Texture> texture = FrameTexture(shown)) ShowFrame(shown, texture);
}

bool CSpriteAnimationCtrl::AdvanceFrameIndex() {
  const int32_t count = static_cast<int32_t>(_data.anim_vec.size());
  const int32_t d = _data.reverse ? _data.frame_idx - 1 : _data.frame_idx + 1;
  _data.frame_idx = d;
  if (d < 0) {
    // A back-and-forth animation is back at its start.
    if (_data.repeat_count >= 0 && _data.anim_type == AnimLoopType::REPEAT_BACK_AND_FORTH) {
      ++_data.repeat_done;
      if (_data.repeat_done == _data.repeat_count) return false;
    }
    _data.reverse = false;
    _data.frame_idx = count >= 2 ? 1 : 0;
  } else if (d >= count) {
    if (_data.repeat_count >= 0 && _data.anim_type == AnimLoopType::REPEAT) {
      ++_data.repeat_done;
      if (_data.repeat_done == _data.repeat_count) return false;
    }
    switch (_data.anim_type) {
      case AnimLoopType::REPEAT:
        _data.frame_idx = 0;
        break;
      case AnimLoopType::REPEAT_BACK_AND_FORTH:
        _data.reverse = true;
        _data.frame_idx = std::max(count - 2, 0);
        break;
      default:
        // ONCE, and any loop type this engine does not know, stop on the last frame.
        _data.repeat_done = 1;
        _data.repeat_count = 1;
        return false;
    }
  }
  return true;
}

bool CSpriteAnimationCtrl::UpdateAnimationToIdx(int32_t idx) {
  if (idx < 0 || idx >= static_cast<int32_t>(_data.anim_vec.size())) {
    LogOrConsole(kLogError, fmt::format(L"cannot update animation to idx: {}", idx));
    return false;
  }
  _data.frame_idx = idx;
  ShowFrame(static_cast<size_t>(idx), _data.anim_vec[static_cast<size_t>(idx)].texture_cached);
  return true;
}

namespace {

// The image an image transition blends into when it goes to an animation: the definition's first argument
// after the loop type and an optional repeat argument that is not a number.
tstring FirstImageOfDefinition(const std::vector<tstring>& a) {
  size_t i = 1;
  if (a.size() > 1 && !a[1].empty() && a[1][0] == L'x' && NHelper::checkStringIsNumber(a[1].substr(1))) i = 2;
  for (; i < a.size(); ++i)
    if (!NHelper::checkStringIsNumber(a[i])) return a[i];
  return {};
}

int32_t IntOrZero(const std::vector<tstring>& a, size_t i) {
  return i < a.size() && NHelper::checkStringIsNumber(a[i]) ? static_cast<int32_t>(std::stod(a[i])) : 0;
}

}  // namespace

bool CSpriteAnimationCtrl::StartImageTransition(const tstring& destination, const tstring& mask_name,
                                                int32_t duration_ms, bool wait) {
  if (duration_ms < 0) {
    LogOrConsole(kLogError, L"CSpriteAnimationCtrl::StartImageTransition. duration < 0");
    return false;
  }
  if (duration_ms == 0 || !qor::LineTrackHelper::IsGameplayMode()) {
    // A change that is refused (a missing picture, another size) leaves the picture, its frames and its mask as
    // they were, as a refused transition over time does: the next change to a picture of this size still works.
    SpriteAnimationData data_before = _data;
    std::shared_ptr<Texture> texture_before = _texture;
    const SubUV sub_uv_before = _sub_uv;
    if (!loadTextureFromFile(destination)) {
      _data = std::move(data_before);
      _texture = std::move(texture_before);
      _sub_uv = sub_uv_before;
      return false;
    }
    if (mask_name.empty()) _transition_alpha_texture.reset();
    return true;
  }
  if ((_is_image_transition && _image_transition_info.dest_texture_name_in_images == destination) ||
      _data.anim_name == destination)
    return true;
  if (!GetCurrentTextureInfo_Optional()) {
    TECORE_REPORT_FAILED("GetCurrentTextureInfo_Optional()");
    return false;
  }

  // The two frames are built aside and take over only once every check passed, so a refused transition
  // leaves the picture and its animation as they were.
  AnimFrame current{_texture->getFilepathFromQorRoot(), _texture, _sub_uv, std::to_wstring(duration_ms), 1};
  AnimFrame next{L"", nullptr, kWholeTexture, kTransitionDestinationTime, 1};
  const SysVars::AnimRes* definition = nullptr;
  if (CoreHelper::SysVars_Exists()) {
    const auto& definitions = CoreHelper::SysVars().animationRes.getCurVal().el;
    if (const auto found = definitions.find(destination); found != definitions.end()) definition = &found->second;
  }
  if (definition) {
    const std::vector<tstring>& a = definition->tokens;
    next.texture_cached = LoadImageTexture(NHelper::GetFilepathFromValue(L"Images/", FirstImageOfDefinition(a)));
    if (definition->type == 2 && next.texture_cached) {
      // A sheet blends into its first cell.
      const size_t s =
          a.size() > 1 && !a[1].empty() && a[1][0] == L'x' && NHelper::checkStringIsNumber(a[1].substr(1)) ? 2 : 1;
      const glm::ivec2 size = next.texture_cached->getSize();
      const float u = 1.0f / (static_cast<float>(size.x) / static_cast<float>(IntOrZero(a, s + 1)));
      const float v = 1.0f / (static_cast<float>(size.y) / static_cast<float>(IntOrZero(a, s + 2)));
      next.sub_uv = {static_cast<float>(IntOrZero(a, s + 3)) * u, static_cast<float>(IntOrZero(a, s + 4)) * v, u, v};
    }
  } else {
    next.texture_cached = LoadImageTexture(NHelper::GetFilepathFromValue(L"Images/", destination));
  }
  if (!next.texture_cached) {
    LogOrConsole(kLogError,
                 fmt::format(L"CSpriteAnimationCtrl::StartImageTransition. '{}' doesn't exist.{}", destination,
                             MissingPictureNote(NHelper::GetFilepathFromValue(L"Images/", destination))));
    return false;
  }
  const CoreMath::Vector2<int> current_size = RenderSizeOf(current.texture_cached.get(), current.sub_uv);
  const CoreMath::Vector2<int> next_size = RenderSizeOf(next.texture_cached.get(), next.sub_uv);
  if (current_size != next_size) {
    LogOrConsole(kLogError, fmt::format(L"CSpriteAnimationCtrl::StartImageTransition. texture sizes not equal. "
                                        L"current:({},{}), new:({},{}){}",
                                        current_size.x, current_size.y, next_size.x, next_size.y,
                                        SizeRuleNote(destination, current_size)));
    return false;
  }
  next.texture_name = next.texture_cached->getFilepathFromQorRoot();

  std::shared_ptr<Texture> mask;
  if (!mask_name.empty()) {
    mask = LoadImageTexture(NHelper::GetFilepathFromValue(L"Images/", mask_name));
    if (!mask) {
      LogOrConsole(kLogError,
                   fmt::format(L"CSpriteAnimationCtrl::StartImageTransition. '{}' doesn't exist.{}", mask_name,
                               MissingPictureNote(NHelper::GetFilepathFromValue(L"Images/", mask_name))));
      return false;
    }
  }

  int32_t waiting_parser = 0;
  if (wait) {
    Parser* cur = CParserMgr::Exists() ? &CParserMgr::GetInstance().CurParser() : nullptr;
    if (cur == nullptr || cur->getParserState() != ParserState::TRY_WAIT_CMDFIN) {
      TECORE_REPORT_FAILED("curparser.getParserState() == ParserState::TRY_WAIT_CMDFIN");
      return false;
    }
    waiting_parser = cur->GetData().idx;
    cur->setParserState(ParserState::WAIT_CMDFIN);
  }

  _image_transition_info = {destination, mask_name, wait,
                            wait ? waiting_parser : _image_transition_info.src_script_idx};
  _transition_alpha_texture = std::move(mask);
  _data.anim_vec.clear();
  _data.anim_vec.push_back(std::move(current));
  _data.anim_vec.push_back(std::move(next));
  _is_image_transition = true;
  _data.anim_name = destination;
  _data.transition_type = 1;
  _data.elapsed_ms = 0;
  _data.frame_duration_ms = duration_ms;
  _data.frame_idx = 0;
  _data.reverse = false;
  _data.repeat_count = -1;
  _data.play_animation = true;
  _data.frames_total_duration_ms_override = 0;
  return true;
}

void ReleaseImageTransitionWait(const ImageTransitionInfo& info) {
  if (!info.sync_cmd || !CParserMgr::Exists()) return;
  const std::shared_ptr<Parser> parser = CParserMgr::GetInstance().GetParserAtIndex_Optional(info.src_script_idx);
  if (!parser || parser->getParserState() != ParserState::WAIT_CMDFIN) return;
  LogOrConsole(kLogInfo, L"[CTweenCtrl::Release] releasing unfinished parser state sync");
  parser->setParserState(ParserState::PARSE_CONT);
}

// An object that goes (destroyed, replaced) in the middle of a waited transition lets its script read on, as
// a sync tween does; a load, which replaces every object, settles the waits of the slot it loads instead.
CSpriteAnimationCtrl::~CSpriteAnimationCtrl() {
  if (!_is_image_transition) return;
  const CoreVariables& vars = CoreHelper::CoreVars();
  if (qor::LineTrackHelper::IsGameplayMode() && vars.engineState == EngineState::normal)
    ReleaseImageTransitionWait(_image_transition_info);
}

void CSpriteAnimationCtrl::FinishImageTransition() {
  _is_image_transition = false;
  ReleaseImageTransitionWait(_image_transition_info);
  _data.anim_name.clear();
  if (!loadTextureFromFile(_image_transition_info.dest_texture_name_in_images))
    TECORE_REPORT_FAILED("loadTextureFromFile(_image_transition_info.dest_texture_name_in_images)");
}

}  // namespace qor
