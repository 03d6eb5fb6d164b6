// The sprite quad's vertices.
#include "81.Components/Buffers/SpriteBuffer/SpriteBufferImpl.h"

#include <vector>

#include "90.Utility/GL/Mesh.h"

namespace qor {

// Without flips the bottom edge (y = 0) samples v = 1 and the top edge v = 0: image rows run top-down while
// y runs up.
CSpriteBufferImpl::CSpriteBufferImpl(float width, float height, bool flip_x, bool flip_y)
    : _width(width), _height(height), _flip_x(flip_x), _flip_y(flip_y) {
  const float u_left = flip_x ? 1.0f : 0.0f;
  const float u_right = flip_x ? 0.0f : 1.0f;
  const float v_bottom = flip_y ? 0.0f : 1.0f;
  const float v_top = flip_y ? 1.0f : 0.0f;
  const std::vector<float> vertices{
      0,     0,      0, u_left,  v_bottom,  //
      0,     height, 0, u_left,  v_top,     //
      width, 0,      0, u_right, v_bottom,  //
      width, height, 0, u_right, v_top,     //
  };
  _mesh = GL::MakeMesh(GL::Mesh::Primitive::triangle_strip, vertices, 5, {{0, 3, 0}, {1, 2, 3 * sizeof(float)}});
}

CSpriteBufferImpl::~CSpriteBufferImpl() = default;

void CSpriteBufferImpl::Draw(const GL::ShaderProgram& program) const { _mesh->draw(program); }

}  // namespace qor
