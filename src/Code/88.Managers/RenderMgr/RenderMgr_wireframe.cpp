// CRenderMgr's debug outlines: object boxes while the wireframe display is on, colliders in magenta while the
// collider display is on, both never in the player unless a caller forces the box; and the line meshes behind
// them, drawn with the flat-colour program of the coloured square.
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/Buffers/SquareColouredBuffer/SquareColouredImplShader.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderMgr_WireBufferImpl.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/ShaderProgram.h"

namespace qor {

namespace {

using NConstants::kPlayerRunMode;
const glm::vec4 kColliderColour{255, 0, 255, 255};
constexpr int kSphereRings = 4;
constexpr int kSphereSegments = 8;

// The twelve edges of the cube from -1 to 1, two vertices each.
std::vector<float> CubeEdges() {
  std::vector<float> lines;
  auto edge = [&lines](glm::vec3 a, glm::vec3 b) { lines.insert(lines.end(), {a.x, a.y, a.z, b.x, b.y, b.z}); };
  for (const float u : {-1.0f, 1.0f}) {
    for (const float v : {-1.0f, 1.0f}) {
      edge({-1, u, v}, {1, u, v});
      edge({u, -1, v}, {u, 1, v});
      edge({u, v, -1}, {u, v, 1});
    }
  }
  return lines;
}

// A sphere of radius 1: `kSphereRings` circles of latitude between the poles and `kSphereSegments` meridians from
// pole to pole, each circle and meridian cut into straight segments.
std::vector<float> SphereEdges() {
  constexpr float kPi = 3.1415927f;
  auto point = [](float latitude, float longitude) {
    return glm::vec3(std::cos(latitude) * std::sin(longitude), std::sin(latitude),
                     std::cos(latitude) * std::cos(longitude));
  };
  std::vector<float> lines;
  auto edge = [&lines](glm::vec3 a, glm::vec3 b) { lines.insert(lines.end(), {a.x, a.y, a.z, b.x, b.y, b.z}); };
  const float latitude_step = kPi / (kSphereRings + 1);
  const float longitude_step = 2 * kPi / kSphereSegments;
  for (int ring = 1; ring <= kSphereRings; ++ring) {
    const float latitude = -kPi / 2 + static_cast<float>(ring) * latitude_step;
    for (int s = 0; s < kSphereSegments; ++s)
      edge(point(latitude, static_cast<float>(s) * longitude_step),
           point(latitude, static_cast<float>(s + 1) * longitude_step));
  }
  for (int s = 0; s < kSphereSegments; ++s) {
    const float longitude = static_cast<float>(s) * longitude_step;
    for (int step = 0; step <= kSphereRings; ++step)
      edge(point(-kPi / 2 + static_cast<float>(step) * latitude_step, longitude),
           point(-kPi / 2 + static_cast<float>(step + 1) * latitude_step, longitude));
  }
  return lines;
}

// Outlines are for the editor and the checks; the player draws them only when forced.
}  // namespace

bool CRenderMgr::ShowsDebug(bool RenderDebugOptions::*display) {
  return Exists() && GetInstance()._debug_options.*display && CoreHelper::CoreVars().run_mode != kPlayerRunMode;
}

CRenderMgr::CWireBufferImpl::CWireBufferImpl()
    : _box(GL::MakeMesh(GL::Mesh::Primitive::lines, CubeEdges(), 3, {{0, 3, 0}})),
      _sphere(GL::MakeMesh(GL::Mesh::Primitive::lines, SphereEdges(), 3, {{0, 3, 0}})) {}

CRenderMgr::CWireBufferImpl::~CWireBufferImpl() = default;

int CRenderMgr::CWireBufferImpl::BoxVertexCount() const { return _box->vertexCount(); }
int CRenderMgr::CWireBufferImpl::SphereVertexCount() const { return _sphere->vertexCount(); }

void CRenderMgr::CWireBufferImpl::DrawBox(const glm::mat4& matrix, const glm::vec4& colour) {
  DrawMesh(*_box, matrix * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)), colour);
}

void CRenderMgr::CWireBufferImpl::DrawSphere(const glm::mat4& matrix, const glm::vec4& colour) {
  DrawMesh(*_sphere, matrix, colour);
}

// The bound framebuffer, blending and depth state are the caller's.
void CRenderMgr::CWireBufferImpl::DrawMesh(const GL::Mesh& mesh, const glm::mat4& matrix, const glm::vec4& colour) {
  TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
  if (!_program) _program = std::make_unique<CSquareColouredImplShader>();
  _program->setUniform(_program->colour, colour / 255.0f);
  _program->setUniform(_program->transformation_projection_matrix, matrix);
  mesh.draw(*_program);
  TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
}

CRenderMgr::CWireBufferImpl& CRenderMgr::WireBuffer() {
  if (!_wire_buffer) _wire_buffer = std::make_unique<CWireBufferImpl>();
  return *_wire_buffer;
}

void CRenderMgr::RenderWireframe(const glm::mat4& matrix, const glm::vec4& colour, bool force) {
  if (!force && !ShowsDebug(&RenderDebugOptions::wireframe)) return;
  FlushSpriteBatch();
  WireBuffer().DrawBox(matrix, colour);
}

void CRenderMgr::RenderColliderRect(const glm::mat4& matrix) {
  if (!ShowsDebug(&RenderDebugOptions::colliders)) return;
  FlushSpriteBatch();
  CWireBufferImpl& wire = WireBuffer();
  SetDepthTest(false);
  wire.DrawBox(matrix, kColliderColour);
  // Back to what the setting allows.
  SetDepthTest(!CoreHelper::SysVars_Exists() || CoreHelper::SysVars().use_depth_test.ValueAtLine());
}

void CRenderMgr::RenderColliderSphere(const glm::mat4& matrix) {
  if (!ShowsDebug(&RenderDebugOptions::colliders)) return;
  FlushSpriteBatch();
  WireBuffer().DrawSphere(matrix, kColliderColour);
}

}  // namespace qor
