// PendingRead: the pixels a nearest-pick read of a framebuffer would take, copied now into a target of its own on
// the GPU and read back later, once the copy has landed, so that the caller never waits for the frames still being
// drawn. Used by the save of a game slot for its picture; main thread (the GL context's).
#pragma once

#include <glm/vec2.hpp>
#include <memory>

#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/Image.h"

namespace qor::GL {

class PendingRead {
 public:
  // Copies what source.readNearest(rectangle, size) would read; the GL bindings it touches are given back.
  PendingRead(const Framebuffer& source, Viewport rectangle, glm::ivec2 size);
  ~PendingRead();
  PendingRead(const PendingRead&) = delete;
  PendingRead& operator=(const PendingRead&) = delete;

  // Whether the copy has landed (no wait; the first call sends the copy on).
  bool landed();
  // The picture, as readNearest gives it: waits for the copy first when it has not landed. Empty when the copy
  // could not be made.
  Image take();

 private:
  void Fence();
  struct Gpu;
  std::unique_ptr<Gpu> _gpu;
  glm::ivec2 _size;
};

}  // namespace qor::GL
