// The debug axes and grid: their segments, and their drawing with the camera's matrix for its current mode.
#include "80.Obj/00/Axes.h"

#include <glm/mat4x4.hpp>

#include "00.Core/CoreHelper.h"
#include "81.Components/Buffers/SquareColouredBuffer/SquareColouredImplShader.h"
#include "81.Components/Renderable/Renderable.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/ShaderProgram.h"

namespace qor {

namespace {

// The grid loops run k from -100, so this has to stay 100 times `kGridSpacing`: -100 * 100 =
// -10000 puts the first line of each direction at the ends of the crossing ones.
constexpr float kExtent = 10000.0f;
constexpr int kGridSpacing = 100;

// Each axis is split at the origin because a segment carries a single colour. Neighbouring entries
// need different colours to stay separate runs in the constructor.
std::vector<DebugLineSegment> AxisSegments() {
  return {
      {{-kExtent, 0, 0}, {0, 0, 0}, {1, 0, 0, 1}}, {{0, 0, 0}, {kExtent, 0, 0}, {1, 0.8f, 0.8f, 1}},
      {{0, -kExtent, 0}, {0, 0, 0}, {0, 1, 0, 1}}, {{0, 0, 0}, {0, kExtent, 0}, {0.8f, 1, 0.8f, 1}},
      {{0, 0, -kExtent}, {0, 0, 0}, {0, 0, 1, 1}}, {{0, 0, 0}, {0, 0, kExtent}, {0.8f, 0.8f, 1, 1}},
  };
}

std::vector<DebugLineSegment> GridSegments() {
  const glm::vec4 grey{0.5f, 0.5f, 0.5f, 1};
  std::vector<DebugLineSegment> segments;
  segments.reserve(400);
  // k stops at 99, so the lines lie at -10000, -9900 and so on up to 9900, with none at 10000.
  // That makes 200 per loop and fills the 400 reserved places exactly.
  for (int k = -100; k < 100; ++k) {
    const float at = static_cast<float>(kGridSpacing * k);
    segments.push_back({{-kExtent, 0, at}, {kExtent, 0, at}, grey});
  }
  for (int k = -100; k < 100; ++k) {
    const float at = static_cast<float>(kGridSpacing * k);
    segments.push_back({{at, 0, -kExtent}, {at, 0, kExtent}, grey});
  }
  return segments;
}

}  // namespace

NDebugLines::NDebugLines(std::vector<DebugLineSegment> segments)
    : NPlainStateObj(NType::axes, L"vn_axes"), _segments(std::move(segments)) {
  // Replaces the run state that NObj's constructor recorded at the current line, so the object
  // counts as running at every line and Destroy() refuses it.
  MakeSystemObject();
  // One mesh per run of equal colour: the six axis halves are six runs, the grid one.
  for (size_t i = 0; i < _segments.size();) {
    Run run{static_cast<int>(i), 0, _segments[i].colour};
    std::vector<float> floats;
    // The first pass compares the segment with its own colour, so a run holds at least one segment
    // and the outer loop moves on.
    while (i < _segments.size() && _segments[i].colour == run.colour) {
      const DebugLineSegment& s = _segments[i];
      floats.insert(floats.end(), {s.from.x, s.from.y, s.from.z, s.to.x, s.to.y, s.to.z});
      ++run.count;
      ++i;
    }
    // A vertex is just three position floats; the colour comes from the run as a uniform. Mesh and
    // run are appended together because Render() pairs them by index.
    _meshes.push_back(GL::MakeMesh(GL::Mesh::Primitive::lines, floats, 3, {{0, 3, 0}}));
    _runs.push_back(run);
  }
}

NDebugLines::~NDebugLines() = default;

void NDebugLines::Render() {
  if (!CRenderMgr::ShowsDebug(&RenderDebugOptions::axes_and_grid)) return;
  if (!CCameraMgr::Exists() || !CRenderMgr::Exists()) return;
  // Sprites batched so far are drawn out first, so the lines come after them in drawing order.
  CRenderMgr::GetInstance().FlushSpriteBatch();
  // Built at the first draw that gets past the checks above, so constructing the object needs no
  // shader program.
  if (!_program) _program = std::make_unique<CSquareColouredImplShader>();
  _program->setUniform(_program->transformation_projection_matrix,
                       CCameraMgr::GetInstance().GetCameraTransformMatrix(CameraRelationship::none));
  for (size_t r = 0; r < _runs.size(); ++r) {
    _program->setUniform(_program->colour, _runs[r].colour);
    _meshes[r]->draw(*_program);
  }
}

NAxes::NAxes() : NDebugLines(AxisSegments()) {}

NGrid::NGrid() : NDebugLines(GridSegments()) {}

}  // namespace qor
