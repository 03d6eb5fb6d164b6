// CRenderMgr::CWireBufferImpl: the line meshes of the debug outlines (the cube's twelve edges from -1 to 1 and a
// sphere of radius 1 with 4 rings and 8 segments) and their single-colour line program. Used by the render
// manager's outline operations only.
#pragma once

#include <glm/fwd.hpp>
#include <memory>

#include "88.Managers/RenderMgr/RenderMgr.h"

namespace qor {

namespace GL {
class Mesh;
}
class CSquareColouredImplShader;

class CRenderMgr::CWireBufferImpl {
 public:
  // Builds both meshes; the program waits for the first draw.
  CWireBufferImpl();
  ~CWireBufferImpl();
  CWireBufferImpl(const CWireBufferImpl&) = delete;
  CWireBufferImpl& operator=(const CWireBufferImpl&) = delete;

  // The box from -0.5 to 0.5 under the matrix; colour channels 0 to 255.
  void DrawBox(const glm::mat4& matrix, const glm::vec4& colour);
  // The unit sphere under the matrix.
  void DrawSphere(const glm::mat4& matrix, const glm::vec4& colour);

  int BoxVertexCount() const;
  int SphereVertexCount() const;

 private:
  void DrawMesh(const GL::Mesh& mesh, const glm::mat4& matrix, const glm::vec4& colour);

  std::shared_ptr<GL::Mesh> _box;
  std::shared_ptr<GL::Mesh> _sphere;
  std::unique_ptr<CSquareColouredImplShader> _program;
};

}  // namespace qor
