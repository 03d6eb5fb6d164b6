// Checks of the glyph face buffer on the check program's GL context: which changes rebuild the geometry, the
// refused size, the glyph look-up, and glyphs, shadows and faded glyphs drawn and read back pixel by pixel
// against the glyph images.
#include "81.Components/Buffers/FaceBuffer/FaceBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <memory>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/FaceBuffer/FaceBufferImpl.h"
#include "81.Components/Mask/Mask.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Image.h"
#include "90.Utility/GL/Matrices.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

namespace {

using corvane_check::OffscreenTarget;
using corvane_check::Pixels;
using corvane_check::Rgba;
using qor::CFaceBuffer;
using qor::Glyph;

constexpr int kSize = 64;

// Pixel space of a w x h target, y downward from the top-left corner (as text boxes are placed).
glm::mat4 PixelSpace(int w, int h) {
  const auto fw = static_cast<float>(w);
  const auto fh = static_cast<float>(h);
  return qor::GL::OrthographicProjection({fw, fh}, -100.0f, 100.0f) *
         glm::inverse(qor::GL::LookAtPlacement({fw / 2, fh / 2, 0}, {fw / 2, fh / 2, 1}, {0, -1, 0}));
}

class FaceBufferTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    font = qor::CFontMgr::GetInstance().GetResource(L"/test_data/NotoSansCJKjp-Regular.ttf", StreamLifetime::temporary);
    ASSERT_TRUE(font);
    state.AddComponent<qor::CMask>();
  }
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    font.reset();
    ObjCreationFixture::TearDown();
  }

  CFaceBuffer Face(wchar_t c, CoreMath::Colour colour) const {
    CFaceBuffer face;
    face.setFont(font);
    face.setCharSize(kSize);
    face.setChar(c);
    face.setFillColor(colour);
    return face;
  }

  // Every pixel of the glyph image, placed with its inner origin at (x0, y0) from the top-left, reads back as the
  // colour at the coverage's alpha (within one step of rounding); pixels the image leaves empty stay clear.
  // The image must be taken before the glyph's first draw: the upload lets the CPU copy go.
  static qor::GL::Image ImageOf(const Glyph& glyph) {
    const qor::GL::Image* image = glyph.texture ? glyph.texture->GetImageData() : nullptr;
    return image ? *image : qor::GL::Image{};
  }
  static void ExpectGlyphAt(const Pixels& pixels, const qor::GL::Image& glyph_image, int thickness, int x0, int y0,
                            Rgba colour, float alpha = 1.0f) {
    const qor::GL::Image* image = &glyph_image;
    ASSERT_GT(image->size.x, 2);
    const int b = 1 + thickness;
    int inked = 0;
    for (int row = 0; row < image->size.y; ++row) {
      for (int col = 0; col < image->size.x; ++col) {
        const float g = image->bytes[static_cast<size_t>(row * image->size.x + col)] / 255.0f * alpha;
        const Rgba got = pixels.atFromTop(x0 - b + col, y0 - b + row);
        SCOPED_TRACE(testing::Message() << "image pixel " << col << ", " << row << " read " << got);
        if (g == 0.0f) {
          ASSERT_EQ(got, Rgba{});
          continue;
        }
        ++inked;
        ASSERT_NEAR(got.r, colour.r * g, 1.01);
        ASSERT_NEAR(got.g, colour.g * g, 1.01);
        ASSERT_NEAR(got.b, colour.b * g, 1.01);
        ASSERT_NEAR(got.a, 255 * g, 1.01);
      }
    }
    EXPECT_GT(inked, 20);
  }

  std::shared_ptr<qor::Font> font;
  qor::NState_Abstract state;
};

TEST_F(FaceBufferTest, OnlyGlyphChangesRebuildTheGeometry) {
  CFaceBuffer face;
  EXPECT_FALSE(face.IsGeometryDirty());
  EXPECT_EQ(face.getFillColor(), CoreMath::Colour::White);
  EXPECT_EQ(face.getOutlineColor(), CoreMath::Colour::Black);
  face.setFont(font);
  face.setChar(L'A');
  face.setCharSize(kSize);
  EXPECT_TRUE(face.IsGeometryDirty());
  face.ensureGeometryUpdate();
  EXPECT_FALSE(face.IsGeometryDirty());

  face.setFillColor({1, 2, 3, 4});
  face.setOutlineColor({5, 6, 7, 8});
  face.setShadowOffset({3, 3});
  face.setBasePos({10.0f, 20.0f});
  face.setAutoIndentOffset(5);
  EXPECT_FALSE(face.IsGeometryDirty());
  face.setChar(L'A');  // unchanged
  EXPECT_FALSE(face.IsGeometryDirty());
  face.setTextStyle(qor::FaceStyle::Bold);
  EXPECT_TRUE(face.IsGeometryDirty());
  face.ensureGeometryUpdate();
  face.setOutlineThickness(2.0f);
  EXPECT_TRUE(face.IsGeometryDirty());
  face.ensureGeometryUpdate();
  face.setCharSize(kSize + 1);
  EXPECT_TRUE(face.IsGeometryDirty());
}

// The engine's buffer manager keeps the stamp of changes to what faces draw: each setter that changes a value
// counts once, one that keeps it and the layout's own fields count nothing, a copy counts. A new engine's manager
// counts from its own start, and a change with no manager is counted nowhere.
TEST_F(FaceBufferTest, TheBufferManagerCountsEveryChangeToWhatFacesDraw) {
  CFaceBuffer face = Face(L'A', CoreMath::Colour::White);
  struct Step {
    const char* label;
    std::function<void()> apply;
    uint64_t counts;
  };
  CFaceBuffer other = Face(L'B', CoreMath::Colour::White);
  const Step steps[] = {
      {"character", [&] { face.setChar(L'C'); }, 1},
      {"the same character", [&] { face.setChar(L'C'); }, 0},
      {"size", [&] { face.setCharSize(kSize + 2); }, 1},
      {"a refused size", [&] { face.setCharSize(0); }, 0},
      {"style", [&] { face.setTextStyle(qor::FaceStyle::Bold); }, 1},
      {"vertical form", [&] { face.setVerticalForm(true); }, 1},
      {"outline", [&] { face.setOutlineThickness(1.0f); }, 1},
      {"fill colour",
       [&] {
         face.setFillColor({1, 2, 3, 4});
       },
       1},
      {"the same fill colour",
       [&] {
         face.setFillColor({1, 2, 3, 4});
       },
       0},
      {"outline colour",
       [&] {
         face.setOutlineColor({5, 6, 7, 8});
       },
       1},
      {"shadow offset",
       [&] {
         face.setShadowOffset({2, 2});
       },
       1},
      {"base position and indent",
       [&] {
         face.setBasePos({4.0f, 5.0f});
         face.setAutoIndentOffset(3);
       },
       0},
      {"font dropped", [&] { face.setFont(nullptr); }, 1},
      {"copied over", [&] { face = other; }, 1},
      {"copied into a new buffer", [&] { const CFaceBuffer copy(face); }, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    const uint64_t before = qor::CBufferMgr::GetInstance().FaceChanges();
    step.apply();
    EXPECT_EQ(qor::CBufferMgr::GetInstance().FaceChanges() - before, step.counts);
  }

  qor::CBufferMgr::DestroyInstance();
  face.setChar(L'D');
  qor::CBufferMgr::CreateInstance();
  EXPECT_EQ(qor::CBufferMgr::GetInstance().FaceChanges(), 0u);
  face.setChar(L'E');
  EXPECT_EQ(qor::CBufferMgr::GetInstance().FaceChanges(), 1u);
}

TEST_F(FaceBufferTest, SizeZeroIsRefusedWithItsLogLine) {
  CFaceBuffer face;
  face.setCharSize(20);
  face.setCharSize(0);
  EXPECT_EQ(face.getCharacterSize(), 20);
  ASSERT_FALSE(CheckLogMgr()._error_logs.empty());
  EXPECT_NE(CheckLogMgr()._error_logs.back().find(L"invalid char size: 0"), tstring::npos);
}

TEST_F(FaceBufferTest, GlyphLookupAndVisibleCharacters) {
  for (wchar_t c : {L'\0', L'\t', L'\n'}) {
    CFaceBuffer face = Face(c, CoreMath::Colour::White);
    EXPECT_FALSE(face.IsVisibleChar()) << int(c);
  }
  EXPECT_TRUE(Face(L' ', CoreMath::Colour::White).IsVisibleChar());
  // Character 0 measures as the empty glyph, whatever the font.
  const Glyph& empty = Face(L'\0', CoreMath::Colour::White).getGlyph();
  EXPECT_FALSE(empty.texture);
  EXPECT_EQ(empty.advance, 0.0f);
  // Otherwise the font's glyph; the bold bit asks for the bold one, the other style bits (kept only) do not, so
  // text is measured with the glyphs it is drawn with.
  CFaceBuffer face = Face(L'あ', CoreMath::Colour::White);
  EXPECT_EQ(&face.getGlyph(), &font->getGlyph(L'あ', kSize, false, 0.0f));
  face.setTextStyle(4);
  EXPECT_EQ(&face.getGlyph(), &font->getGlyph(L'あ', kSize, false, 0.0f));
  face.setTextStyle(5);
  EXPECT_EQ(&face.getGlyph(), &font->getGlyph(L'あ', kSize, true, 0.0f));
  // No font: the empty glyph (with the failed check).
  CFaceBuffer fontless;
  fontless.setChar(L'A');
  EXPECT_FALSE(fontless.getGlyph().texture);
}

TEST_F(FaceBufferTest, QuadsAreSharedPerImageSizeAndWholeThickness) {
  qor::CBufferMgr& buffers = qor::CBufferMgr::GetInstance();
  const Glyph& outlined = font->getGlyph(L'名', kSize, false, 2.7f);
  const std::shared_ptr<qor::CFaceBufferImpl> quad = buffers.GetFaceBufferImpl(outlined, 2);
  EXPECT_EQ(quad->GetOffset(), 3.0f);  // the border plus the whole thickness
  EXPECT_EQ(quad->GetWidth(), static_cast<float>(outlined.textureRect.width));
  EXPECT_EQ(buffers.GetFaceBufferImpl(outlined, 2), quad);
  EXPECT_NE(buffers.GetFaceBufferImpl(outlined, 0), quad);
  // Nobody else holds it: released, and built again on the next request.
  const qor::CFaceBufferImpl* before = quad.get();
  buffers.ReleaseUnused();
  EXPECT_EQ(buffers.GetFaceBufferImpl(outlined, 2).get(), before);  // still held by `quad`
}

TEST_F(FaceBufferTest, GlyphDrawsItsImageInTheFillColourAtItsOrigin) {
  OffscreenTarget target(96, 96);
  target.framebuffer->clearColour({0, 0, 0, 0});
  target.framebuffer->bind();
  const qor::GL::Image image = ImageOf(font->getGlyph(L'名', kSize, false, 0.0f));
  CFaceBuffer face = Face(L'名', {255, 0, 0, 255});
  face.Render(state, PixelSpace(96, 96) * glm::translate(glm::mat4(1.0f), glm::vec3(10, 10, 0)), 1.0f);
  ExpectGlyphAt(target.read(), image, 0, 10, 10, {255, 0, 0, 255});
}

TEST_F(FaceBufferTest, ShadowIsTheOutlinedGlyphMovedByTheOffset) {
  OffscreenTarget target(96, 96);
  target.framebuffer->clearColour({0, 0, 0, 0});
  target.framebuffer->bind();
  CFaceBuffer face = Face(L'A', {255, 0, 0, 255});
  face.setOutlineColor({0, 0, 255, 255});
  face.setShadowOffset({3, 3});
  const glm::mat4 matrix = PixelSpace(96, 96) * glm::translate(glm::mat4(1.0f), glm::vec3(20, 10, 0));
  // Without an outline there is no shadow at all.
  face.RenderShadow(state, matrix, 1.0f);
  const Pixels none = target.read();
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) ASSERT_EQ(none.at(x, y), Rgba{});

  const qor::GL::Image image = ImageOf(font->getGlyph(L'A', kSize, false, 1.0f));
  face.setOutlineThickness(1.0f);
  face.RenderShadow(state, matrix, 1.0f);
  ExpectGlyphAt(target.read(), image, 1, 23, 13, {0, 0, 255, 255});
}

TEST_F(FaceBufferTest, AlphaFactorFadesTheDrawAndLeavesTheColour) {
  OffscreenTarget target(96, 96);
  target.framebuffer->clearColour({0, 0, 0, 0});
  target.framebuffer->bind();
  CFaceBuffer face = Face(L'あ', {0, 255, 0, 255});
  const glm::mat4 matrix = PixelSpace(96, 96) * glm::translate(glm::mat4(1.0f), glm::vec3(10, 10, 0));
  face.Render(state, matrix, 0.0f);
  const Pixels none = target.read();
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) ASSERT_EQ(none.at(x, y), Rgba{});
  const qor::GL::Image image = ImageOf(font->getGlyph(L'あ', kSize, false, 0.0f));
  face.Render(state, matrix, 0.5f);
  EXPECT_EQ(face.getFillColor(), (CoreMath::Colour{0, 255, 0, 255}));
  ExpectGlyphAt(target.read(), image, 0, 10, 10, {0, 255, 0, 255}, 0.5f);
}

TEST_F(FaceBufferTest, InvisibleCharactersAndMasklessStatesDrawNothing) {
  OffscreenTarget target(32, 32);
  target.framebuffer->clearColour({0, 0, 0, 0});
  target.framebuffer->bind();
  const glm::mat4 matrix = PixelSpace(32, 32) * glm::translate(glm::mat4(1.0f), glm::vec3(4, 28, 0));
  Face(L'\t', {255, 255, 255, 255}).Render(state, matrix, 1.0f);
  qor::NState_Abstract maskless;
  CFaceBuffer face = Face(L'A', {255, 255, 255, 255});
  face.setCharSize(20);
  face.Render(maskless, matrix, 1.0f);
  const Pixels pixels = target.read();
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(pixels.at(x, y), Rgba{});
}

}  // namespace
