// CSpriteAnimationCtrl: the texture information handed to the renderer, setting a texture directly, and the
// small helpers the loading and playback files share.
#include "81.Components/SpriteAnimation/SpriteAnimation.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "81.Components/Container.h"
#include "81.Components/SpriteAnimation/PictureNotes.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"

namespace qor {

namespace SpriteAnimationDetail {

// Supplies the values drawn for the component from its held texture, rectangle and frame list, and
// evaluates frame times and loads images for the loading and playback code. NextTransitionFrame
// picks the frame a cross-fade leads to, and the next-frame getters, the wanted test and the
// prepare step share that choice. The getters only read; PrepareNextTransitionTexture fills the
// frame through FrameTexture, so it has to run first when the frame holds no texture. _texture and
// _sub_uv are replaced together, because sizes are computed from both.
CoreMath::Vector2<int> RenderSizeOf(const Texture* texture, const SubUV& sub_uv) {
  if (texture == nullptr) return {0, 0};
  const glm::ivec2 size = texture->getSize();
  // The products are cut toward zero, not rounded: a width of 101 with a sub width of 0.5 gives
  // 50.5 and so 50.
  return {static_cast<int>(static_cast<float>(size.x) * sub_uv[2]),
          static_cast<int>(static_cast<float>(size.y) * sub_uv[3])};
}

std::optional<int32_t> EvalFrameTime(const tstring& time) {
  double value = 0;
  if (CVarParserMgr::Exists()) {
    const auto [number, failed] = CVarParserMgr::GetInstance().EvalToNumber(time);
    if (failed) return std::nullopt;
    value = number;
  } else {
    // Without the expression manager only plain numbers are times.
    if (!NHelper::checkStringIsNumber(time)) {
      LogOrConsole(kLogError, fmt::format(L"{} does not evaluate to a number. result: '{}'", time, time));
      return std::nullopt;
    }
    value = std::wcstod(time.c_str(), nullptr);
  }
  // The negated comparison also refuses NaN, which a plain `value <= 0` would let through.
  if (!(value > 0)) {
    LogOrConsole(kLogError, fmt::format(L"invalid animation time: '{}' evaluates to <= 0", time));
    return std::nullopt;
  }
  // Huge values stand at the largest time a frame can have.
  return static_cast<int32_t>(std::min(value, 2147483647.0));
}

std::optional<int32_t> FrameDurationMs(const tstring& time, int32_t multiplier) {
  const std::optional<int32_t> ms = EvalFrameTime(time);
  if (!ms) return std::nullopt;
  // Two 32-bit factors can overflow 32 bits: 2000000000 ms times 3 is 6000000000, which the clamp
  // brings down to 2147483647.
  const int64_t product = static_cast<int64_t>(*ms) * multiplier;
  return static_cast<int32_t>(std::clamp<int64_t>(product, INT32_MIN, INT32_MAX));
}

std::shared_ptr<Texture> LoadImageTexture(const tstring& path_from_top) {
  if (path_from_top.empty() || !CTextureMgr::Exists()) return nullptr;
  return CTextureMgr::GetInstance().GetResource(path_from_top, StreamLifetime::temporary);
}

}  // namespace SpriteAnimationDetail

using namespace SpriteAnimationDetail;

CSpriteAnimationCtrl::CSpriteAnimationCtrl() = default;
// The copy shares the textures through their shared_ptr members, while the frame list and its
// texture_missing marks are copied by value. Clone relies on this constructor.
CSpriteAnimationCtrl::CSpriteAnimationCtrl(const CSpriteAnimationCtrl&) = default;
CSpriteAnimationCtrl& CSpriteAnimationCtrl::operator=(const CSpriteAnimationCtrl&) = default;

std::optional<TextureInfo> CSpriteAnimationCtrl::GetCurrentTextureInfo_Optional() const {
  if (!_texture) return std::nullopt;
  TextureInfo info;
  info.texture = _texture.get();
  info.sub_uv = _sub_uv;
  // An override changes only the render size; the rectangle taken from the texture stays the same.
  info.render_size = _data.texture_render_size_override.value_or(RenderSizeOf(_texture.get(), _sub_uv));
  return info;
}

TextureInfo CSpriteAnimationCtrl::GetCurrentTextureInfo() const {
  const std::optional<TextureInfo> val = GetCurrentTextureInfo_Optional();
  TECORE_CHECK(val.has_value());
  return val.value_or(TextureInfo{});
}

std::optional<size_t> CSpriteAnimationCtrl::NextTransitionFrame() const {
  const int32_t count = static_cast<int32_t>(_data.anim_vec.size());
  // A finished animation keeps the last frame it drew: its fraction stays at 1, so it blends into nothing else.
  if (count == 0 || _data.transition_type == 0 || IsFinished()) return std::nullopt;
  int32_t n = _data.reverse ? _data.frame_idx - 1 : _data.frame_idx + 1;
  // Playing backward off frame 0 turns round to frame 1, or stays on 0 when it is the only frame.
  if (n < 0) {
    TECORE_CHECK(_data.anim_type == AnimLoopType::REPEAT_BACK_AND_FORTH);
    n = count >= 2 ? 1 : 0;
  } else if (n >= count) {
    switch (_data.anim_type) {
      case AnimLoopType::REPEAT:
        n = 0;
        break;
      case AnimLoopType::REPEAT_BACK_AND_FORTH:
        // The last frame is not repeated at the turn: with 4 frames, frame 3 leads to 2. With a
        // single frame, count - 2 is -1 and the max keeps the index at 0.
        n = std::max(count - 2, 0);
        break;
      default:
        n = count - 1;
        break;
    }
  }
  return static_cast<size_t>(n);
}

std::optional<TextureInfo> CSpriteAnimationCtrl::GetNextTransitionTextureInfo_Optional() const {
  const std::optional<size_t> n = NextTransitionFrame();
  // With nothing to blend into, the current picture stands in for the next one, so a texture must
  // be set or the check in GetCurrentTextureInfo fails.
  if (!n) return GetCurrentTextureInfo();
  const AnimFrame& frame = _data.anim_vec[*n];
  // A frame marked missing ends here too, so there can be no result even after
  // PrepareNextTransitionTexture has run.
  if (!frame.texture_cached) return std::nullopt;
  TextureInfo info;
  info.texture = frame.texture_cached.get();
  info.sub_uv = frame.sub_uv;
  info.render_size = {0, 0};
  return info;
}

void CSpriteAnimationCtrl::PrepareNextTransitionTexture() {
  if (const std::optional<size_t> n = NextTransitionFrame()) FrameTexture(*n);
}

bool CSpriteAnimationCtrl::NextTransitionTextureWanted() const {
  const std::optional<size_t> n = NextTransitionFrame();
  if (!n) return false;
  const AnimFrame& frame = _data.anim_vec[*n];
  // This is the reverse of the early return in FrameTexture; the two conditions have to change
  // together.
  return !frame.texture_cached && !frame.texture_missing;
}

TextureInfo CSpriteAnimationCtrl::GetNextTransitionTextureInfo() const {
  const std::optional<TextureInfo> val = GetNextTransitionTextureInfo_Optional();
  TECORE_CHECK(val.has_value());
  return val.value_or(TextureInfo{});
}

float CSpriteAnimationCtrl::GetImageTransitionFraction() const {
  if (_data.anim_vec.empty()) return 0;
  // A duration of 0, which ShowFrame stores for a time that does not evaluate, counts as fully run
  // and must not reach the division.
  if (_data.frame_duration_ms == 0) return 1;
  return std::min(1.0f, _data.elapsed_ms / static_cast<float>(_data.frame_duration_ms));
}

bool CSpriteAnimationCtrl::SetTexture(const std::shared_ptr<Texture>& texture, const SubUV& sub_uv) {
  _data.anim_vec.clear();
  _texture = texture;
  _sub_uv = sub_uv;
  // If the name stayed, LoadAnimationDefinition would take a later request for the same animation
  // as already loaded and show nothing.
  if (!texture) _data.anim_name.clear();
  if (HasContainer()) {
    if (CTransform* transform = GetContainer()->FindComponent<CTransform>()) {
      if (texture) {
        const glm::ivec2 size = texture->getSize();
        // Bounds keep the fraction that RenderSizeOf cuts off: 101 times 0.5 stays 50.5 here.
        transform->SetBounds({static_cast<float>(size.x) * sub_uv[2], static_cast<float>(size.y) * sub_uv[3], 0});
      } else {
        transform->SetBounds({0, 0, 0});
      }
    }
  }
  return true;
}

std::shared_ptr<Texture> CSpriteAnimationCtrl::FrameTexture(size_t i) {
  AnimFrame& frame = _data.anim_vec[i];
  if (frame.texture_cached || frame.texture_missing) return frame.texture_cached;
  const tstring path = NHelper::GetFilepathFromValue(L"Images/", frame.texture_name);
  frame.texture_cached = LoadImageTexture(path);
  if (frame.texture_cached) return frame.texture_cached;
  frame.texture_missing = true;
  LogOrConsole(kLogError, fmt::format(L"animation texture does not exist: {}{}", path, MissingPictureNote(path)));
  return nullptr;
}

// frame_idx is left to the caller. The time expression is evaluated anew at each start, so the
// same frame can last differently from one pass to the next.
void CSpriteAnimationCtrl::ShowFrame(size_t i, const std::shared_ptr<Texture>& texture) {
  const AnimFrame& frame = _data.anim_vec[i];
  _texture = texture;
  _sub_uv = frame.sub_uv;
  _data.frame_duration_ms = FrameDurationMs(frame.time, frame.time_multiplier).value_or(0);
  _data.elapsed_ms = 0;
}

}  // namespace qor
