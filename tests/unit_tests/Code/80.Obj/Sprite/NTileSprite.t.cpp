// Checks of tile sprites and tile characters on the walk area of the editor-made map: creation, walk speed, refused
// tweens, the character's frame for each direction and walk, its clock, and both saved and loaded.
#include "80.Obj/Sprite/Tile/NTileSprite.h"

#include <gtest/gtest.h>

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Tilemap/NTilemap.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/TweenMgr/Tween/TweenInfo.h"
#include "Code/81.Components/Buffers/TilemapData.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::CTileConfiguration;
using qor::NTileChar;
using qor::NTileSprite;
using qor::SubUV;
using qor::TweenInfo;
using qor::TweenType;

constexpr const wchar_t* kSheet = L"/test_data/sheet_lam.png";  // 128 x 384: 4 frames of 32 x 48 in 8 rows

class TileWalkerTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    tilemap_checks::PooledTown(CheckStreamLoadMgr());
  }
  static void MakeWalkArea() {
    std::shared_ptr<qor::NTilemap> map = qor::NTilemap::Create(L"map", L"town/town.json", 1);
    ASSERT_TRUE(map);
    ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(map));
    ASSERT_TRUE(qor::CPathfinderMgr::GetInstance().setWalkArea(L"map_ground"));
  }
  static void SetFrame(float ms) {
    static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms);
  }
  static TweenInfo TileMove(qor::NObj& obj, TweenType type, float from, float to) {
    return TweenInfo(&obj, type, qor::TweenMethod::Linear, {TweenInfo::DurationType::total_time_ms, 1000, false},
                     {from}, {to}, false, false);
  }
  template <class Obj>
  static CTileConfiguration& Config(Obj& obj) {
    return obj.ChangeStateInPlace().template GetComponent<CTileConfiguration>();
  }
  template <class Obj>
  static qor::CSpriteAnimationCtrl& Animation(Obj& obj) {
    return obj.ChangeStateInPlace().template GetComponent<qor::CSpriteAnimationCtrl>();
  }
  // The sheet region a character shows: column `frame` of row `row` from the top.
  static SubUV Region(int frame, int row) {
    return {static_cast<float>(frame) * 0.25f, static_cast<float>(7 - row) * 0.125f, 0.25f, 0.125f};
  }
};

// Made on the walk area with the walk speed of the moment; without a walk area nothing is made. Plain and local
// moves are refused, the layer and tile moves taken.
TEST_F(TileWalkerTest, TileSpritesStandOnTheWalkAreaAndRefusePlainMoves) {
  EXPECT_FALSE(NTileSprite::Create(L"s", L"/test_data/texture_5_r.png", {0, 0})) << "no walk area";
  MakeWalkArea();
  qor::CoreHelper::SysVars().default_walk_speed_ms_per_unit.PushNewVal(150.9f);
  std::shared_ptr<NTileSprite> sprite = NTileSprite::Create(L"s", L"\"/test_data/texture_5_r.png\"", {2, -1});
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->GetNType(), qor::NType::tilemap_cg);
  EXPECT_EQ(Animation(*sprite).GetData().frames_total_duration_ms_override, 150);
  EXPECT_EQ(Config(*sprite).offset_from_tile_center, (CoreMath::Vector2<int>{2, -1}));
  EXPECT_EQ(sprite->GetState().GetComponent<qor::CTransform>().GetBounds(), (CoreMath::Vector3{5, 5, 0}));
  qor::CoreHelper::SysVars().default_walk_speed_ms_per_unit.PushNewVal(300.0f);
  EXPECT_EQ(Animation(*sprite).GetData().frames_total_duration_ms_override, 150) << "kept after creation";
  EXPECT_FALSE(NTileSprite::Create(L"t", L"/test_data/missing.png", {0, 0}));

  qor::CTweenCtrl& tweens = sprite->ChangeStateInPlace().GetComponent<qor::CTweenCtrl>();
  for (const TweenType refused : {TweenType::MoveX, TweenType::MoveY, TweenType::MoveZ, TweenType::LocalMoveX,
                                  TweenType::LocalMoveY, TweenType::LocalMoveZ})
    EXPECT_FALSE(tweens.PushTween(TileMove(*sprite, refused, 0, 10))) << static_cast<int>(refused);
  for (const TweenType taken : {TweenType::MoveR, TweenType::TileMoveX, TweenType::TileMoveY})
    EXPECT_TRUE(tweens.PushTween(TileMove(*sprite, taken, 0, 10))) << static_cast<int>(taken);
}

// Direction 4 starts down, 3 up, 1 left; 2, 0 and 7 right. A tile move toward smaller x walks left (and faces
// left), toward larger y walks down; both at once walk sideways; standing again shows the idle row of the facing.
TEST_F(TileWalkerTest, TileCharacterShowsTheRowOfItsDirectionAndWalk) {
  MakeWalkArea();
  const std::vector<std::pair<int, int>> starts{{4, 0}, {3, 1}, {1, 2}, {2, 3}, {0, 3}, {7, 3}};
  for (const auto& [direction, row] : starts) {
    std::shared_ptr<NTileChar> character = NTileChar::Create(L"c", kSheet, {32, 48}, {0, 0}, direction);
    ASSERT_TRUE(character) << direction;
    EXPECT_EQ(character->GetNType(), qor::NType::tilemap_char);
    EXPECT_EQ(Animation(*character).GetSubUV(), Region(0, row)) << "direction " << direction;
    EXPECT_EQ(character->GetState().GetComponent<qor::CTransform>().GetBounds(), (CoreMath::Vector3{32, 48, 0}));
  }
  EXPECT_FALSE(NTileChar::Create(L"c", kSheet, {0, 48}, {0, 0}, 4));
  EXPECT_FALSE(NTileChar::Create(L"c", L"/test_data/missing.png", {32, 48}, {0, 0}, 4));

  std::shared_ptr<NTileChar> character = NTileChar::Create(L"c", kSheet, {32, 48}, {0, 0}, 4);
  ASSERT_TRUE(character);
  ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(character));
  qor::CTweenCtrl& tweens = character->ChangeStateInPlace().GetComponent<qor::CTweenCtrl>();
  SetFrame(0);
  ASSERT_TRUE(tweens.PushTween(TileMove(*character, TweenType::TileMoveX, 64, 32)));
  character->Update();
  EXPECT_EQ(character->GetState()._state_name, L"left.walk");
  EXPECT_EQ(Config(*character).direction, qor::kTileDirectionLeft);
  EXPECT_EQ(Animation(*character).GetSubUV(), Region(0, 6));
  ASSERT_TRUE(tweens.PushTween(TileMove(*character, TweenType::TileMoveY, 0, 48)));
  character->Update();
  EXPECT_EQ(character->GetState()._state_name, L"left.walk") << "the horizontal move wins";
  tweens.ClearTweenStack();
  character->Update();
  EXPECT_EQ(character->GetState()._state_name, L"left.idle");
  EXPECT_EQ(Animation(*character).GetSubUV(), Region(0, 2));
  ASSERT_TRUE(tweens.PushTween(TileMove(*character, TweenType::TileMoveY, 0, 48)));
  character->Update();
  EXPECT_EQ(character->GetState()._state_name, L"down.walk");
  EXPECT_EQ(Config(*character).direction, qor::kTileDirectionDown);
  tweens.ClearTweenStack();
  Config(*character).direction = qor::kTileDirectionUp;  // as the direction command sets it
  character->Update();
  EXPECT_EQ(character->GetState()._state_name, L"up.idle");
}

// At 100 ms per tile a 4-frame walk row shows each frame for 50 ms, and at 300 ms per tile for 150 ms. Going from a
// walk at 130 ms (frame 2) to the idle row (75 ms a frame) cuts the clock to 75 ms: the idle row starts at frame 1.
TEST_F(TileWalkerTest, TheClockFollowsTheWalkSpeed) {
  MakeWalkArea();
  std::shared_ptr<NTileChar> character = NTileChar::Create(L"c", kSheet, {32, 48}, {0, 0}, 4);
  ASSERT_TRUE(character);
  ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(character));
  qor::CTweenCtrl& tweens = character->ChangeStateInPlace().GetComponent<qor::CTweenCtrl>();
  ASSERT_TRUE(tweens.PushTween(TileMove(*character, TweenType::TileMoveY, 0, 48)));
  SetFrame(0);
  character->Update();
  ASSERT_EQ(character->GetState()._state_name, L"down.walk");
  const std::vector<std::pair<float, int>> steps{{49, 0}, {1, 1}, {80, 2}};
  for (const auto& [ms, frame] : steps) {
    SetFrame(ms);
    character->Update();
    EXPECT_EQ(Animation(*character).GetSubUV(), Region(frame, 4)) << "after " << ms;
  }
  EXPECT_FLOAT_EQ(character->GetObjData().frame_time_passed_ms, 130);
  tweens.ClearTweenStack();
  SetFrame(0);
  character->Update();
  EXPECT_FLOAT_EQ(character->GetObjData().frame_time_passed_ms, 75);
  EXPECT_EQ(Animation(*character).GetSubUV(), Region(1, 0));

  Animation(*character).GetData().frames_total_duration_ms_override = 300;  // as walkSpeed 300 sets it
  ASSERT_TRUE(tweens.PushTween(TileMove(*character, TweenType::TileMoveY, 0, 48)));
  character->Update();
  EXPECT_FLOAT_EQ(character->GetObjData().frame_time_passed_ms, 0) << "cut to a whole 150 ms frame";
  SetFrame(149);
  character->Update();
  EXPECT_EQ(Animation(*character).GetSubUV(), Region(0, 4));
  SetFrame(1);
  character->Update();
  EXPECT_EQ(Animation(*character).GetSubUV(), Region(1, 4));

  // A walk speed of 0 leaves no cycle to divide: the row's first frame shows.
  Animation(*character).GetData().frames_total_duration_ms_override = 0;
  SetFrame(40);
  character->Update();
  EXPECT_EQ(Animation(*character).GetSubUV(), Region(0, 4));
}

// Saved and loaded with the scene: the sprite's components, the character's state, clock, frame size, sheet and a
// changed animation table.
TEST_F(TileWalkerTest, SaveAndLoadKeepTileWalkers) {
  MakeWalkArea();
  std::shared_ptr<NTileSprite> sprite = NTileSprite::Create(L"s", L"/test_data/texture_5_r.png", {1, 2});
  ASSERT_TRUE(sprite);
  Config(*sprite).current_tile_x_y = {3, 4};
  Config(*sprite).direction = qor::kTileDirectionLeft;
  Animation(*sprite).GetData().frames_total_duration_ms_override = 220;
  ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(sprite));

  std::shared_ptr<NTileChar> character = NTileChar::Create(L"c", kSheet, {32, 48}, {0, 0}, 3);
  ASSERT_TRUE(character);
  character->GetObjData().frame_time_passed_ms = 180;
  character->GetObjData().state_animation_infos[L"up.idle"].animation_time = {0, 400};
  Config(*character).current_tile_x_y = {5, 1};
  ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(character));

  pugi::xml_document doc;
  ASSERT_TRUE(qor::CObjMgr::GetInstance().SaveToData(doc));
  const pugi::xml_node saved_char = doc.find_node([](pugi::xml_node n) {
    return std::string(n.name()) == "obj" && std::string(n.attribute("name").as_string()) == "c";
  });
  ASSERT_TRUE(saved_char);
  EXPECT_STREQ(saved_char.child("properties").attribute("filepath").as_string(), "/test_data/sheet_lam.png");
  qor::CObjMgr::GetInstance().CreateFromData(doc);

  auto loaded_sprite = std::dynamic_pointer_cast<NTileSprite>(qor::CObjHelper::getObjWithName(L"s"));
  ASSERT_TRUE(loaded_sprite);
  ASSERT_NE(loaded_sprite, sprite);
  EXPECT_TRUE(Config(*loaded_sprite) == Config(*sprite));
  EXPECT_EQ(Animation(*loaded_sprite).GetData().frames_total_duration_ms_override, 220);
  EXPECT_EQ(loaded_sprite->GetState().GetComponent<qor::CTweenCtrl>().GetExcludedTweenTypes(),
            sprite->GetState().GetComponent<qor::CTweenCtrl>().GetExcludedTweenTypes());

  auto loaded_char = std::dynamic_pointer_cast<NTileChar>(qor::CObjHelper::getObjWithName(L"c"));
  ASSERT_TRUE(loaded_char);
  EXPECT_EQ(loaded_char->GetState()._state_name, L"up.idle");
  EXPECT_EQ(Config(*loaded_char).current_tile_x_y, (CoreMath::Vector2<int>{5, 1}));
  EXPECT_EQ(loaded_char->GetObjData().frame_size_px, (CoreMath::Vector2<int>{32, 48}));
  EXPECT_EQ(loaded_char->GetObjData().state_animation_infos.at(L"up.idle").animation_time.type, 0);
  EXPECT_EQ(loaded_char->GetObjData().state_animation_infos.at(L"up.idle").animation_time.value, 400.0f);
  // 180 ms into a 400 ms cycle of 4 frames: frame 1 of the up row.
  EXPECT_EQ(Animation(*loaded_char).GetSubUV(), Region(1, 1));
}

}  // namespace
