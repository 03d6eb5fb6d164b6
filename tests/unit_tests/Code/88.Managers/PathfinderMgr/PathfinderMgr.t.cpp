// Checks of the tile walk area's own questions: which tiles lie on the walk layer at each of its four edges (a tile
// past an edge never stands for one of the next or the last row), straight routes that turn at a blocked or
// occupied corner, and tile walks by a relative count that would run past an edge, near or far.
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace qor;
using Tile = CPathfinderMgr::Tile;
using Route = CPathfinderMgr::Route;

class PathfinderMgrTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    CoreHelper::CoreVars().gameplaymode = true;
  }
  static CommandResult Run(const tstring& line) {
    return ParseHandler::ParseScriptLine(line, 1, CommandResult::success);
  }
  static CPathfinderMgr& Pathfinder() { return CPathfinderMgr::GetInstance(); }
  // The map of that file under that name, its layer of that name the walk area.
  static void MakeWalkArea(const tstring& map, const tstring& file, const tstring& layer) {
    ASSERT_EQ(Run(L"tilemap " + map + L" /test_data/walkmaps/" + file + L" 0 0 0 1"), CommandResult::success);
    ASSERT_EQ(Run(L"walkArea " + map + L"_" + layer), CommandResult::success);
    ASSERT_TRUE(Pathfinder().HasWalkAreaObj());
  }
  static Tile TileOf(const tstring& name) {
    return CObjHelper::getObjWithName(name)->GetAbstractState().GetComponent<CTileConfiguration>().current_tile_x_y;
  }
  static void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(50);
      CoreMgr::GetInstance().Update();
      CoreMgr::GetInstance().RunEventFunctions();
    }
  }
};

// wide.json's walk layer fills all 4 x 3 cells: every tile inside is walkable, and no tile one step past any of the
// four edges is, in every row and every column. Past the right edge the cell index would name the first tile of the
// next row, past the left edge the last tile of the row before: both would be walkable if taken for them.
TEST_F(PathfinderMgrTest, EveryTileInsideTheLayerIsWalkableAndNoneOneStepPastAnEdge) {
  MakeWalkArea(L"wide", L"wide.json", L"walk");
  const int width = Pathfinder().GetWalkTilesX();
  const int height = Pathfinder().GetWalkTilesY();
  ASSERT_EQ(width, 4);
  ASSERT_EQ(height, 3);
  for (int y = -1; y <= height; ++y)
    for (int x = -1; x <= width; ++x) {
      const bool inside = x >= 0 && y >= 0 && x < width && y < height;
      EXPECT_EQ(Pathfinder().IsWalkableTile({x, y}), inside) << "tile (" << x << ", " << y << ")";
    }
  // Far outside, where the cell index leaves the range of the layer's cells or of a number.
  for (const Tile far : {Tile{2147483647, 0}, Tile{-2147483647, 1}, Tile{0, 2147483647}, Tile{1, -2147483647}})
    EXPECT_FALSE(Pathfinder().IsWalkableTile(far)) << far.x << ", " << far.y;
}

// field.json (10 x 6): walls at (5, 1) and (4..9, 3). A route goes along its row first, then down or up its column;
// a wall or a walker on the corner where it turns blocks the whole route.
TEST_F(PathfinderMgrTest, ARouteThatTurnsAtABlockedCornerIsNoRoute) {
  MakeWalkArea(L"field", L"field.json", L"walk");
  struct Case {
    const char* what;
    Tile from;
    Tile to;
    Route route;
  };
  const Case cases[] = {
      {"turns down at an open corner", {2, 0}, {4, 2}, {{2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}}},
      {"turns up at an open corner", {0, 2}, {2, 0}, {{0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}}},
      {"its column passes the wall at (5, 1)", {3, 0}, {5, 2}, {}},
      {"its corner is the wall at (5, 1)", {3, 1}, {5, 2}, {}},
      {"ends on the wall row beyond the corner", {0, 2}, {6, 4}, {}},
      {"to the last column and row",
       {0, 5},
       {9, 5},
       {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}}},
      {"the top right corner from below the wall", {9, 2}, {9, 0}, {{9, 2}, {9, 1}, {9, 0}}},
      {"one past the right edge of the last row", {9, 5}, {10, 5}, {}},
      {"one past the top edge of the last column", {9, 0}, {9, -1}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pathfinder().GetStraightRoute(c.from, c.to), c.route) << c.what;

  // A tile sprite on the corner (4, 0) blocks a route that turns there, and not one that stops before it.
  ASSERT_EQ(Run(L"walkAreaCG rock /test_data/texture_5_r.png 4 0 1 0 0"), CommandResult::success);
  ASSERT_TRUE(Pathfinder().HasWalkAreaObj());
  EXPECT_TRUE(Pathfinder().IsOccupiedTile({4, 0}));
  EXPECT_EQ(Pathfinder().GetStraightRoute({2, 0}, {4, 2}), Route{});
  EXPECT_EQ(Pathfinder().GetStraightRoute({2, 0}, {3, 0}), (Route{{2, 0}, {3, 0}}));
}

// A tile character told to walk a relative count that would take it past an edge, by one tile or by the largest
// count a number token holds, stays on its tile and runs its arrival command; a count that stays on the map walks it
// there.
TEST_F(PathfinderMgrTest, AWalkByACountPastAnEdgeStaysOnItsTile) {
  MakeWalkArea(L"wide", L"wide.json", L"walk");
  ASSERT_EQ(Run(L"walkAreaTileChar hero /test_data/sheet_lam.png 32 48 3 1 1 0 0 down"), CommandResult::success);
  ASSERT_EQ(TileOf(L"hero"), (Tile{3, 1}));
  struct Case {
    const wchar_t* line;
    Tile stays;
  };
  const Case stays[] = {
      {L"tileMoveX2 hero 1 100 \"\" \"var arrived = 1\"", {3, 1}},
      {L"tileMoveX2 hero 99999999 100 \"\" \"var arrived = 2\"", {3, 1}},
      {L"tileMoveY2 hero 2 100 \"\" \"var arrived = 3\"", {3, 1}},
      {L"tileMoveY2 hero 99999999 100 \"\" \"var arrived = 4\"", {3, 1}},
      {L"tileMoveX2 hero -4 100 \"\" \"var arrived = 5\"", {3, 1}},
      {L"tileMoveX2 hero -99999999 100 \"\" \"var arrived = 6\"", {3, 1}},
      {L"tileMoveY2 hero -99999999 100 \"\" \"var arrived = 7\"", {3, 1}},
  };
  int arrived = 0;
  for (const Case& c : stays) {
    ++arrived;
    EXPECT_EQ(Run(c.line), CommandResult::success) << c.line;
    Frames(2);
    EXPECT_EQ(TileOf(L"hero"), c.stays) << c.line;
    const std::shared_ptr<Calc::Token> value = CVarParserMgr::GetInstance().getVariableValue(L"arrived", false);
    ASSERT_TRUE(value && value->IsNumber()) << c.line;
    EXPECT_EQ(value->GetNumber(), arrived) << c.line << ": the arrival command runs at once";
  }
  EXPECT_EQ(Run(L"tileMoveX2 hero -3 100"), CommandResult::success);
  Frames(20);
  EXPECT_EQ(TileOf(L"hero"), (Tile{0, 1}));
}

}  // namespace
