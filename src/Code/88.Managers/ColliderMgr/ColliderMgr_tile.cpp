// TilePlacementOf: a tile object's tile and facing for the collider manager.
#include "88.Managers/ColliderMgr/ColliderMgr_tile.h"

#include "80.Obj/00/StateObj.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"

namespace qor {

std::optional<TilePlacement> TilePlacementOf(const NState_Abstract& state) {
  const CTileConfiguration* tile = state.FindComponent<CTileConfiguration>();
  if (!tile) return std::nullopt;
  return TilePlacement{tile->GetCurrentTileXY(), tile->direction};
}

}  // namespace qor
