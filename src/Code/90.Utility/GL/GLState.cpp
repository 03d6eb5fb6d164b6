// The context's global state: errors, version, blending, depth, stencil.
#include "90.Utility/GL/GLState.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "90.Utility/GL/DrawSignature.h"

// The blend numbers of GLTypes.h are GL's own.
static_assert(qor::GL::BlendNumber::ZERO == GL_ZERO);
static_assert(qor::GL::BlendNumber::ONE == GL_ONE);
static_assert(qor::GL::BlendNumber::SRC_ALPHA == GL_SRC_ALPHA);
static_assert(qor::GL::BlendNumber::ONE_MINUS_SRC_ALPHA == GL_ONE_MINUS_SRC_ALPHA);
static_assert(qor::GL::BlendNumber::DST_COLOR == GL_DST_COLOR);
static_assert(qor::GL::BlendNumber::FUNC_ADD == GL_FUNC_ADD);

namespace qor::GL {
namespace {

struct ErrorRow {
  GLenum error;
  const char* name;
};

constexpr std::array<ErrorRow, 5> kErrorNames{{
    {GL_INVALID_ENUM, "InvalidEnum"},
    {GL_INVALID_VALUE, "InvalidValue"},
    {GL_INVALID_OPERATION, "InvalidOperation"},
    {GL_INVALID_FRAMEBUFFER_OPERATION, "InvalidFramebufferOperation"},
    {GL_OUT_OF_MEMORY, "OutOfMemory"},
}};

}  // namespace

// Takes one recorded error off GL's state per call, so a caller that wants them all calls it until
// it gets nullopt.
std::optional<Enum> NextError() {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return std::nullopt;
  return error;
}

const char* ErrorName(Enum error) {
  for (const ErrorRow& row : kErrorNames) {
    if (row.error == error) return row.name;
  }
  return "Unknown";
}

bool IsOutOfMemory(Enum error) { return error == GL_OUT_OF_MEMORY; }

// Gives 0 where the query is unknown, since the value keeps its start. The drain loop also
// discards errors recorded before this call, so read those with NextError first.
int MajorVersion() {
  GLint major = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  // An ES 2 context does not know the query: the error is taken off the queue here.
  while (glGetError() != GL_NO_ERROR) {
  }
  return major;
}

int MaxTextureSize() {
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size;
}

// A drawable has to fit the viewport, texture and renderbuffer limits at once. With viewport
// limits of 16384 x 8192, textures up to 8192 and renderbuffers up to 16384, the result is 8192 x
// 8192.
glm::ivec2 MaxDrawableSize() {
  GLint viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  GLint renderbuffer = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  const int side = std::min(MaxTextureSize(), static_cast<int>(renderbuffer));
  return {std::min(static_cast<int>(viewport[0]), side), std::min(static_cast<int>(viewport[1]), side)};
}

bool HasExtension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    // Compares the whole name: a name that is only the beginning of a longer one does not match.
    if (extension && std::strcmp(extension, name) == 0) return true;
  }
  return false;
}

void EnableBlending() {
  // The word after kBlend tells the blend calls apart: 1 on, 4 off, 2 functions, 3 equations. A
  // new call here needs a number of its own.
  DrawSignature::AddWords(DrawSignature::kBlend, 1);
  glEnable(GL_BLEND);
}

void DisableBlending() {
  DrawSignature::AddWords(DrawSignature::kBlend, 4);
  glDisable(GL_BLEND);
}

void SetBlendFunctions(Enum rgb_src, Enum rgb_dst, Enum alpha_src, Enum alpha_dst) {
  DrawSignature::AddWords(DrawSignature::kBlend, 2);
  // Two 32-bit numbers share one word, the source in the high half, so swapping source and
  // destination changes the signature.
  DrawSignature::AddWords(uint64_t{rgb_src} << 32 | rgb_dst, uint64_t{alpha_src} << 32 | alpha_dst);
  glBlendFuncSeparate(rgb_src, rgb_dst, alpha_src, alpha_dst);
}

void SetBlendEquations(Enum rgb, Enum alpha) {
  DrawSignature::AddWords(DrawSignature::kBlend, 3);
  DrawSignature::AddWord(uint64_t{rgb} << 32 | alpha);
  glBlendEquationSeparate(rgb, alpha);
}

void SetDepthTest(bool enabled) {
  // The kDepth tag is shared by the depth, stencil and colour mask calls below; each state has its
  // own number, 1 to 13.
  DrawSignature::AddWords(DrawSignature::kDepth, enabled ? 1 : 2);
  enabled ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
}

bool IsDepthTestEnabled() { return glIsEnabled(GL_DEPTH_TEST) == GL_TRUE; }

void SetDepthWrite(bool enabled) {
  DrawSignature::AddWords(DrawSignature::kDepth, enabled ? 3 : 4);
  glDepthMask(enabled ? GL_TRUE : GL_FALSE);
}

void SetRasterizerDiscard(bool enabled) {
  enabled ? glEnable(GL_RASTERIZER_DISCARD) : glDisable(GL_RASTERIZER_DISCARD);
}

// Doubles the viewport about its centre while the scissor keeps drawing to the old pixels. With
// ScaleClipXY halving clip x and y, a point lands where it did before: in an 800 wide viewport at
// 0, x = 0.5 falls on pixel 600; widened to 1600 at -400, x = 0.25 falls on 600 too. If the size
// does not qualify, the object stays inactive and changes no state.
WidenedViewport::WidenedViewport() {
  // Asked of GL once and kept; the smaller of the two limits serves both axes.
  static const int max_dims = [] {
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    return std::min(dims[0], dims[1]);
  }();
  glGetIntegerv(GL_VIEWPORT, _viewport);
  const int width = _viewport[2];
  const int height = _viewport[3];
  // An odd size has no whole half, so the centre would shift. A size above half the limit would be
  // clamped by GL once doubled, and the picture would no longer line up.
  if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || width > max_dims / 2 || height > max_dims / 2)
    return;
  _active = true;
  _scissor_was_on = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  glGetIntegerv(GL_SCISSOR_BOX, _scissor);
  // The pixels of the viewport, within a scissor box already in force.
  int64_t x0 = _viewport[0];
  int64_t y0 = _viewport[1];
  int64_t x1 = x0 + width;
  int64_t y1 = y0 + height;
  if (_scissor_was_on) {
    // Intersects the two boxes; 64-bit sums keep an offset plus a size from overflowing.
    x0 = std::max<int64_t>(x0, _scissor[0]);
    y0 = std::max<int64_t>(y0, _scissor[1]);
    x1 = std::min<int64_t>(x1, int64_t{_scissor[0]} + _scissor[2]);
    y1 = std::min<int64_t>(y1, int64_t{_scissor[1]} + _scissor[3]);
  }
  DrawSignature::AddWords(DrawSignature::kViewport, 1);
  glViewport(_viewport[0] - width / 2, _viewport[1] - height / 2, width * 2, height * 2);
  // Boxes that do not overlap give a negative size, which glScissor rejects, leaving the old box
  // in force. A size of zero lets no pixel through.
  glScissor(static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(std::max<int64_t>(x1 - x0, 0)),
            static_cast<GLsizei>(std::max<int64_t>(y1 - y0, 0)));
  glEnable(GL_SCISSOR_TEST);
}

// Saves the bindings, viewport and scissor for the destructor to put back, and turns the scissor
// test off so that a box in force does not cut the work done in between.
KeptDrawTarget::KeptDrawTarget() {
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &_draw_framebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &_read_framebuffer);
  glGetIntegerv(GL_VIEWPORT, _viewport);
  _scissor_was_on = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  glGetIntegerv(GL_SCISSOR_BOX, _scissor);
  if (_scissor_was_on) glDisable(GL_SCISSOR_TEST);
}

KeptDrawTarget::~KeptDrawTarget() {
  // Signed in the same form as Framebuffer::bind, the name and then four viewport integers,
  // because later draws go to this target again.
  DrawSignature::AddWords(DrawSignature::kFramebufferBind, static_cast<uint64_t>(_draw_framebuffer));
  DrawSignature::AddBytes(_viewport, sizeof(_viewport));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(_draw_framebuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(_read_framebuffer));
  glViewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
  glScissor(_scissor[0], _scissor[1], _scissor[2], _scissor[3]);
  if (_scissor_was_on) glEnable(GL_SCISSOR_TEST);
}

WidenedViewport::~WidenedViewport() {
  if (!_active) return;
  DrawSignature::AddWords(DrawSignature::kViewport, 2);
  glScissor(_scissor[0], _scissor[1], _scissor[2], _scissor[3]);
  if (!_scissor_was_on) glDisable(GL_SCISSOR_TEST);
  glViewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
}

// Only x and y are scaled; w stays, so the halving survives the perspective divide, and z stays,
// so depths do not change.
glm::mat4 WidenedViewport::ScaleClipXY(const glm::mat4& projection) const {
  if (!_active) return projection;
  glm::mat4 scaled = projection;
  // Rows x and y of the matrix (glm keeps columns).
  for (int column = 0; column < 4; ++column) {
    scaled[column][0] *= 0.5f;
    scaled[column][1] *= 0.5f;
  }
  return scaled;
}

void SetDepthFunctionLessOrEqual() {
  DrawSignature::AddWords(DrawSignature::kDepth, 5);
  glDepthFunc(GL_LEQUAL);
}

void SetDepthFunctionLess() {
  DrawSignature::AddWords(DrawSignature::kDepth, 6);
  glDepthFunc(GL_LESS);
}

// Tells whether a fragment at the same depth as one just drawn passes as that one did. Without the
// test or without depth writes, the first fragment leaves nothing that could stop the second. With
// writes on, GL_LESS lets the first through and rejects the second, so the answer is false.
bool EqualDepthsPassAlike() {
  if (glIsEnabled(GL_DEPTH_TEST) == GL_FALSE) return true;
  GLboolean writes = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
  if (writes == GL_FALSE) return true;
  GLint function = GL_LESS;
  glGetIntegerv(GL_DEPTH_FUNC, &function);
  return function == GL_LEQUAL || function == GL_GEQUAL || function == GL_EQUAL || function == GL_ALWAYS;
}

bool IsStencilTestEnabled() { return glIsEnabled(GL_STENCIL_TEST) == GL_TRUE; }

bool IsScissorTestEnabled() { return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE; }

// The mark is left out of the signature: whichever mark it is, no pixel holds it before the draw.
void SetStencilFirstFragment(int mark) {
  DrawSignature::AddWords(DrawSignature::kDepth, 7);
  glEnable(GL_STENCIL_TEST);
  // With mark 5 over a pixel holding 3, the first fragment passes and writes 5, and the next one
  // finds 5 and fails. A fragment that fails the depth test keeps the stencil, so it does not use
  // up the pixel's turn.
  glStencilFunc(GL_NOTEQUAL, mark, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
}

void DisableStencilTest() {
  DrawSignature::AddWords(DrawSignature::kDepth, 8);
  glDisable(GL_STENCIL_TEST);
}

void SetStencilCountedFragment(int before) {
  DrawSignature::AddWords(DrawSignature::kDepth, 13);
  // Signed, unlike the marks, since it chooses which fragment of a pixel is drawn.
  DrawSignature::AddWord(static_cast<uint32_t>(before));
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_EQUAL, before, 0xFF);
  // Counts fragments whether they pass or fail. From a stencil of 0 with `before` 2, the first two
  // fail and raise it to 2, the third passes the stencil test, and the fourth finds 3 and fails.
  // GL_INCR stops at 255 instead of wrapping.
  glStencilOp(GL_INCR, GL_INCR, GL_INCR);
}

// The marks are left out of the signature as above: a run's marks lie above every mark the stencil holds before it.
void SetStencilWriteMark(int mark) {
  DrawSignature::AddWords(DrawSignature::kDepth, 9);
  glEnable(GL_STENCIL_TEST);
  // The stencil test lets everything through, so the mark lands wherever the depth test passes, or
  // everywhere if that is off.
  glStencilFunc(GL_ALWAYS, mark, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
}

void SetStencilAtMost(int mark) {
  DrawSignature::AddWords(DrawSignature::kDepth, 10);
  glEnable(GL_STENCIL_TEST);
  // GL compares the mark with the stored value in that order: mark 7 passes over a stored 5 or 7
  // and fails over 8. Nothing is written.
  glStencilFunc(GL_GEQUAL, mark, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void SetColourWrites(bool enabled) {
  DrawSignature::AddWords(DrawSignature::kDepth, enabled ? 11 : 12);
  const GLboolean on = enabled ? GL_TRUE : GL_FALSE;
  // The mask holds for glClear as well, so a colour clear made while writes are off changes no
  // pixel.
  glColorMask(on, on, on, on);
}

void SetViewport(int x, int y, int width, int height) {
  const int viewport[4] = {x, y, width, height};
  DrawSignature::AddWord(DrawSignature::kViewport);
  DrawSignature::AddBytes(viewport, sizeof(viewport));
  glViewport(x, y, width, height);
}

glm::ivec4 CurrentViewport() {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  return {viewport[0], viewport[1], viewport[2], viewport[3]};
}

}  // namespace qor::GL
