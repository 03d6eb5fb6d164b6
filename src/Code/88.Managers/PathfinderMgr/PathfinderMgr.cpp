// CPathfinderMgr's tile walk area: choosing the tile layer, following the script's line, the walkable and occupied
// tiles, placing tiles in pixels and in the world, and straight routes between tiles.
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/Tilemap/NTilemap.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBuffer.h"
#include "81.Components/Node.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace {

// The name as an object look-up reads it: variable brackets replaced (plain names are taken as they are).
tstring ResolvedName(const tstring& name) {
  if (name.find(L"{{") == tstring::npos || !CVarParserMgr::Exists()) return name;
  return CVarParserMgr::GetInstance().GetStringFromToken(name);
}

// Keeps `ref` on the object of that name; a destroyed object no longer answers.
bool RefreshWalkAreaRef(std::shared_ptr<NObj>& ref, const tstring& name) {
  if (ref && ref->IsKilledOrPendingDestroy()) ref.reset();
  if (name.find(L"{{") == tstring::npos) return CObjHelper::RefreshObjRefByName(ref, name);
  return CObjHelper::RefreshObjRefByName(ref, ResolvedName(name));
}

bool IsTileWalker(const NObj& obj) {
  return obj.GetNType() == NType::tilemap_cg || obj.GetNType() == NType::tilemap_char;
}

// The tiles of every running tile sprite and tile character of the scene tree (where it stands and the next tile of
// its walk); true when the walk area object was among the running objects.
bool CollectWalkerTilesInTree(NObj& obj, const NObj& walk_area, std::vector<CPathfinderMgr::Tile>& tiles) {
  if (obj.GetRunState() != NRunState::running) return false;
  bool seen = &obj == &walk_area;
  NState_Abstract& state = obj.ChangeAbstractStateInPlace();
  if (IsTileWalker(obj))
    if (const CTileConfiguration* config = state.FindComponent<CTileConfiguration>()) {
      tiles.push_back(config->current_tile_x_y);
      if (!config->destination_route.empty()) tiles.push_back(config->destination_route.front());
    }
  if (const CNode* node = state.FindComponent<CNode>())
    for (const std::shared_ptr<NObj>& child : node->GetChildren())
      if (child && CollectWalkerTilesInTree(*child, walk_area, tiles)) seen = true;
  return seen;
}

}  // namespace

bool CPathfinderMgr::setWalkArea(const tstring& name) {
  const tstring lookup = ResolvedName(name);
  const std::shared_ptr<NObj> obj = lookup.empty() ? nullptr : CObjHelper::getObjWithName(lookup);
  if (obj && obj->GetNType() == NType::model) return setWalkArea_Model(name);
  if (!obj || obj->GetNType() != NType::tilemap_layer) {
    LogOrConsole(kLogError, fmt::format(L"could not find obj: {} that can be a walkable area (tile layer)", name));
    return false;
  }
  return SetWalkAreaTileLayer(obj, name);
}

bool CPathfinderMgr::SetWalkAreaTileLayer(const std::shared_ptr<NObj>& layer_obj, const tstring& name) {
  _updated_at = {};
  _walkable_tiles.clear();
  if (!RefreshWalkAreaRef(_walkarea_ref_obj, name)) {
    TECORE_REPORT_FAILED("_walkarea_ref_obj.Update(tilelayer_name)");
    return false;
  }
  LoadWalkTiles(layer_obj);
  _walk_tilelayer_name.PushNewVal(name);
  return true;
}

void CPathfinderMgr::LoadWalkTiles(const std::shared_ptr<NObj>& layer_obj) {
  _walkable_tiles.clear();
  _walk_tiles_source = layer_obj;
  auto& layer = static_cast<NTilelayer&>(*layer_obj);
  if (!layer.HasBuffer()) {
    TECORE_REPORT_FAILED("layer.HasBuffer()");
    _walk_tiles_x = _walk_tiles_y = _walk_tile_width = _walk_tile_height = 0;
    _walk_offset_x = _walk_offset_y = 0;
    return;
  }
  const CTilemapBuffer& buffer = *layer.Buffer();
  _walk_offset_x = _walk_offset_y = 0;
  if (const auto found = buffer._layer_info.find(layer.GetLayerName()); found != buffer._layer_info.end()) {
    const std::vector<int>& data = found->second.data;
    _walkable_tiles.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i)
      if (data[i] != 0) _walkable_tiles.insert(static_cast<int>(i));
    _walk_offset_x = found->second.offset_x;
    _walk_offset_y = found->second.offset_y;
  }
  _walk_tiles_x = buffer._width;
  _walk_tiles_y = buffer._height;
  _walk_tile_width = buffer._tile_width;
  _walk_tile_height = buffer._tile_height;
  positions.clear();
  surface_faces = {};
}

bool CPathfinderMgr::HasWalkAreaObj() {
  Update();
  return static_cast<bool>(_walkarea_ref_obj);
}

NObj* CPathfinderMgr::GetWalkAreaObj() {
  NObj* obj = _walkarea_ref_obj.get();
  TECORE_CHECK(obj != nullptr);
  return obj;
}

void CPathfinderMgr::ClearWalkArea() {
  _walk_tilelayer_name.PushNewVal(tstring());
  _walkarea_ref_obj.reset();
  _updated_at = {};
}

CPathfinderMgr::UpdateKey CPathfinderMgr::CurrentUpdateKey() {
  return {LineTrackHelper::GetChangeCount(), LineTrackHelper::GetMainParserLine(), LineTrackHelper::IsGameplayMode()};
}

bool CPathfinderMgr::HoldsWalkAreaObj() {
  // A kill tween on the held object is no per-line change: that is asked each time.
  if (_updated_at == CurrentUpdateKey() && !_updated_name_reads_vars &&
      (!_walkarea_ref_obj || !_walkarea_ref_obj->IsKilledOrPendingDestroy()))
    return static_cast<bool>(_walkarea_ref_obj);
  return HasWalkAreaObj();
}

void CPathfinderMgr::Update() {
  UpdateWalkArea();
  _updated_name_reads_vars = _walk_tilelayer_name.getCurVal(false).find(L"{{") != tstring::npos;
  _updated_at = CurrentUpdateKey();
}

void CPathfinderMgr::UpdateWalkArea() {
  // The name in effect before and after dropping the values stored after the script's line; the old one is kept
  // in a buffer reused from frame to frame.
  const tstring* newest = _walk_tilelayer_name.NewestValueHint();
  _old_walk_name.assign(newest ? *newest : _walk_tilelayer_name.getDefaultVal());
  const tstring& new_name = _walk_tilelayer_name.getCurVal();
  if (new_name != _old_walk_name && !new_name.empty()) {
    const tstring name = new_name;
    if (!setWalkArea(name)) TECORE_REPORT_FAILED("setWalkArea(_walk_tilelayer_name_new)");
  }

  const tstring& name = _walk_tilelayer_name.getCurVal();
  bool held = RefreshWalkAreaRef(_walkarea_ref_obj, name);
  const auto is_tile_layer = [this] { return _walkarea_ref_obj->GetNType() == NType::tilemap_layer; };
  // A layer the scene no longer reaches (its map went) is let go, and the name looked up again.
  if (held && is_tile_layer() && !CollectWalkerTiles()) {
    _walkarea_ref_obj.reset();
    held = RefreshWalkAreaRef(_walkarea_ref_obj, name) && (!is_tile_layer() || CollectWalkerTiles());
    if (!held) _walkarea_ref_obj.reset();
  }
  if (!held) {
    if (!name.empty()) _walk_tilelayer_name.PushNewVal(tstring());
    return;
  }
  if (!is_tile_layer()) return;
  if (_walk_tiles_source.lock() != _walkarea_ref_obj) LoadWalkTiles(_walkarea_ref_obj);
  ApplyWalkerTiles();
}

bool CPathfinderMgr::CollectWalkerTiles() {
  _walker_tiles.clear();
  if (!CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return false;
  const std::shared_ptr<NRoot>& root = CoreHelper::Entities().pRoot;
  return root && CollectWalkerTilesInTree(*root, *_walkarea_ref_obj, _walker_tiles);
}

void CPathfinderMgr::ApplyWalkerTiles() {
  std::sort(_walker_tiles.begin(), _walker_tiles.end(),
            [](const Tile& a, const Tile& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  _walker_tiles.erase(std::unique(_walker_tiles.begin(), _walker_tiles.end()), _walker_tiles.end());
  // Walkers mostly stand still between frames: the hash sets are rebuilt only when a tile changed.
  if (_walker_tiles == _occupied_tiles_list) return;
  _occupied_tiles_list = _walker_tiles;
  _occupied_tiles.clear();
  for (const Tile& tile : _occupied_tiles_list) _occupied_tiles[tile.x].insert(tile.y);
}

bool CPathfinderMgr::IsWalkableTile(const Tile& tile) const {
  if (tile.x < 0 || tile.y < 0 || tile.x >= _walk_tiles_x || tile.y >= _walk_tiles_y) return false;
  return _walkable_tiles.contains(tile.y * _walk_tiles_x + tile.x);
}

bool CPathfinderMgr::IsOccupiedTile(const Tile& tile) const {
  const auto column = _occupied_tiles.find(tile.x);
  return column != _occupied_tiles.end() && column->second.contains(tile.y);
}

std::optional<CoreMath::Vector2<int>> CPathfinderMgr::GetTilePixelPosition(int x, int y) {
  if (!_walkarea_ref_obj) {
    LogOrConsole(kLogError, "attempting to get pixel info from walkarea, without walkarea object");
    return std::nullopt;
  }
  // In 64 bits and held within the int range: a script may name any tile. The layer's offset moves its cells as it
  // moves their pictures.
  const auto centre = [](int tile, int size, float offset) {
    const float pixel = static_cast<float>(int64_t{tile} * size) + static_cast<float>(size) * 0.5f + offset;
    return std::clamp(pixel, -2147483520.0f, 2147483520.0f);
  };
  const auto px = static_cast<int>(centre(x, _walk_tile_width, _walk_offset_x));
  const auto py = static_cast<int>(centre(y, _walk_tile_height, _walk_offset_y));
  return CoreMath::Vector2<int>{px, py};
}

std::optional<CoreMath::Vector3> CPathfinderMgr::GetTileWorldPosition(int x, int y) {
  const std::optional<CoreMath::Vector2<int>> pixel = GetTilePixelPosition(x, y);
  if (!pixel) return std::nullopt;
  CTransform* transform = _walkarea_ref_obj->ChangeAbstractStateInPlace().FindComponent<CTransform>();
  if (!transform) return std::nullopt;
  const glm::vec4 p =
      transform->GetTransformWorld() * glm::vec4(static_cast<float>(pixel->x), static_cast<float>(pixel->y), 0, 1);
  if (p.w == 0) return std::nullopt;
  return CoreMath::Vector3{p.x / p.w, p.y / p.w, p.z / p.w};
}

CPathfinderMgr::Route CPathfinderMgr::GetStraightRoute(const Tile& from, const Tile& to) const {
  Route route{from};
  if (from == to) return route;
  // Each axis in turn: tile after tile toward the target, walkable and free, or no route at all.
  const auto walk = [&](bool along_x) {
    const int start = along_x ? from.x : from.y;
    const int target = along_x ? to.x : to.y;
    if (start == target) return true;
    if (target < 0 || target >= (along_x ? _walk_tiles_x : _walk_tiles_y)) return false;
    const int step = target > start ? 1 : -1;
    Tile tile = route.back();
    for (int k = 1, distance = std::abs(target - start); k <= distance; ++k) {
      (along_x ? tile.x : tile.y) = start + k * step;
      if (!IsWalkableTile(tile) || IsOccupiedTile(tile)) return false;
      route.push_back(tile);
    }
    return true;
  };
  if (!walk(true) || !walk(false)) route.clear();
  return route;
}

}  // namespace qor
