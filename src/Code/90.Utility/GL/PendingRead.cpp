// The fence of a pending read and the read once the fence has passed.
#include "90.Utility/GL/PendingRead.h"

#include <GLES3/gl3.h>

#include <utility>

#include "90.Utility/GL/Waits.h"

namespace qor::GL {

struct PendingRead::Gpu {
  ~Gpu() {
    if (fence != nullptr) glDeleteSync(fence);
  }
  GLsync fence = nullptr;
};

PendingRead::PendingRead(RenderTarget source, Viewport rectangle, glm::ivec2 size)
    : _source(std::move(source)), _rectangle(rectangle), _size(size), _gpu(std::make_unique<Gpu>()) {}

PendingRead::~PendingRead() = default;

// Neither fenced nor flushed when made (on the software rasteriser either wakes its threads, which then take the
// processor from the caller): the first look fences it and sends it on.
bool PendingRead::landed() {
  if (!_source.framebuffer) return true;
  Fence();
  return _gpu->fence == nullptr || glClientWaitSync(_gpu->fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0) != GL_TIMEOUT_EXPIRED;
}

void PendingRead::Fence() {
  if (_gpu->fence == nullptr) _gpu->fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

RenderTarget PendingRead::release() { return _taken ? std::exchange(_source, {}) : RenderTarget{}; }

Image PendingRead::take() {
  if (_taken || !_source.framebuffer) return {};
  _taken = true;
  const RenderTarget& source = _source;
  if (!_drawn_out) {
    Fence();
    if (_gpu->fence == nullptr) return {};
    if (glClientWaitSync(_gpu->fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0) == GL_TIMEOUT_EXPIRED) {
      ++Detail::MutableWaits().fence_waits;
      constexpr GLuint64 kStepNs = 100'000'000;
      GLenum status = GL_TIMEOUT_EXPIRED;
      while (status == GL_TIMEOUT_EXPIRED) status = glClientWaitSync(_gpu->fence, 0, kStepNs);
      if (status == GL_WAIT_FAILED) return {};
    }
    // The target is drawn, but the driver may first finish what was sent after it (a later frame).
    ++Detail::MutableWaits().pixel_reads;
  }
  // The read binding is given back.
  GLint read_binding = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_binding);
  Image picture = source.framebuffer->readNearestLanded(_rectangle, _size);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_binding));
  return picture;
}

}  // namespace qor::GL
