// The copy a pending read makes of a framebuffer's pixels, its fence, and the read once the fence has passed.
#include "90.Utility/GL/PendingRead.h"

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace qor::GL {

namespace {

GLint Integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// The source index each of `extent` picture pixels takes from `source_extent`, as readNearest picks them.
std::vector<int> Picks(int extent, int source_extent) {
  std::vector<int> picks(static_cast<std::size_t>(extent));
  for (int i = 0; i < extent; ++i)
    picks[static_cast<std::size_t>(i)] = extent == source_extent ? i : NearestSourceIndex(i, extent, source_extent);
  return picks;
}

}  // namespace

// The copy is a renderbuffer the size of the box round the pixels the pick takes (their first and last row and
// column: the picks only grow).
struct PendingRead::Gpu {
  explicit Gpu(glm::ivec2 box) : copy(Viewport{{0, 0}, box}) {}
  ~Gpu() {
    if (fence != nullptr) glDeleteSync(fence);
    if (colour != 0) glDeleteRenderbuffers(1, &colour);
  }
  Framebuffer copy;
  GLuint colour = 0;
  GLsync fence = nullptr;
  std::vector<int> rows;
  std::vector<int> columns;
};

PendingRead::PendingRead(const Framebuffer& source, Viewport rectangle, glm::ivec2 size) : _size(size) {
  if (size.x <= 0 || size.y <= 0 || rectangle.size.x <= 0 || rectangle.size.y <= 0) return;
  std::vector<int> rows = Picks(size.y, rectangle.size.y);
  std::vector<int> columns = Picks(size.x, rectangle.size.x);
  const glm::ivec2 first{columns.front(), rows.front()};
  const glm::ivec2 box{columns.back() - first.x + 1, rows.back() - first.y + 1};
  for (int& row : rows) row -= first.y;
  for (int& column : columns) column -= first.x;

  const GLint read_binding = Integer(GL_READ_FRAMEBUFFER_BINDING);
  const GLint draw_binding = Integer(GL_DRAW_FRAMEBUFFER_BINDING);
  const GLint renderbuffer_binding = Integer(GL_RENDERBUFFER_BINDING);
  const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;

  _gpu = std::make_unique<Gpu>(box);
  _gpu->rows = std::move(rows);
  _gpu->columns = std::move(columns);
  glGenRenderbuffers(1, &_gpu->colour);
  glBindRenderbuffer(GL_RENDERBUFFER, _gpu->colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, box.x, box.y);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _gpu->copy.id());
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _gpu->colour);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source.id());
  if (scissor) glDisable(GL_SCISSOR_TEST);
  const glm::ivec2 from = rectangle.offset + first;
  glBlitFramebuffer(from.x, from.y, from.x + box.x, from.y + box.y, 0, 0, box.x, box.y, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  // Neither fenced nor flushed here (on the software rasteriser either wakes its threads, which then take the
  // processor from the caller): the first look at the copy fences it and sends it on.

  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer_binding));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_binding));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_binding));
}

PendingRead::~PendingRead() = default;

bool PendingRead::landed() {
  if (!_gpu) return true;
  Fence();
  return glClientWaitSync(_gpu->fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0) != GL_TIMEOUT_EXPIRED;
}

void PendingRead::Fence() {
  if (_gpu->fence == nullptr) _gpu->fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

Image PendingRead::take() {
  if (!_gpu) return {};
  Fence();
  if (_gpu->fence == nullptr) return {};
  constexpr GLuint64 kStepNs = 100'000'000;
  GLenum status = glClientWaitSync(_gpu->fence, GL_SYNC_FLUSH_COMMANDS_BIT, kStepNs);
  while (status == GL_TIMEOUT_EXPIRED) status = glClientWaitSync(_gpu->fence, 0, kStepNs);
  if (status == GL_WAIT_FAILED) return {};

  // The whole box in one read, then the picked pixels out of it.
  const glm::ivec2 box = _gpu->copy.viewport().size;
  constexpr std::size_t kPixel = 4;
  const std::size_t box_row = static_cast<std::size_t>(box.x) * kPixel;
  std::vector<uint8_t> read(box_row * static_cast<std::size_t>(box.y));
  const GLint read_binding = Integer(GL_READ_FRAMEBUFFER_BINDING);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _gpu->copy.id());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, box.x, box.y, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_binding));

  Image picture;
  picture.format = PixelFormat::RGBA8;
  picture.size = _size;
  picture.alignment = 1;
  picture.bytes.resize(picture.ExpectedByteCount());
  uint8_t* to = picture.bytes.data();
  for (const int row : _gpu->rows) {
    const uint8_t* from = read.data() + static_cast<std::size_t>(row) * box_row;
    for (const int column : _gpu->columns) {
      std::memcpy(to, from + static_cast<std::size_t>(column) * kPixel, kPixel);
      to += kPixel;
    }
  }
  return picture;
}

}  // namespace qor::GL
