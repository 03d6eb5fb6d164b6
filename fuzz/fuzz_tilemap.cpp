// Fuzzes Tiled maps: the input is a map file (JSON), read by the strict reader as a tile-map object loads it, with
// its tilesets' pictures beside it; a map it takes then runs its animation clocks, and every tile of every layer is
// looked up in its tileset as the drawing does (nothing is drawn).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "81.Components/Buffers/TilemapBuffer/TilemapBuffer.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "FuzzHarness.h"

namespace {

// The test maps' tileset pictures, in the read folder beside where the input map lies.
void InstallMapManagers() {
  corvane_fuzz::InstallBaseManagers();
  if (qor::CTextureMgr::Exists()) return;
  const corvane_fuzz::TimerSignalBlocked threads_started_here;
  qor::CTextureMgr::CreateInstance();
  const std::filesystem::path maps = std::filesystem::path(CORVANE_FUZZ_DATA_DIR) / "tilemaps";
  for (const char* picture : {"tiles.png", "sub/items.png"}) {
    std::ifstream in(maps / picture, std::ios::binary);
    corvane_fuzz::WriteScratchFile(std::string("Data/Maps/") + picture,
                                   std::string(std::istreambuf_iterator<char>(in), {}));
  }
}

// The tileset and the tile id within it of every tile, as the drawing finds them.
void LookUpEveryTile(const qor::CTilemapBuffer& map) {
  volatile int sink = 0;
  for (const auto& [name, layer] : map._layer_info) {
    for (const int gid : layer.data) {
      if (gid == 0) continue;
      auto found = map._firstgid_to_tileset_filepath.upper_bound(gid);
      if (found == map._firstgid_to_tileset_filepath.begin()) continue;
      --found;
      if (found->second < 0 || static_cast<size_t>(found->second) >= map._tileset_infos.size()) continue;
      const qor::CTilemapBuffer::TilesetInfo& tileset = map._tileset_infos[static_cast<size_t>(found->second)];
      const int64_t t = int64_t{gid} - found->first;
      sink = sink + static_cast<int>(t % tileset.columns) + tileset.tile_count / tileset.columns;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InstallMapManagers();
  qor::CTilemapBuffer map;
  if (!map.loadFromStream(
          std::make_shared<NStream>(L"/Maps/fuzz.json", std::string(corvane_fuzz::ToBytes(data, size)))))
    return 0;
  for (const double delta_ms : {16.0, 1e9, 0.0, 33.3}) map.AdvanceClocks(delta_ms);
  LookUpEveryTile(map);
  return 0;
}
