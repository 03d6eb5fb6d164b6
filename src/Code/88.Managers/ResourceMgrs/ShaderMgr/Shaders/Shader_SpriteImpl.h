// NShader_SpriteImpl: the base of every textured-quad program (sprites, glyphs, effect, user, nine-patch,
// scrolling-image and movie programs): the shared vertex stage, the `colour` and
// `transformationProjectionMatrix` uniforms and the texture binding that effect programs override.
#pragma once

#include <glm/fwd.hpp>
#include <string_view>

#include "90.Utility/GL/ShaderProgram.h"

namespace qor {

namespace GL {
class Texture2D;
}

class NShader_SpriteImpl : public GL::ShaderProgram {
 public:
  NShader_SpriteImpl();
  ~NShader_SpriteImpl() override = default;

  // Binds the picture to draw; the base binds nothing (no draw path relies on it) and breaks into an
  // attached debugger.
  virtual void bindTexture(const GL::Texture2D& texture);

  // The vertex stage every derived program shares, unless it brings its own.
  static std::string_view getVertexShaderSource();

  void setTransformationProjectionMatrix(const glm::mat4& matrix);
  // Channels 0 to 1 (callers divide by 255).
  void setColour(const glm::vec4& colour);

 protected:
  // Derived constructors call this after linking.
  void initBaseUniforms();

 private:
  int _colour = -1;
  int _transformation_projection_matrix = -1;
};

}  // namespace qor
