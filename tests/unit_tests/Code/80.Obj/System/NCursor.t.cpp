// The game's mouse cursor: its name and type, images loaded and taken away, its place at the pointer after a
// draw, never a screenshot target, the mouseCursor command, and its save element read back.
#include "80.Obj/System/Cursor/NCursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <pugixml.hpp>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerSystem.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/InputMgr/InputMgr.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

namespace {

class NCursorTest : public ObjCreationFixture {
 protected:
  void TearDown() override {
    qor::CoreHelper::Entities().pMouseCursor.reset();
    ObjCreationFixture::TearDown();
  }
  static CommandResult MouseCursor(const tstring& image) {
    ParseInfo info;
    info.tokens = {L"mouseCursor", image};
    return NCommands::Execute_mouseCursor(info);
  }
};

TEST_F(NCursorTest, ImagesTheDrawnPlaceAndTheCommand) {
  EXPECT_EQ(MouseCursor(L"/test_data/texture_5_r.png"), CommandResult::failure_error_handled) << "no cursor yet";

  auto cursor = qor::NCursor::Create();
  qor::CoreHelper::Entities().pMouseCursor = cursor;
  EXPECT_EQ(cursor->GetName(), L"vn_mousecursor");
  EXPECT_EQ(cursor->GetNType(), qor::NType::sysMouseCursor);
  EXPECT_FALSE(cursor->IsScreenshotTarget());
  EXPECT_FALSE(cursor->GetState().GetComponent<qor::CSpriteAnimationCtrl>().GetCurrentTextureInfo_Optional());

  EXPECT_TRUE(cursor->loadTextureFromFile(L"none")) << "none without an image";
  EXPECT_FALSE(cursor->loadTextureFromFile(L"/test_data/no_such_cursor.png"));
  ASSERT_EQ(MouseCursor(L"/test_data/texture_5_r.png"), CommandResult::success);
  const auto image = cursor->GetState().GetComponent<qor::CSpriteAnimationCtrl>().GetCurrentTextureInfo_Optional();
  ASSERT_TRUE(image);
  const CoreMath::Vector3 bounds = cursor->GetState().GetComponent<qor::CTransform>().GetBounds();
  EXPECT_EQ(bounds.x, static_cast<float>(image->render_size.x)) << "sized to its image";

  // After a drawn frame's update the cursor stands at the pointer, with or without an image; its drawing moves it
  // nowhere.
  auto& input = static_cast<qortests::CInputMgr&>(qor::CInputMgr::GetInstance());
  const auto place = [&] { return cursor->GetState().GetComponent<qor::CTransform>().GetPositionXY(); };
  input.SetMouseQorPosition({40, 30});
  cursor->Update_Render();
  EXPECT_EQ(place(), (CoreMath::Vector2<float>{40, 30}));
  input.SetMouseQorPosition({12, 13});
  cursor->Render();
  EXPECT_EQ(place(), (CoreMath::Vector2<float>{40, 30})) << "drawn, with an image";
  EXPECT_EQ(MouseCursor(L"none"), CommandResult::success);
  EXPECT_FALSE(cursor->GetState().GetComponent<qor::CSpriteAnimationCtrl>().GetCurrentTextureInfo_Optional());
  input.SetMouseQorPosition({7, 8});
  cursor->Update_Render();
  EXPECT_EQ(place(), (CoreMath::Vector2<float>{7, 8}));
  input.SetMouseQorPosition({9, 9});
  cursor->Render();
  EXPECT_EQ(place(), (CoreMath::Vector2<float>{7, 8})) << "drawn, without an image";
}

TEST_F(NCursorTest, TheSavedCursorReadsBack) {
  auto cursor = qor::NCursor::Create();
  ASSERT_TRUE(cursor->loadTextureFromFile(L"/test_data/texture_5_r.png"));
  pugi::xml_document doc;
  pugi::xml_node obj = doc.append_child("obj");
  cursor->SaveToData(obj);
  obj.append_attribute("name").set_value("vn_mousecursor");
  auto loaded = qor::NCursor::CreateFromData(obj);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetName(), L"vn_mousecursor");
  EXPECT_EQ(qor::NCursor::CreateFromData(pugi::xml_node()), nullptr);
}

// Read back: the cursor's image follows the pointer on screen, and a save's screenshot leaves it out.
TEST_F(NCursorTest, DrawnAtThePointerAndLeftOutOfSaveScreenshots) {
  using namespace sprite_checks;
  qor::CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
  qor::CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
  qor::CCameraMgr::GetInstance().RecalculateMatrices();
  AddPicture(CheckStreamLoadMgr(), L"pointer.png", 2, 2, {kRed, kRed, kRed, kRed});
  auto cursor = qor::NCursor::Create();
  qor::CoreHelper::Entities().pMouseCursor = cursor;
  ASSERT_EQ(MouseCursor(L"pointer.png"), CommandResult::success);
  auto& input = static_cast<qortests::CInputMgr&>(qor::CInputMgr::GetInstance());

  // The red pixels' columns and rows (from the top) of a draw with the pointer at `at`.
  struct Box {
    int left = 99, right = -1, top = 99, bottom = -1;
    bool operator==(const Box&) const = default;
  };
  const auto box_of = [](const Pixels& pixels) {
    Box box;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (!(pixels.atFromTop(x, y) == kRed)) continue;
        box = {std::min(box.left, x), std::max(box.right, x), std::min(box.top, y), std::max(box.bottom, y)};
      }
    }
    return box;
  };
  // A frame's update, then its drawing twice, as a frame that is signed before it is drawn: both show the same.
  const auto draw_at = [&](CoreMath::Vector2<float> at) {
    input.SetMouseQorPosition(at);
    cursor->Update_Render();
    qor::GL::Framebuffer& target = PrepareTarget(kNone);
    cursor->Render();
    const Box once = box_of(corvane_check::ReadPixels(target));
    PrepareTarget(kNone);
    cursor->Render();
    const Box again = box_of(corvane_check::ReadPixels(target));
    EXPECT_EQ(once, again) << "drawn again";
    return again;
  };
  const Box first = draw_at({3, 2});
  ASSERT_EQ(first.right - first.left, 1) << "the whole 2 x 2 image, unscaled";
  ASSERT_EQ(first.bottom - first.top, 1);
  const Box moved = draw_at({5, 3});
  EXPECT_EQ(moved, (Box{first.left + 2, first.right + 2, first.top + 1, first.bottom + 1}))
      << "the image moves with the pointer, pixel for pixel";

  qor::CoreHelper::CoreVars().engineState = qor::EngineState::screenshot;
  EXPECT_EQ(draw_at({3, 2}), Box{}) << "never in a save's screenshot";
  qor::CoreHelper::CoreVars().engineState = qor::EngineState::normal;
}

}  // namespace
