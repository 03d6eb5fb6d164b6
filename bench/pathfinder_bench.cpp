// Benchmark of the path finder: a 200 x 200 walk layer of 32 x 32 tiles with 30 % of its cells empty (no walking
// there), loaded as a tile map and made the walk area. Times straight routes across the whole map along a clear row
// and a clear column (200 tiles each), routes between random tiles of a row or a column (mostly stopped by a gap),
// and the per-frame update that re-reads the walk area and rebuilds the occupied tiles, alone and with objects attached
// to the walk area asking it too, and the command that puts a tile collider on every walkable tile. Run it from a
// Release build.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "80.Obj/Empty/Empty.h"
#include "80.Obj/Tilemap/NTilemap.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBufferMgr.h"
#include "81.Components/Terrain/Terrain.h"
#include "87.CmdHandlers/CmdHandlerPhysics.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "HeadlessHost.h"

namespace {

constexpr int kSide = 200;
constexpr int kTile = 32;
constexpr int kClear = 100;  // the row and the column kept clear for the cross-map routes
constexpr int kAttached = 200;
using Clock = std::chrono::steady_clock;
using Tile = qor::CPathfinderMgr::Tile;

// A small deterministic generator, so that every run walks the same map.
struct Lcg {
  uint32_t state = 12345;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

void WriteMap(const std::filesystem::path& file) {
  Lcg random;
  std::string data;
  int empty = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const bool clear = x == kClear || y == kClear;
      const bool walkable = clear || random.next() % 100 >= 30;
      empty += walkable ? 0 : 1;
      data += (x || y) ? "," : "";
      data += walkable ? "1" : "0";
    }
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << R"({"height":)" << kSide << R"(,"infinite":false,"layers":[{"data":[)" << data
                      << R"(],"height":)" << kSide << R"(,"id":1,"name":"walk","opacity":1,"type":"tilelayer",)"
                      << R"("visible":true,"width":)" << kSide << R"(,"x":0,"y":0}],"orientation":"orthogonal",)"
                      << R"("renderorder":"right-down","tileheight":)" << kTile << R"(,"tilesets":[],"tilewidth":)"
                      << kTile << R"(,"type":"map","width":)" << kSide << "}";
  std::printf("%d x %d walk layer of %d x %d tiles, %.1f %% of the cells empty\n", kSide, kSide, kTile, kTile,
              100.0 * empty / (kSide * kSide));
}

template <class Body>
double MicrosecondsPer(int count, Body body) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) body(i);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

}  // namespace

int main() {
  const std::filesystem::path root = corvane_bench::MakeBenchGame("pathfinder", "");
  WriteMap(root / "read" / "Data" / "Maps" / "walk.json");
  int status = 1;
  {
    corvane_bench::HeadlessHost host(3);
    qor::LineTrackHelper::SetMainParserLineSource([] { return 100; });
    if (corvane_bench::StartBenchCore(root, host)) {
      qor::CoreHelper::CoreVars().gameplaymode = true;
      // The check run mode starts no managers: the ones a walk area needs.
      qor::CObjMgr::CreateInstance();
      qor::CTilemapBufferMgr::CreateInstance();
      qor::CPathfinderMgr::CreateInstance();
      qor::CPathfinderMgr& pathfinder = qor::CPathfinderMgr::GetInstance();
      const std::shared_ptr<qor::NTilemap> map = qor::NTilemap::Create(L"m", L"walk.json", 1);
      if (map && qor::CObjMgr::GetInstance().AddToEntities(map) && pathfinder.setWalkArea(L"m_walk") &&
          pathfinder.HasWalkAreaObj()) {
        size_t tiles = 0;
        const double row = MicrosecondsPer(20000, [&](int i) {
          const bool forward = i % 2 == 0;
          tiles +=
              pathfinder.GetStraightRoute({forward ? 0 : kSide - 1, kClear}, {forward ? kSide - 1 : 0, kClear}).size();
        });
        const double column = MicrosecondsPer(20000, [&](int i) {
          const bool forward = i % 2 == 0;
          tiles +=
              pathfinder.GetStraightRoute({kClear, forward ? 0 : kSide - 1}, {kClear, forward ? kSide - 1 : 0}).size();
        });
        Lcg random;
        size_t found = 0;
        const double scattered = MicrosecondsPer(100000, [&](int i) {
          const int a = static_cast<int>(random.next() % kSide);
          const int b = static_cast<int>(random.next() % kSide);
          const int line = static_cast<int>(random.next() % kSide);
          const Tile from = i % 2 ? Tile{a, line} : Tile{line, a};
          const Tile to = i % 2 ? Tile{b, line} : Tile{line, b};
          found += pathfinder.GetStraightRoute(from, to).empty() ? 0 : 1;
        });
        const double update = MicrosecondsPer(20000, [&](int) { pathfinder.Update(); });
        // Objects attached to the walk area ask it each frame (a tile layer: they stay where they are).
        std::vector<std::shared_ptr<qor::NEmpty>> attached;
        for (int i = 0; i < kAttached; ++i) {
          attached.push_back(qor::NEmpty::Create(L"a" + std::to_wstring(i)));
          attached.back()->ChangeState(qor::NStateGetMethod::PUSH).AddComponent<qor::CTerrain>();
          qor::CObjMgr::GetInstance().AddToEntities(attached.back());
        }
        const double placing = MicrosecondsPer(2000, [&](int) {
          pathfinder.Update();
          for (const auto& obj : attached) pathfinder.update_transform(*obj);
        });
        std::printf("cross-map route along a clear row:    %8.3f us (%zu tiles per route)\n", row, tiles / 40000);
        std::printf("cross-map route along a clear column: %8.3f us\n", column);
        std::printf("route between random tiles of a line: %8.3f us (%.1f %% found a way)\n", scattered,
                    found / 1000.0);
        std::printf("per-frame update of the walk area:    %8.3f us\n", update);
        std::printf("the same with %d attached objects:   %8.3f us\n", kAttached, placing);
        // A tile collider on every walkable cell of the walk layer, by one command.
        qor::CColliderMgr::CreateInstance();
        ParseInfo layer_info;
        layer_info.tokens = {L"addColliderTileLayer", L"m_walk", L"c"};
        const double layer_colliders = MicrosecondsPer(1, [&](int) {
          if (NCommands::Execute_addColliderTileLayer(layer_info) != CommandResult::success) status = 2;
        });
        std::printf("a collider on each walkable tile:     %8.3f ms\n", layer_colliders / 1000);
        qor::CColliderMgr::DestroyInstance();
        if (status == 1) status = 0;
      } else {
        std::fprintf(stderr, "the walk map could not be made the walk area\n");
      }
    }
    qor::CPathfinderMgr::DestroyInstance();
    qor::CObjMgr::DestroyInstance();
    qor::CTilemapBufferMgr::DestroyInstance();
    qor::CoreMgr::DestroyInstance();
    if (CStreamLoadMgr::Exists()) CStreamLoadMgr::DestroyInstance();
  }
  std::filesystem::remove_all(root);
  return status;
}
