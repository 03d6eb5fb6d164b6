// The fence's sync object and the look at its status.
#include "90.Utility/GL/Fence.h"

#include <GLES3/gl3.h>

namespace qor::GL {

struct Fence::Gpu {
  ~Gpu() { Drop(); }
  void Drop() {
    if (sync != nullptr) glDeleteSync(sync);
    sync = nullptr;
    passed = false;
  }
  GLsync sync = nullptr;
  bool passed = false;
};

Fence::Fence() : _gpu(std::make_unique<Gpu>()) {}

Fence::~Fence() = default;

void Fence::Set() {
  _gpu->Drop();
  _gpu->sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // Sent on here, once: a look at it never flushes (a flush can wait for the frames still being drawn).
  glFlush();
}

bool Fence::Passed() {
  if (_gpu->sync == nullptr) return false;
  if (_gpu->passed) return true;
  GLint status = GL_UNSIGNALED;
  GLsizei length = 0;
  glGetSynciv(_gpu->sync, GL_SYNC_STATUS, 1, &length, &status);
  _gpu->passed = length == 1 && status == GL_SIGNALED;
  return _gpu->passed;
}

}  // namespace qor::GL
