// Checks of the shader-effect, mask and texture commands and the effects they make, read back as pixels on a
// small target: a sprite cut by a mask object (multiply, inverse, offset, transparent, destroyed), a mask's
// overlay, a user shader driven by a script variable, a broken one and one at the cost limits, the alpha-mask
// effect, the image transition (cross-fade and alpha wipe, saved half-way and loaded), the automatic shader and
// mask, composed textures, and every command word of the table reaching its handler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "80.Obj/Effects/Mask/NMask.h"
#include "80.Obj/Empty/Empty.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "81.Components/Buffers/FaceBuffer/FaceBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerEffects.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/AlphaMask/Shader_AlphaMask.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/ImageTransition/Shader_ImageTransition.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/Shader_UserCustom.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderCost.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "89.Misc/Helper.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Utilities/88.ManagersOverride/RenderMgr/RenderMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"
#include "Utilities/UserShader.h"

namespace {

using namespace sprite_checks;
using namespace qor;

constexpr Rgba kClear{0, 0, 0, 0};

// A game's fragment stage: the picture's red times var0, green times the time passed, blue kept.
const std::string kTintShader =
    corvane_check::UserFragmentShader("vec4(p.r * var0, p.g * time_passed_fraction, p.b, p.a)");

// A game's fragment stage that reads the picture `reads` times, written out, around its position.
std::string ReadingShader(int reads) {
  std::string body;
  for (int i = 1; i < reads; ++i)
    body += "  p += texture(texture_original, v_texCoords.xy + vec2(" + std::to_string(i % 7) + ".0, " +
            std::to_string(i / 7) + ".0) * 0.001) * 0.002;\n";
  std::string shader = corvane_check::UserFragmentShader("p");
  shader.insert(shader.find("  FragColor"), body);
  return shader;
}

// The dearest shader the cost limits take: sixteen reads of the picture in two loops, averaged, and operations
// up to the limit that keep the average; the red is halved and the blue quartered.
constexpr const char* kTapsShader = R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      sum += texture(texture_original, v_texCoords.xy + vec2(float(i - 2), float(j - 2)) * 0.001);
  vec4 p = v_colour * sum / 16.0;
  FILLER
  FragColor = vec4(p.r * 0.5, p.g, p.b * 0.25, p.a);
}
)";

std::string TapsShader() {
  std::string taps = kTapsShader;
  std::string filler;
  for (int i = 0; i < 78; ++i) filler += "p = p * 1.0 + vec4(0.0);\n  ";
  filler += "p = p + vec4(0.0);";
  taps.replace(taps.find("FILLER"), 6, filler);
  return taps;
}

class EffectCommandsTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
    CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
    CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
    CCameraMgr::GetInstance().RecalculateMatrices();
    qortests::CStreamLoadMgr& streams = CheckStreamLoadMgr();
    AddPicture(streams, L"white4.png", 2, 2, {kWhite, kWhite, kWhite, kWhite});
    AddPicture(streams, L"red4.png", 2, 2, {kRed, kRed, kRed, kRed});
    AddPicture(streams, L"blue4.png", 2, 2, {kBlue, kBlue, kBlue, kBlue});
    AddPicture(streams, L"wide.png", 4, 1, {kWhite, kWhite, kWhite, kWhite});
    AddPicture(streams, L"base.png", 4, 2, std::vector<Rgba>(8, kWhite));
    // Only the top-left texel is opaque: shows both directions of a cut.
    AddPicture(streams, L"corner.png", 2, 2, {kWhite, kNone, kNone, kNone});
    // The left column turns at a quarter of the time, the right one at three quarters.
    AddPicture(streams, L"wipe.png", 2, 2,
               {Rgba{64, 64, 64, 255}, Rgba{192, 192, 192, 255}, Rgba{64, 64, 64, 255}, Rgba{192, 192, 192, 255}});
    streams.AddVirtualBinaryFile(L"/Shaders/tint.frag", kTintShader);
    streams.AddVirtualBinaryFile(L"/Shaders/broken.frag", "#version 300 es\nvoid main() { this is not glsl }\n");
    // A shader with a loop of no fixed length (one that never ended would hold every frame).
    std::string endless = kTintShader;
    endless.insert(endless.rfind('}'), "  while (FragColor.a > -1.0) FragColor.a -= 0.5;\n");
    streams.AddVirtualBinaryFile(L"/Shaders/endless.frag", endless);
    // 500 texture reads written out (43 KB): refused by their cost before they are compiled.
    streams.AddVirtualBinaryFile(L"/Shaders/reads.frag", ReadingShader(500));
    streams.AddVirtualBinaryFile(L"/Shaders/taps.frag", TapsShader());
    // A valid shader made long by a comment.
    streams.AddVirtualBinaryFile(L"/Shaders/long.frag",
                                 std::string(kTintShader) + "//" + std::string(256 * 1024, 'x') + "\n");
  }
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    CoreHelper::SetTextReadMethod(TextReadMethod::normal);
    ObjCreationFixture::TearDown();
  }

  // A command line run at once (no background fetch first), after its "{{ }}" expressions are replaced.
  static CommandResult Run(const tstring& line) {
    return ParseHandler::ParseScriptLine(line, 1, CommandResult::success);
  }
  // A 2 x 2 sprite at (3, 2), in the scene.
  static std::shared_ptr<NSprite> PlaceSprite(const tstring& name, const tstring& image = L"white4.png") {
    std::shared_ptr<NSprite> sprite = NSprite::Create(NType::cg, name, image);
    EXPECT_TRUE(sprite);
    if (!sprite) return nullptr;
    sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetPosition({3, 2, 0});
    EXPECT_TRUE(CObjMgr::GetInstance().AddToEntities(sprite));
    return sprite;
  }
  static void Step(NObj& obj, float ms) {
    static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms);
    obj.DoUpdate();
  }
  static Pixels Draw(NObj& obj) {
    GL::Framebuffer& target = PrepareTarget(kClear);
    obj.Render();
    return corvane_check::ReadPixels(target);
  }
  static std::shared_ptr<NMask> MaskNamed(const tstring& name) {
    return std::dynamic_pointer_cast<NMask>(CObjHelper::getObjWithName(name));
  }
  static const std::vector<std::shared_ptr<NShader>>& Shaders(NObj& obj) {
    return obj.GetAbstractState().GetComponent<CShaderCtrl>().GetShaderList();
  }
  static Parser& CurParser() { return CParserMgr::GetInstance().CurParser(); }
};

// Channels within 2 of the expectation (blending and fractions round).
void ExpectNear(const Rgba& got, const Rgba& want, const std::string& label) {
  EXPECT_LE(std::abs(got.r - want.r), 2) << label;
  EXPECT_LE(std::abs(got.g - want.g), 2) << label;
  EXPECT_LE(std::abs(got.b - want.b), 2) << label;
  EXPECT_LE(std::abs(got.a - want.a), 2) << label;
}

// The 2 x 2 sprite at (3, 2) cut by a mask object: the mask's corner texel, the mask moved one pixel right, and
// a transparent mask, each with the multiply and the inverse command word.
TEST_F(EffectCommandsTest, MaskObjectCutsTheSprite) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  struct Case {
    const char* label;
    const wchar_t* mask_line;
    const wchar_t* apply_line;
    bool (*shown)(int dx, int dy);
  };
  const Case cases[] = {
      {"corner, multiply", L"mask frame corner.png 3 2 0", L"applyMask mira frame",
       [](int dx, int dy) { return dx == 0 && dy == 0; }},
      {"corner, inverse", L"mask frame corner.png 3 2 0", L"applyMask2 mira frame",
       [](int dx, int dy) { return dx != 0 || dy != 0; }},
      {"outside the mask, multiply", L"mask frame white4.png 4 2 0", L"applyMask mira frame",
       [](int dx, int) { return dx == 1; }},
      {"outside the mask, inverse", L"mask frame white4.png 4 2 0", L"applyMask2 mira frame",
       [](int dx, int) { return dx == 0; }},
      {"transparent mask, multiply", L"mask0 frame white4.png 3 2 0", L"applyMask mira frame",
       [](int, int) { return false; }},
      {"transparent mask, inverse", L"mask0 frame white4.png 3 2 0", L"applyMask2 mira frame",
       [](int, int) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(Run(c.mask_line), CommandResult::success);
    ASSERT_EQ(Run(c.apply_line), CommandResult::success);
    ExpectRect(
        Draw(*sprite), 3, 2, 5, 4, [&](int dx, int dy) { return c.shown(dx, dy) ? kWhite : kClear; }, kClear, c.label);
  }
  // The mask replaced by each mask line was destroyed: its users draw whole and forget its name.
  const CMask& cmask = sprite->GetState().GetComponent<CMask>();
  EXPECT_EQ(cmask.mask_name, L"frame");
  MaskNamed(L"frame")->Destroy();
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 4, [](int, int) { return kWhite; }, kClear, "mask destroyed");
  EXPECT_TRUE(cmask.mask_name.empty());
  EXPECT_FALSE(cmask.mask_obj);
}

// The mask command's token forms: camera relationship, overlay, transparency, refusals.
TEST_F(EffectCommandsTest, MaskCommandForms) {
  ASSERT_EQ(Run(L"mask plain corner.png 1 2 3"), CommandResult::success);
  std::shared_ptr<NMask> mask = MaskNamed(L"plain");
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->GetState().GetComponent<CRenderable>().GetCameraRelationship(), CameraRelationship::view2D);
  EXPECT_TRUE(mask->GetOverlayValue().empty());
  EXPECT_FLOAT_EQ(mask->GetState().GetComponent<CTransform>().GetPosition().z, 300.0f);
  EXPECT_FLOAT_EQ(mask->GetState().GetComponent<CColour>().GetLocalColour().a, 255.0f);

  ASSERT_EQ(Run(L"mask fixed corner.png 1 2 3 on_camera"), CommandResult::success);
  mask = MaskNamed(L"fixed");
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->GetState().GetComponent<CRenderable>().GetCameraRelationship(), CameraRelationship::on_camera);
  EXPECT_TRUE(mask->GetOverlayValue().empty());

  ASSERT_EQ(Run(L"mask0 dressed corner.png 1 2 3 red4.png lock_y"), CommandResult::success);
  mask = MaskNamed(L"dressed");
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->GetState().GetComponent<CRenderable>().GetCameraRelationship(), CameraRelationship::lock_y);
  EXPECT_EQ(mask->GetOverlayValue(), L"red4.png");
  EXPECT_EQ(mask->GetMaskValue(), L"corner.png");
  EXPECT_FLOAT_EQ(mask->GetState().GetComponent<CColour>().GetLocalColour().a, 0.0f);

  ASSERT_TRUE(PlaceSprite(L"mira"));
  corvane_test::ConsoleLog log;
  const struct {
    const wchar_t* line;
    CommandResult result;
    const char* logged;
  } refusals[] = {
      {L"mask m corner.png x 2 3", CommandResult::failure_invalid_tokens, ""},
      {L"mask mira corner.png 1 2 3", CommandResult::failure_no_error, "is being used by different ntype!"},
      {L"mask m nowhere.png 1 2 3", CommandResult::failure_error_handled, "could not load from: 'nowhere.png'"},
      {L"mask m corner.png 1 2 3 nowhere.png", CommandResult::failure_error_handled,
       "could not load from: 'nowhere.png'"},
      {L"mask m corner.png 1 2 3 wide.png", CommandResult::failure_error_handled, "texture sizes not equal"},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(Run(r.line), r.result) << NHelper::ws2s(r.line);
    EXPECT_TRUE(log.Took(r.logged)) << NHelper::ws2s(r.line);
  }
  EXPECT_FALSE(MaskNamed(L"m"));
  EXPECT_TRUE(std::dynamic_pointer_cast<NSprite>(CObjHelper::getObjWithName(L"mira")));
}

// An overlay is drawn in the mask's place; afterwards the mask image is current again for its users.
TEST_F(EffectCommandsTest, MaskOverlayIsDrawnInItsPlace) {
  ASSERT_EQ(Run(L"mask dressed corner.png 3 2 0 red4.png"), CommandResult::success);
  const std::shared_ptr<NMask> mask = MaskNamed(L"dressed");
  ASSERT_TRUE(mask);
  ExpectRect(
      Draw(*mask), 3, 2, 5, 4, [](int, int) { return kRed; }, kClear, "overlay");
  EXPECT_EQ(mask->GetState().GetComponent<CSpriteAnimationCtrl>().GetAnimName(), L"corner.png");
  ASSERT_EQ(Run(L"mask bare corner.png 3 2 0"), CommandResult::success);
  ExpectRect(
      Draw(*MaskNamed(L"bare")), 0, 0, 0, 0, [](int, int) { return kClear; }, kClear, "no overlay");
}

// A mask that plays an animation plays on under its overlay: drawing the overlay (twice, as a frame that is signed
// first) leaves the mask at the picture its update showed, so its users are cut by that picture.
TEST_F(EffectCommandsTest, AnimatedMaskPlaysOnUnderItsOverlay) {
  CoreHelper::SysVars().animationRes.getCurValToModify().el[L"cycle"] =
      SysVars::AnimRes{0, {L"1", L"corner.png", L"100", L"white4.png", L"100", L"0"}};
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  ASSERT_EQ(Run(L"mask dressed cycle 3 2 0 red4.png"), CommandResult::success);
  ASSERT_EQ(Run(L"applyMask mira dressed"), CommandResult::success);
  const std::shared_ptr<NMask> mask = MaskNamed(L"dressed");
  ASSERT_TRUE(mask);
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 4, [](int dx, int dy) { return dx == 0 && dy == 0 ? kWhite : kClear; }, kClear,
      "cut by the first picture");
  Step(*mask, 100);
  for (const char* label : {"overlay", "overlay drawn again"})
    ExpectRect(
        Draw(*mask), 3, 2, 5, 4, [](int, int) { return kRed; }, kClear, label);
  EXPECT_EQ(mask->GetState().GetComponent<CSpriteAnimationCtrl>().GetData().frame_idx, 1);
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 4, [](int, int) { return kWhite; }, kClear, "cut by the second picture");
}

// A saved mask is rebuilt from its two values; without its image it is not restored.
TEST_F(EffectCommandsTest, MaskSaveAndLoad) {
  ASSERT_EQ(Run(L"mask dressed corner.png 3 2 0 red4.png"), CommandResult::success);
  pugi::xml_document doc;
  ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
  const pugi::xml_node properties = doc.child("Entities").find_node([](const pugi::xml_node node) {
    return std::string(node.name()) == "properties" && node.attribute("mask_filepath_or_anim_name");
  });
  ASSERT_TRUE(properties);
  EXPECT_STREQ(properties.attribute("mask_filepath_or_anim_name").as_string(), "corner.png");
  EXPECT_STREQ(properties.attribute("mask_overlay_filepath_or_anim_name").as_string(), "red4.png");
  const pugi::xml_node obj_node = properties.parent();

  const std::shared_ptr<NMask> loaded = NMask::CreateFromData(obj_node);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetName(), L"dressed");
  EXPECT_EQ(loaded->GetMaskValue(), L"corner.png");
  EXPECT_EQ(loaded->GetOverlayValue(), L"red4.png");
  EXPECT_FLOAT_EQ(loaded->GetState().GetComponent<CTransform>().GetPosition().x, 3.0f);

  properties.attribute("mask_filepath_or_anim_name").set_value("gone.png");
  EXPECT_FALSE(NMask::CreateFromData(obj_node));
  EXPECT_FALSE(NMask::CreateFromData(pugi::xml_node()));
}

// A user shader whose var0 comes from a script variable: red scaled by it, green by the time passed; at the end
// it stays, showing its end state, and a waiting line reads on.
TEST_F(EffectCommandsTest, UserShaderTakesAScriptVariable) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  ASSERT_EQ(Run(L"temp_globalvar level = 0.5"), CommandResult::success);
  static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(1);
  CurParser().setParserState(ParserState::TRY_WAIT_CMDFIN);
  ASSERT_EQ(Run(L"shaderEffect mira tint.frag 1000 {{level}}"), CommandResult::success);
  EXPECT_EQ(CurParser().getParserState(), ParserState::WAIT_CMDFIN);
  ASSERT_EQ(Shaders(*sprite).size(), 1u);
  const auto* shader = dynamic_cast<const NShader_UserCustom*>(Shaders(*sprite)[0].get());
  ASSERT_TRUE(shader);
  EXPECT_EQ(shader->GetName(), L"tint.frag");
  EXPECT_EQ(shader->GetShaderVars(), std::vector<tstring>{L"0.500000"});

  Step(*sprite, 499);  // 500 ms in
  const Pixels half = Draw(*sprite);
  ExpectNear(half.atFromTop(3, 2), Rgba{128, 128, 255, 255}, "half-way");
  ExpectNear(half.atFromTop(0, 0), kClear, "outside");
  EXPECT_EQ(CurParser().getParserState(), ParserState::WAIT_CMDFIN);
  Step(*sprite, 600);
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_CONT);
  ASSERT_EQ(Shaders(*sprite).size(), 1u) << "a user shader stays after its time";
  ExpectNear(Draw(*sprite).atFromTop(4, 3), Rgba{128, 255, 255, 255}, "end");

  // "none" empties the stack; the sprite draws plain again.
  ASSERT_EQ(Run(L"shaderEffect mira none"), CommandResult::success);
  EXPECT_TRUE(Shaders(*sprite).empty());
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 4, [](int, int) { return kWhite; }, kClear, "plain");
}

// The token after the shader is the duration only when it is a number, and never a variable; shaderEffectAdd
// stacks and takes "none" for a file name.
TEST_F(EffectCommandsTest, UserShaderTokenForms) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  struct Case {
    const wchar_t* line;
    int32_t duration;
    std::vector<tstring> vars;
  };
  const Case cases[] = {
      {L"shaderEffect mira tint.frag", 0, {}},
      {L"shaderEffect mira tint.frag 250", 250, {}},
      {L"shaderEffect mira tint.frag 250 0.5 -2 3. .5", 250, {L"0.5", L"-2", L"3.", L".5"}},
      {L"shaderEffect mira tint.frag slow 1", 0, {L"1"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.line), CommandResult::success) << NHelper::ws2s(c.line);
    ASSERT_EQ(Shaders(*sprite).size(), 1u) << NHelper::ws2s(c.line);
    const auto* shader = dynamic_cast<const NShader_UserCustom*>(Shaders(*sprite)[0].get());
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->GetDurationMs(), c.duration) << NHelper::ws2s(c.line);
    EXPECT_EQ(shader->GetShaderVars(), c.vars) << NHelper::ws2s(c.line);
  }
  ASSERT_EQ(Run(L"shaderEffectAdd mira tint.frag 100"), CommandResult::success);
  EXPECT_EQ(Shaders(*sprite).size(), 2u);
  corvane_test::ConsoleLog log;
  ASSERT_EQ(Run(L"shaderEffectAdd mira none"), CommandResult::success);
  EXPECT_TRUE(log.Took("[SetShader] shader is null!"));
  EXPECT_EQ(Shaders(*sprite).size(), 2u);
  EXPECT_EQ(Run(L"shaderEffect mira"), CommandResult::failure_invalid_tokens);
}

// A file that does not compile, or is missing, makes no shader: the compiler's message names the file, the
// object draws without it, and a waiting line is not left waiting.
TEST_F(EffectCommandsTest, BrokenUserShader) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  corvane_test::ConsoleLog log;
  for (const wchar_t* line :
       {L"shaderEffect mira broken.frag 100", L"shaderEffect mira missing.frag 100", L"shaderEffect mira long.frag 100",
        L"shaderEffect mira endless.frag 100", L"shaderEffect mira reads.frag 100"}) {
    SCOPED_TRACE(NHelper::ws2s(line));
    CurParser().setParserState(ParserState::TRY_WAIT_CMDFIN);
    ASSERT_EQ(Run(line), CommandResult::success);
    EXPECT_NE(CurParser().getParserState(), ParserState::WAIT_CMDFIN);
    const std::string logged = log.Take();
    EXPECT_NE(logged.find("[SetShader] shader is null!"), std::string::npos) << logged;
    EXPECT_TRUE(Shaders(*sprite).empty());
  }
  CurParser().setParserState(ParserState::PARSE_CONT);
  ASSERT_EQ(Run(L"shaderEffect mira broken.frag"), CommandResult::success);
  EXPECT_TRUE(log.Took("user shader 'broken.frag' cannot be built"));
  ASSERT_EQ(Run(L"shaderEffect mira long.frag"), CommandResult::success);
  const size_t long_size = std::string_view(kTintShader).size() + 2 + 256 * 1024 + 1;
  EXPECT_TRUE(log.Took("user shader 'long.frag' is " + std::to_string(long_size) +
                       " bytes long, more than the 262144 a shader may have"));
  ASSERT_EQ(Run(L"shaderEffect mira endless.frag"), CommandResult::success);
  EXPECT_TRUE(log.Took("user shader 'endless.frag' is refused: a 'while' loop has no fixed number of passes"));
  ASSERT_EQ(Run(L"shaderEffect mira reads.frag"), CommandResult::success);
  EXPECT_TRUE(log.Took(
      "user shader 'reads.frag' is refused: it makes 500 texture reads a pixel, more than the 16 a shader may make"));
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 4, [](int, int) { return kWhite; }, kClear, "drawn without it");
}

// A shader at both cost limits (sixteen reads, 1024 operations) is taken and draws: the sprite's white with its
// red halved and its blue quartered.
TEST_F(EffectCommandsTest, UserShaderAtTheCostLimitsDraws) {
  const std::variant<UserShaderCost::Cost, std::string> cost = UserShaderCost::Count(TapsShader());
  ASSERT_TRUE(std::holds_alternative<UserShaderCost::Cost>(cost));
  EXPECT_EQ(std::get<UserShaderCost::Cost>(cost).texture_reads, UserShaderCost::kMaxTextureReads);
  EXPECT_EQ(std::get<UserShaderCost::Cost>(cost).operations, UserShaderCost::kMaxOperations);
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  corvane_test::ConsoleLog log;
  ASSERT_EQ(Run(L"shaderEffect mira taps.frag"), CommandResult::success);
  const std::string logged = log.Take();
  EXPECT_EQ(logged.find("refused"), std::string::npos) << logged;
  ASSERT_EQ(Shaders(*sprite).size(), 1u);
  const Pixels drawn = Draw(*sprite);
  for (int y = 2; y < 4; ++y)
    for (int x = 3; x < 5; ++x) ExpectNear(drawn.atFromTop(x, y), Rgba{128, 255, 64, 255}, "at the limits");
  EXPECT_EQ(drawn.atFromTop(2, 2), kClear);
  EXPECT_EQ(drawn.atFromTop(5, 3), kClear);
}

// A user shader saved half-way comes back with its variables and time and finds its target by name.
TEST_F(EffectCommandsTest, UserShaderSaveAndLoad) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(1);
  ASSERT_EQ(Run(L"shaderEffect mira tint.frag 1000 0.25 wide.png"), CommandResult::success);
  Step(*sprite, 299);
  pugi::xml_document doc;
  Shaders(*sprite).at(0)->SaveToData(doc);
  std::shared_ptr<NShader> loaded = NShader::CreateFromData(doc.first_child());
  const auto* shader = dynamic_cast<const NShader_UserCustom*>(loaded.get());
  ASSERT_TRUE(shader);
  EXPECT_EQ(shader->GetFileName(), L"tint.frag");
  EXPECT_EQ(shader->GetShaderVars(), (std::vector<tstring>{L"0.25", L"wide.png"}));
  EXPECT_EQ(shader->GetDurationMs(), 1000);
  EXPECT_EQ(shader->GetPassedMs(), 300);
  EXPECT_EQ(shader->GetTarget(), nullptr);
  static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(0);
  ASSERT_TRUE(sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<CShaderCtrl>().SetShader(loaded, nullptr));
  EXPECT_EQ(shader->GetTarget(), sprite.get());
  ExpectNear(Draw(*sprite).atFromTop(3, 2), Rgba{64, 77, 255, 255}, "resumed");

  doc.first_child().attribute("shader_filename_in_shaders").set_value("broken.frag");
  EXPECT_FALSE(NShader::CreateFromData(doc.first_child()));
}

// The alpha-mask effect cuts its target by a mask object's picture until the mask stops.
TEST_F(EffectCommandsTest, AlphaMaskEffect) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  ASSERT_EQ(Run(L"mask frame corner.png 3 2 0"), CommandResult::success);
  const std::shared_ptr<NMask> mask = MaskNamed(L"frame");
  ASSERT_TRUE(mask);
  CShaderCtrl& shaders = sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<CShaderCtrl>();
  for (int apply_type : {0, 1}) {
    SCOPED_TRACE(apply_type);
    const std::shared_ptr<NShader_AlphaMask> effect = NShader_AlphaMask::Create(sprite.get(), mask, apply_type);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->GetName(), apply_type == 0 ? L"vn_alphaMask" : L"vn_alphaMask_inverse");
    ASSERT_TRUE(shaders.SetShader(effect, nullptr));
    ExpectRect(
        Draw(*sprite), 3, 2, 5, 4,
        [&](int dx, int dy) { return (dx == 0 && dy == 0) == (apply_type == 0) ? kWhite : kClear; }, kClear, "cut");

    // Saved, it finds its mask by name again.
    pugi::xml_document doc;
    effect->SaveToData(doc);
    std::shared_ptr<NShader> loaded = NShader::CreateFromData(doc.first_child());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(static_cast<NShader_AlphaMask*>(loaded.get())->GetMaskName(), L"frame");
    EXPECT_FALSE(loaded->Update(16));
  }
  corvane_test::ConsoleLog log;
  EXPECT_FALSE(NShader_AlphaMask::Create(nullptr, mask, 0));
  EXPECT_FALSE(NShader_AlphaMask::Create(sprite.get(), nullptr, 0));
  const std::shared_ptr<NEmpty> box = NEmpty::Create(L"box");
  EXPECT_FALSE(NShader_AlphaMask::Create(box.get(), mask, 0));
  EXPECT_TRUE(log.Took("NShader_AlphaMask cannot apply to target: box"));
  // The mask destroyed: the effect ends at the next update and the target draws whole.
  mask->Destroy();
  Step(*sprite, 16);
  EXPECT_TRUE(Shaders(*sprite).empty());
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 4, [](int, int) { return kWhite; }, kClear, "mask gone");
}

// The image transition, as a cross-fade and as a wipe: start, middle and end; saved half-way and loaded, it
// finishes and the sprite keeps the new picture.
TEST_F(EffectCommandsTest, ImageTransitionEffect) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira", L"red4.png");
  ASSERT_TRUE(sprite);
  CShaderCtrl& shaders = sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<CShaderCtrl>();
  static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(0);

  std::shared_ptr<NShader_ImageTransition> fade =
      NShader_ImageTransition::Create(sprite.get(), L"blue4.png", L"", 1000, false);
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->GetName(), L"vn_imageTransition");
  ASSERT_TRUE(shaders.SetShader(fade, nullptr));
  ExpectNear(Draw(*sprite).atFromTop(3, 2), kRed, "cross-fade start");
  Step(*sprite, 1);  // the first step counts at most 1 ms
  Step(*sprite, 499);
  ExpectNear(Draw(*sprite).atFromTop(4, 3), Rgba{85, 0, 170, 255}, "cross-fade middle");

  std::shared_ptr<NShader_ImageTransition> wipe =
      NShader_ImageTransition::Create(sprite.get(), L"blue4.png", L"wipe.png", 1000, false);
  ASSERT_TRUE(wipe);
  EXPECT_EQ(wipe->GetName(), L"vn_imageTransition_alpha");
  static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(0);
  ASSERT_TRUE(shaders.SetShader(wipe, nullptr));
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 4, [](int, int) { return kRed; }, kClear, "wipe start");
  Step(*sprite, 1);
  Step(*sprite, 499);
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 4, [](int dx, int) { return dx == 0 ? kBlue : kRed; }, kClear, "wipe middle");

  pugi::xml_document doc;
  wipe->SaveToData(doc);
  std::shared_ptr<NShader> loaded = NShader::CreateFromData(doc.first_child());
  const auto* restored = dynamic_cast<const NShader_ImageTransition*>(loaded.get());
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->GetDestName(), L"blue4.png");
  EXPECT_EQ(restored->GetAlphaTextureName(), L"wipe.png");
  EXPECT_EQ(restored->GetPassedMs(), 500);
  EXPECT_EQ(restored->GetDurationMs(), 1000);
  static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(0);
  ASSERT_TRUE(shaders.SetShader(loaded, nullptr));
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 4, [](int dx, int) { return dx == 0 ? kBlue : kRed; }, kClear, "loaded middle");
  Step(*sprite, 500);
  EXPECT_TRUE(Shaders(*sprite).empty());
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 4, [](int, int) { return kBlue; }, kClear, "end");

  corvane_test::ConsoleLog log;
  EXPECT_FALSE(NShader_ImageTransition::Create(sprite.get(), L"wide.png", L"", 100, false));
  EXPECT_TRUE(log.Took("source texture size: 2 x 2 != dest texture size: 4 x 1"));
  EXPECT_FALSE(NShader_ImageTransition::Create(sprite.get(), L"nowhere.png", L"", 100, false));
}

// A wipe whose mask picture cannot be had is reported once, when it is made, however often its values are passed;
// the cross-fade's destination is looked up once too.
TEST_F(EffectCommandsTest, ImageTransitionLooksItsPicturesUpOnce) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira", L"red4.png");
  ASSERT_TRUE(sprite);
  CShaderCtrl& shaders = sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<CShaderCtrl>();
  static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(0);
  corvane_test::ConsoleLog log;
  std::shared_ptr<NShader_ImageTransition> wipe =
      NShader_ImageTransition::Create(sprite.get(), L"blue4.png", L"gone.png", 1000, false);
  ASSERT_TRUE(wipe);
  ASSERT_TRUE(shaders.SetShader(wipe, nullptr));
  for (int i = 0; i < 4; ++i) {
    Step(*sprite, 10);
    Draw(*sprite);
  }
  const std::string logged = log.Take();
  size_t failures = 0;
  for (size_t at = logged.find("loadFromStream FAILED"); at != std::string::npos;
       at = logged.find("loadFromStream FAILED", at + 1))
    ++failures;
  EXPECT_EQ(failures, 1u) << logged;
}

// Frame times of 16.7 ms: the first step counts 1 ms, the rest 16, so 100 ms end on the 8th update; outside
// play mode the first update ends it.
TEST_F(EffectCommandsTest, ImageTransitionSteps) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira", L"red4.png");
  ASSERT_TRUE(sprite);
  for (bool gameplay : {true, false}) {
    SCOPED_TRACE(gameplay);
    CoreHelper::CoreVars().gameplaymode = true;
    std::shared_ptr<NShader_ImageTransition> fade =
        NShader_ImageTransition::Create(sprite.get(), L"blue4.png", L"", 100, false);
    ASSERT_TRUE(fade);
    CoreHelper::CoreVars().gameplaymode = gameplay;
    int updates = 1;
    while (!fade->Update(16.7f) && updates < 50) ++updates;
    EXPECT_EQ(updates, gameplay ? 8 : 1);
  }
  CoreHelper::CoreVars().gameplaymode = true;
}

// The automatic shader and mask: set, refused, unset.
TEST_F(EffectCommandsTest, AutomaticShaderAndMask) {
  SysVars& vars = CoreHelper::SysVars();
  ASSERT_EQ(Run(L"shaderEffectAuto 10 20 tint.frag 300 0.5"), CommandResult::success);
  SysVars::AutoShader auto_shader = vars.shader_auto_applied.getCurVal();
  EXPECT_EQ(auto_shader.layer_min, 10);
  EXPECT_EQ(auto_shader.layer_max, 20);
  ASSERT_TRUE(auto_shader.shader);
  EXPECT_EQ(auto_shader.shader->GetTarget(), nullptr);

  corvane_test::ConsoleLog log;
  EXPECT_EQ(Run(L"shaderEffectAuto 10 20 missing.frag"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("Execute_shaderEffectAuto failed"));
  EXPECT_EQ(Run(L"shaderEffectAuto ten 20 tint.frag"), CommandResult::failure_invalid_tokens);
  EXPECT_EQ(Run(L"shaderEffectAuto 10 20"), CommandResult::failure_invalid_tokens);
  vars.object_sort_by_camera_z.PushNewVal(true);
  EXPECT_EQ(Run(L"shaderEffectAuto 10 20 tint.frag"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("cannot use shaderEffectAuto when object_sort_by_camera_z true"));
  EXPECT_TRUE(vars.shader_auto_applied.getCurVal().shader) << "a refusal keeps the shader";
  ASSERT_EQ(Run(L"shaderEffectAuto none"), CommandResult::success);
  EXPECT_EQ(vars.shader_auto_applied.getCurVal(), SysVars::AutoShader{});
  vars.object_sort_by_camera_z.PushNewVal(false);

  ASSERT_EQ(Run(L"autoApplyMask2 true frame"), CommandResult::success);
  EXPECT_EQ(vars.autoApplyMask.getCurVal(), (SysVars::AutoApplyMask{true, L"frame", true}));
  ASSERT_EQ(Run(L"mask frame corner.png 3 2 0"), CommandResult::success);
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->GetState().GetComponent<CMask>().apply_type, 1);
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 4, [](int dx, int dy) { return dx != 0 || dy != 0 ? kWhite : kClear; }, kClear,
      "automatic inverse mask");
  EXPECT_EQ(Run(L"autoApplyMask true"), CommandResult::failure_invalid_tokens);
  EXPECT_EQ(Run(L"autoApplyMask yes frame"), CommandResult::failure_invalid_tokens);
  ASSERT_EQ(Run(L"autoApplyMask false"), CommandResult::success);
  EXPECT_EQ(vars.autoApplyMask.getCurVal(), SysVars::AutoApplyMask{});
}

// A composed texture: the base picture with another drawn over it, usable by its name afterwards; a list whose
// offsets are not numbers is refused with the positions of the offsets.
TEST_F(EffectCommandsTest, TextureCreate) {
  ASSERT_EQ(Run(L"textureCreate combo base.png red4.png 2 0"), CommandResult::success);
  EXPECT_EQ(CoreHelper::SysVars().customTextures.getCurVal().at(L"/Images/combo"),
            (std::vector<tstring>{L"base.png", L"red4.png", L"2", L"0"}));
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira", L"combo");
  ASSERT_TRUE(sprite);
  ExpectRect(
      Draw(*sprite), 3, 2, 7, 4, [](int dx, int) { return dx < 2 ? kWhite : kRed; }, kClear, "composed");

  corvane_test::ConsoleLog log;
  EXPECT_EQ(Run(L"textureCreate broken wide.png red4.png 10"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("[CreateQorCustomTexture] no valid offset for indices: 2 3"));
  EXPECT_FALSE(CoreHelper::SysVars().customTextures.getCurVal().contains(L"/Images/broken"));
}

// A composed texture that would pass the media total is refused from its pictures' headers, in one line, before any
// of them is decoded: none is pooled, nothing more is counted. The same pictures composed three at a time fit.
TEST_F(EffectCommandsTest, TextureCreatePastTheMediaTotalIsRefusedBeforeComposing) {
  constexpr int kSide = 128;
  constexpr uint64_t kPixels = uint64_t{kSide} * kSide * 4;
  tstring line = L"textureCreate six";
  for (int i = 0; i < 6; ++i) {
    const tstring name = L"part" + std::to_wstring(i) + L".png";
    AddPicture(CheckStreamLoadMgr(), name, kSide, kSide, std::vector<Rgba>(kSide * kSide, kWhite));
    line += L" " + name + (i == 0 ? L"" : L" 0 0");
  }
  using DecodeBudget::InUse;
  using DecodeBudget::Kind;
  // Room for four of the pictures, once each, beside what is held already.
  corvane_test::DecodeBudgetScope budget(Kind::media_total, InUse(Kind::media_total) + 4 * kPixels);
  CTextureMgr& textures = CTextureMgr::GetInstance();
  const uint64_t pooled = textures.GetPoolMemorySize();
  corvane_test::ConsoleLog log;
  EXPECT_EQ(Run(line), CommandResult::failure_error_handled);
  const std::string logged = log.Take();
  EXPECT_NE(logged.find("decoded media would take"), std::string::npos) << logged;
  EXPECT_NE(logged.find("(sysMaxMediaTotalMB): textureCreate '/Images/six' (6 pictures"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("could not fetch"), std::string::npos) << logged;
  EXPECT_EQ(textures.GetPoolMemorySize(), pooled) << "no picture was decoded for it";
  EXPECT_FALSE(CoreHelper::SysVars().customTextures.getCurVal().contains(L"/Images/six"));

  corvane_test::DecodeBudgetScope room(Kind::media_total, InUse(Kind::media_total) + 10 * kPixels);
  EXPECT_EQ(Run(L"textureCreate three part0.png part1.png 0 0 part2.png 0 0"), CommandResult::success);
}

// A text object's mask cuts its glyphs as it cuts sprites: a glyph drawn through a mask covering the left half
// of a 96 x 96 target is the unmasked glyph left of x = 48 and nothing right of it.
TEST_F(EffectCommandsTest, MaskCutsGlyphs) {
  CCameraMgr::GetInstance().SetViewportSize({96, 96});
  CCameraMgr::GetInstance().RecalculateMatrices();
  AddPicture(CheckStreamLoadMgr(), L"half.png", 48, 96, std::vector<Rgba>(48 * 96, kWhite));
  const std::shared_ptr<NMask> mask = NMask::Create(L"half", L"half.png", L"");
  ASSERT_TRUE(mask);
  mask->ChangeStateInPlace().GetComponent<CTransform>().SetBoundsCentred({48, 96});
  const std::shared_ptr<Font> font =
      CFontMgr::GetInstance().GetResource(L"/test_data/NotoSansCJKjp-Regular.ttf", StreamLifetime::temporary);
  ASSERT_TRUE(font);
  CFaceBuffer face;
  face.setFont(font);
  face.setCharSize(64);
  face.setChar(L'名');
  face.setFillColor({255, 0, 0, 255});
  NState_Abstract state;
  state.AddComponent<CMask>();
  CTransform origin;
  const glm::mat4 matrix = CCameraMgr::GetInstance().GetWVPMatrix(origin, CameraRelationship::view2D) *
                           glm::translate(glm::mat4(1.0f), glm::vec3(16, 10, 0));

  corvane_check::OffscreenTarget target(96, 96);
  const auto draw = [&] {
    target.framebuffer->clearColour({0, 0, 0, 0});
    target.framebuffer->bind();
    face.Render(state, matrix, 1.0f);
    return target.read();
  };
  const Pixels whole = draw();
  state.GetComponent<CMask>().SetMaskObj(mask, 0);
  const Pixels cut = draw();
  int inked_left = 0;
  int inked_right = 0;
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) {
      if (whole.atFromTop(x, y).a == 0) continue;
      (x < 48 ? inked_left : inked_right)++;
      ASSERT_EQ(cut.atFromTop(x, y), x < 48 ? whole.atFromTop(x, y) : kClear) << x << "," << y;
    }
  EXPECT_GT(inked_left, 20);
  EXPECT_GT(inked_right, 20);
}

// Every command word of these handlers, with its variants, reaches its handler (none is declined).
TEST_F(EffectCommandsTest, CommandTableRows) {
  ASSERT_TRUE(PlaceSprite(L"mira"));
  corvane_test::ConsoleLog log;
  const struct {
    const wchar_t* line;
    CommandResult result;
  } rows[] = {
      {L"shaderEffect mira tint.frag", CommandResult::success},
      {L"shaderEffectAdd mira tint.frag", CommandResult::success},
      {L"shaderEffectAuto none", CommandResult::success},
      {L"mask frame corner.png 1 2 3", CommandResult::success},
      {L"mask0 frame corner.png 1 2 3", CommandResult::success},
      {L"applyMask mira frame", CommandResult::success},
      {L"applyMask2 mira frame", CommandResult::success},
      {L"applyMask mira nothing", CommandResult::failure_error_handled},
      {L"autoApplyMask false", CommandResult::success},
      {L"autoApplyMask2 true frame", CommandResult::success},
      {L"textureCreate single wide.png", CommandResult::success},
  };
  for (const auto& row : rows) EXPECT_EQ(Run(row.line), row.result) << NHelper::ws2s(row.line);
  const std::string logged = log.Take();
  EXPECT_EQ(logged.find("is not available"), std::string::npos) << logged;
  EXPECT_NE(logged.find("mask does not exist. name: 'nothing'"), std::string::npos) << logged;
}

}  // namespace
