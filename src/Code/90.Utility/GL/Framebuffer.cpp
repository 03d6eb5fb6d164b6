// Framebuffers and renderbuffers.
#include "90.Utility/GL/Framebuffer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "90.Utility/GL/DrawSignature.h"
#include "90.Utility/GL/Texture2D.h"
#include "90.Utility/GL/Waits.h"
#include "90.Utility/Platform/Window.h"

namespace qor::GL {

Renderbuffer::Renderbuffer() { glGenRenderbuffers(1, &_id); }

Renderbuffer::~Renderbuffer() {
  if (_id != 0) glDeleteRenderbuffers(1, &_id);
}

Renderbuffer& Renderbuffer::setStorage(DepthFormat format, glm::ivec2 size) {
  DrawSignature::AddWords(DrawSignature::kRenderbufferStorage, _id);
  DrawSignature::AddFreshWord();
  glBindRenderbuffer(GL_RENDERBUFFER, _id);
  _stencil = format == DepthFormat::float32_stencil8;
  glRenderbufferStorage(GL_RENDERBUFFER, _stencil ? GL_DEPTH32F_STENCIL8 : GL_DEPTH_COMPONENT32F, size.x, size.y);
  return *this;
}

Framebuffer::Framebuffer(Viewport viewport) : _viewport(viewport) { glGenFramebuffers(1, &_id); }

Framebuffer::Framebuffer(WindowTarget) {}

Framebuffer::~Framebuffer() {
  if (_id != 0) glDeleteFramebuffers(1, &_id);
}

std::shared_ptr<Framebuffer> Framebuffer::Window() {
  auto window = std::make_shared<Framebuffer>(WindowTarget{});
  window->updateWindowViewport();
  return window;
}

Framebuffer& Framebuffer::setViewport(Viewport viewport) {
  _viewport = viewport;
  return *this;
}

Framebuffer& Framebuffer::updateWindowViewport() {
  if (!isWindow()) return *this;
  _viewport = {{0, 0}, Platform::CurrentDrawableSize()};
  return *this;
}

Framebuffer& Framebuffer::attachColourTexture(const Texture2D& texture, int level) {
  DrawSignature::AddWords(DrawSignature::kFramebufferAttach, _id);
  DrawSignature::AddWords(texture.id(), static_cast<uint64_t>(level));
  glBindFramebuffer(GL_FRAMEBUFFER, _id);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id(), level);
  texture.forgetContent();
  return *this;
}

Framebuffer& Framebuffer::attachDepthRenderbuffer(const Renderbuffer& renderbuffer) {
  DrawSignature::AddWords(DrawSignature::kFramebufferAttach, _id);
  DrawSignature::AddWords(renderbuffer.id(), 0x200);
  glBindFramebuffer(GL_FRAMEBUFFER, _id);
  _stencil = renderbuffer.hasStencil();
  // A new buffer's stencil holds anything: the first mark taken clears it.
  _stencil_marks_used = kStencilMarks;
  // A depth buffer without a stencil takes the stencil's place from one with it attached before.
  if (!_stencil) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, _stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                            GL_RENDERBUFFER, renderbuffer.id());
  return *this;
}

Enum Framebuffer::checkStatus(FramebufferTarget which) const {
  const GLenum target = which == FramebufferTarget::read ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER;
  const GLenum binding = which == FramebufferTarget::read ? GL_READ_FRAMEBUFFER_BINDING : GL_DRAW_FRAMEBUFFER_BINDING;
  GLint previous = 0;
  glGetIntegerv(binding, &previous);
  glBindFramebuffer(target, _id);
  const GLenum status = glCheckFramebufferStatus(target);
  glBindFramebuffer(target, static_cast<GLuint>(previous));
  return status;
}

void Framebuffer::bind() const {
  DrawSignature::AddWords(DrawSignature::kFramebufferBind, _id);
  DrawSignature::AddBytes(&_viewport, sizeof(_viewport));
  glBindFramebuffer(GL_FRAMEBUFFER, _id);
  glViewport(_viewport.offset.x, _viewport.offset.y, _viewport.size.x, _viewport.size.y);
}

void Framebuffer::clearColour(const glm::vec4& rgba) const {
  DrawSignature::AddWords(DrawSignature::kFramebufferClear, _id);
  DrawSignature::AddBytes(&rgba, sizeof(rgba));
  glBindFramebuffer(GL_FRAMEBUFFER, _id);
  glClearColor(rgba.r, rgba.g, rgba.b, rgba.a);
  if (!DrawSignature::Probing()) glClear(GL_COLOR_BUFFER_BIT);
}

void Framebuffer::clearColourIn(const Viewport& area, const glm::vec4& rgba) const {
  DrawSignature::AddWords(DrawSignature::kFramebufferClear, _id);
  DrawSignature::AddBytes(&area, sizeof(area));
  DrawSignature::AddBytes(&rgba, sizeof(rgba));
  glBindFramebuffer(GL_FRAMEBUFFER, _id);
  glClearColor(rgba.r, rgba.g, rgba.b, rgba.a);
  if (DrawSignature::Probing() || area.size.x <= 0 || area.size.y <= 0) return;
  const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  GLint box[4] = {};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  glEnable(GL_SCISSOR_TEST);
  glScissor(area.offset.x, area.offset.y, area.size.x, area.size.y);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(box[0], box[1], box[2], box[3]);
  if (!scissor) glDisable(GL_SCISSOR_TEST);
}

void Framebuffer::clearDepth() {
  DrawSignature::AddWords(DrawSignature::kFramebufferClear, _id);
  DrawSignature::AddWord(0x300);
  glBindFramebuffer(GL_FRAMEBUFFER, _id);
  glClearDepthf(1.0f);
  if (DrawSignature::Probing()) return;
  if (!_stencil) {
    glClear(GL_DEPTH_BUFFER_BIT);
    return;
  }
  // Depth and stencil share their storage: cleared together, each pixel is written once.
  glClearStencil(0);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (glIsEnabled(GL_SCISSOR_TEST) == GL_FALSE) _stencil_marks_used = 0;
}

int Framebuffer::takeStencilMarks(int count) {
  // A probe's draws touch no pixel, nor does its clear.
  if (DrawSignature::Probing()) return 1;
  count = std::clamp(count, 1, kStencilMarks);
  if (_stencil_marks_used > kStencilMarks - count) {
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    _stencil_marks_used = 0;
  }
  const int first = _stencil_marks_used + 1;
  _stencil_marks_used += count;
  return first;
}

Id BoundDrawFramebuffer() {
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  return static_cast<Id>(bound);
}

std::optional<CopyableFormats> BoundDrawCopyableFormats() {
  if (BoundDrawFramebuffer() == 0) return std::nullopt;
  const auto parameter = [](GLenum attachment, GLenum name) {
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, name, &value);
    return value;
  };
  if (parameter(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) != GL_TEXTURE ||
      parameter(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) != GL_UNSIGNED_NORMALIZED)
    return std::nullopt;
  for (const GLenum size : {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                            GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE})
    if (parameter(GL_COLOR_ATTACHMENT0, size) != 8) return std::nullopt;
  CopyableFormats formats;
  const GLint depth_type = parameter(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
  const GLint stencil_type = parameter(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
  if (depth_type == GL_NONE) return stencil_type == GL_NONE ? std::optional(formats) : std::nullopt;
  if (depth_type != GL_RENDERBUFFER ||
      parameter(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) != GL_FLOAT ||
      parameter(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE) != 32)
    return std::nullopt;
  if (stencil_type == GL_NONE) {
    formats.depth = DepthFormat::float32;
  } else {
    if (parameter(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE) != 8) return std::nullopt;
    formats.depth = DepthFormat::float32_stencil8;
  }
  return formats;
}

void CopyWithBoundDrawFramebuffer(const Framebuffer& other, Viewport rect, bool depth, bool into_other) {
  GLint bound = 0;
  GLint read = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  const GLint low_x = rect.offset.x, low_y = rect.offset.y;
  const GLint high_x = low_x + rect.size.x, high_y = low_y + rect.size.y;
  const GLbitfield mask = GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT : 0u);
  if (into_other) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, other.id());
    glBlitFramebuffer(low_x, low_y, high_x, high_y, 0, 0, rect.size.x, rect.size.y, mask, GL_NEAREST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(bound));
  } else {
    // Under a scissor box of the rectangle itself, which changes nothing copied, a software rasteriser draws the
    // copy among the frame's draws rather than waiting for every draw before it to land and copying then
    // (bench/player_page_bench: a text page copied back each frame).
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glEnable(GL_SCISSOR_TEST);
    glScissor(low_x, low_y, rect.size.x, rect.size.y);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, other.id());
    glBlitFramebuffer(0, 0, rect.size.x, rect.size.y, low_x, low_y, high_x, high_y, mask, GL_NEAREST);
    glScissor(box[0], box[1], box[2], box[3]);
    glDisable(GL_SCISSOR_TEST);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
}

void Framebuffer::blitTo(const Framebuffer& target, Viewport from, Viewport to) const {
  // Every queued draw lands first: on the software rasteriser a copy made right after a frame whose pictures were
  // uploaded anew (a playing movie's) could otherwise hold an earlier frame than the one drawn. Only the frame
  // check copies, so the wait costs the player nothing.
  glFinish();
  ++Detail::MutableWaits().finishes;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _id);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target._id);
  ++Detail::MutableWaits().copies;
  glBlitFramebuffer(from.offset.x, from.offset.y, from.offset.x + from.size.x, from.offset.y + from.size.y, to.offset.x,
                    to.offset.y, to.offset.x + to.size.x, to.offset.y + to.size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, _id);
}

void Framebuffer::copyColourTo(const Framebuffer& target) const {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _id);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target._id);
  const Viewport& from = _viewport;
  const Viewport& to = target._viewport;
  glBlitFramebuffer(from.offset.x, from.offset.y, from.offset.x + from.size.x, from.offset.y + from.size.y, to.offset.x,
                    to.offset.y, to.offset.x + to.size.x, to.offset.y + to.size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, target._id);
  glViewport(to.offset.x, to.offset.y, to.size.x, to.size.y);
}

Image Framebuffer::read(Viewport rectangle) const {
  Image image;
  image.format = PixelFormat::RGBA8;
  image.size = rectangle.size;
  image.alignment = 1;
  image.bytes.resize(image.ExpectedByteCount());
  if (image.bytes.empty()) return image;
  // Every queued draw lands first: after a present, a read can otherwise still see the frame before (seen on
  // the software rasteriser). Reads are rare (screenshots, checks), so the wait costs nothing per frame.
  glFinish();
  ++Detail::MutableWaits().finishes;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _id);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  ++Detail::MutableWaits().pixel_reads;
  glReadPixels(rectangle.offset.x, rectangle.offset.y, rectangle.size.x, rectangle.size.y, GL_RGBA, GL_UNSIGNED_BYTE,
               image.bytes.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return image;
}

Image Framebuffer::readNearest(Viewport rectangle, glm::ivec2 size) const { return readNearest(rectangle, size, true); }

Image Framebuffer::readNearestLanded(Viewport rectangle, glm::ivec2 size) const {
  return readNearest(rectangle, size, false);
}

Image Framebuffer::readNearest(Viewport rectangle, glm::ivec2 size, bool finish_first) const {
  if (size.x <= 0 || size.y <= 0 || rectangle.size.x <= 0 || rectangle.size.y <= 0) return {};
  Image image;
  image.format = PixelFormat::RGBA8;
  image.size = size;
  image.alignment = 1;
  image.bytes.resize(image.ExpectedByteCount());
  constexpr std::size_t kPixel = 4;
  // The rectangle's own size is taken pixel for pixel, as an image resized to its own size is left as it is.
  const bool same_size = size == rectangle.size;
  std::vector<int> rows(static_cast<std::size_t>(size.y));
  for (int i = 0; i < size.y; ++i)
    rows[static_cast<std::size_t>(i)] = same_size ? i : NearestSourceIndex(i, size.y, rectangle.size.y);
  std::vector<int> columns(static_cast<std::size_t>(size.x));
  for (int j = 0; j < size.x; ++j)
    columns[static_cast<std::size_t>(j)] = same_size ? j : NearestSourceIndex(j, size.x, rectangle.size.x);
  // Columns 0 to the last one taken are read from every row read.
  const int span = columns.back() + 1;
  const std::size_t span_bytes = static_cast<std::size_t>(span) * kPixel;

  // Source rows without a gap between them are read in one call; a picture that takes rows from many places is
  // read as one band from its first to its last row, since every call is a round trip through the driver.
  struct Run {
    std::size_t begin, end;  // destination rows
  };
  std::vector<Run> runs{{0, 1}};
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i] > rows[i - 1] + 1)
      runs.push_back({i, i + 1});
    else
      runs.back().end = i + 1;
  }
  constexpr std::size_t kMaxRowReads = 8;
  if (runs.size() > kMaxRowReads) runs = {{0, rows.size()}};
  int most_rows = 0;
  for (const Run& run : runs) most_rows = std::max(most_rows, rows[run.end - 1] - rows[run.begin] + 1);
  // Zeroed, so a read the driver refuses leaves black pixels rather than whatever the memory held.
  std::vector<uint8_t> band(span_bytes * static_cast<std::size_t>(most_rows));

  if (finish_first) {
    glFinish();
    ++Detail::MutableWaits().finishes;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _id);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (const Run& run : runs) {
    const int first = rows[run.begin];
    if (finish_first) ++Detail::MutableWaits().pixel_reads;
    glReadPixels(rectangle.offset.x, rectangle.offset.y + first, span, rows[run.end - 1] - first + 1, GL_RGBA,
                 GL_UNSIGNED_BYTE, band.data());
    for (std::size_t d = run.begin; d < run.end; ++d) {
      const uint8_t* from = band.data() + static_cast<std::size_t>(rows[d] - first) * span_bytes;
      uint8_t* to = image.bytes.data() + d * static_cast<std::size_t>(size.x) * kPixel;
      for (const int column : columns) {
        std::memcpy(to, from + static_cast<std::size_t>(column) * kPixel, kPixel);
        to += kPixel;
      }
    }
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return image;
}

bool FramebufferComplete(Enum status) { return status == GL_FRAMEBUFFER_COMPLETE; }

const char* FramebufferStatusName(Enum status) {
  switch (status) {
    case GL_FRAMEBUFFER_COMPLETE:
      return "Complete";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
      return "IncompleteAttachment";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
      return "IncompleteMissingAttachment";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS:
      return "IncompleteDimensions";
    case GL_FRAMEBUFFER_UNSUPPORTED:
      return "Unsupported";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
      return "IncompleteMultisample";
    case GL_FRAMEBUFFER_UNDEFINED:
      return "Undefined";
    default:
      return "Unknown";
  }
}

}  // namespace qor::GL
