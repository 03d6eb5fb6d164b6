// Checks of the map commands on the walk maps of the check data: tile maps on screen, the walk area, tile sprites and
// tile characters placed on it, walk speeds, straight routes around walls and walkers, tile moves walked frame by frame
// into a door's tile collider, the facing commands, the tile collider commands, a walk saved and loaded half way, and
// walkers read back as pixels on a walk layer drawn with an offset.
#include "87.CmdHandlers/CmdHandlerMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Collider/Collider.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "Code/88.Managers/ResourceMgrs/TextureMgr/ImageFiles.h"
#include "Utilities/88.ManagersOverride/ColliderMgr/ColliderMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

namespace {

using namespace qor;
using Tile = CPathfinderMgr::Tile;
using Route = CPathfinderMgr::Route;

// field.json: 10 x 6 tiles of 16 pixels; walls at (5, 1) and (4..9, 3).
constexpr const wchar_t* kFieldMap = L"tilemap field /test_data/walkmaps/field.json 0 0 0 1";
constexpr const wchar_t* kSheet = L"/test_data/sheet_lam.png";  // 128 x 384: frames of 32 x 48

class CmdHandlerMapTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    CoreHelper::CoreVars().gameplaymode = true;
  }
  static CommandResult Run(const tstring& line) {
    return ParseHandler::ParseScriptLine(line, 1, CommandResult::success);
  }
  static CPathfinderMgr& Pathfinder() { return CPathfinderMgr::GetInstance(); }
  static qortests::CColliderMgr& Colliders() {
    return static_cast<qortests::CColliderMgr&>(CColliderMgr::GetInstance());
  }
  static std::shared_ptr<NObj> Obj(const tstring& name) { return CObjHelper::getObjWithName(name); }
  static CTileConfiguration& Config(const tstring& name) {
    return Obj(name)->ChangeAbstractStateInPlace().GetComponent<CTileConfiguration>();
  }
  static CoreMath::Vector2<float> PositionOf(const tstring& name) {
    return Obj(name)->GetAbstractState().GetComponent<CTransform>().GetPositionXY();
  }
  static const std::vector<TweenInfo>& TweensOf(const tstring& name) {
    return Obj(name)->GetAbstractState().GetComponent<CTweenCtrl>().GetTweens();
  }
  // A script variable's number; -1 when it is not set or no number.
  static double Var(const tstring& name) {
    const std::shared_ptr<Calc::Token> value = CVarParserMgr::GetInstance().getVariableValue(name, false);
    return value && value->IsNumber() ? value->GetNumber() : -1;
  }
  // The field map with its walk layer as the walk area.
  static void MakeField() {
    ASSERT_EQ(Run(kFieldMap), CommandResult::success);
    ASSERT_EQ(Run(L"walkArea field_walk"), CommandResult::success);
  }
  // One frame of the given length: objects and tweens, the collision passes, then the queued commands.
  static void Frame(float ms) {
    static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms);
    CoreMgr::GetInstance().Update();
    Colliders().Update_Fixed();
    CoreMgr::GetInstance().RunEventFunctions();
  }
  static void Walk(float total_ms, float step_ms = 10) {
    for (float passed = 0; passed < total_ms - 1e-3f; passed += step_ms) Frame(step_ms);
  }
};

// A tile walker drawn after one of a lower row is reported once, when the pair falls out of order, however many
// frames are then updated and drawn (signed first, drawn, checked); back in order nothing is reported, out of order
// again once more.
TEST_F(CmdHandlerMapTest, AWalkerDrawnBeforeOneOfALowerRowIsReportedOnce) {
  MakeField();
  // Layer 1 at row 4, layer 2 at row 1: the second is drawn last though it stands higher up.
  ASSERT_EQ(Run(L"walkAreaTileChar low " + tstring(kSheet) + L" 32 48 1 4 1 0 0 down"), CommandResult::success);
  ASSERT_EQ(Run(L"walkAreaTileChar high " + tstring(kSheet) + L" 32 48 2 1 2 0 0 down"), CommandResult::success);
  CCameraMgr::GetInstance().SetViewportSize({64, 64});
  CRenderMgr& renderer = CRenderMgr::GetInstance();
  ASSERT_TRUE(renderer.Init(64, 64));
  struct FrameModes {
    bool skipping = CRenderMgr::skip_unchanged_frames;
    bool checking = CRenderMgr::check_unchanged_frames;
    ~FrameModes() {
      CRenderMgr::skip_unchanged_frames = skipping;
      CRenderMgr::check_unchanged_frames = checking;
    }
  } const restore;
  CRenderMgr::skip_unchanged_frames = true;
  auto frames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      CRenderMgr::check_unchanged_frames = i % 2 == 1;
      CCameraMgr::GetInstance().RecalculateMatrices();
      renderer.UpdateFrameObjects();
      renderer.Render();
    }
  };
  auto reports = [](const std::string& logged) {
    int count = 0;
    for (size_t at = logged.find("previous_y: "); at != std::string::npos; at = logged.find("previous_y: ", at + 1))
      ++count;
    return count;
  };
  const std::string line = "previous_y: 4 > new_y: 1. violator: high. previous: low";
  corvane_test::ConsoleLog log;
  frames(6);
  std::string logged = log.Take();
  EXPECT_EQ(reports(logged), 1) << logged;
  EXPECT_NE(logged.find(line), std::string::npos) << logged;
  Config(L"high").SetCurrentTileXY({2, 5});
  frames(4);
  logged = log.Take();
  EXPECT_EQ(reports(logged), 0) << logged;
  Config(L"high").SetCurrentTileXY({2, 1});
  frames(4);
  logged = log.Take();
  EXPECT_EQ(reports(logged), 1) << logged;
  EXPECT_NE(logged.find(line), std::string::npos) << logged;
}

// The frame's objects are searched for tile walkers only once a walker's component was ever made; the frame
// checking mode searches all the same and reports a walker found (here with the record of one made forgotten).
TEST_F(CmdHandlerMapTest, TheFrameSearchesForWalkersOnceOneWasMadeAndTheCheckSearchesAlways) {
  MakeField();
  ASSERT_EQ(Run(L"walkAreaTileChar low " + tstring(kSheet) + L" 32 48 1 4 1 0 0 down"), CommandResult::success);
  ASSERT_EQ(Run(L"walkAreaTileChar high " + tstring(kSheet) + L" 32 48 2 1 2 0 0 down"), CommandResult::success);
  EXPECT_TRUE(CTileConfiguration::AnyMade());
  CCameraMgr::GetInstance().SetViewportSize({64, 64});
  CRenderMgr& renderer = CRenderMgr::GetInstance();
  ASSERT_TRUE(renderer.Init(64, 64));
  struct Restore {
    bool checking = CRenderMgr::check_unchanged_frames;
    std::function<void(const std::string&)> report = CRenderMgr::report_frame_difference;
    ~Restore() {
      CRenderMgr::check_unchanged_frames = checking;
      CRenderMgr::report_frame_difference = report;
      CTileConfiguration::SetAnyMadeForCheck(true);
    }
  } const restore;
  std::vector<std::string> reports;
  CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  const std::string line = "previous_y: 4 > new_y: 1. violator: high. previous: low";
  corvane_test::ConsoleLog log;
  CTileConfiguration::SetAnyMadeForCheck(false);
  for (const bool check : {false, true}) {
    CRenderMgr::check_unchanged_frames = check;
    renderer.UpdateFrameObjects();
    const std::string logged = log.Take();
    EXPECT_EQ(logged.find(line) != std::string::npos, check) << logged;
    ASSERT_EQ(reports.size(), check ? 1u : 0u);
  }
  EXPECT_EQ(reports[0],
            "frame check: the frame's objects were not searched for tile walkers as none was ever made, but searched 2 "
            "were found");
}

// The tile map objects and the walk area they give.
TEST_F(CmdHandlerMapTest, TileMapsAndTheWalkArea) {
  EXPECT_EQ(Run(L"tilemap map /test_data/map_empty.json 0 0 0 1"), CommandResult::success);
  EXPECT_TRUE(Obj(L"map_walk_layer"));
  EXPECT_EQ(Run(L"tilemap0 tiles /test_data/map_with_tileset.json 10 20 2 1 unused"), CommandResult::success);
  EXPECT_EQ(Obj(L"tiles")->GetAbstractState().GetComponent<CColour>().GetColour().a, 0);
  EXPECT_EQ(Obj(L"tiles")->GetAbstractState().GetComponent<CTransform>().GetPositionXY(),
            (CoreMath::Vector2<float>{10, 20}));
  EXPECT_EQ(Run(L"tilemap bad /test_data/map_empty.json x 0 0 1"), CommandResult::failure_invalid_tokens);
  EXPECT_EQ(Run(L"tilemap gone /test_data/walkmaps/none.json 0 0 0 1"), CommandResult::failure_no_error);
  EXPECT_EQ(Run(L"empty taken 0 0 0"), CommandResult::success);
  EXPECT_EQ(Run(L"tilemap taken /test_data/map_empty.json 0 0 0 1"), CommandResult::failure_error_handled);

  EXPECT_FALSE(Pathfinder().HasWalkAreaObj());
  {
    corvane_test::ConsoleLog log;
    EXPECT_EQ(Run(L"walkArea taken"), CommandResult::failure_error_handled);
    EXPECT_TRUE(log.Took("could not find obj: taken that can be a walkable area (tile layer)"));
  }
  EXPECT_FALSE(Pathfinder().HasWalkAreaObj());
  MakeField();
  ASSERT_TRUE(Pathfinder().HasWalkAreaObj());
  EXPECT_EQ(Pathfinder().GetWalkAreaObj(), Obj(L"field_walk").get());
  EXPECT_EQ(Pathfinder().GetWalkTilesX(), 10);
  EXPECT_EQ(Pathfinder().GetWalkTilesY(), 6);
  EXPECT_EQ(Pathfinder().GetWalkTileWidth(), 16);
  EXPECT_TRUE(Pathfinder().IsWalkableTile({4, 1}));
  EXPECT_FALSE(Pathfinder().IsWalkableTile({5, 1}));
  EXPECT_EQ(Pathfinder().GetTilePixelPosition(0, 0), (CoreMath::Vector2<int>{8, 8}));
  EXPECT_EQ(Pathfinder().GetTilePixelPosition(1, 2), (CoreMath::Vector2<int>{24, 40}));
  {
    corvane_test::ConsoleLog log;
    EXPECT_EQ(Run(L"walkArea taken"), CommandResult::failure_error_handled);
    EXPECT_EQ(Pathfinder().GetWalkAreaObj(), Obj(L"field_walk").get()) << "a refused walk area changes nothing";
  }

  // 32 x 16 pixel tiles: centres at half a tile, truncated.
  ASSERT_EQ(Run(L"tilemap wide /test_data/walkmaps/wide.json 0 0 0 1"), CommandResult::success);
  ASSERT_EQ(Run(L"walkArea wide_walk"), CommandResult::success);
  EXPECT_EQ(Pathfinder().GetTilePixelPosition(3, 2), (CoreMath::Vector2<int>{112, 40}));

  // The map going takes the walk area with it.
  Obj(L"wide")->Destroy();
  Frame(0);
  EXPECT_FALSE(Pathfinder().HasWalkAreaObj());
  {
    corvane_test::ConsoleLog log;
    EXPECT_FALSE(Pathfinder().GetTilePixelPosition(0, 0));
    EXPECT_TRUE(log.Took("attempting to get pixel info from walkarea, without walkarea object"));
    EXPECT_EQ(Run(L"tileMoveX hero 3"), CommandResult::failure_error_handled);
    EXPECT_TRUE(log.Took("walk area does not exist"));
  }
}

TEST_F(CmdHandlerMapTest, StraightRoutes) {
  MakeField();
  struct Case {
    const char* what;
    Tile from;
    Tile to;
    Route route;
  };
  const Case cases[] = {
      {"open field", {2, 5}, {6, 5}, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
      {"open field, backwards", {6, 5}, {2, 5}, {{6, 5}, {5, 5}, {4, 5}, {3, 5}, {2, 5}}},
      {"down a column", {1, 0}, {1, 3}, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
      {"wall in the way", {2, 1}, {8, 1}, {}},
      {"wall in the way of a column", {6, 0}, {6, 5}, {}},
      {"unreachable tile", {3, 3}, {4, 3}, {}},
      {"past the right edge", {0, 0}, {10, 0}, {}},
      {"past the left edge", {3, 0}, {-1, 0}, {}},
      {"past the bottom", {0, 4}, {0, 6}, {}},
      {"start equals goal", {4, 2}, {4, 2}, {{4, 2}}},
      {"start equals goal on a wall", {5, 1}, {5, 1}, {{5, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pathfinder().GetStraightRoute(c.from, c.to), c.route) << c.what;

  // A tile sprite on the way blocks the whole route, not just its end.
  ASSERT_EQ(Run(L"walkAreaCG rock /test_data/texture_5_r.png 4 5 1 0 0"), CommandResult::success);
  ASSERT_TRUE(Pathfinder().HasWalkAreaObj());
  EXPECT_TRUE(Pathfinder().IsOccupiedTile({4, 5}));
  EXPECT_EQ(Pathfinder().GetStraightRoute({2, 5}, {6, 5}), Route{});
  EXPECT_EQ(Pathfinder().GetStraightRoute({2, 5}, {3, 5}), (Route{{2, 5}, {3, 5}}));

  // A layer without a single tile gives no route of a tile or more.
  ASSERT_EQ(Run(L"tilemap map /test_data/map_empty.json 0 0 0 1"), CommandResult::success);
  ASSERT_EQ(Run(L"walkArea map_walk_layer"), CommandResult::success);
  EXPECT_EQ(Pathfinder().GetStraightRoute({0, 0}, {1, 0}), Route{});
  EXPECT_EQ(Pathfinder().GetStraightRoute({0, 0}, {0, 0}), (Route{{0, 0}}));
}

TEST_F(CmdHandlerMapTest, TileSpritesAndCharactersStandOnTheirTiles) {
  {
    corvane_test::ConsoleLog log;
    EXPECT_EQ(Run(L"walkAreaCG rock /test_data/texture_5_r.png 1 1 1 0 0"), CommandResult::failure_error_handled);
    EXPECT_TRUE(log.Took("walk area does not exist"));
  }
  MakeField();
  EXPECT_EQ(Run(L"walkAreaCG rock /test_data/texture_5_r.png x 1 1 0 0"), CommandResult::failure_invalid_tokens);
  EXPECT_NE(Run(L"walkAreaCG rock /test_data/texture_5_r.png 1 1 1 0 0 extra"), CommandResult::success);
  EXPECT_FALSE(Obj(L"rock"));
  ASSERT_EQ(Run(L"walkAreaCG0 rock /test_data/texture_5_r.png 2 1 3 4 -2"), CommandResult::success);
  NObj& rock = *Obj(L"rock");
  EXPECT_EQ(rock.GetAbstractState().GetComponent<CNode>().GetParent(), Obj(L"field_walk").get());
  EXPECT_EQ(Config(L"rock").current_tile_x_y, (Tile{2, 1}));
  const CoreMath::Vector2<int> size =
      rock.GetAbstractState().GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo().render_size;
  EXPECT_EQ(PositionOf(L"rock"), (CoreMath::Vector2<float>{40.0f - size.x * 0.5f + 4, 24.0f - size.y * 0.5f - 2}));
  EXPECT_EQ(rock.GetAbstractState().GetComponent<CColour>().GetColour().a, 0);
  EXPECT_FLOAT_EQ(rock.GetAbstractState().GetComponent<CTransform>().getQorR(), 3);

  // The edge case of the map: tile 1 2, facing down, a tile collider of its own group.
  ASSERT_EQ(Run(L"walkAreaTileChar tilea " + tstring(kSheet) + L" 32 48 1 2 1 0 0 down"), CommandResult::success);
  EXPECT_EQ(Config(L"tilea").current_tile_x_y, (Tile{1, 2}));
  EXPECT_EQ(Config(L"tilea").direction, kTileDirectionDown);
  const CCollider* collider = Obj(L"tilea")->GetAbstractState().FindComponent<CCollider>();
  ASSERT_TRUE(collider);
  EXPECT_EQ(collider->GetData().group_id, static_cast<uint32_t>(Colliders().GetCollisionGroupId(L"tilea")));
  EXPECT_EQ(collider->GetData().shape, ColliderType::rect_tile);
  EXPECT_EQ(collider->GetData().size, (CoreMath::Vector2<int32_t>{16, 16}));
  ASSERT_EQ(Run(L"colliderTile probe 1 2"), CommandResult::success);
  ASSERT_EQ(Run(L"onCollisionStart tilea probe \"met {} {}\""), CommandResult::success);
  Frame(0);
  EXPECT_EQ(Colliders()._collision_cmds, std::vector<tstring>{L"met \"tilea\" \"probe\""});

  // A group word before the sheet moves every later word one on; the facing word is optional.
  ASSERT_EQ(Run(L"walkAreaTileChar tileb heroes " + tstring(kSheet) + L" 32 48 3 0 1 2 -3"), CommandResult::success);
  EXPECT_EQ(Config(L"tileb").current_tile_x_y, (Tile{3, 0}));
  EXPECT_EQ(Config(L"tileb").direction, kTileDirectionRight);
  EXPECT_EQ(Config(L"tileb").offset_from_tile_center, (CoreMath::Vector2<int>{2, -3}));
  EXPECT_EQ(Obj(L"tileb")->GetAbstractState().GetComponent<CCollider>().GetData().group_id,
            static_cast<uint32_t>(Colliders().GetCollisionGroupId(L"heroes")));
  EXPECT_EQ(Obj(L"tileb")->GetAbstractState().GetComponent<CCollider>().GetData().rect_offset,
            (CoreMath::Vector2<int32_t>{-2, 3}));
  EXPECT_EQ(Run(L"walkAreaTileChar tilec heroes " + tstring(kSheet) + L" 32 48 x 0 1 0 0"),
            CommandResult::failure_invalid_tokens);
  EXPECT_EQ(Run(L"walkAreaCG tilea /test_data/texture_5_r.png 1 1 1 0 0"), CommandResult::failure_error_handled)
      << "the name belongs to a tile character";
  // Tiles far off the map are placed without overflow: tile sprites and colliders may stand outside it.
  ASSERT_EQ(Run(L"walkAreaCG far /test_data/texture_5_r.png 99999999 -99999999 1 0 0"), CommandResult::success);
  EXPECT_GT(PositionOf(L"far").x, 1.0e9f);
  EXPECT_LT(PositionOf(L"far").y, -1.0e9f);
  ASSERT_EQ(Run(L"colliderTile far_collider 99999999 -99999999"), CommandResult::success);
}

TEST_F(CmdHandlerMapTest, WalkSpeedsFacingAndSetState) {
  EXPECT_EQ(Run(L"defaultWalkSpeed 250"), CommandResult::success);
  EXPECT_FLOAT_EQ(CoreHelper::SysVars().default_walk_speed_ms_per_unit.getCurVal(), 250);
  for (const wchar_t* line : {L"defaultWalkSpeed 0", L"defaultWalkSpeed -5", L"defaultWalkSpeed fast"})
    EXPECT_EQ(Run(line), CommandResult::failure_invalid_tokens) << NHelper::ws2s(line);
  EXPECT_FLOAT_EQ(CoreHelper::SysVars().default_walk_speed_ms_per_unit.getCurVal(), 250);

  MakeField();
  ASSERT_EQ(Run(L"walkAreaTileChar hero " + tstring(kSheet) + L" 32 48 2 2 1 0 0 up"), CommandResult::success);
  ASSERT_EQ(Run(L"walkAreaCG sign /test_data/texture_5_r.png 4 2 1 0 0"), CommandResult::success);
  const auto speed = [] {
    return Obj(L"hero")
        ->GetAbstractState()
        .GetComponent<CSpriteAnimationCtrl>()
        .GetData()
        .frames_total_duration_ms_override;
  };
  EXPECT_EQ(speed(), 250);
  EXPECT_EQ(Run(L"walkSpeed hero 120.7"), CommandResult::success);
  EXPECT_EQ(speed(), 120);
  EXPECT_EQ(Run(L"walkSpeed hero 0"), CommandResult::failure_invalid_tokens);
  EXPECT_EQ(Run(L"walkSpeed hero -1"), CommandResult::failure_invalid_tokens);
  EXPECT_EQ(speed(), 120);
  {
    corvane_test::ConsoleLog log;
    EXPECT_EQ(Run(L"walkSpeed nobody 100"), CommandResult::failure_error_handled);
    EXPECT_TRUE(log.Took("target: nobody does not exist or is not a valid tilemap_cg or tilemap_char"));
  }

  struct Case {
    const wchar_t* line;
    int32_t direction;
  };
  const Case cases[] = {
      {L"direction hero left", kTileDirectionLeft}, {L"direction hero right", kTileDirectionRight},
      {L"direction hero up", kTileDirectionUp},     {L"direction hero sideways", kTileDirectionDown},
      {L"lookAt hero sign", kTileDirectionRight},   {L"direction sign, hero left", kTileDirectionLeft},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.line), CommandResult::success) << NHelper::ws2s(c.line);
    EXPECT_EQ(Config(L"hero").direction, c.direction) << NHelper::ws2s(c.line);
  }
  EXPECT_EQ(Config(L"sign").direction, kTileDirectionLeft);
  // Looking at tiles above, below, to the left and on its own tile.
  const struct {
    Tile sign;
    int32_t direction;
  } looks[] = {{{2, 0}, kTileDirectionUp},
               {{2, 5}, kTileDirectionDown},
               {{0, 5}, kTileDirectionLeft},
               {{2, 2}, kTileDirectionNone}};
  for (const auto& look : looks) {
    Config(L"sign").current_tile_x_y = look.sign;
    EXPECT_EQ(Run(L"lookAt hero sign"), CommandResult::success);
    EXPECT_EQ(Config(L"hero").direction, look.direction) << look.sign.x << "," << look.sign.y;
  }
  {
    corvane_test::ConsoleLog log;
    EXPECT_EQ(Run(L"lookAt hero field_walk"), CommandResult::failure_error_handled);
    EXPECT_TRUE(log.Took("target: field_walk does not exist, or is not a tilemap_cg || tilemap_char"));
  }
  EXPECT_EQ(Run(L"setState a b c"), CommandResult::success);
  EXPECT_NE(Run(L"setState a b"), CommandResult::success);
}

// Walking: a route's tiles become the walker's tile as it passes them, at the walk speed or the given speed.
TEST_F(CmdHandlerMapTest, TileCharacterWalksItsRouteAtTheSpeedSet) {
  MakeField();
  ASSERT_EQ(Run(L"walkAreaTileChar hero " + tstring(kSheet) + L" 32 48 1 0 1 0 0 down"), CommandResult::success);
  ASSERT_EQ(Run(L"walkSpeed hero 250"), CommandResult::success);
  const float start_x = PositionOf(L"hero").x;

  ASSERT_EQ(Run(L"tileMoveX hero 4 \"var started = 1\" \"var arrived = 1\""), CommandResult::success);
  EXPECT_EQ(Config(L"hero").direction, kTileDirectionRight);
  ASSERT_EQ(TweensOf(L"hero").size(), 1u);
  EXPECT_EQ(TweensOf(L"hero")[0].tweenType, TweenType::TileMoveX);
  EXPECT_DOUBLE_EQ(TweensOf(L"hero")[0].duration.time, 750) << "three tiles at 250 ms a tile";
  // The start tile leaves the route at the first step.
  EXPECT_EQ(Config(L"hero").destination_route, (Route{{2, 0}, {3, 0}, {4, 0}}));
  Frame(0);
  EXPECT_EQ(Var(L"started"), 1);

  Walk(400);
  EXPECT_EQ(Config(L"hero").current_tile_x_y, (Tile{2, 0})) << "a little over one and a half tiles";
  EXPECT_NE(Var(L"arrived"), 1);
  Walk(350);
  Frame(0);
  EXPECT_EQ(Config(L"hero").current_tile_x_y, (Tile{4, 0}));
  EXPECT_TRUE(Config(L"hero").destination_route.empty());
  EXPECT_FLOAT_EQ(PositionOf(L"hero").x, start_x + 48);
  EXPECT_EQ(Var(L"arrived"), 1);

  // Two tiles a second along the column: 16 pixels a tile, so 32 pixels a second.
  ASSERT_EQ(Run(L"tileMoveY2 hero 2 2ups"), CommandResult::success);
  EXPECT_EQ(TweensOf(L"hero")[0].duration.type, TweenInfo::DurationType::unit_per_sec);
  EXPECT_DOUBLE_EQ(TweensOf(L"hero")[0].duration.time, 32);
  EXPECT_EQ(Config(L"hero").direction, kTileDirectionDown);
  Walk(500);
  EXPECT_EQ(Config(L"hero").current_tile_x_y, (Tile{4, 1}));
  Walk(550);
  EXPECT_EQ(Config(L"hero").current_tile_x_y, (Tile{4, 2}));
}

TEST_F(CmdHandlerMapTest, TileMovesThatGoNowhere) {
  MakeField();
  ASSERT_EQ(Run(L"walkAreaTileChar hero " + tstring(kSheet) + L" 32 48 2 1 1 0 0 up"), CommandResult::success);
  ASSERT_EQ(Run(L"walkAreaCG rock /test_data/texture_5_r.png 2 4 1 0 0"), CommandResult::success);
  const CoreMath::Vector2<float> start = PositionOf(L"hero");

  EXPECT_EQ(Run(L"tileMoveX2 hero 0 \"var arrived = 1\""), CommandResult::success);
  EXPECT_TRUE(TweensOf(L"hero").empty());
  EXPECT_EQ(Config(L"hero").direction, kTileDirectionUp);
  EXPECT_EQ(Run(L"tileMoveX hero x"), CommandResult::failure_invalid_tokens);

  // Onto its own column: a walk of length 0 to its own tile, which arrives; the facing stays.
  EXPECT_EQ(Run(L"tileMoveX hero 2 \"\" \"var arrived = 0\""), CommandResult::success);
  Frame(10);
  EXPECT_EQ(Var(L"arrived"), 0);
  EXPECT_TRUE(TweensOf(L"hero").empty());
  EXPECT_TRUE(Config(L"hero").destination_route.empty());
  EXPECT_EQ(Config(L"hero").direction, kTileDirectionUp);
  EXPECT_EQ(PositionOf(L"hero"), start);

  // Behind the wall at (5, 1), and behind the rock at (2, 4): no walk, the arrival command at once, turned anyway.
  const struct {
    const wchar_t* line;
    int32_t direction;
  } blocked[] = {{L"tileMoveX hero 7 \"\" \"var arrived = 1\"", kTileDirectionRight},
                 {L"tileMoveY hero 5 \"\" \"var arrived = 2\"", kTileDirectionDown},
                 {L"tileMoveY hero -1 \"\" \"var arrived = 3\"", kTileDirectionUp}};
  double arrived = 1;
  for (const auto& c : blocked) {
    EXPECT_EQ(Run(c.line), CommandResult::success);
    Frame(0);
    EXPECT_EQ(Var(L"arrived"), arrived++) << NHelper::ws2s(c.line);
    EXPECT_EQ(Config(L"hero").current_tile_x_y, (Tile{2, 1}));
    EXPECT_EQ(Config(L"hero").direction, c.direction) << NHelper::ws2s(c.line);
  }
  EXPECT_EQ(PositionOf(L"hero"), start);

  // While it walks: a move on the other axis and a relative move on the same axis are ignored.
  ASSERT_EQ(Run(L"tileMoveX hero 0 200"), CommandResult::success);
  Frame(50);
  EXPECT_EQ(Run(L"tileMoveY hero 0 100"), CommandResult::success);
  EXPECT_EQ(Run(L"tileMoveX2 hero 3 100"), CommandResult::success);
  ASSERT_EQ(TweensOf(L"hero").size(), 1u);
  EXPECT_EQ(TweensOf(L"hero")[0].tweenType, TweenType::TileMoveX);
  EXPECT_EQ(Config(L"hero").destination_route.back(), (Tile{0, 1}));
  Walk(200);
  EXPECT_EQ(Config(L"hero").current_tile_x_y, (Tile{0, 1}));

  // No duration and no walk speed: the walker is left alone.
  Obj(L"hero")
      ->ChangeAbstractStateInPlace()
      .GetComponent<CSpriteAnimationCtrl>()
      .GetData()
      .frames_total_duration_ms_override = 0;
  corvane_test::ConsoleLog log;
  EXPECT_EQ(Run(L"tileMoveX hero 1"), CommandResult::success);
  EXPECT_TRUE(log.Took("cannot have duration 0 when walk speed is <= 0"));
  EXPECT_TRUE(TweensOf(L"hero").empty());
}

// A character walks onto the tile of a door collider; the collision command of the door runs.
TEST_F(CmdHandlerMapTest, WalkingIntoADoorRunsItsCollisionCommand) {
  MakeField();
  ASSERT_EQ(Run(L"addColliderTileLayer field_doors door"), CommandResult::success);
  EXPECT_EQ(Config(L"door0").current_tile_x_y, (Tile{9, 0}));
  EXPECT_EQ(Config(L"door1").current_tile_x_y, (Tile{9, 5}));
  ASSERT_EQ(Run(L"walkAreaTileChar hero " + tstring(kSheet) + L" 32 48 6 0 1 0 0 right"), CommandResult::success);
  ASSERT_EQ(Run(L"walkSpeed hero 100"), CommandResult::success);
  ASSERT_EQ(Run(L"onCollisionStart hero door \"jump {1}\""), CommandResult::success);

  ASSERT_EQ(Run(L"tileMoveX hero 9"), CommandResult::success);
  Walk(200);
  EXPECT_TRUE(Colliders()._collision_cmds.empty()) << "two tiles short of the door";
  Walk(150);
  EXPECT_EQ(Config(L"hero").current_tile_x_y, (Tile{9, 0}));
  EXPECT_EQ(Colliders()._collision_cmds, std::vector<tstring>{L"jump \"door0\""});
}

// A walker fast enough to pass more than one tile in a frame meets the tile collider of every tile it passed:
// 2.5 tiles in one frame pass the marks on tiles 1 and 2, the arrival the one on tile 3.
TEST_F(CmdHandlerMapTest, AWalkPastSeveralTilesInOneFrameMeetsEveryTileCollider) {
  MakeField();
  for (const wchar_t* line : {L"colliderTile m1 mark 1 0", L"colliderTile m2 mark 2 0", L"colliderTile m3 mark 3 0"})
    ASSERT_EQ(Run(line), CommandResult::success) << NHelper::ws2s(line);
  ASSERT_EQ(Run(L"walkAreaTileChar hero " + tstring(kSheet) + L" 32 48 0 0 1 0 0 right"), CommandResult::success);
  ASSERT_EQ(Run(L"walkSpeed hero 100"), CommandResult::success);
  ASSERT_EQ(Run(L"onCollisionStart hero mark \"met {1}\""), CommandResult::success);
  ASSERT_EQ(Run(L"tileMoveX hero 3"), CommandResult::success);
  Frame(0);
  EXPECT_TRUE(Colliders()._collision_cmds.empty());

  const auto met = [] {
    std::vector<tstring> commands = Colliders()._collision_cmds;
    std::sort(commands.begin(), commands.end());
    return commands;
  };
  Frame(250);
  EXPECT_EQ(Config(L"hero").current_tile_x_y, (Tile{2, 0}));
  EXPECT_EQ(met(), (std::vector<tstring>{L"met \"m1\"", L"met \"m2\""}));
  Frame(100);
  Frame(0);
  EXPECT_EQ(Config(L"hero").current_tile_x_y, (Tile{3, 0}));
  EXPECT_EQ(met(), (std::vector<tstring>{L"met \"m1\"", L"met \"m2\"", L"met \"m3\""}));
}

TEST_F(CmdHandlerMapTest, TileColliderCommands) {
  ASSERT_EQ(Run(L"tilemap wide /test_data/walkmaps/wide.json 0 0 0 1"), CommandResult::success);
  ASSERT_EQ(Run(L"walkArea wide_walk"), CommandResult::success);

  ASSERT_EQ(Run(L"colliderTile a 3 2"), CommandResult::success);
  NObj& a = *Obj(L"a");
  EXPECT_EQ(a.GetAbstractState().GetComponent<CNode>().GetParent(), Obj(L"wide_walk").get());
  EXPECT_EQ(a.GetAbstractState().GetComponent<CTransform>().GetPositionXY(), (CoreMath::Vector2<float>{96, 32}));
  const CCollider::Data& data = a.GetAbstractState().GetComponent<CCollider>().GetData();
  EXPECT_EQ(data.group_id, static_cast<uint32_t>(Colliders().GetCollisionGroupId(L"a")));
  EXPECT_EQ(data.shape, ColliderType::rect_tile);
  EXPECT_EQ(data.accept_collision_type, JudgeCollisionType::tile_overlap);
  EXPECT_EQ(data.size, (CoreMath::Vector2<int32_t>{32, 16}));
  EXPECT_EQ(Config(L"a").current_tile_x_y, (Tile{3, 2}));
  EXPECT_EQ(Run(L"colliderTile a 1 1"), CommandResult::failure_error_handled);
  EXPECT_EQ(Run(L"colliderTile b walls x 1"), CommandResult::failure_invalid_tokens);

  // Filled cells 0, 5 and 6 of a layer 4 tiles wide; the names skip those in use.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(Run(L"addColliderTileLayer wide_cells c"), CommandResult::success);
    const Tile tiles[] = {{0, 0}, {1, 1}, {2, 1}};
    for (int i = 0; i < 3; ++i) {
      const tstring name = L"c" + std::to_wstring(round * 3 + i);
      ASSERT_TRUE(Obj(name)) << NHelper::ws2s(name);
      EXPECT_EQ(Config(name).current_tile_x_y, tiles[i]) << NHelper::ws2s(name);
      EXPECT_EQ(Obj(name)->GetAbstractState().GetComponent<CCollider>().GetData().group_id,
                static_cast<uint32_t>(Colliders().GetCollisionGroupId(L"c")));
    }
  }
  {
    corvane_test::ConsoleLog log;
    EXPECT_EQ(Run(L"addColliderTileLayer a c"), CommandResult::failure_error_handled);
    EXPECT_TRUE(log.Took("name: a does not exist or is not a tilemap_layer"));
    EXPECT_EQ(Run(L"addColliderTile a"), CommandResult::failure_error_handled);
    EXPECT_TRUE(log.Took("name: a does not exist or is not a tilemap_cg"));
  }

  // A walk area 0 tiles wide: no tile has a column, the command fails.
  ASSERT_EQ(Run(L"tilemap zero /test_data/walkmaps/zero.json 0 0 0 1"), CommandResult::success);
  ASSERT_EQ(Run(L"walkArea zero_walk"), CommandResult::success);
  EXPECT_EQ(Run(L"addColliderTileLayer wide_cells z"), CommandResult::failure_error_handled);
  EXPECT_FALSE(Obj(L"z0"));
}

// The colliders addColliderTileLayer puts on a layer's filled cells are the objects colliderTile makes for the same
// name, group and tile: saved, they read the same.
TEST_F(CmdHandlerMapTest, TheLayersTileCollidersAreTheObjectsColliderTileMakes) {
  ASSERT_EQ(Run(L"tilemap wide /test_data/walkmaps/wide.json 0 0 0 1"), CommandResult::success);
  ASSERT_EQ(Run(L"walkArea wide_walk"), CommandResult::success);
  const auto saved = [](const tstring& name) {
    const std::shared_ptr<NObj> obj = Obj(name);
    if (!obj) return std::string("missing ") + NHelper::ws2s(name);
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("obj");
    obj->SaveToData(node);
    pugi::xml_node components = node.append_child("components");
    for (const auto& entry : obj->GetAbstractState().GetComponents()) entry.component->SaveToData(components);
    std::ostringstream text;
    doc.save(text);
    NObj* parent = obj->ChangeAbstractStateInPlace().GetComponent<CNode>().GetParent();
    return text.str() + " type " + std::to_string(static_cast<int>(obj->GetNType())) + " parent " +
           (parent ? NHelper::ws2s(parent->GetName()) : std::string("none"));
  };
  // Filled cells 0, 5 and 6 of a layer 4 tiles wide.
  const wchar_t* tiles[] = {L"0 0", L"1 1", L"2 1"};
  ASSERT_EQ(Run(L"colliderTile c1 other 3 3"), CommandResult::success);
  ASSERT_EQ(Run(L"addColliderTileLayer wide_cells c"), CommandResult::success);
  const tstring names[] = {L"c0", L"c2", L"c3"};
  std::vector<std::string> made;
  for (const tstring& name : names) {
    made.push_back(saved(name));
    Obj(name)->Destroy();
  }
  CObjMgr::GetInstance().RemoveDead();
  for (size_t i = 0; i < std::size(names); ++i) {
    ASSERT_EQ(Run(L"colliderTile " + names[i] + L" c " + tiles[i]), CommandResult::success);
    EXPECT_EQ(saved(names[i]), made[i]) << NHelper::ws2s(names[i]);
  }
}

// A walk saved half way comes back with its walk area, its route and its tween, and ends where it was going.
TEST_F(CmdHandlerMapTest, SaveAndLoadMidWalk) {
  const std::string stem = "SaveData/saveslot_walk";
  // A game under way: a main script to save the line of.
  CParserMgr::DestroyInstance();
  CParserMgr::SetInstance(std::make_unique<CParserMgr>());
  ASSERT_TRUE(CParserMgr::GetInstance().Init(L"/test_data/random_script.txt"));
  MakeField();
  ASSERT_EQ(Run(L"walkAreaTileChar hero " + tstring(kSheet) + L" 32 48 0 4 1 0 0 right"), CommandResult::success);
  ASSERT_EQ(Run(L"walkSpeed hero 100"), CommandResult::success);
  ASSERT_EQ(Run(L"tileMoveX hero 6 0 \"\" \"var arrived = 1\""), CommandResult::success);
  ASSERT_EQ(Run(L"var arrived = 0"), CommandResult::success);
  Walk(250);
  ASSERT_EQ(Config(L"hero").current_tile_x_y, (Tile{2, 4}));
  ASSERT_TRUE(CGameStateMgr::GetInstance().saveSaveData(stem, 4, 3));

  pugi::xml_document doc;
  ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, NHelper::s2ws(stem) + L".xml"));
  EXPECT_STREQ(doc.child("CPathfinderMgr").attribute("_walk_tilelayer_name").value(), "field_walk");

  Walk(400);
  ASSERT_EQ(Config(L"hero").current_tile_x_y, (Tile{6, 4}));
  ASSERT_EQ(Var(L"arrived"), 1);
  {
    // The walker is rebuilt before the walk area it stands on: nothing asks for tile positions in between.
    corvane_test::ConsoleLog log;
    ASSERT_TRUE(log.Active());
    ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(stem));
    const std::string lines = log.Take();
    EXPECT_EQ(lines.find("without walkarea object"), std::string::npos) << lines;
  }
  EXPECT_EQ(Var(L"arrived"), 0);
  ASSERT_TRUE(Pathfinder().HasWalkAreaObj());
  EXPECT_EQ(Pathfinder().GetWalkAreaObj(), Obj(L"field_walk").get());
  EXPECT_EQ(Config(L"hero").current_tile_x_y, (Tile{2, 4}));
  EXPECT_EQ(Config(L"hero").destination_route.back(), (Tile{6, 4}));
  EXPECT_TRUE(Pathfinder().IsOccupiedTile({2, 4}));
  Walk(400);
  Frame(0);
  EXPECT_EQ(Config(L"hero").current_tile_x_y, (Tile{6, 4}));
  EXPECT_EQ(Var(L"arrived"), 1);

  CStreamLoadMgr::GetInstance().remove(NHelper::s2ws(stem) + L".png", CStreamLoadMgr::GetPath::write_dir);
  CStreamLoadMgr::GetInstance().remove(NHelperXML::GetSaveFilepath(NHelper::s2ws(stem) + L".xml"),
                                       CStreamLoadMgr::GetPath::write_dir);
}

// The path finder's save element, and a slot without one.
TEST_F(CmdHandlerMapTest, SaveElement) {
  MakeField();
  pugi::xml_document doc;
  ASSERT_TRUE(Pathfinder().SaveToData(doc));
  EXPECT_STREQ(doc.child("CPathfinderMgr").attribute("_walk_tilelayer_name").value(), "field_walk");

  Pathfinder().ClearWalkArea();
  EXPECT_FALSE(Pathfinder().HasWalkAreaObj());
  ASSERT_TRUE(Pathfinder().CreateFromData(doc));
  EXPECT_TRUE(Pathfinder().HasWalkAreaObj());

  pugi::xml_document empty;
  EXPECT_FALSE(Pathfinder().CreateFromData(empty));
}

// A walk layer drawn with an offset (half a tile down, a whole tile right) is walked where it is drawn: a tile
// sprite and a tile character stand on their cells' drawn squares (their pictures are one tile in size), and a walk
// along the row keeps the character over the drawn floor at every frame, passing the cells on the way as it comes to
// them and ending on the drawn target cell. A
// tileset's own tile offset moves only its tiles' pictures, as in the editor: a sprite on such a tile stands on the
// cell, not on the moved picture.
TEST_F(CmdHandlerMapTest, WalkersStandAndWalkWhereAnOffsetWalkLayerIsDrawn) {
  constexpr int kTile = 16, kOffsetX = 16, kOffsetY = 8, kWidth = 112, kHeight = 72;
  constexpr corvane_check::Rgba kFloor{40, 160, 60, 255}, kMoved{0, 0, 255, 255}, kBox{255, 255, 0, 255},
      kHero{255, 0, 255, 255};
  const auto flat_png = [](int w, int h, const corvane_check::Rgba& c) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
    return texture_checks::Png(w, h, 4, pixels);
  };
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Maps/shifted/floor.png", flat_png(kTile, kTile, kFloor));
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Maps/shifted/moved.png", flat_png(kTile, kTile, kMoved));
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Images/shifted_box.png", flat_png(kTile, kTile, kBox));
  // Eight rows of one frame: every state of the character shows the same square.
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Images/shifted_hero.png", flat_png(kTile, 8 * kTile, kHero));
  // 6 x 4 cells: the floor on row 1 from column 0 to 3, the moved tile (its tileset offset by (4, -6)) at (3, 2).
  std::string walk;
  for (int i = 0; i < 24; ++i)
    walk += std::string(i == 0 ? "" : ",") + (i / 6 == 1 && i % 6 < 4 ? "1" : i == 15 ? "2" : "0");
  const std::string tileset =
      R"("tilewidth": 16, "tileheight": 16, "imagewidth": 16, "imageheight": 16, "margin": 0, "spacing": 0,
         "columns": 1, "tilecount": 1)";
  CheckStreamLoadMgr().AddVirtualBinaryFile(
      L"/Maps/shifted/shifted.json",
      R"({"infinite": false, "orientation": "orthogonal", "width": 6, "height": 4, "tilewidth": 16,
          "tileheight": 16, "tilesets": [{"firstgid": 1, "image": "./floor.png", )" +
          tileset + R"(}, {"firstgid": 2, "image": "./moved.png", "tileoffset": {"x": 4, "y": -6}, )" + tileset +
          R"(}], "layers": [{"name": "walk", "type": "tilelayer", "visible": true, "offsetx": 16, "offsety": 8,
          "data": [)" +
          walk + "]}]}");
  ASSERT_EQ(Run(L"tilemap shifted shifted/shifted.json 0 0 0 1"), CommandResult::success);
  ASSERT_EQ(Run(L"walkArea shifted_walk"), CommandResult::success);
  ASSERT_EQ(Run(L"walkAreaCG box shifted_box.png 3 2 1 0 0"), CommandResult::success);
  ASSERT_EQ(Run(L"walkAreaTileChar hero shifted_hero.png 16 16 0 1 2 0 0 right"), CommandResult::success);

  CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
  CRenderMgr& renderer = CRenderMgr::GetInstance();
  ASSERT_TRUE(renderer.Init(kWidth, kHeight));
  const auto draw = [&] {
    CCameraMgr::GetInstance().RecalculateMatrices();
    renderer.GetFrameBuffer()->clearColour({0, 0, 0, 1});
    renderer.BindForRendering();
    GL::SetDepthTest(false);
    renderer.RenderEntities();
    return corvane_check::ReadPixels(*renderer.GetFrameBuffer());
  };
  struct Box {
    int left, top, right, bottom;  // pixels, right and bottom excluded; all zero when none
    bool operator==(const Box&) const = default;
  };
  // Where the layer draws a cell, and the pixels of one colour.
  const auto cell = [](int x, int y) {
    return Box{kOffsetX + x * kTile, kOffsetY + y * kTile, kOffsetX + (x + 1) * kTile, kOffsetY + (y + 1) * kTile};
  };
  const auto pixels_of = [](const corvane_check::Pixels& drawn, const corvane_check::Rgba& colour) {
    Box box{kWidth, kHeight, 0, 0};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (drawn.atFromTop(x, y) == colour)
          box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    return box.right == 0 ? Box{} : box;
  };
  const auto text = [](const Box& b) {
    return "(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ") - (" + std::to_string(b.right) + ", " +
           std::to_string(b.bottom) + ")";
  };

  Frame(0);
  const corvane_check::Pixels standing = draw();
  EXPECT_EQ(text(pixels_of(standing, kHero)), text(cell(0, 1))) << "the character on its cell";
  EXPECT_EQ(text(pixels_of(standing, kBox)), text(cell(3, 2))) << "the sprite on its cell, not on the moved picture";
  EXPECT_EQ(standing.atFromTop(cell(3, 2).right + 2, cell(3, 2).top + 2), kMoved) << "the picture moved by (4, -6)";
  EXPECT_EQ(standing.atFromTop(cell(1, 1).left + 2, cell(1, 1).top + 2), kFloor);

  // Along the row to column 3, frame by frame: never beyond the drawn floor of row 1.
  ASSERT_EQ(Run(L"walkSpeed hero 100"), CommandResult::success);
  ASSERT_EQ(Run(L"tileMoveX hero 3"), CommandResult::success);
  const Box floor{cell(0, 1).left, cell(0, 1).top, cell(3, 1).right, cell(3, 1).bottom};
  for (int frame = 0; frame < 32; ++frame) {
    Frame(10);
    const Box hero = pixels_of(draw(), kHero);
    ASSERT_NE(hero, Box{}) << "frame " << frame;
    EXPECT_TRUE(hero.left >= floor.left && hero.top >= floor.top && hero.right <= floor.right &&
                hero.bottom <= floor.bottom)
        << "frame " << frame << ": the character at " << text(hero) << ", the floor " << text(floor);
    // 130 ms in, 1.3 tiles along: past column 1's centre, not yet near column 2's.
    if (frame == 12) {
      EXPECT_EQ(Config(L"hero").current_tile_x_y, (Tile{1, 1}));
    }
  }
  EXPECT_EQ(Config(L"hero").current_tile_x_y, (Tile{3, 1}));
  EXPECT_EQ(text(pixels_of(draw(), kHero)), text(cell(3, 1)));
  // The hole right of the floor stops the walk before it starts.
  ASSERT_EQ(Run(L"tileMoveX2 hero 1"), CommandResult::success);
  Walk(200);
  EXPECT_EQ(Config(L"hero").current_tile_x_y, (Tile{3, 1}));
  EXPECT_EQ(text(pixels_of(draw(), kHero)), text(cell(3, 1)));
}

}  // namespace
