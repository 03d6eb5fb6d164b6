// Checks of the sprite buffer's draw on the check program's GL context, with a world-view-projection set by the
// check: placement and size, sheet cut-outs, colour alpha, each blend mode, the image transition's cross-fade,
// one effect program and two chained ones; pixels read back exactly.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBufferImpl.h"
#include "81.Components/Container.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_SpriteImpl.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Texture2D.h"
#include "90.Utility/Math/Colour.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace sprite_checks;
using qor::CSpriteAnimationCtrl;

// An effect program of the check: the texture on unit 0 through a per-pixel formula.
class EffectProgram : public qor::NShader_SpriteImpl {
 public:
  explicit EffectProgram(const std::string& formula) {
    const std::string fragment = R"(precision mediump float;
uniform sampler2D tex;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
  vec4 t = texture(tex, v_texCoords.xy);
  FragColor = )" + formula + R"( * v_colour;
}
)";
    buildOrAbort(getVertexShaderSource(), fragment, "check effect program");
    initBaseUniforms();
    setUniform(uniformLocation("tex"), 0);
  }
  void bindTexture(const qor::GL::Texture2D& texture) override { texture.bind(0); }
};

class SpriteBufferTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    // Pixelated textures: every texel lands whole.
    qor::CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
    // Top row red, green; bottom row blue, white.
    AddPicture(CheckStreamLoadMgr(), L"quad.png", 2, 2, {kRed, kGreen, kBlue, kWhite});
    state.AddComponent<CSpriteAnimationCtrl>();
    state.AddComponent<qor::CMask>();
    quad = qor::CBufferMgr::GetInstance().GetSpriteBufferImpl(1, 1);
  }
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }
  CSpriteAnimationCtrl& Ctrl() { return state.GetComponent<CSpriteAnimationCtrl>(); }
  // Draws the state's image with its top-left corner at (x, y) and the size w x h (target pixels).
  Pixels Draw(int x, int y, int w, int h, const CoreMath::Colour& colour = {},
              const std::vector<qor::NShader_SpriteImpl*>& programs = {}, const Rgba& clear = kNone) {
    qor::GL::Framebuffer& target = PrepareTarget(clear);
    const glm::mat4 m = PixelSpace(kWidth, kHeight) *
                        glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(x), static_cast<float>(y), 0)) *
                        glm::scale(glm::mat4(1.0f), glm::vec3(static_cast<float>(w), static_cast<float>(h), 1));
    quad->Render(state, m, colour, programs);
    return corvane_check::ReadPixels(target);
  }

  qor::CComponentContainer state;
  std::shared_ptr<qor::CSpriteBufferImpl> quad;
};

// The picture's four pixels, upright, placed and stretched by the matrix.
TEST_F(SpriteBufferTest, PlacementAndSize) {
  ASSERT_TRUE(Ctrl().loadTextureFromFile(L"quad.png"));
  const Rgba picture[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
  struct Case {
    int x, y, w, h;
  };
  for (const Case& c : {Case{0, 0, 2, 2}, Case{3, 1, 2, 2}, Case{2, 0, 4, 6}, Case{6, 4, 2, 2}}) {
    const Pixels pixels = Draw(c.x, c.y, c.w, c.h);
    ExpectRect(
        pixels, c.x, c.y, c.x + c.w, c.y + c.h, [&](int dx, int dy) { return picture[dy * 2 / c.h][dx * 2 / c.w]; },
        kNone, "at " + std::to_string(c.x) + "," + std::to_string(c.y) + " size " + std::to_string(c.w));
  }
}

// A sheet cell (offset (0.5, 0), size (0.5, 1)) shows only the right column with the built-in program, and an
// effect program works on that cell too, not on the whole sheet.
TEST_F(SpriteBufferTest, SheetCellAndOneEffectProgram) {
  ASSERT_TRUE(Ctrl().loadTextureFromFile(L"quad.png"));
  Ctrl().SetTexture(Ctrl().GetTexture(), {0.5f, 0, 0.5f, 1});
  const auto right_column = [](int, int dy) { return dy == 0 ? kGreen : kWhite; };
  const Pixels cell = Draw(0, 0, 2, 2);
  ExpectRect(cell, 0, 0, 2, 2, right_column, kNone, "cell");

  EffectProgram plain("t");
  const Pixels effect = Draw(0, 0, 2, 2, {}, {&plain});
  ExpectRect(effect, 0, 0, 2, 2, right_column, kNone, "effect");
}

// The most recently stacked program works on the raw picture; the first stacked one draws its output.
TEST_F(SpriteBufferTest, ChainedEffectProgramsRunLastStackedFirst) {
  ASSERT_TRUE(Ctrl().loadTextureFromFile(L"quad.png"));
  EffectProgram no_green("vec4(t.r, 0.0, t.b, t.a)");
  EffectProgram invert("vec4(1.0 - t.rgb, t.a)");
  const Pixels pixels = Draw(2, 2, 2, 2, {}, {&no_green, &invert});
  // Inverted, then without green.
  const Rgba expected[2][2] = {{{0, 0, 255, 255}, {255, 0, 255, 255}}, {{255, 0, 0, 255}, {0, 0, 0, 255}}};
  ExpectRect(
      pixels, 2, 2, 4, 4, [&](int dx, int dy) { return expected[dy][dx]; }, kNone, "chain");
  // The render manager's target is bound again for the next draws.
  GLint bound = 0;
  glGetIntegerv(0x8CA6 /* GL_DRAW_FRAMEBUFFER_BINDING */, &bound);
  EXPECT_EQ(static_cast<qor::GL::Id>(bound), qor::CRenderMgr::GetInstance().GetFrameBuffer()->id());
}

// Colour alpha and the four blend modes over a coloured background.
TEST_F(SpriteBufferTest, ColourAlphaAndBlendModes) {
  struct Case {
    const char* label;
    Rgba texel;
    float alpha;
    BlendMode blend;
    Rgba clear;
    Rgba expected;
  };
  const Case cases[] = {
      {"alpha half", kWhite, 128, BlendAlpha, kNone, {128, 128, 128, 128}},
      {"alpha 0 draws nothing", kWhite, 0, BlendNone, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"add", {100, 50, 0, 255}, 255, BlendAdd, {20, 30, 40, 255}, {120, 80, 40, 255}},
      {"multiply", {255, 0, 255, 255}, 255, BlendMultiply, {200, 100, 50, 255}, {200, 0, 50, 255}},
      {"none", {10, 20, 30, 40}, 255, BlendNone, {200, 100, 50, 255}, {10, 20, 30, 40}},
      {"alpha over", {255, 0, 0, 255}, 255, BlendAlpha, {0, 0, 255, 255}, kRed},
  };
  int n = 0;
  for (const Case& c : cases) {
    const tstring name = L"texel" + std::to_wstring(n++) + L".png";
    AddPicture(CheckStreamLoadMgr(), name, 1, 1, {c.texel});
    CSpriteAnimationCtrl& ctrl = state.AddComponent<CSpriteAnimationCtrl>();
    ASSERT_TRUE(ctrl.loadTextureFromFile(name)) << c.label;
    ctrl.GetData().blendMode = c.blend;
    const Pixels pixels = Draw(1, 1, 2, 2, {255, 255, 255, c.alpha}, {}, c.clear);
    ExpectRect(
        pixels, 1, 1, 3, 3, [&](int, int) { return c.expected; }, c.clear, c.label);
  }
}

// Halfway through an image transition from red to blue the two are cross-faded; at its end blue is drawn.
TEST_F(SpriteBufferTest, ImageTransitionCrossFade) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  AddPicture(CheckStreamLoadMgr(), L"red.png", 1, 1, {kRed});
  AddPicture(CheckStreamLoadMgr(), L"blue.png", 1, 1, {kBlue});
  ASSERT_TRUE(Ctrl().loadTextureFromFile(L"red.png"));
  ASSERT_TRUE(Ctrl().StartImageTransition(L"blue.png", L"", 200, false));
  auto& time = static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance());
  EXPECT_EQ(Draw(0, 0, 1, 1).atFromTop(0, 0), kRed);
  time.SetDeltaUpdateMs(100);
  Ctrl().Update();
  EXPECT_EQ(Draw(0, 0, 1, 1).atFromTop(0, 0), (Rgba{85, 0, 170, 255}));
  Ctrl().Update();
  EXPECT_EQ(Draw(0, 0, 1, 1).atFromTop(0, 0), kBlue);
}

// A finished animation draws the last frame it showed, whatever frame its loop would have gone to next.
TEST_F(SpriteBufferTest, FinishedAnimationDrawsItsLastFrame) {
  AddPicture(CheckStreamLoadMgr(), L"red.png", 1, 1, {kRed});
  AddPicture(CheckStreamLoadMgr(), L"green.png", 1, 1, {kGreen});
  AddPicture(CheckStreamLoadMgr(), L"blue.png", 1, 1, {kBlue});
  struct Case {
    const char* label;
    std::vector<tstring> head;  // loop type and repeat argument
    int updates;                // until the animation has finished
    Rgba last;
  };
  const Case cases[] = {
      {"repeat x2", {L"1", L"x2"}, 6, kBlue},
      {"back and forth x2", {L"2", L"x2"}, 9, kRed},
      {"once", {L"0"}, 3, kBlue},
  };
  static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(100);
  for (const Case& c : cases) {
    std::vector<tstring> tokens = c.head;
    for (const wchar_t* file : {L"red.png", L"100", L"green.png", L"100", L"blue.png", L"100"}) tokens.push_back(file);
    qor::CoreHelper::SysVars().animationRes.getCurValToModify().el[L"rgb"] = qor::SysVars::AnimRes{0, tokens};
    CSpriteAnimationCtrl& ctrl = state.AddComponent<CSpriteAnimationCtrl>();
    ASSERT_TRUE(ctrl.loadTextureFromFile(L"rgb")) << c.label;
    for (int i = 0; i < c.updates; ++i) ctrl.Update();
    ASSERT_TRUE(ctrl.IsFinished()) << c.label;
    EXPECT_EQ(Draw(0, 0, 1, 1).atFromTop(0, 0), c.last) << c.label;
    ctrl.Update();  // and it stays there
    EXPECT_EQ(Draw(0, 0, 1, 1).atFromTop(0, 0), c.last) << c.label;
  }
}

// Grey pictures draw grey; grey with alpha keeps its alpha.
TEST_F(SpriteBufferTest, GreyPicturesDrawGrey) {
  struct Case {
    const char* label;
    int channels;
    std::vector<uint8_t> texel;
    Rgba clear;
    Rgba expected;
  };
  const Case cases[] = {
      {"grey", 1, {100}, kNone, {100, 100, 100, 255}},
      {"grey, opaque", 2, {200, 255}, kBlue, {200, 200, 200, 255}},
      {"grey, invisible", 2, {200, 0}, kBlue, kBlue},
  };
  int n = 0;
  for (const Case& c : cases) {
    const tstring name = L"grey" + std::to_wstring(n++) + L".png";
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Images/" + name, texture_checks::Png(1, 1, c.channels, c.texel));
    CSpriteAnimationCtrl& ctrl = state.AddComponent<CSpriteAnimationCtrl>();
    ASSERT_TRUE(ctrl.loadTextureFromFile(name)) << c.label;
    const Pixels pixels = Draw(1, 1, 2, 2, {}, {}, c.clear);
    ExpectRect(
        pixels, 1, 1, 3, 3, [&](int, int) { return c.expected; }, c.clear, c.label);
  }
}

// A smoothly scaled picture's opaque edge fades into the background without a dark fringe: the colour under its
// invisible texels (black, as most exporters leave it) never reaches the screen.
TEST_F(SpriteBufferTest, ScaledEdgesShowNoColourOfInvisibleTexels) {
  AddPicture(CheckStreamLoadMgr(), L"edge.png", 2, 1, {kRed, kNone});
  ASSERT_TRUE(Ctrl().loadTextureFromFile(L"edge.png"));
  Ctrl().GetData().texture_smooth = true;
  const Pixels pixels = Draw(0, 0, kWidth, 1, {}, {}, kWhite);
  int blended = 0;
  for (int x = 0; x < kWidth; ++x) {
    const Rgba p = pixels.atFromTop(x, 0);
    // Red over white at any coverage: full red, green and blue alike.
    EXPECT_GE(p.r, 254) << "at " << x;
    EXPECT_NEAR(p.g, p.b, 1) << "at " << x;
    if (p.g > 1 && p.g < 254) ++blended;
  }
  EXPECT_GT(blended, 0);  // the edge is filtered, not cut
}

// Without its sprite controller or mask the state draws nothing and reports it.
TEST_F(SpriteBufferTest, MissingComponentsDrawNothing) {
  qor::CComponentContainer bare;
  bare.AddComponent<CSpriteAnimationCtrl>();
  qor::GL::Framebuffer& target = PrepareTarget(kNone);
  quad->Render(bare, PixelSpace(kWidth, kHeight), {}, {});
  const Pixels pixels = corvane_check::ReadPixels(target);
  ExpectRect(
      pixels, 0, 0, 0, 0, [](int, int) { return kNone; }, kNone, "bare");
  bool reported = false;
  for (const std::string& message : _app.TakeMessages())
    reported = reported || message.find("state.HasComponent<CSpriteAnimationCtrl>() && state.HasComponent<CMask>()") !=
                               std::string::npos;
  EXPECT_TRUE(reported);
}

}  // namespace
