// The tile configuration's recorded scenario (suite TileConfigurationTest) and checks of its save node, the end of
// a tile move and the command run after it.
#include "81.Components/TileConfiguration/TileConfiguration.h"

#include <gtest/gtest.h>

#include <memory>
#include <pugixml.hpp>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Empty/Empty.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using CoreMath::Vector2;
using qor::CTileConfiguration;
using qor::VNVar;
using qor::VNVarRange;

std::unique_ptr<CTileConfiguration> RoundTrip(const CTileConfiguration& config) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  config.SaveToData(root);
  return CTileConfiguration::CreateFromData(root.first_child());
}

// ---- The recorded scenario ----

TEST(TileConfigurationTest, Basic) {
  const CTileConfiguration config;
  const std::unique_ptr<CTileConfiguration> loaded = RoundTrip(config);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(*loaded == config);
}

// ---- Save node ----

// Every field comes back, the route in its order; a route entry of another name, or another element, reads as
// nothing.
TEST(TileConfigurationSaveTest, EveryFieldAndTheRouteOrderComeBack) {
  CTileConfiguration config;
  config.destination_route = {{3, 1}, {4, 1}, {5, 1}};
  config.direction = qor::kTileDirectionUp;
  config.offset_from_tile_center = {-2, 7};
  config.current_tile_x_y = {3, 1};
  config.command_after_movement = L"temp_globalvar 歩 += 1";
  const std::unique_ptr<CTileConfiguration> loaded = RoundTrip(config);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(*loaded == config);
  EXPECT_EQ(loaded->destination_route.front(), (Vector2<int>{3, 1}));
  EXPECT_EQ(loaded->destination_route.back(), (Vector2<int>{5, 1}));

  CTileConfiguration reordered = config;
  std::swap(reordered.destination_route[0], reordered.destination_route[2]);
  EXPECT_FALSE(reordered == config);

  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  config.SaveToData(root);
  root.first_child().child("destination_route").append_child("step").append_attribute("x").set_value(1);
  EXPECT_FALSE(CTileConfiguration::CreateFromData(root.first_child()));
  EXPECT_FALSE(CTileConfiguration::CreateFromData(root.append_child("CTransform")));
}

// ---- The end of a tile move ----

class TileMoveEndTest : public ObjCreationFixture {
 protected:
  static double Number(const tstring& name) {
    return qor::CVarParserMgr::GetInstance().getVariableValue(name, false)->number;
  }
};

// With a route the last tile becomes current and the route empties; without one the tile stays. A stored command
// runs once per finished move and stays stored; an empty one runs nothing.
TEST_F(TileMoveEndTest, RouteEndBecomesTheTileAndTheCommandRunsEachTime) {
  qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[L"moved"] = VNVar(0.0f, VNVarRange::TEMP_GLOBAL);
  std::shared_ptr<qor::NEmpty> walker = qor::NEmpty::Create(L"walker");
  CTileConfiguration& config = walker->ChangeStateInPlace().AddComponent<CTileConfiguration>();

  config.FinishTileMove();
  EXPECT_EQ(config.current_tile_x_y, (Vector2<int>{0, 0}));
  EXPECT_EQ(Number(L"moved"), 0) << "no command";

  config.destination_route = {{1, 0}, {2, 0}};
  config.command_after_movement = L"temp_globalvar moved += 1";
  config.FinishTileMove();
  EXPECT_EQ(config.current_tile_x_y, (Vector2<int>{2, 0}));
  EXPECT_TRUE(config.destination_route.empty());
  EXPECT_EQ(Number(L"moved"), 1);

  config.FinishTileMove();
  EXPECT_EQ(config.current_tile_x_y, (Vector2<int>{2, 0}));
  EXPECT_EQ(Number(L"moved"), 2) << "the command stays stored";
  EXPECT_EQ(config.command_after_movement, L"temp_globalvar moved += 1");

  // Without an owner nothing runs.
  CTileConfiguration loose;
  loose.command_after_movement = L"temp_globalvar moved += 1";
  loose.ExecuteCommandAfterMovement();
  EXPECT_EQ(Number(L"moved"), 2);
}

}  // namespace
