// The recorded scenarios of the entity commands (suite CmdHandlerEntitiesTest) and checks of their command forms:
// numbers, the "0" form, camera keywords, replacing, names held by another type, missing images, and a background
// with two sprites read back from the screen.
#include "87.CmdHandlers/CmdHandlerEntities.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::NType;
using qor::CObjHelper::searchObjWithName;

// Calls the entity command handlers directly with hand-built token lists and checks the objects
// they leave behind. Info wraps the tokens, an Execute_ function makes the object, and a search by
// name and type fetches it again, since the handlers return only a result code. The transform,
// colour and renderable components of the found object are then compared with the expected
// numbers. The last test also draws the objects, so it sets the viewport and camera and registers
// its pictures before running the commands.
class CmdHandlerEntitiesTest : public ObjCreationFixture {
 protected:
  // Token 0 is the command word, so a handler can tell "bg" from "bg0"; the name is token 1 and
  // the arguments follow. The first three tests pass an empty word and still expect success.
  static ParseInfo Info(std::vector<tstring> tokens) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    info.parse_type = 0;
    info.source_parser_unique_id = -1;
    return info;
  }
  // Gives null both for an invalid search and for a search that finds nothing of this type, so
  // callers need one check only.
  static std::shared_ptr<qor::NObj> Find(const tstring& name, NType type) {
    const qor::ObjSearchResult result = searchObjWithName(name, {type}, false);
    return result.is_valid_search ? result.foundEntity : nullptr;
  }
  const tstring test_image = NConstants::test_data_absolute_directory + L"mirel_01.png";
};

// The numbers after the name are x, y and layer: here 1, 0 and 89.
TEST_F(CmdHandlerEntitiesTest, Execute_empty) {
  const ParseInfo info = Info({L"", L"obj", L"1", L"0", L"89"});
  ASSERT_EQ(NCommands::Execute_empty(info), CommandResult::success);
  const qor::ObjSearchResult result = searchObjWithName(L"obj", {NType::empty}, true);
  ASSERT_TRUE(result.is_valid_search && result.foundEntity);
}

// The image path is token 2, so x, y and layer sit one place later than in the empty command.
TEST_F(CmdHandlerEntitiesTest, Execute_bg) {
  const ParseInfo info = Info({L"", L"obj", test_image, L"0", L"0", L"89"});
  ASSERT_EQ(NCommands::Execute_bg(info), CommandResult::success);
  const qor::ObjSearchResult result = searchObjWithName(L"obj", {NType::bg}, true);
  ASSERT_TRUE(result.is_valid_search && result.foundEntity);
}

TEST_F(CmdHandlerEntitiesTest, Execute_cg) {
  const ParseInfo info = Info({L"", L"obj", test_image, L"0", L"0", L"89"});
  ASSERT_EQ(NCommands::Execute_cg(info), CommandResult::success);
  const qor::ObjSearchResult result = searchObjWithName(L"obj", {NType::cg}, true);
  ASSERT_TRUE(result.is_valid_search && result.foundEntity);
}

// Each form of the three commands: result, then the object's position, layer, alpha and camera relationship.
TEST_F(CmdHandlerEntitiesTest, CommandForms) {
  using qor::CameraRelationship;
  // Rows that expect a failure give only the first three fields. The defaults of the others are
  // never compared, because the loop moves on after checking that no object exists.
  struct Case {
    const char* label;
    std::vector<tstring> tokens;
    CommandResult result;
    float x = 0, y = 0, r = 0, alpha = 0;
    CameraRelationship relationship = CameraRelationship::none;
  };
  const tstring image = test_image;
  // Left-out numbers count as 0, and a camera keyword may stand where the next number would. bg
  // cuts fractions toward zero (10.9 gives 10, -3.9 gives -3), while cg keeps them (10.5 stays
  // 10.5). Each row has its own object name, so no row replaces the object of another or finds it
  // by mistake.
  const Case cases[] = {
      {"bg name and image", {L"bg", L"a", image}, CommandResult::success, 0, 0, 0, 255, CameraRelationship::none},
      {"bg0", {L"bg0", L"b", image}, CommandResult::success, 0, 0, 0, 0, CameraRelationship::none},
      {"bg truncates",
       {L"bg", L"c", image, L"10.9", L"-3.9", L"2.5"},
       CommandResult::success,
       10,
       -3,
       2,
       255,
       CameraRelationship::none},
      {"bg keyword first",
       {L"bg", L"d", image, L"on_camera"},
       CommandResult::success,
       0,
       0,
       0,
       255,
       CameraRelationship::on_camera},
      {"bg number then keyword",
       {L"bg", L"e", image, L"5", L"on_camera"},
       CommandResult::success,
       5,
       0,
       0,
       255,
       CameraRelationship::on_camera},
      {"cg keeps fractions",
       {L"cg", L"f", image, L"10.5", L"20.25", L"1.5", L"3DView"},
       CommandResult::success,
       10.5f,
       20.25f,
       1.5f,
       255,
       CameraRelationship::view3D},
      {"cg0", {L"cg0", L"g", image, L"1", L"2", L"3"}, CommandResult::success, 1, 2, 3, 0, CameraRelationship::none},
      {"cg bad number", {L"cg", L"h", image, L"x", L"0", L"0"}, CommandResult::failure_invalid_tokens},
      {"cg missing image", {L"cg", L"i", L"missing.png", L"0", L"0", L"0"}, CommandResult::failure_error_handled},
      {"empty",
       {L"empty", L"j", L"1", L"0", L"89", L"on_camera"},
       CommandResult::success,
       1,
       0,
       89,
       255,
       CameraRelationship::on_camera},
      {"empty0 bad number", {L"empty0", L"k", L"1", L"y", L"89"}, CommandResult::failure_invalid_tokens},
  };
  for (const Case& c : cases) {
    const ParseInfo info = Info(c.tokens);
    const tstring& word = c.tokens[0];
    // Matching by prefix sends a word and its "0" form to the same handler: "cg0" starts with "cg"
    // and runs Execute_cg.
    const NType type = word.starts_with(L"bg") ? NType::bg : word.starts_with(L"cg") ? NType::cg : NType::empty;
    const CommandResult result = type == NType::bg   ? NCommands::Execute_bg(info)
                                 : type == NType::cg ? NCommands::Execute_cg(info)
                                                     : NCommands::Execute_empty(info);
    EXPECT_EQ(result, c.result) << c.label;
    const std::shared_ptr<qor::NObj> obj = Find(c.tokens[1], type);
    if (c.result != CommandResult::success) {
      // A refused command must not leave a half-made object under its name.
      EXPECT_FALSE(obj) << c.label;
      continue;
    }
    ASSERT_TRUE(obj) << c.label;
    qor::NState_Abstract& state = obj->ChangeAbstractStateInPlace();
    const qor::CTransform& transform = state.GetComponent<qor::CTransform>();
    EXPECT_EQ(transform.GetPositionXY(), (CoreMath::Vector2<float>{c.x, c.y})) << c.label;
    EXPECT_EQ(transform.getQorR(), c.r) << c.label;
    // Depth is the layer times 100: layer 1.5 gives z 150 and layer 89 gives 8900.
    EXPECT_EQ(transform.GetPosition().z, c.r * 100) << c.label;
    // Alpha runs up to 255. The "0" form still makes the object, but fully transparent.
    EXPECT_EQ(state.GetComponent<qor::CColour>().GetLocalColour().a, c.alpha) << c.label;
    EXPECT_EQ(state.GetComponent<qor::CRenderable>().GetCameraRelationship(), c.relationship) << c.label;
  }
  _app.TakeMessages();
}

// A name held by the same type is replaced by a new object; one held by another type fails and stays.
TEST_F(CmdHandlerEntitiesTest, ReplaceAndOtherTypes) {
  ASSERT_EQ(NCommands::Execute_cg(Info({L"cg", L"obj", test_image, L"1", L"1", L"1"})), CommandResult::success);
  // Keeping this pointer holds the replaced object in memory, so its run state can be read later
  // and the new object cannot get the same address.
  const std::shared_ptr<qor::NObj> first = Find(L"obj", NType::cg);
  ASSERT_EQ(NCommands::Execute_cg(Info({L"cg", L"obj", test_image, L"7", L"8", L"1"})), CommandResult::success);
  const std::shared_ptr<qor::NObj> second = Find(L"obj", NType::cg);
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  EXPECT_NE(first->GetRunState(), qor::NRunState::running);
  EXPECT_EQ(second->GetAbstractState().GetComponent<qor::CTransform>().GetPositionXY(),
            (CoreMath::Vector2<float>{7, 8}));

  EXPECT_EQ(NCommands::Execute_bg(Info({L"bg", L"obj", test_image})), CommandResult::failure_error_handled);
  // Comparing pointers shows that the very same object still holds the name, not a rebuilt one
  // with equal values.
  EXPECT_EQ(Find(L"obj", NType::cg), second);
  EXPECT_EQ(second->GetRunState(), qor::NRunState::running);
  EXPECT_EQ(NCommands::Execute_empty(Info({L"empty", L"obj", L"0", L"0", L"0"})), CommandResult::failure_error_handled);
  _app.TakeMessages();
}

// A background and two sprites made by their commands, drawn in order and read back from the screen.
TEST_F(CmdHandlerEntitiesTest, BackgroundAndTwoSpritesOnScreen) {
  using namespace sprite_checks;
  // With the viewport as large as the target, one unit of position is one pixel, which the ranges
  // at the end rely on. The matrices are recalculated after the size is set.
  qor::CoreHelper::CoreVars().viewport_size = {kWidth, kHeight};
  qor::CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
  qor::CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
  qor::CCameraMgr::GetInstance().RecalculateMatrices();
  // The colour count must match width times height: 4 for 2 by 2, and 3 for 1 by 3.
  AddPicture(CheckStreamLoadMgr(), L"back.png", 2, 2, std::vector<Rgba>(4, kBlue));
  AddPicture(CheckStreamLoadMgr(), L"one.png", 2, 2, std::vector<Rgba>(4, kRed));
  AddPicture(CheckStreamLoadMgr(), L"two.png", 1, 3, std::vector<Rgba>(3, kGreen));
  ASSERT_EQ(NCommands::Execute_bg(Info({L"bg", L"back", L"back.png"})), CommandResult::success);
  ASSERT_EQ(NCommands::Execute_cg(Info({L"cg", L"one", L"one.png", L"1", L"1", L"1"})), CommandResult::success);
  ASSERT_EQ(NCommands::Execute_cg(Info({L"cg", L"two", L"two.png", L"6", L"2", L"2"})), CommandResult::success);

  qor::GL::Framebuffer& target = PrepareTarget(kNone);
  // DoRender is called by hand, so this list sets the drawing order, with the background first.
  for (const wchar_t* name : {L"back", L"one", L"two"}) {
    const std::shared_ptr<qor::NObj> obj = qor::CObjHelper::getObjWithName(name);
    ASSERT_TRUE(obj);
    obj->DoRender();
  }
  const Pixels pixels = corvane_check::ReadPixels(target);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // "one" starts at (1, 1) and is 2 by 2, so it covers x 1 to 2 and y 1 to 2. "two" starts at
      // (6, 2) and is 1 by 3, so it covers column 6, rows 2 to 4. All other pixels must be blue,
      // so the 2 by 2 background has to be stretched over the whole screen.
      const bool one = x >= 1 && x < 3 && y >= 1 && y < 3;
      const bool two = x == 6 && y >= 2 && y < 5;
      EXPECT_EQ(pixels.atFromTop(x, y), two ? kGreen : one ? kRed : kBlue) << x << "," << y;
    }
}

}  // namespace
