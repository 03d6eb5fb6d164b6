// Checks of the nine-patch image: a 5 x 5 picture drawn at three sizes (corners unscaled, edges stretched one
// way, the centre both ways), the cut and size checks, the alpha mask in both modes, and save and load.
#include "80.Obj/Effects/NineCG/NNineCG.h"

#include <gtest/gtest.h>

#include <memory>
#include <pugixml.hpp>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace sprite_checks;
using namespace qor;

constexpr int kSide = 5;
// Cuts at 2 and 3 on both axes: 2-pixel borders around a 1-pixel middle band.
constexpr CoreMath::Vector2<int> kCuts{2, 3};

// Every texel of the picture has its own colour.
Rgba Texel(int tx, int ty) {
  return {static_cast<uint8_t>(40 * tx + 10), static_cast<uint8_t>(40 * ty + 10), 128, 255};
}

// The texel a pixel of a drawn length shows: the near border as it is, the far border as it is, the middle band
// stretched over the rest.
int TexelAlong(int d, int drawn) {
  if (d < kCuts.x) return d;
  if (d >= drawn - (kSide - kCuts.y)) return d - (drawn - kSide);
  return kCuts.x;
}

class NNineCGTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
    CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
    CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
    CCameraMgr::GetInstance().RecalculateMatrices();
    std::vector<Rgba> pixels;
    for (int ty = 0; ty < kSide; ++ty)
      for (int tx = 0; tx < kSide; ++tx) pixels.push_back(Texel(tx, ty));
    AddPicture(CheckStreamLoadMgr(), L"frame5.png", kSide, kSide, pixels);
    AddPicture(CheckStreamLoadMgr(), L"half.png", 4, 6, std::vector<Rgba>(24, kWhite));
  }
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }
  static Pixels Draw(NObj& obj) {
    GL::Framebuffer& target = PrepareTarget(kNone);
    obj.Render();
    return corvane_check::ReadPixels(target);
  }
  static void ExpectNinePatch(const Pixels& pixels, int x0, int y0, int w, int h, const std::string& label) {
    ExpectRect(
        pixels, x0, y0, x0 + w, y0 + h, [&](int dx, int dy) { return Texel(TexelAlong(dx, w), TexelAlong(dy, h)); },
        kNone, label);
  }
  static CommandResult Run(const tstring& line) {
    return ParseHandler::ParseScriptLine(line, 1, CommandResult::success);
  }
};

TEST_F(NNineCGTest, StretchedToThreeSizesKeepsItsCorners) {
  const CoreMath::Vector2<int> sizes[] = {{5, 5}, {8, 5}, {7, 6}};
  for (const CoreMath::Vector2<int>& size : sizes) {
    const std::string label = std::to_string(size.x) + " x " + std::to_string(size.y);
    const std::shared_ptr<NNineCG> nine = NNineCG::Create(L"box", L"\"frame5.png\"", kCuts, kCuts, size);
    ASSERT_TRUE(nine) << label;
    const TextureInfo info = nine->GetState().GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo();
    EXPECT_EQ(info.render_size, size) << label;
    EXPECT_EQ(nine->GetState().GetComponent<CTransform>().GetBounds(),
              (CoreMath::Vector3{static_cast<float>(size.x), static_cast<float>(size.y), 0}))
        << label;
    EXPECT_EQ(nine->GetState().start_size, size);
    EXPECT_EQ(nine->GetState().x_cuts, kCuts);
    ExpectNinePatch(Draw(*nine), 0, 0, size.x, size.y, label);
  }
}

// Cuts that are not above 0 or do not increase, and a start size below the picture, give no object.
TEST_F(NNineCGTest, RefusesBadCutsAndSizes) {
  struct Case {
    const char* label;
    CoreMath::Vector2<int> x_cuts, y_cuts, size;
    const char* logged;
  };
  const Case cases[] = {
      {"x cut 0", {0, 3}, kCuts, {8, 6}, "invalid input"},
      {"x cuts equal", {3, 3}, kCuts, {8, 6}, "invalid input"},
      {"x cuts decreasing", {3, 2}, kCuts, {8, 6}, "invalid input"},
      {"y cut negative", kCuts, {-1, 3}, {8, 6}, "invalid input"},
      {"one pixel narrower", kCuts, kCuts, {4, 6}, "start_size: (4, 6) cannot be less than texture_size: (5, 5)"},
      {"one pixel lower", kCuts, kCuts, {8, 4}, "start_size: (8, 4) cannot be less than texture_size: (5, 5)"},
  };
  for (const Case& c : cases) {
    corvane_test::ConsoleLog log;
    EXPECT_FALSE(NNineCG::Create(L"box", L"frame5.png", c.x_cuts, c.y_cuts, c.size)) << c.label;
    EXPECT_TRUE(log.Took(c.logged)) << c.label;
  }
  corvane_test::ConsoleLog log;
  EXPECT_FALSE(NNineCG::Create(L"box", L"missing.png", kCuts, kCuts, {8, 6}));
  EXPECT_TRUE(log.Took("texture does not exist:missing.png"));
}

// Cuts at the picture's far edge are accepted and draw without a division by zero: the far border has no width.
TEST_F(NNineCGTest, CutsAtTheFarEdgeDraw) {
  const std::shared_ptr<NNineCG> nine = NNineCG::Create(L"box", L"frame5.png", {2, 5}, {2, 5}, {8, 6});
  ASSERT_TRUE(nine);
  const Pixels pixels = Draw(*nine);
  EXPECT_EQ(pixels.atFromTop(0, 0), Texel(0, 0));
  EXPECT_EQ(pixels.atFromTop(1, 1), Texel(1, 1));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixels.atFromTop(x, y).a, 255) << x << "," << y;
}

// A mask over the left half of the drawn rectangle: in mask mode only the left half shows, in inverse mode only
// the right half, unchanged.
TEST_F(NNineCGTest, AlphaMaskCutsTheNinePatch) {
  ASSERT_EQ(Run(L"ninecg box frame5.png 0 0 1 2 3 2 3 8 6"), CommandResult::success);
  const auto nine = std::dynamic_pointer_cast<NNineCG>(CObjHelper::getObjWithName(L"box"));
  ASSERT_TRUE(nine);
  const Pixels whole = Draw(*nine);
  ExpectNinePatch(whole, 0, 0, 8, 6, "unmasked");
  ASSERT_EQ(Run(L"mask m half.png 0 0 0"), CommandResult::success);
  struct Case {
    const wchar_t* line;
    bool left_shown;
  };
  for (const Case& c : {Case{L"applyMask box m", true}, Case{L"applyMask2 box m", false}}) {
    ASSERT_EQ(Run(c.line), CommandResult::success);
    const Pixels cut = Draw(*nine);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(cut.atFromTop(x, y), (x < 4) == c.left_shown ? whole.atFromTop(x, y) : kNone)
            << NHelper::ws2s(c.line) << " at " << x << "," << y;
  }
}

// A saved nine-patch comes back with its size and cuts and draws the same stretched picture.
TEST_F(NNineCGTest, SaveAndLoad) {
  const std::shared_ptr<NNineCG> nine = NNineCG::Create(L"box", L"frame5.png", kCuts, kCuts, {7, 5});
  ASSERT_TRUE(nine);
  nine->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetPosition({1, 1, 0});
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(nine));

  pugi::xml_document doc;
  ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
  CObjMgr::GetInstance().RemoveEntities();
  CObjMgr::GetInstance().RemoveDead();
  CObjMgr::GetInstance().CreateFromData(doc);
  const auto loaded = std::dynamic_pointer_cast<NNineCG>(CObjHelper::getObjWithName(L"box"));
  ASSERT_TRUE(loaded);
  EXPECT_NE(loaded, nine);
  EXPECT_EQ(loaded->GetState().start_size, (CoreMath::Vector2<int>{7, 5}));
  EXPECT_EQ(loaded->GetState().x_cuts, kCuts);
  EXPECT_EQ(loaded->GetState().y_cuts, kCuts);
  ExpectNinePatch(Draw(*loaded), 1, 1, 7, 5, "loaded");

  // Damaged values in the save are refused as at creation, with no object.
  pugi::xml_node properties =
      doc.find_node([](pugi::xml_node node) { return std::string(node.attribute("name").value()) == "box"; })
          .child("properties");
  ASSERT_TRUE(properties);
  properties.child("x_cuts").attribute("x").set_value(4);
  CObjMgr::GetInstance().RemoveEntities();
  CObjMgr::GetInstance().RemoveDead();
  corvane_test::ConsoleLog log;
  CObjMgr::GetInstance().CreateFromData(doc);
  EXPECT_TRUE(log.Took("invalid input"));
  EXPECT_FALSE(CObjHelper::getObjWithName(L"box"));
}

}  // namespace
