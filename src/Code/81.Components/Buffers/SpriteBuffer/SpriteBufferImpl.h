// CSpriteBufferImpl: the quad every sprite and effect program draws: four vertices of position and texture
// coordinates in a triangle strip over (0,0)-(width,height), mirrored in u or v by the flips. Shared through the
// buffer manager.
#pragma once

#include <memory>

namespace qor {

namespace GL {
class Mesh;
class ShaderProgram;
}  // namespace GL

class CSpriteBufferImpl {
 public:
  CSpriteBufferImpl(float width, float height, bool flip_x, bool flip_y);
  ~CSpriteBufferImpl();
  CSpriteBufferImpl(const CSpriteBufferImpl&) = delete;
  CSpriteBufferImpl& operator=(const CSpriteBufferImpl&) = delete;

  float GetWidth() const { return _width; }
  float GetHeight() const { return _height; }
  bool IsFlipX() const { return _flip_x; }
  bool IsFlipY() const { return _flip_y; }
  const std::shared_ptr<GL::Mesh>& GetMesh() const { return _mesh; }
  // Draws the quad with the program as its uniforms and textures stand.
  void Draw(const GL::ShaderProgram& program) const;

 private:
  float _width;
  float _height;
  bool _flip_x;
  bool _flip_y;
  std::shared_ptr<GL::Mesh> _mesh;
};

}  // namespace qor
