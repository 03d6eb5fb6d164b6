// CPathfinderMgr's walk area: choosing the tile layer, following the script's line, and placing tiles.
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"

#include <fmt/xchar.h>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "80.Obj/Tilemap/NTilemap.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBuffer.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"

namespace qor {

bool CPathfinderMgr::setWalkArea(const tstring& name) {
  const std::shared_ptr<NObj> obj = name.empty() ? nullptr : CObjHelper::getObjWithName(name);
  if (!obj || obj->GetNType() != NType::tilemap_layer) {
    LogOrConsole(0, fmt::format(L"could not find obj: {} that can be a walkable area (tile layer)", name));
    return false;
  }
  if (!CObjHelper::RefreshObjRefByName(_walkarea_ref_obj, name)) {
    TECORE_REPORT_FAILED("_walkarea_ref_obj.Update(tilelayer_name)");
    return false;
  }
  CTilemapBuffer& buffer = static_cast<NTilelayer&>(*obj).Buffer();
  _walk_tiles_x = buffer._width;
  _walk_tiles_y = buffer._height;
  _walk_tile_width = buffer._tile_width;
  _walk_tile_height = buffer._tile_height;
  _walk_tilelayer_name.PushNewVal(name);
  return true;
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
}

void CPathfinderMgr::Update() {
  const tstring old_name = _walk_tilelayer_name.getCurVal(false);
  const tstring new_name = _walk_tilelayer_name.getCurVal();
  if (new_name != old_name && !new_name.empty() && !setWalkArea(new_name))
    TECORE_REPORT_FAILED("setWalkArea(_walk_tilelayer_name_new)");
  if (!CObjHelper::RefreshObjRefByName(_walkarea_ref_obj, new_name) && !new_name.empty())
    _walk_tilelayer_name.getCurValToModify().clear();
}

std::optional<CoreMath::Vector2<int>> CPathfinderMgr::GetTilePixelPosition(int x, int y) {
  if (!_walkarea_ref_obj) {
    LogOrConsole(0, "attempting to get pixel info from walkarea, without walkarea object");
    return std::nullopt;
  }
  const auto px =
      static_cast<int>(static_cast<float>(x * _walk_tile_width) + static_cast<float>(_walk_tile_width) * 0.5f);
  const auto py =
      static_cast<int>(static_cast<float>(y * _walk_tile_height) + static_cast<float>(_walk_tile_height) * 0.5f);
  return CoreMath::Vector2<int>{px, py};
}

std::optional<CoreMath::Vector3> CPathfinderMgr::GetTileWorldPosition(int x, int y) {
  const std::optional<CoreMath::Vector2<int>> pixel = GetTilePixelPosition(x, y);
  if (!pixel) return std::nullopt;
  CTransform* transform = _walkarea_ref_obj->GetAbstractState().FindComponent<CTransform>();
  if (!transform) return std::nullopt;
  const glm::vec4 p =
      transform->GetTransformWorld() * glm::vec4(static_cast<float>(pixel->x), static_cast<float>(pixel->y), 0, 1);
  return CoreMath::Vector3{p.x / p.w, p.y / p.w, p.z / p.w};
}

}  // namespace qor
