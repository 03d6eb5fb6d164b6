// CSpriteBatch: plain sprite draws (the built-in sprite program without an image transition or a mask, on the
// unit quad) collected while they share one picture and filter, then drawn in order by one instanced draw. The GL state
// they draw under (target, blend mode, depth test) is the caller's: whoever changes it draws what waits first. A
// picture that allows it is drawn by a lighter form of the program, or without blending, that gives the same pixels;
// an opaque run at one depth is drawn last sprite first, a stencil keeping each pixel's first fragment, so that the
// rasteriser shades no covered fragment (the frame checking mode draws such frames again without these shortcuts and
// compares). A run of a picture with an opaque interior first marks, in the stencil, where each part of the run lies
// under a later sprite's interior, then draws each part only where no later part's interior lies: what is left
// out there is covered by an opaque sample that replaces it. Owned by the render manager; main thread.
#pragma once

#include <cstdint>
#include <glm/fwd.hpp>
#include <glm/vec2.hpp>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteBatchImpl.h"

namespace qor {

namespace GL {
class Buffer;
class Framebuffer;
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
  // and the texture matrix of its frame. A sprite with another picture or filter draws what waits first. A quad that
  // lies wholly outside the clip volume is left out (it would make no fragment), and parts no run.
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
  // How many of them took a shortcut (a lighter program, no blending, last sprite first), with the quads left out,
  // since the last call.
  uint32_t TakeShortcutDraws() { return std::exchange(_shortcut_draws, 0); }
  // How many draws went last sprite first (counted among the shortcut draws too).
  uint32_t GetLastFirstDraws() const { return _last_first_draws; }
  // Whether a run could have been drawn last sprite first into the render manager's target (with a stencil or
  // not) since the last call.
  bool TakeStencilAsked() { return std::exchange(_stencil_asked, false); }
  // How many runs were drawn behind their sprites' opaque interiors.
  uint32_t GetBehindInteriorRuns() const { return _behind_interior_runs; }
  // How many quads were left out as lying wholly outside the clip volume (counted among the shortcut draws too).
  uint32_t GetQuadsLeftOut() const { return _quads_left_out; }

  // A run drawn behind its interiors is cut into this many parts at most: two draws each.
  static constexpr int kInteriorParts = 64;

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
  // The render manager's bound target with a stencil, when a run may leave out fragments that later sprites of it
  // replace (depth off, or one depth that equal depths pass alike); asks for a stencil when it has none.
  GL::Framebuffer* StencilTarget();
  void ReverseInstances();
  // For a run whose opaque interiors may hide its earlier sprites: the interiors' marks in _marks, by part, and the
  // target to draw them into; null otherwise.
  GL::Framebuffer* PlanInteriorMarks(Fragment fragment);
  // Appends the mark of instance `i`'s interior (the quad cut to where every sample is opaque) when it has one, and
  // gives the sprite's area in window pixels then (0 otherwise).
  float AddInteriorMark(int i, const glm::vec4& interior, glm::vec2 viewport);
  void DrawBehindInteriors(Fragment fragment, GL::Framebuffer& target);
  int PartBegin(int part) const { return static_cast<int>(static_cast<long>(_count) * part / _parts); }

  std::vector<float> _instances;
  int _count = 0;
  std::shared_ptr<GL::Texture2D> _picture;
  bool _smooth = false;
  // Every colour that waits has alpha 1.
  bool _colours_opaque = true;
  // The sprites' areas in clip space, summed (4 covers the target once).
  float _clip_area = 0;
  // Every sprite that waits lies at one depth: its clip z and w are these at each corner.
  bool _one_depth = true;
  float _depth_z = 0.0f;
  float _depth_w = 1.0f;
  // By Fragment, made at their first draw.
  std::unique_ptr<NShader_SpriteBatchImpl> _programs[4];
  // The marks of opaque interiors (instances of the same layout), and where each part's marks end.
  std::vector<float> _marks;
  std::vector<int> _mark_part_ends;
  int _parts = 0;
  uint32_t _behind_interior_runs = 0;
  uint32_t _quads_left_out = 0;
  uint32_t _shortcut_draws = 0;
  uint32_t _last_first_draws = 0;
  bool _stencil_asked = false;
  std::shared_ptr<GL::Buffer> _instance_buffer;
  std::shared_ptr<GL::Mesh> _mesh;
  uint32_t _draw_calls = 0;
};

}  // namespace qor
