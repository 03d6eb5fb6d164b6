// CRenderMgr::BufferImpl: the full-screen quad of the render size and its two draws, the letter-boxed
// presentation in the window and the auto-shader layer draw. Used by the render manager only.
#pragma once

#include <glm/fwd.hpp>
#include <glm/vec2.hpp>
#include <memory>

#include "88.Managers/RenderMgr/RenderMgr.h"

namespace CoreMath {
struct Colour;
}

namespace qor {

namespace GL {
class Framebuffer;
class Mesh;
}  // namespace GL
class FlatShader;
class NShader_SpriteImpl;

class CRenderMgr::BufferImpl {
 public:
  // Two triangles over (0,0)-(width,height), y downward, so texture v runs opposite to y.
  BufferImpl(int width, int height);
  ~BufferImpl();

  // Presents `texture` in the window's viewport scaled uniformly to fit, centred along the axis with spare room,
  // over the game area filled with `colour` by `square`; with `program` (a post shader's) when one is given.
  // Blending is alpha blending. With `texture_holds_colour` the texture holds `colour` in every texel: a draw that
  // can change no pixel is left out, and an opaque colour may be cleared into the pixels the texture would cover.
  void DrawToWindow(const CoreMath::Colour& colour, CSquareColouredImpl& square, GL::Texture2D& texture,
                    bool texture_holds_colour, GL::Framebuffer& window, NShader_SpriteImpl* program);

  // Draws `texture` over the whole application resolution at the depth of the last layer drawn into it (no nearer
  // than the camera); with `program` (the automatic shader's) when one is given.
  void DrawLayer(GL::Texture2D& texture, float last_rendered_layer, NShader_SpriteImpl* program);

  // The matrix that places the render size letter-boxed in a viewport of that size: the presentation's M. Its
  // scale and the offset of the game area (in pixels from the viewport's top-left corner) go where given.
  static glm::mat4 LetterBoxMatrix(const glm::ivec2& viewport_size, const glm::ivec2& render_size, float* scale,
                                   glm::ivec2* offset = nullptr);

 private:
  FlatShader& FlatProgram();

  glm::ivec2 _size;
  std::shared_ptr<GL::Mesh> _mesh;
  // Compiled at the first plain draw: a game that ends before its first frame is presented never needs it.
  std::shared_ptr<FlatShader> _flat_shader;
};

}  // namespace qor
