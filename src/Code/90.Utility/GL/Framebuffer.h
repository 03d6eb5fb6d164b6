// Framebuffer and Renderbuffer: off-screen draw targets, owned; and the window's own framebuffer (name 0),
// which is wrapped but never deleted. A framebuffer keeps its viewport and applies it whenever it is bound.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <optional>

#include "90.Utility/GL/GLTypes.h"
#include "90.Utility/GL/Image.h"

namespace qor::GL {

class Texture2D;

class Renderbuffer {
 public:
  Renderbuffer();
  ~Renderbuffer();
  Renderbuffer(const Renderbuffer&) = delete;
  Renderbuffer& operator=(const Renderbuffer&) = delete;

  Id id() const { return _id; }
  Renderbuffer& setStorage(DepthFormat format, glm::ivec2 size);
  // Whether its storage has a stencil byte beside the depth (DepthFormat::float32_stencil8).
  bool hasStencil() const { return _stencil; }

 private:
  Id _id = 0;
  bool _stencil = false;
};

// A viewport: lower-left corner and size in pixels.
struct Viewport {
  glm::ivec2 offset{0, 0};
  glm::ivec2 size{0, 0};
};

class Framebuffer {
 public:
  // A new off-screen framebuffer with that viewport.
  explicit Framebuffer(Viewport viewport);
  // The window's framebuffer (name 0), as Window() makes it.
  struct WindowTarget {};
  explicit Framebuffer(WindowTarget);
  ~Framebuffer();
  Framebuffer(const Framebuffer&) = delete;
  Framebuffer& operator=(const Framebuffer&) = delete;

  // The window's framebuffer; its viewport is the drawable size SDL reports for the current GL window.
  static std::shared_ptr<Framebuffer> Window();

  Id id() const { return _id; }
  bool isWindow() const { return _id == 0; }
  const Viewport& viewport() const { return _viewport; }
  Framebuffer& setViewport(Viewport viewport);
  // For the window's framebuffer: takes the drawable size of the current GL window as the viewport.
  Framebuffer& updateWindowViewport();

  Framebuffer& attachColourTexture(const Texture2D& texture, int level);
  Framebuffer& attachDepthRenderbuffer(const Renderbuffer& renderbuffer);
  // The completeness status for the read or draw target; FramebufferComplete tells whether it is usable.
  Enum checkStatus(FramebufferTarget target) const;

  // Binds it for drawing and reading and applies its viewport.
  void bind() const;
  // Clears colour attachment 0 to the colour (0 to 1 per channel); the binding is left on this framebuffer.
  void clearColour(const glm::vec4& rgba) const;
  // The same for the pixels of `area` only (lower-left corner and size in the target's pixels); the scissor is left
  // as it was.
  void clearColourIn(const Viewport& area, const glm::vec4& rgba) const;
  // Clears the depth attachment to 1, and its stencil (if any) to 0.
  void clearDepth();
  // Whether the depth attachment has a stencil.
  bool hasStencil() const { return _stencil; }
  // For a draw into this framebuffer (bound, with a stencil) that passes only where the stencil is not its mark and
  // sets the mark where it passes: a mark (1 to 255) that no pixel of the stencil holds. The stencil is the taker's
  // alone: nothing else writes it, and its write mask stays GL's default. Every 255 marks, and at the first one
  // after the stencil was attached, the whole stencil is cleared; a clear of the depth (unscissored) clears the
  // stencil too and starts the marks again.
  int takeStencilMark() { return takeStencilMarks(1); }
  // The first of `count` (1 to 255) marks in a row, each above every mark a pixel of the stencil holds, for draws
  // that test or write them; the same clears as above.
  int takeStencilMarks(int count);
  // Copies the rectangle's colours into the target's rectangle (nearest pick when the sizes differ). Draws nothing
  // that a frame draws: the copy is not part of the draw signature.
  void blitTo(const Framebuffer& target, Viewport from, Viewport to) const;
  // Copies the whole viewport's colours one for one into the target's (of the same size) and leaves the target
  // bound for drawing and reading, with its viewport. Queued behind the draws before it: it waits for nothing. Not
  // part of the draw signature.
  void copyColourTo(const Framebuffer& target) const;
  // The pixels of the rectangle as RGBA8, bottom row first, tightly packed.
  Image read(Viewport rectangle) const;
  // The rectangle's picture scaled to `size` by nearest pick (NearestSourceIndex on both axes; the rectangle's own
  // size is a plain copy), as RGBA8, bottom row first, tightly packed; only the source rows and columns it takes
  // are read back. Empty for an empty size.
  Image readNearest(Viewport rectangle, glm::ivec2 size) const;
  // The same for a framebuffer whose draws are known to have landed, with no glFinish first. The read waits for
  // nothing, and is not counted as a wait, only when a fence set after all the work sent so far has passed; otherwise
  // the driver may finish the work sent since first, and the caller counts the read.
  Image readNearestLanded(Viewport rectangle, glm::ivec2 size) const;

 private:
  Image readNearest(Viewport rectangle, glm::ivec2 size, bool finish_first) const;

  Id _id = 0;
  Viewport _viewport;
  bool _stencil = false;
  static constexpr int kStencilMarks = 255;
  // The marks the stencil may hold since it was last cleared are 1 to this.
  int _stencil_marks_used = kStencilMarks;
};

// A framebuffer with the colour texture and the depth renderbuffer attached to it, held together: whoever holds it
// keeps every attachment alive.
struct RenderTarget {
  std::shared_ptr<Texture2D> colour;
  std::shared_ptr<Renderbuffer> depth;
  std::shared_ptr<Framebuffer> framebuffer;
};

// The framebuffer bound for drawing (0: the window's).
Id BoundDrawFramebuffer();
// The formats of the off-screen framebuffer bound for drawing, when a framebuffer of an RGBA8 texture and, if it has
// depth, a depth renderbuffer of the format given here takes copies of its pixels bit for bit; nothing for the
// window's framebuffer or other formats.
struct CopyableFormats {
  std::optional<DepthFormat> depth;
  bool operator==(const CopyableFormats&) const = default;
};
std::optional<CopyableFormats> BoundDrawCopyableFormats();
// Copies the pixels of `rect` (colour, and depth with `depth`) of the framebuffer bound for drawing into `other`
// at its lower-left corner (`into_other`), or back from there into `rect`: one for one; the scissor test must be off.
// The bound framebuffer stays bound for drawing and reading. Not part of the draw signature (the caller signs what
// the copy stands for). A copy taken may wait for the draws before it to land; one copied back is drawn among them.
void CopyWithBoundDrawFramebuffer(const Framebuffer& other, Viewport rect, bool depth, bool into_other);

// Whether a framebuffer status value says complete.
bool FramebufferComplete(Enum status);
// Human-readable name of a framebuffer status value.
const char* FramebufferStatusName(Enum status);

}  // namespace qor::GL
