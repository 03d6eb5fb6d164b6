// The recorded scenarios of the text commands on a text box made by the `textbox` command (suite
// CmdHandlerTextTest), and checks of the `textbox` and `textboxSkin` command forms: sizes, the "0" form, the camera
// keyword, the initial text, replacing a box, refusals that keep the old box, and skins with their scales.
#include "87.CmdHandlers/CmdHandlerText.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "80.Obj/Text/Face/Face.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Node.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "89.Misc/Helper.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace qor;

const tstring obj_name = L"obj";
constexpr int font_size = 32;
const tstring font_filepath = NConstants::test_data_absolute_directory + L"KozMinPro-Light_0.otf";

class CmdHandlerTextTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
  }

  static ParseInfo Args(std::vector<tstring> tokens) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    return info;
  }
  static ParseInfo LineInfo(const tstring& line) {
    ParseInfo info;
    info.line = line;
    return info;
  }
  // The standard set-up: the box made by the command, found, and used as the dialogue box.
  static std::shared_ptr<NTextbox> StandardTextbox() {
    EXPECT_EQ(NCommands::Execute_textbox(
                  Args({L"", obj_name, L"0", L"0", L"81", L"800", L"200", font_filepath, std::to_wstring(font_size)})),
              CommandResult::success);
    const ObjSearchResult result = CObjHelper::searchObjWithName(obj_name, {NType::textbox}, true);
    EXPECT_TRUE(result.is_valid_search && result.foundEntity);
    EXPECT_EQ(NCommands::Execute_useTextbox(Args({L"", obj_name})), CommandResult::success);
    EXPECT_EQ(CoreHelper::SysVars().curUseTextboxName.getCurVal(), obj_name);
    return std::dynamic_pointer_cast<NTextbox>(result.foundEntity);
  }
  static std::shared_ptr<NTextbox> FindBox(const tstring& name) {
    const ObjSearchResult result = CObjHelper::searchObjWithName(name, {NType::textbox}, false);
    return result.is_valid_search ? std::dynamic_pointer_cast<NTextbox>(result.foundEntity) : nullptr;
  }
};

TEST_F(CmdHandlerTextTest, Execute_textbox) {
  ASSERT_EQ(NCommands::Execute_textbox(
                Args({L"", obj_name, L"0", L"0", L"81", L"800", L"200", font_filepath, std::to_wstring(font_size)})),
            CommandResult::success);
  const ObjSearchResult result = CObjHelper::searchObjWithName(obj_name, {NType::textbox}, true);
  ASSERT_TRUE(result.is_valid_search && result.foundEntity);
}

TEST_F(CmdHandlerTextTest, AddLine_LikeComment) {
  const std::shared_ptr<NTextbox> obj = StandardTextbox();
  ASSERT_TRUE(obj);
  ASSERT_EQ(NCommands::Execute_line(LineInfo(L"\"this is ///////////////////////////")), CommandResult::success);
  ASSERT_EQ(obj->GetState().getString(), L"this is ///////////////////////////");
}

TEST_F(CmdHandlerTextTest, AddLines) {
  const std::shared_ptr<NTextbox> obj = StandardTextbox();
  ASSERT_TRUE(obj);
  ASSERT_EQ(NCommands::Execute_line(LineInfo(L"\"this is the start")), CommandResult::success);
  ASSERT_EQ(obj->GetState().getString(), L"this is the start");
  ASSERT_EQ(NCommands::Execute_lineCont(LineInfo(L"-\" fufuhaha")), CommandResult::success);
  ASSERT_EQ(obj->GetState().getString(), L"this is the start fufuhaha");
  for (const sTextbox::Line& line : obj->GetState().lines) {
    for (const std::shared_ptr<NFace>& face : line) {
      const CFaceBuffer& buffer = face->GetBuffer();
      ASSERT_EQ(buffer.getCharacterSize(), static_cast<unsigned int>(font_size));
      ASSERT_EQ(NHelper::s2ws(buffer.getFont()->getFilepathFromQorRoot()), font_filepath);
      ASSERT_EQ(buffer.getStyle(), FaceStyle::Regular);
      ASSERT_EQ(buffer.getFillColor(), CoreMath::Colour::White);
      ASSERT_EQ(buffer.getOutlineColor(), CoreMath::Colour::Black);
      ASSERT_EQ(buffer.getOutlineThickness(), 2);
    }
  }
}

TEST_F(CmdHandlerTextTest, NewlineFormat) {
  const std::shared_ptr<NTextbox> obj = StandardTextbox();
  ASSERT_TRUE(obj);
  ASSERT_EQ(NCommands::Execute_line(LineInfo(L"\"this is\\nthe start")), CommandResult::success);
  ASSERT_EQ(obj->GetState().getString(), L"this is\nthe start");
}

// Each form of the command: result, then the box's size, position, layer, alpha, camera relationship and text.
TEST_F(CmdHandlerTextTest, TextboxCommandForms) {
  struct Case {
    const char* label;
    std::vector<tstring> tokens;
    CommandResult result;
    float alpha = 255.0f;
    CameraRelationship camera = CameraRelationship::none;
    tstring text = L"";
  };
  const tstring font = font_filepath;
  const std::vector<Case> cases = {
      {"plain", {L"textbox", L"a", L"10", L"20", L"3", L"130", L"130", font, L"23"}, CommandResult::success},
      {"transparent form",
       {L"textbox0", L"b", L"0", L"0", L"0", L"130", L"130", font, L"23"},
       CommandResult::success,
       0.0f},
      {"camera keyword and text",
       {L"textbox", L"c", L"0", L"0", L"0", L"130", L"130", font, L"23", L"on_camera", L"\"one\\ntwo\""},
       CommandResult::success,
       255.0f,
       CameraRelationship::on_camera,
       L"one\ntwo"},
      {"text without keyword",
       {L"textbox", L"d", L"0", L"0", L"0", L"130", L"130", font, L"23", L"\"hi\""},
       CommandResult::success,
       255.0f,
       CameraRelationship::none,
       L"hi"},
      {"position not a number",
       {L"textbox", L"e", L"x", L"0", L"0", L"130", L"130", font, L"23"},
       CommandResult::failure_invalid_tokens},
      {"too few tokens",
       {L"textbox", L"e", L"0", L"0", L"0", L"130", L"130", font},
       CommandResult::failure_invalid_tokens},
      {"zero width",
       {L"textbox", L"e", L"0", L"0", L"0", L"0", L"130", font, L"23"},
       CommandResult::failure_invalid_tokens},
      {"negative height",
       {L"textbox", L"e", L"0", L"0", L"0", L"130", L"-4", font, L"23"},
       CommandResult::failure_invalid_tokens},
      {"missing font",
       {L"textbox", L"e", L"0", L"0", L"0", L"130", L"130", L"nofont.otf", L"23"},
       CommandResult::failure_no_error},
      {"bad initial text",
       {L"textbox", L"e", L"0", L"0", L"0", L"130", L"130", font, L"23", L"\"<textFont x>\""},
       CommandResult::failure_error_handled},
  };
  corvane_test::ConsoleLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ParseInfo info = Args(c.tokens);
    info.parse_type = 1;
    ASSERT_EQ(NCommands::Execute_textbox(info), c.result);
    const std::shared_ptr<NTextbox> box = FindBox(c.tokens[1]);
    if (c.result != CommandResult::success) {
      EXPECT_FALSE(box);
      continue;
    }
    ASSERT_TRUE(box);
    sTextbox& state = box->GetState();
    EXPECT_EQ(state.width, 130);
    EXPECT_EQ(state.height, 130);
    EXPECT_EQ(state.faceStyle.getCharacterSize(), 23u);
    EXPECT_EQ(state.faceStyle.getOutlineThickness(), 2);
    EXPECT_EQ(state.textShadow, 1);
    EXPECT_EQ(state.GetComponent<CTransform>().GetBounds().x, 130.0f);
    EXPECT_EQ(state.GetComponent<CColour>().GetColour().a, c.alpha);
    EXPECT_EQ(state.GetComponent<CRenderable>().GetCameraRelationship(), c.camera);
    EXPECT_EQ(state.getString(), c.text);
  }
  EXPECT_TRUE(log.Took("textbox width and height need to be > 0. width: 130, height: -4"));
  const std::shared_ptr<NTextbox> a = FindBox(L"a");
  EXPECT_EQ(a->GetState().GetComponent<CTransform>().GetPositionXY(), (CoreMath::Vector2<float>{10, 20}));

  // A second line of the same name replaces the box; a failing one keeps it.
  ASSERT_EQ(NCommands::Execute_textbox(Args({L"textbox", L"a", L"5", L"5", L"0", L"60", L"60", font, L"20"})),
            CommandResult::success);
  const std::shared_ptr<NTextbox> replaced = FindBox(L"a");
  ASSERT_TRUE(replaced);
  EXPECT_NE(replaced, a);
  EXPECT_EQ(replaced->GetState().width, 60);
  EXPECT_EQ(NCommands::Execute_textbox(Args({L"textbox", L"a", L"5", L"5", L"0", L"60", L"60", L"gone.otf", L"20"})),
            CommandResult::failure_no_error);
  EXPECT_EQ(FindBox(L"a"), replaced);

  // A name held by another type is refused with the type clash.
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(
      NSprite::Create(NType::cg, L"pic", NConstants::test_data_absolute_directory + L"mirel_01.png")));
  EXPECT_EQ(NCommands::Execute_textbox(Args({L"textbox", L"pic", L"0", L"0", L"0", L"60", L"60", font, L"20"})),
            CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("is being used by different ntype!"));
}

TEST_F(CmdHandlerTextTest, TextboxSkin) {
  const tstring image = NConstants::test_data_absolute_directory + L"mirel_01.png";
  // No dialogue box: nothing to dress.
  EXPECT_EQ(NCommands::Execute_textboxSkin(Args({L"", image, L"10", L"20"})), CommandResult::success);
  const std::shared_ptr<NTextbox> obj = StandardTextbox();
  ASSERT_TRUE(obj);
  auto skins = [&] { return obj->GetState().GetComponent<CNode>().GetChildren(); };

  struct Case {
    const char* label;
    std::vector<tstring> tokens;
    CommandResult result;
    size_t skins;
    CoreMath::Vector3 scale;
  };
  const std::vector<Case> cases = {
      {"file alone", {L"", image}, CommandResult::success, 0, {}},
      {"none", {L"", L"none"}, CommandResult::success, 0, {}},
      {"position", {L"", image, L"10", L"20"}, CommandResult::success, 1, {100, 100, 100}},
      {"one scale", {L"", image, L"10", L"20", L"50%"}, CommandResult::success, 2, {50, 50, 100}},
      {"two scales", {L"", image, L"10", L"20", L"50%", L"200%"}, CommandResult::success, 3, {50, 200, 100}},
      {"position not a number", {L"", image, L"a", L"20"}, CommandResult::failure_invalid_tokens, 3, {}},
      {"missing image", {L"", L"nothing.png", L"0", L"0"}, CommandResult::failure_no_error, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(NCommands::Execute_textboxSkin(Args(c.tokens)), c.result);
    ASSERT_EQ(skins().size(), c.skins);
    if (c.result != CommandResult::success || c.skins == 0) continue;
    NObj& skin = *skins().back();
    EXPECT_EQ(skin.GetName(), L"obj_skin");
    const CTransform& transform = skin.GetAbstractState().GetComponent<CTransform>();
    EXPECT_EQ(transform.GetPositionXY(), (CoreMath::Vector2<float>{10, 20}));
    EXPECT_EQ(transform.getQorR(), -1.0f);
    EXPECT_EQ(transform.GetScale(), c.scale);
  }
}

}  // namespace
