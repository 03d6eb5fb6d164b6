// Checks that objects come back from a slot as they were saved, on screen and in their settings: a sprite whose
// animation was defined again after it was made, an image cross-fade saved half way, and an object standing a
// height above a model walk area. Each is loaded in the game that saved it and in one started anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/Obj.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Terrain/Terrain.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "87.CmdHandlers/CmdHandlerMap.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace sprite_checks;
using qor::CGameStateMgr;

constexpr Rgba kYellow{255, 255, 0, 255};

// How the slot is loaded: in the game that saved it, or in one started anew (no objects, no animation made).
enum class LoadInto { same_game, new_start };

class ObjectSlotTest : public ObjCreationFixture, public testing::WithParamInterface<LoadInto> {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().gameplaymode = true;
    qor::CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
    qor::CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
    qor::CCameraMgr::GetInstance().RecalculateMatrices();
    qor::CParserMgr::DestroyInstance();
    qor::CParserMgr::SetInstance(std::make_unique<qor::CParserMgr>());
    ASSERT_TRUE(qor::CParserMgr::GetInstance().Init(L"/test_data/random_script.txt"));
    // Two cells of 4 x 4 side by side.
    AddSheet(L"sheetA.png", kRed, kGreen);
    AddSheet(L"sheetB.png", kBlue, kYellow);
    AddPicture(CheckStreamLoadMgr(), L"red.png", 4, 4, std::vector<Rgba>(16, kRed));
    AddPicture(CheckStreamLoadMgr(), L"blue.png", 4, 4, std::vector<Rgba>(16, kBlue));
    SetDelta(0);
  }
  void TearDown() override {
    CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
    streams.remove(NHelper::s2ws(stem) + L".png", CStreamLoadMgr::GetPath::write_dir);
    streams.remove(NHelperXML::GetSaveFilepath(NHelper::s2ws(stem) + L".xml"), CStreamLoadMgr::GetPath::write_dir);
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }

  static void AddSheet(const tstring& name, Rgba left, Rgba right) {
    std::vector<Rgba> pixels;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) pixels.push_back(x < 4 ? left : right);
    AddPicture(CheckStreamLoadMgr(), name, 8, 4, pixels);
  }
  static void SetDelta(float ms) {
    static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms);
  }
  static CommandResult Run(const tstring& line) {
    return ParseHandler::ParseCmdLine(ParseHandler::ParseInfo::CreateWithLine(line));
  }
  static std::shared_ptr<qor::NObj> Obj(const tstring& name) { return qor::CObjHelper::getObjWithName(name); }

  bool Save() { return CGameStateMgr::GetInstance().saveSaveData(stem, 4, 3); }
  bool Load() {
    if (GetParam() == LoadInto::new_start) {
      qor::CObjMgr::GetInstance().RemoveEntities();
      qor::CObjMgr::GetInstance().RemoveDead();
      qor::CoreHelper::SysVars().animationRes.ClearHistory();
    }
    return CGameStateMgr::GetInstance().loadSaveData(stem);
  }

  // The colour the object draws at the middle of its 4 x 4 picture, alone on a cleared target.
  static Rgba Drawn(const tstring& name) {
    const auto sprite = std::dynamic_pointer_cast<qor::NSprite>(Obj(name));
    EXPECT_TRUE(sprite) << NHelper::ws2s(name);
    if (!sprite) return kNone;
    const CoreMath::Vector2<float> xy = sprite->GetState().GetComponent<qor::CTransform>().GetPositionXY();
    qor::GL::Framebuffer& target = PrepareTarget(kNone);
    sprite->Render();
    return corvane_check::ReadPixels(target).atFromTop(static_cast<int>(xy.x) + 2, static_cast<int>(xy.y) + 2);
  }

  const std::string stem = "SaveData/saveslot_objects";
};

INSTANTIATE_TEST_SUITE_P(SameGameAndNewStart, ObjectSlotTest, testing::Values(LoadInto::same_game, LoadInto::new_start),
                         [](const testing::TestParamInfo<LoadInto>& info) {
                           return info.param == LoadInto::same_game ? std::string("SameGame") : std::string("NewStart");
                         });

// A later definition of an animation's name leaves the sprite made before it playing its own frames, before the
// save and after the load.
TEST_P(ObjectSlotTest, ASpriteKeepsItsFramesWhenItsAnimationIsDefinedAgain) {
  ASSERT_EQ(Run(L"animationSheet X 1 sheetA.png 4 4 0 0 horizontal 2 150 0"), CommandResult::success);
  ASSERT_EQ(Run(L"cg s1 X 0 0 3"), CommandResult::success);
  ASSERT_EQ(Run(L"animationSheet X 1 sheetB.png 4 4 0 0 horizontal 2 150 0"), CommandResult::success);
  ASSERT_EQ(Run(L"cg s2 X 4 0 3"), CommandResult::success);
  ASSERT_EQ(Drawn(L"s1"), kRed);
  ASSERT_EQ(Drawn(L"s2"), kBlue);
  ASSERT_TRUE(Save());
  ASSERT_TRUE(Load());

  EXPECT_EQ(Drawn(L"s1"), kRed);
  EXPECT_EQ(Drawn(L"s2"), kBlue);
  // Their next frames are their own too.
  SetDelta(150);
  Obj(L"s1")->DoUpdate();
  Obj(L"s2")->DoUpdate();
  EXPECT_EQ(Drawn(L"s1"), kGreen);
  EXPECT_EQ(Drawn(L"s2"), kYellow);
}

// An image cross-fade saved half way shows the half-way picture after the load and ends when the rest of its time
// has passed.
TEST_P(ObjectSlotTest, AnImageCrossFadeSavedHalfWayGoesOnFromHalfWay) {
  ASSERT_EQ(Run(L"cg s1 red.png 0 0 3"), CommandResult::success);
  ASSERT_EQ(Run(L"image s1 blue.png 1000"), CommandResult::success);
  SetDelta(500);
  Obj(L"s1")->DoUpdate();
  const Rgba half = Drawn(L"s1");
  ASSERT_NE(half, kRed);
  ASSERT_NE(half, kBlue);
  // The load's own first update of each object takes no time here.
  SetDelta(0);
  ASSERT_TRUE(Save());
  ASSERT_TRUE(Load());

  const Rgba loaded = Drawn(L"s1");
  EXPECT_NEAR(loaded.r, half.r, 1) << loaded << " against " << half;
  EXPECT_NEAR(loaded.b, half.b, 1) << loaded << " against " << half;
  SetDelta(250);
  Obj(L"s1")->DoUpdate();
  const Rgba later = Drawn(L"s1");
  EXPECT_LT(later.r, half.r) << later;
  EXPECT_GT(later.b, half.b) << later;
  Obj(L"s1")->DoUpdate();
  EXPECT_EQ(Drawn(L"s1"), kBlue);
  EXPECT_FALSE(Obj(L"s1")->GetAbstractState().GetComponent<qor::CSpriteAnimationCtrl>().IsImageTransition());
}

// `attachToWalkArea` places the object's centre its height above the model's surface (up the screen), and the
// height comes back from the slot.
TEST_P(ObjectSlotTest, AnObjectStandsItsHeightAboveAModelWalkAreaAlsoAfterALoad) {
  const auto run = [](std::vector<tstring> tokens, CommandResult (*handler)(const ParseInfo&)) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    info.parse_type = 1;
    info.source_parser_unique_id = -1;
    return handler(info);
  };
  // The slope: x = 0 ... 10 with height x / 2, 10 world units to one unit of the file.
  ASSERT_EQ(run({L"model", L"ground", L"/test_data/slope.glb", L"0", L"0", L"0"}, &NCommands::Execute_model),
            CommandResult::success);
  Obj(L"ground")->ChangeAbstractStateInPlace().GetComponent<qor::CTransform>().SetScale({10, 10, 10});
  ASSERT_EQ(run({L"setWalkArea_Model", L"ground"}, &NCommands::Execute_setWalkArea_Model), CommandResult::success);
  ASSERT_EQ(Run(L"empty walker 35 200 5"), CommandResult::success);
  // Where the walker stands at a height, from the same starting place.
  const auto placed_y = [&](const tstring& height) {
    if (!height.empty()) {
      EXPECT_EQ(run({L"attachToWalkArea", L"walker", height}, &NCommands::Execute_attachToWalkArea),
                CommandResult::success);
    }
    const std::shared_ptr<qor::NObj> walker = Obj(L"walker");
    qor::CTransform& transform = walker->ChangeAbstractStateInPlace().GetComponent<qor::CTransform>();
    transform.SetPositionXY({35, 200});
    walker->DoUpdate();
    walker->DoUpdate_Last();
    return transform.GetPosition().y;
  };
  // Screen y grows downward: a height above the surface is a smaller y.
  const float ground = placed_y(L"0");
  ASSERT_FLOAT_EQ(ground, -15) << "between columns 3 and 4 of the slope, drawn up the screen";

  EXPECT_FLOAT_EQ(placed_y(L"50"), ground - 50) << "higher is up the screen";
  EXPECT_FLOAT_EQ(placed_y(L"10"), ground - 10);
  ASSERT_TRUE(Save());
  ASSERT_TRUE(Load());

  const std::shared_ptr<qor::NObj> walker = Obj(L"walker");
  ASSERT_TRUE(walker);
  ASSERT_TRUE(walker->GetAbstractState().HasComponent<qor::CTerrain>());
  EXPECT_FLOAT_EQ(walker->GetAbstractState().GetComponent<qor::CTerrain>().height_offset, 10);
  EXPECT_FLOAT_EQ(placed_y(L""), ground - 10);
}

}  // namespace
