// Framebuffers and renderbuffers.
#include "90.Utility/GL/Framebuffer.h"

#include <GLES3/gl3.h>
#include <SDL.h>

#include "90.Utility/GL/DrawSignature.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor::GL {

Renderbuffer::Renderbuffer() { glGenRenderbuffers(1, &_id); }

Renderbuffer::~Renderbuffer() {
  if (_id != 0) glDeleteRenderbuffers(1, &_id);
}

Renderbuffer& Renderbuffer::setStorage(Enum internal_format, glm::ivec2 size) {
  DrawSignature::AddWords(DrawSignature::kRenderbufferStorage, _id);
  DrawSignature::AddFreshWord();
  glBindRenderbuffer(GL_RENDERBUFFER, _id);
  glRenderbufferStorage(GL_RENDERBUFFER, internal_format, size.x, size.y);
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
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  int width = 0;
  int height = 0;
  if (window) SDL_GL_GetDrawableSize(window, &width, &height);
  _viewport = {{0, 0}, {width, height}};
  return *this;
}

Framebuffer& Framebuffer::attachColourTexture(const Texture2D& texture, int level) {
  DrawSignature::AddWords(DrawSignature::kFramebufferAttach, _id);
  DrawSignature::AddWords(texture.id(), static_cast<uint64_t>(level));
  glBindFramebuffer(GL_FRAMEBUFFER, _id);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id(), level);
  return *this;
}

Framebuffer& Framebuffer::attachDepthRenderbuffer(const Renderbuffer& renderbuffer) {
  DrawSignature::AddWords(DrawSignature::kFramebufferAttach, _id);
  DrawSignature::AddWords(renderbuffer.id(), 0x200);
  glBindFramebuffer(GL_FRAMEBUFFER, _id);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer.id());
  return *this;
}

Enum Framebuffer::checkStatus(Enum target) const {
  const GLenum binding = target == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER_BINDING : GL_DRAW_FRAMEBUFFER_BINDING;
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

void Framebuffer::clearDepth() const {
  DrawSignature::AddWords(DrawSignature::kFramebufferClear, _id);
  DrawSignature::AddWord(0x300);
  glBindFramebuffer(GL_FRAMEBUFFER, _id);
  glClearDepthf(1.0f);
  if (!DrawSignature::Probing()) glClear(GL_DEPTH_BUFFER_BIT);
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
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _id);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(rectangle.offset.x, rectangle.offset.y, rectangle.size.x, rectangle.size.y, GL_RGBA, GL_UNSIGNED_BYTE,
               image.bytes.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return image;
}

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
