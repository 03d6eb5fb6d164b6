// Checks of the scrolling image: the picture read back at two scroll times (wrapping at the edge) along both
// axes, the texture offset and the bounded scroll time, pause, the start offset, and save and load.
#include "80.Obj/Effects/FlowCG/NFlowCG.h"

#include <gtest/gtest.h>

#include <glm/vec2.hpp>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace sprite_checks;
using namespace qor;

constexpr Rgba kYellow{255, 255, 0, 255};
const Rgba kBands[4] = {kRed, kGreen, kBlue, kYellow};

class NFlowCGTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
    CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
    CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
    CCameraMgr::GetInstance().RecalculateMatrices();
    // Four columns red, green, blue, yellow; and the same as four rows, top first.
    AddPicture(CheckStreamLoadMgr(), L"columns.png", 4, 2,
               {kRed, kGreen, kBlue, kYellow, kRed, kGreen, kBlue, kYellow});
    AddPicture(CheckStreamLoadMgr(), L"rows.png", 2, 4, {kRed, kRed, kGreen, kGreen, kBlue, kBlue, kYellow, kYellow});
    AddPicture(CheckStreamLoadMgr(), L"wide200.png", 200, 1, std::vector<Rgba>(200, kWhite));
    SetDelta(0);
  }
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }
  static void SetDelta(double ms) { static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms); }
  // A flow at (0, 0) at the speed and direction.
  static std::shared_ptr<NFlowCG> Flow(const tstring& image, float speed, int direction) {
    std::shared_ptr<NFlowCG> flow = NFlowCG::Create(L"clouds", image);
    EXPECT_TRUE(flow);
    if (!flow) return nullptr;
    flow->ChangeStateInPlace().move_units_per_second = speed;
    flow->ChangeStateInPlace().direction = direction;
    return flow;
  }
  static void Advance(NFlowCG& flow, double ms) {
    SetDelta(ms);
    flow.Update();
    SetDelta(0);
  }
  static Pixels Draw(NFlowCG& flow) {
    GL::Framebuffer& target = PrepareTarget(kNone);
    flow.Render();
    return corvane_check::ReadPixels(target);
  }
};

// At 100 pixels per second a 10 ms frame moves the picture one pixel toward increasing x (horizontal) or
// downward (vertical); what leaves the far edge comes back in at the near one, and the rectangle stays put.
TEST_F(NFlowCGTest, PictureScrollsAndWrapsAtTwoTimes) {
  struct Case {
    const char* label;
    const wchar_t* image;
    int direction;
    int width, height;
  };
  const Case cases[] = {{"horizontal", L"columns.png", 0, 4, 2}, {"vertical", L"rows.png", 1, 2, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::shared_ptr<NFlowCG> flow = Flow(c.image, 100, c.direction);
    ASSERT_TRUE(flow);
    const auto band_at = [&](int shift) {
      return [&c, shift](int dx, int dy) { return kBands[((c.direction == 0 ? dx : dy) - shift + 4) % 4]; };
    };
    ExpectRect(Draw(*flow), 0, 0, c.width, c.height, band_at(0), kNone, "at rest");
    Advance(*flow, 10);
    ExpectRect(Draw(*flow), 0, 0, c.width, c.height, band_at(1), kNone, "one pixel on");
    Advance(*flow, 20);
    ExpectRect(Draw(*flow), 0, 0, c.width, c.height, band_at(3), kNone, "three pixels on");
    // Five pixels along a four-pixel picture: the time is brought back to one pixel's worth.
    Advance(*flow, 20);
    EXPECT_FLOAT_EQ(flow->GetTimePassedMs(), 10.0f);
    ExpectRect(Draw(*flow), 0, 0, c.width, c.height, band_at(1), kNone, "wrapped");
  }
}

// The texture offset after a given time, and the scroll time kept below one image length of travel.
TEST_F(NFlowCGTest, OffsetAndBoundedTime) {
  struct Case {
    const char* label;
    float speed;
    std::vector<double> frames;
    glm::vec2 offset;
    float time_ms;
  };
  const Case cases[] = {
      {"half a second at 100", 100, {500}, {0.75f, 0}, 500},
      {"two seconds wrap to zero", 100, {1000, 1000}, {0, 0}, 0},
      {"2.5 s in 0.5 s steps", 100, {500, 500, 500, 500, 500}, {0.75f, 0}, 500},
      {"backwards", -100, {500}, {0.25f, 0}, 500},
      // The wrap keeps the picture where it was: the same offset as travelling 50 pixels backwards.
      {"backwards past the length", -100, {2500}, {0.25f, 0}, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::shared_ptr<NFlowCG> flow = Flow(L"wide200.png", c.speed, 0);
    ASSERT_TRUE(flow);
    for (double ms : c.frames) Advance(*flow, ms);
    const glm::vec2 offset = flow->GetUvOffset();
    EXPECT_FLOAT_EQ(offset.x, c.offset.x);
    EXPECT_FLOAT_EQ(offset.y, c.offset.y);
    EXPECT_FLOAT_EQ(flow->GetTimePassedMs(), c.time_ms);
    EXPECT_LT(std::abs(flow->GetTimePassedMs()), 2000.0f);
  }
}

// Paused, the picture holds still; played again it goes on from where it stood.
TEST_F(NFlowCGTest, PauseHoldsThePicture) {
  const std::shared_ptr<NFlowCG> flow = Flow(L"wide200.png", 100, 0);
  ASSERT_TRUE(flow);
  Advance(*flow, 500);
  flow->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::paused);
  Advance(*flow, 300);
  EXPECT_FLOAT_EQ(flow->GetUvOffset().x, 0.75f);
  flow->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::playing);
  Advance(*flow, 500);
  EXPECT_FLOAT_EQ(flow->GetUvOffset().x, 0.5f);
}

// A start offset of a whole length shows the same picture as 0; on a flow without speed it changes nothing.
TEST_F(NFlowCGTest, StartOffset) {
  const std::shared_ptr<NFlowCG> flow = Flow(L"columns.png", 100, 0);
  ASSERT_TRUE(flow);
  flow->setOffset(1);
  ExpectRect(
      Draw(*flow), 0, 0, 4, 2, [](int dx, int) { return kBands[(dx + 3) % 4]; }, kNone, "offset 1");
  flow->setOffset(4);
  const Pixels at_length = Draw(*flow);
  flow->setOffset(0);
  const Pixels at_zero = Draw(*flow);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(at_length.atFromTop(x, 0), at_zero.atFromTop(x, 0)) << x;
  EXPECT_EQ(at_zero.atFromTop(0, 0), kRed);

  const std::shared_ptr<NFlowCG> still = Flow(L"columns.png", 0, 0);
  ASSERT_TRUE(still);
  _app.TakeMessages();
  still->setOffset(2);
  bool reported = false;
  for (const std::string& message : _app.TakeMessages())
    reported = reported || message.find("FAILED CHECK: data.move_units_per_second != 0") != std::string::npos;
  EXPECT_TRUE(reported);
  EXPECT_FLOAT_EQ(still->GetTimePassedMs(), 0.0f);
}

// A saved flow comes back with its direction, speed and scroll time and draws the same picture.
TEST_F(NFlowCGTest, SaveAndLoad) {
  const std::shared_ptr<NFlowCG> flow = Flow(L"rows.png", -100, 1);
  ASSERT_TRUE(flow);
  flow->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetPosition({3, 1, 0});
  Advance(*flow, 10);
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(flow));
  const Pixels before = Draw(*flow);

  pugi::xml_document doc;
  ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
  CObjMgr::GetInstance().RemoveEntities();
  CObjMgr::GetInstance().RemoveDead();
  CObjMgr::GetInstance().CreateFromData(doc);
  const auto loaded = std::dynamic_pointer_cast<NFlowCG>(CObjHelper::getObjWithName(L"clouds"));
  ASSERT_TRUE(loaded);
  EXPECT_NE(loaded, flow);
  EXPECT_EQ(loaded->GetState().direction, 1);
  EXPECT_FLOAT_EQ(loaded->GetState().move_units_per_second, -100.0f);
  EXPECT_FLOAT_EQ(loaded->GetTimePassedMs(), flow->GetTimePassedMs());
  const Pixels after = Draw(*loaded);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(after.atFromTop(x, y), before.atFromTop(x, y)) << x << "," << y;
  EXPECT_EQ(after.atFromTop(3, 1), kGreen);
  // It goes on scrolling from there.
  Advance(*loaded, 10);
  EXPECT_EQ(Draw(*loaded).atFromTop(3, 1), kBlue);
}

}  // namespace
