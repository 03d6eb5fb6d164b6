// CBufferMgr::RenderResource: two render targets of one size for drawing a sprite through several shaders in
// turn, and the pass matrix that places a quad of that size over a target, x right and y down from the top-left.
#pragma once

#include <glm/mat4x4.hpp>
#include <memory>

#include "81.Components/Buffers/BufferMgr.h"

namespace qor {

namespace GL {
class Framebuffer;
class Texture2D;
}  // namespace GL

struct CBufferMgr::RenderResource {
  // Frame buffer i draws into texture i.
  std::shared_ptr<GL::Framebuffer> frame_buffers[2];
  std::shared_ptr<GL::Texture2D> textures[2];
  glm::mat4 pass_matrix{1.0f};
};

}  // namespace qor
