// The coloured unit square and the flat-colour program.
#include "81.Components/Buffers/SquareColouredBuffer/SquareColouredBufferImpl.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "81.Components/Buffers/SquareColouredBuffer/SquareColouredImplShader.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/ShaderProgram.h"
#include "90.Utility/Math/Colour.h"

namespace qor {

namespace {
// The position input's location 0 must match the attribute location given to the mesh in the
// CSquareColouredImpl constructor. All corners pass on the same colour, so interpolation leaves it
// flat.
constexpr const char* kVertexSource = R"(
uniform highp mat4 transformationProjectionMatrix;
uniform lowp vec4 colour;
layout(location = 0) in highp vec3 position;
out lowp vec4 v_colour;
void main() {
  gl_Position = transformationProjectionMatrix * vec4(position.x, position.y, position.z, 1.0);
  v_colour = colour;
}
)";
constexpr const char* kFragmentSource = R"(
precision mediump float;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
  FragColor = v_colour;
}
)";
}  // namespace

CSquareColouredImplShader::CSquareColouredImplShader() {
  buildOrAbort(kVertexSource, kFragmentSource,
               "src/Code/81.Components/Buffers/SquareColouredBuffer/SquareColouredBufferImpl");
  // Each name must match its uniform in kVertexSource exactly, and the lookup has to follow the
  // build because locations belong to the linked program.
  transformation_projection_matrix = uniformLocation("transformationProjectionMatrix");
  colour = uniformLocation("colour");
}

CSquareColouredImpl::CSquareColouredImpl() {
  // Corners run (0,0), (0,1), (1,0), (1,1), so the strip's two triangles share the diagonal
  // (0,1)-(1,0); listing them round the edge would leave part of the square unfilled.
  const std::vector<float> positions{0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
  _mesh = GL::MakeMesh(GL::Mesh::Primitive::triangle_strip, positions, 3, {{0, 3, 0}});
}

CSquareColouredImpl::~CSquareColouredImpl() = default;

void CSquareColouredImpl::Draw(const glm::mat4& matrix, const CoreMath::Colour& colour) {
  if (!_program) _program = std::make_shared<CSquareColouredImplShader>();
  // Scales the channels to the shader's 0 to 1 range: 255 becomes 1.0 and 51 becomes 0.2.
  _program->setUniform(_program->colour, glm::vec4(colour.r, colour.g, colour.b, colour.a) / 255.0f);
  _program->setUniform(_program->transformation_projection_matrix, matrix);
  _mesh->draw(*_program);
}

}  // namespace qor
