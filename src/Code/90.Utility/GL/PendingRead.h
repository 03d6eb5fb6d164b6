// PendingRead: the pixels a nearest-pick read of a render target would take, read back later, once the GPU has
// drawn them, so that the caller never waits for the frames still being drawn. The target is held meanwhile and
// nothing draws into it again. Used by the save of a game slot for its picture; main thread (the GL context's).
#pragma once

#include <glm/vec2.hpp>
#include <memory>

#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/Image.h"

namespace qor::GL {

class PendingRead {
 public:
  // Will read what source.framebuffer->readNearest(rectangle, size) reads now; no GL call is made here.
  PendingRead(RenderTarget source, Viewport rectangle, glm::ivec2 size);
  ~PendingRead();
  PendingRead(const PendingRead&) = delete;
  PendingRead& operator=(const PendingRead&) = delete;

  // Whether the GPU has drawn the target (no wait; the first call fences what was sent so far and sends it on). The
  // read may still wait for work sent after that fence.
  bool landed();
  // Told by the caller that a fence set after the target's draws and after all the work sent since has passed:
  // take() then reads at once, without a fence of its own, and the read waits for nothing.
  void markDrawnOut() { _drawn_out = true; }
  // The picture, as readNearest gives it: waits for the GPU first when it has not landed (counted in GL::Waits, as
  // is a read not marked drawn out). Empty when nothing could be read (or it was taken before).
  Image take();
  // The target, handed back once the picture is taken (empty before).
  RenderTarget release();

 private:
  void Fence();
  RenderTarget _source;
  bool _taken = false;
  bool _drawn_out = false;
  Viewport _rectangle;
  glm::ivec2 _size;
  struct Gpu;
  std::unique_ptr<Gpu> _gpu;
};

}  // namespace qor::GL
