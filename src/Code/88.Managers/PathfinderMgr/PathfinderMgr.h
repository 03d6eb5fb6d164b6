// CPathfinderMgr: the walk area (a tile layer or a model named by a script) and the questions of walking on it:
// walkable and occupied tiles, tile sizes, a tile's pixel and world position, straight routes, placing objects on a
// model's surface, and its element of a save slot. Created by CoreMgr::InitManagers; updated once per frame.
// Tile walk areas: PathfinderMgr.cpp; model walk areas: PathfinderMgr_terrain3d.cpp; saves: PathFinderMgr_save.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "90.Utility/LineTrackVar/LineTrackVar.h"
#include "90.Utility/Math/Vector.h"
#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace pugi {
class xml_node;
}  // namespace pugi

namespace qor {

class NObj;

class CPathfinderMgr : public CoreUtility::Singleton<CPathfinderMgr> {
 public:
  // A tile: column and row of the walk layer, (0, 0) at the top left, rows growing downward.
  using Tile = CoreMath::Vector2<int>;
  // Tiles still to be entered, front first.
  using Route = std::deque<Tile>;
  // Vertex positions of a model walk area in the model's own coordinates: x -> z -> every y at (x, z).
  using VertexMap = std::map<float, std::map<float, std::set<float>>>;
  // The faces turned up that a model walk area's surface is made of, seen from above (x and z of the model's own
  // coordinates): each face's three corners, and for each surface vertex (x, z, y) the faces it is a corner of.
  // Empty for a surface of loose vertices (a model with no face turned up, or only points or lines).
  struct SurfaceFaces {
    struct Corners {
      std::array<float, 3> x;
      std::array<float, 3> z;
    };
    std::vector<Corners> faces;
    std::map<std::array<float, 3>, std::vector<uint32_t>> of_vertex;
  };

  CPathfinderMgr() = default;
  virtual ~CPathfinderMgr() = default;

  // Makes the named tile layer (or model) the walk area from the current line on; false (logged) when no tile
  // layer or model has that name.
  bool setWalkArea(const tstring& name);
  // Runs Update, then tells whether a walk area object is held.
  bool HasWalkAreaObj();
  // The walk area object (not owned); a failed check and null without one.
  NObj* GetWalkAreaObj();
  // Whether a walk area object is held, as Update last found it (nothing is looked up again, nothing logged).
  bool HoldsWalkArea() const { return static_cast<bool>(_walkarea_ref_obj); }
  // No walk area from the current line on.
  void ClearWalkArea();
  // Re-applies the walk area valid at the current line after the script moved back, drops a walk area whose
  // object is gone, and rebuilds the occupied tiles from the tile sprites and tile characters of the scene.
  void Update();

  int GetWalkTilesX() const { return _walk_tiles_x; }
  int GetWalkTilesY() const { return _walk_tiles_y; }
  int GetWalkTileWidth() const { return _walk_tile_width; }
  int GetWalkTileHeight() const { return _walk_tile_height; }
  // Whether the tile lies on the walk layer and holds a tile there.
  bool IsWalkableTile(const Tile& tile) const;
  // Whether a tile sprite or tile character stands on the tile or is about to enter it (as of the last Update).
  bool IsOccupiedTile(const Tile& tile) const;
  // The pixel centre of a tile on the walk layer, where the layer draws it (moved by the layer's offset; a tileset's
  // tile offset moves only its pictures); none (logged) without a walk area.
  std::optional<CoreMath::Vector2<int>> GetTilePixelPosition(int x, int y);
  // That centre in world space through the walk layer's transform.
  std::optional<CoreMath::Vector3> GetTileWorldPosition(int x, int y);
  // The straight route from one tile to another in the same row or column, both ends included; empty when a tile
  // on the way is not walkable or occupied, or the target lies off the map. Equal tiles give the one-tile route.
  Route GetStraightRoute(const Tile& from, const Tile& to) const;

  // The `CPathfinderMgr` element of a save slot, and the walk area's name read back from it.
  bool SaveToData(pugi::xml_node parent);
  bool CreateFromData(pugi::xml_node parent);

  // Model walk areas (PathfinderMgr_terrain3d.cpp).
  // Makes the named model the walk area from its vertex positions; false (logged) otherwise.
  bool setWalkArea_Model(const tstring& name);
  // Places an object on the model walk area's surface (its CTerrain asks once per frame).
  void update_transform(NObj& obj);
  // The vertex positions of the model file (a path from the engine's root); false when it cannot be read.
  // With `faces`, the faces turned up are kept there too.
  static std::pair<VertexMap, bool> FetchModelPositions(const tstring& filepath_from_qor_root,
                                                        SurfaceFaces* faces = nullptr);
  const VertexMap& GetModelPositions() const { return positions; }

 private:
  // Makes the tile layer object the walk area under its name.
  bool SetWalkAreaTileLayer(const std::shared_ptr<NObj>& layer, const tstring& name);
  // Reads the walkable cells and the tile sizes from the tile layer object.
  void LoadWalkTiles(const std::shared_ptr<NObj>& layer);
  // Reads the model object's vertex positions into `positions` (PathfinderMgr_terrain3d.cpp); false (logged) when
  // they cannot be read or there are none.
  bool ReadModelPositions(const std::shared_ptr<NObj>& model);
  // Update's work (Update records what it read after it).
  void UpdateWalkArea();
  // As HasWalkAreaObj, but without running Update again while nothing its answer depends on has changed since it last
  // ran (for the per-frame placing; the occupied tiles are brought up to date by the commands that read them).
  bool HoldsWalkAreaObj();
  // Collects the tiles of the scene's tile walkers into `_walker_tiles`; false when the scene does not reach the walk
  // area object.
  bool CollectWalkerTiles();
  // Makes `_occupied_tiles` hold the collected tiles.
  void ApplyWalkerTiles();

  std::unordered_set<int> _walkable_tiles;
  int _walk_tiles_x = 0;
  int _walk_tiles_y = 0;
  int _walk_tile_width = 0;
  int _walk_tile_height = 0;
  // The walk layer's offset in pixels ("offsetx", "offsety"): its cells are drawn, stood on and walked there.
  float _walk_offset_x = 0;
  float _walk_offset_y = 0;
  VertexMap positions;
  // The faces `positions` belong to: of the heights at a vertex, those of a face over the point looked up count.
  SurfaceFaces surface_faces;
  // The walk area object's name (a tile layer's or a model's), per script line.
  LineTrackVar<tstring> _walk_tilelayer_name;
  std::shared_ptr<NObj> _walkarea_ref_obj;
  // The layer object `_walkable_tiles` and the sizes were read from: another object under the walk area's name (a
  // map made again, a loaded game) is read afresh.
  std::weak_ptr<NObj> _walk_tiles_source;
  // The model object `positions` were read from, likewise read afresh when another model takes the name.
  std::weak_ptr<NObj> _positions_source;
  std::unordered_map<int, std::unordered_set<int>> _occupied_tiles;

  // Buffers reused by Update from frame to frame: the name in effect before the script's line was applied, the
  // walkers' tiles collected this frame and those that `_occupied_tiles` was last built from (sorted).
  tstring _old_walk_name;
  std::vector<Tile> _walker_tiles;
  std::vector<Tile> _occupied_tiles_list;

  // What Update's answer depends on besides the held object's own kill state, as of Update's last run: the count of
  // per-line changes (names, run states, tree links, new objects; see LineTrackHelper::ChangeCount), the main
  // parser's line and gameplay mode. A name with "{{ }}" may read anything: its answer is never kept.
  struct UpdateKey {
    uint64_t changes = 0;
    int32_t main_line = 0;
    bool gameplay = false;
    bool operator==(const UpdateKey&) const = default;
  };
  static UpdateKey CurrentUpdateKey();
  UpdateKey _updated_at;
  bool _updated_name_reads_vars = true;
};

}  // namespace qor
