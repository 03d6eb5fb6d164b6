// CSpriteAnimationCtrl: the component that gives an object its picture: one image from "Images/" or a frame
// animation built from a registered animation definition, the shown rectangle of the texture, render size,
// blend mode, mirroring, smoothing, frame playback and timed image transitions. Read by the sprite renderer
// (GetCurrentTextureInfo and the next-frame information) and by the transform (bounds).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "81.Components/Component.h"
#include "88.Managers/RenderMgr/BlendMode.h"
#include "90.Utility/Math/Vector.h"
#include "Common.h"

namespace qor {

class Texture;

// What happens at the end of the frame list (an integer in animation definitions).
enum class AnimLoopType : int32_t {
  ONCE = 0,                   // stops on the last frame
  REPEAT = 1,                 // starts again at frame 0
  REPEAT_BACK_AND_FORTH = 2,  // plays back to frame 0, then forward again
};

// A rectangle of a texture as fractions of its width and height: x, y, w, h.
using SubUV = std::array<float, 4>;
inline constexpr SubUV kWholeTexture{0, 0, 1, 1};

struct AnimFrame {
  // The name the texture is loaded by when it is not held.
  tstring texture_name;
  std::shared_ptr<Texture> texture_cached;
  SubUV sub_uv{0, 0, 0, 0};
  // Display time: an expression evaluated to milliseconds whenever the frame starts.
  tstring time;
  int32_t time_multiplier = 1;
  // Its texture could not be loaded by its name: reported once, not tried again.
  bool texture_missing = false;
};

// What the renderer receives.
struct TextureInfo {
  Texture* texture = nullptr;  // not owned
  SubUV sub_uv{0, 0, 0, 0};
  CoreMath::Vector2<int> render_size;
};

struct SpriteAnimationData {
  // The name last loaded: an animation's name, or an image name as the caller gave it.
  tstring anim_name;
  std::optional<CoreMath::Vector2<int>> texture_render_size_override;
  float elapsed_ms = 0;
  int32_t frame_duration_ms = -1;
  // Above 0: the duration of the whole frame list, shared evenly by the frames.
  int32_t frames_total_duration_ms_override = -1;
  std::vector<AnimFrame> anim_vec;
  int32_t frame_idx = -1;
  AnimLoopType anim_type = AnimLoopType::ONCE;
  bool reverse = false;
  // Passes to play; -1 endlessly. repeat_done is -1 while repeat_count is -1.
  int32_t repeat_count = -1;
  int32_t repeat_done = -1;
  bool invertedVer = false;
  bool invertedHor = false;
  BlendMode blendMode;
  // 0: frames change without blending; otherwise the renderer cross-fades into the next frame.
  int32_t transition_type = 0;
  std::optional<bool> texture_smooth;
  bool play_animation = true;
  // With playback off, the frame at which to stop; -1 stops at once.
  int32_t pause_animation_at_idx = -1;
};

struct ImageTransitionInfo {
  tstring dest_texture_name_in_images;
  tstring alpha_texture_name_in_images;
  // The starting script waits for the end.
  bool sync_cmd = false;
  // The parser that waits.
  int32_t src_script_idx = 0;
};

// Lets the parser that waits for the transition read on, when it still waits.
void ReleaseImageTransitionWait(const ImageTransitionInfo& info);

class CSpriteAnimationCtrl final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CSpriteAnimationCtrl>(); }
  CSpriteAnimationCtrl();
  CSpriteAnimationCtrl(const CSpriteAnimationCtrl&);
  CSpriteAnimationCtrl& operator=(const CSpriteAnimationCtrl&);
  ~CSpriteAnimationCtrl() override;

  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CSpriteAnimationCtrl>(*this); }
  void SaveToData(pugi::xml_node components) const override;
  // Null (a failed check) for another element, an anim_name that cannot be loaded or no ImageTransitionInfo.
  static std::unique_ptr<CSpriteAnimationCtrl> CreateFromData(pugi::xml_node component_node);

  // ---- Loading (SpriteAnimation_texture_load.cpp) ----
  // An animation definition registered under the name, else the image "Images/" + name. False on an empty name,
  // a missing image, a definition that builds no frames, or a render size that differs from the one shown.
  bool loadTextureFromFile(const tstring& name);
  // Shows the texture (may be empty) with that rectangle directly, without frames; always true.
  bool SetTexture(const std::shared_ptr<Texture>& texture, const SubUV& sub_uv);

  // ---- What the renderer draws ----
  std::optional<TextureInfo> GetCurrentTextureInfo_Optional() const;
  // For a caller that knows a texture is set (a failed check otherwise).
  TextureInfo GetCurrentTextureInfo() const;
  // The frame to cross-fade into, with the texture it holds; render size (0, 0). Only reads.
  std::optional<TextureInfo> GetNextTransitionTextureInfo_Optional() const;
  TextureInfo GetNextTransitionTextureInfo() const;
  // In the frame's update, before it is drawn: the frame to cross-fade into gets its texture when it holds none.
  void PrepareNextTransitionTexture();
  // Whether PrepareNextTransitionTexture would load a texture: the frame to cross-fade into holds none and was not
  // found missing. Only reads.
  bool NextTransitionTextureWanted() const;
  // How far the current frame has run, 0 to 1.
  float GetImageTransitionFraction() const;
  const std::shared_ptr<Texture>& GetTransitionAlphaTexture() const { return _transition_alpha_texture; }
  tstring GetAnimName() const { return _data.anim_name; }

  // ---- Playback (SpriteAnimation_update.cpp) ----
  // Keeps the transform's bounds in step with the texture and advances the frames.
  void Update() override;
  void UpdateAnimation();
  // Jumps to a frame; false (logged) when it does not exist.
  bool UpdateAnimationToIdx(int32_t idx);
  bool ResetAnimation() { return UpdateAnimationToIdx(0); }
  // A timed cross-fade (through the mask image when named) into an image or animation; with `wait` the
  // current script waits for its end.
  bool StartImageTransition(const tstring& destination, const tstring& mask_name, int32_t duration_ms, bool wait);
  bool IsImageTransition() const { return _is_image_transition; }
  const ImageTransitionInfo& GetImageTransitionInfo() const { return _image_transition_info; }

  SpriteAnimationData& GetData() { return _data; }
  const SpriteAnimationData& GetData() const { return _data; }
  const std::shared_ptr<Texture>& GetTexture() const { return _texture; }
  const SubUV& GetSubUV() const { return _sub_uv; }
  bool IsFinished() const { return _data.repeat_count >= 0 && _data.repeat_done == _data.repeat_count; }
  // Nothing moves with the frames: no frames, or they have finished or are stopped, and no wait is to be released.
  bool IsStill() const {
    if (_release_saved_wait) return false;
    if (_data.anim_vec.empty() || IsFinished()) return true;
    return !_data.play_animation && !_is_image_transition &&
           (_data.pause_animation_at_idx == -1 || _data.pause_animation_at_idx == _data.frame_idx);
  }

 private:
  // Both answer the load at once, or nothing when the size check decides.
  std::optional<bool> LoadAnimationDefinition(const tstring& name, int32_t kind, const std::vector<tstring>& a);
  std::optional<bool> LoadPlainImage(const tstring& name);
  bool BuildFrameList(const std::vector<tstring>& a, size_t s);
  bool BuildNumberedFiles(const std::vector<tstring>& a, size_t s);
  bool BuildSheet(const std::vector<tstring>& a, size_t s);
  // The frame to cross-fade into; none without frames or blending (the current picture then).
  std::optional<size_t> NextTransitionFrame() const;
  // The texture of frame i: held, else loaded again by its name (then held); null when missing (logged once).
  std::shared_ptr<Texture> FrameTexture(size_t i);
  // Shows frame i and starts its time.
  void ShowFrame(size_t i, const std::shared_ptr<Texture>& texture);
  // Advances past the current frame; false when the animation finished instead.
  bool AdvanceFrameIndex();
  void FinishImageTransition();
  // ---- Save node (SpriteAnimation_save.cpp) ----
  // The frames the object plays, with the texture each one shows, so that a load brings back these frames and not
  // those of a definition made later under the same name.
  void SaveFrames(pugi::xml_node node) const;
  // Builds the frames from that element (none: false, logged) and shows frame 0; a missing texture fails the load.
  bool RestoreSavedFrames(pugi::xml_node frames_node);
  // A transition saved while it ran goes on from where it was, with its mask.
  void ResumeImageTransition(float elapsed_ms);

  SpriteAnimationData _data;
  std::shared_ptr<Texture> _texture;
  SubUV _sub_uv{0, 0, 0, 0};
  std::shared_ptr<Texture> _transition_alpha_texture;
  bool _is_image_transition = false;
  ImageTransitionInfo _image_transition_info;
  // Loaded from a save made during a waited transition: its script is let go at the first update, once the
  // loaded parsers are in place.
  bool _release_saved_wait = false;
};

namespace SpriteAnimationDetail {
// (int)(w × sub w), (int)(h × sub h) in single precision; (0, 0) without a texture.
CoreMath::Vector2<int> RenderSizeOf(const Texture* texture, const SubUV& sub_uv);
// A frame time evaluated to whole milliseconds; none (logged) when it is no number or 0 or less.
std::optional<int32_t> EvalFrameTime(const tstring& time);
// The frame time times the multiplier; none when the time is not valid.
std::optional<int32_t> FrameDurationMs(const tstring& time, int32_t multiplier);
// The texture of an image name resolved against "Images/"; null when missing.
std::shared_ptr<Texture> LoadImageTexture(const tstring& path_from_top);
}  // namespace SpriteAnimationDetail

}  // namespace qor
