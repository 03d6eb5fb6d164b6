// Checks of the sprite object: creation for cg and bg, background expansion, bounds and origin, drawing through
// the sprite buffer (position, scale, rotation by 90 degrees, mirroring, alpha), animations, missing images, and
// the depth test after a sprite fixed on the screen.
#include "80.Obj/Sprite/Basic/Sprite.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "89.Misc/Helper.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace sprite_checks;
using qor::NSprite;
using qor::NType;

class NSpriteTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    // Pixelated textures: every texel lands whole.
    qor::CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
    qor::CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
    qor::CCameraMgr::GetInstance().RecalculateMatrices();
    // Top row red, green; bottom row blue, white.
    AddPicture(CheckStreamLoadMgr(), L"quad.png", 2, 2, {kRed, kGreen, kBlue, kWhite});
    // Left half red, right half green.
    AddPicture(CheckStreamLoadMgr(), L"wide.png", 4, 2, {kRed, kRed, kGreen, kGreen, kRed, kRed, kGreen, kGreen});
  }
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }
  static qor::CTransform& Transform(NSprite& sprite) {
    return sprite.ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTransform>();
  }
  static Pixels Draw(NSprite& sprite) {
    qor::GL::Framebuffer& target = PrepareTarget(kNone);
    sprite.Render();
    return corvane_check::ReadPixels(target);
  }
};

TEST_F(NSpriteTest, CgKeepsItsImageSizeWithACentredOrigin) {
  const auto sprite = NSprite::Create(NType::cg, L"obj", L"\"quad.png\"");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->GetNType(), NType::cg);
  qor::CTransform& transform = Transform(*sprite);
  EXPECT_EQ(transform.GetBounds(), (CoreMath::Vector3{2, 2, 0}));
  EXPECT_EQ(transform.GetOrigin(), (CoreMath::Vector3{0.5f, 0.5f, 0}));
  EXPECT_FALSE(sprite->GetState().GetComponent<qor::CSpriteAnimationCtrl>().GetData().texture_render_size_override);
  EXPECT_EQ(sprite->GetState().GetComponent<qor::CPlayable>().GetPlayState(), qor::PlayState::playing);
}

// Drawn at its position, scaled about its centre, turned by 90 degrees about its centre, mirrored.
TEST_F(NSpriteTest, DrawsPlacedScaledTurnedAndMirrored) {
  const Rgba picture[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
  const auto sprite = NSprite::Create(NType::cg, L"obj", L"quad.png");
  ASSERT_TRUE(sprite);
  Transform(*sprite).SetPosition({3, 1, 0});
  ExpectRect(
      Draw(*sprite), 3, 1, 5, 3, [&](int dx, int dy) { return picture[dy][dx]; }, kNone, "placed");

  Transform(*sprite).SetScale({200, 200, 100});
  ExpectRect(
      Draw(*sprite), 2, 0, 6, 4, [&](int dx, int dy) { return picture[dy / 2][dx / 2]; }, kNone, "scaled");

  Transform(*sprite).SetScale({100, 100, 100});
  sprite->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CSpriteAnimationCtrl>().GetData().invertedHor =
      true;
  ExpectRect(
      Draw(*sprite), 3, 1, 5, 3, [&](int dx, int dy) { return picture[dy][1 - dx]; }, kNone, "mirrored");

  // 4 x 2 at (2, 2): centre (4, 3); turned, it stands 2 wide and 4 high, its left half on top.
  const auto wide = NSprite::Create(NType::cg, L"wide", L"wide.png");
  ASSERT_TRUE(wide);
  Transform(*wide).SetPosition({2, 2, 0});
  Transform(*wide).SetRotation({0, 0, 90});
  ExpectRect(
      Draw(*wide), 3, 1, 5, 5, [](int, int dy) { return dy < 2 ? kRed : kGreen; }, kNone, "turned");
}

TEST_F(NSpriteTest, ColourAlphaScalesTheImage) {
  AddPicture(CheckStreamLoadMgr(), L"white.png", 1, 1, {kWhite});
  const auto sprite = NSprite::Create(NType::cg, L"obj", L"white.png");
  ASSERT_TRUE(sprite);
  sprite->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CColour>().SetColour({255, 255, 255, 128});
  ExpectRect(
      Draw(*sprite), 0, 0, 1, 1,
      [](int, int) {
        return Rgba{128, 128, 128, 128};
      },
      kNone, "alpha");
  sprite->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CColour>().SetColour({255, 255, 255, 0});
  ExpectRect(
      Draw(*sprite), 0, 0, 0, 0, [](int, int) { return kNone; }, kNone, "transparent");
}

// A background is stretched to the viewport: bounds and render size are the viewport's, every pixel covered.
// A character picture from the game's files is made and drawn.
TEST_F(NSpriteTest, Basic) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  const auto sprite = NSprite::Create(NType::cg, L"obj", L"/test_data/mirel_01.png");
  ASSERT_TRUE(sprite);
  PrepareTarget(kNone);
  sprite->DoRender();
  EXPECT_TRUE(sprite->GetState().GetComponent<qor::CSpriteAnimationCtrl>().GetCurrentTextureInfo_Optional());
}

// A background is stretched over the viewport whatever its picture's size.
TEST_F(NSpriteTest, BgExpansion) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  const auto from_file = NSprite::Create(NType::bg, L"obj", L"/test_data/mirel_01.png");
  ASSERT_TRUE(from_file);
  PrepareTarget(kNone);
  from_file->DoRender();
  const qor::TextureInfo file_info =
      from_file->GetState().GetComponent<qor::CSpriteAnimationCtrl>().GetCurrentTextureInfo();
  const CoreMath::Vector2<int> viewport = qor::CoreHelper::CoreVars().viewport_size;
  EXPECT_EQ(viewport, file_info.render_size);
  EXPECT_EQ(Transform(*from_file).GetBounds().x, static_cast<float>(file_info.render_size.x));
  EXPECT_EQ(Transform(*from_file).GetBounds().y, static_cast<float>(file_info.render_size.y));

  const Rgba picture[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
  const auto bg = NSprite::Create(NType::bg, L"back", L"quad.png");
  ASSERT_TRUE(bg);
  const qor::TextureInfo info = bg->GetState().GetComponent<qor::CSpriteAnimationCtrl>().GetCurrentTextureInfo();
  EXPECT_EQ(info.render_size, (CoreMath::Vector2<int>{kWidth, kHeight}));
  EXPECT_EQ(Transform(*bg).GetBounds(), (CoreMath::Vector3{kWidth, kHeight, 0}));
  ExpectRect(
      Draw(*bg), 0, 0, kWidth, kHeight, [&](int dx, int dy) { return picture[dy * 2 / kHeight][dx * 2 / kWidth]; },
      kNone, "background");

  // A picture of the viewport's size needs no override.
  AddPicture(CheckStreamLoadMgr(), L"full.png", kWidth, kHeight, std::vector<Rgba>(kWidth * kHeight, kBlue));
  const auto full = NSprite::Create(NType::bg, L"full", L"full.png");
  ASSERT_TRUE(full);
  EXPECT_FALSE(full->GetState().GetComponent<qor::CSpriteAnimationCtrl>().GetData().texture_render_size_override);
}

TEST_F(NSpriteTest, AnimationNamesPlayFromTheirFirstFrame) {
  AddPicture(CheckStreamLoadMgr(), L"red.png", 2, 2, std::vector<Rgba>(4, kRed));
  AddPicture(CheckStreamLoadMgr(), L"blue.png", 2, 2, std::vector<Rgba>(4, kBlue));
  qor::CoreHelper::SysVars().animationRes.getCurValToModify().el[L"blink"] =
      qor::SysVars::AnimRes{0, {L"1", L"red.png", L"100", L"blue.png", L"100"}};
  const auto sprite = NSprite::Create(NType::cg, L"obj", L"blink");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(Draw(*sprite).atFromTop(0, 0), kRed);
  static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(100);
  sprite->Update();
  EXPECT_EQ(Draw(*sprite).atFromTop(0, 0), kBlue);
}

// A picture larger than one frame's upload shows in no frame until it is whole, then whole; its bands go up in the
// frames' updates, one a frame, so a frame drawn twice (signed first) shows what it shows drawn once. A picture
// only a draw asks for goes up from the next frame's update on. A save's screenshot shows it whole at once.
TEST_F(NSpriteTest, LargePicturesShowOnlyWhenWhollyUploaded) {
  constexpr int kSide = 1024;
  // Two bands: the rows of the first, and 16 more.
  constexpr int kRows = static_cast<int>(qor::Texture::kUploadBandBytes / (kSide * 4)) + 16;
  AddPicture(CheckStreamLoadMgr(), L"large.png", kSide, kRows, std::vector<Rgba>(std::size_t{kSide} * kRows, kBlue));
  AddPicture(CheckStreamLoadMgr(), L"large_too.png", kSide, kRows,
             std::vector<Rgba>(std::size_t{kSide} * kRows, kGreen));
  AddPicture(CheckStreamLoadMgr(), L"large_drawn.png", kSide, kRows,
             std::vector<Rgba>(std::size_t{kSide} * kRows, kRed));
  const auto everywhere = [](const Rgba& colour) { return [colour](int, int) { return colour; }; };
  const int idle = qor::Texture::UploadsInProgress();
  // A drawn frame of the scene: its update, then its drawing, twice.
  const auto frame = [&](NSprite& sprite, const char* label) {
    qor::CRenderMgr::GetInstance().UpdateFrameObjects();
    const Pixels once = Draw(sprite);
    const Pixels again = Draw(sprite);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) EXPECT_EQ(once.at(x, y), again.at(x, y)) << label << " drawn again";
    return again;
  };

  const auto sprite = NSprite::Create(NType::cg, L"large", L"large.png");
  ASSERT_TRUE(sprite);
  ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(sprite));
  ExpectRect(frame(*sprite, "first frame"), 0, 0, kWidth, kHeight, everywhere(kNone), kNone, "first frame");
  EXPECT_EQ(qor::Texture::UploadsInProgress(), idle + 1);
  ExpectRect(frame(*sprite, "second frame"), 0, 0, kWidth, kHeight, everywhere(kBlue), kNone, "second frame");
  EXPECT_EQ(qor::Texture::UploadsInProgress(), idle);
  sprite->Destroy();
  qor::CObjMgr::GetInstance().RemoveDead();

  const auto drawn = NSprite::Create(NType::cg, L"large_drawn", L"large_drawn.png");
  ASSERT_TRUE(drawn);
  ExpectRect(Draw(*drawn), 0, 0, kWidth, kHeight, everywhere(kNone), kNone, "asked for by a draw");
  EXPECT_EQ(qor::Texture::UploadsInProgress(), idle) << "no band goes up in a draw";
  for (const char* label : {"first band", "second band"}) {
    ExpectRect(Draw(*drawn), 0, 0, kWidth, kHeight, everywhere(kNone), kNone, label);
    qor::Texture::AdvanceUploads();
  }
  ExpectRect(Draw(*drawn), 0, 0, kWidth, kHeight, everywhere(kRed), kNone, "whole");
  EXPECT_EQ(qor::Texture::UploadsInProgress(), idle);

  const auto saved = NSprite::Create(NType::cg, L"large_too", L"large_too.png");
  ASSERT_TRUE(saved);
  qor::CoreHelper::CoreVars().engineState = qor::EngineState::screenshot;
  const Pixels screenshot = Draw(*saved);
  qor::CoreHelper::CoreVars().engineState = qor::EngineState::normal;
  ExpectRect(screenshot, 0, 0, kWidth, kHeight, everywhere(kGreen), kNone, "save screenshot");
  EXPECT_EQ(qor::Texture::UploadsInProgress(), idle);
}

TEST_F(NSpriteTest, MissingImageGivesNoSprite) {
  EXPECT_FALSE(NSprite::Create(NType::cg, L"obj", L"missing.png"));
  bool logged = false;
  for (const tstring& line : CheckLogMgr()._error_logs)
    logged = logged || line.find(L"texture does not exist:missing.png") != tstring::npos;
  EXPECT_TRUE(logged);
  CheckLogMgr()._error_logs.clear();
}

// A saved cg and bg come back through the scene tree's loader as sprites that draw exactly as before.
TEST_F(NSpriteTest, SavedSpritesLoadBackAndDrawTheSame) {
  const Rgba picture[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
  qor::CObjMgr& mgr = qor::CObjMgr::GetInstance();
  const auto back = NSprite::Create(NType::bg, L"back", L"quad.png");
  const auto chara = NSprite::Create(NType::cg, L"chara", L"wide.png");
  ASSERT_TRUE(back && chara);
  Transform(*chara).SetPosition({3, 2, 0});
  Transform(*chara).setQorR(5);
  chara->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CSpriteAnimationCtrl>().GetData().invertedHor = true;
  ASSERT_TRUE(mgr.AddToEntities(back));
  ASSERT_TRUE(mgr.AddToEntities(chara));
  const Pixels back_before = Draw(*back);
  const Pixels chara_before = Draw(*chara);

  pugi::xml_document doc;
  ASSERT_TRUE(mgr.SaveToData(doc));
  mgr.RemoveEntities();
  mgr.RemoveDead();
  ASSERT_FALSE(qor::CObjHelper::getObjWithName(L"chara"));
  mgr.CreateFromData(doc);

  const auto loaded_back = std::dynamic_pointer_cast<NSprite>(qor::CObjHelper::getObjWithName(L"back"));
  const auto loaded_chara = std::dynamic_pointer_cast<NSprite>(qor::CObjHelper::getObjWithName(L"chara"));
  ASSERT_TRUE(loaded_back && loaded_chara);
  EXPECT_NE(loaded_chara, chara);
  EXPECT_EQ(loaded_back->GetNType(), NType::bg);
  EXPECT_EQ(loaded_chara->GetNType(), NType::cg);
  EXPECT_EQ(Transform(*loaded_back).GetBounds(), (CoreMath::Vector3{kWidth, kHeight, 0}));
  EXPECT_EQ(Transform(*loaded_chara).GetBounds(), (CoreMath::Vector3{4, 2, 0}));
  EXPECT_FLOAT_EQ(Transform(*loaded_chara).getQorR(), 5.f);
  const Pixels back_after = Draw(*loaded_back);
  ExpectRect(
      back_after, 0, 0, kWidth, kHeight, [&](int dx, int dy) { return picture[dy * 2 / kHeight][dx * 2 / kWidth]; },
      kNone, "background loaded");
  const Pixels chara_after = Draw(*loaded_chara);
  ExpectRect(
      chara_after, 3, 2, 7, 4, [](int dx, int) { return dx < 2 ? kGreen : kRed; }, kNone, "mirrored cg loaded");
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      EXPECT_EQ(back_after.atFromTop(x, y), back_before.atFromTop(x, y));
      EXPECT_EQ(chara_after.atFromTop(x, y), chara_before.atFromTop(x, y));
    }
}

// A sprite fixed on the screen is drawn without the depth test, which then applies again: a farther sprite drawn
// after it stays hidden behind a nearer one drawn before it, as it does with no fixed sprite between them.
TEST_F(NSpriteTest, DepthTestAppliesAgainAfterASpriteFixedOnTheScreen) {
  AddPicture(CheckStreamLoadMgr(), L"red.png", 1, 1, {kRed});
  AddPicture(CheckStreamLoadMgr(), L"green.png", 1, 1, {kGreen});
  AddPicture(CheckStreamLoadMgr(), L"blue.png", 1, 1, {kBlue});
  qor::CoreHelper::SysVars().use_depth_test.PushNewVal(true);
  const auto near = NSprite::Create(NType::cg, L"near", L"red.png");
  const auto fixed = NSprite::Create(NType::cg, L"fixed", L"green.png");
  const auto far = NSprite::Create(NType::cg, L"far", L"blue.png");
  ASSERT_TRUE(near && fixed && far);
  Transform(*near).setQorPositionXYR({1, 1, 20});
  Transform(*far).setQorPositionXYR({1, 1, 10});
  Transform(*fixed).setQorPositionXYR({5, 1, 0});
  fixed->ChangeState(qor::NStateGetMethod::PUSH)
      .GetComponent<qor::CRenderable>()
      .SetCameraRelationship(qor::CameraRelationship::on_camera);
  for (const bool with_fixed : {false, true}) {
    SCOPED_TRACE(with_fixed ? "with a fixed sprite between" : "alone");
    qor::GL::Framebuffer& target = PrepareTarget(kNone);
    target.clearDepth();
    qor::CRenderMgr& render = qor::CRenderMgr::GetInstance();
    render.SetDepthTest(true);
    near->Render();
    if (with_fixed) fixed->Render();
    far->Render();
    render.FlushSpriteBatch();
    const Pixels pixels = corvane_check::ReadPixels(target);
    EXPECT_EQ(pixels.atFromTop(1, 1), kRed) << "the farther sprite stays behind";
    if (with_fixed) {
      EXPECT_EQ(pixels.atFromTop(5, 1), kGreen);
    }
    EXPECT_TRUE(qor::GL::IsDepthTestEnabled());
    render.SetDepthTest(false);
  }
}

// A saved sprite whose picture is gone, or an empty element, gives no object; the sprite beside it loads.
TEST_F(NSpriteTest, SavedSpriteWithoutItsPictureIsLeftOut) {
  qor::CObjMgr& mgr = qor::CObjMgr::GetInstance();
  ASSERT_TRUE(mgr.AddToEntities(NSprite::Create(NType::cg, L"gone", L"quad.png")));
  ASSERT_TRUE(mgr.AddToEntities(NSprite::Create(NType::cg, L"kept", L"quad.png")));
  pugi::xml_document doc;
  ASSERT_TRUE(mgr.SaveToData(doc));
  for (pugi::xml_node obj : doc.child("Entities").child("obj").child("children").children("obj"))
    if (std::string(obj.attribute("name").value()) == "gone")
      obj.child("components").child("CSpriteAnimationCtrl").attribute("anim_name").set_value("gone.png");
  mgr.RemoveEntities();
  mgr.RemoveDead();
  _app.TakeMessages();
  mgr.CreateFromData(doc);

  EXPECT_FALSE(qor::CObjHelper::getObjWithName(L"gone"));
  const auto kept = std::dynamic_pointer_cast<NSprite>(qor::CObjHelper::getObjWithName(L"kept"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(Draw(*kept).atFromTop(1, 1), kWhite);
  EXPECT_FALSE(NSprite::CreateFromData(pugi::xml_node()));
  std::string checks;
  for (const std::string& message : _app.TakeMessages()) checks += message + "\n";
  EXPECT_NE(checks.find("FAILED CHECK: obj->InitFromData(obj_node)"), std::string::npos) << checks;
  EXPECT_NE(checks.find("FAILED CHECK: obj_node"), std::string::npos) << checks;
  CheckLogMgr()._error_logs.clear();
}

}  // namespace
