// Benchmark of sprite drawing: 2,000 and 10,000 moving 64 x 64 sprites drawn into a 1280 x 720 target through the
// sprite buffer, as the render pass draws them, each frame finished on the GPU. Prints frames per second and the
// process CPU time per sprite (the rasteriser's threads included). Run it from a Release build.
#include <GLES3/gl3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "80.Obj/Sprite/Basic/Sprite.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/GL/Image.h"
#include "HeadlessHost.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSide = 64;
constexpr int kFrames = 60;

std::shared_ptr<qor::Texture> MakeTexture() {
  qor::GL::Image image;
  image.format = qor::GL::PixelFormat::RGBA8;
  image.size = {kSide, kSide};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const bool edge = x < 4 || y < 4 || x >= kSide - 4 || y >= kSide - 4;
      image.bytes.insert(image.bytes.end(), {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 200,
                                             static_cast<uint8_t>(edge ? 128 : 255)});
    }
  auto texture = std::make_shared<qor::Texture>();
  texture->loadFromData(std::move(image));
  return texture;
}

qor::CTransform& TransformOf(qor::NSprite& sprite) {
  return sprite.GetState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTransform>();
}

void Run(int count, const std::shared_ptr<qor::Texture>& texture) {
  std::vector<std::shared_ptr<qor::NSprite>> sprites;
  for (int i = 0; i < count; ++i) {
    auto sprite = std::make_shared<qor::NSprite>(qor::NType::cg, L"s" + std::to_wstring(i));
    sprite->GetState().GetComponent<qor::CSpriteAnimationCtrl>().SetTexture(texture, qor::kWholeTexture);
    TransformOf(*sprite).SetBoundsCentred({kSide, kSide});
    sprites.push_back(std::move(sprite));
  }
  qor::CRenderMgr& render = qor::CRenderMgr::GetInstance();
  double submit_seconds = 0;
  double finish_seconds = 0;
  const std::clock_t cpu_start = std::clock();
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < kFrames; ++frame) {
    for (int i = 0; i < count; ++i) {
      const float x = static_cast<float>((i * 37 + frame * 3) % (kWidth - kSide));
      const float y = static_cast<float>((i * 53 + frame * 2) % (kHeight - kSide));
      TransformOf(*sprites[static_cast<size_t>(i)]).SetPosition({x, y, 0});
      sprites[static_cast<size_t>(i)]->Update();
    }
    render.BindForRendering();
    render.GetFrameBuffer()->clearColour({0, 0, 0, 1});
    const auto submit_start = std::chrono::steady_clock::now();
    for (const auto& sprite : sprites) sprite->Render();
    const auto finish_start = std::chrono::steady_clock::now();
    glFinish();
    submit_seconds += std::chrono::duration<double>(finish_start - submit_start).count();
    finish_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - finish_start).count();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  std::printf("%6d sprites: %7.1f frames/s, %6.2f ms/frame, CPU %6.2f us per sprite per frame\n", count,
              kFrames / seconds, seconds * 1000.0 / kFrames, cpu_seconds * 1e6 / kFrames / count);
  std::printf("        draw calls issued in %.2f ms/frame, GPU finish %.2f ms/frame\n", submit_seconds * 1000.0 / kFrames,
              finish_seconds * 1000.0 / kFrames);
}

}  // namespace

int main() {
  const corvane_bench::HiddenGlContext gl;
  if (!gl.ok()) return 1;
  qor::CRenderMgr::CreateInstance();
  qor::CShaderMgr::CreateInstance();
  qor::CBufferMgr::CreateInstance();
  if (!qor::CRenderMgr::GetInstance().Init(kWidth, kHeight)) return 1;
  qor::GL::SetDepthTest(false);
  const std::shared_ptr<qor::Texture> texture = MakeTexture();
  std::printf("sprites of %d x %d into %d x %d, %d frames each\n", kSide, kSide, kWidth, kHeight, kFrames);
  for (int count : {2000, 10000}) Run(count, texture);
  qor::CBufferMgr::DestroyInstance();
  qor::CShaderMgr::DestroyInstance();
  qor::CRenderMgr::DestroyInstance();
  return 0;
}
