// Where a tile object stands for the collider manager: its current tile and the way it faces, read from the
// object's tile configuration. Used by tile-collider detection and the face checks.
#pragma once

#include <cstdint>
#include <optional>

#include "90.Utility/Math/Vector.h"

namespace qor {

class NState_Abstract;

struct TilePlacement {
  CoreMath::Vector2<int32_t> tile{0, 0};
  // TileDirection values; 0 faces nowhere.
  int32_t direction = 0;
};

// Empty for a state that holds no tile configuration.
std::optional<TilePlacement> TilePlacementOf(const NState_Abstract& state);

}  // namespace qor
