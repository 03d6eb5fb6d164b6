// CTileConfiguration: what makes an object a tile walker on the walk area: the tile it stands on, the way it faces,
// the tiles of the walk under way, its pixel offset from a tile's centre and the command run when a walk ends.
// Held by tile sprites and tile characters; filled by the path finder, the tile commands and the tile moves.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "81.Components/Component.h"
#include "88.Managers/ParserMgr/ParserBinding.h"
#include "90.Utility/Math/Vector.h"
#include "Common.h"

namespace qor {

// The facing direction: 0 none, 1 left, 2 right, 3 up, 4 down.
enum TileDirection : int32_t {
  kTileDirectionNone = 0,
  kTileDirectionLeft = 1,
  kTileDirectionRight = 2,
  kTileDirectionUp = 3,
  kTileDirectionDown = 4,
};

class CTileConfiguration final : public CComponent {
 public:
  // Notes that a tile walker's component was made (see AnyMade).
  CTileConfiguration();
  CTileConfiguration(const CTileConfiguration&) = default;
  CTileConfiguration& operator=(const CTileConfiguration&) = default;
  // True once any was made in this process: until then no object is a tile walker. Any thread.
  static bool AnyMade();
  // For the checks of the frame checking mode only: as though none (or one) was made.
  static void SetAnyMadeForCheck(bool made);

  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CTileConfiguration>(*this); }
  void SaveToData(pugi::xml_node components) const override;
  // Null (a failed check) for another element or a route entry not named "node".
  static std::unique_ptr<CTileConfiguration> CreateFromData(pugi::xml_node component_node);
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CTileConfiguration>(); }

  const CoreMath::Vector2<int>& GetCurrentTileXY() const { return current_tile_x_y; }
  void SetCurrentTileXY(const CoreMath::Vector2<int>& tile) { current_tile_x_y = tile; }
  // Runs `command_after_movement` for the owner object and its script, when there is one; the command stays stored.
  void ExecuteCommandAfterMovement();
  // The end of a tile move: the route's last tile becomes the current one and the route empties, then the command
  // after movement runs.
  void FinishTileMove();
  // A walk enters `tile`: it becomes the current tile and is kept in `tiles_passed` for the rest of the frame, so
  // that the tile colliders on every tile passed in one frame are met.
  void EnterTile(const CoreMath::Vector2<int>& tile);

  friend bool operator==(const CTileConfiguration& a, const CTileConfiguration& b) {
    return a.destination_route == b.destination_route && a.direction == b.direction &&
           a.offset_from_tile_center == b.offset_from_tile_center && a.current_tile_x_y == b.current_tile_x_y &&
           a.command_after_movement == b.command_after_movement &&
           a.command_after_movement_bound == b.command_after_movement_bound;
  }

  std::deque<CoreMath::Vector2<int>> destination_route;
  int32_t direction = kTileDirectionNone;
  CoreMath::Vector2<int> offset_from_tile_center{0, 0};
  CoreMath::Vector2<int> current_tile_x_y{0, 0};
  tstring command_after_movement;
  // The script that started the walk: the command after movement runs for it (the main script once it has ended).
  ParserBinding command_after_movement_bound;
  // The tiles entered during the collider manager's frame `tiles_passed_frame`; not saved, not compared.
  std::vector<CoreMath::Vector2<int>> tiles_passed;
  uint64_t tiles_passed_frame = 0;
};

}  // namespace qor
