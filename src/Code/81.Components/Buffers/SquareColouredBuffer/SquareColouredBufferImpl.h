// CSquareColouredImpl: a unit square (0,0)-(1,1) drawn in one flat colour under a given
// transformation-projection matrix. The render manager paints the game area with the `clear` colour with it.
#pragma once

#include <glm/fwd.hpp>
#include <memory>

namespace CoreMath {
struct Colour;
}

namespace qor {

namespace GL {
class Mesh;
}
class CSquareColouredImplShader;

class CSquareColouredImpl {
 public:
  // Builds the mesh; the program waits for the first draw.
  CSquareColouredImpl();
  ~CSquareColouredImpl();
  CSquareColouredImpl(const CSquareColouredImpl&) = delete;
  CSquareColouredImpl& operator=(const CSquareColouredImpl&) = delete;

  // Colour channels 0 to 255. Blending, depth test and the bound framebuffer are the caller's.
  void Draw(const glm::mat4& matrix, const CoreMath::Colour& colour);

 private:
  std::shared_ptr<GL::Mesh> _mesh;
  std::shared_ptr<CSquareColouredImplShader> _program;
};

}  // namespace qor
