// Benchmark of sprite drawing: 500, 2,000 and 10,000 moving 64 x 64 sprites (one picture, 4-pixel half-transparent
// border) under the scene root, drawn by the render manager's frame pass through the camera into the 1280 x 720
// off-screen target and presented, each frame finished on the GPU. A second run gives every fourth sprite its
// own picture and every seventh additive blending, so sprite runs break as in a real scene; a third draws 2,000
// sprites of an opaque picture. Prints frames per second, the process CPU time per sprite (the rasteriser's threads
// included) and the main thread's share. "--plain" draws every sprite by the general program with blending (as the
// frame checking mode's second drawing does). The sprite batch's draws a frame are printed with each run. Each run is
// also given as a share of the GL floor (GlFloor.h) for as many quads of the same picture and blending, measured in the
// same process first. "--window" draws into a shown 1280 x 720 window (an X display: xvfb-run -a -s '-screen 0
// 1920x1080x24'), whose buffers are swapped after each frame as the player's are. Run it from a Release build;
// LP_NUM_THREADS sets the software rasteriser's thread count.
#include <GLES3/gl3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBatch.h"
#include "81.Components/Node.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/RenderMgr/BlendMode.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Image.h"
#include "BenchSetup.h"
#include "GlFloor.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSide = 64;
constexpr int kFrames = 60;

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> MakePixels(uint8_t blue, bool opaque) {
  std::vector<uint8_t> bytes;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const bool edge = x < 4 || y < 4 || x >= kSide - 4 || y >= kSide - 4;
      bytes.insert(bytes.end(), {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), blue,
                                 static_cast<uint8_t>(edge && !opaque ? 128 : 255)});
    }
  return bytes;
}

std::shared_ptr<qor::Texture> MakeTexture(uint8_t blue, bool opaque = false) {
  qor::GL::Image image;
  image.format = qor::GL::PixelFormat::RGBA8;
  image.size = {kSide, kSide};
  image.bytes = MakePixels(blue, opaque);
  auto texture = std::make_shared<qor::Texture>();
  texture->loadFromData(std::move(image));
  return texture;
}

qor::CTransform& TransformOf(qor::NSprite& sprite) {
  return sprite.ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTransform>();
}

qor::CNode& Root() {
  return qor::CoreHelper::Entities().pRoot->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>();
}

// The frames per second of one run; with a floor above 0 the run's share of it is printed too.
// The window the frames are shown in, when they are (swapped after each frame).
corvane_bench::HeadlessHost* g_shown_host = nullptr;

double Run(int count, bool mixed, const std::vector<std::shared_ptr<qor::Texture>>& textures, const char* label,
           double floor = 0) {
  Root().RemoveAllChildren();
  std::vector<std::shared_ptr<qor::NSprite>> sprites;
  for (int i = 0; i < count; ++i) {
    auto sprite = std::make_shared<qor::NSprite>(qor::NType::cg, L"s" + std::to_wstring(i));
    qor::CSpriteAnimationCtrl& animation = sprite->ChangeStateInPlace().GetComponent<qor::CSpriteAnimationCtrl>();
    animation.SetTexture(textures[mixed && i % 4 == 3 ? 1 : 0], qor::kWholeTexture);
    if (mixed && i % 7 == 6) animation.GetData().blendMode = BlendAdd;
    TransformOf(*sprite).SetBoundsCentred({kSide, kSide});
    Root().AddChild(sprite);
    sprites.push_back(std::move(sprite));
  }
  qor::CRenderMgr& render = qor::CRenderMgr::GetInstance();
  qor::CCameraMgr& camera = qor::CCameraMgr::GetInstance();
  const auto move = [&](int frame) {
    for (int i = 0; i < count; ++i) {
      const float x = static_cast<float>((i * 37 + frame * 3) % (kWidth - kSide));
      const float y = static_cast<float>((i * 53 + frame * 2) % (kHeight - kSide));
      TransformOf(*sprites[static_cast<size_t>(i)]).setQorPositionXYR({x, y, 0});
      sprites[static_cast<size_t>(i)]->Update();
    }
  };
  move(0);
  camera.RecalculateMatrices();
  render.UpdateFrameObjects();
  render.Render();  // the first frame builds the programs and uploads the pictures
  glFinish();

  const uint32_t behind_start = render.GetSpriteBatch().GetBehindInteriorRuns();
  const uint32_t draws_start = render.GetSpriteBatch().GetDrawCalls();
  double pass_seconds = 0;
  const std::clock_t cpu_start = std::clock();
  const double main_cpu_start = corvane_bench::ThreadCpuSeconds();
  const Clock::time_point start = Clock::now();
  for (int frame = 1; frame <= kFrames; ++frame) {
    move(frame);
    camera.RecalculateMatrices();
    // The frame as the core runs it: the update of what it draws, then the frame pass.
    const Clock::time_point pass_start = Clock::now();
    render.UpdateFrameObjects();
    render.Render();
    pass_seconds += std::chrono::duration<double>(Clock::now() - pass_start).count();
    if (g_shown_host) g_shown_host->swapBuffers();
    glFinish();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  const double main_cpu_seconds = corvane_bench::ThreadCpuSeconds() - main_cpu_start;
  std::printf("%6d sprites%s: %7.1f frames/s, %7.2f ms/frame; CPU %6.2f us per sprite per frame (main thread %5.2f)\n",
              count, label, kFrames / seconds, seconds * 1000.0 / kFrames, cpu_seconds * 1e6 / kFrames / count,
              main_cpu_seconds * 1e6 / kFrames / count);
  std::printf(
      "        frame update and pass issued in %.2f ms/frame; %.1f sprite batch draws a frame, %.1f runs a frame drawn "
      "behind opaque interiors\n",
      pass_seconds * 1000.0 / kFrames,
      (render.GetSpriteBatch().GetDrawCalls() - draws_start) / static_cast<double>(kFrames),
      (render.GetSpriteBatch().GetBehindInteriorRuns() - behind_start) / static_cast<double>(kFrames));
  if (floor > 0)
    std::printf("        %.0f %% of the GL floor (%.1f frames/s for %d quads by one instanced draw)\n",
                100.0 * kFrames / seconds / floor, floor, count);
  Root().RemoveAllChildren();
  return kFrames / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  bool plain = false;
  bool shown = false;
  for (int i = 1; i < argc; ++i) {
    plain = plain || std::strcmp(argv[i], "--plain") == 0;
    shown = shown || std::strcmp(argv[i], "--window") == 0;
  }
  corvane_bench::HeadlessHost host(3, shown ? corvane_bench::BenchWindow::shown : corvane_bench::BenchWindow::hidden);
  if (shown) g_shown_host = &host;
  // The floor is drawn first, on the GL context before the engine sets its state on it.
  const std::vector<uint8_t> bordered = MakePixels(200, false);
  const std::vector<uint8_t> opaque = MakePixels(200, true);
  const auto measure_floor = [&](int count, const std::vector<uint8_t>& pixels, bool blended) {
    return corvane_bench::FloorFramesPerSecond({count, kSide, blended, kFrames, kWidth, kHeight}, pixels);
  };
  const double floor_500 = measure_floor(500, bordered, true);
  const double floor_2000 = measure_floor(2000, bordered, true);
  const double floor_10000 = measure_floor(10000, bordered, true);
  const double floor_opaque = measure_floor(2000, opaque, false);
  if (!corvane_bench::StartDrawingEngine(host, kWidth, kHeight)) return 1;
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf("%s, LP_NUM_THREADS %s; sprites of %d x %d into %d x %d, %d frames each\n",
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)), threads ? threads : "unset", kSide, kSide,
              kWidth, kHeight, kFrames);
  if (shown) std::printf("shown in a 1280 x 720 window, swapped after each frame\n");
  if (plain) {
    qor::CSpriteBatch::take_shortcuts = false;
    std::printf("every sprite by the general program, blended\n");
  }
  const std::vector<std::shared_ptr<qor::Texture>> textures{MakeTexture(200), MakeTexture(60)};
  Run(500, false, textures, "         ", floor_500);
  Run(2000, false, textures, "         ", floor_2000);
  Run(10000, false, textures, "         ", floor_10000);
  Run(2000, true, textures, " (mixed) ", floor_2000);
  Run(2000, false, {MakeTexture(200, true)}, " (opaque)", floor_opaque);
  corvane_bench::StopDrawingEngine();
  return 0;
}
