// Checks of model walk areas: objects attached to a sloped model follow its height as they stand and as they walk,
// keep their height offset, are drawn toward a far surface only while frames are timed, and stay put on a tile
// walk area; refused models and model files give their messages; the commands and a whole save slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "80.Obj/00/Obj.h"
#include "80.Obj/System/Timer/NTimer.h"
#include "80.Obj/Tilemap/NTilemap.h"
#include "81.Components/Terrain/Terrain.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "87.CmdHandlers/CmdHandlerMap.h"
#include "87.CmdHandlers/CmdHandlerTween.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/Commands/Command.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "89.Misc/Helper.h"
#include "Code/81.Components/Buffers/TilemapData.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/SourceTree.h"

namespace {

using qor::CObjMgr;
using qor::CPathfinderMgr;
using qor::CTransform;
using qor::CTweenCtrl;
using qor::NObj;
using qor::TweenType;

// slope.glb: x = 0 ... 10, z = -1 and 1, height y = x / 2 (up the model). Placed at (0, 0) on layer 0 at 10 %, one
// unit of the file is 10 world units; drawn mirrored in its own y (the screen's y grows down), the surface runs up
// the screen from (0, 0) to (100, -50).
constexpr const wchar_t* kSlope = L"/test_data/slope.glb";

class PathfinderTerrainTest : public ObjCreationFixture {
 protected:
  static ParseInfo Info(std::vector<tstring> tokens) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    info.parse_type = 1;
    info.source_parser_unique_id = -1;
    return info;
  }
  static std::shared_ptr<NObj> Obj(const tstring& name) { return qor::CObjHelper::getObjWithName(name); }
  static CTransform& TransformOf(const tstring& name) {
    return Obj(name)->ChangeAbstractStateInPlace().GetComponent<CTransform>();
  }
  // The model "ground" made the walk area.
  static void MakeGround(const tstring& file = kSlope) {
    ASSERT_EQ(NCommands::Execute_model(Info({L"model", L"ground", file, L"0", L"0", L"0"})), CommandResult::success);
    TransformOf(L"ground").SetScale({10, 10, 10});
    ASSERT_EQ(NCommands::Execute_setWalkArea_Model(Info({L"setWalkArea_Model", L"ground"})), CommandResult::success);
  }
  // An empty object (its centre is its position) at (x, y), attached to the walk area.
  static void MakeWalker(const tstring& name, float x, float y, const std::vector<tstring>& height = {}) {
    ASSERT_EQ(NCommands::Execute_empty(Info({L"empty", name, std::to_wstring(x), std::to_wstring(y), L"0"})),
              CommandResult::success);
    std::vector<tstring> line{L"attachToWalkArea", name};
    line.insert(line.end(), height.begin(), height.end());
    ASSERT_EQ(NCommands::Execute_attachToWalkArea(Info(line)), CommandResult::success);
    ASSERT_TRUE(Obj(name)->GetAbstractState().HasComponent<qor::CTerrain>());
  }
  static void MoveTo(const tstring& name, float x, float y) { TransformOf(name).SetPositionXY({x, y}); }
  // One frame of the object passes, `ms` long.
  static void Frame(float ms = 16) {
    static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms);
    CObjMgr::GetInstance().Update_First();
    CObjMgr::GetInstance().Update();
    CObjMgr::GetInstance().Update_Last();
  }
  static void SetRenderDelta(double ms) {
    static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaRenderMs(ms);
  }
  // True when a failed check whose condition holds the text was shown since the last call.
  bool Reported(const std::string& text) {
    bool found = false;
    for (const std::string& message : _app.TakeMessages()) {
      const size_t at = message.find("FAILED CHECK: ");
      found = found || (at != std::string::npos && message.find(text, at) != std::string::npos);
    }
    return found;
  }
  // A binary glTF of only its JSON chunk (buffers as data URIs).
  static std::string JsonOnlyGlb(std::string json) {
    while (json.size() % 4 != 0) json += ' ';
    const auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    return "glTF" + u32(2) + u32(static_cast<uint32_t>(20 + json.size())) + u32(static_cast<uint32_t>(json.size())) +
           "JSON" + json;
  }
};

// Where an object stands decides the height: the lower of the two surface points around it, the last two columns
// beyond the far end, the first column before the near end; up the screen, as the slope is drawn.
TEST_F(PathfinderTerrainTest, AnObjectOnASlopeTakesItsHeight) {
  MakeGround();
  const glm::mat4& model = TransformOf(L"ground").GetTransformWorld();
  ASSERT_FLOAT_EQ((model * glm::vec4(10, 5, 1, 1)).x, 100) << "one unit of the file is 10 world units";
  ASSERT_FLOAT_EQ((model * glm::vec4(10, 5, 1, 1)).y, 50);
  EXPECT_EQ(CPathfinderMgr::GetInstance().GetModelPositions().size(), 11u);

  struct Case {
    float x;
    float height;
  };
  const Case cases[] = {
      {35, -15},   // between the columns 3 and 4: the height of column 3
      {30, -10},   // on column 3: columns 3 and 2, the lower one
      {5, 0},      // between 0 and 1
      {-30, 0},    // before the first column: that column alone
      {120, -45},  // beyond the last column: the last two
  };
  MakeWalker(L"hero", 0, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    MoveTo(L"hero", c.x, 200);
    Frame();
    EXPECT_FLOAT_EQ(TransformOf(L"hero").GetPosition().x, c.x);
    EXPECT_FLOAT_EQ(TransformOf(L"hero").GetPosition().y, c.height);
    // It stays there from frame to frame.
    Frame();
    EXPECT_FLOAT_EQ(TransformOf(L"hero").GetPosition().y, c.height);
    // The world matrix of the frame already shows the new place.
    EXPECT_FLOAT_EQ(TransformOf(L"hero").GetTransformWorld()[3][1], c.height);
  }
}

// Several heights at one place: the first not below the centre's counts, up the model. Vertices (0, 0, 0), (0, 2, 0),
// (10, 0, 0) and (10, 2, 0) (points, no faces: every vertex counts), the model's matrix the identity, so that the
// model is drawn mirrored in y: a centre at (4, 1, 0) of the model, drawn at y -1, finds the heights 2 and 2 at x 10
// and 0 and goes 1 up the model, to -2; one at (4, -1, 0) of the model, drawn at 1, finds 0; one past every height
// takes the largest.
TEST_F(PathfinderTerrainTest, OfSeveralHeightsTheFirstNotBelowTheCentreCounts) {
  std::string bytes;
  for (const float value : {0.f, 0.f, 0.f, 0.f, 2.f, 0.f, 10.f, 0.f, 0.f, 10.f, 2.f, 0.f})
    bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // 48 bytes: whole groups of three, no padding.
  std::string base64;
  for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
    const unsigned triple = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    for (int k = 0; k < 4; ++k) base64 += kDigits[(triple >> (18 - 6 * k)) & 63];
  }
  CheckStreamLoadMgr().AddVirtualBinaryFile(
      L"/Models/four.glb",
      JsonOnlyGlb(R"({"asset":{"version":"2.0"},"buffers":[{"uri":"data:application/octet-stream;base64,)" + base64 +
                  R"(","byteLength":48}],"bufferViews":[{"buffer":0,"byteLength":48}],)"
                  R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"}],)"
                  R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":0}]}]})"));
  ASSERT_EQ(NCommands::Execute_model(Info({L"model", L"ground", L"four.glb", L"0", L"0", L"0"})),
            CommandResult::success);
  TransformOf(L"ground").SetScale({1, 1, 1});
  ASSERT_EQ(NCommands::Execute_setWalkArea_Model(Info({L"setWalkArea_Model", L"ground"})), CommandResult::success);
  ASSERT_EQ(CPathfinderMgr::GetInstance().GetModelPositions().size(), 2u);
  struct Case {
    float y;
    float placed;
  };
  const Case cases[] = {{-1, -2}, {1, 0}, {-3, -2}, {-0.5f, -2}};
  MakeWalker(L"hero", 4, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    MoveTo(L"hero", 4, c.y);
    CPathfinderMgr::GetInstance().update_transform(*Obj(L"hero"));
    EXPECT_FLOAT_EQ(TransformOf(L"hero").GetPosition().y, c.placed);
    EXPECT_FLOAT_EQ(TransformOf(L"hero").GetPosition().x, 4);
  }
}

// What is stood on are the faces turned up: of ledges.glb's three closed boxes (written by assimp) only the tops
// count, not their undersides or sides; a model whose faces are all upright (two_nodes.glb) offers every vertex.
TEST_F(PathfinderTerrainTest, TheSurfaceIsMadeOfTheFacesTurnedUp) {
  std::ifstream file(corvane_check::SourceTreePath("tests/data/models/ledges.glb"), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(bytes.empty());
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/ledges.glb", bytes);
  const auto [ledges, read] = CPathfinderMgr::FetchModelPositions(L"/Models/ledges.glb");
  ASSERT_TRUE(read);
  const CPathfinderMgr::VertexMap tops = {
      {0.f, {{-1.f, {3.f}}, {1.f, {3.f}}}},   {2.f, {{-1.f, {3.f}}, {1.f, {3.f}}}},
      {4.f, {{-1.f, {0.f}}, {1.f, {0.f}}}},   {6.f, {{-1.f, {0.f}}, {1.f, {0.f}}}},
      {8.f, {{-1.f, {1.5f}}, {1.f, {1.5f}}}}, {10.f, {{-1.f, {1.5f}}, {1.f, {1.5f}}}},
  };
  EXPECT_EQ(ledges, tops);

  const auto [upright, upright_read] = CPathfinderMgr::FetchModelPositions(L"/test_data/two_nodes.glb");
  ASSERT_TRUE(upright_read);
  ASSERT_EQ(upright.size(), 4u);
  EXPECT_EQ(upright.begin()->second.begin()->second, (std::set<float>{-1.f, 1.f}));
}

// A walker moving at 20 units a second climbs the slope one column height per 500 ms step, up the screen.
TEST_F(PathfinderTerrainTest, AWalkerFollowsTheSlopeAsItWalks) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  MakeGround();
  MakeWalker(L"hero", 5, 300);
  Frame(0);
  EXPECT_FLOAT_EQ(TransformOf(L"hero").GetPosition().y, 0);
  ASSERT_EQ(NCommands::Execute_speedx(Info({L"speedx", L"hero", L"20"})), CommandResult::success);
  for (int step = 1; step <= 9; ++step) {
    SCOPED_TRACE(step);
    Frame(500);
    EXPECT_NEAR(TransformOf(L"hero").GetPosition().x, 5 + 10.0f * static_cast<float>(step), 1e-3);
    EXPECT_NEAR(TransformOf(L"hero").GetPosition().y, -5.0f * static_cast<float>(step), 1e-3);
  }
}

// The height word keeps the centre that far above the surface (up the screen, where y is smaller); a word that is
// no number counts as 0, and a negative height sinks the centre below the surface.
TEST_F(PathfinderTerrainTest, TheHeightOffsetKeepsTheCentreOffTheSurface) {
  MakeGround();
  struct Case {
    const wchar_t* name;
    std::vector<tstring> height;
    float offset;
  };
  const Case cases[] = {{L"two", {L"2"}, 2}, {L"word", {L"high"}, 0}, {L"none", {}, 0}, {L"negative", {L"-3.5"}, -3.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.name));
    MakeWalker(c.name, 35, 200, c.height);
    EXPECT_FLOAT_EQ(Obj(c.name)->GetAbstractState().GetComponent<qor::CTerrain>().height_offset, c.offset);
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(TransformOf(c.name).GetPosition().y, -15 - c.offset);
  }
}

// Far from every surface point an object is drawn toward the surface, spread over the frame time, and only when
// there is one; near it, the depth-move exclusion the path finder asked for is withdrawn (others' stay).
TEST_F(PathfinderTerrainTest, AFarObjectIsDrawnTowardTheSurfaceOnlyWithAFrameTime) {
  MakeGround();
  MakeWalker(L"far", 6000, 200);
  MakeWalker(L"near", 35, 200);
  const CTweenCtrl::TweenTypes depth_moves{TweenType::SpeedZ, TweenType::MoveZ, TweenType::LocalMoveZ};
  for (const tstring name : {L"far", L"near"}) {
    CTweenCtrl& tweens = Obj(name)->ChangeAbstractStateInPlace().GetComponent<CTweenCtrl>();
    tweens.AddTweenTypeExclusion(depth_moves, L"qor::CPathfinderMgr");
    tweens.AddTweenTypeExclusion({TweenType::MoveZ}, L"someone else");
  }

  // No frame drawn yet: no time to spread the move over.
  SetRenderDelta(0);
  Frame();
  EXPECT_FLOAT_EQ(TransformOf(L"far").GetPosition().x, 6000);
  EXPECT_FLOAT_EQ(TransformOf(L"far").GetPosition().y, -45) << "the height is still taken";

  // 10 ms frames: a tenth of the way (5900 units across, 10 in depth toward the first nearest point) each frame.
  SetRenderDelta(10);
  Frame();
  EXPECT_FLOAT_EQ(TransformOf(L"far").GetPosition().x, 5410);
  EXPECT_NEAR(TransformOf(L"far").getQorR(), 0.01f, 1e-6);
  EXPECT_FLOAT_EQ(TransformOf(L"near").GetPosition().x, 35);

  const CTweenCtrl& far = Obj(L"far")->GetAbstractState().GetComponent<CTweenCtrl>();
  const CTweenCtrl& near = Obj(L"near")->GetAbstractState().GetComponent<CTweenCtrl>();
  EXPECT_TRUE(far.IsTypeExcludedByRequest(TweenType::SpeedZ));
  EXPECT_FALSE(near.IsTypeExcludedByRequest(TweenType::SpeedZ));
  EXPECT_FALSE(near.IsTypeExcludedByRequest(TweenType::LocalMoveZ));
  EXPECT_TRUE(near.IsTypeExcludedByRequest(TweenType::MoveZ)) << "another requester's exclusion stays";
}

// A model made again under the walk area's name is walked on with its own surface: two squares side by side at
// x -1 ... 1 and 2 ... 4 with heights -1 and 1 (upright: no face turned up, so every vertex counts), whose top (1)
// is drawn 10 world units up.
TEST_F(PathfinderTerrainTest, AModelMadeAgainUnderTheNameGivesItsOwnSurface) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  MakeGround();
  MakeWalker(L"hero", 35, 200);
  Frame();
  EXPECT_FLOAT_EQ(TransformOf(L"hero").GetPosition().y, -15);
  ASSERT_EQ(NCommands::Execute_model(Info({L"model", L"ground", L"/test_data/two_nodes.glb", L"0", L"0", L"0"})),
            CommandResult::success);
  CObjMgr::GetInstance().RemoveDead();
  TransformOf(L"ground").SetScale({10, 10, 10});
  Frame();
  EXPECT_EQ(CPathfinderMgr::GetInstance().GetModelPositions().size(), 4u);
  EXPECT_FLOAT_EQ(TransformOf(L"hero").GetPosition().y, -10);
}

// With a tile layer as the walk area (or none), attached objects stay where they are.
TEST_F(PathfinderTerrainTest, OnATileWalkAreaAttachedObjectsStayPut) {
  tilemap_checks::PooledTown(CheckStreamLoadMgr());
  MakeWalker(L"hero", 35, 200);
  Frame();
  EXPECT_FLOAT_EQ(TransformOf(L"hero").GetPosition().y, 200) << "no walk area";

  std::shared_ptr<qor::NTilemap> map = qor::NTilemap::Create(L"map", L"town/town.json", 1);
  ASSERT_TRUE(map);
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(map));
  ASSERT_TRUE(CPathfinderMgr::GetInstance().setWalkArea(L"map_ground"));
  Frame();
  EXPECT_FLOAT_EQ(TransformOf(L"hero").GetPosition().y, 200);
  EXPECT_FALSE(Reported("positions"));
}

// Every attached object sees the walk area come and go from the next frame on: cleared, the model set again, a
// tile layer put in its place and the model back.
TEST_F(PathfinderTerrainTest, AttachedObjectsSeeTheWalkAreaComeAndGo) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  tilemap_checks::PooledTown(CheckStreamLoadMgr());
  MakeGround();
  MakeWalker(L"hero", 35, 200);
  MakeWalker(L"guard", 55, 200);
  std::shared_ptr<qor::NTilemap> map = qor::NTilemap::Create(L"map", L"town/town.json", 1);
  ASSERT_TRUE(map);
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(map));
  CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
  const auto set_model = [] {
    ASSERT_EQ(NCommands::Execute_setWalkArea_Model(Info({L"setWalkArea_Model", L"ground"})), CommandResult::success);
  };
  struct Step {
    const char* label;
    std::function<void()> change;
    bool on_ground;
  };
  const Step steps[] = {
      {"the model", [] {}, true},
      {"cleared", [&] { pathfinder.ClearWalkArea(); }, false},
      {"the model set again", set_model, true},
      {"a tile layer in its place", [&] { ASSERT_TRUE(pathfinder.setWalkArea(L"map_ground")); }, false},
      {"the model back", set_model, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    step.change();
    for (int frame = 0; frame < 2; ++frame) {
      MoveTo(L"hero", 35, 200);
      MoveTo(L"guard", 55, 200);
      Frame();
      EXPECT_FLOAT_EQ(TransformOf(L"hero").GetPosition().y, step.on_ground ? -15 : 200);
      EXPECT_FLOAT_EQ(TransformOf(L"guard").GetPosition().y, step.on_ground ? -25 : 200);
    }
  }
  EXPECT_FALSE(Reported("positions"));
}

// A name that is no model, a model without vertices and a model whose vertices cannot be read are refused with
// their messages, and the walk area stays the slope.
TEST_F(PathfinderTerrainTest, RefusedModelsKeepTheWalkArea) {
  MakeGround();
  ASSERT_EQ(NCommands::Execute_empty(Info({L"empty", L"box", L"0", L"0", L"0"})), CommandResult::success);
  const std::string head = R"({"asset":{"version":"2.0"})";
  // 24 zero bytes: two positions at the origin.
  const std::string zeros =
      R"("buffers":[{"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","byteLength":24}],"bufferViews":[{"buffer":0,"byteLength":24}])";
  const std::string mesh = R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}])";
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/empty.glb", JsonOnlyGlb(head + "}"));
  CheckStreamLoadMgr().AddVirtualBinaryFile(
      L"/Models/flat.glb",
      JsonOnlyGlb(head + "," + zeros +
                  R"(,"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC2"}],)" + mesh + "}"));
  CheckStreamLoadMgr().AddVirtualBinaryFile(
      L"/Models/short.glb",
      JsonOnlyGlb(head + "," + zeros +
                  R"(,"accessors":[{"bufferView":0,"componentType":5126,"count":9,"type":"VEC3"}],)" + mesh + "}"));
  struct Case {
    const wchar_t* name;
    const wchar_t* model_file;  // null: no model of that name is made
    const char* logged;
  };
  const Case cases[] = {
      {L"box", nullptr, "could not find obj: box that can be a walkable area (model)"},
      {L"nobody", nullptr, "could not find obj: nobody that can be a walkable area (model)"},
      {L"hollow", L"empty.glb", "no vertex data"},
      {L"flat", L"flat.glb", "could not fetch vertex data"},
      {L"short", L"short.glb", "could not fetch vertex data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.name));
    if (c.model_file != nullptr) {
      ASSERT_EQ(NCommands::Execute_model(Info({L"model", c.name, c.model_file, L"0", L"0", L"0"})),
                CommandResult::success);
    }
    corvane_test::ConsoleLog log;
    EXPECT_EQ(NCommands::Execute_setWalkArea_Model(Info({L"setWalkArea_Model", c.name})),
              CommandResult::failure_error_handled);
    if (log.Active()) {
      EXPECT_TRUE(log.Took(c.logged));
    }
    ASSERT_TRUE(CPathfinderMgr::GetInstance().HasWalkAreaObj());
    EXPECT_EQ(CPathfinderMgr::GetInstance().GetWalkAreaObj()->GetName(), L"ground");
  }
  // A file the stream manager cannot give.
  corvane_test::ConsoleLog log;
  EXPECT_FALSE(CPathfinderMgr::FetchModelPositions(L"/Models/missing.glb").second);
  if (log.Active()) {
    EXPECT_TRUE(log.Took("[NTerrain::Create] loadFromStream FAILED. filepath:/Models/missing.glb"));
  }
}

// Setting the walk area lists the first vertices, x, then z, then y ascending.
TEST_F(PathfinderTerrainTest, TheVerticesAreListedInMapOrder) {
  ASSERT_EQ(NCommands::Execute_model(Info({L"model", L"ground", kSlope, L"0", L"0", L"0"})), CommandResult::success);
  corvane_test::ConsoleLog log;
  ASSERT_TRUE(CPathfinderMgr::GetInstance().setWalkArea_Model(L"ground"));
  if (!log.Active()) return;
  const std::string text = log.Take();
  const size_t first = text.find("x:0, z:-1, y:0");
  const size_t second = text.find("x:0, z:1, y:0");
  const size_t third = text.find("x:1, z:-1, y:0.5");
  const size_t last = text.find("x:10, z:1, y:5");
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_LT(third, last);
  EXPECT_NE(last, std::string::npos) << text;
}

// The commands through the command table: their word counts, and a target without a place that cannot be attached.
TEST_F(PathfinderTerrainTest, TheCommandsThroughTheTable) {
  MakeGround();
  std::shared_ptr<qor::NTimer> timer = qor::NTimer::Create(L"alarm", false, L"1000", L"wait");
  ASSERT_TRUE(timer);
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(timer));
  struct Case {
    std::vector<tstring> tokens;
    bool matched;
  };
  const Case cases[] = {
      {{L"setWalkArea_Model", L"ground"}, true},           {{L"setWalkArea_Model"}, false},
      {{L"setWalkArea_Model", L"ground", L"more"}, false}, {{L"attachToWalkArea", L"alarm"}, true},
      {{L"attachToWalkArea", L"alarm", L"2"}, true},       {{L"attachToWalkArea", L"alarm", L"2", L"more"}, false},
  };
  for (const Case& c : cases) {
    ParseInfo info = Info(c.tokens);
    info.line = NHelper::joinTokens(c.tokens, 0);
    SCOPED_TRACE(NHelper::ws2s(info.line));
    const std::shared_ptr<qor::NCommand> command = CommandHelper::FindCommand(info);
    EXPECT_EQ(command != nullptr, c.matched);
  }

  ParseInfo attach = Info({L"attachToWalkArea", L"alarm", L"2"});
  attach.line = L"attachToWalkArea alarm 2";
  corvane_test::ConsoleLog log;
  EXPECT_EQ(CommandHelper::ExecuteCommand(attach), CommandResult::success);
  if (log.Active()) {
    EXPECT_TRUE(log.Took("cannot attach obj: 'alarm' to walkarea"));
  }
  EXPECT_FALSE(Obj(L"alarm")->GetAbstractState().HasComponent<qor::CTerrain>());
}

}  // namespace
