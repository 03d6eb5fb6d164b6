// The textured-quad program base and its shared vertex stage.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_SpriteImpl.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "90.Utility/Platform/Debugger.h"

namespace qor {
namespace {

// Supplies the vertex stage and the two uniforms it reads to the textured-quad programs. A derived
// constructor links its program, then calls initBaseUniforms to store the locations the setters
// write through. Fragment stages receive the quad's coordinates in the xy of `v_texCoords` and the
// tint in `v_colour`, so their inputs must use these names.
constexpr std::string_view kVertexSource = R"(//#version 100
uniform highp mat4 transformationProjectionMatrix;
uniform lowp vec4 colour;
layout(location = 0) in highp vec3 position;
layout(location = 1) in mediump vec2 textureCoordinates;
out mediump vec4 v_texCoords;
out lowp vec4 v_colour;
void main() {
  gl_Position = transformationProjectionMatrix * vec4(position.x, position.y, position.z, 1.0);
  v_texCoords = vec4(textureCoordinates.x, textureCoordinates.y, 0.0, 1.0);
  v_colour = colour;
}
)";

}  // namespace

NShader_SpriteImpl::NShader_SpriteImpl() = default;

void NShader_SpriteImpl::bindTexture(const GL::Texture2D& /*texture*/) { Debugger::BreakIfAttached(); }

std::string_view NShader_SpriteImpl::getVertexShaderSource() { return kVertexSource; }

void NShader_SpriteImpl::initBaseUniforms() {
  // Locations belong to a linked program, so this look-up has to come after linking; until then
  // both members hold -1.
  _transformation_projection_matrix = uniformLocation("transformationProjectionMatrix");
  _colour = uniformLocation("colour");
}

void NShader_SpriteImpl::setTransformationProjectionMatrix(const glm::mat4& matrix) {
  setUniform(_transformation_projection_matrix, matrix);
}

void NShader_SpriteImpl::setColour(const glm::vec4& colour) { setUniform(_colour, colour); }

}  // namespace qor
