// TilePlacementOf: a tile object's tile and facing for the collider manager.
#include "88.Managers/ColliderMgr/ColliderMgr_tile.h"

#include "80.Obj/00/StateObj.h"

namespace qor {

// TODO(tile configuration): read CTileConfiguration's current tile and direction once the component exists;
// until then no object stands on a tile, so tile colliders end detection with their failed check and face
// checks find no tile objects.
std::optional<TilePlacement> TilePlacementOf(NState_Abstract& state) {
  (void)state;
  return std::nullopt;
}

}  // namespace qor
