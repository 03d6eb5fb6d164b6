// Checks of the 3D side of a scene read back as pixels: models unlit and lit by lights, the light limit, damaged
// and wrongly named model files, and save and load of a lit scene.
#include "80.Obj/Model/NModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Lights/NLight.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/ModelBuffer/ModelBuffer.h"
#include "81.Components/Buffers/ModelBuffer/PreparedModels.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Code/88.Managers/ResourceMgrs/TextureMgr/ImageFiles.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"
#include "Utilities/TestData/TestDataGroup.h"

namespace {

using corvane_check::Pixels;
using corvane_check::Rgba;

using qor::NType;

constexpr int kSize = 64;
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};

class NModelTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    qor::CoreHelper::CoreVars().viewport_size = {kSize, kSize};
    qor::CCameraMgr& camera = qor::CCameraMgr::GetInstance();
    camera.SetViewportSize({kSize, kSize});
    // The free camera one layer (100 units) in front of the models, which sit at layer 0.
    camera.SetCameraMode(1);
    camera.GetFreeCamera().setQorR(1.0f);
    camera.RecalculateMatrices();
  }
  Pixels Draw(std::initializer_list<qor::NObj*> objs) {
    qor::CRenderMgr& render = qor::CRenderMgr::GetInstance();
    if (!render.GetFrameBuffer() || render.GetFrameBuffer()->viewport().size != glm::ivec2(kSize, kSize))
      render.Init(kSize, kSize);
    qor::GL::Framebuffer& target = *render.GetFrameBuffer();
    target.clearColour(glm::vec4(0, 0, 0, 1));
    target.clearDepth();
    target.bind();
    qor::GL::SetDepthTest(true);
    qor::GL::SetDepthWrite(true);
    for (qor::NObj* obj : objs) obj->DoRender();
    return corvane_check::ReadPixels(target);
  }
  // A model at (x, y) on layer 0, scaled by `scale` % (a unit of the file is `scale` pixels), in the 3D view.
  static std::shared_ptr<qor::NModel> Model(const tstring& name, const tstring& file, float x, float y, float scale) {
    std::shared_ptr<qor::NModel> model = qor::NModel::Create(name, file);
    if (!model) return nullptr;
    qor::CTransform& transform = model->ChangeStateInPlace().GetComponent<qor::CTransform>();
    transform.SetPositionXY({x, y});
    transform.SetScale({scale, scale, scale});
    model->ChangeStateInPlace().GetComponent<qor::CRenderable>().SetCameraRelationship(qor::CameraRelationship::view3D);
    return model;
  }
  // A registered white light at (x, y) and layer r.
  static std::shared_ptr<qor::NLight> Light(const tstring& name, float x, float y, float r) {
    std::shared_ptr<qor::NLight> light = qor::NLight::Create(name);
    qor::CTransform& transform = light->ChangeStateInPlace().GetComponent<qor::CTransform>();
    transform.SetPositionXY({x, y});
    transform.setQorR(r);
    if (!qor::CObjMgr::GetInstance().AddToEntities(light)) return nullptr;
    return light;
  }
  static ParseInfo Info(std::vector<tstring> tokens) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    info.parse_type = 1;
    info.source_parser_unique_id = -1;
    return info;
  }
  // True when a failed check whose condition holds the text was shown since the last call.
  bool Reported(const std::string& text) {
    bool found = false;
    for (const std::string& message : _app.TakeMessages()) {
      const size_t at = message.find("FAILED CHECK: ");
      found = found || (at != std::string::npos && message.find(text, at) < message.find(" \n", at));
    }
    return found;
  }
  // A binary glTF of only its JSON chunk.
  static std::string JsonOnlyGlb(std::string json) { return Glb(std::move(json), {}); }
  // A binary glTF of its JSON chunk and, when there is any, its binary chunk.
  static std::string Glb(std::string json, std::string binary) {
    while (json.size() % 4 != 0) json += ' ';
    while (binary.size() % 4 != 0) binary += '\0';
    const auto u32 = [](size_t v) {
      const auto value = static_cast<uint32_t>(v);
      return std::string(reinterpret_cast<const char*>(&value), 4);
    };
    std::string chunks = u32(json.size()) + "JSON" + json;
    if (!binary.empty()) chunks += u32(binary.size()) + std::string("BIN\0", 4) + binary;
    return "glTF" + u32(2) + u32(12 + chunks.size()) + chunks;
  }
  // The entry `count` times, separated by commas.
  static std::string List(int count, const std::string& entry) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i == 0 ? "" : ",") + entry;
    return text;
  }
  // A model of `nodes` nodes in its scene, each drawing one mesh of `primitives` primitives of `positions` positions
  // (all 0) each.
  static std::string DrawingGlb(int nodes, int primitives, int positions) {
    const std::string bytes = std::to_string(positions * 12);
    std::string roots;
    for (int i = 0; i < nodes; ++i) roots += (i == 0 ? "" : ",") + std::to_string(i);
    const std::string json =
        R"({"asset":{"version":"2.0"},"scene":0,"buffers":[{"byteLength":)" + bytes +
        R"(}],"bufferViews":[{"buffer":0,"byteLength":)" + bytes +
        R"(}],"accessors":[{"bufferView":0,"componentType":5126,"type":"VEC3","count":)" + std::to_string(positions) +
        R"(,"min":[0,0,0],"max":[0,0,0]}],"nodes":[)" + List(nodes, R"({"mesh":0})") + R"(],"scenes":[{"nodes":[)" +
        roots + R"(]}],"meshes":[{"primitives":[)" + List(primitives, R"({"attributes":{"POSITION":0}})") + "]}]}";
    return Glb(json, std::string(size_t(positions) * 12, '\0'));
  }
  // What `work` logs: the lines for the engine's log ("" when the check's own log manager takes them), and what it
  // prints on the console.
  struct Logged {
    std::string engine_log;
    std::string console;
  };
  template <class Work>
  static Logged LoggedBy(Work&& work) {
    corvane_test::ConsoleLog console;
    qor::DebugCapture engine_log;
    {
      qor::DebugRedirect to_log(qor::DebugChannel::debug, &engine_log, qor::RedirectKind::engine_log);
      work();
    }
    return {engine_log.Take(), console.Take()};
  }
  const tstring cube = NConstants::test_data_absolute_directory + L"cube_textured.glb";
  const tstring two_nodes = NConstants::test_data_absolute_directory + L"two_nodes.glb";
};

// Six pixels of the picture on the cube's front face (top row red, green; bottom row blue, white) and one beside.
TEST_F(NModelTest, UnlitTexturedCubeShowsItsPicture) {
  const std::shared_ptr<qor::NModel> model = Model(L"cube", cube, 32, 32, 10);
  ASSERT_TRUE(model);
  const Pixels pixels = Draw({model.get()});
  EXPECT_EQ(pixels.atFromTop(28, 28), kRed);
  EXPECT_EQ(pixels.atFromTop(36, 28), kGreen);
  EXPECT_EQ(pixels.atFromTop(28, 36), kBlue);
  EXPECT_EQ(pixels.atFromTop(36, 36), kWhite);
  EXPECT_EQ(pixels.atFromTop(4, 4), kBlack);
  EXPECT_EQ(pixels.atFromTop(60, 60), kBlack);
}

// The two-node model: the parent's red square and, three units to the right, the child's green one, in their
// material colours times the object's colour; alpha 0 draws nothing.
TEST_F(NModelTest, UnlitColouredNodesFollowTheTreeAndTheObjectColour) {
  const std::shared_ptr<qor::NModel> model = Model(L"pair", two_nodes, 20, 32, 5);
  ASSERT_TRUE(model);
  ASSERT_EQ(model->GetModelBuffer()->GetDrawables().size(), 2u);
  Pixels pixels = Draw({model.get()});
  EXPECT_EQ(pixels.atFromTop(25, 32), kRed);
  EXPECT_EQ(pixels.atFromTop(35, 32), kGreen);
  EXPECT_EQ(pixels.atFromTop(28, 32), kBlack);

  qor::CColour& colour = model->ChangeStateInPlace().GetComponent<qor::CColour>();
  colour.SetColour({255, 255, 255, 0});
  pixels = Draw({model.get()});
  EXPECT_EQ(pixels.atFromTop(25, 32), kBlack);
  EXPECT_EQ(pixels.atFromTop(35, 32), kBlack);

  colour.SetColour({255, 255, 255, 128});
  pixels = Draw({model.get()});
  const Rgba half = pixels.atFromTop(25, 32);
  EXPECT_NEAR(half.r, 128, 2);
  EXPECT_EQ(half.g, 0);
}

// The camera sees 0.77 pixels per unit at layer 0, around the centre (32, 32): the red square of the two-node
// model at scale 12 covers pixels 23 to 41.
// A light near the red square's left edge, a little in front of it: with light mode on, the left side is brighter
// than the right and nothing is brighter than the material; with light mode off the same light changes nothing.
// Then a light in front of the textured cube, turned to show the camera its faces along Y, lights them.
TEST_F(NModelTest, LitModelIsBrightestNearTheLight) {
  const std::shared_ptr<qor::NModel> model = Model(L"pair", two_nodes, 32, 32, 12);
  ASSERT_TRUE(model);
  const std::shared_ptr<qor::NLight> light = Light(L"lamp", 22, 32, 0.05f);
  ASSERT_TRUE(light);

  qor::CoreHelper::SysVars().light_mode.PushNewVal(0);
  Pixels pixels = Draw({model.get()});
  EXPECT_EQ(pixels.atFromTop(25, 32), kRed);
  EXPECT_EQ(pixels.atFromTop(39, 32), kRed);

  qor::CoreHelper::SysVars().light_mode.PushNewVal(1);
  pixels = Draw({model.get()});
  const Rgba left = pixels.atFromTop(25, 32);
  const Rgba right = pixels.atFromTop(39, 32);
  EXPECT_GT(left.r, 200);
  EXPECT_LT(right.r, left.r - 60);
  EXPECT_GT(right.r, 0);
  EXPECT_EQ(left.g, 0);
  EXPECT_EQ(left.a, 255);

  // Without any light a lit model is black (its ambient colour), still covering what lies behind it.
  light->Destroy();
  pixels = Draw({model.get()});
  EXPECT_EQ(pixels.atFromTop(25, 32), kBlack);

  // A light of alpha 0 adds nothing.
  const std::shared_ptr<qor::NLight> off = Light(L"off", 22, 32, 0.05f);
  ASSERT_TRUE(off);
  off->ChangeStateInPlace().GetComponent<qor::CColour>().SetColour({255, 255, 255, 0});
  pixels = Draw({model.get()});
  EXPECT_EQ(pixels.atFromTop(25, 32), kBlack);
  off->Destroy();

  // The cube turned a quarter about x either way shows the camera a face along its own Y axis; a light in front of
  // it, between it and the camera, lights that face (its normal turns with it, as its corners do).
  const std::shared_ptr<qor::NModel> cube_model = Model(L"cube", cube, 32, 32, 10);
  ASSERT_TRUE(cube_model);
  const std::shared_ptr<qor::NLight> front = Light(L"front", 32, 32, 0.3f);
  ASSERT_TRUE(front);
  for (const float turn : {90.0f, -90.0f, 0.0f}) {
    cube_model->ChangeStateInPlace().GetComponent<qor::CTransform>().SetRotation({turn, 0, 0});
    qor::CoreHelper::SysVars().light_mode.PushNewVal(0);
    const Rgba unlit = Draw({cube_model.get()}).atFromTop(29, 29);
    ASSERT_GT(unlit.r + unlit.g + unlit.b, 200) << "turned " << turn << ": a face is there";
    qor::CoreHelper::SysVars().light_mode.PushNewVal(1);
    const Rgba lit = Draw({cube_model.get()}).atFromTop(29, 29);
    EXPECT_GT(lit.r + lit.g + lit.b, (unlit.r + unlit.g + unlit.b) / 2) << "turned " << turn;
  }
}

// Twelve lights draw; a thirteenth (as only a loaded save can bring) hides the model with the failed check, and
// the model shows again once the count is back to twelve.
TEST_F(NModelTest, MoreThanTwelveLightsHideTheModel) {
  const std::shared_ptr<qor::NModel> model = Model(L"pair", two_nodes, 32, 32, 12);
  ASSERT_TRUE(model);
  qor::CoreHelper::SysVars().light_mode.PushNewVal(1);
  for (int i = 0; i < qor::NLight::g_max_lights; ++i) ASSERT_TRUE(Light(L"l" + std::to_wstring(i), 22, 32, 0.05f));
  _app.TakeMessages();
  EXPECT_GT(Draw({model.get()}).atFromTop(25, 32).r, 0);
  EXPECT_FALSE(Reported("lights.size()"));

  const std::shared_ptr<qor::NLight> extra = Light(L"extra", 22, 32, 0.05f);
  ASSERT_TRUE(extra);
  EXPECT_EQ(Draw({model.get()}).atFromTop(25, 32), kBlack);
  EXPECT_TRUE(Reported("static_cast<int>(lights.size()) <= NLight::g_max_lights"));
  extra->Destroy();
  EXPECT_GT(Draw({model.get()}).atFromTop(25, 32).r, 0);
}

// Files the model loader refuses: each is logged, and no model object comes of it.
TEST_F(NModelTest, BadModelFilesAreLoggedAndGiveNoModel) {
  const std::string good(*corvane_check::TestDataGroup::Find("cube_textured.glb"));
  struct Case {
    const wchar_t* name;
    std::string bytes;
    const char* logged;
  };
  const Case cases[] = {
      {L"damaged.glb", "glTF this is not a model at all, only words", "could not create model"},
      {L"truncated.glb", good.substr(0, good.size() / 2), "could not create model"},
      {L"empty.glb", "", "could not create model"},
      {L"upper.GLB", good, "unsupported format: /Models/upper.GLB"},
      {L"text.gltf", good, "unsupported format: /Models/text.gltf"},
      {L"nodot", good, "unsupported format: /Models/nodot"},
  };
  for (const Case& c : cases) {
    CheckStreamLoadMgr().AddVirtualBinaryFile(tstring(L"/Models/") + c.name, c.bytes);
    corvane_test::ConsoleLog log;
    EXPECT_FALSE(qor::NModel::Create(L"bad", c.name)) << NHelper::ws2s(c.name);
    if (log.Active()) {
      const std::string text = log.Take();
      EXPECT_NE(text.find(c.logged), std::string::npos) << NHelper::ws2s(c.name) << ": " << text;
      EXPECT_NE(text.find("could not create model"), std::string::npos) << NHelper::ws2s(c.name);
    }
  }
  corvane_test::ConsoleLog log;
  EXPECT_FALSE(qor::NModel::Create(L"bad", L"missing.glb"));
  if (log.Active()) {
    EXPECT_TRUE(log.Took("[CModelBuffer::getNewResource] loadFromStream FAILED. filepath:/Models/missing.glb"));
  }
  // The command reports the refusal as handled, and no object is registered.
  EXPECT_EQ(NCommands::Execute_model(Info({L"model", L"bad", L"damaged.glb", L"1", L"2", L"0"})),
            CommandResult::failure_no_error);
  EXPECT_FALSE(qor::CObjHelper::searchObjWithName(L"bad", {NType::model}, true).foundEntity);
}

// A picture kept in a buffer view that reaches past the end of its buffer (the file's buffer said shorter than the
// view, as a fuzzed file had it) is skipped with a warning, as a picture that cannot be decoded is: nothing reads past
// the buffer, and the model is made without that texture.
TEST_F(NModelTest, APictureBeyondItsBufferIsSkipped) {
  std::string glb(*corvane_check::TestDataGroup::Find("cube_textured.glb"));
  uint32_t json_length = 0;
  std::memcpy(&json_length, glb.data() + 12, 4);
  std::string json = glb.substr(20, json_length);
  // The picture's view, moved to start 16 bytes before the end of the 916-byte buffer.
  const std::string view = R"({"buffer":0,"byteOffset":0,"byteLength":75})";
  ASSERT_NE(json.find(view), std::string::npos);
  ASSERT_NE(json.find(R"("bufferView":0,"mimeType":"image/png")"), std::string::npos);
  json.replace(json.find(view), view.size(), R"({"buffer":0,"byteOffset":900,"byteLength":75})");
  while (json.size() % 4 != 0) json += ' ';
  const std::string binary = glb.substr(20 + json_length);
  const auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  CheckStreamLoadMgr().AddVirtualBinaryFile(
      L"/Models/picture_beyond.glb", "glTF" + u32(2) + u32(static_cast<uint32_t>(20 + json.size() + binary.size())) +
                                         u32(static_cast<uint32_t>(json.size())) + "JSON" + json + binary);
  corvane_test::ConsoleLog log;
  ASSERT_TRUE(log.Active());
  EXPECT_TRUE(qor::NModel::Create(L"beyond", L"picture_beyond.glb"));
  EXPECT_TRUE(log.Took("image 0 lies beyond its buffer; it is skipped"));
}

// A picture file the model names that is missing, or a texture without a picture it can show, is named in the
// engine's log (the game's debug.txt) with the model's file: the model loads and is drawn without it.
TEST_F(NModelTest, AMissingPictureOfAModelIsNamedInTheEnginesLog) {
  const std::string json = R"({"asset":{"version":"2.0"},"images":[{"uri":"gone.png"}],"textures":[{"source":0}]})";
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/missing_picture.glb", JsonOnlyGlb(json));
  std::shared_ptr<qor::NModel> loaded;
  const Logged logged = LoggedBy([&] { loaded = qor::NModel::Create(L"missing", L"missing_picture.glb"); });
  EXPECT_TRUE(loaded);
  // Without a log manager the engine's lines go to the console: the lines that name the model are its own.
  const std::string lines = logged.engine_log + logged.console;
  const std::string model = "model '/Models/missing_picture.glb': ";
  const size_t named = lines.find(model);
  ASSERT_NE(named, std::string::npos) << lines;
  EXPECT_NE(lines.find("gone.png", named), std::string::npos) << lines;
  EXPECT_NE(lines.find(model + "texture 0 has no picture it can show"), std::string::npos) << lines;
}

// The importer's lines are for whoever watches the program: on the console (or a capture of everything), never in the
// engine's log, which takes the debug streams of the thread that made it.
TEST_F(NModelTest, ImportLinesGoToTheConsoleNotTheEnginesLog) {
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/console_cube.glb",
                                            std::string(*corvane_check::TestDataGroup::Find("cube_textured.glb")));
  qor::DebugCapture console;
  qor::DebugCapture engine_log;
  {
    qor::DebugRedirect to_console(qor::DebugChannel::debug, &console);
    qor::DebugRedirect to_log(qor::DebugChannel::debug, &engine_log, qor::RedirectKind::engine_log);
    ASSERT_TRUE(qor::NModel::Create(L"cube", L"console_cube.glb"));
  }
  const std::string shown = console.Take();
  EXPECT_NE(shown.find("Importing mesh 0"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Importing texture 0"), std::string::npos) << shown;
  const std::string logged = engine_log.Take();
  EXPECT_EQ(logged.find("Importing"), std::string::npos) << logged;
}

// A model whose JSON nests thousands of levels deep (in "extras", which the reader walks level by level) is refused
// with one log line before the reader sees it; one nested as deep as the limit still loads.
TEST_F(NModelTest, DeeplyNestedModelIsRefusedBeforeItIsRead) {
  const auto nested = [](int levels) {
    return R"({"asset":{"version":"2.0"},"extras":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') +
           "}";
  };
  struct Case {
    const wchar_t* name;
    int levels;
    bool loads;
  };
  const Case cases[] = {{L"at_the_limit.glb", 1024, true}, {L"deep.glb", 20000, false}};
  for (const Case& c : cases) {
    CheckStreamLoadMgr().AddVirtualBinaryFile(tstring(L"/Models/") + c.name, JsonOnlyGlb(nested(c.levels)));
    corvane_test::ConsoleLog log;
    EXPECT_EQ(static_cast<bool>(qor::NModel::Create(L"nested", c.name)), c.loads) << c.levels;
    if (log.Active()) {
      EXPECT_EQ(log.Took("'/Models/" + NHelper::ws2s(c.name) + "' nests deeper than 1024 levels and is not read"),
                !c.loads);
    }
  }
}

// A model's size is checked against what its file declares before the work: a description (JSON) of more than
// 8 MiB is refused unparsed, more than 10,000 nodes are refused before anything is built, and its pictures
// together decode to no more than the budget of one picture (many images naming one large file decode it once),
// at most 256 of them.
TEST_F(NModelTest, ModelsBeyondTheirLimitsAreRefusedBeforeTheWork) {
  const std::string header = R"({"asset":{"version":"2.0"})";
  std::string nodes = header + R"(,"nodes":[)";
  for (int i = 0; i < 10'001; ++i) nodes += i == 0 ? "{}" : ",{}";
  nodes += "]}";
  const struct {
    const wchar_t* name;
    std::string json;
    std::string logged;
  } refused[] = {
      {L"long_json.glb", header + R"(,"extras":")" + std::string(8 << 20, 'x') + "\"}",
       "the description (JSON) is 8388648 bytes, more than the 8388608 a model may have"},
      {L"many_nodes.glb", nodes, "the model has 10001 nodes, more than the 10000 a model may have"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(NHelper::ws2s(c.name));
    CheckStreamLoadMgr().AddVirtualBinaryFile(tstring(L"/Models/") + c.name, JsonOnlyGlb(c.json));
    corvane_test::ConsoleLog log;
    EXPECT_FALSE(qor::NModel::Create(L"big", c.name));
    if (log.Active()) {
      EXPECT_TRUE(log.Took(c.logged));
    }
  }

  corvane_test::DecodeBudgetScope budget(qor::DecodeBudget::Kind::image, 1 << 20);
  constexpr int kSide = 512;  // 1 MiB of pixels: the whole budget
  CheckStreamLoadMgr().AddVirtualBinaryFile(
      L"/Models/pictures/big.png",
      texture_checks::Png(kSide, kSide, 4, std::vector<uint8_t>(size_t(kSide) * kSide * 4, 0)));
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/pictures/dot.png",
                                            texture_checks::Png(1, 1, 4, std::vector<uint8_t>(4, 255)));
  const auto images_of = [&header](const char* file, int count) {
    std::string json = header + R"(,"images":[)";
    for (int i = 0; i < count; ++i) json += std::string(i == 0 ? "" : ",") + R"({"uri":")" + file + "\"}";
    return JsonOnlyGlb(json + "]}");
  };
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/pictures/twenty_big.glb", images_of("big.png", 20));
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/pictures/many_dots.glb", images_of("dot.png", 300));
  corvane_test::ConsoleLog log;
  EXPECT_TRUE(qor::NModel::Create(L"twenty", L"pictures/twenty_big.glb"));
  EXPECT_TRUE(qor::NModel::Create(L"dots", L"pictures/many_dots.glb"));
  if (log.Active()) {
    const std::string lines = log.Take();
    EXPECT_NE(lines.find("model '/Models/pictures/twenty_big.glb': picture 1 of 512 x 512 would bring its pictures to "
                         "2097152 bytes, more than the 1048576 bytes allowed (sysMaxImageMB); it is skipped"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("picture 19 of 512 x 512"), std::string::npos) << lines;
    EXPECT_NE(lines.find("model '/Models/pictures/many_dots.glb' has more than 256 pictures; the rest are skipped"),
              std::string::npos)
        << lines;
  }
}

// What the import walks or builds one by one is held to limits checked before anything is built: the values of the
// description (before it is parsed), the entries of a scene's root list and of the nodes' child lists, the primitives
// and vertices drawn (a mesh's once for every node that draws it) and what the files it names take. A few bytes of
// JSON each, millions of them fit the description's 8 MiB. Beyond a limit the model is refused with one line in the
// engine's log that names it; at the limit it loads.
TEST_F(NModelTest, ModelsHoldingMoreThanTheImportTakesAreRefusedWithOneLine) {
  const auto list = &NModelTest::List;
  const auto model = [](const std::string& parts) {
    return JsonOnlyGlb(R"({"asset":{"version":"2.0"},)" + parts + "}");
  };
  const auto nodes_and_roots = [&](const std::string& nodes, int roots) {
    return model(R"("scene":0,"nodes":[)" + nodes + R"(],"scenes":[{"nodes":[)" + list(roots, "0") + "]}]");
  };
  const auto drawing = &NModelTest::DrawingGlb;
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/limits/data.bin", std::string(600 << 10, '\0'));
  const auto naming_data = [&](int buffers) {
    return model(R"("buffers":[)" + list(buffers, R"({"byteLength":614400,"uri":"data.bin"})") + "]");
  };
  corvane_test::DecodeBudgetScope one_file(qor::DecodeBudget::Kind::archive_entry, 2 << 20);
  const struct {
    const wchar_t* name;
    std::string bytes;
    const char* logged;  // null: it loads
  } cases[] = {
      {L"values_at_limit.glb", model(R"("extras":[)" + list(524'287, "0") + "]"), nullptr},
      {L"values.glb", model(R"("extras":[)" + list(524'288, "0") + "]"),
       "the description (JSON) holds 524289 values, more than the 524288 a model may have"},
      {L"nodes.glb", nodes_and_roots(list(10'001, "{}"), 1),
       "the model has 10001 nodes, more than the 10000 a model may have"},
      {L"roots_at_limit.glb", nodes_and_roots("{}", 10'000), nullptr},
      {L"roots.glb", nodes_and_roots("{}", 10'001),
       "the model has 10001 entries in a scene's root list, more than the 10000 a model may have"},
      {L"children_at_limit.glb", nodes_and_roots(R"({"children":[)" + list(10'000, "1") + "]},{}", 1), nullptr},
      {L"children.glb", nodes_and_roots(R"({"children":[)" + list(10'001, "1") + "]},{}", 1),
       "the model has 10001 entries in its nodes' child lists, more than the 10000 a model may have"},
      {L"primitives.glb", drawing(1, 10'001, 3),
       "the model has 10001 primitives drawn, more than the 10000 a model may have"},
      {L"primitives_drawn.glb", drawing(101, 100, 3),
       "the model has 10100 primitives drawn, more than the 10000 a model may have"},
      {L"vertices_at_limit.glb", drawing(1'024, 1, 1'024), nullptr},
      {L"vertices_drawn.glb", drawing(1'025, 1, 1'024),
       "the model has 1049600 vertices drawn, more than the 1048576 a model may have"},
      {L"limits/three_reads.glb", naming_data(3), nullptr},
      {L"limits/four_reads.glb", naming_data(4),
       "the files it names would bring what is read of them to 2457600 bytes, more than the 2097152 bytes allowed "
       "(sysMaxArchiveEntryMB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.name));
    CheckStreamLoadMgr().AddVirtualBinaryFile(tstring(L"/Models/") + c.name, c.bytes);
    std::shared_ptr<qor::NModel> loaded;
    const Logged logged = LoggedBy([&] { loaded = qor::NModel::Create(L"held", c.name); });
    EXPECT_EQ(static_cast<bool>(loaded), c.logged == nullptr);
    if (logged.engine_log.empty() || c.logged == nullptr) continue;
    EXPECT_NE(logged.engine_log.find("model '/Models/" + NHelper::ws2s(c.name) + "' is refused: " + c.logged),
              std::string::npos)
        << logged.engine_log;
    EXPECT_EQ(logged.console.find("Importing"), std::string::npos) << "refused before the import";
  }
}

// What a model takes counts in the media total while its file's buffer lives: its GL meshes with their vertices, its
// scene objects and drawables. A model whose build would pass the total is refused before it is built, with one line.
TEST_F(NModelTest, AModelsMeshesCountInTheMediaTotal) {
  using qor::DecodeBudget::InUse;
  using qor::DecodeBudget::Kind;
  constexpr int kPositions = 30'000;  // drawn as 30,000 vertices of 32 bytes
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/counted/grid.glb", DrawingGlb(1, 1, kPositions));
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/counted/other_grid.glb", DrawingGlb(1, 1, kPositions));
  uint64_t with_model = 0;
  {
    const std::shared_ptr<qor::NModel> model = qor::NModel::Create(L"counted", L"counted/grid.glb");
    ASSERT_TRUE(model);
    with_model = InUse(Kind::media_total);
  }
  qor::CBufferMgr::GetInstance().ReleaseUnused();
  EXPECT_GE(with_model - InUse(Kind::media_total), uint64_t{kPositions} * 32) << "given back with the buffer";

  corvane_test::DecodeBudgetScope total(Kind::media_total, InUse(Kind::media_total) + (kPositions * 32) / 2);
  std::shared_ptr<qor::NModel> refused;
  const Logged logged = LoggedBy([&] { refused = qor::NModel::Create(L"counted", L"counted/other_grid.glb"); });
  EXPECT_FALSE(refused);
  if (!logged.engine_log.empty()) {
    EXPECT_NE(logged.engine_log.find("(sysMaxMediaTotalMB): model '/Models/counted/other_grid.glb'"), std::string::npos)
        << logged.engine_log;
    EXPECT_EQ(logged.console.find("Importing"), std::string::npos) << "refused before the import";
  }
}

// Every model object draws all its primitives every frame, so all models together draw at most 20,000 primitives and
// 4,194,304 vertices: a model line that would pass that is refused with one line and makes nothing, and a model
// that takes the place of one of its name counts instead of it.
TEST_F(NModelTest, ModelLinesPastWhatAllModelsDrawAreRefused) {
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/draws/nine_thousand.glb", DrawingGlb(9'000, 1, 3));
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/draws/million.glb", DrawingGlb(1'024, 1, 1'024));
  const struct {
    const wchar_t* name;
    const wchar_t* file;
    const wchar_t* destroyed;     // before the line
    uint64_t refused_primitives;  // 0: made
    uint64_t refused_vertices;
  } lines[] = {
      {L"m0", L"draws/nine_thousand.glb", nullptr, 0, 0},
      {L"m1", L"draws/nine_thousand.glb", nullptr, 0, 0},
      {L"m2", L"draws/nine_thousand.glb", nullptr, 27'000, 81'000},
      {L"m1", L"draws/nine_thousand.glb", nullptr, 0, 0},
      {L"v0", L"draws/million.glb", L"m0", 0, 0},
      {L"v1", L"draws/million.glb", L"m1", 0, 0},
      {L"v2", L"draws/million.glb", nullptr, 0, 0},
      {L"v3", L"draws/million.glb", nullptr, 0, 0},
      {L"v4", L"draws/million.glb", nullptr, 5 * 1'024, 5 * 1'047'552},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(NHelper::ws2s(line.name));
    if (line.destroyed) qor::CObjHelper::searchObjWithName(line.destroyed, {NType::model}, true).foundEntity->Destroy();
    CommandResult result{};
    const Logged logged = LoggedBy([&] {
      result = NCommands::Execute_model(Info({L"model", line.name, line.file, L"0", L"0", L"0"}));
    });
    const bool made = line.refused_primitives == 0;
    EXPECT_EQ(result, made ? CommandResult::success : CommandResult::failure_error_handled);
    EXPECT_EQ(static_cast<bool>(qor::CObjHelper::searchObjWithName(line.name, {NType::model}, true).foundEntity), made);
    if (made || logged.engine_log.empty()) continue;
    const std::string refusal = "model '" + NHelper::ws2s(line.name) + "' is refused: the models would draw " +
                                std::to_string(line.refused_primitives) + " primitives and " +
                                std::to_string(line.refused_vertices) +
                                " vertices a frame, more than the 20000 primitives and 4194304 vertices all models "
                                "may draw";
    EXPECT_NE(logged.engine_log.find(refusal), std::string::npos) << logged.engine_log;
  }
}

// A model file read on the loading thread (the model command's fetch step) is built from that read: the load takes it
// instead of reading the file again, and the model shows its picture as one read on the spot does. A damaged file
// read there fails the load with the reader's words, as it would on the spot.
TEST_F(NModelTest, AModelReadOnTheLoadingThreadIsBuiltFromThatRead) {
  qor::PreparedModels& prepared = *qor::CBufferMgr::GetInstance().GetPreparedModels();
  const struct {
    const wchar_t* file;
    std::string bytes;
    bool loads;
  } cases[] = {{L"prepared_cube.glb", std::string(*corvane_check::TestDataGroup::Find("cube_textured.glb")), true},
               {L"prepared_words.glb", "not a model at all", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.file));
    const tstring path = tstring(L"/Models/") + c.file;
    CheckStreamLoadMgr().AddVirtualBinaryFile(path, c.bytes);
    // Cached, as the fetch leaves it.
    ASSERT_TRUE(::CStreamLoadMgr::GetInstance().get_stream(path, StreamLifetime::temporary));
    std::thread loading([&] { prepared.Prepare(path); });
    loading.join();
    ASSERT_EQ(prepared.Count(), 1u);
    corvane_test::ConsoleLog log;
    const std::shared_ptr<qor::NModel> model = Model(L"cube", c.file, 32, 32, 10);
    EXPECT_EQ(prepared.Count(), 0u) << "taken by the load";
    ASSERT_EQ(static_cast<bool>(model), c.loads);
    if (!model) {
      if (log.Active()) {
        EXPECT_TRUE(log.Took("could not create model"));
      }
      continue;
    }
    const Pixels pixels = Draw({model.get()});
    EXPECT_EQ(pixels.atFromTop(28, 28), kRed);
    EXPECT_EQ(pixels.atFromTop(36, 36), kWhite);
    EXPECT_EQ(pixels.atFromTop(4, 4), kBlack);
  }
  // A file that is no binary glTF is left to the load, which names it.
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/text.gltf", "{}");
  ASSERT_TRUE(::CStreamLoadMgr::GetInstance().get_stream(L"/Models/text.gltf", StreamLifetime::temporary));
  prepared.Prepare(L"/Models/text.gltf");
  EXPECT_EQ(prepared.Count(), 0u);
}

// A model file may name further files only inside its own folder; any other reference fails the load.
TEST_F(NModelTest, ExternalFilesStayInsideTheModelsFolder) {
  const std::string buffer_bytes(12, '\0');
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/sub/data.bin", buffer_bytes);
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/secret.bin", buffer_bytes);
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Images/secret.bin", buffer_bytes);
  struct Case {
    const char* uri;
    bool loads;
  };
  const Case cases[] = {
      {"data.bin", true},
      {"../secret.bin", false},
      {"../../Images/secret.bin", false},
      {"/Models/secret.bin", false},
      {"/etc/hostname", false},
      {"http://example.com/data.bin", false},
      {"file:data.bin", false},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string json =
        std::string(R"({"asset":{"version":"2.0"},"buffers":[{"uri":")") + c.uri + R"(","byteLength":12}]})";
    const tstring name = L"sub/external" + std::to_wstring(i++) + L".glb";
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Models/" + name, JsonOnlyGlb(json));
    EXPECT_EQ(static_cast<bool>(qor::NModel::Create(L"ext", name)), c.loads) << c.uri;
  }
}

// A lit scene made by the commands comes back from a save: the model from its file, the light with its place and
// colour, the light mode, and the same pixels.
TEST_F(NModelTest, LitSceneSavesAndLoads) {
  ASSERT_EQ(NCommands::Execute_model(Info({L"model", L"pair", two_nodes, L"32.7", L"32.2", L"0.5"})),
            CommandResult::success);
  ASSERT_EQ(NCommands::Execute_light(Info({L"light", L"lamp", L"22", L"32", L"0.05"})), CommandResult::success);
  ASSERT_EQ(NCommands::Execute_lightMode(Info({L"lightMode", L"1.8"})), CommandResult::success);
  EXPECT_EQ(qor::CoreHelper::SysVars().light_mode.getCurVal(), 1);
  auto find_model = [] {
    return std::dynamic_pointer_cast<qor::NModel>(
        qor::CObjHelper::searchObjWithName(L"pair", {NType::model}, true).foundEntity);
  };
  std::shared_ptr<qor::NModel> model = find_model();
  ASSERT_TRUE(model);
  qor::CTransform& transform = model->ChangeStateInPlace().GetComponent<qor::CTransform>();
  EXPECT_FLOAT_EQ(transform.GetPosition().x, 32);
  EXPECT_FLOAT_EQ(transform.GetPosition().y, 32);
  EXPECT_FLOAT_EQ(transform.getQorR(), 0);
  transform.SetScale({12, 12, 12});
  const Pixels before = Draw({model.get()});
  EXPECT_GT(before.atFromTop(25, 32).r, before.atFromTop(39, 32).r);

  pugi::xml_document doc;
  ASSERT_TRUE(qor::CObjMgr::GetInstance().SaveToData(doc));
  const pugi::xml_node saved = doc.find_node([](pugi::xml_node n) { return n.attribute("nType").as_int() == 7; });
  EXPECT_STREQ(saved.child("properties").attribute("filepath").value(), "/test_data/two_nodes.glb");
  qor::CObjMgr::GetInstance().CreateFromData(doc);

  model = find_model();
  ASSERT_TRUE(model);
  EXPECT_EQ(qor::CObjHelper::getObjsWithNType(NType::light).size(), 1u);
  const Pixels after = Draw({model.get()});
  for (const int x : {25, 32, 39}) EXPECT_EQ(after.atFromTop(x, 32), before.atFromTop(x, 32)) << x;
}

// The light command's limit: twelve lights, then a new name is refused while an existing one is replaced.
TEST_F(NModelTest, LightCommandStopsAtTwelve) {
  for (int i = 0; i < qor::NLight::g_max_lights; ++i)
    ASSERT_EQ(NCommands::Execute_light(Info({L"light", L"l" + std::to_wstring(i), L"1", L"2", L"0.5"})),
              CommandResult::success);
  corvane_test::ConsoleLog log;
  EXPECT_EQ(NCommands::Execute_light(Info({L"light", L"one more", L"1", L"2", L"0.5"})),
            CommandResult::failure_error_handled);
  if (log.Active()) {
    EXPECT_TRUE(log.Took("cannot create more than 12 lights"));
  }
  EXPECT_EQ(NCommands::Execute_light(Info({L"light0", L"l3", L"4", L"5", L"1.5"})), CommandResult::success);
  EXPECT_EQ(qor::CObjHelper::getObjsWithNType(NType::light).size(), 12u);
  const auto light = std::dynamic_pointer_cast<qor::NLight>(
      qor::CObjHelper::searchObjWithName(L"l3", {NType::light}, true).foundEntity);
  ASSERT_TRUE(light);
  EXPECT_FLOAT_EQ(light->GetState().GetComponent<qor::CTransform>().getQorR(), 1.5f);
  EXPECT_FLOAT_EQ(light->GetState().GetComponent<qor::CColour>().GetColour().a, 0);
  // A light's name held by a model: refused before the numbers are read.
  ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(Model(L"shape", two_nodes, 1, 1, 5)));
  EXPECT_EQ(NCommands::Execute_light(Info({L"light", L"shape", L"x", L"2", L"0"})),
            CommandResult::failure_error_handled);
  EXPECT_EQ(NCommands::Execute_lightMode(Info({L"lightMode", L"on"})), CommandResult::failure_invalid_tokens);
}
}  // namespace
