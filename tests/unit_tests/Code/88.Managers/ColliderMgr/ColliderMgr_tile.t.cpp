// A tile object's place for the collider manager comes from its tile configuration; other objects stand on no tile.
#include "88.Managers/ColliderMgr/ColliderMgr_tile.h"

#include <gtest/gtest.h>

#include "80.Obj/00/StateObj.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"

namespace {

TEST(TilePlacementTest, ReadFromTheTileConfiguration) {
  qor::NState_Abstract plain;
  EXPECT_FALSE(qor::TilePlacementOf(plain));

  qor::NState_Abstract walker;
  qor::CTileConfiguration& tile = walker.AddComponent<qor::CTileConfiguration>();
  tile.SetCurrentTileXY({3, 7});
  tile.direction = qor::kTileDirectionUp;
  const auto placement = qor::TilePlacementOf(walker);
  ASSERT_TRUE(placement);
  EXPECT_EQ(placement->tile, (CoreMath::Vector2<int32_t>{3, 7}));
  EXPECT_EQ(placement->direction, qor::kTileDirectionUp);
}

}  // namespace
