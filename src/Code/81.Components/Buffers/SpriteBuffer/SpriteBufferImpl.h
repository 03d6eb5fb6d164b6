// CSpriteBufferImpl: the quad every sprite and effect program draws: four vertices of position and texture
// coordinates in a triangle strip over (0,0)-(width,height), mirrored in u or v by the flips. Shared through the
// buffer manager; its Render draws one object's image with a given matrix, colour and program list.
#pragma once

#include <glm/fwd.hpp>
#include <memory>
#include <vector>

namespace CoreMath {
struct Colour;
}

namespace qor {

namespace GL {
class Mesh;
class ShaderProgram;
}  // namespace GL
class CComponentContainer;
class NShader_SpriteImpl;

class CSpriteBufferImpl {
 public:
  CSpriteBufferImpl(float width, float height, bool flip_x, bool flip_y);
  ~CSpriteBufferImpl();
  CSpriteBufferImpl(const CSpriteBufferImpl&) = delete;
  CSpriteBufferImpl& operator=(const CSpriteBufferImpl&) = delete;

  // The quad's vertices: position (x, y, z) and texture coordinates (u, v) of the strip's four corners.
  static std::vector<float> QuadVertices(float width, float height, bool flip_x, bool flip_y);

  float GetWidth() const { return _width; }
  float GetHeight() const { return _height; }
  bool IsFlipX() const { return _flip_x; }
  bool IsFlipY() const { return _flip_y; }
  const std::shared_ptr<GL::Mesh>& GetMesh() const { return _mesh; }
  // Draws the quad with the program as its uniforms and textures stand.
  void Draw(const GL::ShaderProgram& program) const;

  // Draws the state's current image with `matrix` (already scaled to the render size) and `colour` (0-255):
  // the built-in sprite program with the image transition when `programs` is empty, the one program, or the
  // programs chained through off-screen passes (the last one first). Nothing when the colour's alpha is 0.
  // A plain image on the unit quad goes through the render manager's sprite batch: drawn at once, or, while the
  // render manager holds a run of sprites open, when the run ends or the picture or GL state changes.
  void Render(CComponentContainer& state, const glm::mat4& matrix, const CoreMath::Colour& colour,
              const std::vector<NShader_SpriteImpl*>& programs);

 private:
  void RenderOutline(const glm::mat4& matrix) const;

  float _width;
  float _height;
  bool _flip_x;
  bool _flip_y;
  std::shared_ptr<GL::Mesh> _mesh;
};

}  // namespace qor
