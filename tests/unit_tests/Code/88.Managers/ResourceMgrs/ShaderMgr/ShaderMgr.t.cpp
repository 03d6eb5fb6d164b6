// Checks of the shader manager and the sprite-quad programs on the check program's GL context: the registry,
// the version gate, and quads drawn with flips, cross-fades, glyph coverage and alpha masks, read back exactly.
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "81.Components/Buffers/SpriteBuffer/SpriteBufferImpl.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FlatShader.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Phong/NPhong.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteAnimationImpl.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_GlyphImpl.h"
#include "89.Misc/Helper.h"
#include "90.Utility/GL/DrawSignature.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/GL/Matrices.h"
#include "90.Utility/GL/Texture2D.h"
#include "Utilities/PixelReadback.h"

namespace {

using corvane_check::OffscreenTarget;
using corvane_check::Pixels;
using corvane_check::Rgba;

// The same opaque black the targets are cleared to, expected wherever a draw must leave no trace.
constexpr Rgba kClear{0, 0, 0, 255};

// Maps pixel positions, origin at the top left and y down, to clip space. For 4 x 4, the point (0,
// 0) is moved to (-2, -2) and the negative height turns it into (-1, 1), the top left corner; (4,
// 4) ends at (1, -1).
glm::mat4 PixelSpace(int w, int h) {
  const auto fw = static_cast<float>(w);
  const auto fh = static_cast<float>(h);
  return qor::GL::OrthographicProjection({fw, -fh}, -1.0f, 1.0f) *
         glm::translate(glm::mat4(1.0f), glm::vec3(-fw / 2, -fh / 2, 0));
}

// A texture of the picture given top row first (RGBA, or one grey channel).
std::shared_ptr<qor::GL::Texture2D> MakeTexture(int w, int h, std::vector<uint8_t> top_first, bool grey = false) {
  qor::GL::Image image;
  image.format = grey ? qor::GL::PixelFormat::R8 : qor::GL::PixelFormat::RGBA8;
  image.size = {w, h};
  image.bytes = std::move(top_first);
  // GL takes the first row of an image as the bottom one, so the rows given top first are turned
  // over before the upload.
  qor::GL::FlipRows(image);
  auto texture = std::make_shared<qor::GL::Texture2D>();
  // Without smoothing a texel keeps its exact colour when it is enlarged, which the exact
  // comparisons of the drawing tests need.
  texture->setStorage(1, image.format, {w, h}).setSmooth(false);
  texture->setImage(image);
  return texture;
}

class ShaderMgrTest : public testing::Test {
 protected:
  // A render manager applies alpha blending to the context when it is made.
  void SetUp() override {
    qor::CShaderMgr::CreateInstance();
    qor::CRenderMgr::CreateInstance();
    // With the depth test off, what a quad draws does not depend on the depth buffer.
    qor::GL::SetDepthTest(false);
  }
  // The managers go in the reverse order of their creation. The status check comes last, so it
  // also covers what their destruction does to the context.
  void TearDown() override {
    qor::CRenderMgr::DestroyInstance();
    qor::CShaderMgr::DestroyInstance();
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
  }
  static qor::CShaderMgr& Shaders() { return qor::CShaderMgr::GetInstance(); }
};

TEST_F(ShaderMgrTest, InitAcceptsTheGlesThreeContext) { EXPECT_TRUE(Shaders().Init()); }

// Every registry program builds on the software rasteriser; a second request hands out the same object.
TEST_F(ShaderMgrTest, RegistryProgramsBuildOnceEach) {
  for (const wchar_t* name :
       {L"vn_magnum_flat3d", L"vn_magnum_FlatGL3D_tex", L"vn_NShader_SpriteAnimationImpl", L"vn_NShader_GlyphImpl"}) {
    const std::shared_ptr<qor::GL::ShaderProgram> program = Shaders().loadShader(name);
    ASSERT_TRUE(program) << NHelper::ws2s(name);
    EXPECT_NE(program->id(), 0u);
    EXPECT_EQ(Shaders().loadShader(name), program);
  }
  // The casts check the concrete type behind each name; the drawing tests below cast the same way
  // and use the result without a check.
  EXPECT_TRUE(std::dynamic_pointer_cast<qor::NShader_GlyphImpl>(Shaders().loadShader(L"vn_NShader_GlyphImpl")));
  EXPECT_TRUE(std::dynamic_pointer_cast<qor::NShader_SpriteAnimationImpl>(
      Shaders().loadShader(L"vn_NShader_SpriteAnimationImpl")));
  EXPECT_FALSE(std::dynamic_pointer_cast<qor::FlatShader>(Shaders().loadShader(L"vn_magnum_flat3d"))->isTextured());
}

TEST_F(ShaderMgrTest, UnknownNamesGiveNoProgram) {
  // Near misses of real names: a trailing space, other case, nothing at all, and a name cut short.
  // The lookup takes exact names only.
  for (const wchar_t* name : {L"vn_NShader_GlyphImpl ", L"VN_NSHADER_GLYPHIMPL", L"", L"vn_magnum_flat"})
    EXPECT_FALSE(Shaders().loadShader(name)) << NHelper::ws2s(name);
}

// A light that moves or changes colour changes what the next frame draws, so it must change the frame's draw
// signature like any other uniform; setting the same values again must not.
TEST_F(ShaderMgrTest, PhongLightsSignTheFrame) {
  namespace DrawSignature = qor::GL::DrawSignature;
  // Two lights, matching the two-element arrays passed to the setters below.
  qor::Shaders::NPhong phong(0, 2);
  ASSERT_NE(phong.id(), 0u);
  const glm::vec3 positions[2] = {{0, 0, 1}, {1, 0, 1}};
  const glm::vec4 colours[2] = {{1, 1, 1, 1}, {1, 0, 0, 1}};
  // The first Take drops whatever was signed before, so the second returns the signature of these
  // setter calls alone. Both lights are set through the array setters with fixed values, then
  // light 1 again through the single setters, so a difference between two results comes from the
  // single setters.
  auto sign = [&](const glm::vec3& second_position, const glm::vec4& second_colour) {
    DrawSignature::Take();
    phong.setLightPositions(positions).setLightColors(colours);
    phong.setLightPosition(1, second_position).setLightColor(1, second_colour);
    return DrawSignature::Take();
  };
  const uint64_t base = sign(positions[1], colours[1]);
  EXPECT_EQ(sign(positions[1], colours[1]), base);
  EXPECT_NE(sign({1, 2, 1}, colours[1]), base) << "light moved";
  EXPECT_NE(sign(positions[1], {0, 1, 0, 1}), base) << "light colour";
}

// Adds a small picture with four different corners, so that any mirrored or swapped axis shows in
// the pixels read back.
class SpriteQuadTest : public ShaderMgrTest {
 protected:
  // Draws the 2 x 2 picture with the sprite program over a 4 x 4 target (scale 2) and reads it back.
  Pixels DrawSprite(const qor::CSpriteBufferImpl& quad, const qor::GL::Texture2D& first, const qor::GL::Texture2D& next,
                    float fraction) {
    // The manager hands out one shared program and uniforms keep their values between draws, so
    // each uniform these draws depend on is set again here, including the mask mode, which another
    // use may have left on.
    auto program = std::dynamic_pointer_cast<qor::NShader_SpriteAnimationImpl>(
        Shaders().loadShader(L"vn_NShader_SpriteAnimationImpl"));
    OffscreenTarget target(4, 4);
    target.framebuffer->clearColour({0, 0, 0, 1});
    target.framebuffer->bind();
    first.bind(qor::NShader_SpriteAnimationImpl::kFirstUnit);
    next.bind(qor::NShader_SpriteAnimationImpl::kNextUnit);
    program->setUseAlphaMask(0);
    program->setTimePassedFraction(fraction);
    program->setColour(glm::vec4(1.0f));
    // The quads drawn here are 1 x 1, so the scale of 4 stretches them over the whole target: the
    // corner (1, 1) goes to pixel position (4, 4). Each texel of the 2 x 2 picture then covers 2 x
    // 2 pixels.
    program->setTransformationProjectionMatrix(PixelSpace(4, 4) * glm::scale(glm::mat4(1.0f), glm::vec3(4, 4, 1)));
    quad.Draw(*program);
    return target.read();
  }

  // Every channel is 0 or 255 and alpha is full, so sampling and blending leave the colours
  // unchanged and they can be compared exactly.
  const Rgba red{255, 0, 0, 255};
  const Rgba green{0, 255, 0, 255};
  const Rgba blue{0, 0, 255, 255};
  const Rgba white{255, 255, 255, 255};
  // Top row red, green; bottom row blue, white.
  std::shared_ptr<qor::GL::Texture2D> picture =
      MakeTexture(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
};

TEST_F(SpriteQuadTest, FlipsMirrorThePicture) {
  struct Case {
    bool flip_x, flip_y;
    Rgba top_left, top_right, bottom_left, bottom_right;
  };
  // Flipping x swaps the columns and flipping y the rows: red, green over blue, white becomes
  // green, red over white, blue with flip_x alone. With both, each corner takes the colour of the
  // one diagonally opposite.
  const Case cases[] = {
      {false, false, red, green, blue, white},
      {true, false, green, red, white, blue},
      {false, true, blue, white, red, green},
      {true, true, white, blue, green, red},
  };
  for (const Case& c : cases) {
    const qor::CSpriteBufferImpl quad(1, 1, c.flip_x, c.flip_y);
    const Pixels pixels = DrawSprite(quad, *picture, *picture, 0.0f);
    // Indexed by row, then column, from the top. Halving a pixel's position finds its quarter:
    // pixel (3, 1) gives expected[0][1], the top right.
    const Rgba expected[2][2] = {{c.top_left, c.top_right}, {c.bottom_left, c.bottom_right}};
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(pixels.atFromTop(x, y), expected[y / 2][x / 2])
            << "flips " << c.flip_x << c.flip_y << " at " << x << "," << y;
  }
}

// Fraction 0 shows the first picture, 1 the second.
TEST_F(SpriteQuadTest, CrossFadeEnds) {
  const auto solid_blue = MakeTexture(1, 1, {0, 0, 255, 255});
  const qor::CSpriteBufferImpl quad(1, 1, false, false);
  // The two pictures are single solid texels, so every pixel must have the same colour and the row
  // order of the read does not matter.
  for (const auto& [fraction, expected] : {std::pair{0.0f, red}, std::pair{1.0f, blue}}) {
    const auto solid_red = MakeTexture(1, 1, {255, 0, 0, 255});
    const Pixels pixels = DrawSprite(quad, *solid_red, *solid_blue, fraction);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(pixels.at(x, y), expected) << fraction;
  }
}

// Full coverage draws the glyph's colour; no coverage leaves the target as it was.
TEST_F(SpriteQuadTest, GlyphCoverage) {
  auto program = std::dynamic_pointer_cast<qor::NShader_GlyphImpl>(Shaders().loadShader(L"vn_NShader_GlyphImpl"));
  // One grey texel for each pixel of the 2 x 1 target: full coverage on the left, none on the
  // right.
  const auto coverage = MakeTexture(2, 1, {255, 0}, true);
  OffscreenTarget target(2, 1);
  target.framebuffer->clearColour({0, 0, 0, 1});
  target.framebuffer->bind();
  program->bindFontTexture(*coverage);
  program->setUseAlphaMask(0);
  program->setColour(glm::vec4(1, 0.5f, 0, 1));
  program->setTransformationProjectionMatrix(PixelSpace(2, 1) * glm::scale(glm::mat4(1.0f), glm::vec3(2, 1, 1)));
  const qor::CSpriteBufferImpl quad(1, 1, false, false);
  quad.Draw(*program);
  const Pixels pixels = target.read();
  // The green of 0.5 becomes 0.5 * 255 = 127.5, stored as 128. On the right the blending set up by
  // the render manager keeps the cleared colour.
  EXPECT_EQ(pixels.at(0, 0), (Rgba{255, 128, 0, 255}));
  EXPECT_EQ(pixels.at(1, 0), kClear);
}

// A mask over the left half: multiply keeps only the left half, inverse only the right.
TEST_F(SpriteQuadTest, AlphaMaskMultiplyAndInverse) {
  auto program = std::dynamic_pointer_cast<qor::NShader_SpriteAnimationImpl>(
      Shaders().loadShader(L"vn_NShader_SpriteAnimationImpl"));
  const auto opaque = MakeTexture(1, 1, {255, 255, 255, 255});
  // The mask is black but opaque. White pixels still show through it in mode 1, so its alpha does
  // the masking and its colour does not.
  const auto mask = MakeTexture(1, 1, {0, 0, 0, 255});
  for (const int mode : {1, 2}) {
    OffscreenTarget target(4, 4);
    target.framebuffer->clearColour({0, 0, 0, 1});
    target.framebuffer->bind();
    // The same picture on both units, so the cross-fade has no part in the result.
    opaque->bind(qor::NShader_SpriteAnimationImpl::kFirstUnit);
    opaque->bind(qor::NShader_SpriteAnimationImpl::kNextUnit);
    program->bindAlphaMaskTexture(*mask);
    program->setUseAlphaMask(mode);
    program->setMaskAlpha(1.0f);
    // The mask is 2 x 4 in a 4 x 4 target. The two matrices below are inverses of each other, so a
    // target position comes back unchanged in the mask's space and the mask lies over columns 0
    // and 1 at full height.
    program->setTargetSize({4, 4});
    program->setMaskSize({2, 4});
    program->setTargetWvpMatrix(PixelSpace(4, 4));
    program->setInverseMaskWvpMatrix(glm::inverse(PixelSpace(4, 4)));
    program->setTimePassedFraction(0.0f);
    program->setColour(glm::vec4(1.0f));
    program->setTransformationProjectionMatrix(PixelSpace(4, 4) * glm::scale(glm::mat4(1.0f), glm::vec3(4, 4, 1)));
    qor::CSpriteBufferImpl(1, 1, false, false).Draw(*program);
    const Pixels pixels = target.read();
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        // Mode 1 shows a pixel under the mask, mode 2 one outside it. At x = 0, mode 1 compares
        // true with true and shows; mode 2 compares false with true and hides. At x = 3 it is the
        // other way round.
        const bool shown = (mode == 1) == (x < 2);
        EXPECT_EQ(pixels.atFromTop(x, y), shown ? white : kClear) << "mode " << mode << " at " << x << "," << y;
      }
    }
  }
  // The mode stays in the shared program after the draw, so it is switched off for whoever uses
  // the program next.
  program->setUseAlphaMask(0);
}

}  // namespace
