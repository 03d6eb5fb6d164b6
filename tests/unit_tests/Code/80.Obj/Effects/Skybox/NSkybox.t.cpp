// Checks of the sky box read back as pixels: each of the six faces seen in its direction, the camera's movement
// ignored and its turn followed, colour alpha, unequal faces, the sky command's replacing and save and load.
#include "80.Obj/Effects/Skybox/NSkybox.h"

#include <gtest/gtest.h>

#include <memory>
#include <pugixml.hpp>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureCube.h"
#include "89.Misc/Helper.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

namespace {

using corvane_check::Pixels;
using corvane_check::Rgba;
using qor::NType;

constexpr int kSize = 16;
// The colour of the face each argument of the sky command fills, in argument order.
constexpr Rgba kFaceColours[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                  {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};

class NSkyboxTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    qor::CoreHelper::CoreVars().viewport_size = {kSize, kSize};
    qor::CCameraMgr& camera = qor::CCameraMgr::GetInstance();
    camera.SetViewportSize({kSize, kSize});
    camera.SetCameraMode(1);
    for (int i = 0; i < 6; ++i) {
      const Rgba c = kFaceColours[i];
      sprite_checks::AddPicture(CheckStreamLoadMgr(), Face(i), 4, 4, std::vector<Rgba>(16, c));
    }
    sprite_checks::AddPicture(CheckStreamLoadMgr(), L"small.png", 2, 2, std::vector<Rgba>(4, Rgba{1, 2, 3, 255}));
  }
  static tstring Face(int i) { return L"face" + std::to_wstring(i) + L".png"; }
  static ParseInfo Info(std::vector<tstring> tokens) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    info.parse_type = 1;
    info.source_parser_unique_id = -1;
    return info;
  }
  static ParseInfo SkyLine(const wchar_t* word = L"sky") {
    return Info({word, Face(0), Face(1), Face(2), Face(3), Face(4), Face(5)});
  }
  static std::shared_ptr<qor::NSkybox> Present() {
    return std::dynamic_pointer_cast<qor::NSkybox>(qor::CObjHelper::getObjWithNType(NType::sysSkybox));
  }
  // The pixel at the centre of the view with the free camera at the place and turn (degrees about x, y).
  static Rgba Centre(qor::NObj& sky, float turn_x, float turn_y, float x = 0, float y = 0) {
    qor::CCameraMgr& camera = qor::CCameraMgr::GetInstance();
    camera.GetFreeCamera().SetPositionXY({x, y});
    camera.GetFreeCamera().SetRotation({turn_x, turn_y, 0});
    camera.RecalculateMatrices();
    qor::CRenderMgr& render = qor::CRenderMgr::GetInstance();
    if (!render.GetFrameBuffer() || render.GetFrameBuffer()->viewport().size != glm::ivec2(kSize, kSize))
      render.Init(kSize, kSize);
    qor::GL::Framebuffer& target = *render.GetFrameBuffer();
    target.clearColour(glm::vec4(0, 0, 0, 1));
    target.bind();
    qor::GL::SetDepthTest(false);
    sky.DoRender();
    return corvane_check::ReadPixels(target).atFromTop(kSize / 2, kSize / 2);
  }
};

// Each face seen straight on (or nearly, looking up and down): the arguments fill -Y, +Y, +Z, -Z, -X, +X.
TEST_F(NSkyboxTest, SixFacesInSixDirections) {
  ASSERT_EQ(NCommands::Execute_sky(SkyLine()), CommandResult::success);
  const std::shared_ptr<qor::NSkybox> sky = Present();
  ASSERT_TRUE(sky);
  EXPECT_EQ(sky->GetName(), L"vn_skybox");
  // The camera looks along -Z unturned; a turn about y by 90 degrees looks along +X, about x by 80 along -Y.
  struct Look {
    float turn_x;
    float turn_y;
    int face;
    const char* direction;
  };
  const Look looks[] = {{80, 0, 0, "-Y"}, {-80, 0, 1, "+Y"}, {0, 180, 2, "+Z"},
                        {0, 0, 3, "-Z"},  {0, -90, 4, "-X"}, {0, 90, 5, "+X"}};
  for (const Look& look : looks)
    EXPECT_EQ(Centre(*sky, look.turn_x, look.turn_y), kFaceColours[look.face]) << look.direction;
  // Moving the camera does not bring another face into view.
  EXPECT_EQ(Centre(*sky, 0, 0, 500, -300), kFaceColours[3]);
}

// Colour alpha 0 (the "sky0" form) draws nothing; raising it makes the sky appear.
TEST_F(NSkyboxTest, AlphaZeroDrawsNothing) {
  ASSERT_EQ(NCommands::Execute_sky(SkyLine(L"sky0")), CommandResult::success);
  const std::shared_ptr<qor::NSkybox> sky = Present();
  ASSERT_TRUE(sky);
  EXPECT_EQ(Centre(*sky, 0, 0), (Rgba{0, 0, 0, 255}));
  sky->ChangeStateInPlace().GetComponent<qor::CColour>().SetColour({255, 255, 255, 255});
  EXPECT_EQ(Centre(*sky, 0, 0), kFaceColours[3]);
}

// A face of another size, or one that cannot be read, gives no sky box and leaves the present one in place.
TEST_F(NSkyboxTest, BadFacesGiveNoSkyBox) {
  ASSERT_EQ(NCommands::Execute_sky(SkyLine()), CommandResult::success);
  const std::shared_ptr<qor::NSkybox> first = Present();
  struct Case {
    int face;
    const wchar_t* path;
    const char* logged;
  };
  const Case cases[] = {{4, L"small.png", "[TextureCube] texture sizes are not equal"},
                        {2, L"none.png", "could not get stream: /Images/none.png"}};
  for (const Case& c : cases) {
    ParseInfo line = SkyLine();
    line.tokens[static_cast<size_t>(c.face) + 1] = c.path;
    corvane_test::ConsoleLog log;
    EXPECT_EQ(NCommands::Execute_sky(line), CommandResult::failure_no_error) << c.logged;
    if (log.Active()) {
      EXPECT_TRUE(log.Took(c.logged)) << c.logged;
    }
    EXPECT_EQ(Present(), first);
  }
  // A second good line replaces the sky box.
  ASSERT_EQ(NCommands::Execute_sky(SkyLine()), CommandResult::success);
  EXPECT_NE(Present(), first);
  EXPECT_EQ(qor::CObjHelper::getObjsWithNType(NType::sysSkybox).size(), 1u);
}

// An object of another type holding the name "vn_skybox": the sky line fails, and that object stays.
TEST_F(NSkyboxTest, NameHeldByAnotherTypeIsRefused) {
  ASSERT_EQ(NCommands::Execute_empty(Info({L"empty", L"vn_skybox", L"0", L"0", L"0"})), CommandResult::success);
  EXPECT_EQ(NCommands::Execute_sky(SkyLine()), CommandResult::failure_error_handled);
  EXPECT_FALSE(Present());
  const std::shared_ptr<qor::NObj> held = qor::CObjHelper::getObjWithName(L"vn_skybox");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->GetNType(), NType::empty);
}

// The six faces come back from a save in the same places.
TEST_F(NSkyboxTest, SaveAndLoadKeepTheFaces) {
  ASSERT_EQ(NCommands::Execute_sky(SkyLine()), CommandResult::success);
  pugi::xml_document doc;
  ASSERT_TRUE(qor::CObjMgr::GetInstance().SaveToData(doc));
  const pugi::xml_node saved = doc.find_node([](pugi::xml_node n) { return n.attribute("nType").as_int() == 40; });
  EXPECT_STREQ(saved.child("properties").attribute("filepath_0").value(), "/Images/face0.png");
  EXPECT_STREQ(saved.child("properties").attribute("filepath_5").value(), "/Images/face5.png");
  qor::CObjMgr::GetInstance().CreateFromData(doc);
  const std::shared_ptr<qor::NSkybox> sky = Present();
  ASSERT_TRUE(sky);
  const qor::TextureCube::Paths paths = sky->GetTextureCube()->GetFilepaths();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(paths[static_cast<size_t>(i)], L"/Images/" + Face(i));
  EXPECT_EQ(Centre(*sky, 0, 90), kFaceColours[5]);
  EXPECT_EQ(Centre(*sky, 80, 0), kFaceColours[0]);
}

}  // namespace
