// Benchmark of tile-map drawing: a 200 x 200 map of 32 x 32 tiles in 3 layers (ground everywhere, details on half
// the cells, a top layer on a tenth, one animated tile kind) drawn through the camera into the 1280 x 720
// off-screen target while the camera scrolls diagonally across it, each frame finished on the GPU. Prints frames per
// second, the time per frame, the tiles drawn per frame and the process CPU time. Run it from a Release build;
// LP_NUM_THREADS sets the software rasteriser's thread count.
#include <GLES3/gl3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Camera/NCamera.h"
#include "80.Obj/Empty/Empty.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBuffer.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/GL/Image.h"
#include "BenchSetup.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The map is 200 * 32 = 6400 pixels a side and must stay larger than the target in both
// directions, because the scroll positions are taken modulo the difference: 6400 - 1280 = 5120 and
// 6400 - 720 = 5680.
constexpr int kMapSide = 200;
constexpr int kTile = 32;
constexpr int kColumns = 8;  // an 8 x 8 tileset of 256 x 256 pixels
constexpr int kFrames = 120;

using Clock = std::chrono::steady_clock;

std::shared_ptr<qor::Texture> MakeTileset() {
  qor::GL::Image image;
  image.format = qor::GL::PixelFormat::RGBA8;
  image.size = {kColumns * kTile, kColumns * kTile};
  // Rows run on the outside so that the appended bytes end up in row order, four per pixel, 256 *
  // 256 * 4 in all.
  for (int y = 0; y < image.size.y; ++y)
    for (int x = 0; x < image.size.x; ++x) {
      // Tiles are numbered row by row. Pixel (40, 70) lies in column 1 of row 2, so it gets tile 2
      // * 8 + 1 = 17, with red 68 and green 204. The last tile, 63, gives 252 and 66, so both
      // still fit a byte.
      const int tile = (y / kTile) * kColumns + x / kTile;
      // The two leftmost columns and two topmost rows of each tile get alpha 160 instead of 255,
      // so no tile is fully opaque.
      const bool edge = x % kTile < 2 || y % kTile < 2;
      image.bytes.insert(image.bytes.end(), {static_cast<uint8_t>(tile * 4), static_cast<uint8_t>(255 - tile * 3),
                                             static_cast<uint8_t>(x), static_cast<uint8_t>(edge ? 160 : 255)});
    }
  auto texture = std::make_shared<qor::Texture>();
  texture->loadFromData(std::move(image));
  texture->setSmooth(false);
  return texture;
}

std::shared_ptr<qor::CTilemapBuffer> MakeMap() {
  auto map = std::make_shared<qor::CTilemapBuffer>();
  map->_width = map->_height = kMapSide;
  map->_tile_width = map->_tile_height = kTile;
  qor::CTilemapBuffer::TilesetInfo tileset;
  tileset.first_gid = 1;
  tileset.tile_width = tileset.tile_height = kTile;
  tileset.image_width = tileset.image_height = kColumns * kTile;
  tileset.columns = kColumns;
  tileset.tile_count = kColumns * kColumns;
  tileset.animations[9] = {300, 0, {{9, 100}, {10, 100}, {11, 100}}};
  map->_tileset_infos.push_back(tileset);
  map->_tileset_textures.push_back(MakeTileset());
  map->_tileset_filepaths.push_back(L"/bench/tiles.png");
  // The info, texture and path pushed above all sit at index 0 of their vectors, and first gid 1
  // maps to that index.
  map->_firstgid_to_tileset_filepath[1] = 0;
  const int cells = kMapSide * kMapSide;
  for (const auto& [name, every] : {std::pair{L"ground", 1}, {L"details", 2}, {L"top", 10}}) {
    qor::CTilemapBuffer::LayerInfo& layer = map->_layer_info[name];
    layer.visible = true;
    layer.data.resize(cells, 0);
    // Cells that fail the test keep 0, and the others get gids 1 to 64. With every = 2 the filled
    // cells form a checkerboard; with 10, each row has 20, shifted from row to row. Cell 207 (row
    // 1, column 7) gives 1449 + 1 = 1450, so the top layer fills it with 1 + 2691 % 64 = 4.
    for (int i = 0; i < cells; ++i)
      if ((i * 7 + i / kMapSide) % every == 0) layer.data[i] = 1 + (i * 13) % (kColumns * kColumns);
    // The order of the names is the drawing order, and each name is also the layer's key in
    // _layer_info.
    map->_layer_names.push_back(name);
  }
  return map;
}

}  // namespace

int main() {
  corvane_bench::HeadlessHost host(3);
  if (!corvane_bench::StartDrawingEngine(host, kWidth, kHeight)) return 1;
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf("%s, LP_NUM_THREADS %s; %d x %d map of %d x %d tiles, 3 layers, into %d x %d, %d frames\n",
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)), threads ? threads : "unset", kMapSide, kMapSide,
              kTile, kTile, kWidth, kHeight, kFrames);
  {
    // This block ends before StopDrawingEngine, so the map, its texture and the layer objects are
    // released while the engine is still running.
    const std::shared_ptr<qor::CTilemapBuffer> map = MakeMap();
    // One object per layer, as the tile-layer children of a map object are.
    std::vector<std::shared_ptr<qor::NEmpty>> layers;
    for (size_t k = 0; k < map->_layer_names.size(); ++k) {
      layers.push_back(qor::NEmpty::Create(L"layer" + std::to_wstring(k)));
      layers.back()->ChangeStateInPlace().GetComponent<qor::CTransform>().setQorR(static_cast<float>(k));
    }
    qor::CRenderMgr& render = qor::CRenderMgr::GetInstance();
    qor::CCameraMgr& camera = qor::CCameraMgr::GetInstance();
    qor::CTransform& camera_transform =
        qor::CoreHelper::Entities().pCamera->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTransform>();
    // Reset at the start of each frame and summed over the layers, so after the loop it holds the
    // last frame's total.
    int tiles_drawn = 0;
    const auto frame = [&](int i) {
      // Frame 1 stands at (37, 23) and frame 120 at (4440, 2760). The x position would first wrap
      // at frame 139, where 5143 passes 5120.
      camera_transform.SetPositionXY({static_cast<float>(i * 37 % (kMapSide * kTile - kWidth)),
                                      static_cast<float>(i * 23 % (kMapSide * kTile - kHeight))});
      camera.RecalculateMatrices();
      // A fixed step keeps the animation the same on each run, however long a frame really takes.
      map->AdvanceClocks(1000.0 / 60.0);
      render.GetFrameBuffer()->clearColour({0, 0, 0, 1});
      render.BindForRendering();
      // Without the depth test, a later layer covers an earlier one purely by the order of the
      // loop below.
      qor::GL::SetDepthTest(false);
      tiles_drawn = 0;
      for (size_t k = 0; k < layers.size(); ++k) {
        map->RenderLayer(*layers[k], map->_layer_names[k]);
        tiles_drawn += map->GetLastDrawStats().tiles;
      }
      // Waits until the GPU work is complete; otherwise the clock would measure little more than
      // handing over the commands.
      glFinish();
    };
    frame(0);  // builds the program and uploads the tileset

    double worst_ms = 0;
    // Counts the CPU time of all the process's threads, so with several rasteriser threads it can
    // exceed the elapsed time. The second counter covers the calling thread alone.
    const std::clock_t cpu_start = std::clock();
    const double main_cpu_start = corvane_bench::ThreadCpuSeconds();
    const Clock::time_point start = Clock::now();
    for (int i = 1; i <= kFrames; ++i) {
      const Clock::time_point frame_start = Clock::now();
      frame(i);
      worst_ms = std::max(worst_ms, std::chrono::duration<double, std::milli>(Clock::now() - frame_start).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    const double main_cpu_seconds = corvane_bench::ThreadCpuSeconds() - main_cpu_start;
    std::printf(
        "%7.1f frames/s, %6.2f ms/frame (worst %6.2f), %d tiles drawn per frame; CPU %6.2f ms per frame "
        "(main thread %5.2f)\n",
        kFrames / seconds, seconds * 1000.0 / kFrames, worst_ms, tiles_drawn, cpu_seconds * 1000.0 / kFrames,
        main_cpu_seconds * 1000.0 / kFrames);
  }
  corvane_bench::StopDrawingEngine();
  return 0;
}
