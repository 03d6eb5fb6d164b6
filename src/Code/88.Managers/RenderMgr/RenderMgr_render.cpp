// CRenderMgr's frame pass and the full-screen quad that presents the off-screen frame letter-boxed.
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/Buffers/SquareColouredBuffer/SquareColouredBufferImpl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderMgr_BufferImpl.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FlatShader.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_SpriteImpl.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/GL/Matrices.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/Texture2D.h"
#include "90.Utility/Math/Colour.h"

namespace qor {
namespace {

// The values of the frame as the current script line has them; the defaults while no game state exists.
struct FrameSettings {
  bool allow_render = true;
  CoreMath::Colour clear = CoreMath::Colour::Black;
  CoreMath::Colour window_clear = CoreMath::Colour::Black;
};

FrameSettings ReadFrameSettings() {
  FrameSettings settings;
  if (!CoreHelper::SysVars_Exists()) return settings;
  SysVars& vars = CoreHelper::SysVars();
  settings.allow_render = vars.allow_render.getCurVal();
  settings.clear = vars.clear.getCurVal();
  settings.window_clear = vars.windowClearColour.getCurVal();
  return settings;
}

glm::vec4 ToUnit(const CoreMath::Colour& colour) { return glm::vec4(colour.r, colour.g, colour.b, colour.a) / 255.0f; }

bool SmoothImageQuality() {
  return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().imageDefaultQuality.getCurVal() != 0;
}

}  // namespace

bool CRenderMgr::Render() {
  ++render_calls;
  const FrameSettings settings = ReadFrameSettings();
  TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__);
  if (settings.allow_render) {
    if (!_frame_buffer || !_rendertex) {
      TECORE_CHECK(_frame_buffer && _rendertex);
      return false;
    }
    ForceEnableDepthTest();
    GL::SetDepthWrite(true);
    GL::SetDepthFunctionLessOrEqual();
    _frame_buffer->clearColour(ToUnit(settings.clear));
    _frame_buffer->clearDepth();
    _frame_buffer->bind();
    SetDepthTest(true);
    RenderEntities();
  }
  TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__);
  SetDepthTest(false);

  GL::Framebuffer& window = GetDefaultFramebuffer();
  window.clearColour(ToUnit(settings.window_clear));
  window.bind();
  if (!_square_coloured) _square_coloured = std::make_unique<CSquareColouredImpl>();
  SetBlendMode(BlendAlpha);
  // TODO(effect shaders): present through the first post shader's program once post shaders exist.
  if (_fullscreen_quad && _rendertex)
    _fullscreen_quad->DrawToWindow(settings.clear, *_square_coloured, *_rendertex, window.viewport(), nullptr);
  TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__);
  return settings.allow_render;
}

CRenderMgr::BufferImpl::BufferImpl(int width, int height) {
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  const std::vector<float> vertices{
      0, 0, 0, 0, 1,  //
      w, 0, 0, 1, 1,  //
      w, h, 0, 1, 0,  //
      0, 0, 0, 0, 1,  //
      w, h, 0, 1, 0,  //
      0, h, 0, 0, 0,  //
  };
  _mesh = GL::MakeMesh(GL::Mesh::Primitive::triangles, vertices, 5, {{0, 3, 0}, {1, 2, 3 * sizeof(float)}});
  _flat_shader = std::make_shared<FlatShader>(true);
}

CRenderMgr::BufferImpl::~BufferImpl() = default;

glm::mat4 CRenderMgr::BufferImpl::LetterBoxMatrix(const glm::ivec2& viewport_size, const glm::ivec2& render_size,
                                                  float* scale) {
  const auto vw = static_cast<float>(viewport_size.x);
  const auto vh = static_cast<float>(viewport_size.y);
  const glm::mat4 view = glm::inverse(GL::LookAtPlacement({vw / 2, vh / 2, 1}, {vw / 2, vh / 2, -1000}, {0, 1, 0}));
  const glm::mat4 projection = GL::OrthographicProjection({vw, -vh}, 0.0f, 1000.0f);

  const auto gw = static_cast<float>(render_size.x);
  const auto gh = static_cast<float>(render_size.y);
  const float sx = vw / gw;
  const float sy = vh / gh;
  const float s = std::min(sx, sy);
  int offset_x = 0;
  int offset_y = 0;
  if (sx > sy)
    offset_x = static_cast<int>((vw - gw * s) * 0.5f);
  else
    offset_y = static_cast<int>((vh - gh * s) * 0.5f);
  if (scale) *scale = s;
  const glm::mat4 translation =
      glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(offset_x), static_cast<float>(offset_y), 0));
  return projection * view * translation * glm::scale(glm::mat4(1.0f), glm::vec3(s, s, 1));
}

void CRenderMgr::BufferImpl::DrawToWindow(const CoreMath::Colour& colour, CSquareColouredImpl& square,
                                          GL::Texture2D& texture, const GL::Viewport& viewport,
                                          NShader_SpriteImpl* program) {
  TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
  if (viewport.size.x <= 0 || viewport.size.y <= 0) return;
  // The application resolution; the quad's own size while none is set (no division by zero).
  glm::ivec2 render_size{CoreHelper::CoreVars().viewport_size.x, CoreHelper::CoreVars().viewport_size.y};
  if (render_size.x <= 0 || render_size.y <= 0) render_size = texture.size();
  if (render_size.x <= 0 || render_size.y <= 0) return;

  float s = 1.0f;
  const glm::mat4 m = LetterBoxMatrix(viewport.size, render_size, &s);
  // The frame's filter follows the image quality at every present; an unscaled frame is never filtered.
  texture.setSmooth(s != 1.0f && SmoothImageQuality());

  square.Draw(m * glm::scale(glm::mat4(1.0f), glm::vec3(render_size.x, render_size.y, 1)), colour);

  if (program) {
    program->setColour(glm::vec4(1.0f));
    program->setTransformationProjectionMatrix(m);
    program->bindTexture(texture);
    _mesh->draw(*program);
  } else {
    _flat_shader->setColor(glm::vec4(1.0f)).setTransformationProjectionMatrix(m).bindTexture(texture);
    _mesh->draw(*_flat_shader);
  }
  TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
}

}  // namespace qor
