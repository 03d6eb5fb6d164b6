// NAxes and NGrid: the debugging aids of 3D scenes, the three coordinate axes through the origin and a grid on the
// ground plane. Fixed entities of every game state outside the check program, never in the scene tree, never
// saved; they draw only while the render manager's axes-and-grid display is on, and never in the player.
#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <vector>

#include "80.Obj/00/StateObj.h"

namespace qor {

namespace GL {
class Mesh;
}
class CSquareColouredImplShader;

// One straight segment of a debug drawing, in world units, with its colour (0 to 1 per channel).
struct DebugLineSegment {
  glm::vec3 from;
  glm::vec3 to;
  glm::vec4 colour;
};

// The shared body of both: the segments in drawing order, one line mesh for all of them, drawn in runs of one
// colour with the flat-colour program.
class NDebugLines : public NPlainStateObj {
 public:
  ~NDebugLines() override;
  void Update() override {}
  void Render() override;
  const std::vector<DebugLineSegment>& GetSegments() const { return _segments; }

 protected:
  explicit NDebugLines(std::vector<DebugLineSegment> segments);

 private:
  struct Run {
    int first = 0;
    int count = 0;
    glm::vec4 colour{};
  };
  std::vector<DebugLineSegment> _segments;
  // Consecutive segments of one colour, drawn with one call each.
  std::vector<Run> _runs;
  std::vector<std::shared_ptr<GL::Mesh>> _meshes;
  std::unique_ptr<CSquareColouredImplShader> _program;
};

class NAxes : public NDebugLines {
 public:
  // X, Y and Z from -10000 to 10000, each axis's negative half in its full colour and the positive half paler.
  NAxes();
};

class NGrid : public NDebugLines {
 public:
  // Lines 100 apart on the plane y = 0, from -10000 to 9900 along x and then along z, in grey.
  NGrid();
};

}  // namespace qor
