// Checks of the letter reveal alpha (the flow over several letters, strength 0, letters before the start, the
// full draw, the alpha taken modulo 256) and of a whole text box drawn through the camera and read back: the
// shadow pass under the fill pass, hidden letters (the draw ending no reveal), nothing drawn or updated at alpha 0,
// the vertical punctuation of a font with damaged vertical forms, and the batched page against the same letters
// drawn one glyph at a time (colours, outlines, shadows, reveal, fading, vertical text, filtering, pages running off
// the target or its viewport, depth left by clear margins), quads cut to the letters' ink against whole ones, in
// one draw that is rewritten only where a letter changed.
#include "81.Components/Buffers/TextboxBuffer/TextboxBuffer.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/Text/Face/Face.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Buffers/SquareColouredBuffer/SquareColouredBufferImpl.h"
#include "81.Components/Buffers/TextboxBuffer/GlyphBatch.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Node.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/CommandMgr/ScriptPath.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/BlendMode.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "89.Misc/Helper.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/GL/Image.h"
#include "90.Utility/GL/Texture2D.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

namespace {

TEST(CalcAlphaLetter, LettersFadeInOverTheStrengthsTime) {
  struct Case {
    int i;
    int strength;
    int expected;
  };
  // 40 ms per letter, start 0, 200 ms elapsed, 10 letters.
  for (const Case& c : {Case{0, 8, 159}, Case{1, 8, 127}, Case{2, 8, 95}, Case{4, 8, 31}, Case{5, 8, 0}, Case{9, 8, 0},
                        Case{0, 0, 255}, Case{4, 0, 255}, Case{5, 0, 0}, Case{6, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "letter " << c.i << " strength " << c.strength);
    EXPECT_EQ(qor::CalcAlphaLetter(c.i, 10, 255, 0, 5, 200, c.strength, 40), c.expected);
  }
  // Once the window has passed a letter is opaque.
  EXPECT_EQ(qor::CalcAlphaLetter(0, 10, 255, 0, 5, 320, 8, 40), 255);
}

TEST(CalcAlphaLetter, FullDrawsAndLettersBeforeTheStartAreOpaque) {
  EXPECT_EQ(qor::CalcAlphaLetter(7, 10, 200, -1, -1, -1, 8, 40), 200);
  EXPECT_EQ(qor::CalcAlphaLetter(2, 10, 200, 3, 1, 0, 8, 40), 200);
  // The reveal starts at letter 3: letter 3 is the first to flow in.
  EXPECT_EQ(qor::CalcAlphaLetter(3, 10, 255, 3, 1, 0, 8, 40), 0);
  EXPECT_EQ(qor::CalcAlphaLetter(3, 10, 255, 3, 1, 40, 8, 40), 31);
  // Alpha is an 8-bit value.
  EXPECT_EQ(qor::CalcAlphaLetter(0, 10, 300, -1, -1, -1, 8, 40), 44);
  // Speed 0: every letter is due at once.
  EXPECT_EQ(qor::CalcAlphaLetter(9, 10, 255, 0, 1, 1, 8, 0), 255);
}

using corvane_check::Pixels;
using corvane_check::Rgba;

constexpr int kTargetWidth = 64;
constexpr int kTargetHeight = 40;

// Every pixel of the target, whatever part of it the viewport covers.
Pixels ReadWholeTarget(const qor::GL::Framebuffer& target) {
  return Pixels(target.read({{0, 0}, {kTargetWidth, kTargetHeight}}));
}
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kFill{255, 0, 0, 255};
constexpr Rgba kShadow{0, 0, 255, 255};

class TextboxBufferTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().gameplaymode = true;
    std::shared_ptr<NStream> stream = ::CStreamLoadMgr::GetInstance().get_stream(
        L"/test_data/NotoSansCJKjp-Regular.ttf", StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
    ASSERT_TRUE(stream);
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/Noto.ttf", stream->getData());
    ASSERT_TRUE(qor::CRenderMgr::GetInstance().Init(kTargetWidth, kTargetHeight));
    qor::CCameraMgr::GetInstance().SetViewportSize({kTargetWidth, kTargetHeight});
    qor::CCameraMgr::GetInstance().RecalculateMatrices();
  }
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }

  // "名名" in red at size 20, 40 ms per letter popping in, the box placed at (10, 8); a blue shadow of thickness
  // 1 at (3, 3) when asked for.
  static std::shared_ptr<qor::NTextbox> Box(bool shadow) {
    auto box = std::make_shared<qor::NTextbox>(qor::NType::textbox, L"box");
    qor::sTextbox& state = box->ChangeStateInPlace();
    EXPECT_TRUE(state.loadFontFromFile(L"Noto.ttf"));
    state.faceStyle.setCharSize(20);
    state.faceStyle.setFillColor({255, 0, 0, 255});
    state.SetTextShadow(shadow ? 1 : 0, 1, {3, 3}, {0, 0, 255, 255});
    state.textSpeed = 40;
    state.textFlowStrength = 0;
    state.GetComponent<qor::CTransform>().SetPositionXY({10.0f, 8.0f});
    EXPECT_TRUE(box->SetText(L"名名"));
    return box;
  }
  static Pixels Draw(qor::NTextbox& box, int start, int count, int elapsed) {
    qor::GL::Framebuffer& target = *qor::CRenderMgr::GetInstance().GetFrameBuffer();
    target.clearColour({0, 0, 0, 0});
    target.bind();
    qor::GL::SetDepthTest(false);
    box.GetTextboxBuffer().DrawTextbox(box, start, count, elapsed);
    return ReadWholeTarget(target);
  }

  // The target pixels (x, y from the top) that a fully covered texel of the face's glyph lands on; read before
  // the glyph's image is first drawn (the upload drops it).
  struct Letter {
    std::vector<std::pair<int, int>> full;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the image's rectangle on the target
  };
  static Letter LetterOf(qor::NFace& face) {
    const qor::GL::Image image = *face.GetBuffer().getGlyph().texture->GetImageData();
    const CoreMath::Vector2<float> at = face.GetTransform().GetPositionXY();
    Letter letter;
    letter.x0 = 10 + static_cast<int>(at.x) - 1;
    letter.y0 = 8 + static_cast<int>(at.y) - 1;
    letter.x1 = letter.x0 + image.size.x;
    letter.y1 = letter.y0 + image.size.y;
    for (int row = 0; row < image.size.y; ++row)
      for (int col = 0; col < image.size.x; ++col)
        if (image.bytes[static_cast<size_t>(row * image.size.x + col)] == 255)
          letter.full.emplace_back(letter.x0 + col, letter.y0 + row);
    return letter;
  }
  // Whether two drawings agree pixel for pixel (the first difference is named); `inked` counts the pixels of the
  // first that are not clear.
  static ::testing::AssertionResult SamePixels(const Pixels& got, const Pixels& expected, int* inked = nullptr) {
    int count = 0;
    for (int y = 0; y < kTargetHeight; ++y)
      for (int x = 0; x < kTargetWidth; ++x) {
        if (!(got.atFromTop(x, y) == expected.atFromTop(x, y)))
          return ::testing::AssertionFailure()
                 << "pixels differ at " << x << ", " << y << ": " << ::testing::PrintToString(got.atFromTop(x, y))
                 << " against " << ::testing::PrintToString(expected.atFromTop(x, y));
        count += got.atFromTop(x, y) == kClear ? 0 : 1;
      }
    if (inked) *inked = count;
    return ::testing::AssertionSuccess();
  }
  static void ExpectLetter(const Pixels& pixels, const Letter& letter, const Rgba& colour) {
    ASSERT_GT(letter.full.size(), 10u);
    for (const auto& [x, y] : letter.full) {
      ASSERT_LT(x, kTargetWidth);
      ASSERT_LT(y, kTargetHeight);
      ASSERT_EQ(pixels.atFromTop(x, y), colour) << x << ", " << y;
    }
  }
};

// In a column, the punctuation of a font whose own vertical forms are damaged (DroidSansFallbackFull's point at
// glyphs of ideographs) is drawn as the Unicode vertical presentation forms the font has: "、" draws what "︑"
// draws, and so on; the text holds the presentation forms.
TEST_F(TextboxBufferTest, DamagedVerticalFormsDrawThePresentationForms) {
  std::shared_ptr<NStream> stream = ::CStreamLoadMgr::GetInstance().get_stream(
      L"/test_data/DroidSansFallback_vert.ttf", StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
  ASSERT_TRUE(stream);
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/Droid.ttf", stream->getData());
  auto column = [](const tstring& text) {
    auto box = std::make_shared<qor::NTextbox>(qor::NType::textbox, L"column");
    qor::sTextbox& state = box->ChangeStateInPlace();
    EXPECT_TRUE(state.loadFontFromFile(L"Droid.ttf"));
    state.faceStyle.setCharSize(20);
    state.faceStyle.setFillColor({255, 0, 0, 255});
    state.SetSize(40, 40);
    state.textVertical = true;
    state.GetComponent<qor::CTransform>().SetPositionXY({10.0f, 0.0f});
    EXPECT_TRUE(box->SetText(text));
    return box;
  };
  struct Case {
    wchar_t c;
    wchar_t form;
  };
  for (const Case& c : {Case{0x3001, 0xFE11}, Case{0x3002, 0xFE12}, Case{0x300C, 0xFE41}, Case{0x300D, 0xFE42}}) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<int>(c.c));
    const std::shared_ptr<qor::NTextbox> drawn = column(tstring(1, c.c));
    EXPECT_EQ(drawn->GetState().getString(), tstring(1, c.form));
    const Pixels got = Draw(*drawn, -1, -1, -1);
    const Pixels expected = Draw(*column(tstring(1, c.form)), -1, -1, -1);
    int inked = 0;
    EXPECT_TRUE(SamePixels(got, expected, &inked));
    EXPECT_GT(inked, 4);
  }
}

// Every shadow first, then every fill: the fill covers the shadow wherever both fall.
TEST_F(TextboxBufferTest, ShadowPassGoesUnderTheFillPass) {
  auto box = Box(true);
  const qor::sTextbox& state = box->GetState();
  ASSERT_EQ(state.lines.size(), 1u);
  ASSERT_EQ(state.lines[0].size(), 2u);
  const Letter first = LetterOf(*state.lines[0][0]);
  const Letter second = LetterOf(*state.lines[0][1]);
  const Pixels pixels = Draw(*box, -1, -1, -1);
  ExpectLetter(pixels, first, kFill);
  ExpectLetter(pixels, second, kFill);
  int shadow = 0;
  for (int y = 0; y < kTargetHeight; ++y)
    for (int x = 0; x < kTargetWidth; ++x) shadow += pixels.atFromTop(x, y) == kShadow ? 1 : 0;
  EXPECT_GT(shadow, 20);
  // Nothing lands left of the box's first letter.
  for (int y = 0; y < kTargetHeight; ++y)
    for (int x = 0; x < first.x0; ++x) ASSERT_EQ(pixels.atFromTop(x, y), kClear) << x << ", " << y;
}

// A letter not yet due is hidden; drawing the last letter opaque ends nothing: the box's update ends the reveal.
TEST_F(TextboxBufferTest, HiddenLettersDrawnWithoutEndingTheReveal) {
  auto box = Box(false);
  ASSERT_TRUE(box->SetText(L"名名", true));
  const qor::sTextbox& state = box->GetState();
  const Letter first = LetterOf(*state.lines[0][0]);
  const Letter second = LetterOf(*state.lines[0][1]);

  Pixels pixels = Draw(*box, 0, 1, 30);
  ExpectLetter(pixels, first, kFill);
  for (const auto& [x, y] : second.full) {
    if (x < first.x1) continue;
    ASSERT_EQ(pixels.atFromTop(x, y), kClear) << x << ", " << y;
  }
  EXPECT_TRUE(box->IsDisplayingText());

  pixels = Draw(*box, 0, 2, 41);
  ExpectLetter(pixels, second, kFill);
  EXPECT_TRUE(box->IsDisplayingText());
}

// At alpha 0 nothing is drawn and no glyph face fades; visible, the faces' read transitions run in the box's update
// pass, and drawing reads them without moving them on.
TEST_F(TextboxBufferTest, AlphaZeroDrawsAndUpdatesNothing) {
  auto box = Box(true);
  qor::NFace& face = *box->GetState().lines[0][0];
  face.SetReadTransition(qor::ReadTransition{100, 500.0f, 0.0f});
  face.StartReadTransition();
  static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(100.0f);

  box->ChangeStateInPlace().GetComponent<qor::CColour>().SetColour({255, 255, 255, 0});
  box->DoUpdate();
  const Pixels hidden = Draw(*box, -1, -1, -1);
  for (int y = 0; y < kTargetHeight; ++y)
    for (int x = 0; x < kTargetWidth; ++x) ASSERT_EQ(hidden.atFromTop(x, y), kClear) << x << ", " << y;
  EXPECT_EQ(face.GetReadTransition()->time_passed_ms, 0.0f);

  box->ChangeStateInPlace().GetComponent<qor::CColour>().SetColour({255, 255, 255, 255});
  box->DoUpdate();
  EXPECT_EQ(face.GetReadTransition()->time_passed_ms, 100.0f);
  const Pixels first = Draw(*box, -1, -1, -1);
  EXPECT_TRUE(SamePixels(first, Draw(*box, -1, -1, -1)));
  EXPECT_EQ(face.GetReadTransition()->time_passed_ms, 100.0f);
}

// Every letter drawn on its own, each shadow and then each fill at the reveal's alpha, as single glyph faces:
// the pixels the batched page must give.
Pixels DrawGlyphByGlyph(qor::NTextbox& box, int start, int count, int elapsed) {
  qor::GL::Framebuffer& target = *qor::CRenderMgr::GetInstance().GetFrameBuffer();
  target.clearColour({0, 0, 0, 0});
  target.bind();
  qor::GL::SetDepthTest(false);
  qor::sTextbox& state = box.ChangeStateInPlace();
  const glm::mat4 wvp = qor::CCameraMgr::GetInstance().GetWVPMatrix(
      state.GetComponent<qor::CTransform>(), state.GetComponent<qor::CRenderable>().GetCameraRelationship());
  const int alpha = static_cast<int>(state.GetComponent<qor::CColour>().GetColour().a);
  const int length = static_cast<int>(state.getString().size());
  for (const bool shadow : {true, false}) {
    if (shadow && state.textShadow != 1) continue;
    int i = 0;
    for (const qor::sTextbox::Line& line : state.lines)
      for (const std::shared_ptr<qor::NFace>& face : line) {
        const int u =
            qor::CalcAlphaLetter(i, length, alpha, start, count, elapsed, state.textFlowStrength, state.GetTextSpeed());
        if (u == 0) break;
        if (shadow)
          face->RenderShadow(state, wvp, u);
        else
          face->RenderFace(state, wvp, u);
        ++i;
      }
  }
  return ReadWholeTarget(target);
}

// Every shadow, then every fill, drawn one glyph at a time into whatever target and state are current.
void DrawGlyphByGlyphHere(qor::NTextbox& box) {
  qor::sTextbox& state = box.ChangeStateInPlace();
  const glm::mat4 wvp = qor::CCameraMgr::GetInstance().GetWVPMatrix(
      state.GetComponent<qor::CTransform>(), state.GetComponent<qor::CRenderable>().GetCameraRelationship());
  const int alpha = static_cast<int>(state.GetComponent<qor::CColour>().GetColour().a);
  for (const bool shadow : {true, false}) {
    if (shadow && state.textShadow != 1) continue;
    for (const qor::sTextbox::Line& line : state.lines)
      for (const std::shared_ptr<qor::NFace>& face : line) {
        if (shadow)
          face->RenderShadow(state, wvp, alpha);
        else
          face->RenderFace(state, wvp, alpha);
      }
  }
}

// A batched page gives exactly the pixels of its letters drawn one by one.
TEST_F(TextboxBufferTest, BatchedPageMatchesTheLettersDrawnOneByOne) {
  struct Case {
    const char* label;
    const wchar_t* text;
    int thickness;                        // outline of the shadow; 0: no shadow
    CoreMath::Vector2<int> offset;        // of the shadow
    int start, count, elapsed, strength;  // the reveal (-1 counts: all shown)
    float box_alpha;
    bool per_letter_colours;
    bool fading;  // a read transition half way
    bool vertical;
    int quality;  // default image quality: 1 smooth, 0 nearest
    CoreMath::Vector2<float> at;
  };
  const Case cases[] = {
      {"colour per letter with a shadow", L"名あA", 1, {2, 2}, -1, -1, -1, 0, 255, true, false, false, 1, {4, 6}},
      {"outline all round", L"名あ", 2, {0, 0}, -1, -1, -1, 0, 255, false, false, false, 1, {4, 6}},
      {"partial reveal", L"名あA", 1, {1, 1}, 0, 2, 50, 2, 255, true, false, false, 1, {4, 6}},
      {"reveal from the second letter", L"名あA", 0, {0, 0}, 1, 1, 30, 1, 255, false, false, false, 1, {4, 6}},
      {"read letters fading", L"名あA", 1, {2, 2}, -1, -1, -1, 0, 255, true, true, false, 1, {4, 6}},
      {"faded box", L"名あ", 1, {2, 2}, -1, -1, -1, 0, 120, false, false, false, 1, {4, 6}},
      {"vertical text with a sideways letter", L"名A", 1, {2, 2}, -1, -1, -1, 0, 255, true, false, true, 1, {4, 2}},
      {"smooth at a fractional place", L"名あA", 1, {2, 2}, -1, -1, -1, 0, 255, true, false, false, 1, {4.5f, 6.25f}},
      // Away from a texel edge: where a pixel centre falls exactly on one, either texel is as right.
      {"nearest at a fractional place", L"名あA", 1, {2, 2}, -1, -1, -1, 0, 255, true, false, false, 0, {4.3f, 6.6f}},
      // Pages that run off the target on each side.
      {"past the left and top edges", L"名あA", 1, {2, 2}, -1, -1, -1, 0, 255, true, false, false, 1, {-7.5f, -6.25f}},
      {"past the right and bottom edges",
       L"名あA名",
       1,
       {2, 2},
       -1,
       -1,
       -1,
       0,
       255,
       true,
       false,
       false,
       1,
       {30.5f, 28.25f}},
      {"nearest past the right edge", L"名あA名", 1, {2, 2}, -1, -1, -1, 0, 255, true, false, false, 0, {30.3f, 6.6f}},
      {"edge at a whole pixel", L"名あA", 0, {0, 0}, -1, -1, -1, 0, 255, false, false, false, 1, {-1, 0}},
  };
  const CoreMath::Colour colours[] = {{255, 0, 0, 255}, {0, 200, 60, 255}, {40, 90, 255, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    qor::CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = c.quality;
    auto box = std::make_shared<qor::NTextbox>(qor::NType::textbox, L"box");
    qor::sTextbox& state = box->ChangeStateInPlace();
    ASSERT_TRUE(state.loadFontFromFile(L"Noto.ttf"));
    state.faceStyle.setCharSize(14);
    state.faceStyle.setFillColor({255, 255, 255, 255});
    state.SetTextShadow(c.thickness > 0 ? 1 : 0, c.thickness, c.offset, {250, 240, 0, 255});
    state.textSpeed = 40;
    state.textFlowStrength = c.strength;
    state.textVertical = c.vertical;
    if (c.vertical) state.SetSize(40, 36);
    state.GetComponent<qor::CTransform>().SetPositionXY(c.at);
    state.GetComponent<qor::CColour>().SetColour({255, 255, 255, c.box_alpha});
    ASSERT_TRUE(box->SetText(c.text));
    size_t k = 0;
    for (const qor::sTextbox::Line& line : state.lines)
      for (const std::shared_ptr<qor::NFace>& face : line) {
        if (c.per_letter_colours) face->GetBuffer().setFillColor(colours[k % std::size(colours)]);
        if (c.fading) {
          face->SetReadTransition(qor::ReadTransition{60, 400.0f, 0.0f});
          face->StartReadTransition();
        }
        ++k;
      }
    static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(c.fading ? 200.0f : 0.0f);
    // The fades move on in the update pass; both drawings read them there.
    box->DoUpdate();

    const Pixels batched = Draw(*box, c.start, c.count, c.elapsed);
    const Pixels expected = DrawGlyphByGlyph(*box, c.start, c.count, c.elapsed);
    int inked = 0;
    ASSERT_TRUE(SamePixels(batched, expected, &inked));
    EXPECT_GT(inked, 40);
  }
  qor::CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 1;
  static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(0.0f);
}

// Quads cut to their glyphs' ink draw exactly the pixels of quads over the glyphs' whole images: letters whose ink
// reaches the edge of their image, smooth and nearest, at whole and fractional places, scaled up and down, turned
// and vertical, each with an outlined shadow.
TEST_F(TextboxBufferTest, QuadsCutToTheInkDrawWhatWholeQuadsDraw) {
  struct Case {
    const char* label;
    const wchar_t* text;
    int quality;  // default image quality: 1 smooth, 0 nearest
    CoreMath::Vector2<float> at;
    float scale;    // percent
    float degrees;  // turned about the box's origin
    bool vertical;
    int size = 14;
  };
  const Case cases[] = {
      {"ink at the image's edges", L"■一｜", 1, {4, 6}, 100, 0, false},
      {"ink at the edges, fractional place", L"■一｜", 1, {4.5f, 6.25f}, 100, 0, false},
      {"nearest at a fractional place", L"名■一", 0, {4.3f, 6.6f}, 100, 0, false},
      {"scaled up twice", L"名■", 1, {2.5f, 1.25f}, 200, 0, false},
      {"scaled by an odd factor", L"名あ■", 1, {3.3f, 2.7f}, 137, 0, false},
      {"nearest scaled by an odd factor", L"名あ■", 0, {3.3f, 2.7f}, 137, 0, false},
      {"scaled down", L"名あA■一", 1, {2.0f, 3.0f}, 60, 0, false},
      {"turned", L"名あ■", 1, {12.0f, 2.0f}, 100, 30, false},
      {"vertical with a sideways letter", L"名A■", 1, {4, 2}, 100, 0, true},
      // Nearest texels where pixel centres fall exactly on texel edges: half-pixel places, halved and one and a
      // half times, a letter on an atlas page of its own; and on whole pixels, where the quads hold the ink alone.
      {"nearest on half pixels", L"名■一", 0, {2.5f, 1.5f}, 100, 0, false},
      {"nearest on half pixels, large", L"名あ", 0, {3.5f, -10.5f}, 100, 0, false, 40},
      {"nearest halved", L"名あ■", 0, {2, 1}, 50, 0, false, 40},
      {"nearest one and a half times", L"名■", 0, {3, -10}, 150, 0, false},
      {"nearest on a page of its own", L"名", 0, {-60.5f, -300.5f}, 100, 0, false, 320},
      {"nearest on whole pixels", L"名■一", 0, {3, 2}, 100, 0, false},
      {"nearest on whole pixels, large", L"名あ", 0, {2, -9}, 100, 0, false, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    qor::CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = c.quality;
    auto box = std::make_shared<qor::NTextbox>(qor::NType::textbox, L"box");
    qor::sTextbox& state = box->ChangeStateInPlace();
    ASSERT_TRUE(state.loadFontFromFile(L"Noto.ttf"));
    state.faceStyle.setCharSize(c.size);
    state.faceStyle.setFillColor({255, 255, 255, 255});
    state.SetTextShadow(1, 1, {2, 2}, {250, 240, 0, 255});
    state.textVertical = c.vertical;
    if (c.vertical) state.SetSize(40, 36);
    qor::CTransform& transform = state.GetComponent<qor::CTransform>();
    transform.SetPositionXY(c.at);
    transform.SetScale({c.scale, c.scale, 100.0f});
    transform.SetRotation({0.0f, 0.0f, c.degrees});
    ASSERT_TRUE(box->SetText(c.text));

    const Pixels tight = Draw(*box, -1, -1, -1);
    qor::CGlyphBatch* batch = box->GetTextboxBuffer().GetGlyphBatch();
    ASSERT_TRUE(batch);
    batch->SetTightQuads(false);
    const Pixels whole = Draw(*box, -1, -1, -1);
    EXPECT_EQ(batch->GetLastRewrittenQuads(), 2 * static_cast<int>(std::wcslen(c.text)));
    int inked = 0;
    ASSERT_TRUE(SamePixels(tight, whole, &inked));
    EXPECT_GT(inked, 40);
  }
  qor::CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 1;
}

// A smooth page whose letters all sit on whole pixels at their own size is sampled at the nearest texels and
// draws exactly what its letters drawn one by one, smoothly, draw; a page off whole pixels or scaled is sampled
// smoothly, its quads cut to the ink alone. Several sizes, with shadows.
TEST_F(TextboxBufferTest, APageOnWholePixelsDrawsItsSmoothPixels) {
  struct Case {
    int size;
    CoreMath::Vector2<float> at;
    float scale;  // percent
    bool nearest;
  };
  const Case cases[] = {
      {7, {0, 2}, 100, true},  {9, {1, 3}, 100, true},      {14, {3, 2}, 100, true},      {20, {0, 0}, 100, true},
      {24, {2, 1}, 100, true}, {14, {3.5f, 2}, 100, false}, {14, {3, 2.25f}, 100, false}, {14, {2, 2}, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " at " << c.at.x << ", " << c.at.y << " scale " << c.scale);
    auto box = std::make_shared<qor::NTextbox>(qor::NType::textbox, L"box");
    qor::sTextbox& state = box->ChangeStateInPlace();
    ASSERT_TRUE(state.loadFontFromFile(L"Noto.ttf"));
    state.faceStyle.setCharSize(c.size);
    state.faceStyle.setFillColor({255, 255, 255, 255});
    state.SetTextShadow(1, 1, {2, 2}, {250, 240, 0, 255});
    state.SetSize(64, 40);
    state.GetComponent<qor::CTransform>().SetPositionXY(c.at);
    state.GetComponent<qor::CTransform>().SetScale({c.scale, c.scale, 100.0f});
    ASSERT_TRUE(
        box->SetText(L"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い"
                     L"じめじめした所でニャーニャー泣いていた事だけは記憶している。"));
    const Pixels batched = Draw(*box, -1, -1, -1);
    ASSERT_TRUE(box->GetTextboxBuffer().GetGlyphBatch());
    EXPECT_EQ(box->GetTextboxBuffer().GetGlyphBatch()->LastDrawSampledNearest(), c.nearest);
    const Pixels expected = DrawGlyphByGlyph(*box, -1, -1, -1);
    int inked = 0;
    ASSERT_TRUE(SamePixels(batched, expected, &inked));
    EXPECT_GT(inked, 200);
  }

  // A scale or turn that has all but settled (the end of an easing tween, a camera zoom) is no whole-pixel map:
  // far from the box's origin it moves the letters by a fraction of a pixel.
  struct Settling {
    float x;        // of the box; its long line reaches the target's left edge
    float scale;    // percent
    float degrees;  // turned about the box's origin
    bool nearest;
  };
  for (const Settling& c : {Settling{-1000, 99.99f, 0, false}, Settling{-400, 100.01f, 0, false},
                            Settling{-400, 100, 0.01f, false}, Settling{-1000, 100, 0, true}}) {
    SCOPED_TRACE(testing::Message() << "at x " << c.x << " scale " << c.scale << " turned " << c.degrees);
    auto box = std::make_shared<qor::NTextbox>(qor::NType::textbox, L"box");
    qor::sTextbox& state = box->ChangeStateInPlace();
    ASSERT_TRUE(state.loadFontFromFile(L"Noto.ttf"));
    state.faceStyle.setCharSize(14);
    state.faceStyle.setFillColor({255, 255, 255, 255});
    state.SetSize(1200, 40);
    qor::CTransform& transform = state.GetComponent<qor::CTransform>();
    transform.SetPositionXY({c.x, 2});
    transform.SetScale({c.scale, c.scale, 100.0f});
    transform.SetRotation({0.0f, 0.0f, c.degrees});
    ASSERT_TRUE(box->SetText(std::wstring(80, L'名')));
    ASSERT_EQ(box->GetState().lines.size(), 1u);
    const Pixels batched = Draw(*box, -1, -1, -1);
    EXPECT_EQ(box->GetTextboxBuffer().GetGlyphBatch()->LastDrawSampledNearest(), c.nearest);
    const Pixels expected = DrawGlyphByGlyph(*box, -1, -1, -1);
    int inked = 0;
    ASSERT_TRUE(SamePixels(batched, expected, &inked));
    EXPECT_GT(inked, 200);
  }

  // One page moved on and off whole pixels, its text replaced on them, is cut and sampled afresh each time.
  auto box = Box(true);
  ASSERT_TRUE(box->SetText(L"名■一名あ"));
  struct Step {
    const wchar_t* text;  // null: kept
    CoreMath::Vector2<float> at;
    float scale;
    bool nearest;
  };
  for (const Step& step :
       {Step{nullptr, {3, 2}, 100, true}, Step{L"あ名一■名", {3, 2}, 100, true},
        Step{nullptr, {3.5f, 2.25f}, 100, false}, Step{nullptr, {4, 3}, 100, true},
        Step{L"名■一名あ", {4, 3}, 100, true}, Step{nullptr, {4, 3}, 150, false}, Step{nullptr, {2, 5}, 100, true}}) {
    SCOPED_TRACE(testing::Message() << "moved to " << step.at.x << ", " << step.at.y << " scale " << step.scale);
    if (step.text) {
      ASSERT_TRUE(box->SetText(step.text));
    }
    box->ChangeStateInPlace().GetComponent<qor::CTransform>().SetPositionXY(step.at);
    box->ChangeStateInPlace().GetComponent<qor::CTransform>().SetScale({step.scale, step.scale, 100.0f});
    const Pixels batched = Draw(*box, -1, -1, -1);
    EXPECT_EQ(box->GetTextboxBuffer().GetGlyphBatch()->LastDrawSampledNearest(), step.nearest);
    const Pixels expected = DrawGlyphByGlyph(*box, -1, -1, -1);
    ASSERT_TRUE(SamePixels(batched, expected));
  }
}

// A page in another font, followed by a page of as many letters in the box's font shown letter by letter while the
// other font is freed: the letters not yet shown are never drawn from the freed font, on or off whole pixels.
TEST_F(TextboxBufferTest, ANewPageDrawsNothingOfAFreedFont) {
  std::shared_ptr<NStream> stream = ::CStreamLoadMgr::GetInstance().get_stream(
      L"/test_data/NotoSansCJKjp-Regular.ttf", StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
  ASSERT_TRUE(stream);
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/Other.ttf", stream->getData());
  auto box = Box(true);
  ASSERT_TRUE(box->SetText(L"<textFont Other.ttf>名■あ一名</>"));
  ASSERT_EQ(box->GetState().lines.size(), 1u);
  ASSERT_EQ(box->GetState().lines[0].size(), 5u);
  std::weak_ptr<qor::Font> other = box->GetState().lines[0][0]->GetBuffer().getFont();
  ASSERT_FALSE(other.expired());
  ASSERT_NE(other.lock(), box->GetState().faceStyle.getFont());
  box->ChangeStateInPlace().GetComponent<qor::CTransform>().SetPositionXY({2, 3});
  Draw(*box, -1, -1, -1);
  EXPECT_TRUE(box->GetTextboxBuffer().GetGlyphBatch()->LastDrawSampledNearest());

  ASSERT_TRUE(box->SetText(L"あ一名■名", true));
  struct Frame {
    int count, elapsed;
    CoreMath::Vector2<float> at;
    bool release;  // the pools' unused fonts freed before the frame
  };
  const Frame frames[] = {{1, 10, {2, 3}, false}, {1, 20, {2, 3}, true},      {2, 50, {2.5f, 3.25f}, false},
                          {3, 90, {2, 3}, false}, {5, 170, {4.5f, 3}, false}, {5, 200, {4, 3}, false}};
  for (const Frame& frame : frames) {
    SCOPED_TRACE(testing::Message() << frame.count << " letters at " << frame.at.x << ", " << frame.at.y);
    if (frame.release) {
      qor::CFontMgr::GetInstance().ReleaseUnused();
      ASSERT_TRUE(other.expired());
    }
    box->ChangeStateInPlace().GetComponent<qor::CTransform>().SetPositionXY(frame.at);
    const Pixels batched = Draw(*box, 0, frame.count, frame.elapsed);
    const Pixels expected = DrawGlyphByGlyph(*box, 0, frame.count, frame.elapsed);
    int inked = 0;
    ASSERT_TRUE(SamePixels(batched, expected, &inked));
    EXPECT_GT(inked, 40);
  }
}

// A font freed between two frames and loaded again, its glyphs placed elsewhere on its new atlas: the letters shown
// in both frames at the same places are drawn from the new atlas, as letters drawn one by one show them. The new
// font's records may take the freed one's addresses (the runs where they did are counted in "records_reused"), so
// the page must not tell them apart by address alone.
TEST_F(TextboxBufferTest, AFontFreedAndLoadedAgainBetweenFramesIsDrawnFromItsNewAtlas) {
  std::shared_ptr<NStream> stream = ::CStreamLoadMgr::GetInstance().get_stream(
      L"/test_data/NotoSansCJKjp-Regular.ttf", StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
  ASSERT_TRUE(stream);
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/Other.ttf", stream->getData());
  const tstring path = NHelper::GetFilepathFromQorTop(L"Fonts/", L"Other.ttf");
  auto box = Box(false);
  int reused = 0;
  // Letters the first load places on its atlas before 名; the second load places 名 first.
  for (const wchar_t* before : {L"一", L"■", L"あ", L"一■", L"あ一■", L"■あ"}) {
    SCOPED_TRACE(testing::Message() << "placed before: " << NHelper::ws2s(before));
    std::shared_ptr<qor::Font> font = qor::CFontMgr::GetInstance().GetResource(path, StreamLifetime::temporary);
    ASSERT_TRUE(font);
    for (const wchar_t* c = before; *c; ++c) font->getGlyph(*c, 20, false, 0.0f);
    ASSERT_TRUE(box->SetText(L"<textFont Other.ttf>名名</>"));
    ASSERT_EQ(box->GetState().lines.size(), 1u);
    ASSERT_EQ(box->GetState().lines[0].size(), 2u);
    Draw(*box, -1, -1, -1);
    const qor::Glyph* first_glyph = box->GetState().lines[0][1]->GetBuffer().getFillGlyph();
    ASSERT_TRUE(first_glyph);
    const auto first_record = reinterpret_cast<uintptr_t>(first_glyph);
    const auto first_atlas = reinterpret_cast<uintptr_t>(&font->getAtlas());
    const qor::FloatRect first_place = first_glyph->atlasCoords;
    const std::weak_ptr<qor::Font> freed = font;
    font.reset();

    ASSERT_TRUE(box->SetText(L"名"));
    qor::CFontMgr::GetInstance().ReleaseUnused();
    EXPECT_TRUE(freed.expired());
    ASSERT_TRUE(box->SetText(L"<textFont Other.ttf>名名</>"));
    ASSERT_EQ(box->GetState().lines[0].size(), 2u);
    qor::CFaceBuffer& again = box->GetState().lines[0][1]->GetBuffer();
    again.ensureGeometryUpdate();
    ASSERT_TRUE(again.getFillGlyph());
    EXPECT_FALSE(again.getFillGlyph()->atlasCoords == first_place);
    if (reinterpret_cast<uintptr_t>(again.getFillGlyph()) == first_record &&
        reinterpret_cast<uintptr_t>(&again.getFont()->getAtlas()) == first_atlas)
      ++reused;
    const Pixels batched = Draw(*box, -1, -1, -1);
    const Pixels expected = DrawGlyphByGlyph(*box, -1, -1, -1);
    int inked = 0;
    EXPECT_TRUE(SamePixels(batched, expected, &inked));
    EXPECT_GT(inked, 40);

    ASSERT_TRUE(box->SetText(L"名"));
    qor::CFontMgr::GetInstance().ReleaseUnused();
  }
  RecordProperty("records_reused", reused);
}

// On a target drawn through a part of it (its viewport, the camera's view squeezed into it), a page that runs past
// that part is cut at its edge as letters drawn one by one are, leaves every pixel outside it as it was, and leaves the
// viewport as it found it.
TEST_F(TextboxBufferTest, APageRunningPastAPartialViewportStaysInIt) {
  struct Case {
    const char* label;
    qor::GL::Viewport viewport;
  };
  const Case cases[] = {
      {"even size", {{8, 6}, {40, 26}}},
      {"odd size", {{7, 5}, {41, 27}}},
  };
  qor::GL::Framebuffer& target = *qor::CRenderMgr::GetInstance().GetFrameBuffer();
  const qor::GL::Viewport whole = target.viewport();
  auto box = Box(true);
  ASSERT_TRUE(box->SetText(L"名名名"));
  box->ChangeStateInPlace().GetComponent<qor::CTransform>().SetPositionXY({-2.5f, 20.25f});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    target.setViewport(c.viewport);
    const Pixels batched = Draw(*box, -1, -1, -1);
    GLint after[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, after);
    EXPECT_EQ(after[0], c.viewport.offset.x);
    EXPECT_EQ(after[2], c.viewport.size.x);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    const Pixels expected = DrawGlyphByGlyph(*box, -1, -1, -1);
    int inked = 0;
    for (int y = 0; y < kTargetHeight; ++y)
      for (int x = 0; x < kTargetWidth; ++x) {
        ASSERT_EQ(batched.atFromTop(x, y), expected.atFromTop(x, y)) << x << ", " << y;
        const int from_bottom = kTargetHeight - 1 - y;
        const bool inside = x >= c.viewport.offset.x && x < c.viewport.offset.x + c.viewport.size.x &&
                            from_bottom >= c.viewport.offset.y && from_bottom < c.viewport.offset.y + c.viewport.size.y;
        if (!inside) {
          ASSERT_EQ(batched.atFromTop(x, y), kClear) << x << ", " << y;
        }
        inked += batched.atFromTop(x, y) == kClear ? 0 : 1;
      }
    EXPECT_GT(inked, 40);
  }
  target.setViewport(whole);
}

// A scissor box set before a page is drawn holds the page as it holds letters drawn one by one, and is still in
// force, box and all, once the page is drawn: what is drawn next stays inside it.
TEST_F(TextboxBufferTest, AScissorSetBeforeAPageIsStillInForceAfterIt) {
  struct Case {
    const char* label;
    qor::GL::Viewport viewport;
    GLint scissor[4];
  };
  const Case cases[] = {
      {"whole target", {{0, 0}, {kTargetWidth, kTargetHeight}}, {14, 2, 20, 30}},
      {"partial viewport, box across its edges", {{8, 6}, {40, 26}}, {4, 8, 30, 40}},
      {"box outside the viewport", {{8, 6}, {40, 26}}, {50, 0, 14, 40}},
  };
  qor::GL::Framebuffer& target = *qor::CRenderMgr::GetInstance().GetFrameBuffer();
  const qor::GL::Viewport whole = target.viewport();
  auto box = Box(true);
  ASSERT_TRUE(box->SetText(L"名名名"));
  box->ChangeStateInPlace().GetComponent<qor::CTransform>().SetPositionXY({-2.5f, 20.25f});
  constexpr Rgba kNext{0, 255, 0, 255};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    target.setViewport(c.viewport);
    // The page's pixels, then those after a green clear made right after it.
    const auto under_scissor = [&](const std::function<void()>& draw) {
      target.clearColour({0, 0, 0, 0});
      target.bind();
      qor::GL::SetDepthTest(false);
      glScissor(c.scissor[0], c.scissor[1], c.scissor[2], c.scissor[3]);
      glEnable(GL_SCISSOR_TEST);
      draw();
      EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
      GLint after[4] = {0, 0, 0, 0};
      glGetIntegerv(GL_SCISSOR_BOX, after);
      EXPECT_EQ(std::vector<GLint>(after, after + 4), std::vector<GLint>(c.scissor, c.scissor + 4));
      const Pixels page = ReadWholeTarget(target);
      glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
      return std::make_pair(page, ReadWholeTarget(target));
    };
    const auto [batched, next] = under_scissor([&] { box->GetTextboxBuffer().DrawTextbox(*box, -1, -1, -1); });
    const auto [expected, unused] = under_scissor([&] { DrawGlyphByGlyphHere(*box); });
    int inked = 0;
    for (int y = 0; y < kTargetHeight; ++y)
      for (int x = 0; x < kTargetWidth; ++x) {
        ASSERT_EQ(batched.atFromTop(x, y), expected.atFromTop(x, y)) << x << ", " << y;
        const int from_bottom = kTargetHeight - 1 - y;
        const bool in_scissor = x >= c.scissor[0] && x < c.scissor[0] + c.scissor[2] && from_bottom >= c.scissor[1] &&
                                from_bottom < c.scissor[1] + c.scissor[3];
        if (!in_scissor) {
          ASSERT_EQ(batched.atFromTop(x, y), kClear) << x << ", " << y;
        }
        ASSERT_EQ(next.atFromTop(x, y), in_scissor ? kNext : batched.atFromTop(x, y)) << x << ", " << y;
        inked += batched.atFromTop(x, y) == kClear ? 0 : 1;
      }
    if (c.scissor[0] < c.viewport.offset.x + c.viewport.size.x) {
      EXPECT_GT(inked, 20);
    }
  }
  target.setViewport(whole);
}

// With the depth test on, only a letter's ink stands in front of what is drawn behind it afterwards: the clear
// margins of its quad leave the depth as it was, as letters drawn one by one do.
TEST_F(TextboxBufferTest, ClearMarginsOfLettersHideNothingBehindThem) {
  auto box = Box(true);
  qor::CSquareColouredImpl square;
  // The whole target, farther than the text (which lies half way in depth).
  const glm::mat4 behind = glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, -1.0f, 0.9f)) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(2.0f, 2.0f, 1.0f));
  const auto draw = [&](bool batched) {
    qor::GL::Framebuffer& target = *qor::CRenderMgr::GetInstance().GetFrameBuffer();
    target.clearColour({0, 0, 0, 0});
    qor::GL::SetDepthWrite(true);
    target.clearDepth();
    target.bind();
    qor::GL::SetDepthFunctionLessOrEqual();
    qor::GL::SetDepthTest(true);
    if (batched)
      box->GetTextboxBuffer().DrawTextbox(*box, -1, -1, -1);
    else
      DrawGlyphByGlyphHere(*box);
    qor::CRenderMgr::SetBlendMode(BlendAlpha);
    square.Draw(behind, {0, 255, 0, 255});
    qor::GL::SetDepthTest(false);
    return ReadWholeTarget(target);
  };
  const Pixels batched = draw(true);
  const Pixels expected = draw(false);
  int behind_shown = 0;
  for (int y = 0; y < kTargetHeight; ++y)
    for (int x = 0; x < kTargetWidth; ++x) {
      ASSERT_EQ(batched.atFromTop(x, y), expected.atFromTop(x, y)) << x << ", " << y;
      behind_shown += batched.atFromTop(x, y) == Rgba{0, 255, 0, 255} ? 1 : 0;
    }
  // The letters' ink hides the square, the rest of the target shows it.
  EXPECT_GT(behind_shown, kTargetWidth * kTargetHeight / 2);
  EXPECT_LT(behind_shown, kTargetWidth * kTargetHeight);
}

// A page with shadows is one draw; an unchanged page writes no vertex again, a letter that changes colour only
// its own quad, and a reveal only the letters it brings in.
TEST_F(TextboxBufferTest, APageIsOneDrawRewrittenOnlyWhereItChanged) {
  auto box = Box(true);
  ASSERT_TRUE(box->SetText(L"名名名名"));
  Draw(*box, -1, -1, -1);
  const qor::CGlyphBatch* batch = box->GetTextboxBuffer().GetGlyphBatch();
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->GetLastDrawCalls(), 1);
  EXPECT_EQ(batch->GetLastRewrittenQuads(), 8);  // four shadows, four fills

  Draw(*box, -1, -1, -1);
  EXPECT_EQ(batch->GetLastDrawCalls(), 1);
  EXPECT_EQ(batch->GetLastRewrittenQuads(), 0);

  box->GetState().lines[0][2]->GetBuffer().setFillColor({0, 255, 0, 255});
  const Pixels pixels = Draw(*box, -1, -1, -1);
  EXPECT_EQ(batch->GetLastRewrittenQuads(), 1);
  int green = 0;
  for (int y = 0; y < kTargetHeight; ++y)
    for (int x = 0; x < kTargetWidth; ++x) green += pixels.atFromTop(x, y) == Rgba{0, 255, 0, 255} ? 1 : 0;
  EXPECT_GT(green, 10);

  // Letters 0 and 1 shown, 2 and 3 not yet due: the hidden ones keep their quads and cost no draw of their own.
  Draw(*box, 0, 2, 41);
  EXPECT_EQ(batch->GetLastDrawCalls(), 1);  // the shown shadows, then the shown fills
  EXPECT_EQ(batch->GetLastDrawnQuads(), 4);
  EXPECT_EQ(batch->GetLastRewrittenQuads(), 0);
}

// A page whose faces and reveal are as at its last draw is drawn again without handing its letters to the batch;
// whatever changes what a letter draws hands them over again, and the pixels are those of the change.
TEST_F(TextboxBufferTest, AnUnchangedPageKeepsItsLettersAndAChangeHandsThemOverAgain) {
  auto box = Box(true);
  ASSERT_TRUE(box->SetText(L"名あ名あ"));
  qor::sTextbox& state = box->ChangeStateInPlace();
  auto other = Box(true);
  ASSERT_TRUE(other->SetText(L"名名名名"));
  qortests::CTimeMgr& time = static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance());
  const qor::CTextboxBuffer& buffer = box->GetTextboxBuffer();
  Draw(*box, -1, -1, -1);
  EXPECT_FALSE(buffer.LastDrawKeptLetters());
  const Pixels first = Draw(*box, -1, -1, -1);
  EXPECT_TRUE(buffer.LastDrawKeptLetters());
  ASSERT_TRUE(SamePixels(first, DrawGlyphByGlyph(*box, -1, -1, -1)));

  struct Change {
    const char* label;
    std::function<void()> apply;
    bool shows = true;  // whether the pixels change
  };
  const Change changes[] = {
      {"another box's face put in a letter's place",
       [&] { state.lines[0][1] = other->ChangeStateInPlace().lines[0][1]; }},
      {"a letter's colour",
       [&] {
         state.lines[0][1]->GetBuffer().setFillColor({0, 255, 0, 255});
       }},
      {"a letter's shadow colour",
       [&] {
         state.lines[0][2]->GetBuffer().setOutlineColor({255, 255, 0, 255});
       }},
      {"a letter's shadow offset",
       [&] {
         state.lines[0][2]->GetBuffer().setShadowOffset({1, 4});
       }},
      {"a letter's style", [&] { state.lines[0][0]->GetBuffer().setTextStyle(qor::FaceStyle::Bold); }},
      {"a letter's character", [&] { state.lines[0][2]->GetBuffer().setChar(L'あ'); }},
      {"a letter's place",
       [&] {
         state.lines[0][1]->GetTransform().SetPositionXY({30, 2});
       }},
      {"a letter's buffer copied from another",
       [&] { state.lines[0][0]->GetBuffer() = state.lines[0][3]->GetBuffer(); }},
      {"a read fade started",
       [&] {
         state.lines[0][0]->SetReadTransition(qor::ReadTransition{60, 400.0f, 0.0f});
         state.lines[0][0]->StartReadTransition();
       },
       false},
      {"the read fade running",
       [&] {
         time.SetDeltaUpdateMs(100.0f);
         box->DoUpdate();
         time.SetDeltaUpdateMs(0.0f);
       }},
      {"the box's alpha",
       [&] {
         state.GetComponent<qor::CColour>().SetColour({255, 255, 255, 150});
       }},
      {"the box's shadow", [&] { state.textShadow = 0; }},
      {"the text", [&] { ASSERT_TRUE(box->SetText(L"あ名")); }},
      {"a letter added", [&] { ASSERT_TRUE(box->SetText(L"あ名あ")); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.label);
    const Pixels before = Draw(*box, -1, -1, -1);
    ASSERT_TRUE(buffer.LastDrawKeptLetters());
    change.apply();
    const Pixels after = Draw(*box, -1, -1, -1);
    EXPECT_FALSE(buffer.LastDrawKeptLetters());
    EXPECT_EQ(!SamePixels(after, before), change.shows);
    ASSERT_TRUE(SamePixels(after, DrawGlyphByGlyph(*box, -1, -1, -1)));
    Draw(*box, -1, -1, -1);
    EXPECT_TRUE(buffer.LastDrawKeptLetters());
  }

  // A finished read fade stays as it ended.
  time.SetDeltaUpdateMs(1000.0f);
  box->DoUpdate();
  time.SetDeltaUpdateMs(0.0f);
  Draw(*box, -1, -1, -1);
  box->DoUpdate();
  Draw(*box, -1, -1, -1);
  EXPECT_TRUE(buffer.LastDrawKeptLetters());

  // A reveal: each step of its fade hands the letters over; once every letter is in, the time passing does not.
  state.textFlowStrength = 2;
  struct Step {
    int count;
    int elapsed;
    bool kept;
  };
  for (const Step& step : {Step{1, 10, false}, Step{1, 10, true}, Step{1, 30, false}, Step{2, 60, false},
                           Step{4, 200, false}, Step{4, 250, true}, Step{4, 900, true}}) {
    SCOPED_TRACE(testing::Message() << "reveal at " << step.elapsed << " ms");
    const Pixels pixels = Draw(*box, 0, step.count, step.elapsed);
    EXPECT_EQ(buffer.LastDrawKeptLetters(), step.kept);
    ASSERT_TRUE(SamePixels(pixels, DrawGlyphByGlyph(*box, 0, step.count, step.elapsed)));
  }
}

// In the checking mode kept letters are handed over all the same: one changed behind the count's back (through a
// transform taken long before) is drawn as it now is, and reported.
TEST_F(TextboxBufferTest, TheFrameCheckHandsKeptLettersOverAgainAndReportsAChange) {
  auto box = Box(false);
  ASSERT_TRUE(box->SetText(L"名あ名"));
  std::vector<std::string> reports;
  const bool was_checking = qor::CRenderMgr::check_unchanged_frames;
  const std::function<void(const std::string&)> was_report = qor::CRenderMgr::report_frame_difference;
  qor::CRenderMgr::check_unchanged_frames = true;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  qor::CTransform& place = box->ChangeStateInPlace().lines[0][1]->GetTransform();
  Draw(*box, -1, -1, -1);
  Draw(*box, -1, -1, -1);
  EXPECT_TRUE(box->GetTextboxBuffer().LastDrawKeptLetters());
  EXPECT_EQ(reports, std::vector<std::string>{});
  place.SetPositionXY({36, 4});
  const Pixels moved = Draw(*box, -1, -1, -1);
  qor::CRenderMgr::check_unchanged_frames = was_checking;
  qor::CRenderMgr::report_frame_difference = was_report;
  ASSERT_TRUE(SamePixels(moved, DrawGlyphByGlyph(*box, -1, -1, -1)));
  ASSERT_EQ(reports.size(), 1u) << ::testing::PrintToString(reports);
  EXPECT_NE(reports[0].find("text box 'box' kept its letters as unchanged, but added again they differ"),
            std::string::npos)
      << reports[0];
}

// Letters wholly outside the target are left out of the draws, whichever side they lie on; the letters that reach
// into it draw what letters drawn one by one draw.
TEST_F(TextboxBufferTest, LettersWhollyOutsideTheTargetAreNotDrawn) {
  struct Case {
    const char* label;
    CoreMath::Vector2<float> at;
    int quads;  // shadows and fills drawn
  };
  // Ten 20 px letters in a row, each with its shadow, on a 64 x 40 target.
  const Case cases[] = {
      {"running past the right edge", {10, 8}, 6}, {"starting past the left edge", {-150, 8}, 6},
      {"above the top edge", {10, -60}, 0},        {"below the bottom edge", {10, 60}, 0},
      {"far to the right", {400, 8}, 0},
  };
  auto box = Box(true);
  ASSERT_TRUE(box->SetText(L"名名名名名名名名名名"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    box->ChangeStateInPlace().GetComponent<qor::CTransform>().SetPositionXY(c.at);
    const Pixels batched = Draw(*box, -1, -1, -1);
    const qor::CGlyphBatch* batch = box->GetTextboxBuffer().GetGlyphBatch();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->GetLastDrawnQuads(), c.quads);
    EXPECT_EQ(batch->GetLastDrawCalls(), c.quads > 0 ? 1 : 0);
    int inked = 0;
    ASSERT_TRUE(SamePixels(batched, DrawGlyphByGlyph(*box, -1, -1, -1), &inked));
    EXPECT_EQ(inked > 0, c.quads > 0);
  }
}

// Small pages go into pictures too while a check asks for it.
class SmallPagesInPictures {
 public:
  SmallPagesInPictures() : _was(qor::CGlyphBatch::pictures_for_every_page) {
    qor::CGlyphBatch::pictures_for_every_page = true;
  }
  ~SmallPagesInPictures() { qor::CGlyphBatch::pictures_for_every_page = _was; }
  SmallPagesInPictures(const SmallPagesInPictures&) = delete;
  SmallPagesInPictures& operator=(const SmallPagesInPictures&) = delete;

 private:
  bool _was;
};

// The target cleared to `background` (a depth of 1 as well), the box drawn into it, batched or glyph by glyph,
// with the depth test on or off.
Pixels DrawOver(qor::NTextbox& box, const glm::vec4& background, bool depth, bool batched) {
  qor::GL::Framebuffer& target = *qor::CRenderMgr::GetInstance().GetFrameBuffer();
  target.clearColour(background);
  qor::GL::SetDepthWrite(true);
  target.clearDepth();
  target.bind();
  qor::GL::SetDepthFunctionLessOrEqual();
  qor::GL::SetDepthTest(depth);
  if (batched)
    box.GetTextboxBuffer().DrawTextbox(box, -1, -1, -1);
  else
    DrawGlyphByGlyphHere(box);
  qor::GL::SetDepthTest(false);
  return ReadWholeTarget(target);
}

// A page drawn unchanged is laid down from pictures of its letters after a few draws, and every pixel is the one its
// glyphs give, over a coloured target, with the depth test on or off: letters with shadows or outlines all round,
// letters whose ink overlaps (joined dashes), faded letters and boxes, vertical text.
TEST_F(TextboxBufferTest, AnUnchangedPageFromPicturesDrawsWhatItsGlyphsDraw) {
  const SmallPagesInPictures small;
  struct Case {
    const char* label;
    const wchar_t* text;
    int thickness;  // of the shadow; 0: none
    CoreMath::Vector2<int> offset;
    float box_alpha;
    bool vertical;
    bool depth;
    bool pictures;  // whether it is drawn from pictures
  };
  const Case cases[] = {
      {"plain", L"名あA名", 0, {0, 0}, 255, false, false, true},
      {"shadow", L"名あA名", 1, {2, 2}, 255, false, false, true},
      {"outline all round", L"名あA", 2, {0, 0}, 255, false, false, true},
      {"joined dashes", L"A----B", 1, {1, 1}, 255, false, false, true},
      {"faded box", L"名あA", 1, {2, 2}, 120, false, false, true},
      {"vertical", L"名、名", 1, {2, 2}, 255, true, false, true},
      // A turned letter does not lie on whole pixels.
      {"vertical with a turned letter", L"名A", 1, {2, 2}, 255, true, false, false},
      {"depth test, shadow", L"名あA名", 1, {2, 2}, 255, false, true, true},
      // Under the depth test only opaque letters go into pictures.
      {"depth test, faded box", L"名あA", 1, {2, 2}, 120, false, true, false},
  };
  const glm::vec4 backgrounds[] = {{0.1f, 0.3f, 0.5f, 0.8f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto box = std::make_shared<qor::NTextbox>(qor::NType::textbox, L"box");
    qor::sTextbox& state = box->ChangeStateInPlace();
    ASSERT_TRUE(state.loadFontFromFile(L"Noto.ttf"));
    state.faceStyle.setCharSize(12);
    state.faceStyle.setFillColor({250, 120, 30, 255});
    state.SetTextShadow(c.thickness > 0 ? 1 : 0, c.thickness, c.offset, {20, 40, 240, 200});
    state.textVertical = c.vertical;
    if (c.vertical) state.SetSize(40, 36);
    state.GetComponent<qor::CTransform>().SetPositionXY({4, 6});
    state.GetComponent<qor::CColour>().SetColour({255, 255, 255, c.box_alpha});
    ASSERT_TRUE(box->SetText(c.text));
    box->DoUpdate();
    for (const glm::vec4& background : backgrounds) {
      SCOPED_TRACE(testing::Message() << "background alpha " << background.a);
      for (int draw = 0; draw < qor::CGlyphBatch::kSteadyDrawsBeforePictures; ++draw)
        DrawOver(*box, background, c.depth, true);
      const Pixels batched = DrawOver(*box, background, c.depth, true);
      const qor::CGlyphBatch* batch = box->GetTextboxBuffer().GetGlyphBatch();
      ASSERT_TRUE(batch);
      EXPECT_EQ(batch->LastDrawUsedPictures(), c.pictures);
      EXPECT_EQ(batch->GetPictureQuads() > 0, c.pictures);
      int inked = 0;
      ASSERT_TRUE(SamePixels(batched, DrawOver(*box, background, c.depth, false), &inked));
      EXPECT_GT(inked, 40);
    }
  }
}

// Pictures are laid down only over the rows their letters reach, each stretch of rows as wide as its letters go (lines
// set close go together, an empty line parts them): a long line over a short one after an empty line costs far less
// than the rectangle round them, and every pixel (and under the depth test every depth) is what the glyphs give.
TEST_F(TextboxBufferTest, PicturesAreLaidDownOnlyOverTheRowsTheirLettersReach) {
  const SmallPagesInPictures small;
  auto box = std::make_shared<qor::NTextbox>(qor::NType::textbox, L"box");
  qor::sTextbox& state = box->ChangeStateInPlace();
  ASSERT_TRUE(state.loadFontFromFile(L"Noto.ttf"));
  state.faceStyle.setCharSize(8);
  state.faceStyle.setFillColor({250, 120, 30, 255});
  state.SetSize(56, 38);
  state.GetComponent<qor::CTransform>().SetPositionXY({4, 1});
  ASSERT_TRUE(box->SetText(L"名あA名名名\n\nあ"));
  box->DoUpdate();
  const glm::vec4 background{0.1f, 0.3f, 0.5f, 0.8f};
  for (const bool depth : {false, true}) {
    SCOPED_TRACE(depth ? "depth test" : "no depth test");
    for (int draw = 0; draw < qor::CGlyphBatch::kSteadyDrawsBeforePictures; ++draw)
      DrawOver(*box, background, depth, true);
    const Pixels batched = DrawOver(*box, background, depth, true);
    const qor::CGlyphBatch* batch = box->GetTextboxBuffer().GetGlyphBatch();
    ASSERT_TRUE(batch);
    ASSERT_TRUE(batch->LastDrawUsedPictures());
    const qor::GL::Texture2D* picture = batch->GetPictureTexture(1);
    ASSERT_TRUE(picture);
    const int64_t around = static_cast<int64_t>(picture->size().x) * picture->size().y;
    EXPECT_GT(batch->GetPicturePixels(), 0);
    EXPECT_LT(batch->GetPicturePixels() * 3, around * 2);
    int inked = 0;
    ASSERT_TRUE(SamePixels(batched, DrawOver(*box, background, depth, false), &inked));
    EXPECT_GT(inked, 40);
    if (!depth) continue;
    // The depth left behind: a green square over the whole target, behind the text, shows only where no letter
    // wrote its depth.
    const auto depth_left = [&](bool from_pictures) {
      DrawOver(*box, background, true, from_pictures);
      qor::GL::Framebuffer& target = *qor::CRenderMgr::GetInstance().GetFrameBuffer();
      target.bind();
      qor::GL::SetDepthTest(true);
      qor::CRenderMgr::SetBlendMode(BlendAlpha);
      qor::CSquareColouredImpl square;
      square.Draw(glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, -1.0f, 0.9f)) *
                      glm::scale(glm::mat4(1.0f), glm::vec3(2.0f, 2.0f, 1.0f)),
                  {0, 255, 0, 255});
      qor::GL::SetDepthTest(false);
      return ReadWholeTarget(target);
    };
    const Pixels left = depth_left(true);
    ASSERT_TRUE(box->GetTextboxBuffer().GetGlyphBatch()->LastDrawUsedPictures());
    ASSERT_TRUE(SamePixels(left, depth_left(false)));
  }
}

// Of letters whose ink meets, each pixel's first fragment goes into the picture's first layer, its second into the
// next, and so on: a row of joined dashes and two pairs of letters set apart go in whole, in two layers. Letters
// piled on one place beyond the layers a picture may have are drawn over it as glyphs, in their order. Every pixel is
// what the glyphs give, over any background, with the depth test on or off.
TEST_F(TextboxBufferTest, OfLettersWhoseInkMeetsEachFragmentGoesIntoALayerOfItsOwn) {
  const SmallPagesInPictures small;
  struct Case {
    const char* label;
    const wchar_t* text;
    bool piled;  // every letter moved onto the first one's place
    int quads;   // in the fills' picture
    size_t layers;
  };
  const int most = static_cast<int>(qor::CGlyphBatch::kMostLayers);
  const Case cases[] = {{"joined dashes", L"----", false, 4, 2},
                        {"two pairs", L"--  --", false, 4, 2},
                        {"piled letters", L"名あ名あ名あ", true, most, qor::CGlyphBatch::kMostLayers}};
  const glm::vec4 backgrounds[] = {{0.1f, 0.3f, 0.5f, 0.8f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto box = std::make_shared<qor::NTextbox>(qor::NType::textbox, L"box");
    qor::sTextbox& state = box->ChangeStateInPlace();
    ASSERT_TRUE(state.loadFontFromFile(L"Noto.ttf"));
    state.faceStyle.setCharSize(12);
    state.faceStyle.setFillColor({250, 120, 30, 230});
    state.GetComponent<qor::CTransform>().SetPositionXY({4, 6});
    ASSERT_TRUE(box->SetText(c.text));
    if (c.piled) {
      const CoreMath::Vector2<float> at = state.lines[0][0]->GetTransform().GetPositionXY();
      for (const std::shared_ptr<qor::NFace>& face : state.lines[0]) face->GetTransform().SetPositionXY(at);
    }
    box->DoUpdate();
    for (const bool depth : {false, true})
      for (const glm::vec4& background : backgrounds) {
        SCOPED_TRACE(testing::Message() << (depth ? "depth test, " : "") << "background alpha " << background.a);
        for (int draw = 0; draw < qor::CGlyphBatch::kSteadyDrawsBeforePictures; ++draw)
          DrawOver(*box, background, depth, true);
        const Pixels batched = DrawOver(*box, background, depth, true);
        const qor::CGlyphBatch* batch = box->GetTextboxBuffer().GetGlyphBatch();
        ASSERT_TRUE(batch);
        // Under the depth test only opaque letters go in.
        EXPECT_EQ(batch->LastDrawUsedPictures(), !depth);
        EXPECT_EQ(batch->GetPictureQuads(), depth ? 0 : c.quads);
        if (!depth) {
          EXPECT_EQ(batch->GetPictureLayers(1), c.layers);
        }
        int inked = 0;
        ASSERT_TRUE(SamePixels(batched, DrawOver(*box, background, depth, false), &inked));
        EXPECT_GT(inked, 10);
      }
  }
}

// Letters whose shadows meet all along a line go into pictures of as many layers as fragments meet at a pixel (each
// pixel's first fragment in the first layer, its second in the next, and so on), not only the first of each row of
// them: every shadow and fill is in, and every pixel is what the glyphs give, over any background, bold, vertical
// and faded too. Under the depth test only opaque letters go in: the translucent shadows are drawn over.
TEST_F(TextboxBufferTest, LettersWhoseShadowsMeetAllAlongALineGoIntoLayeredPictures) {
  const SmallPagesInPictures small;
  struct Case {
    const char* label;
    const wchar_t* text;
    int style;
    bool vertical;
    float box_alpha;
  };
  const Case cases[] = {
      {"regular", L"名あ名あ名", qor::FaceStyle::Regular, false, 255},
      {"bold", L"名あ名あ名", qor::FaceStyle::Bold, false, 255},
      {"vertical", L"名、名", qor::FaceStyle::Regular, true, 255},
      {"faded box", L"名あ名あ名", qor::FaceStyle::Regular, false, 140},
  };
  const glm::vec4 backgrounds[] = {{0.1f, 0.3f, 0.5f, 0.8f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto box = std::make_shared<qor::NTextbox>(qor::NType::textbox, L"box");
    qor::sTextbox& state = box->ChangeStateInPlace();
    ASSERT_TRUE(state.loadFontFromFile(L"Noto.ttf"));
    state.faceStyle.setCharSize(10);
    state.faceStyle.setTextStyle(c.style);
    state.faceStyle.setFillColor({250, 120, 30, 255});
    state.SetTextShadow(1, 2, {1, 1}, {20, 40, 240, 200});
    state.textVertical = c.vertical;
    if (c.vertical) state.SetSize(24, 38);
    state.GetComponent<qor::CTransform>().SetPositionXY({3, 2});
    state.GetComponent<qor::CColour>().SetColour({255, 255, 255, c.box_alpha});
    ASSERT_TRUE(box->SetText(c.text));
    box->DoUpdate();
    const int letters = static_cast<int>(std::wcslen(c.text));
    for (const bool depth : {false, true})
      for (const glm::vec4& background : backgrounds) {
        SCOPED_TRACE(testing::Message() << (depth ? "depth test, " : "") << "background alpha " << background.a);
        for (int draw = 0; draw < qor::CGlyphBatch::kSteadyDrawsBeforePictures; ++draw)
          DrawOver(*box, background, depth, true);
        const Pixels batched = DrawOver(*box, background, depth, true);
        const qor::CGlyphBatch* batch = box->GetTextboxBuffer().GetGlyphBatch();
        ASSERT_TRUE(batch);
        const bool opaque = c.box_alpha == 255;
        EXPECT_EQ(batch->LastDrawUsedPictures(), !depth || opaque);
        if (!depth) {
          EXPECT_EQ(batch->GetPictureQuads(), 2 * letters);
          EXPECT_GE(batch->GetPictureLayers(0), 2u);
        } else if (opaque) {
          EXPECT_EQ(batch->GetPictureQuads(), letters);
        }
        int inked = 0;
        ASSERT_TRUE(SamePixels(batched, DrawOver(*box, background, depth, false), &inked));
        EXPECT_GT(inked, 80);
      }
  }
}

// Whatever changes a page draws it again from its glyphs, and the pixels are those of the change: a letter's colour,
// a reveal step, the box's place and alpha, the text, a letter's style and shadow, the screen space; once unchanged
// again the page goes back to pictures.
TEST_F(TextboxBufferTest, AChangedPageIsDrawnAgainFromItsGlyphs) {
  const SmallPagesInPictures small;
  auto box = Box(true);
  ASSERT_TRUE(box->SetText(L"名あ名あ"));
  const glm::vec4 background{0.2f, 0.6f, 0.2f, 1.0f};
  const auto steady = [&] {
    for (int draw = 0; draw < qor::CGlyphBatch::kSteadyDrawsBeforePictures + 1; ++draw)
      DrawOver(*box, background, false, true);
    ASSERT_TRUE(box->GetTextboxBuffer().GetGlyphBatch()->LastDrawUsedPictures());
  };
  struct Change {
    const char* label;
    std::function<void()> apply;
  };
  qor::sTextbox& state = box->ChangeStateInPlace();
  const Change changes[] = {
      {"a letter's colour",
       [&] {
         state.lines[0][1]->GetBuffer().setFillColor({0, 0, 255, 255});
       }},
      {"a letter's style", [&] { state.lines[0][0]->GetBuffer().setTextStyle(qor::FaceStyle::Bold); }},
      {"a letter's shadow",
       [&] {
         state.lines[0][2]->GetBuffer().setOutlineColor({255, 255, 0, 255});
       }},
      {"the box's place",
       [&] {
         state.GetComponent<qor::CTransform>().SetPositionXY({12, 10});
       }},
      {"the box's alpha",
       [&] {
         state.GetComponent<qor::CColour>().SetColour({255, 255, 255, 90});
       }},
      {"the text", [&] { ASSERT_TRUE(box->SetText(L"あ名")); }},
      {"the screen space",
       [&] {
         qor::CCameraMgr::GetInstance().SetViewportSize({kTargetWidth / 2, kTargetHeight});
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.label);
    steady();
    const Pixels before = DrawOver(*box, background, false, true);
    change.apply();
    qor::CCameraMgr::GetInstance().RecalculateMatrices();
    box->DoUpdate();
    const Pixels after = DrawOver(*box, background, false, true);
    EXPECT_FALSE(box->GetTextboxBuffer().GetGlyphBatch()->LastDrawUsedPictures());
    EXPECT_FALSE(SamePixels(after, before));
    ASSERT_TRUE(SamePixels(after, DrawOver(*box, background, false, false)));
  }
  qor::CCameraMgr::GetInstance().SetViewportSize({kTargetWidth, kTargetHeight});
  qor::CCameraMgr::GetInstance().RecalculateMatrices();

  // A reveal step: letters 0 and 1 shown, then letter 2 as well.
  ASSERT_TRUE(box->SetText(L"名あ名あ"));
  box->DoUpdate();
  for (int draw = 0; draw < qor::CGlyphBatch::kSteadyDrawsBeforePictures + 1; ++draw) Draw(*box, 0, 2, 41);
  ASSERT_TRUE(box->GetTextboxBuffer().GetGlyphBatch()->LastDrawUsedPictures());
  const Pixels two = Draw(*box, 0, 2, 41);
  const Pixels three = Draw(*box, 0, 3, 81);
  EXPECT_FALSE(box->GetTextboxBuffer().GetGlyphBatch()->LastDrawUsedPictures());
  EXPECT_FALSE(SamePixels(three, two));
  ASSERT_TRUE(SamePixels(three, DrawGlyphByGlyph(*box, 0, 3, 81)));
}

// The frame check draws a frame that laid text down from pictures again glyph by glyph and compares: silent while
// the pictures hold what the letters draw, a report once a picture holds something else.
TEST_F(TextboxBufferTest, TheFrameCheckDrawsFramesFromPicturesAgainGlyphByGlyph) {
  const SmallPagesInPictures small;
  auto box = Box(true);
  box->ChangeStateInPlace().textSpeed = 0;
  ASSERT_TRUE(box->SetText(L"名あ名あ"));
  qor::CNode& root =
      qor::CoreHelper::Entities().pRoot->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>();
  ASSERT_TRUE(root.AddChild(box));
  std::vector<std::string> reports;
  const bool was_checking = qor::CRenderMgr::check_unchanged_frames;
  const std::function<void(const std::string&)> was_report = qor::CRenderMgr::report_frame_difference;
  qor::CRenderMgr::check_unchanged_frames = true;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  qor::CRenderMgr& render = qor::CRenderMgr::GetInstance();
  for (int frame = 0; frame < qor::CGlyphBatch::kSteadyDrawsBeforePictures + 3; ++frame) EXPECT_TRUE(render.Render());
  EXPECT_EQ(reports, std::vector<std::string>{});
  const qor::CGlyphBatch* batch = box->GetTextboxBuffer().GetGlyphBatch();
  ASSERT_TRUE(batch);
  const qor::GL::Texture2D* picture = batch->GetPictureTexture(1);
  ASSERT_TRUE(picture);
  // The fills' picture turns green without a call of the GL layer.
  std::vector<uint8_t> texels;
  for (int k = 0; k < picture->size().x * picture->size().y; ++k) texels.insert(texels.end(), {0, 255, 0, 255});
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, picture->id());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture->size().x, picture->size().y, GL_RGBA, GL_UNSIGNED_BYTE,
                  texels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  EXPECT_TRUE(render.Render());
  qor::CRenderMgr::check_unchanged_frames = was_checking;
  qor::CRenderMgr::report_frame_difference = was_report;
  root.RemoveAllChildren();
  // The frame's calls are those of the frame before as well: the check of unchanged frames reports it too.
  const auto from_pictures = std::find_if(reports.begin(), reports.end(), [](const std::string& report) {
    return report.find("drew text from pictures of its letters, but drawn glyph by glyph it differs") !=
           std::string::npos;
  });
  ASSERT_NE(from_pictures, reports.end()) << ::testing::PrintToString(reports);
  EXPECT_EQ(from_pictures->rfind("frame check: frame ", 0), 0u) << *from_pictures;
  EXPECT_NE(from_pictures->find("'box'"), std::string::npos) << *from_pictures;
}

// A shadowed page with a ruby, drawn by the frame pass, goes into layered pictures (its ruby box into its own), and
// the frame check, drawing each such frame again glyph by glyph, finds nothing to report.
TEST_F(TextboxBufferTest, TheFrameCheckIsSilentOverLayeredPicturesOfAShadowedPageWithRuby) {
  const SmallPagesInPictures small;
  auto box = Box(true);
  box->ChangeStateInPlace().textSpeed = 0;
  box->ChangeStateInPlace().SetTextShadow(1, 2, {1, 1}, {0, 0, 255, 255});
  ASSERT_TRUE(box->SetText(L"名<ruby なまえ>名前</>あ", true));
  qor::CNode& root =
      qor::CoreHelper::Entities().pRoot->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>();
  ASSERT_TRUE(root.AddChild(box));
  std::vector<std::string> reports;
  const bool was_checking = qor::CRenderMgr::check_unchanged_frames;
  const std::function<void(const std::string&)> was_report = qor::CRenderMgr::report_frame_difference;
  qor::CRenderMgr::check_unchanged_frames = true;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  qor::CRenderMgr& render = qor::CRenderMgr::GetInstance();
  for (int frame = 0; frame < qor::CGlyphBatch::kSteadyDrawsBeforePictures + 3; ++frame) {
    box->DoUpdate();
    EXPECT_TRUE(render.Render());
  }
  qor::CRenderMgr::check_unchanged_frames = was_checking;
  qor::CRenderMgr::report_frame_difference = was_report;
  EXPECT_EQ(reports, std::vector<std::string>{});
  const qor::CGlyphBatch* batch = box->GetTextboxBuffer().GetGlyphBatch();
  ASSERT_TRUE(batch);
  EXPECT_GT(batch->GetPictureQuads(), 0);
  EXPECT_GE(batch->GetPictureLayers(0), 2u);
  ASSERT_EQ(box->GetState().rubyTexts.size(), 1u);
  const std::shared_ptr<qor::NTextbox> ruby = box->GetState().rubyTexts.begin()->second.ruby_textbox;
  ASSERT_TRUE(ruby);
  const qor::CGlyphBatch* ruby_batch = ruby->GetTextboxBuffer().GetGlyphBatch();
  ASSERT_TRUE(ruby_batch);
  EXPECT_GT(ruby_batch->GetPictureQuads(), 0);
  root.RemoveAllChildren();
}

// A page drawn from pictures beside a box whose text changes every frame (a clock a side script keeps setting): the
// change hands every box's letters over again, but the page's quads are unchanged, so it stays in its pictures and
// draws what its glyphs draw.
TEST_F(TextboxBufferTest, APageStaysInItsPicturesBesideABoxChangingEveryFrame) {
  const SmallPagesInPictures small;
  auto page = Box(true);
  ASSERT_TRUE(page->SetText(L"名あ名あ"));
  auto clock = Box(false);
  clock->ChangeStateInPlace().GetComponent<qor::CTransform>().SetPositionXY({10, 30});
  const glm::vec4 background{0.2f, 0.6f, 0.2f, 1.0f};
  for (int draw = 0; draw <= qor::CGlyphBatch::kSteadyDrawsBeforePictures; ++draw)
    DrawOver(*page, background, false, true);
  ASSERT_TRUE(page->GetTextboxBuffer().GetGlyphBatch()->LastDrawUsedPictures());
  for (const wchar_t* time : {L"あ", L"名", L"ああ", L"名名"}) {
    SCOPED_TRACE(NHelper::ws2s(time));
    ASSERT_TRUE(clock->SetText(time));
    DrawOver(*clock, background, false, true);
    const Pixels drawn = DrawOver(*page, background, false, true);
    EXPECT_FALSE(page->GetTextboxBuffer().LastDrawKeptLetters());
    EXPECT_TRUE(page->GetTextboxBuffer().GetGlyphBatch()->LastDrawUsedPictures());
    ASSERT_TRUE(SamePixels(drawn, DrawOver(*page, background, false, false)));
  }
}

// The dialogue box draws its first waiting icon (here fixed at (40, 20) in the box) while the script waits for
// the click, not in auto reading, not for another box, not while the script reads on.
TEST_F(TextboxBufferTest, WaitingIconShowsWhileTheDialogueBoxWaits) {
  qor::CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
  sprite_checks::AddPicture(CheckStreamLoadMgr(), L"icon.png", 2, 2, std::vector<Rgba>(4, sprite_checks::kGreen));
  struct Case {
    const char* label;
    const wchar_t* dialogue_box;
    qor::ParserState parser_state;
    qor::TextReadMethod method;
    bool drawn;
  };
  const Case cases[] = {
      {"waiting", L"box", qor::ParserState::PARSE_FIN, qor::TextReadMethod::normal, true},
      {"auto reading", L"box", qor::ParserState::PARSE_FIN, qor::TextReadMethod::read_continue, false},
      {"another box", L"other", qor::ParserState::PARSE_FIN, qor::TextReadMethod::normal, false},
      {"reading on", L"box", qor::ParserState::PARSE_CONT, qor::TextReadMethod::normal, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto box = Box(false);
    ASSERT_TRUE(box->ChangeStateInPlace().SetWaitIcon(0, 1, L"icon.png", {40.0f, 20.0f}));
    box->SetTextAlignment(0);
    qor::CoreHelper::SysVars().curUseTextboxName.PushNewVal(c.dialogue_box);
    qor::CParserMgr::GetInstance().CurParser().setParserState(c.parser_state);
    qor::CoreHelper::SetTextReadMethod(c.method);

    qor::GL::Framebuffer& target = *qor::CRenderMgr::GetInstance().GetFrameBuffer();
    target.clearColour({0, 0, 0, 0});
    target.bind();
    qor::GL::SetDepthTest(false);
    box->Render();
    const Pixels pixels = corvane_check::ReadPixels(target);
    const Rgba icon = c.drawn ? sprite_checks::kGreen : kClear;
    for (int y = 28; y < 30; ++y)
      for (int x = 50; x < 52; ++x) EXPECT_EQ(pixels.atFromTop(x, y), icon) << x << ", " << y;
    // The icon is a child of the box only while it is drawn.
    EXPECT_TRUE(box->GetState().GetComponent<qor::CNode>().GetChildren().empty());
  }
  qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::normal);
}

// With the wireframe display on (outside the player) the box's outline is drawn at the size of its first draw.
TEST_F(TextboxBufferTest, BoundingBoxOutlinesTheBox) {
  auto box = Box(false);
  box->ChangeStateInPlace().SetSize(40, 20);
  qor::CRenderMgr::GetInstance().DebugOptions().wireframe = true;
  const Pixels pixels = Draw(*box, -1, -1, -1);
  qor::CRenderMgr::GetInstance().DebugOptions().wireframe = false;
  ASSERT_TRUE(box->GetTextboxBuffer().GetBoundingBox());
  EXPECT_EQ(box->GetTextboxBuffer().GetBoundingBox()->width, 40.0f);
  EXPECT_EQ(box->GetTextboxBuffer().GetBoundingBox()->height, 20.0f);
  const Rgba outline{153, 50, 204, 255};
  int on_outline = 0;
  for (int y = 0; y < kTargetHeight; ++y)
    for (int x = 0; x < kTargetWidth; ++x) {
      if (pixels.atFromTop(x, y) != outline) continue;
      ++on_outline;
      EXPECT_TRUE(x >= 9 && x <= 51 && y >= 7 && y <= 29) << x << ", " << y;
    }
  EXPECT_GT(on_outline, 40);

  // Made once: a later size does not reach it.
  box->ChangeStateInPlace().SetSize(10, 10);
  Draw(*box, -1, -1, -1);
  EXPECT_EQ(box->GetTextboxBuffer().GetBoundingBox()->width, 40.0f);
}

}  // namespace
