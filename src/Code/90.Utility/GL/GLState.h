// The GL context's global state as the engine touches it: the error queue and error names, the ES version,
// blending, depth, stencil and viewport state. The state setters are called by the render manager (blending, depth,
// the unchanged frames' discard), the composition of custom textures (Texture.cpp, which draws off screen), the
// model buffer (its depth function), the glyph batch (a WidenedViewport around its draw), the sprite batch (the
// stencil of an opaque run drawn last sprite first) and the player shell (the window's viewport when it is resized);
// every other draw asks the render manager.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <optional>

#include "90.Utility/GL/GLTypes.h"

namespace qor::GL {

// The next error of the context's queue (taken off the queue); none when the queue is empty.
std::optional<Enum> NextError();
// "OutOfMemory", "InvalidEnum", ...: the name of a GL error value.
const char* ErrorName(Enum error);
bool IsOutOfMemory(Enum error);
// The context's major version (GL_MAJOR_VERSION); 0 when the context cannot tell (ES 2).
int MajorVersion();
// The largest texture width or height the context accepts.
int MaxTextureSize();
// The largest target the context can draw into, per axis: within its viewport, texture and renderbuffer limits.
glm::ivec2 MaxDrawableSize();
// True when the context has the named extension.
bool HasExtension(const char* name);

void EnableBlending();
void DisableBlending();
// Factors and equations are blend numbers (GLTypes.h).
void SetBlendFunctions(Enum rgb_src, Enum rgb_dst, Enum alpha_src, Enum alpha_dst);
void SetBlendEquations(Enum rgb, Enum alpha);
void SetDepthTest(bool enabled);
bool IsDepthTestEnabled();
void SetDepthWrite(bool enabled);
// Fragments pass the depth test when their depth is less than or equal to the stored one.
void SetDepthFunctionLessOrEqual();
// Fragments pass the depth test only when their depth is less than the stored one.
void SetDepthFunctionLess();
// Whether, under the depth state in force, fragments of one depth at a pixel all pass the depth test or all fail
// it, in whatever order they come: the test is off, or it writes no depth, or its function passes a depth equal
// to the stored one (less or equal, greater or equal, equal, always). Then the first to pass leaves the depth that
// every later one meets.
bool EqualDepthsPassAlike();
// Whether the stencil test is on.
bool IsStencilTestEnabled();
// Whether the scissor test is on.
bool IsScissorTestEnabled();
// Stencil test on: a fragment passes only where the stencil is not `mark`, and where it also passes the depth
// test, the stencil becomes `mark` (so each pixel takes the first fragment of a draw that reaches it).
void SetStencilFirstFragment(int mark);
void DisableStencilTest();
// Stencil test on: every fragment adds one to the stencil (the pixel's count of the fragments that reached it);
// one passes only where the count was `before` as it arrived, so each pixel takes its fragment number `before` + 1
// of the draws since the stencil was cleared.
void SetStencilCountedFragment(int before);
// Stencil test on: every fragment passes the stencil and writes `mark` where it also passes the depth test.
void SetStencilWriteMark(int mark);
// Stencil test on: a fragment passes only where the stencil holds at most `mark`; the stencil is not written.
void SetStencilAtMost(int mark);
// Colour writes to every channel on or off.
void SetColourWrites(bool enabled);
// The viewport of whatever target is bound (lower-left corner and size in pixels), and the one in force.
void SetViewport(int x, int y, int width, int height);
glm::ivec4 CurrentViewport();
// While on, draws and clears run without touching any pixel (the render manager's unchanged frames).
void SetRasterizerDiscard(bool enabled);

// While alive, draws may go into a target of their own: the draw and read framebuffers, the viewport and the scissor
// (on or off, and its box) in force when it was made are all in force again when it goes; the scissor is off
// meanwhile.
class KeptDrawTarget {
 public:
  KeptDrawTarget();
  ~KeptDrawTarget();
  KeptDrawTarget(const KeptDrawTarget&) = delete;
  KeptDrawTarget& operator=(const KeptDrawTarget&) = delete;

 private:
  int _draw_framebuffer = 0;
  int _read_framebuffer = 0;
  int _viewport[4] = {0, 0, 0, 0};
  bool _scissor_was_on = false;
  int _scissor[4] = {0, 0, 0, 0};
};

// While alive, the viewport is twice as wide and high about the same centre and the scissor box holds the pixels
// to the viewport it replaced (and to the scissor box in force before, if any); viewport and scissor state come back
// as they were when it goes. A draw whose clip-space x and y are halved (ScaleClipXY) then lands every fragment
// where it lands unscaled (the scale is a power of two, so no rounding changes), but a vertex somewhat outside
// the target no longer needs clipping: a software rasteriser sends a whole draw through its slow clipping path
// for one such vertex. The bench that justifies it: text_page_bench (its 7 px page reaches the target's edges).
// Inactive, changing nothing, when the viewport's size is odd or the widened one would exceed the context's limit.
class WidenedViewport {
 public:
  WidenedViewport();
  ~WidenedViewport();
  WidenedViewport(const WidenedViewport&) = delete;
  WidenedViewport& operator=(const WidenedViewport&) = delete;

  bool active() const { return _active; }
  // The projection to draw with under this viewport: halved in x and y while active, else as it is.
  glm::mat4 ScaleClipXY(const glm::mat4& projection) const;

 private:
  bool _active = false;
  int _viewport[4] = {0, 0, 0, 0};
  bool _scissor_was_on = false;
  int _scissor[4] = {0, 0, 0, 0};
};

}  // namespace qor::GL
