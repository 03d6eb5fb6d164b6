// Checks of sprite batching on the check program's GL context, pixels read back exactly: the plain sprite
// program draws what the sprite program draws; the frame pass keeps the draw order across batched sprites, sprites
// with effect programs and other objects; runs break where the picture or the blend mode changes; sprites of one
// picture keep their own filters; colour alpha,
// transparent texels and alpha-0 sprites inside a run; a run of one picture is one draw and equals the sprites
// drawn one by one; the lighter programs and unblended drawing of pictures that allow them draw the same pixels, and
// the frame checking mode reports a frame they would draw otherwise; opaque runs drawn last sprite first behind the
// stencil give the same pixels and depths (overlaps, translucent sprites between, depth states, many runs, other
// targets), and the checking mode reports one that does not; runs drawn behind their sprites' opaque interiors give
// the same pixels as the plain run, and the interior a picture holds is found at its upload; quads wholly outside the
// clip volume are left out, and the runs on either side of them join, with the same pixels.
#include "81.Components/Buffers/SpriteBuffer/SpriteBatch.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBufferImpl.h"
#include "81.Components/Buffers/SquareColouredBuffer/SquareColouredBufferImpl.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Node.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteAnimationImpl.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_SpriteImpl.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/GL/Image.h"
#include "90.Utility/GL/Texture2D.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

namespace {

using namespace sprite_checks;
using corvane_check::Pixels;
using corvane_check::Rgba;
using qor::NSprite;
using qor::NStateGetMethod;

constexpr int kW = 16;  // the frame of these checks
constexpr int kH = 4;
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kMaroon{100, 0, 0, 255};
constexpr Rgba kNavy{0, 0, 100, 255};

// Every pixel of `got` equals `want`'s (the first five that differ are named).
void ExpectSamePixels(const Pixels& got, const Pixels& want, int width, int height) {
  int differing = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (!(got.at(x, y) == want.at(x, y)) && differing++ < 5)
        ADD_FAILURE() << "at " << x << "," << y << ": " << got.at(x, y) << " against " << want.at(x, y);
  EXPECT_EQ(differing, 0);
}

// An effect program: the picture on unit 0 with its colours inverted.
class InvertProgram : public qor::NShader_SpriteImpl {
 public:
  InvertProgram() {
    buildOrAbort(getVertexShaderSource(), R"(precision mediump float;
uniform sampler2D tex;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
  vec4 t = texture(tex, v_texCoords.xy);
  FragColor = vec4(1.0 - t.rgb, t.a) * v_colour;
}
)",
                 "check invert program");
    initBaseUniforms();
    setUniform(uniformLocation("tex"), 0);
  }
  void bindTexture(const qor::GL::Texture2D& texture) override { texture.bind(0); }
};

// An effect that never ends, drawing through the invert program.
class InvertEffect : public qor::NShader {
 public:
  InvertEffect() : NShader(L"invert") { m_shaderfile = std::make_shared<InvertProgram>(); }
  bool Update(float) override { return false; }
};

struct sSquare : qor::NState_Abstract {
  sSquare() {
    AddComponent<qor::CRenderable>();
    AddComponent<qor::CTransform>();
  }
};

// An object that is not a sprite: a white square over its bounds.
class NWhiteSquare : public qor::StateObj<sSquare> {
 public:
  explicit NWhiteSquare(const tstring& name) : StateObj<sSquare>(qor::NType::cg, name) {}
  void Render() override {
    static qor::CSquareColouredImpl square;
    qor::CTransform& t = ChangeStateInPlace().GetComponent<qor::CTransform>();
    const CoreMath::Vector3 b = t.GetBounds();
    square.Draw(qor::CCameraMgr::GetInstance().GetWVPMatrix(t, qor::CameraRelationship::none) *
                    glm::scale(glm::mat4(1.0f), glm::vec3(b.x, b.y, 1)),
                {255, 255, 255, 255});
  }
};

class SpriteBatchTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::SysVars& vars = qor::CoreHelper::SysVars();
    vars.imageDefaultQuality.getCurValToModify() = 0;
    vars.use_depth_test.PushNewVal(false);
    vars.clear.PushNewVal({0, 0, 0, 255});
    qor::CCameraMgr::GetInstance().SetViewportSize({kW, kH});
    qor::CCameraMgr::GetInstance().RecalculateMatrices();
    ASSERT_TRUE(Render().Init(kW, kH));
    for (const auto& [name, colour] : {std::pair{L"maroon.png", kMaroon},
                                       {L"navy.png", kNavy},
                                       {L"white.png", kWhite},
                                       {L"green.png", kGreen},
                                       {L"red.png", kRed},
                                       {L"blue.png", kBlue}})
      sprite_checks::AddPicture(CheckStreamLoadMgr(), name, 4, 4, std::vector<Rgba>(16, colour));
  }
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }
  static qor::CRenderMgr& Render() { return qor::CRenderMgr::GetInstance(); }
  static void Attach(const std::shared_ptr<qor::NObj>& obj) {
    ASSERT_TRUE(qor::CoreHelper::Entities()
                    .pRoot->ChangeAbstractState(NStateGetMethod::PUSH)
                    .GetComponent<qor::CNode>()
                    .AddChild(obj));
  }
  // A cg sprite of the picture with its top-left corner at (x, y) on layer r, and its blend mode.
  static std::shared_ptr<NSprite> Add(const tstring& image, float x, float y, float r,
                                      const BlendMode& blend = BlendAlpha) {
    auto sprite = NSprite::Create(qor::NType::cg, L"s" + std::to_wstring(static_cast<int>(r)), image);
    EXPECT_TRUE(sprite) << "picture";
    if (!sprite) return nullptr;
    sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<qor::CTransform>().setQorPositionXYR({x, y, r});
    sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<qor::CSpriteAnimationCtrl>().GetData().blendMode = blend;
    Attach(sprite);
    return sprite;
  }
  static uint32_t Draws() { return Render().GetSpriteBatch().GetDrawCalls(); }
  static Pixels Frame() {
    EXPECT_TRUE(Render().Render());
    EXPECT_FALSE(Render().IsSpriteBatchOpen());
    EXPECT_TRUE(Render().GetSpriteBatch().IsEmpty());
    return corvane_check::ReadPixels(*Render().GetFrameBuffer());
  }
  // Scale, a quarter turn, mirroring, a sheet cell and a tint, by the sprite's number.
  static void Vary(NSprite& sprite, int i) {
    qor::sSprite& state = sprite.ChangeState(NStateGetMethod::PUSH);
    qor::CTransform& t = state.GetComponent<qor::CTransform>();
    if (i % 4 == 1) t.SetScale({200, 150, 100});
    if (i % 4 == 2) t.SetRotation({0, 0, 90});
    qor::CSpriteAnimationCtrl& ctrl = state.GetComponent<qor::CSpriteAnimationCtrl>();
    if (i % 3 == 1) ctrl.GetData().invertedHor = true;
    if (i % 5 == 2) ctrl.GetData().invertedVer = true;
    if (i % 2 == 1) ctrl.SetTexture(ctrl.GetTexture(), {0.5f, 0, 0.5f, 1});
    state.GetComponent<qor::CColour>().SetColour(
        {255, 200, static_cast<float>(100 + i * 5), static_cast<float>(255 - i * 8)});
  }
  // A 48 x 32 frame and "sheet.png", a 4 x 4 picture of sixteen colours, some of them translucent.
  static void UseSheetFrame() {
    ASSERT_TRUE(Render().Init(kSheetW, kSheetH));
    qor::CCameraMgr::GetInstance().SetViewportSize({kSheetW, kSheetH});
    qor::CCameraMgr::GetInstance().RecalculateMatrices();
    std::vector<Rgba> sheet;
    for (int i = 0; i < 16; ++i)
      sheet.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 8), static_cast<uint8_t>(i * 5),
                       static_cast<uint8_t>(i % 3 == 0 ? 255 : 60 + i * 10)});
    sprite_checks::AddPicture(CheckStreamLoadMgr(), L"sheet.png", 4, 4, sheet);
  }
  // Draws the frame's sprites again one at a time, in the frame's order, and expects the pixels of `batched`.
  static void ExpectSpritesDrawnOneByOneGive(const Pixels& batched) {
    qor::GL::Framebuffer& target = *Render().GetFrameBuffer();
    target.clearColour({0, 0, 0, 1});
    target.bind();
    qor::GL::SetDepthTest(false);
    for (qor::NObj* obj : Render().GetRenderObjs()) obj->DoRender();
    const Pixels single = corvane_check::ReadPixels(target);
    ExpectSamePixels(batched, single, kSheetW, kSheetH);
  }
  static constexpr int kSheetW = 48;
  static constexpr int kSheetH = 32;
  // "opaque.png", a 4 x 4 picture of sixteen opaque colours.
  static void AddOpaqueSheet() {
    std::vector<Rgba> sheet;
    for (int i = 0; i < 16; ++i)
      sheet.push_back(
          {static_cast<uint8_t>(255 - i * 16), static_cast<uint8_t>(i * 9), static_cast<uint8_t>(i * 15), 255});
    sprite_checks::AddPicture(CheckStreamLoadMgr(), L"opaque.png", 4, 4, sheet);
  }
  // A cg sprite named by `number` of the picture at (x, y) on layer r.
  static std::shared_ptr<NSprite> AddNumbered(int number, const tstring& image, float x, float y, float r) {
    auto sprite = NSprite::Create(qor::NType::cg, L"n" + std::to_wstring(number), image);
    EXPECT_TRUE(sprite) << "picture";
    if (!sprite) return nullptr;
    sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<qor::CTransform>().setQorPositionXYR({x, y, r});
    Attach(sprite);
    return sprite;
  }
  // As Vary, with an opaque tint.
  static void VaryOpaque(NSprite& sprite, int i) {
    Vary(sprite, i);
    sprite.ChangeState(NStateGetMethod::PUSH)
        .GetComponent<qor::CColour>()
        .SetColour({static_cast<float>(255 - i * 9), 200, static_cast<float>(100 + i * 5), 255});
  }
  static void RemoveNumbered() {
    qor::CoreHelper::Entities()
        .pRoot->ChangeAbstractState(NStateGetMethod::PUSH)
        .GetComponent<qor::CNode>()
        .RemoveChildrenIf([](const std::shared_ptr<qor::NObj>& obj) { return obj->GetName().rfind(L"n", 0) == 0; });
  }
  // An opaque 16 x 16 picture of many colours.
  static std::shared_ptr<qor::Texture> OpaquePicture() {
    qor::GL::Image image;
    image.format = qor::GL::PixelFormat::RGBA8;
    image.size = {16, 16};
    for (int i = 0; i < 256; ++i)
      image.bytes.insert(image.bytes.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - (i * 5) % 256),
                                             static_cast<uint8_t>((i * 7) % 256), 255});
    auto picture = std::make_shared<qor::Texture>();
    picture->loadFromData(std::move(image));
    return picture;
  }
  static uint32_t LastFirstDraws() { return Render().GetSpriteBatch().GetLastFirstDraws(); }
  // Expects the top row of the frame, one colour per pixel column.
  static void ExpectRow(const Pixels& pixels, const std::vector<Rgba>& row, const std::string& label) {
    for (int x = 0; x < kW; ++x) EXPECT_EQ(pixels.atFromTop(x, 1), row[static_cast<size_t>(x)]) << label << " x " << x;
  }
};

// The plain program draws exactly what the sprite program draws without a transition or a mask: every texel
// alpha, a picture smooth or pixelated, stretched between texels, tinted, under each blend mode.
TEST_F(SpriteBatchTest, PlainProgramDrawsWhatTheSpriteProgramDraws) {
  qor::GL::Image image;
  image.format = qor::GL::PixelFormat::RGBA8;
  image.size = {16, 16};
  for (int i = 0; i < 256; ++i)
    image.bytes.insert(image.bytes.end(), {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i),
                                           static_cast<uint8_t>(i * 11), static_cast<uint8_t>(i)});
  auto picture = std::make_shared<qor::Texture>();
  picture->loadFromData(std::move(image));
  const auto sprite_program = std::static_pointer_cast<qor::NShader_SpriteAnimationImpl>(
      qor::CShaderMgr::GetInstance().loadShader(L"vn_NShader_SpriteAnimationImpl"));
  ASSERT_TRUE(sprite_program);
  const std::shared_ptr<qor::CSpriteBufferImpl> quad = qor::CBufferMgr::GetInstance().GetSpriteBufferImpl(1, 1);
  qor::CSpriteBatch batch;
  corvane_check::OffscreenTarget target(40, 24);
  const glm::mat4 matrix = sprite_checks::PixelSpace(40, 24) *
                           glm::translate(glm::mat4(1.0f), glm::vec3(1.5f, 0.25f, 0)) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(37, 23, 1));
  const auto draw = [&](bool plain, const glm::vec4& colour) {
    target.framebuffer->clearColour({0.1f, 0.3f, 0.5f, 0.8f});
    target.framebuffer->bind();
    qor::GL::SetDepthTest(false);
    const std::shared_ptr<qor::GL::Texture2D> gl = picture->getTextureToRender();
    if (plain) {
      batch.Add(gl, picture->isSmooth(), matrix, colour, glm::mat3(1.0f));
      batch.Flush();
    } else {
      sprite_program->setUseAlphaMask(0);
      sprite_program->bindAlphaTransitionTexture(nullptr);
      gl->bind(qor::NShader_SpriteAnimationImpl::kFirstUnit);
      gl->bind(qor::NShader_SpriteAnimationImpl::kNextUnit);
      sprite_program->setTextureMatrixFirst(glm::mat3(1.0f));
      sprite_program->setTextureMatrixNext(glm::mat3(1.0f));
      sprite_program->setTimePassedFraction(0);
      sprite_program->setColour(colour);
      sprite_program->setTransformationProjectionMatrix(matrix);
      quad->Draw(*sprite_program);
    }
    return target.read();
  };
  for (const bool smooth : {false, true}) {
    picture->setSmooth(smooth);
    for (const glm::vec4& colour : {glm::vec4(1.0f), glm::vec4(200, 120, 60, 150) / 255.0f})
      for (const BlendMode& blend : {BlendAlpha, BlendAdd, BlendMultiply, BlendNone}) {
        qor::CRenderMgr::SetBlendMode(blend);
        const Pixels expected = draw(false, colour);
        const Pixels plain = draw(true, colour);
        int differing = 0;
        for (int y = 0; y < 24; ++y)
          for (int x = 0; x < 40; ++x)
            if (!(plain.at(x, y) == expected.at(x, y)) && differing++ < 3)
              ADD_FAILURE() << "smooth " << smooth << " alpha " << colour.a << " at " << x << "," << y << ": "
                            << plain.at(x, y) << " against " << expected.at(x, y);
        EXPECT_EQ(differing, 0);
      }
  }
  qor::CRenderMgr::SetBlendMode(BlendAlpha);
  EXPECT_EQ(batch.GetDrawCalls(), 16u);
}

// A picture that none of the general program's samples would drop (every alpha at least 3) draws by the program
// without the drop; an opaque one under alpha blending (or none) with colours of alpha 1 draws without blending. Each
// draws exactly what the general program draws over a varied frame: smooth or pixelated, stretched between texels,
// tinted, translucent, under each blend mode; a picture with an alpha of 2 takes no shortcut.
TEST_F(SpriteBatchTest, ShortcutsDrawWhatTheGeneralProgramDraws) {
  struct Case {
    const char* name;
    int least_alpha;
  };
  const Case cases[] = {{"opaque", 255}, {"never dropped", 3}, {"alpha 2", 2}};
  const auto make_picture = [](int least_alpha, int seed) {
    qor::GL::Image image;
    image.format = qor::GL::PixelFormat::RGBA8;
    image.size = {16, 16};
    for (int i = 0; i < 256; ++i) {
      const int a = least_alpha + (i * seed) % (256 - least_alpha);
      image.bytes.insert(image.bytes.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - (i * seed) % 256),
                                             static_cast<uint8_t>((i * 7) % 256), static_cast<uint8_t>(a)});
    }
    auto picture = std::make_shared<qor::Texture>();
    picture->loadFromData(std::move(image));
    return picture;
  };
  // The frame under the sprite: every colour and alpha apart, drawn without blending.
  const std::shared_ptr<qor::Texture> under = make_picture(0, 13);
  qor::CSpriteBatch batch;
  corvane_check::OffscreenTarget target(40, 24);
  const glm::mat4 matrix = sprite_checks::PixelSpace(40, 24) *
                           glm::translate(glm::mat4(1.0f), glm::vec3(1.5f, 0.25f, 0)) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(37, 23, 1));
  const glm::mat4 whole = sprite_checks::PixelSpace(40, 24) * glm::scale(glm::mat4(1.0f), glm::vec3(40, 24, 1));
  const auto draw = [&](qor::Texture& picture, bool shortcuts, const glm::vec4& colour, const BlendMode& blend) {
    target.framebuffer->clearColour({0.1f, 0.3f, 0.5f, 0.8f});
    target.framebuffer->bind();
    qor::GL::SetDepthTest(false);
    qor::CSpriteBatch::take_shortcuts = false;
    qor::CRenderMgr::SetBlendMode(BlendNone);
    batch.Add(under->getTextureToRender(), false, whole, glm::vec4(1.0f), glm::mat3(1.0f));
    batch.Flush();
    qor::CRenderMgr::SetBlendMode(blend);
    qor::CSpriteBatch::take_shortcuts = shortcuts;
    batch.Add(picture.getTextureToRender(), picture.isSmooth(), matrix, colour, glm::mat3(1.0f));
    batch.Flush();
    qor::CSpriteBatch::take_shortcuts = true;
    return target.read();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<qor::Texture> picture = make_picture(c.least_alpha, 5);
    for (const bool smooth : {false, true}) {
      picture->setSmooth(smooth);
      for (const glm::vec4& colour :
           {glm::vec4(1.0f), glm::vec4(200, 120, 60, 255) / 255.0f, glm::vec4(200, 120, 60, 150) / 255.0f})
        for (const BlendMode& blend : {BlendAlpha, BlendAdd, BlendMultiply, BlendNone}) {
          const Pixels expected = draw(*picture, false, colour, blend);
          batch.TakeShortcutDraws();
          const Pixels drawn = draw(*picture, true, colour, blend);
          // The frame under the sprite is drawn plainly; the sprite takes a shortcut unless its picture drops.
          EXPECT_EQ(batch.TakeShortcutDraws(), c.least_alpha >= 3 ? 1u : 0u) << "alpha " << colour.a;
          int differing = 0;
          for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
              if (!(drawn.at(x, y) == expected.at(x, y)) && differing++ < 3)
                ADD_FAILURE() << "smooth " << smooth << " alpha " << colour.a << " at " << x << "," << y << ": "
                              << drawn.at(x, y) << " against " << expected.at(x, y);
          EXPECT_EQ(differing, 0);
        }
    }
  }
  qor::CRenderMgr::SetBlendMode(BlendAlpha);
}

// An opaque picture drawn into (a target) or uploaded with a row left out is no longer known to be opaque; one
// changed behind the GL layer's back is, and the frame checking mode reports the frame its shortcut drew, with the
// sprite drawn there.
TEST_F(SpriteBatchTest, CheckingModeReportsAShortcutThatChangesTheFrame) {
  qor::GL::Image image;
  image.format = qor::GL::PixelFormat::RGBA8;
  image.size = {4, 4};
  image.bytes.assign(64, 255);
  qor::GL::Texture2D drawn_into;
  drawn_into.setStorage(1, qor::GL::PixelFormat::RGBA8, {4, 4});
  EXPECT_FALSE(drawn_into.leastAlpha());
  ASSERT_TRUE(drawn_into.setImageRows(image, 0, 2));
  EXPECT_FALSE(drawn_into.leastAlpha()) << "rows 2 and 3 missing";
  ASSERT_TRUE(drawn_into.setImageRows(image, 2, 2));
  EXPECT_EQ(drawn_into.leastAlpha(), std::optional<uint8_t>(255));
  qor::GL::Framebuffer framebuffer(qor::GL::Viewport{{0, 0}, {4, 4}});
  framebuffer.attachColourTexture(drawn_into, 0);
  EXPECT_FALSE(drawn_into.leastAlpha());
  qor::GL::Texture2D gap;
  gap.setStorage(1, qor::GL::PixelFormat::RGBA8, {4, 4});
  ASSERT_TRUE(gap.setImageRows(image, 1, 3));
  ASSERT_TRUE(gap.setImageRows(image, 0, 1));
  EXPECT_FALSE(gap.leastAlpha()) << "rows after a gap";

  std::vector<std::string> reports;
  const bool was_checking = qor::CRenderMgr::check_unchanged_frames;
  const std::function<void(const std::string&)> was_report = qor::CRenderMgr::report_frame_difference;
  qor::CRenderMgr::check_unchanged_frames = true;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  Add(L"red.png", 0, 0, 1);
  const auto sprite = Add(L"white.png", 4, 0, 2);
  ASSERT_TRUE(sprite);
  ExpectRow(Frame(),
            {kRed, kRed, kRed, kRed, kWhite, kWhite, kWhite, kWhite, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack,
             kBlack, kBlack},
            "opaque");
  EXPECT_EQ(reports, std::vector<std::string>{});
  // The picture turns half transparent without a call of the GL layer: drawn without blending it stays white.
  const std::shared_ptr<qor::Texture>& texture =
      sprite->GetState().GetComponent<qor::CSpriteAnimationCtrl>().GetTexture();
  ASSERT_TRUE(texture && texture->getTextureToRender());
  const std::vector<uint8_t> faded(64, 128);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, texture->getTextureToRender()->id());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, faded.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  Frame();
  qor::CRenderMgr::check_unchanged_frames = was_checking;
  qor::CRenderMgr::report_frame_difference = was_report;
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("frame check: frame ", 0), 0u) << reports[0];
  EXPECT_NE(reports[0].find("drew sprites by a lighter program or without blending, but drawn plainly it differs"),
            std::string::npos)
      << reports[0];
  EXPECT_NE(reports[0].find("'s2'"), std::string::npos) << reports[0];
}

// Plain sprites before and after a sprite with an effect program and an object that is not a sprite keep the draw
// order of their layers.
TEST_F(SpriteBatchTest, OrderAcrossBatchedAndSeparatelyDrawnObjects) {
  Add(L"red.png", 0, 0, 1);
  const auto inverted = Add(L"green.png", 2, 0, 2);
  ASSERT_TRUE(inverted);
  ASSERT_TRUE(inverted->ChangeState(NStateGetMethod::PUSH)
                  .GetComponent<qor::CShaderCtrl>()
                  .SetShader(std::make_shared<InvertEffect>()));
  Add(L"blue.png", 4, 0, 3);
  auto square = std::make_shared<NWhiteSquare>(L"square");
  square->ChangeState(NStateGetMethod::PUSH).GetComponent<qor::CTransform>().SetBounds({4, 4, 0});
  square->ChangeState(NStateGetMethod::PUSH).GetComponent<qor::CTransform>().setQorPositionXYR({6, 0, 4});
  Attach(square);
  Add(L"red.png", 8, 0, 5);
  Add(L"red.png", 12, 0, 6);

  const uint32_t before = Draws();
  const Rgba magenta{255, 0, 255, 255};
  ExpectRow(
      Frame(),
      {kRed, kRed, magenta, magenta, kBlue, kBlue, kWhite, kWhite, kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed},
      "order");
  // red | (effect) | blue | (square) | red red
  EXPECT_EQ(Draws() - before, 3u);
}

// A run breaks where the picture or the blend mode changes; sprites of one picture and mode share a draw.
TEST_F(SpriteBatchTest, RunsBreakAtPictureAndBlendModeChanges) {
  Add(L"maroon.png", 0, 0, 1);
  Add(L"maroon.png", 2, 0, 2);
  Add(L"navy.png", 4, 0, 3);
  Add(L"navy.png", 6, 0, 4, BlendAdd);
  Add(L"navy.png", 8, 0, 5, BlendAdd);
  Add(L"maroon.png", 10, 0, 6);

  const uint32_t before = Draws();
  const Rgba navy_twice{0, 0, 200, 255};
  ExpectRow(Frame(),
            {kMaroon, kMaroon, kMaroon, kMaroon, kNavy, kNavy, navy_twice, navy_twice, navy_twice, navy_twice, kMaroon,
             kMaroon, kMaroon, kMaroon, kBlack, kBlack},
            "runs");
  EXPECT_EQ(Draws() - before, 4u);
  // The run's end brings the default blend mode back: a square drawn now blends normally.
  qor::CSquareColouredImpl square;
  const Pixels after = [&] {
    Render().BindForRendering();
    square.Draw(sprite_checks::PixelSpace(kW, kH) * glm::translate(glm::mat4(1.0f), glm::vec3(12, 0, 0)) *
                    glm::scale(glm::mat4(1.0f), glm::vec3(2, 4, 1)),
                {255, 255, 255, 128});
    return corvane_check::ReadPixels(*Render().GetFrameBuffer());
  }();
  // Half white over maroon: 128 + 100 x 127 / 255 red, not the 228 of adding.
  EXPECT_EQ(after.atFromTop(12, 1), (Rgba{178, 128, 128, 255}));
}

// Two sprites of one picture, one smooth and one pixelated, each keep their own filter in the same frame.
TEST_F(SpriteBatchTest, EachSpriteFiltersASharedPictureItsOwnWay) {
  sprite_checks::AddPicture(CheckStreamLoadMgr(), L"halves.png", 2, 1, {kRed, kBlue});
  const std::shared_ptr<NSprite> smooth = Add(L"halves.png", 4, 0, 1);
  const std::shared_ptr<NSprite> pixelated = Add(L"halves.png", 4, 2, 2);
  ASSERT_TRUE(smooth && pixelated);
  for (const auto& [sprite, quality] : {std::pair{smooth, true}, {pixelated, false}}) {
    qor::sSprite& state = sprite->ChangeState(NStateGetMethod::PUSH);
    state.GetComponent<qor::CTransform>().SetScale({400, 100, 100});
    state.GetComponent<qor::CSpriteAnimationCtrl>().GetData().texture_smooth = quality;
  }
  const Pixels pixels = Frame();
  auto count = [&](int row, auto test) {
    int n = 0;
    for (int x = 0; x < kW; ++x) n += test(pixels.atFromTop(x, row)) ? 1 : 0;
    return n;
  };
  const auto mixed = [](const Rgba& p) { return p.r > 0 && p.b > 0; };
  EXPECT_GT(count(0, mixed), 0) << "the smooth sprite blends red into blue";
  EXPECT_EQ(count(2, mixed), 0) << "the pixelated sprite keeps its texels whole";
  EXPECT_EQ(count(2, [](const Rgba& p) { return p == kRed; }), 4);
  EXPECT_EQ(count(2, [](const Rgba& p) { return p == kBlue; }), 4);
}

// Colour alpha blends in draw order inside a run, an alpha-0 sprite draws nothing and leaves the run whole, and
// texels of alpha 2 or less are dropped (alpha 3 is drawn).
TEST_F(SpriteBatchTest, AlphaInsideARun) {
  sprite_checks::AddPicture(CheckStreamLoadMgr(), L"wall.png", kW, kH, std::vector<Rgba>(kW * kH, kRed));
  std::vector<Rgba> holes;
  for (int y = 0; y < 4; ++y)
    for (const uint8_t a : {uint8_t{0}, uint8_t{2}, uint8_t{3}, uint8_t{255}}) holes.push_back({255, 255, 255, a});
  sprite_checks::AddPicture(CheckStreamLoadMgr(), L"holes.png", 4, 4, holes);

  Add(L"wall.png", 0, 0, 0);
  const auto half = [](const std::shared_ptr<NSprite>& sprite, float alpha) {
    sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<qor::CColour>().SetColour({255, 255, 255, alpha});
  };
  half(Add(L"white.png", 0, 0, 1), 128);
  half(Add(L"white.png", 2, 0, 2), 128);
  half(Add(L"white.png", 4, 0, 3), 0);
  half(Add(L"white.png", 6, 0, 4), 128);
  Add(L"holes.png", 12, 0, 5, BlendNone);

  const uint32_t before = Draws();
  const Rgba once{255, 128, 128, 255};
  const Rgba twice{255, 192, 192, 255};
  ExpectRow(Frame(),
            {once, once, twice, twice, once, once, once, once, once, once, kRed, kRed, kRed, kRed,
             Rgba{255, 255, 255, 3}, kWhite},
            "alpha");
  // wall | white x4 (the alpha-0 one included) | holes
  EXPECT_EQ(Draws() - before, 3u);
}

// Sprites of one picture (placed, scaled, turned, mirrored, cut from a sheet, tinted) make one draw, and the frame
// equals the same sprites drawn one at a time.
TEST_F(SpriteBatchTest, OneDrawEqualsSpritesDrawnOneByOne) {
  ASSERT_NO_FATAL_FAILURE(UseSheetFrame());
  for (int i = 0; i < 24; ++i) {
    const auto sprite = Add(L"sheet.png", static_cast<float>((i * 7) % 40), static_cast<float>((i * 5) % 26),
                            static_cast<float>(i + 1));
    ASSERT_TRUE(sprite);
    Vary(*sprite, i);
  }
  const uint32_t before = Draws();
  const Pixels batched = Frame();
  EXPECT_EQ(Draws() - before, 1u);

  ExpectSpritesDrawnOneByOneGive(batched);
  EXPECT_EQ(Draws() - before, 25u);
}

// Many sprites (more than the draw pass looks ahead), their pictures interleaved, one with an effect program among
// them, translucent ones over each other: each run is one draw and the frame equals the sprites drawn one at a time
// in the frame's order.
TEST_F(SpriteBatchTest, ManyInterleavedSpritesDrawAsOneByOne) {
  ASSERT_NO_FATAL_FAILURE(UseSheetFrame());
  // Pictures by number: runs of the sheet broken by single navy sprites every seventh, the effect at 12.
  for (int i = 0; i < 30; ++i) {
    const auto sprite = Add(i % 7 == 3 ? L"navy.png" : L"sheet.png", static_cast<float>((i * 7) % 40),
                            static_cast<float>((i * 5) % 26), static_cast<float>(i + 1));
    ASSERT_TRUE(sprite);
    Vary(*sprite, i);
    if (i == 12) {
      ASSERT_TRUE(sprite->ChangeState(NStateGetMethod::PUSH)
                      .GetComponent<qor::CShaderCtrl>()
                      .SetShader(std::make_shared<InvertEffect>()));
    }
  }
  const uint32_t before = Draws();
  const Pixels batched = Frame();
  // Sheet runs 0-2, 4-9, 11, 13-16, 18-23, 25-29 and the navy ones at 3, 10, 17, 24 (the effect draws on its own).
  EXPECT_EQ(Draws() - before, 10u);

  ExpectSpritesDrawnOneByOneGive(batched);
}

// Opaque runs whose sprites overlap (placed, scaled, turned, mirrored, cut from a sheet, tinted) are drawn last
// sprite first, and the frame equals the sprites drawn one at a time: sprites on one layer or on many (the depth
// test off), and runs with translucent sprites of another picture between them.
TEST_F(SpriteBatchTest, OpaqueRunsDrawnLastFirstEqualSpritesDrawnOneByOne) {
  struct Case {
    const char* name;
    bool one_layer;  // with the depth test on; else a layer each, the depth test off
    bool translucent_between;
    uint32_t draws;
    uint32_t last_first;
  };
  const Case cases[] = {{"one layer, depth test", true, false, 1, 1},
                        {"layers", false, false, 1, 1},
                        {"translucent between", false, true, 7, 4}};
  ASSERT_NO_FATAL_FAILURE(UseSheetFrame());
  AddOpaqueSheet();
  Render().SetFrameStencil(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qor::CoreHelper::SysVars().use_depth_test.getCurValToModify() = c.one_layer;
    for (int i = 0; i < 24; ++i) {
      // Every sixth a navy sprite at half alpha: runs 0-4, 6-10, 12-16, 18-23 with three navy ones between.
      const bool navy = c.translucent_between && i % 6 == 5 && i < 18;
      const auto sprite = AddNumbered(i, navy ? L"navy.png" : L"opaque.png", static_cast<float>((i * 7) % 36),
                                      static_cast<float>((i * 5) % 22), c.one_layer ? 1.0f : static_cast<float>(i + 1));
      ASSERT_TRUE(sprite);
      VaryOpaque(*sprite, i);
      if (navy) sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<qor::CColour>().SetColour({255, 255, 255, 128});
    }
    const uint32_t before = Draws();
    const uint32_t last_first = LastFirstDraws();
    const Pixels batched = Frame();
    EXPECT_EQ(Draws() - before, c.draws);
    EXPECT_EQ(LastFirstDraws() - last_first, c.last_first);
    ExpectSpritesDrawnOneByOneGive(batched);
    EXPECT_EQ(LastFirstDraws() - last_first, c.last_first) << "one by one: nothing to reverse";
    RemoveNumbered();
  }
  qor::CoreHelper::SysVars().use_depth_test.getCurValToModify() = false;
}

// More runs in one frame than the stencil has marks (300 runs of two overlapping sprites, two pictures taking
// turns; the first run and the first after the marks ran out over pixels that no run between touches), over two
// frames: each run is drawn last sprite first and the frames equal the sprites drawn one at a time.
TEST_F(SpriteBatchTest, MoreOpaqueRunsThanStencilMarks) {
  ASSERT_NO_FATAL_FAILURE(UseSheetFrame());
  AddOpaqueSheet();
  Render().SetFrameStencil(true);
  sprite_checks::AddPicture(CheckStreamLoadMgr(), L"opaque2.png", 2, 2, {kRed, kGreen, kBlue, kWhite});
  for (int i = 0; i < 600; ++i) {
    const int run = i / 2;
    // Runs 0 and 255 (the first after the marks ran out) in the top-left corner, which no run between touches.
    const bool corner = run % 255 == 0;
    const int x = (corner ? 0 : 8 + (run * 7) % 30) + i % 2 * 2;
    const int y = (corner ? 0 : (run * 3) % 26) + i % 2;
    const auto sprite = AddNumbered(i, run % 2 == 0 ? L"opaque.png" : L"opaque2.png", static_cast<float>(x),
                                    static_cast<float>(y), static_cast<float>(i + 1));
    ASSERT_TRUE(sprite);
    VaryOpaque(*sprite, i % 28);
  }
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    const uint32_t last_first = LastFirstDraws();
    const Pixels batched = Frame();
    EXPECT_EQ(LastFirstDraws() - last_first, 300u);
    ExpectSpritesDrawnOneByOneGive(batched);
  }
}

// An opaque run drawn last sprite first under each depth state leaves the colours and the depths that drawing it in
// order leaves: over a nearer square (which hides part of the run), a square at the run's own depth (where less or
// equal passes and less does not) and the cleared depth. The depths are shown by a square drawn after the run
// where the depth equals the run's. A run at one depth takes the shortcut when equal depths pass alike (or the
// test is off); a run that is tilted (its depth changes across each sprite) only when the test is off.
TEST_F(SpriteBatchTest, LastFirstRunsKeepColoursAndDepths) {
  struct Case {
    const char* name;
    bool test;
    GLenum function;
    bool writes;
    bool tilted;
    bool last_first;
  };
  const Case cases[] = {
      {"less or equal", true, GL_LEQUAL, true, false, true},
      {"less or equal, tilted", true, GL_LEQUAL, true, true, false},
      {"less or equal, no writes", true, GL_LEQUAL, false, false, true},
      {"always", true, GL_ALWAYS, true, false, true},
      {"greater or equal", true, GL_GEQUAL, true, false, true},
      {"less", true, GL_LESS, true, false, false},
      {"less, no writes", true, GL_LESS, false, false, true},
      {"test off, tilted", false, GL_LEQUAL, true, true, true},
  };
  const std::shared_ptr<qor::Texture> picture = OpaquePicture();
  const std::shared_ptr<qor::Texture> square_picture = OpaquePicture();
  constexpr int kW2 = 40;
  constexpr int kH2 = 24;
  ASSERT_TRUE(Render().Init(kW2, kH2));
  Render().SetFrameStencil(true);
  qor::CSpriteBatch& batch = Render().GetSpriteBatch();
  qor::GL::Framebuffer& target = *Render().GetFrameBuffer();
  ASSERT_TRUE(target.hasStencil());
  // Pixels of the target, y down, at camera depth z (nearer for larger z; the run lies at 0).
  const auto at = [](float x, float y, float z, float w, float h) {
    return sprite_checks::PixelSpace(kW2, kH2) * glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)) *
           glm::scale(glm::mat4(1.0f), glm::vec3(w, h, 1));
  };
  const auto square = [&](qor::Texture& texture, const glm::mat4& matrix, const glm::vec4& colour) {
    batch.Add(texture.getTextureToRender(), false, matrix, colour, glm::mat3(1.0f));
    batch.Flush();
  };
  // The colours after the run, and after the square that shows where the depth is the run's.
  const auto draw = [&](const Case& c, bool shortcuts) {
    target.clearColour({0, 0, 0, 1});
    target.clearDepth();
    target.bind();
    qor::CRenderMgr::SetBlendMode(BlendAlpha);
    qor::GL::SetDepthTest(true);
    qor::GL::SetDepthWrite(true);
    glDepthFunc(GL_LEQUAL);
    qor::CSpriteBatch::take_shortcuts = false;
    square(*square_picture, at(0, 0, 0.5f, 12, kH2), glm::vec4(0.2f, 0.2f, 1, 1));
    square(*square_picture, at(12, 0, 0, 12, kH2), glm::vec4(0.5f, 1, 1, 1));
    qor::GL::SetDepthTest(c.test);
    qor::GL::SetDepthWrite(c.writes);
    glDepthFunc(c.function);
    qor::CSpriteBatch::take_shortcuts = shortcuts;
    for (int i = 0; i < 20; ++i) {
      glm::mat4 matrix = at(static_cast<float>((i * 7) % 30), static_cast<float>((i * 5) % 16), 0, 10, 8);
      if (c.tilted) matrix = matrix * glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(1, 0, 0));
      batch.Add(picture->getTextureToRender(), false, matrix,
                glm::vec4(static_cast<float>(255 - i * 9), 200, static_cast<float>(100 + i * 5), 255) / 255.0f,
                glm::mat3(1.0f));
    }
    batch.Flush();
    qor::CSpriteBatch::take_shortcuts = false;
    Pixels colours = corvane_check::ReadPixels(target);
    qor::GL::SetDepthTest(true);
    qor::GL::SetDepthWrite(false);
    glDepthFunc(GL_EQUAL);
    square(*square_picture, at(0, 0, 0, kW2, kH2), glm::vec4(1, 1, 0.2f, 1));
    std::pair<Pixels, Pixels> pixels{std::move(colours), corvane_check::ReadPixels(target)};
    qor::CSpriteBatch::take_shortcuts = true;
    qor::GL::SetDepthWrite(true);
    glDepthFunc(GL_LEQUAL);
    qor::GL::SetDepthTest(false);
    return pixels;
  };
  const auto differing = [](const Pixels& a, const Pixels& b, const char* what) {
    int n = 0;
    for (int y = 0; y < kH2; ++y)
      for (int x = 0; x < kW2; ++x)
        if (!(a.at(x, y) == b.at(x, y)) && n++ < 3)
          ADD_FAILURE() << what << " at " << x << "," << y << ": " << a.at(x, y) << " against " << b.at(x, y);
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plain = draw(c, false);
    const uint32_t last_first = LastFirstDraws();
    const auto drawn = draw(c, true);
    EXPECT_EQ(LastFirstDraws() - last_first, c.last_first ? 1u : 0u);
    EXPECT_EQ(differing(drawn.first, plain.first, "colour"), 0);
    EXPECT_EQ(differing(drawn.second, plain.second, "depth shown"), 0);
  }
  qor::CRenderMgr::SetBlendMode(BlendAlpha);
}

// Only the render manager's target is drawn into last sprite first: a target without a stencil, and one with a
// stencil that is not the batch's, get the run in order (the last sprite on top).
TEST_F(SpriteBatchTest, OnlyTheFrameTargetIsDrawnLastFirst) {
  const std::shared_ptr<qor::Texture> picture = OpaquePicture();
  qor::CSpriteBatch& batch = Render().GetSpriteBatch();
  corvane_check::OffscreenTarget plain(kW, kH);
  corvane_check::OffscreenTarget stencilled(kW, kH);
  qor::GL::Renderbuffer depth;
  depth.setStorage(qor::GL::DepthFormat::float32_stencil8, {kW, kH});
  stencilled.framebuffer->attachDepthRenderbuffer(depth);
  ASSERT_TRUE(stencilled.framebuffer->hasStencil());
  Render().SetFrameStencil(true);
  struct Case {
    const char* name;
    qor::GL::Framebuffer* target;
    uint32_t last_first;
  };
  const Case cases[] = {{"without a stencil", plain.framebuffer.get(), 0},
                        {"a stencil of its own", stencilled.framebuffer.get(), 0},
                        {"the frame", Render().GetFrameBuffer().get(), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.target->clearColour({0, 0, 0, 1});
    c.target->bind();
    qor::GL::SetDepthTest(false);
    qor::CRenderMgr::SetBlendMode(BlendAlpha);
    const uint32_t last_first = LastFirstDraws();
    // Two sprites over the same pixels, tinted red then blue.
    for (const glm::vec4& colour : {glm::vec4(1, 0, 0, 1), glm::vec4(0, 0, 1, 1)})
      batch.Add(picture->getTextureToRender(), false,
                sprite_checks::PixelSpace(kW, kH) * glm::scale(glm::mat4(1.0f), glm::vec3(kW, kH, 1)), colour,
                glm::mat3(1.0f));
    batch.Flush();
    EXPECT_EQ(LastFirstDraws() - last_first, c.last_first);
    const Pixels pixels = corvane_check::ReadPixels(*c.target);
    for (int x = 0; x < kW; ++x) {
      EXPECT_EQ(pixels.at(x, 1).r, 0) << "x " << x;
      EXPECT_GT(pixels.at(x, 1).b, 0) << "x " << x;
    }
  }
}

// The frame's depth buffer has no stencil until a frame has an opaque run that could be drawn last sprite first:
// the frame after it has one and draws the run so, and 120 frames in a row without such a run take it away again.
// Every frame equals the sprites drawn one at a time.
TEST_F(SpriteBatchTest, FrameTargetHasAStencilWhileOpaqueRunsAskForIt) {
  ASSERT_NO_FATAL_FAILURE(UseSheetFrame());
  AddOpaqueSheet();
  ASSERT_FALSE(Render().GetFrameBuffer()->hasStencil()) << "a new target";
  std::vector<std::shared_ptr<NSprite>> sprites;
  for (int i = 0; i < 6; ++i) {
    sprites.push_back(AddNumbered(i, L"opaque.png", static_cast<float>(i * 3), static_cast<float>(i), 1));
    ASSERT_TRUE(sprites.back());
    VaryOpaque(*sprites.back(), i);
  }
  const auto frame = [&](const char* label, bool stencil, uint32_t last_first) {
    SCOPED_TRACE(label);
    const uint32_t before = LastFirstDraws();
    const Pixels batched = Frame();
    EXPECT_EQ(Render().GetFrameBuffer()->hasStencil(), stencil);
    EXPECT_EQ(LastFirstDraws() - before, last_first);
    ExpectSpritesDrawnOneByOneGive(batched);
  };
  frame("asks", false, 0);
  frame("has it", true, 1);
  // Half transparent: no frame asks any more.
  for (const auto& sprite : sprites)
    sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<qor::CColour>().SetColour({255, 255, 255, 200});
  for (int i = 0; i < 119; ++i) Frame();
  frame("kept", true, 0);
  frame("taken away", false, 0);
  for (const auto& sprite : sprites)
    sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<qor::CColour>().SetColour({255, 255, 255, 255});
  frame("asks again", false, 0);
  frame("has it again", true, 1);
}

// The stencil's write mask changed behind the GL layer's back (no pixel keeps its first fragment): the frame
// checking mode reports the frame whose run was drawn last sprite first, with the sprites drawn there.
TEST_F(SpriteBatchTest, CheckingModeReportsALastFirstRunThatChangesTheFrame) {
  AddOpaqueSheet();
  Render().SetFrameStencil(true);
  std::vector<std::string> reports;
  const bool was_checking = qor::CRenderMgr::check_unchanged_frames;
  const std::function<void(const std::string&)> was_report = qor::CRenderMgr::report_frame_difference;
  qor::CRenderMgr::check_unchanged_frames = true;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  const auto under = AddNumbered(0, L"opaque.png", 0, 0, 1);
  const auto over = AddNumbered(1, L"opaque.png", 2, 0, 2);
  ASSERT_TRUE(under && over);
  under->ChangeState(NStateGetMethod::PUSH).GetComponent<qor::CColour>().SetColour({255, 0, 0, 255});
  over->ChangeState(NStateGetMethod::PUSH).GetComponent<qor::CColour>().SetColour({0, 0, 255, 255});
  const uint32_t last_first = LastFirstDraws();
  const Pixels frame = Frame();
  EXPECT_EQ(LastFirstDraws() - last_first, 1u);
  EXPECT_EQ(frame.atFromTop(3, 1).r, 0) << "the sprite drawn last is on top";
  EXPECT_EQ(reports, std::vector<std::string>{});
  glStencilMask(0);
  under->ChangeState(NStateGetMethod::PUSH).GetComponent<qor::CColour>().SetColour({255, 0, 1, 255});
  const Pixels broken = Frame();
  glStencilMask(0xFF);
  qor::CRenderMgr::check_unchanged_frames = was_checking;
  qor::CRenderMgr::report_frame_difference = was_report;
  EXPECT_NE(broken.atFromTop(3, 1), frame.atFromTop(3, 1)) << "the stencil kept the last frame's marks";
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("frame check: frame ", 0), 0u) << reports[0];
  EXPECT_NE(reports[0].find("drew sprites by a lighter program or without blending, but drawn plainly it differs"),
            std::string::npos)
      << reports[0];
  EXPECT_NE(reports[0].find("'n0', 'n1'"), std::string::npos) << reports[0];
}

// A picture of `size` texels, top row first: colours that change from texel to texel, and alpha by `alpha_at`.
template <class AlphaAt>
std::shared_ptr<qor::Texture> BorderedPicture(glm::ivec2 size, AlphaAt alpha_at, int seed) {
  qor::GL::Image image;
  image.format = qor::GL::PixelFormat::RGBA8;
  image.size = size;
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x)
      image.bytes.insert(image.bytes.end(),
                         {static_cast<uint8_t>(x * 7 + y * seed), static_cast<uint8_t>(255 - y * 5 - x),
                          static_cast<uint8_t>((x * y + seed) % 256), static_cast<uint8_t>(alpha_at(x, y))});
  auto picture = std::make_shared<qor::Texture>();
  picture->loadFromData(std::move(image));
  return picture;
}

// The opaque interior a picture holds is the largest rectangle of alpha 255, found as its rows come up in bands;
// it is unknown while rows are missing and once rows given again may have cut it.
TEST_F(SpriteBatchTest, PictureKnowsItsOpaqueInterior) {
  using Rect = qor::GL::TexelRect;
  struct Case {
    const char* name;
    std::vector<const char*> rows;  // '#' opaque, '+' translucent, '.' transparent; row 0 first
    std::optional<Rect> interior;
  };
  const Case cases[] = {
      {"all opaque", {"####", "####", "####"}, Rect{0, 0, 4, 3}},
      {"none opaque", {"++++", "+..+"}, std::nullopt},
      {"soft border", {"++++++", "+####+", "+####+", "++++++"}, Rect{1, 1, 5, 3}},
      {"L shape", {"##....", "##....", "######", "######"}, Rect{0, 2, 6, 4}},
      {"tall beats wide", {"#..##", "#..##", "#..##", "#####"}, Rect{3, 0, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qor::GL::Image image;
    image.format = qor::GL::PixelFormat::RGBA8;
    image.size = {static_cast<int>(std::string(c.rows[0]).size()), static_cast<int>(c.rows.size())};
    for (const char* row : c.rows)
      for (const char* t = row; *t; ++t)
        image.bytes.insert(image.bytes.end(), {10, 20, 30, static_cast<uint8_t>(*t == '#' ? 255 : *t == '+' ? 99 : 0)});
    qor::GL::Texture2D texture;
    texture.setStorage(1, qor::GL::PixelFormat::RGBA8, image.size);
    ASSERT_TRUE(texture.setImageRows(image, 0, 1));
    EXPECT_FALSE(texture.opaqueInterior()) << "rows missing";
    ASSERT_TRUE(texture.setImageRows(image, 1, image.size.y - 1));
    const std::optional<Rect> found = texture.opaqueInterior();
    ASSERT_EQ(found.has_value(), c.interior.has_value());
    if (!found) continue;
    EXPECT_EQ(std::vector<int>({found->x0, found->y0, found->x1, found->y1}),
              std::vector<int>({c.interior->x0, c.interior->y0, c.interior->x1, c.interior->y1}));
    // The first row again, now transparent.
    qor::GL::Image cleared = image;
    for (std::size_t i = 3; i < cleared.bytes.size(); i += 4) cleared.bytes[i] = 0;
    ASSERT_TRUE(texture.setImageRows(cleared, 0, 1));
    EXPECT_FALSE(texture.opaqueInterior()) << "a row given again";
  }
  qor::GL::Image rgb;
  rgb.format = qor::GL::PixelFormat::RGB8;
  rgb.size = {3, 2};
  rgb.alignment = 1;
  rgb.bytes.assign(18, 40);
  qor::GL::Texture2D texture;
  texture.setStorage(1, qor::GL::PixelFormat::RGB8, rgb.size);
  ASSERT_TRUE(texture.setImage(rgb));
  ASSERT_TRUE(texture.opaqueInterior());
  EXPECT_EQ(texture.opaqueInterior()->area(), 6) << "without alpha every texel is opaque";
  // A grey page that comes up in bands, a band given again among them (as a glyph page does): every row.
  qor::GL::Image grey;
  grey.format = qor::GL::PixelFormat::R8;
  grey.size = {7, 5};
  grey.alignment = 1;
  grey.bytes.assign(35, 0);
  qor::GL::Texture2D page;
  page.setStorage(1, qor::GL::PixelFormat::R8, grey.size);
  for (const auto& [first, count] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{0, 2}, std::pair{3, 2}})
    ASSERT_TRUE(page.setImageRows(grey, first, count));
  ASSERT_TRUE(page.opaqueInterior());
  EXPECT_EQ(std::vector<int>({page.opaqueInterior()->x0, page.opaqueInterior()->y0, page.opaqueInterior()->x1,
                              page.opaqueInterior()->y1}),
            std::vector<int>({0, 0, 7, 5}));
}

// Runs of pictures with an opaque interior, over a frame of many colours: drawn behind the interiors of their later
// sprites where the interiors surely sample opaque, they give exactly the pixels of the plain run; where that is
// not sure (a faded colour, additive blending, a sprite smaller than its picture, a depth test that equal depths do
// not pass alike), or where the run covers its frame too few times over to be worth it, the run is drawn as it was.
TEST_F(SpriteBatchTest, RunsBehindOpaqueInteriorsDrawWhatThePlainRunDraws) {
  constexpr int kFw = 160;
  constexpr int kFh = 112;
  const auto soft = [](int x, int y) {
    const int edge = std::min(std::min(x, y), std::min(63 - x, 63 - y));
    return std::min(255, edge * 50);  // opaque from 6 texels in
  };
  const auto transparent_border = [](int x, int y) { return x < 5 || y < 3 || x > 59 || y > 61 ? 0 : 255; };
  const auto half_border = [](int x, int y) { return x < 4 || y < 4 || x > 59 || y > 59 ? 128 : 255; };
  // Two frames side by side, each with its own border (a picture keeps one interior: here the left frame's).
  const auto sheet = [&](int x, int y) { return half_border(x % 64, y); };
  const std::shared_ptr<qor::Texture> pictures[] = {
      BorderedPicture({64, 64}, soft, 3), BorderedPicture({64, 64}, transparent_border, 5),
      BorderedPicture({64, 64}, half_border, 7), BorderedPicture({128, 64}, sheet, 11)};
  const std::shared_ptr<qor::Texture> under = BorderedPicture(
      {kFw, kFh}, [](int x, int y) { return x * y % 256; }, 1);
  struct Case {
    const char* name;
    int picture;
    bool smooth;
    float scale;
    float degrees;
    glm::vec4 colour;
    const BlendMode* blend;
    int count;
    GLenum depth;  // GL_NONE: the depth test off
    bool behind;
  };
  const glm::vec4 white(1.0f);
  const glm::vec4 tint(0.8f, 0.5f, 0.9f, 1.0f);
  const glm::vec4 faded(1.0f, 1.0f, 1.0f, 0.6f);
  const Case cases[] = {
      {"soft edge, pixelated", 0, false, 1, 0, white, &BlendAlpha, 80, GL_NONE, true},
      {"soft edge, smooth", 0, true, 1, 0, white, &BlendAlpha, 80, GL_NONE, true},
      {"transparent border", 1, false, 1, 0, tint, &BlendAlpha, 80, GL_NONE, true},
      {"translucent border, smooth", 2, true, 1, 0, tint, &BlendAlpha, 80, GL_NONE, true},
      {"no blending", 2, false, 1, 0, white, &BlendNone, 80, GL_NONE, true},
      {"faded", 2, false, 1, 0, faded, &BlendAlpha, 80, GL_NONE, false},
      {"additive", 2, true, 1, 0, white, &BlendAdd, 80, GL_NONE, false},
      {"turned", 0, true, 1, 30, tint, &BlendAlpha, 80, GL_NONE, true},
      {"turned, pixelated", 2, false, 1.25f, 75, white, &BlendAlpha, 80, GL_NONE, true},
      {"enlarged", 2, true, 1.7f, 0, white, &BlendAlpha, 80, GL_NONE, true},
      {"enlarged, pixelated", 1, false, 1.5f, 10, white, &BlendAlpha, 80, GL_NONE, true},
      {"shrunk", 2, true, 0.75f, 0, white, &BlendAlpha, 80, GL_NONE, false},
      {"sheet frame", 3, true, 1, 0, tint, &BlendAlpha, 80, GL_NONE, true},
      {"many parts", 2, true, 1, 0, tint, &BlendAlpha, 600, GL_NONE, true},
      {"too few over the frame", 2, true, 1, 0, tint, &BlendAlpha, 40, GL_NONE, false},
      {"depth test, less or equal", 2, true, 1, 0, white, &BlendAlpha, 80, GL_LEQUAL, true},
      {"depth test, less", 2, true, 1, 0, white, &BlendAlpha, 80, GL_LESS, false},
  };
  ASSERT_TRUE(Render().Init(kFw, kFh));
  Render().SetFrameStencil(true);
  qor::CSpriteBatch& batch = Render().GetSpriteBatch();
  qor::GL::Framebuffer& target = *Render().GetFrameBuffer();
  const glm::mat4 whole = sprite_checks::PixelSpace(kFw, kFh) * glm::scale(glm::mat4(1.0f), glm::vec3(kFw, kFh, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<qor::Texture>& picture = pictures[c.picture];
    const bool sheet_frame = picture->getTextureToRender()->size().x == 128;
    glm::mat3 frame(1.0f);
    // The sheet's left frame, whose interior is the first of the two equal ones.
    if (sheet_frame) frame[0][0] = 0.5f;
    const auto draw = [&](bool shortcuts) {
      target.clearColour({0, 0, 0, 1});
      target.clearDepth();
      target.bind();
      qor::GL::SetDepthTest(false);
      qor::CSpriteBatch::take_shortcuts = false;
      qor::CRenderMgr::SetBlendMode(BlendNone);
      batch.Add(under->getTextureToRender(), false, whole, white, glm::mat3(1.0f));
      batch.Flush();
      qor::CSpriteBatch::take_shortcuts = shortcuts;
      qor::CRenderMgr::SetBlendMode(*c.blend);
      if (c.depth != GL_NONE) {
        qor::GL::SetDepthTest(true);
        glDepthFunc(c.depth);
      }
      for (int i = 0; i < c.count; ++i) {
        const float x = 2.25f + static_cast<float>((i * 13) % 90) + static_cast<float>(i % 3) * 0.375f;
        const float y = 1.5f + static_cast<float>((i * 7) % 45) + static_cast<float>(i % 4) * 0.3f;
        const glm::mat4 matrix = sprite_checks::PixelSpace(kFw, kFh) *
                                 glm::translate(glm::mat4(1.0f), glm::vec3(x + 32, y + 32, 0)) *
                                 glm::rotate(glm::mat4(1.0f), glm::radians(c.degrees), glm::vec3(0, 0, 1)) *
                                 glm::scale(glm::mat4(1.0f), glm::vec3(64 * c.scale, 64 * c.scale, 1)) *
                                 glm::translate(glm::mat4(1.0f), glm::vec3(-0.5f, -0.5f, 0));
        batch.Add(picture->getTextureToRender(), c.smooth, matrix, c.colour, frame);
      }
      batch.Flush();
      qor::CSpriteBatch::take_shortcuts = true;
      qor::GL::SetDepthTest(false);
      glDepthFunc(GL_LESS);
      return corvane_check::ReadPixels(target);
    };
    const Pixels plain = draw(false);
    const uint32_t before = batch.GetBehindInteriorRuns();
    batch.TakeStencilAsked();
    const Pixels drawn = draw(true);
    EXPECT_EQ(batch.GetBehindInteriorRuns() - before, c.behind ? 1u : 0u);
    // A run that covers the frame less than 16 times over does not give the frame a stencil.
    const bool sparse = static_cast<float>(c.count) * 64 * 64 * c.scale * c.scale < 16.0f * kFw * kFh;
    if (c.behind || sparse) {
      EXPECT_EQ(batch.TakeStencilAsked(), c.behind);
    }
    int differing = 0;
    for (int y = 0; y < kFh; ++y)
      for (int x = 0; x < kFw; ++x)
        if (!(drawn.at(x, y) == plain.at(x, y)) && differing++ < 3)
          ADD_FAILURE() << "at " << x << "," << y << ": " << drawn.at(x, y) << " against " << plain.at(x, y);
    EXPECT_EQ(differing, 0);
  }
  qor::CRenderMgr::SetBlendMode(BlendAlpha);
}

// Sprites of a bordered picture drawn by the frame pass behind their interiors, moved from frame to frame: the
// frame checking mode finds every frame equal to its plain drawing.
TEST_F(SpriteBatchTest, CheckingModeIsSilentOverRunsBehindInteriors) {
  ASSERT_NO_FATAL_FAILURE(UseSheetFrame());
  Render().SetFrameStencil(true);
  std::vector<Rgba> bordered;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool edge = x < 5 || y < 5 || x > 34 || y > 34;
      bordered.push_back({static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 10), 90,
                          static_cast<uint8_t>(edge ? 40 + x + y : 255)});
    }
  sprite_checks::AddPicture(CheckStreamLoadMgr(), L"bordered.png", 40, 40, bordered);
  std::vector<std::string> reports;
  const bool was_checking = qor::CRenderMgr::check_unchanged_frames;
  const std::function<void(const std::string&)> was_report = qor::CRenderMgr::report_frame_difference;
  qor::CRenderMgr::check_unchanged_frames = true;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  std::vector<std::shared_ptr<NSprite>> sprites;
  for (int i = 0; i < 24; ++i) {
    sprites.push_back(AddNumbered(i, L"bordered.png", 0, 0, static_cast<float>(i + 1)));
    ASSERT_TRUE(sprites.back());
  }
  const uint32_t before = Render().GetSpriteBatch().GetBehindInteriorRuns();
  for (int frame = 0; frame < 3; ++frame) {
    for (int i = 0; i < 24; ++i)
      sprites[static_cast<size_t>(i)]
          ->ChangeState(NStateGetMethod::PUSH)
          .GetComponent<qor::CTransform>()
          .setQorPositionXYR({static_cast<float>((i * 5 + frame * 3) % 20 - 8),
                              static_cast<float>((i * 3 + frame) % 10 - 6), static_cast<float>(i + 1)});
    Frame();
  }
  qor::CRenderMgr::check_unchanged_frames = was_checking;
  qor::CRenderMgr::report_frame_difference = was_report;
  EXPECT_GE(Render().GetSpriteBatch().GetBehindInteriorRuns() - before, 3u);
  EXPECT_EQ(reports, std::vector<std::string>{});
  RemoveNumbered();
}

}  // namespace

// A quad whose four corners all lie beyond one side of the clip volume is left out: beyond each side, by a fraction of
// a pixel or far, turned, and behind the eye (w below 0). One that crosses the target, touches an edge from outside,
// or turns across a corner is drawn, and so is one whose matrix holds no number. The runs of one picture on either
// side of a left-out quad of another join into one draw, and the frame equals the one drawn with every quad.
TEST_F(SpriteBatchTest, QuadsWhollyOutsideTheClipVolumeAreLeftOut) {
  const auto make_picture = [](int seed) {
    qor::GL::Image image;
    image.format = qor::GL::PixelFormat::RGBA8;
    image.size = {8, 8};
    for (int i = 0; i < 64; ++i)
      image.bytes.insert(image.bytes.end(),
                         {static_cast<uint8_t>(i * seed), static_cast<uint8_t>(255 - i * 3),
                          static_cast<uint8_t>((i * 7) % 256), static_cast<uint8_t>((i * 29) % 256)});
    auto picture = std::make_shared<qor::Texture>();
    picture->loadFromData(std::move(image));
    picture->setSmooth(true);
    return picture;
  };
  const std::shared_ptr<qor::Texture> pictures[] = {make_picture(3), make_picture(11)};
  constexpr int kTargetW = 40;
  constexpr int kTargetH = 24;
  const glm::mat4 space = sprite_checks::PixelSpace(kTargetW, kTargetH);
  // A w x h quad with its top-left corner at (x, y), turned by `degrees` about its centre.
  const auto quad = [&](float x, float y, float w, float h, float degrees = 0) {
    return space * glm::translate(glm::mat4(1.0f), glm::vec3(x + w / 2, y + h / 2, 0)) *
           glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(0, 0, 1)) *
           glm::translate(glm::mat4(1.0f), glm::vec3(-w / 2, -h / 2, 0)) *
           glm::scale(glm::mat4(1.0f), glm::vec3(w, h, 1));
  };
  glm::mat4 behind_eye = quad(10, 8, 6, 6);
  behind_eye[3][3] = -1.0f;
  glm::mat4 no_number = quad(12, 4, 6, 6);
  no_number[2][0] = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    int picture;
    glm::mat4 matrix;
    bool left_out;
  };
  const Case cases[] = {
      {"inside", 0, quad(2, 2, 10, 8), false},
      {"right, by a quarter pixel", 1, quad(40.25f, 3, 6, 6), true},
      {"across the right edge", 0, quad(35, 5, 10, 8, 20), false},
      {"far left", 1, quad(-500, 5, 6, 6), true},
      {"above, turned", 1, quad(10, -9, 5, 5, 30), true},
      {"across the top", 0, quad(5, -3, 12, 8, 10), false},
      {"below, touching the edge", 1, quad(8, 24, 6, 6), false},
      {"left of the corner, turned", 1, quad(-6.5f, -6.5f, 5, 5, 45), true},
      {"turned across the corner", 0, quad(-4, -4, 9, 9, 45), false},
      {"behind the eye", 1, behind_eye, true},
      {"a matrix without a number", 1, no_number, false},
      {"far right, turned", 1, quad(900, 10, 6, 6, 70), true},
      {"over the others", 0, quad(6, 6, 30, 14, 5), false},
      {"below, by a hair", 1, quad(3, 24.01f, 30, 3), true},
      {"last, inside", 1, quad(20, 2, 8, 8), false},
  };
  qor::CSpriteBatch batch;
  corvane_check::OffscreenTarget target(kTargetW, kTargetH);
  qor::CRenderMgr::SetBlendMode(BlendAlpha);
  const auto draw = [&](bool shortcuts) {
    target.framebuffer->clearColour({0.1f, 0.3f, 0.5f, 0.8f});
    target.framebuffer->bind();
    qor::GL::SetDepthTest(false);
    qor::CSpriteBatch::take_shortcuts = shortcuts;
    for (const Case& c : cases) {
      const glm::vec4 colour(1.0f, 0.8f, 0.6f, 0.9f);
      batch.Add(pictures[c.picture]->getTextureToRender(), true, c.matrix, colour, glm::mat3(1.0f));
    }
    batch.Flush();
    qor::CSpriteBatch::take_shortcuts = true;
    return target.read();
  };
  // The draws when every quad is drawn: one for each change of picture; with those left out, one for each change
  // among the rest.
  const auto runs = [&](bool only_drawn) {
    uint32_t count = 0;
    int last = -1;
    for (const Case& c : cases) {
      if (only_drawn && c.left_out) continue;
      if (c.picture != last) ++count;
      last = c.picture;
    }
    return count;
  };
  const uint32_t draws_before = batch.GetDrawCalls();
  const Pixels expected = draw(false);
  EXPECT_EQ(batch.GetDrawCalls() - draws_before, runs(false));
  EXPECT_EQ(batch.GetQuadsLeftOut(), 0u);
  batch.TakeShortcutDraws();
  const uint32_t draws_plain = batch.GetDrawCalls();
  const Pixels drawn = draw(true);
  uint32_t left_out = 0;
  for (const Case& c : cases) left_out += c.left_out ? 1 : 0;
  EXPECT_EQ(batch.GetQuadsLeftOut(), left_out);
  EXPECT_GE(batch.TakeShortcutDraws(), left_out);
  EXPECT_EQ(batch.GetDrawCalls() - draws_plain, runs(true));
  EXPECT_LT(runs(true), runs(false));
  ExpectSamePixels(drawn, expected, kTargetW, kTargetH);
  // Each case alone: left out or not as it says.
  for (const Case& c : cases) {
    const uint32_t before = batch.GetQuadsLeftOut();
    batch.Add(pictures[c.picture]->getTextureToRender(), true, c.matrix, glm::vec4(1.0f), glm::mat3(1.0f));
    EXPECT_EQ(batch.GetQuadsLeftOut() - before, c.left_out ? 1u : 0u) << c.name;
    EXPECT_EQ(batch.IsEmpty(), c.left_out) << c.name;
    batch.Flush();
  }
}
