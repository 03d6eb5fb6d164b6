// Checks of the movement tween commands: each command line's result and the object's transform once its tween
// has run, the tween records the token grammar builds (durations, easing, speeds in units per second, skip and
// stop keywords, waiting), the stop-on-collision keywords, and a script in the player that slides a sprite
// across the screen.
#include "87.CmdHandlers/CmdHandlerTween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/TweenMgr/Tween/TweenInfo.h"
#include "89.Misc/Helper.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/88.ManagersOverride/VNLayerMgr/VNLayerMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::CTransform;
using qor::TweenInfo;
using qor::TweenMethod;
using qor::TweenType;
using DurationType = TweenInfo::DurationType;

class MoveTweenCommandsTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    qor::CoreHelper::CoreVars().gameplaymode = true;
  }

  // A fresh empty object "obj" at (10, 20), layer 1, replacing the one before.
  static std::shared_ptr<qor::NObj> Place() {
    ParseInfo info;
    info.tokens = {L"empty", L"obj", L"10", L"20", L"1"};
    EXPECT_EQ(NCommands::Execute_empty(info), CommandResult::success);
    return qor::CObjHelper::getObjWithName(L"obj");
  }
  // Runs a command line through the command table, as a script line would.
  static CommandResult Run(const tstring& line) {
    return ParseHandler::ParseCmdLine(ParseHandler::ParseInfo::CreateWithLine(line));
  }
  static CTransform& Transform(qor::NObj& obj) { return obj.ChangeAbstractStateInPlace().GetComponent<CTransform>(); }
  static const std::vector<TweenInfo>& Tweens(qor::NObj& obj) {
    return obj.GetAbstractState().GetComponent<qor::CTweenCtrl>().GetTweens();
  }
  // Frames of 100 ms until the object's tweens ended (at most 5 s).
  static void Settle(qor::NObj& obj) {
    auto& time = static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance());
    for (int frame = 0; frame < 50 && !Tweens(obj).empty(); ++frame) {
      time.SetDeltaUpdateMs(100);
      obj.DoUpdate();
    }
  }
  static qor::Parser& CurParser() { return qor::CParserMgr::GetInstance().CurParser(); }
};

// Every command row: the line's result and where the object stands once its tweens ran. The object starts at
// (10, 20), layer 1, unturned, at 100 %, origin (0, 0, 0).
TEST_F(MoveTweenCommandsTest, EachCommandMovesTurnsOrScalesTheObject) {
  struct Row {
    const wchar_t* line;
    CommandResult result;
    CoreMath::Vector3 position;  // x, y and the layer value r
    CoreMath::Vector3 rotation;
    CoreMath::Vector3 scale;
    CoreMath::Vector3 origin;
  };
  const CoreMath::Vector3 start{10, 20, 1};
  const CoreMath::Vector3 none{0, 0, 0};
  const CoreMath::Vector3 full{100, 100, 100};
  constexpr CommandResult ok = CommandResult::success;
  constexpr CommandResult invalid = CommandResult::failure_invalid_tokens;
  const Row rows[] = {
      {L"movex obj 500 1", ok, {500, 20, 1}, none, full, none},
      {L"movey obj -40 200", ok, {10, -40, 1}, none, full, none},
      {L"move obj 300 400 1000", ok, {300, 400, 1}, none, full, none},
      {L"move2 obj 100 0 1000", ok, {110, 20, 1}, none, full, none},
      {L"move2 obj -5.5 2.5 300 a3", ok, {4.5f, 22.5f, 1}, none, full, none},
      // World z is the layer value times 100.
      {L"movexyz obj 1 2 300 100", ok, {1, 2, 3}, none, full, none},
      {L"movexyr obj 1 2 4 100", ok, {1, 2, 4}, none, full, none},
      {L"movez obj 250 100", ok, {10, 20, 2.5f}, none, full, none},
      {L"mover obj 2 100", ok, {10, 20, 2}, none, full, none},
      {L"layer obj 2 100", ok, {10, 20, 2}, none, full, none},
      {L"layer2 obj 2 100", ok, {10, 20, 3}, none, full, none},
      // No duration: the easing token stands where the duration belongs, and the move ends at once.
      {L"movex obj 100 a3 1000", ok, {100, 20, 1}, none, full, none},
      {L"movex obj 100 1000 skipNone", ok, {100, 20, 1}, none, full, none},
      {L"movex obj 70 100 allScreenSpaces", ok, {70, 20, 1}, none, full, none},
      {L"movex nobody, obj 70 100", ok, {70, 20, 1}, none, full, none},
      {L"movex nobody 500 1", ok, start, none, full, none},
      {L"localmovex obj 50 1000", ok, {60, 20, 1}, none, full, none},
      {L"localmovey obj -20 1000", ok, {10, 0, 1}, none, full, none},
      {L"rotate obj 90 100", ok, start, {0, 0, 90}, full, none},
      {L"rotatex obj 30 100", ok, start, {30, 0, 0}, full, none},
      {L"rotatey obj 45 100", ok, start, {0, 45, 0}, full, none},
      {L"rotatez2 obj 10 100", ok, start, {0, 0, 10}, full, none},
      {L"zoom obj 150% 100", ok, start, none, {150, 150, 150}, none},
      {L"zoom obj 150% 50% 100", ok, start, none, {150, 50, 100}, none},
      {L"zoom obj 150% 50% 20% 100", ok, start, none, {150, 50, 20}, none},
      {L"zoom2 obj 50% 100", ok, start, none, {150, 150, 150}, none},
      {L"zoomx obj 200% 100", ok, start, none, {200, 100, 100}, none},
      {L"zoomy obj 25% 100", ok, start, none, {100, 25, 100}, none},
      {L"zoomz obj 300%", ok, start, none, {100, 100, 300}, none},
      {L"origin obj 0.5 0.5", ok, start, none, full, {0.5f, 0.5f, 0}},
      {L"origin obj 0.5 0.25 0.75", ok, start, none, full, {0.5f, 0.25f, 0.75f}},
      {L"directionTrack obj a b", ok, start, none, full, none},
      // Bad value tokens change nothing.
      {L"movex obj abc", invalid, start, none, full, none},
      {L"movexyz obj 1 2 a3", invalid, start, none, full, none},
      // Too few tokens for the row: the command table does not take the line.
      {L"move obj 1", CommandResult::failure_unmatched_line, start, none, full, none},
      {L"localmovex obj abcups", invalid, start, none, full, none},
      {L"rotate obj left", invalid, start, none, full, none},
      {L"zoom obj 150", invalid, start, none, full, none},
      {L"zoomx obj", invalid, start, none, full, none},
      {L"speedx obj fast", invalid, start, none, full, none},
      {L"accelerationy obj 1,5", invalid, start, none, full, none},
      {L"origin obj 1 x", invalid, start, none, full, none},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NHelper::ws2s(row.line));
    const std::shared_ptr<qor::NObj> obj = Place();
    ASSERT_TRUE(obj);
    EXPECT_EQ(Run(row.line), row.result);
    Settle(*obj);
    EXPECT_TRUE(Tweens(*obj).empty());
    CTransform& transform = Transform(*obj);
    EXPECT_NEAR(transform.GetPosition().x, row.position.x, 1e-4);
    EXPECT_NEAR(transform.GetPosition().y, row.position.y, 1e-4);
    EXPECT_NEAR(transform.getQorR(), row.position.z, 1e-4);
    EXPECT_NEAR(transform.GetRotation().x, row.rotation.x, 1e-3);
    EXPECT_NEAR(transform.GetRotation().y, row.rotation.y, 1e-3);
    EXPECT_NEAR(transform.GetRotation().z, row.rotation.z, 1e-3);
    EXPECT_NEAR(transform.GetScale().x, row.scale.x, 1e-3);
    EXPECT_NEAR(transform.GetScale().y, row.scale.y, 1e-3);
    EXPECT_NEAR(transform.GetScale().z, row.scale.z, 1e-3);
    EXPECT_EQ(transform.GetOrigin(), row.origin);
  }
}

// The records a line leaves with the object's controller, read right after the line ran.
TEST_F(MoveTweenCommandsTest, TokensBecomeTweenRecords) {
  struct Expected {
    TweenType type;
    TweenMethod method;
    DurationType duration_type;
    double duration_ms;
    float init;
    float dest;
    int skip_condition;
    std::vector<float> extra_data;
  };
  struct Row {
    const wchar_t* line;
    std::vector<Expected> tweens;
  };
  constexpr auto kMs = DurationType::total_time_ms;
  constexpr auto kEndless = DurationType::total_time_ms_endless;
  constexpr auto kLinear = TweenMethod::Linear;
  const float untouched = qor::TweenValueMarker::untouched;
  const Row rows[] = {
      {L"movex obj 100 1000 a3", {{TweenType::MoveX, TweenMethod::QuadOut, kMs, 1000, 10, 100, 0, {}}}},
      {L"movex obj 100 1000 skipNone", {{TweenType::MoveX, kLinear, kMs, 1000, 10, 100, 2, {}}}},
      // 300 across and 400 down at 100 units a second: both axes take 5 s and arrive together.
      {L"move obj 310 420 100ups",
       {{TweenType::MoveX, kLinear, kMs, 5000, 10, 310, 0, {}},
        {TweenType::MoveY, kLinear, kMs, 5000, 20, 420, 0, {}}}},
      {L"move2 obj 30 -40 10ups a4",
       {{TweenType::MoveX, TweenMethod::QuadInOut, kMs, 5000, 10, 40, 0, {}},
        {TweenType::MoveY, TweenMethod::QuadInOut, kMs, 5000, 20, -20, 0, {}}}},
      {L"movez obj 300 1000", {{TweenType::MoveZ, kLinear, kMs, 1000, 100, 300, 0, {}}}},
      {L"mover obj 2 1000", {{TweenType::MoveR, kLinear, kMs, 1000, 1, 2, 0, {}}}},
      {L"layer obj 2 1000", {{TweenType::MoveR, kLinear, kMs, 1000, 1, 2, 0, {}}}},
      {L"localmovex obj 50ups",
       {{TweenType::LocalMoveX, kLinear, DurationType::unit_per_sec_endless, 0, 0, 50, 0, {}}}},
      {L"localmovez obj 50 1000 a2", {{TweenType::LocalMoveZ, TweenMethod::QuadIn, kMs, 1000, 0, 50, 0, {}}}},
      {L"speedx obj -200 500 a2 stopOnCollisionX",
       {{TweenType::SpeedX, TweenMethod::QuadIn, kEndless, 500, 0, -200, 2, {3}}}},
      // No duration token: the stop keywords are read right after the value.
      {L"speedx obj -200 stopOnCollisionAll", {{TweenType::SpeedX, kLinear, kEndless, 0, 0, -200, 2, {0x3F}}}},
      // A trailing skipNone stays a token here and matches no stop keyword.
      {L"speedz obj 10 skipNone", {{TweenType::SpeedZ, kLinear, kEndless, 0, 0, 10, 2, {0}}}},
      {L"accelerationy obj 5 1000 stopOnCollisionY- stopOnCollisionZ+",
       {{TweenType::AccelerationY, kLinear, kEndless, 1000, 0, 5, 2, {0, 0x18, 0}}}},
      {L"rotate2 obj 90 400", {{TweenType::RotateZ, kLinear, kMs, 400, 0, 90, 0, {}}}},
      {L"zoom obj 150% 50% 1000",
       {{TweenType::ZoomX, kLinear, kMs, 1000, 100, 150, 0, {}},
        {TweenType::ZoomY, kLinear, kMs, 1000, 100, 50, 0, {}},
        {TweenType::ZoomZ, kLinear, kMs, 1000, 100, untouched, 0, {}}}},
      {L"zoomy obj 80% 200 skipNone", {{TweenType::ZoomY, kLinear, kMs, 200, 100, 80, 2, {}}}},
      // A speed of 0 units a second would never arrive: the move ends at once.
      {L"movex obj 110 0ups", {}},
      {L"movex obj 10 1000", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NHelper::ws2s(row.line));
    const std::shared_ptr<qor::NObj> obj = Place();
    ASSERT_TRUE(obj);
    ASSERT_EQ(Run(row.line), CommandResult::success);
    const std::vector<TweenInfo>& tweens = Tweens(*obj);
    ASSERT_EQ(tweens.size(), row.tweens.size());
    for (size_t i = 0; i < tweens.size(); ++i) {
      const TweenInfo& tween = tweens[i];
      const Expected& expected = row.tweens[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(tween.tweenType, expected.type);
      EXPECT_EQ(tween.method, expected.method);
      EXPECT_EQ(tween.duration.type, expected.duration_type);
      EXPECT_NEAR(tween._duration_ms, expected.duration_ms, 1e-6);
      EXPECT_EQ(tween.initVals, std::vector<float>{expected.init});
      EXPECT_EQ(tween.destVals, std::vector<float>{expected.dest});
      EXPECT_EQ(tween.skip_condition, expected.skip_condition);
      EXPECT_EQ(tween.extra_data, expected.extra_data);
      EXPECT_FALSE(tween.isSyncCmd);
      EXPECT_EQ(std::get<qor::NObj*>(tween.target), obj.get());
    }
  }
  // The zero-speed move still arrived.
  const std::shared_ptr<qor::NObj> obj = Place();
  ASSERT_EQ(Run(L"movex obj 110 0ups"), CommandResult::success);
  EXPECT_FLOAT_EQ(Transform(*obj).GetPosition().x, 110);
}

// Run as a waiting command (the leading "."), a move holds its script until it arrives; without, it does not.
TEST_F(MoveTweenCommandsTest, WaitingMovesHoldTheirScriptUntilTheyArrive) {
  for (const bool sync : {true, false}) {
    SCOPED_TRACE(sync);
    const std::shared_ptr<qor::NObj> obj = Place();
    CurParser().setParserState(qor::ParserState::PARSE_CONT);
    ASSERT_EQ(Run(sync ? L".move obj 300 400 500" : L"move obj 300 400 500"), CommandResult::success);
    ASSERT_EQ(Tweens(*obj).size(), 2u);
    EXPECT_EQ(Tweens(*obj)[0].isSyncCmd, sync);
    EXPECT_EQ(CurParser().getParserState(), sync ? qor::ParserState::WAIT_CMDFIN : qor::ParserState::PARSE_CONT);
    Settle(*obj);
    EXPECT_NE(CurParser().getParserState(), qor::ParserState::WAIT_CMDFIN);
    EXPECT_FLOAT_EQ(Transform(*obj).GetPosition().x, 300);
    EXPECT_FLOAT_EQ(Transform(*obj).GetPosition().y, 400);
  }
}

// A new move of an axis replaces the running one; the other axis keeps going.
TEST_F(MoveTweenCommandsTest, ALaterMoveOfAnAxisReplacesTheRunningOne) {
  const std::shared_ptr<qor::NObj> obj = Place();
  ASSERT_EQ(Run(L"move obj 1010 1020 1000"), CommandResult::success);
  ASSERT_EQ(Run(L"movex obj -90 1000"), CommandResult::success);
  ASSERT_EQ(Tweens(*obj).size(), 2u);
  Settle(*obj);
  EXPECT_FLOAT_EQ(Transform(*obj).GetPosition().x, -90);
  EXPECT_FLOAT_EQ(Transform(*obj).GetPosition().y, 1020);
}

// An object that takes tweens but has no place (a sound, say): movement commands pass it by without a word.
struct sPlaceless : qor::NState_Abstract {
  sPlaceless() { AddComponent<qor::CTweenCtrl>(); }
};
class NPlaceless : public qor::StateObj<sPlaceless> {
 public:
  explicit NPlaceless(const tstring& name) : qor::StateObj<sPlaceless>(qor::NType::empty, name) {}
};

TEST_F(MoveTweenCommandsTest, TargetsWithoutATransformArePassedBy) {
  auto placeless = std::make_shared<NPlaceless>(L"mute");
  ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(placeless));
  const std::shared_ptr<qor::NObj> obj = Place();
  for (const wchar_t* line : {L"movex mute, obj 70 100", L"zoom mute, obj 150% 100", L"speedx mute, obj 5",
                              L"localmovey mute, obj 5 100", L"rotate mute, obj 5 100", L"origin mute, obj 1 1"}) {
    SCOPED_TRACE(NHelper::ws2s(line));
    EXPECT_EQ(Run(line), CommandResult::success);
    EXPECT_FALSE(placeless->GetState().GetComponent<qor::CTweenCtrl>().IsTweening());
  }
  EXPECT_FALSE(Tweens(*obj).empty());
  EXPECT_EQ(Transform(*obj).GetOrigin(), (CoreMath::Vector3{1, 1, 0}));
}

TEST(StopOnCollisionFlagsTest, KeywordsFromTheFirstIndexOn) {
  struct Row {
    std::vector<tstring> tokens;
    int first_index;
    int mask;
  };
  const Row rows[] = {
      {{L"stopOnCollisionX+"}, 0, 0x01},
      {{L"stopOnCollisionX-"}, 0, 0x02},
      {{L"stopOnCollisionY+", L"stopOnCollisionY-"}, 0, 0x0C},
      {{L"stopOnCollisionZ+"}, 0, 0x10},
      {{L"stopOnCollisionZ-"}, 0, 0x20},
      {{L"stopOnCollisionZ"}, 0, 0x30},
      {{L"stopOnCollisionAll"}, 0, 0x3F},
      {{L"speedx", L"obj", L"stopOnCollisionAll"}, 3, 0},
      {{L"stopOnCollisionall", L"stopOnCollision", L"X+", L"skipNone"}, 0, 0},
      {{L"stopOnCollisionX+", L"stopOnCollisionZ-"}, 1, 0x20},
      {{}, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tokens.empty() ? std::string("none") : NHelper::ws2s(row.tokens[0]));
    EXPECT_EQ(CmdHandlers::GetStopOnCollisionFlags(row.tokens, row.first_index), row.mask);
  }
}

// "stopOnCollisionX" and "stopOnCollisionY" are command options: the command file's words for them count too.
TEST_F(MoveTweenCommandsTest, StopOptionsFollowTheCommandFile) {
  const std::vector<tstring> tokens = {L"stopOnCollisionX", L"stopOnCollisionY"};
  EXPECT_EQ(CmdHandlers::GetStopOnCollisionFlags(tokens, 0), 0x0F);
  qor::CCommandMgr::GetInstance().GetDataToModify().cmdOptionMap.insert_or_assign(L"stopOnCollisionX", L"haltX");
  EXPECT_EQ(CmdHandlers::GetStopOnCollisionFlags(std::vector<tstring>{L"haltX"}, 0), 0x03);
}

// The player's frame runs a script that puts a sprite on screen and slides it across with a waiting move; the
// line after the move runs once the sprite has arrived.
TEST_F(MoveTweenCommandsTest, AScriptSlidesASpriteAcrossTheScreen) {
  using namespace sprite_checks;
  qor::CoreHelper::CoreVars().viewport_size = {kWidth, kHeight};
  qor::CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
  qor::CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
  qor::CCameraMgr::GetInstance().RecalculateMatrices();
  ASSERT_TRUE(qor::CRenderMgr::GetInstance().Init(kWidth, kHeight));
  AddPicture(CheckStreamLoadMgr(), L"walker.png", 2, 2, std::vector<Rgba>(4, kRed));
  auto& parsers = static_cast<qortests::CParserMgr&>(qor::CParserMgr::GetInstance());
  ASSERT_TRUE(parsers.ResetWithParser(qor::Parser::CreateWithContent(
      L"slide", L"cg walker \"walker.png\" 0 2 1\n.movex walker 6 600\ntemp_globalvar arrived = 1\n",
      qor::ScriptType::MAIN_STACK_SCRIPT)));
  ASSERT_TRUE(static_cast<qortests::CVNLayerMgr&>(qor::CVNLayerMgr::GetInstance()).SetupNormalRead());
  auto& time = static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance());
  const auto arrived = [] { return qor::CoreHelper::SysVars().user_vars.getCurVal().el.contains(L"arrived"); };

  std::vector<int> left_columns;
  for (int frame = 0; frame < 20 && !arrived(); ++frame) {
    time.SetDeltaUpdateMs(100);
    qor::CoreMgr::GetInstance().Update();
    qor::CoreMgr::GetInstance().Render(true);
    const Pixels pixels = corvane_check::ReadPixels(*qor::CRenderMgr::GetInstance().GetFrameBuffer());
    int left = -1;
    int red = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (pixels.atFromTop(x, y) == kRed) {
          ++red;
          if (left < 0 || x < left) left = x;
          EXPECT_TRUE(y == 2 || y == 3) << "frame " << frame << " at " << x << "," << y;
        }
    if (red == 0) continue;  // the picture may still be on its way in the first frame
    EXPECT_EQ(red, 4) << "frame " << frame;
    // Drawn where the transform stands this frame: the first column whose centre lies right of x.
    const std::shared_ptr<qor::NObj> walker = qor::CObjHelper::getObjWithName(L"walker");
    ASSERT_TRUE(walker);
    EXPECT_EQ(left, static_cast<int>(std::ceil(Transform(*walker).GetPosition().x - 0.5f))) << "frame " << frame;
    left_columns.push_back(left);
  }
  ASSERT_TRUE(arrived());
  ASSERT_GE(left_columns.size(), 5u) << "the sprite slides over several frames";
  EXPECT_EQ(left_columns.front(), 0);
  EXPECT_EQ(left_columns.back(), 6);
  for (size_t i = 1; i < left_columns.size(); ++i) {
    EXPECT_GE(left_columns[i], left_columns[i - 1]);
    EXPECT_LE(left_columns[i] - left_columns[i - 1], 1) << "no jumps";
  }
  const std::shared_ptr<qor::NObj> walker = qor::CObjHelper::getObjWithName(L"walker");
  ASSERT_TRUE(walker);
  EXPECT_FLOAT_EQ(Transform(*walker).GetPosition().x, 6);
}

}  // namespace
