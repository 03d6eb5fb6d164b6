// CSpriteBatch: plain sprite draws (the built-in sprite program without an image transition or a mask, on the
// unit quad) collected while they share one picture and filter, then drawn in order by one instanced draw. The GL state
// they draw under (target, blend mode, depth test) is the caller's: whoever changes it draws what waits first. A
// picture that allows it is drawn by a lighter form of the program, or without blending, that gives the same pixels;
// an opaque run at one depth is drawn last sprite first, a stencil keeping each pixel's first fragment, so that the
// rasteriser shades no covered fragment (the frame checking mode draws such frames again without these shortcuts and
// compares). Owned by the render manager; main thread.
#pragma once

#include <cstdint>
#include <glm/fwd.hpp>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteBatchImpl.h"

namespace qor {

namespace GL {
class Buffer;
class Mesh;
class Texture2D;
}  // namespace GL
class CSpriteBatch {
 public:
  CSpriteBatch();
  ~CSpriteBatch();
  CSpriteBatch(const CSpriteBatch&) = delete;
  CSpriteBatch& operator=(const CSpriteBatch&) = delete;

  // Queues one sprite: its picture and whether it is filtered smoothly, the unit quad's matrix, the colour (0 to 1)
  // and the texture matrix of its frame. A sprite with another picture or filter draws what waits first.
  void Add(const std::shared_ptr<GL::Texture2D>& picture, bool smooth, const glm::mat4& matrix, const glm::vec4& colour,
           const glm::mat3& texture_matrix);
  // Draws what waits, in the order it came, and empties the batch; nothing when nothing waits.
  void Flush();
  bool IsEmpty() const { return _count == 0; }
  int PendingCount() const { return _count; }
  // How many draws Flush has issued.
  uint32_t GetDrawCalls() const { return _draw_calls; }
  // The draws since GetDrawCalls gave `count` are forgotten (a checking mode's drawing belongs to no frame).
  void ForgetDrawCallsSince(uint32_t count) { _draw_calls = count; }
  // How many of them took a shortcut (a lighter program, no blending, last sprite first) since the last call.
  uint32_t TakeShortcutDraws() { return std::exchange(_shortcut_draws, 0); }
  // How many draws went last sprite first (counted among the shortcut draws too).
  uint32_t GetLastFirstDraws() const { return _last_first_draws; }
  // Whether a run could have been drawn last sprite first into the render manager's target (with a stencil or
  // not) since the last call.
  bool TakeStencilAsked() { return std::exchange(_stencil_asked, false); }

  // Off: every draw uses the general program and the caller's blending (the checking mode's plain drawing).
  static inline bool take_shortcuts = true;
  // The least alpha of a picture whose samples the general program never drops (it drops those at most 0.01;
  // filtering never goes below the least texel).
  static constexpr uint8_t kLeastAlphaNeverDropped = 3;

 private:
  using Fragment = NShader_SpriteBatchImpl::Fragment;
  // The GL objects, made at the first draw.
  void MakeGlObjects();
  // The lightest program that draws what waits exactly as the general one does.
  Fragment ChooseFragment() const;
  NShader_SpriteBatchImpl& Program(Fragment fragment);
  // Keeps whether every sprite that waits lies at one depth, with the matrix of one more.
  void NoteDepth(const glm::mat4& matrix);
  // For an opaque run that may be drawn last sprite first: the stencil mark to draw it with; none otherwise.
  std::optional<int> LastFirstMark();
  void ReverseInstances();

  std::vector<float> _instances;
  int _count = 0;
  std::shared_ptr<GL::Texture2D> _picture;
  bool _smooth = false;
  // Every colour that waits has alpha 1.
  bool _colours_opaque = true;
  // Every sprite that waits lies at one depth: its clip z and w are these at each corner.
  bool _one_depth = true;
  float _depth_z = 0.0f;
  float _depth_w = 1.0f;
  // By Fragment, made at their first draw.
  std::unique_ptr<NShader_SpriteBatchImpl> _programs[3];
  uint32_t _shortcut_draws = 0;
  uint32_t _last_first_draws = 0;
  bool _stencil_asked = false;
  std::shared_ptr<GL::Buffer> _instance_buffer;
  std::shared_ptr<GL::Mesh> _mesh;
  uint32_t _draw_calls = 0;
};

}  // namespace qor
