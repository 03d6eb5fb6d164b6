// Benchmark of the entity pass: 2,000 and 10,000 coloured 16 x 16 squares on scattered layers under the scene
// root, drawn through the camera into the 1280 x 720 off-screen target and presented, on whatever GL ES 3
// context SDL gives (Mesa's software rasteriser when headless). Prints frames per second of the whole frame and
// the pass's own CPU time per object (collecting, sorting and walking, with drawing switched off).
#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <random>
#include <string>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Buffers/SquareColouredBuffer/SquareColouredBufferImpl.h"
#include "81.Components/Node.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "90.Utility/Math/Colour.h"
#include "HeadlessHost.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Frames are timed singly and passes in a longer run, and Measure divides each total by its own
// count, so either number can change without touching the reports.
constexpr int kFrames = 120;
constexpr int kPassRepeats = 200;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The state gives each square the two components this benchmark uses. Its 16 x 16 bounds repeat
// the size in Render's scale and in Populate's position range, so the three must change together.
struct sSquare : qor::NState_Abstract {
  sSquare() {
    AddComponent<qor::CRenderable>();
    AddComponent<qor::CTransform>().SetBounds({16, 16, 0});
  }
};

// A square of one colour drawn through the camera, as a sprite would be.
class NBenchSquare : public qor::StateObj<sSquare> {
 public:
  NBenchSquare(const tstring& name, CoreMath::Colour colour)
      : StateObj<sSquare>(qor::NType::cg, name), _colour(colour) {}
  void Render() override {
    // With drawing off, a visited square returns before the matrix work and the GL call, which
    // leaves the pass's own work to be timed.
    if (!s_draw) return;
    const qor::CTransform& t = GetState().GetComponent<qor::CTransform>();
    // Built once and shared by all squares. As the right-hand factor it acts on the square's
    // vertices first, so they are sized before the camera matrix places them.
    static const glm::mat4 size = glm::scale(glm::mat4(1.0f), glm::vec3(16, 16, 1));
    Square().Draw(qor::CCameraMgr::GetInstance().GetWVPMatrix(t, qor::CameraRelationship::none) * size, _colour);
  }
  // A function-local static is built on the first drawn square, when the GL context already
  // exists. At namespace scope it would be constructed before main.
  static qor::CSquareColouredImpl& Square() {
    static qor::CSquareColouredImpl square;
    return square;
  }
  static inline bool s_draw = true;

 private:
  CoreMath::Colour _colour;
};

void Populate(int count) {
  qor::CNode& root =
      qor::CoreHelper::Entities().pRoot->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>();
  // Measure runs once per count, so without this the 10,000 run would also carry the 2,000 earlier
  // squares.
  root.RemoveAllChildren();
  // Seeding with the count gives a scene of the same size the same random sequence on each run.
  std::mt19937 random(count);
  // Positions reach at most 1264 and 704, which leaves 16 pixels for the square's extent on each
  // axis.
  std::uniform_real_distribution<float> x(0, kWidth - 16), y(0, kHeight - 16);
  // Both ends are included, giving 100 layers: 2,000 squares put about 20 on each and 10,000 about
  // 100, so the sort meets many equal layers.
  std::uniform_int_distribution<int> layer(0, 99), channel(40, 255);
  for (int i = 0; i < count; ++i) {
    const CoreMath::Colour colour(static_cast<float>(channel(random)), static_cast<float>(channel(random)),
                                  static_cast<float>(channel(random)), 255);
    auto square = std::make_shared<NBenchSquare>(L"sq" + std::to_wstring(i), colour);
    // The braced list is evaluated left to right, so x, y and layer are drawn from the generator
    // in a fixed order.
    square->ChangeState(qor::NStateGetMethod::PUSH)
        .GetComponent<qor::CTransform>()
        .setQorPositionXYR({x(random), y(random), static_cast<float>(layer(random))});
    root.AddChild(square);
  }
}

void Measure(int count) {
  Populate(count);
  qor::CRenderMgr& render = qor::CRenderMgr::GetInstance();
  qor::CCameraMgr& camera = qor::CCameraMgr::GetInstance();

  // The previous call left drawing off, so it has to be turned on again before frames are timed.
  NBenchSquare::s_draw = true;
  render.Render();  // first frame builds the programs
  // Waits for the warm-up frame's GL work, which would otherwise run on into the first timed
  // frame.
  glFinish();
  const Clock::time_point frames_start = Clock::now();
  for (int i = 0; i < kFrames; ++i) {
    camera.RecalculateMatrices();
    render.Render();
    // GL may queue commands and return early; finishing here charges each frame with its own
    // rendering.
    glFinish();
  }
  const double frame_ms = MsSince(frames_start) / kFrames;

  NBenchSquare::s_draw = false;
  // One untimed pass with drawing off comes before the clock starts.
  render.RenderEntities();
  const Clock::time_point pass_start = Clock::now();
  for (int i = 0; i < kPassRepeats; ++i) render.RenderEntities();
  const double pass_ms = MsSince(pass_start) / kPassRepeats;
  // The time per object is divided by count, so it holds only if the pass collected exactly that
  // many; a different number is printed.
  if (render.GetRenderObjs().size() != static_cast<std::size_t>(count))
    std::printf("  (pass collected %zu)\n", render.GetRenderObjs().size());

  // Milliseconds times 1e6 are nanoseconds: a 0.5 ms pass over 2,000 squares reads as 250 ns per
  // object.
  std::printf("%6d squares: %7.1f frames per second (%.2f ms per frame); pass CPU %.3f ms, %.0f ns per object\n", count,
              1000.0 / frame_ms, frame_ms, pass_ms, pass_ms * 1e6 / count);
}

}  // namespace

int main() {
  // Declared first, the host outlives the managers, which are destroyed explicitly before main
  // returns.
  corvane_bench::HeadlessHost host(3);
  qor::CoreMgr& core = qor::CoreMgr::CreateInstance(host);
  if (!core.Init()) return 1;
  qor::CoreHelper::CoreVars().gameplaymode = true;
  qor::CRenderMgr::CreateInstance();
  if (!qor::CRenderMgr::GetInstance().Init(kWidth, kHeight)) return 1;
  qor::CCameraMgr::CreateInstance(qor::CoreHelper::Entities().pCamera).SetViewportSize({kWidth, kHeight});
  std::printf("GL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

  for (const int count : {2000, 10000}) Measure(count);

  // The squares are released while the managers still exist; those are then torn down in the
  // reverse of their creation order.
  qor::CoreHelper::Entities()
      .pRoot->ChangeState(qor::NStateGetMethod::PUSH)
      .GetComponent<qor::CNode>()
      .RemoveAllChildren();
  qor::CCameraMgr::DestroyInstance();
  qor::CRenderMgr::DestroyInstance();
  qor::CoreMgr::DestroyInstance();
  return 0;
}
