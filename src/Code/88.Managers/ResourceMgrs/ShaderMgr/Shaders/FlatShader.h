// FlatShader: the engine's flat 3D program, one colour over the mesh, optionally times a texture on unit 0.
// The textured form presents the frame when no post shader is set and composes custom textures; both forms
// are offered by the shader manager.
#pragma once

#include <glm/fwd.hpp>

#include "90.Utility/GL/ShaderProgram.h"

namespace qor {

namespace GL {
class Texture2D;
}

class FlatShader : public GL::ShaderProgram {
 public:
  explicit FlatShader(bool textured);

  bool isTextured() const { return _textured; }
  FlatShader& setTransformationProjectionMatrix(const glm::mat4& matrix);
  // Channels 0 to 1.
  FlatShader& setColor(const glm::vec4& colour);
  // Textured form only: binds the texture to unit 0.
  FlatShader& bindTexture(const GL::Texture2D& texture);

 private:
  bool _textured;
  int _transformation_projection_matrix = -1;
  int _colour = -1;
};

}  // namespace qor
