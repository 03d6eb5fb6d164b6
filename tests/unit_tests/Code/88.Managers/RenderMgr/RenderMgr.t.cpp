// Checks of the render manager on the check program's GL context, read back pixel by pixel: the coloured
// square, the off-screen target and its resizing, the frame pass presented letter-boxed, the depth switch.
#include "88.Managers/RenderMgr/RenderMgr.h"

#include <GLES3/gl3.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/Buffers/SquareColouredBuffer/SquareColouredBufferImpl.h"
#include "88.Managers/RenderMgr/RenderMgr_BufferImpl.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/GL/Matrices.h"
#include "90.Utility/Math/Colour.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Utilities/88.ManagersOverride/RenderMgr/RenderMgr.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"
#include "Utilities/RunManagers.h"

namespace {

using corvane_check::OffscreenTarget;
using corvane_check::Pixels;
using corvane_check::Rgba;

constexpr Rgba kBlack{0, 0, 0, 255};

Rgba ToRgba(const CoreMath::Colour& c) {
  return {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.a)};
}

// Pixel space of a w x h target, x to the right and y downward from the top-left corner.
glm::mat4 PixelSpace(int w, int h) {
  const auto fw = static_cast<float>(w);
  const auto fh = static_cast<float>(h);
  return qor::GL::OrthographicProjection({fw, -fh}, -1.0f, 1.0f) *
         glm::translate(glm::mat4(1.0f), glm::vec3(-fw / 2, -fh / 2, 0));
}

// The square of (x, y)-(x + w, y + h) in a target's pixel space.
glm::mat4 SquareAt(const glm::mat4& pixel_space, float x, float y, float w, float h) {
  return pixel_space * glm::translate(glm::mat4(1.0f), glm::vec3(x, y, 0)) *
         glm::scale(glm::mat4(1.0f), glm::vec3(w, h, 1));
}

// A render manager applies alpha blending to the context when it is made.
class SquareColouredTest : public testing::Test {
 protected:
  void SetUp() override {
    qor::CRenderMgr::CreateInstance();
    qor::GL::SetDepthTest(false);
  }
  void TearDown() override {
    qor::CRenderMgr::DestroyInstance();
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
  }
};

TEST_F(SquareColouredTest, IdentityFillsTheUpperRightQuarterOfClipSpace) {
  OffscreenTarget target(4, 4);
  target.framebuffer->clearColour({0, 0, 0, 1});
  target.framebuffer->bind();
  qor::CSquareColouredImpl square;
  square.Draw(glm::mat4(1.0f), {255, 0, 0, 255});

  const Pixels pixels = target.read();
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const Rgba expected = (x >= 2 && y >= 2) ? Rgba{255, 0, 0, 255} : kBlack;
      EXPECT_EQ(pixels.at(x, y), expected) << x << "," << y;
    }
  }
}

// Each square lands on exactly its pixels; the clear colour stays everywhere else.
TEST_F(SquareColouredTest, SquaresAtKnownPositionsAndSizes) {
  struct Case {
    int x, y, w, h;
    CoreMath::Colour colour;
  };
  const Case cases[] = {
      {0, 0, 1, 1, {255, 255, 255, 255}},  // the top-left pixel
      {2, 1, 3, 2, {0, 128, 255, 255}},
      {5, 3, 3, 3, {12, 34, 56, 255}},  // touching the lower-right corner
      {0, 0, 8, 6, {200, 100, 50, 255}},
  };
  qor::CSquareColouredImpl square;
  for (const Case& c : cases) {
    OffscreenTarget target(8, 6);
    target.framebuffer->clearColour({0, 0, 0, 1});
    target.framebuffer->bind();
    square.Draw(SquareAt(PixelSpace(8, 6), static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.w),
                         static_cast<float>(c.h)),
                c.colour);
    const Pixels pixels = target.read();
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        EXPECT_EQ(pixels.atFromTop(x, y), inside ? ToRgba(c.colour) : kBlack)
            << "square " << c.x << "," << c.y << " " << c.w << "x" << c.h << " at pixel " << x << "," << y;
      }
    }
  }
}

TEST_F(SquareColouredTest, TransparentColourLeavesTheTargetUnderAlphaBlending) {
  OffscreenTarget target(2, 2);
  target.framebuffer->clearColour({0, 1, 0, 1});
  target.framebuffer->bind();
  qor::CSquareColouredImpl square;
  square.Draw(SquareAt(PixelSpace(2, 2), 0, 0, 2, 2), {255, 0, 0, 0});
  const Pixels pixels = target.read();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(pixels.at(x, y), (Rgba{0, 255, 0, 255}));
}

// The presentation matrix: scale and margins for the window sizes of the frame's edge cases.
TEST(RenderMgrLetterBox, ScaleAndOffsets) {
  struct Case {
    glm::ivec2 window, game;
    float scale;
    glm::vec2 top_left;  // where the game area's top-left corner lands, in window pixels from the top-left
  };
  const Case cases[] = {
      {{1920, 1080}, {1280, 720}, 1.5f, {0, 0}},
      {{1000, 1000}, {1280, 720}, 0.78125f, {0, 218}},  // 218.75 truncated
      {{1280, 720}, {1280, 720}, 1.0f, {0, 0}},
      {{1000, 500}, {400, 400}, 1.25f, {250, 0}},
  };
  for (const Case& c : cases) {
    float scale = 0;
    const glm::mat4 m = qor::CRenderMgr::BufferImpl::LetterBoxMatrix(c.window, c.game, &scale);
    EXPECT_FLOAT_EQ(scale, c.scale);
    // Clip space back to window pixels (y downward).
    const glm::vec4 corner = m * glm::vec4(0, 0, 0, 1);
    EXPECT_NEAR((corner.x + 1) / 2 * c.window.x, c.top_left.x, 1e-3);
    EXPECT_NEAR((1 - corner.y) / 2 * c.window.y, c.top_left.y, 1e-3);
  }
}

class RenderMgrTestPass : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CRenderMgr::SetBlendMode(BlendAlpha);
  }
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }

  static qortests::CRenderMgr& Render() { return static_cast<qortests::CRenderMgr&>(qor::CRenderMgr::GetInstance()); }
  static qor::SysVars& Vars() { return qor::CoreHelper::SysVars(); }
  // The application resolution and the render target of that size.
  static void SetResolution(int w, int h) {
    qor::CoreHelper::CoreVars().viewport_size = {w, h};
    ASSERT_TRUE(Render().Init(w, h));
  }
};

TEST_F(RenderMgrTestPass, InitBuildsTheTargetAndResizesIt) {
  ASSERT_TRUE(Render().Init(1, 1));
  ASSERT_TRUE(Render().GetRenderTexture());
  EXPECT_EQ(Render().GetRenderTexture()->size(), glm::ivec2(1, 1));

  for (const glm::ivec2 size : {glm::ivec2(6, 2), glm::ivec2(3, 5)}) {
    SetResolution(size.x, size.y);
    EXPECT_EQ(Render().GetRenderTexture()->size(), size);
    EXPECT_EQ(Render().GetFrameBuffer()->viewport().size, size);
    Vars().clear.PushNewVal(CoreMath::Colour{10, 20, 30, 255});
    EXPECT_TRUE(Render().Render());
    const Pixels frame = corvane_check::ReadPixels(*Render().GetFrameBuffer());
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x) EXPECT_EQ(frame.at(x, y), (Rgba{10, 20, 30, 255})) << x << "," << y;
  }
}

TEST_F(RenderMgrTestPass, ScreenshotCopiesTheLastFrame) {
  SetResolution(3, 2);
  Vars().clear.PushNewVal(CoreMath::Colour{1, 2, 3, 255});
  ASSERT_TRUE(Render().Render());
  Vars().clear.PushNewVal(CoreMath::Colour{9, 9, 9, 255});
  const std::shared_ptr<qor::Texture> shot = Render().GetScreenshot();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->getSize(), glm::ivec2(3, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(shot->getPixelColour({x, y}), (CoreMath::Colour{1, 2, 3, 255}));
}

// A save's small picture reads back only the pixels it takes, and they are the pixels the whole frame scaled by
// nearest pick gives: across sizes that take single pixels, separate rows, every row, and more rows than the frame.
TEST_F(RenderMgrTestPass, ScaledReadBackTakesThePixelsOfTheScaledFrame) {
  constexpr glm::ivec2 kFrame{32, 24};
  SetResolution(kFrame.x, kFrame.y);
  ASSERT_TRUE(Render().Render());
  // Every pixel of the frame its own colour.
  qor::GL::Image unique;
  unique.size = kFrame;
  for (int y = 0; y < kFrame.y; ++y) {
    for (int x = 0; x < kFrame.x; ++x) {
      const uint8_t pixel[] = {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x * 7 + y * 13),
                               255};
      unique.bytes.insert(unique.bytes.end(), pixel, pixel + 4);
    }
  }
  ASSERT_TRUE(Render().GetRenderTexture()->setImage(unique));
  const qor::GL::Framebuffer& frame = *Render().GetFrameBuffer();

  struct Case {
    glm::ivec2 size;
    const char* what;
  };
  const Case cases[] = {
      {{1, 1}, "one pixel: the lower left corner"},
      {{3, 2}, "two separate rows"},
      {{9, 7}, "seven separate rows, each read on its own"},
      {{20, 12}, "many separate rows, read as one band"},
      {{32, 24}, "the frame's own size"},
      {{50, 40}, "larger than the frame: rows taken twice"},
      {{1, 24}, "one column"},
      {{32, 1}, "one row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::shared_ptr<qor::Texture> whole = Render().GetScreenshot();
    ASSERT_TRUE(whole->resize(c.size));
    const Pixels scaled(*whole->GetImageData());
    const Pixels read(frame.readNearest(frame.viewport(), c.size));
    ASSERT_EQ(read.width(), c.size.x);
    ASSERT_EQ(read.height(), c.size.y);
    for (int y = 0; y < c.size.y; ++y)
      for (int x = 0; x < c.size.x; ++x) ASSERT_EQ(read.at(x, y), scaled.at(x, y)) << x << "," << y;
  }
  // Where the scale is whole, the pick is plain: every second column, every third row.
  const Pixels third(frame.readNearest(frame.viewport(), {16, 8}));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(third.at(x, y), (Rgba{static_cast<uint8_t>(2 * x), static_cast<uint8_t>(3 * y),
                                      static_cast<uint8_t>(2 * x * 7 + 3 * y * 13), 255}))
          << x << "," << y;
  EXPECT_TRUE(frame.readNearest(frame.viewport(), {0, 4}).bytes.empty());
}

TEST_F(RenderMgrTestPass, FailedInitKeepsTheTargetsItHad) {
  ASSERT_TRUE(Render().Init(2, 2));
  const auto frame_buffer = Render().GetFrameBuffer();
  const auto rendertex = Render().GetRenderTexture();

  qor::DebugCapture capture;
  {
    qor::DebugRedirect redirect(qor::DebugChannel::error, &capture);
    EXPECT_FALSE(Render().Init(0, 0));
    // The failed storage calls are on the GL error queue.
    EXPECT_FALSE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
  }
  EXPECT_NE(capture.Take().find("framebuffer status read error: "), std::string::npos);
  EXPECT_EQ(Render().GetFrameBuffer(), frame_buffer);
  EXPECT_EQ(Render().GetRenderTexture(), rendertex);
}

// The game area is bounded: beyond what the GL context can draw, or with render targets past the decoded-media
// total, Init refuses with one line and keeps the targets it had. The targets count in that total, the ones they
// replace given back.
TEST_F(RenderMgrTestPass, GameAreaBeyondTheContextOrTheMediaTotalIsRefused) {
  using qor::DecodeBudget::Kind;
  ASSERT_TRUE(Render().Init(2, 2));
  const uint64_t before = qor::DecodeBudget::InUse(Kind::media_total);
  ASSERT_TRUE(Render().Init(64, 32));
  EXPECT_EQ(qor::DecodeBudget::InUse(Kind::media_total), before + (64 * 32 - 2 * 2) * 12);
  ASSERT_TRUE(Render().Init(2, 2));
  EXPECT_EQ(qor::DecodeBudget::InUse(Kind::media_total), before);
  const auto frame_buffer = Render().GetFrameBuffer();

  const glm::ivec2 largest = qor::GL::MaxDrawableSize();
  const struct {
    int width;
    int height;
    std::string logged;
  } cases[] = {
      {largest.x + 1, 16,
       fmt::format("render size {} x 16 refused: it may be at most {} x {} pixels", largest.x + 1, largest.x,
                   largest.y)},
      {16, largest.y + 1, fmt::format("render size 16 x {} refused", largest.y + 1)},
      {512, 512, "(sysMaxMediaTotalMB): render size 512 x 512 (its render targets)"},
  };
  corvane_test::DecodeBudgetScope budget(Kind::media_total, before + 1'000'000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    qor::DebugCapture capture;
    {
      corvane_check::WithoutRunLogMgr without_run_log;
      qor::DebugRedirect redirect(qor::DebugChannel::debug, &capture);
      EXPECT_FALSE(Render().Init(c.width, c.height));
    }
    const std::string log = capture.Take();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(Render().GetFrameBuffer(), frame_buffer);
    EXPECT_EQ(qor::DecodeBudget::InUse(Kind::media_total), before);
  }
  // Within the total the size is taken.
  EXPECT_TRUE(Render().Init(256, 256));
}

TEST_F(RenderMgrTestPass, RenderBeforeInitDrawsNothing) {
  qor::CRenderMgr::DestroyInstance();
  qor::CRenderMgr::SetInstance(std::make_unique<qortests::CRenderMgr>());
  EXPECT_FALSE(qor::CRenderMgr::GetInstance().Render());
}

// The frame of 4 x 3 in an 8 x 8 window: scale 2, 1 pixel of margin above and below.
TEST_F(RenderMgrTestPass, FramePresentedLetterBoxedOverTheWindowClearColour) {
  SetResolution(4, 3);
  OffscreenTarget window(8, 8);
  Render().PresentInto(window.framebuffer);
  Vars().clear.PushNewVal(CoreMath::Colour{10, 20, 30, 255});
  Vars().windowClearColour.PushNewVal(CoreMath::Colour{200, 0, 0, 255});

  EXPECT_TRUE(Render().Render());
  const Pixels pixels = window.read();
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool game_area = y >= 1 && y <= 6;
      EXPECT_EQ(pixels.atFromTop(x, y), game_area ? (Rgba{10, 20, 30, 255}) : (Rgba{200, 0, 0, 255})) << x << "," << y;
    }
  }
}

// The presentation's program is compiled at the first frame that draws with it (a frame of its clear colour alone may
// need none), not when the targets are made: a game that ends on its first line (before any frame) compiles none.
// The frame is presented as ever once it is.
TEST_F(RenderMgrTestPass, ThePresentationsProgramIsCompiledAtTheFirstFramePresented) {
  glUseProgram(0);
  SetResolution(4, 3);
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0) << "no program was made or used by the start of the render manager";

  OffscreenTarget window(4, 3);
  Render().PresentInto(window.framebuffer);
  Vars().clear.PushNewVal(CoreMath::Colour{10, 20, 30, 255});
  EXPECT_TRUE(Render().Render());
  const Pixels pixels = window.read();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixels.atFromTop(x, y), (Rgba{10, 20, 30, 255})) << x << "," << y;
}

// A save's screenshot pass draws into a target of its own, handed over once, and leaves the off-screen frame and the
// window showing what they showed; the next pass shows the new frame.
TEST_F(RenderMgrTestPass, ScreenshotPassDrawsATargetOfItsOwnAndLeavesTheFrameAsItIs) {
  SetResolution(2, 2);
  OffscreenTarget window(2, 2);
  Render().PresentInto(window.framebuffer);
  Vars().clear.PushNewVal(CoreMath::Colour{0, 0, 255, 255});
  ASSERT_TRUE(Render().Render());

  Vars().clear.PushNewVal(CoreMath::Colour{255, 255, 0, 255});
  qor::CoreHelper::CoreVars().engineState = qor::EngineState::screenshot;
  Render().RequestFullFrame();
  EXPECT_TRUE(Render().Render());
  qor::CoreHelper::CoreVars().engineState = qor::EngineState::normal;
  const qor::GL::RenderTarget shot = Render().TakeScreenshotTarget();
  ASSERT_TRUE(shot.framebuffer);
  EXPECT_NE(shot.framebuffer, Render().GetFrameBuffer());
  EXPECT_FALSE(Render().TakeScreenshotTarget().framebuffer) << "handed over once";
  const Pixels picture = corvane_check::ReadPixels(*shot.framebuffer);
  const Pixels frame = corvane_check::ReadPixels(*Render().GetFrameBuffer());
  const Pixels shown = window.read();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(picture.at(x, y), (Rgba{255, 255, 0, 255})) << x << "," << y;
      EXPECT_EQ(frame.at(x, y), (Rgba{0, 0, 255, 255})) << x << "," << y;
      EXPECT_EQ(shown.at(x, y), (Rgba{0, 0, 255, 255})) << x << "," << y;
    }
  }

  Render().RequestFullFrame();
  EXPECT_TRUE(Render().Render());
  EXPECT_EQ(window.read().at(1, 1), (Rgba{255, 255, 0, 255}));
}

// With rendering off the target keeps the last frame, which is shown again.
TEST_F(RenderMgrTestPass, RenderingOffPresentsTheLastFrame) {
  SetResolution(2, 2);
  OffscreenTarget window(2, 2);
  Render().PresentInto(window.framebuffer);
  Vars().clear.PushNewVal(CoreMath::Colour{0, 0, 255, 255});
  EXPECT_TRUE(Render().Render());

  Vars().clear.PushNewVal(CoreMath::Colour{255, 255, 0, 255});
  Vars().allow_render.PushNewVal(false);
  EXPECT_FALSE(Render().Render());
  const Pixels pixels = window.read();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(pixels.at(x, y), (Rgba{0, 0, 255, 255}));
}

// A frame target handed over to a later read is never drawn again: the frames after it draw into a new one (which,
// with rendering off, starts as a copy, so that the frame shown stays the same) and a draw made outside a frame
// goes to the new one too.
TEST_F(RenderMgrTestPass, ALentFrameTargetIsNotDrawnAgain) {
  for (const bool drawing : {true, false}) {
    SCOPED_TRACE(drawing ? "rendering on" : "rendering off");
    SetResolution(2, 2);
    OffscreenTarget window(2, 2);
    Render().PresentInto(window.framebuffer);
    Vars().allow_render.PushNewVal(true);
    Vars().clear.PushNewVal(CoreMath::Colour{0, 0, 255, 255});
    ASSERT_TRUE(Render().Render());

    Vars().allow_render.PushNewVal(drawing);
    Render().BindForRendering();
    const qor::GL::RenderTarget lent = Render().LendFrameTarget();
    ASSERT_TRUE(lent.framebuffer);
    EXPECT_NE(lent.framebuffer, Render().GetFrameBuffer());
    if (!drawing) {
      EXPECT_EQ(corvane_check::ReadPixels(*Render().GetFrameBuffer()).at(1, 1), (Rgba{0, 0, 255, 255}))
          << "with rendering off the new target starts as a copy";
    }
    // A draw outside a frame (a new object's first), into the target bound for drawing.
    Render().BindForRendering();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Vars().clear.PushNewVal(CoreMath::Colour{255, 255, 0, 255});
    Render().RequestFullFrame();
    EXPECT_EQ(Render().Render(), drawing);
    EXPECT_EQ(corvane_check::ReadPixels(*lent.framebuffer).at(1, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(window.read().at(1, 1), drawing ? (Rgba{255, 255, 0, 255}) : (Rgba{255, 0, 0, 255}));
  }
}

// A picture of 2 x 2 shown at scale 2 comes out upright: rows bottom first in the texture and in the window.
TEST_F(RenderMgrTestPass, PresentationKeepsTheImageUpright) {
  qor::CoreHelper::CoreVars().viewport_size = {2, 2};
  // Pixelated: a scaled frame is filtered only with the smooth image quality.
  Vars().imageDefaultQuality.PushNewVal(qor::ImageQuality{0});
  qor::GL::Image image;
  image.size = {2, 2};
  image.bytes = {255, 0, 0,   255, 0,   255, 0,   255,   // bottom row: red, green
                 0,   0, 255, 255, 255, 255, 255, 255};  // top row: blue, white
  qor::GL::Texture2D texture;
  texture.setStorage(1, qor::GL::PixelFormat::RGBA8, {2, 2});
  ASSERT_TRUE(texture.setImage(image));
  OffscreenTarget window(4, 4);
  window.framebuffer->clearColour({0, 0, 0, 1});
  window.framebuffer->bind();

  qor::CRenderMgr::BufferImpl quad(2, 2);
  qor::CSquareColouredImpl square;
  quad.DrawToWindow({0, 0, 0, 255}, square, texture, false, *window.framebuffer, nullptr);

  const Pixels pixels = window.read();
  const Rgba expected[2][2] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 255}}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixels.at(x, y), expected[y / 2][x / 2]) << x << "," << y;
}

TEST_F(RenderMgrTestPass, DepthTestFollowsUseDepthTest) {
  qor::CRenderMgr& render = Render();
  render.SetDepthTest(true);
  EXPECT_TRUE(qor::GL::IsDepthTestEnabled());
  render.SetDepthTest(false);
  EXPECT_FALSE(qor::GL::IsDepthTestEnabled());

  Vars().use_depth_test.PushNewVal(false);
  render.SetDepthTest(true);
  EXPECT_FALSE(qor::GL::IsDepthTestEnabled());
  render.ForceEnableDepthTest();
  EXPECT_TRUE(qor::GL::IsDepthTestEnabled());
  render.SetDepthTest(false);
}

}  // namespace
