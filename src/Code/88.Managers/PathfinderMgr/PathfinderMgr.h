// CPathfinderMgr: the walk area (a tile layer named by a script) and the tile questions of walking on it: tile
// sizes, a tile's pixel and world position. Created by CoreMgr::InitManagers; updated once per frame.
// TODO(path finder): walkable and occupied tiles, straight routes, model walk areas and the save element.
#pragma once

#include <memory>
#include <optional>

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
  CPathfinderMgr() = default;
  virtual ~CPathfinderMgr() = default;

  // Makes the named tile layer the walk area from the current line on; false (logged) when no tile layer has
  // that name.
  bool setWalkArea(const tstring& name);
  // Runs Update, then tells whether a walk area object is held.
  bool HasWalkAreaObj();
  // The walk area object (not owned); a failed check and null without one.
  NObj* GetWalkAreaObj();
  // No walk area from the current line on.
  void ClearWalkArea();
  // Re-applies the walk area valid at the current line after the script moved back.
  void Update();

  int GetWalkTileWidth() const { return _walk_tile_width; }
  int GetWalkTileHeight() const { return _walk_tile_height; }
  // The pixel centre of a tile on the walk layer; none (logged) without a walk area.
  std::optional<CoreMath::Vector2<int>> GetTilePixelPosition(int x, int y);
  // That centre in world space through the walk layer's transform.
  std::optional<CoreMath::Vector3> GetTileWorldPosition(int x, int y);

  // The `CPathfinderMgr` element of a save slot, and the walk area rebuilt from it.
  // TODO(walk area save data): the walk area is written and read back once it exists.
  bool SaveToData(pugi::xml_node parent) const;
  bool CreateFromData(pugi::xml_node parent);

 private:
  int _walk_tiles_x = 0;
  int _walk_tiles_y = 0;
  int _walk_tile_width = 0;
  int _walk_tile_height = 0;
  LineTrackVar<tstring> _walk_tilelayer_name;
  std::shared_ptr<NObj> _walkarea_ref_obj;
};

}  // namespace qor
