// Checks of the glyph atlas: images packed apart on a shared page with their bytes in place, large images on
// pages of their own, images that cannot be packed refused, and a font's glyphs placed as it rasterises them.
#include "88.Managers/ResourceMgrs/FontMgr/GlyphAtlas.h"

#include <gtest/gtest.h>

#include <cmath>

#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "90.Utility/GL/Image.h"

namespace {

using qor::GlyphAtlas;

// Rows are tightly packed (alignment 1), so w * h bytes are the whole picture. A side of 0 gives
// an empty byte vector, which the refusal check below uses.
qor::GL::Image Grey(int w, int h, uint8_t value) {
  qor::GL::Image image;
  image.format = qor::GL::PixelFormat::R8;
  image.size = {w, h};
  image.alignment = 1;
  image.bytes.assign(static_cast<size_t>(w) * static_cast<size_t>(h), value);
  return image;
}

// The placement's rectangle in whole texels of its page.
struct Texels {
  int left, top, right, bottom;
};
// Placement coords are fractions of the page: x and y the left and top edge, z and w the right and
// bottom. Rounding to the nearest whole number undoes the float division. The page index goes
// straight to PageSize, so callers check it first.
Texels TexelsOf(const GlyphAtlas& atlas, const GlyphAtlas::Placement& placed) {
  const glm::ivec2 size = atlas.PageSize(placed.page);
  return {static_cast<int>(std::lround(placed.coords.x * static_cast<float>(size.x))),
          static_cast<int>(std::lround(placed.coords.y * static_cast<float>(size.y))),
          static_cast<int>(std::lround(placed.coords.z * static_cast<float>(size.x))),
          static_cast<int>(std::lround(placed.coords.w * static_cast<float>(size.y)))};
}

TEST(GlyphAtlas, ImagesShareAPageWithAClearGapBetweenThem) {
  GlyphAtlas atlas;
  struct Case {
    int w, h;
  };
  // Enough wide images to fill several shelves of the first page.
  std::vector<GlyphAtlas::Placement> placed;
  std::vector<Case> sizes;
  // Widths run from 20 to 79 and heights from 12 to 47 in steps of 5, out of order: k = 9 gives 23
  // x 17 (63 % 60 = 3, 45 % 40 = 5).
  for (int k = 0; k < 60; ++k) {
    const Case c{20 + (k * 7) % 60, 12 + (k * 5) % 40};
    sizes.push_back(c);
    placed.push_back(atlas.Add(Grey(c.w, c.h, static_cast<uint8_t>(k + 1))));
  }
  EXPECT_EQ(atlas.PageCount(), 1);
  for (size_t k = 0; k < placed.size(); ++k) {
    SCOPED_TRACE(k);
    // An assertion, because TexelsOf needs a real page and the pairwise comparison below only
    // means something for images on the same page.
    ASSERT_EQ(placed[k].page, 0);
    const Texels a = TexelsOf(atlas, placed[k]);
    EXPECT_EQ(a.right - a.left, sizes[k].w);
    EXPECT_EQ(a.bottom - a.top, sizes[k].h);
    EXPECT_GE(a.left, 0);
    EXPECT_LE(a.right, GlyphAtlas::kPageSide);
    EXPECT_LE(a.bottom, GlyphAtlas::kPageSide);
    // No two images touch: one clear texel at least between them.
    for (size_t j = 0; j < k; ++j) {
      const Texels b = TexelsOf(atlas, placed[j]);
      // Right and bottom are exclusive edges, so the comparison is strict. An image 20 wide at
      // left 0 fills texels 0 to 19 and has right = 20; a neighbour at left 20 would touch it, one
      // at 21 leaves texel 20 clear.
      const bool apart = a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top;
      EXPECT_TRUE(apart) << "overlaps or touches image " << j;
    }
  }
}

TEST(GlyphAtlas, LargeImagesGetAPageOfTheirOwnAndBadImagesAreRefused) {
  GlyphAtlas atlas;
  const GlyphAtlas::Placement small = atlas.Add(Grey(10, 10, 1));
  // One texel more than a quarter of the page side is enough to be large, although the image is
  // only 40 high. Its page has exactly the image's size, so its coords run from 0 to 1.
  const GlyphAtlas::Placement large = atlas.Add(Grey(GlyphAtlas::kPageSide / 4 + 1, 40, 2));
  const GlyphAtlas::Placement after = atlas.Add(Grey(10, 10, 3));
  EXPECT_EQ(small.page, 0);
  EXPECT_EQ(large.page, 1);
  EXPECT_EQ(atlas.PageSize(1), (glm::ivec2{GlyphAtlas::kPageSide / 4 + 1, 40}));
  EXPECT_EQ(large.coords, (glm::vec4{0.0f, 0.0f, 1.0f, 1.0f}));
  // The shared page goes on filling.
  EXPECT_EQ(after.page, 0);

  // Besides the image of zero width, one has a format other than R8 and one holds 10 bytes where 8
  // x 8 needs 64. Each gets page -1, and the page count staying at 2 shows that a refusal opens no
  // page.
  qor::GL::Image rgba = Grey(4, 4, 0);
  rgba.format = qor::GL::PixelFormat::RGBA8;
  qor::GL::Image short_bytes = Grey(8, 8, 0);
  short_bytes.bytes.resize(10);
  for (const qor::GL::Image& image : {Grey(0, 5, 0), rgba, short_bytes}) EXPECT_EQ(atlas.Add(image).page, -1);
  EXPECT_EQ(atlas.PageCount(), 2);
}

TEST(GlyphAtlas, AFontPlacesEveryGlyphImageAsItRasterisesIt) {
  std::shared_ptr<NStream> stream = CStreamLoadMgr::GetInstance().get_stream(
      L"/test_data/NotoSansCJKjp-Regular.ttf", StreamLifetime::temporary, CStreamLoadMgr::GetPath::read_data_dir);
  ASSERT_TRUE(stream);
  qor::Font font;
  ASSERT_TRUE(font.loadFromStream(stream));
  // These references are read after further getGlyph calls, so the test relies on a cached glyph
  // staying where it is while others are rasterised.
  const qor::Glyph& name = font.getGlyph(0x540D, 24, false, 0.0f);
  const qor::Glyph& outlined = font.getGlyph(0x540D, 24, false, 2.0f);
  const qor::Glyph& space = font.getGlyph(' ', 24, false, 0.0f);
  EXPECT_EQ(name.atlasPage, 0);
  EXPECT_EQ(outlined.atlasPage, 0);
  EXPECT_EQ(space.atlasPage, -1);  // no image
  const auto side = static_cast<float>(GlyphAtlas::kPageSide);
  // A glyph's atlasCoords hold a width and height, not far edges as a placement does, so scaling
  // by the page side gives the image's size in texels directly.
  EXPECT_FLOAT_EQ(name.atlasCoords.width * side, static_cast<float>(name.textureRect.width));
  EXPECT_FLOAT_EQ(name.atlasCoords.height * side, static_cast<float>(name.textureRect.height));
  EXPECT_NE(name.atlasCoords, outlined.atlasCoords);
  EXPECT_EQ(font.getAtlas().PageCount(), 1);
}

}  // namespace
