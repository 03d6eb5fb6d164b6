// The flat 3D program's sources and uniforms.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FlatShader.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "90.Utility/GL/Texture2D.h"

namespace qor {
namespace {

// Draws a mesh in one colour, alone or multiplied by a texture: both forms share the vertex stage,
// and the constructor's flag picks the fragment stage. The setters write straight to the uniforms
// and return the shader, so calls can be chained. The matrix gets no starting value here and has
// to be set before the first draw.
constexpr const char* kVertexSource = R"(
uniform highp mat4 transformationProjectionMatrix;
layout(location = 0) in highp vec3 position;
layout(location = 1) in mediump vec2 textureCoordinates;
out mediump vec2 v_texCoords;
void main() {
  gl_Position = transformationProjectionMatrix * vec4(position, 1.0);
  v_texCoords = textureCoordinates;
}
)";

constexpr const char* kFragmentSource = R"(
precision mediump float;
uniform vec4 colour;
in vec2 v_texCoords;
out vec4 FragColor;
void main() {
  FragColor = colour;
}
)";

constexpr const char* kTexturedFragmentSource = R"(
precision mediump float;
uniform vec4 colour;
uniform sampler2D textureData;
in vec2 v_texCoords;
out vec4 FragColor;
void main() {
  FragColor = colour * texture(textureData, v_texCoords);
}
)";

}  // namespace

FlatShader::FlatShader(bool textured) : _textured(textured) {
  buildOrAbort(kVertexSource, textured ? kTexturedFragmentSource : kFragmentSource,
               "src/Code/88.Managers/ResourceMgrs/ShaderMgr/Shaders/FlatShader");
  _transformation_projection_matrix = uniformLocation("transformationProjectionMatrix");
  _colour = uniformLocation("colour");
  // The sampler exists in the textured form alone; its unit must match the one bindTexture uses.
  if (textured) setUniform(uniformLocation("textureData"), 0);
  // White is the neutral start: a texture multiplied by 1 in each channel keeps its colours.
  setColor(glm::vec4(1.0f));
}

FlatShader& FlatShader::setTransformationProjectionMatrix(const glm::mat4& matrix) {
  setUniform(_transformation_projection_matrix, matrix);
  return *this;
}

FlatShader& FlatShader::setColor(const glm::vec4& colour) {
  setUniform(_colour, colour);
  return *this;
}

FlatShader& FlatShader::bindTexture(const GL::Texture2D& texture) {
  // The plain form ignores the call and leaves unit 0 as it was.
  if (_textured) texture.bind(0);
  return *this;
}

}  // namespace qor
