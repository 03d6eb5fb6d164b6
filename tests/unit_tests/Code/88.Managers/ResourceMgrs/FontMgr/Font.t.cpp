// Unit tests of fonts read from the check data's font files: glyph metrics and images (Latin, kana, kanji,
// a character the face lacks), bold and outline variants, the glyph cache, keys, the face's metrics and the
// fonts' own vertical forms.
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Image.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Utilities/ConsoleLog.h"

namespace {

using qor::Font;
using qor::Glyph;

constexpr const wchar_t* kSansPath = L"/test_data/NotoSansCJKjp-Regular.ttf";
constexpr const wchar_t* kSerifPath = L"/test_data/KozMinPro-Light_0.otf";

std::shared_ptr<NStream> Stream(const tstring& path) {
  return CStreamLoadMgr::GetInstance().get_stream(path, StreamLifetime::temporary,
                                                  CStreamLoadMgr::GetPath::read_data_dir);
}

// The glyph's image bytes (top row first, W x H), as held before the first upload.
const std::vector<uint8_t>& Pixels(const Glyph& glyph) { return glyph.texture->GetImageData()->bytes; }

bool FrameIsEmpty(const Glyph& glyph) {
  const int w = glyph.textureRect.width;
  const int h = glyph.textureRect.height;
  const std::vector<uint8_t>& p = Pixels(glyph);
  for (int x = 0; x < w; ++x)
    if (p[x] != 0 || p[static_cast<size_t>((h - 1) * w + x)] != 0) return false;
  for (int y = 0; y < h; ++y)
    if (p[static_cast<size_t>(y * w)] != 0 || p[static_cast<size_t>(y * w + w - 1)] != 0) return false;
  return true;
}

class FontTest : public testing::Test {
 protected:
  void SetUp() override {
    std::shared_ptr<NStream> stream = Stream(kSansPath);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(font.loadFromStream(stream));
  }
  Font font;
};

bool HasInk(const Glyph& glyph) {
  return std::any_of(Pixels(glyph).begin(), Pixels(glyph).end(), [](uint8_t v) { return v != 0; });
}

TEST_F(FontTest, GlyphsOfLatinKanaAndKanjiHaveMetricsAndFramedImages) {
  // 'A', HIRAGANA A, the kanji for "name".
  for (uint32_t c : {uint32_t{'A'}, uint32_t{0x3042}, uint32_t{0x540D}}) {
    SCOPED_TRACE(c);
    const Glyph& g = font.getGlyph(c, 32, false, 0.0f);
    EXPECT_GT(g.advance, 0.0f);
    EXPECT_GT(g.verticalAdvance, 0.0f);
    EXPECT_EQ(g.border, 1);
    ASSERT_TRUE(g.texture);
    EXPECT_EQ(g.textureRect.left, 1);
    EXPECT_EQ(g.textureRect.top, 1);
    EXPECT_GE(g.textureRect.width, 3);
    EXPECT_GE(g.textureRect.height, 3);
    EXPECT_EQ(g.texture->getSize(), glm::ivec2(g.textureRect.width, g.textureRect.height));
    EXPECT_EQ(g.texture->getFormat(), qor::GL::PixelFormat::R8);
    EXPECT_EQ(Pixels(g).size(), static_cast<size_t>(g.textureRect.width * g.textureRect.height));
    // Without an outline the placement is the image's own size.
    EXPECT_EQ(g.bounds.width, static_cast<float>(g.textureRect.width));
    EXPECT_EQ(g.bounds.height, static_cast<float>(g.textureRect.height));
    EXPECT_EQ(g.verticalBounds.width, g.bounds.width);
    EXPECT_LT(g.bounds.top, 0.0f);  // above the baseline
    EXPECT_EQ(g.textureCoords, (qor::FloatRect{0.0f, 0.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(HasInk(g));
    EXPECT_TRUE(FrameIsEmpty(g));
  }
  // A full-width kanji advances by the whole em; 'A' by less.
  EXPECT_EQ(font.getGlyph(0x540D, 32, false, 0.0f).advance, 32.0f);
  EXPECT_LT(font.getGlyph('A', 32, false, 0.0f).advance, 32.0f);
}

TEST_F(FontTest, SpaceHasAnAdvanceButNoImage) {
  const Glyph& space = font.getGlyph(' ', 32, false, 0.0f);
  EXPECT_GT(space.advance, 0.0f);
  EXPECT_EQ(space.border, 0);
  EXPECT_FALSE(space.texture);
  EXPECT_EQ(space.textureRect, qor::IntRect{});
  EXPECT_EQ(space.bounds, qor::FloatRect{});
  EXPECT_EQ(space.textureCoords, qor::FloatRect{});
}

TEST_F(FontTest, MissingCharactersShareTheFacesMissingGlyph) {
  // Neither kanji is in the check data's subset: both map to glyph index 0 and its image.
  const Glyph& first = font.getGlyph(0x6F22, 32, false, 0.0f);
  const Glyph& second = font.getGlyph(0x4E00, 32, false, 0.0f);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(font.CachedGlyphCount(32), 1u);
  EXPECT_GT(first.advance, 0.0f);
  ASSERT_TRUE(first.texture);
  EXPECT_TRUE(HasInk(first));
}

TEST_F(FontTest, OutlinedGlyphIsLargerByTheStrokeAndCachedApart) {
  const Glyph& plain = font.getGlyph(0x540D, 32, false, 0.0f);
  const Glyph& outlined = font.getGlyph(0x540D, 32, false, 2.0f);
  EXPECT_NE(&plain, &outlined);
  EXPECT_EQ(font.CachedGlyphCount(32), 2u);
  ASSERT_TRUE(outlined.texture);
  // A 2 px stroke grows the bitmap by about 2 px on every side (FreeType rounds to whole pixels).
  EXPECT_NEAR(outlined.textureRect.width - plain.textureRect.width, 4, 1);
  EXPECT_NEAR(outlined.textureRect.height - plain.textureRect.height, 4, 1);
  // The placement adds twice the thickness again on top of the stroked image.
  EXPECT_EQ(outlined.bounds.width, static_cast<float>(outlined.textureRect.width) + 4.0f);
  EXPECT_EQ(outlined.bounds.height, static_cast<float>(outlined.textureRect.height) + 4.0f);
  EXPECT_EQ(outlined.verticalBounds.width, outlined.bounds.width);
  // The advances are the face's, whatever the outline.
  EXPECT_EQ(outlined.advance, plain.advance);
  EXPECT_TRUE(FrameIsEmpty(outlined));
}

TEST_F(FontTest, BoldAddsOnePixelToBothAdvances) {
  for (uint32_t c : {uint32_t{'A'}, uint32_t{0x3042}, uint32_t{' '}}) {
    SCOPED_TRACE(c);
    const Glyph& plain = font.getGlyph(c, 24, false, 0.0f);
    const Glyph& bold = font.getGlyph(c, 24, true, 0.0f);
    EXPECT_EQ(bold.advance, plain.advance + 1.0f);
    EXPECT_EQ(bold.verticalAdvance, plain.verticalAdvance + 1.0f);
  }
  const Glyph& plain = font.getGlyph(0x3042, 24, false, 0.0f);
  const Glyph& bold = font.getGlyph(0x3042, 24, true, 0.0f);
  EXPECT_GE(bold.textureRect.width, plain.textureRect.width + 1);
}

TEST_F(FontTest, CacheKeepsOneEntryPerSizeAndKey) {
  const Glyph& first = font.getGlyph(0x3042, 20, false, 0.0f);
  EXPECT_EQ(&font.getGlyph(0x3042, 20, false, 0.0f), &first);
  EXPECT_EQ(font.CachedGlyphCount(20), 1u);
  const Glyph& larger = font.getGlyph(0x3042, 40, false, 0.0f);
  EXPECT_NE(&larger, &first);
  EXPECT_EQ(font.CachedGlyphCount(20), 1u);
  EXPECT_EQ(font.CachedGlyphCount(40), 1u);
  EXPECT_GT(larger.textureRect.width, first.textureRect.width);
}

TEST_F(FontTest, RepeatedRequestsAnswerTheGlyphOfTheirOwnKey) {
  // Every combination of character (one the face lacks among them), size, weight, outline and vertical form,
  // asked twice in opposite orders: the second answer is the first one's glyph, and it measures as a font that
  // was asked only that once.
  struct Key {
    uint32_t c;
    unsigned int size;
    bool bold;
    float outline;
    bool vertical;
  };
  std::vector<Key> keys;
  for (uint32_t c : {uint32_t{'A'}, uint32_t{'g'}, uint32_t{0x3042}, uint32_t{0x540D}, uint32_t{0x6F22}})
    for (unsigned int size : {12u, 25u})
      for (bool bold : {false, true})
        for (float outline : {0.0f, 1.0f})
          for (bool vertical : {false, true}) keys.push_back({c, size, bold, outline, vertical});
  std::vector<const Glyph*> first;
  for (const Key& k : keys) first.push_back(&font.getGlyph(k.c, k.size, k.bold, k.outline, k.vertical));
  for (size_t n = keys.size(); n-- > 0;) {
    const Key& k = keys[n];
    SCOPED_TRACE(testing::Message() << k.c << " " << k.size << " " << k.bold << " " << k.outline << " " << k.vertical);
    const Glyph& again = font.getGlyph(k.c, k.size, k.bold, k.outline, k.vertical);
    EXPECT_EQ(&again, first[n]);
    Font fresh;
    ASSERT_TRUE(fresh.loadFromStream(Stream(kSansPath)));
    const Glyph& reference = fresh.getGlyph(k.c, k.size, k.bold, k.outline, k.vertical);
    EXPECT_EQ(again.advance, reference.advance);
    EXPECT_EQ(again.verticalAdvance, reference.verticalAdvance);
    EXPECT_EQ(again.bounds, reference.bounds);
    EXPECT_EQ(again.textureRect, reference.textureRect);
  }
  // Sizes, weights and outlines never share a glyph.
  EXPECT_NE(&font.getGlyph(0x3042, 12, false, 0.0f), &font.getGlyph(0x3042, 25, false, 0.0f));
  EXPECT_NE(&font.getGlyph(0x3042, 12, false, 0.0f), &font.getGlyph(0x3042, 12, true, 0.0f));
  EXPECT_NE(&font.getGlyph(0x3042, 12, false, 0.0f), &font.getGlyph(0x3042, 12, false, 1.0f));
}

TEST(FontGlyphKey, PacksThicknessBoldAndIndex) {
  EXPECT_EQ(Font::GlyphKey(2.0f, true, 36),
            (uint64_t{std::bit_cast<uint32_t>(2.0f)} << 32) | (uint64_t{1} << 31) | uint64_t{36});
  EXPECT_EQ(Font::GlyphKey(0.0f, false, 36), uint64_t{36});
  EXPECT_EQ(Font::GlyphKey(0.0f, true, 0), uint64_t{1} << 31);
}

TEST_F(FontTest, FaceMetrics) {
  EXPECT_GT(font.getLineSpacing(32), 32.0f);
  EXPECT_GT(font.getUnderlinePosition(32), 0.0f);  // below the baseline
  EXPECT_GT(font.getUnderlineThickness(32), 0.0f);
  EXPECT_TRUE(font.getFontSupportsVertical());
  EXPECT_EQ(font.getKerning(0, 'V', 32), (CoreMath::Vector2<float>{0.0f, 0.0f}));
  EXPECT_EQ(font.getKerning('A', 0, 32), (CoreMath::Vector2<float>{0.0f, 0.0f}));
  // The serif face of the check data loads as well and gives its own metrics.
  Font serif;
  ASSERT_TRUE(serif.loadFromStream(Stream(kSerifPath)));
  EXPECT_GT(serif.getGlyph(0x540D, 32, false, 0.0f).advance, 0.0f);
  EXPECT_EQ(serif.getFilepathFromQorRoot(), "/test_data/KozMinPro-Light_0.otf");
}

// The fonts' own vertical forms: Noto CJK's substitutions give punctuation, brackets and the long-vowel mark glyphs
// of their own size; DroidSansFallbackFull's point at glyphs of ideographs ("、" becomes a glyph drawn like 甚),
// which are no vertical forms. Kana have none in either.
TEST(FontVerticalForms, OnlySubstitutionsThatKeepTheInkSizeCount) {
  constexpr const wchar_t* kDroidPath = L"/test_data/DroidSansFallback_vert.ttf";
  Font noto;
  Font droid;
  ASSERT_TRUE(noto.loadFromStream(Stream(kSansPath)));
  ASSERT_TRUE(droid.loadFromStream(Stream(kDroidPath)));
  for (const uint32_t c : {0x3001u, 0x3002u, 0x300Cu, 0x300Du, 0x30FCu}) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << c);
    EXPECT_TRUE(noto.hasVerticalForm(c));
    EXPECT_TRUE(droid.hasGlyph(c));
    EXPECT_FALSE(droid.hasVerticalForm(c));
    // Without a vertical form, the vertical glyph is the character's usual one.
    EXPECT_EQ(&droid.getGlyph(c, 20, false, 0.0f, true), &droid.getGlyph(c, 20, false, 0.0f));
  }
}

TEST(FontWithoutFace, QueriesGiveZeroAndGlyphsAreEmpty) {
  Font font;
  EXPECT_EQ(font.getLineSpacing(20), 0.0f);
  EXPECT_EQ(font.getUnderlinePosition(20), 0.0f);
  EXPECT_EQ(font.getUnderlineThickness(20), 0.0f);
  EXPECT_EQ(font.getKerning('A', 'V', 20), (CoreMath::Vector2<float>{0.0f, 0.0f}));
  EXPECT_FALSE(font.getFontSupportsVertical());
  // A glyph asked of a font without a face is the empty glyph, cached like any other.
  const Glyph& glyph = font.getGlyph('A', 20, false, 0.0f);
  EXPECT_FALSE(glyph.texture);
  EXPECT_EQ(glyph.advance, 0.0f);
  EXPECT_FALSE(font.loadFromStream(nullptr));
  EXPECT_EQ(font.getFilepathFromQorRoot(), "");
}

}  // namespace

namespace {

// Glyphs of every size count against the media total: text of ever larger sizes is refused with the total's one line
// (once, however many glyphs follow), a refused glyph is empty and not kept, the font holds no more than the total
// left, and the same glyph loads once there is room again.
TEST_F(FontTest, GlyphsOfEverySizeAreHeldToTheMediaTotal) {
  using qor::DecodeBudget::InUse;
  using qor::DecodeBudget::Kind;
  const uint64_t before = InUse(Kind::media_total);
  constexpr uint64_t kRoom = 4u << 20;
  corvane_test::DecodeBudgetScope budget(Kind::media_total, before + kRoom);
  corvane_test::ConsoleLog log;
  unsigned int refused_size = 0;
  for (unsigned int size = 200; size < 1200 && refused_size == 0; size += 8) {
    for (uint32_t c : {uint32_t{'W'}, uint32_t{'M'}, uint32_t{'Q'}}) {
      const Glyph& glyph = font.getGlyph(c, size, false, 0.0f);
      if (glyph.texture) continue;
      refused_size = size;
      EXPECT_EQ(glyph.advance, 0.0f);
    }
    EXPECT_LE(InUse(Kind::media_total), before + kRoom) << size;
  }
  ASSERT_NE(refused_size, 0u) << "some size passes the room";
  const std::string logged = log.Take();
  EXPECT_NE(logged.find("decoded media would take"), std::string::npos) << logged;
  EXPECT_NE(logged.find("(sysMaxMediaTotalMB): glyphs of size " + std::to_string(refused_size) +
                        " of font '/test_data/NotoSansCJKjp-Regular.ttf'"),
            std::string::npos)
      << logged;
  for (unsigned int size = refused_size; size < refused_size + 40; ++size) font.getGlyph('W', size, false, 0.0f);
  EXPECT_FALSE(log.Took("decoded media would take")) << "one line for the refusals that follow";

  corvane_test::DecodeBudgetScope room(Kind::media_total, before + 64 * kRoom);
  EXPECT_TRUE(font.getGlyph('W', refused_size, false, 0.0f).texture);
  EXPECT_GE(font.CachedGlyphCount(refused_size), 1u);
}

}  // namespace
