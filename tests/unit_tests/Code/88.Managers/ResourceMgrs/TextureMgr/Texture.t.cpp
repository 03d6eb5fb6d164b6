// Checks of Texture and the texture pool on the check program's GL context: decoded files uploaded and read
// back pixel-exact, filters that follow the image quality, pixel reads, resize, PNG saving, composition, the
// pool's sharing and release, and damaged files.
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"

#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/TextureMgr/StbImageLibrary.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/Image.h"
#include "90.Utility/GL/Texture2D.h"
#include "90.Utility/Math/Colour.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Code/88.Managers/ResourceMgrs/TextureMgr/ImageFiles.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

namespace {

using corvane_check::Pixels;
using corvane_check::Rgba;
using qor::CTextureMgr;
using qor::Texture;
using texture_checks::PatternPixel;

// What a GL texture holds, read through a framebuffer (rows bottom first, as RGBA).
Pixels ReadTexture(const qor::GL::Texture2D& texture) {
  qor::GL::Framebuffer framebuffer({{0, 0}, texture.size()});
  framebuffer.attachColourTexture(texture, 0);
  return corvane_check::ReadPixels(framebuffer);
}

// The RGBA a pixel of `channels` channels reads back as from a GL texture: grey is r = g = b.
Rgba AsRead(const std::vector<uint8_t>& p, int channels) {
  switch (channels) {
    case 1:
      return {p[0], p[0], p[0], 255};
    case 2:
      return {p[0], p[0], p[0], p[1]};
    case 3:
      return {p[0], p[1], p[2], 255};
    default:
      return {p[0], p[1], p[2], p[3]};
  }
}

// The bytes a text of hexadecimal digits spells.
std::string HexBytes(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

class TextureTest : public ObjCreationFixture {
 protected:
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }
  static void AddFile(const tstring& path, std::string bytes) {
    CheckStreamLoadMgr().AddVirtualBinaryFile(path, std::move(bytes));
  }
  static CTextureMgr& Textures() { return CTextureMgr::GetInstance(); }
  static std::shared_ptr<Texture> Get(const tstring& path) {
    return Textures().GetResource(path, StreamLifetime::temporary);
  }
  static std::vector<tstring>& Errors() { return CheckLogMgr()._error_logs; }
  static bool Logged(const tstring& part) {
    for (const tstring& line : Errors())
      if (line.find(part) != tstring::npos) return true;
    return false;
  }
};

// Odd sizes and every channel count come back from the GPU exactly, upright, grey as grey.
TEST_F(TextureTest, PngFilesUploadPixelExact) {
  struct Case {
    int w, h, channels;
  };
  const Case cases[] = {{1, 1, 4}, {3, 5, 4}, {3, 5, 3}, {7, 3, 1}, {5, 2, 2}, {6, 6, 3}};
  for (const Case& c : cases) {
    const tstring path = fmt::format(L"/Images/upload_{}x{}_{}.png", c.w, c.h, c.channels);
    AddFile(path, texture_checks::PatternPng(c.w, c.h, c.channels));
    const std::shared_ptr<Texture> texture = Get(path);
    ASSERT_TRUE(texture) << c.w << "x" << c.h;
    EXPECT_EQ(texture->getSize(), glm::ivec2(c.w, c.h));
    // Grey files are held as colour (grey with alpha as colour with alpha).
    EXPECT_EQ(static_cast<int>(texture->getFormat()), c.channels == 1 ? 3 : c.channels == 2 ? 4 : c.channels);
    const std::shared_ptr<qor::GL::Texture2D> gl = texture->getTextureToRender();
    ASSERT_TRUE(gl);
    const Pixels pixels = ReadTexture(*gl);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        EXPECT_EQ(pixels.atFromTop(x, y), AsRead(PatternPixel(x, y, c.channels), c.channels))
            << c.w << "x" << c.h << " channels " << c.channels << " at " << x << "," << y;
  }
}

// PNGs without an alpha channel whose transparency is a tRNS chunk (tests/data/make_transparency_pngs.py) keep it:
// a 1-bit grey mask, 8-bit grey, a palette with partial alphas and a colour key. Transparent pixels are checked
// for their alpha only (their colour is filled in from their neighbours).
TEST_F(TextureTest, PngTransparencyChunksKeepTheirTransparency) {
  constexpr Rgba kClear{0, 0, 0, 0};
  const struct {
    const wchar_t* name;
    int w, h;
    std::vector<Rgba> rows_from_top;
  } cases[] = {
      {L"trns_grey1.png",
       4,
       2,
       {{255, 255, 255, 255},
        kClear,
        {255, 255, 255, 255},
        kClear,
        kClear,
        {255, 255, 255, 255},
        kClear,
        {255, 255, 255, 255}}},
      {L"trns_grey8.png", 2, 1, {{200, 200, 200, 255}, kClear}},
      {L"trns_palette.png", 3, 1, {{255, 0, 0, 255}, {0, 255, 0, 128}, kClear}},
      {L"trns_rgb.png", 2, 1, {{255, 0, 0, 255}, kClear}},
  };
  for (const auto& c : cases) {
    const std::shared_ptr<Texture> texture = Get(tstring(L"/test_data/") + c.name);
    ASSERT_TRUE(texture) << NHelper::ws2s(c.name);
    const std::shared_ptr<qor::GL::Texture2D> gl = texture->getTextureToRender();
    ASSERT_TRUE(gl);
    ASSERT_EQ(gl->size(), glm::ivec2(c.w, c.h));
    const Pixels pixels = ReadTexture(*gl);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const Rgba expected = c.rows_from_top[static_cast<size_t>(y * c.w + x)];
        const Rgba read = pixels.atFromTop(x, y);
        if (expected.a == 0)
          EXPECT_EQ(read.a, 0) << NHelper::ws2s(c.name) << " at " << x << "," << y;
        else
          EXPECT_EQ(read, expected) << NHelper::ws2s(c.name) << " at " << x << "," << y;
      }
  }
}

TEST_F(TextureTest, JpegFilesUploadPixelExact) {
  for (const glm::ivec2 size : {glm::ivec2(1, 1), glm::ivec2(3, 5), glm::ivec2(17, 9)}) {
    const tstring path = fmt::format(L"/Images/flat_{}x{}.jpg", size.x, size.y);
    AddFile(path, texture_checks::FlatJpeg(size.x, size.y, 255, 255, 255));
    const std::shared_ptr<Texture> texture = Get(path);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getSize(), size);
    const Pixels pixels = ReadTexture(*texture->getTextureToRender());
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x) EXPECT_EQ(pixels.at(x, y), (Rgba{255, 255, 255, 255}));
  }
}

TEST_F(TextureTest, OneTexturePerPathHoweverSpelled) {
  AddFile(L"/Images/shared.png", texture_checks::PatternPng(2, 2, 4));
  const std::shared_ptr<Texture> a = Get(L"Images/shared.png");
  ASSERT_TRUE(a);
  EXPECT_EQ(Get(L"/Images/shared.png"), a);
  EXPECT_EQ(Get(L"Images\\shared.png"), a);
  EXPECT_EQ(a->getFilepathFromQorRoot(), L"/Images/shared.png");
  // Lifetime 2 hands out a texture without pooling it.
  AddFile(L"/Images/unpooled.png", texture_checks::PatternPng(5, 5, 4));
  const uint64_t pooled = Textures().GetPoolMemorySize();
  const std::shared_ptr<Texture> unpooled = Textures().GetResource(L"/Images/unpooled.png", StreamLifetime::dont_cache);
  ASSERT_TRUE(unpooled);
  EXPECT_EQ(Textures().GetPoolMemorySize(), pooled);
  EXPECT_NE(Textures().GetResource(L"/Images/unpooled.png", StreamLifetime::dont_cache), unpooled);
}

// Released when only the pool holds it; decoded again on the next request. A held one stays.
TEST_F(TextureTest, ReleaseAndReload) {
  AddFile(L"/Images/released.png", texture_checks::PatternPng(4, 4, 4));
  AddFile(L"/Images/held.png", texture_checks::PatternPng(3, 3, 4));
  std::weak_ptr<Texture> released = Get(L"/Images/released.png");
  const std::shared_ptr<Texture> held = Get(L"/Images/held.png");
  ASSERT_FALSE(released.expired());
  ASSERT_TRUE(held);
  EXPECT_EQ(Textures().GetPoolMemorySize(), 4u * 4 * 4 + 3u * 3 * 4);

  Release_UnusedResources();
  EXPECT_TRUE(released.expired());
  EXPECT_EQ(Get(L"/Images/held.png"), held);
  EXPECT_EQ(Textures().GetPoolMemorySize(), 3u * 3 * 4);

  const std::shared_ptr<Texture> again = Get(L"/Images/released.png");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->getSize(), glm::ivec2(4, 4));
}

// Nothing damaged becomes a texture, and each failure names its file in the error log.
TEST_F(TextureTest, DamagedFilesGiveNoTexture) {
  const std::string png = texture_checks::PatternPng(8, 8, 4);
  // A valid header that claims 100000 x 100000 pixels.
  std::string huge = png;
  for (int i : {16, 20}) {
    huge[i] = 0;
    huge[i + 1] = 1;
    huge[i + 2] = static_cast<char>(0x86);
    huge[i + 3] = static_cast<char>(0xA0);
  }
  struct Case {
    const wchar_t* path;
    std::string bytes;
  };
  const Case cases[] = {
      {L"/Images/damaged_text.png", "this is not a picture"},
      {L"/Images/damaged_empty.png", ""},
      {L"/Images/damaged_truncated.png", png.substr(0, png.size() / 2)},
      {L"/Images/damaged_header_only.png", png.substr(0, 33)},
      {L"/Images/damaged_huge.png", huge},
      {L"/Images/damaged_jpeg.jpg", texture_checks::FlatJpeg(16, 16, 1, 2, 3).substr(0, 40)},
      // A 2 x 1 grey picture whose damaged chunk leaves 8 bytes, fewer than a chunk's frame: the walk over the
      // chunks must stop there instead of reading the next length past the end.
      {L"/Images/damaged_chunk_walk.png",
       HexBytes("89504e470d0a1a0a0000000d4948445200000002000000010800000000d14920560000000274524e527ac00000000049"
                "454e44ae426082")},
  };
  for (const Case& c : cases) {
    Errors().clear();
    AddFile(c.path, c.bytes);
    EXPECT_FALSE(Get(c.path)) << NHelper::ws2s(c.path);
    // The huge one is refused by the limit it passes, which its line names.
    const tstring expected =
        c.bytes == huge ? fmt::format(
                              L"image size 100000 x 100000 is beyond the largest texture the graphics take ({0} x {0}, "
                              L"their GL_MAX_TEXTURE_SIZE): {1}",
                              qor::CTextureMgr::MaxTextureSide(), c.path)
                        : fmt::format(L"[CTextureMgr::getNewResource] loadFromStream FAILED. filepath:{}", c.path);
    EXPECT_TRUE(Logged(expected)) << NHelper::ws2s(c.path);
  }
  Errors().clear();
  EXPECT_FALSE(Get(L"/Images/no_such_file.png"));
  EXPECT_FALSE(Get(L"/Images/../../outside.png"));
  EXPECT_EQ(Textures().GetPoolMemorySize(), 0u);
}

// A small file of a large flat picture (a decompression bomb) is refused from its header when its pixels would
// pass the image budget, with one line naming its size and file; a picture within the budget still loads.
TEST_F(TextureTest, PicturesBeyondTheImageBudgetAreRefusedFromTheirHeader) {
  corvane_test::DecodeBudgetScope budget(qor::DecodeBudget::Kind::image, 1 << 20);
  const struct {
    const wchar_t* path;
    int side;
    bool loads;
  } cases[] = {
      {L"/Images/budget_bomb.png", 1024, false},  // 4 MiB of pixels from a few kilobytes
      {L"/Images/budget_edge.png", 512, true},    // exactly the budget
      {L"/Images/budget_small.png", 500, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.path));
    const int side = c.side;
    const std::string png = texture_checks::Png(side, side, 4, std::vector<uint8_t>(size_t(side) * side * 4, 0));
    ASSERT_LT(png.size(), 64u * 1024);
    Errors().clear();
    AddFile(c.path, png);
    const std::shared_ptr<Texture> texture = Get(c.path);
    EXPECT_EQ(texture != nullptr, c.loads);
    EXPECT_EQ(Errors().size(), c.loads ? 0u : 1u) << "one line for a refusal";
    EXPECT_EQ(Logged(fmt::format(L"image size {0} x {0} decodes to {1} bytes, more than the 1048576 bytes allowed "
                                 L"(sysMaxImageMB): {2}",
                                 side, side * side * 4, c.path)),
              !c.loads)
        << [] {
             std::string all;
             for (const tstring& line : Errors()) all += NHelper::ws2s(line) + "\n";
             return all;
           }();
  }
}

// A PNG whose header declares more pixels than the decoder looks at (60000 x 60000) is refused with one line that
// names the limit it passes, as a smaller picture beyond the largest texture or the image budget is.
TEST_F(TextureTest, PicturesTooLargeForTheDecoderAreRefusedByTheLimitTheyPass) {
  // The signature and the header chunk alone: width, height, 8 bits, colour type, then no pixel data.
  const auto header_only = [](uint32_t width, uint32_t height, char colour_type) {
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (const uint32_t value : {width, height})
      for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>(value >> shift));
    png += std::string{'\x08', colour_type, '\0', '\0', '\0'};
    png += std::string(4, '\0');  // the chunk's checksum, not looked at
    return png;
  };
  const int side = qor::CTextureMgr::MaxTextureSide();
  const struct {
    const wchar_t* path;
    uint32_t width;
    uint32_t height;
    char colour_type;
    std::wstring line;
  } cases[] = {
      {L"/Images/huge.png", 60000, 60000, '\x06',
       fmt::format(L"image size 60000 x 60000 is beyond the largest texture the graphics take ({0} x {0}, their "
                   L"GL_MAX_TEXTURE_SIZE): /Images/huge.png",
                   side)},
      {L"/Images/wide_grey.png", 70000, 20000, '\x00',
       fmt::format(L"image size 70000 x 20000 is beyond the largest texture the graphics take ({0} x {0}, their "
                   L"GL_MAX_TEXTURE_SIZE): /Images/wide_grey.png",
                   side)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.path));
    Errors().clear();
    AddFile(c.path, header_only(c.width, c.height, c.colour_type));
    EXPECT_FALSE(Get(c.path));
    EXPECT_TRUE(Logged(c.line)) << [] {
      std::string all;
      for (const tstring& line : Errors()) all += NHelper::ws2s(line) + "\n";
      return all;
    }();
    EXPECT_EQ(Errors().size(), 1u) << "one line for a refusal";
  }
}

// A picture of 16-bit channels is decoded at that depth before it is narrowed to 8 bits: the budget counts it at
// its own depth (a 512 x 512 one is 2 MiB to the decoder, though its texture holds 1 MiB), and it still reads
// back as its 8-bit values.
TEST_F(TextureTest, PicturesOfSixteenBitChannelsCountAtTheirDepth) {
  {
    corvane_test::DecodeBudgetScope budget(qor::DecodeBudget::Kind::image, 1 << 20);
    Errors().clear();
    EXPECT_FALSE(Get(L"/test_data/deep16_512.png"));
    EXPECT_TRUE(
        Logged(L"image size 512 x 512 decodes to 2097152 bytes, more than the 1048576 bytes allowed "
               L"(sysMaxImageMB): /test_data/deep16_512.png"));
  }
  {
    corvane_test::DecodeBudgetScope budget(qor::DecodeBudget::Kind::image, 2 << 20);
    EXPECT_TRUE(Get(L"/test_data/deep16_512.png"));
  }
  const std::shared_ptr<Texture> small = Get(L"/test_data/deep16_small.png");
  ASSERT_TRUE(small);
  const std::shared_ptr<qor::GL::Texture2D> gl = small->getTextureToRender();
  ASSERT_TRUE(gl);
  const Pixels pixels = ReadTexture(*gl);
  EXPECT_EQ(pixels.atFromTop(0, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixels.atFromTop(1, 0).a, 128);
  EXPECT_EQ(pixels.atFromTop(1, 0).b, 128);
}

// A picture within every limit whose decoding fails says why, in the decoder's words.
TEST_F(TextureTest, APictureThatCannotBeDecodedSaysWhy) {
  std::string png = texture_checks::Png(4, 4, 4, std::vector<uint8_t>(4 * 4 * 4, 0));
  // The first byte of the picture data's zlib stream (signature, header chunk, data chunk's length and type).
  png[8 + 25 + 8] = '\xFF';
  AddFile(L"/Images/corrupt.png", png);
  Errors().clear();
  EXPECT_FALSE(Get(L"/Images/corrupt.png"));
  EXPECT_TRUE(Logged(L"image size 4 x 4 could not be decoded (bad zlib header): /Images/corrupt.png")) << [] {
    std::string all;
    for (const tstring& line : Errors()) all += NHelper::ws2s(line) + "\n";
    return all;
  }();
}

// A PNG whose chunk declares more data than the file holds is refused before the decoder takes room for that
// data (it would ask for the declared length, up to gigabytes, for a file of a few hundred bytes); a chunk after
// the end chunk is not read.
TEST_F(TextureTest, APictureWhoseChunkRunsPastTheFilesEndIsRefused) {
  const std::string png = texture_checks::Png(4, 4, 4, std::vector<uint8_t>(4 * 4 * 4, 0));
  // The picture data chunk's length, after the signature and the header chunk.
  constexpr size_t kDataLength = 8 + 25;
  for (const uint32_t length : {0x40000000u, 0x7FFFFFF0u}) {
    std::string cut = png;
    for (int k = 0; k < 4; ++k) cut[kDataLength + k] = static_cast<char>(length >> (24 - 8 * k));
    AddFile(L"/Images/long_chunk.png", cut);
    Errors().clear();
    EXPECT_FALSE(Get(L"/Images/long_chunk.png")) << length;
    EXPECT_TRUE(
        Logged(L"image size 4 x 4 could not be decoded (a chunk runs past the file's end): "
               L"/Images/long_chunk.png"))
        << length;
  }
  AddFile(L"/Images/after_the_end.png", png + std::string("\x7F\xFF\xFF\xFFjunk", 8));
  EXPECT_TRUE(Get(L"/Images/after_the_end.png"));
}

// Pictures within their own budget still pass the game's total for decoded media no further: the picture that
// would is refused from its header with one line, and a picture let go gives its bytes back. A picture asks for
// room for two copies of its pixels (see the next check).
TEST_F(TextureTest, PicturesBeyondTheMediaTotalAreRefusedUntilOthersGo) {
  constexpr int kSide = 512;  // 1 MiB of pixels
  const std::string png = texture_checks::Png(kSide, kSide, 4, std::vector<uint8_t>(size_t(kSide) * kSide * 4, 0));
  AddFile(L"/Images/total_a.png", png);
  AddFile(L"/Images/total_b.png", png);
  using qor::DecodeBudget::Kind;
  // Room for one such picture (and its file) beside what is held already.
  corvane_test::DecodeBudgetScope budget(Kind::media_total,
                                         qor::DecodeBudget::InUse(Kind::media_total) + (5u << 19) + 2 * png.size());
  std::shared_ptr<Texture> first = Get(L"/Images/total_a.png");
  ASSERT_TRUE(first);
  Errors().clear();
  EXPECT_FALSE(Get(L"/Images/total_b.png"));
  EXPECT_TRUE(Logged(L"decoded media would take 2097152 more bytes")) << [] {
    std::string all;
    for (const tstring& line : Errors()) all += NHelper::ws2s(line) + "\n";
    return all;
  }();
  EXPECT_TRUE(Logged(L"(sysMaxMediaTotalMB): /Images/total_b.png"));

  first.reset();
  Textures().ReleaseUnused();
  EXPECT_TRUE(Get(L"/Images/total_b.png"));
}

// The media total counts every copy of a picture the engine holds: the decoder's output beside the picture's own
// copy while it decodes, the copy in memory beside the GPU copy from the decode until the upload ends (the GPU copy
// is taken whole when the upload begins), and the copy kept for pixel reads. So a decode asks for two copies' room,
// a picture counts twice until drawn and once after, and a pixel read that would pass the total is refused.
TEST_F(TextureTest, TheMediaTotalCountsEveryCopyOfAPicture) {
  constexpr int kSide = 256;
  constexpr uint64_t kPixels = uint64_t{kSide} * kSide * 4;
  const std::string png = texture_checks::Png(kSide, kSide, 4, std::vector<uint8_t>(kPixels, 255));
  AddFile(L"/Images/copies_a.png", png);
  AddFile(L"/Images/copies_b.png", png);
  using qor::DecodeBudget::InUse;
  using qor::DecodeBudget::Kind;
  // Room for three copies beside what is held already (the files' bytes are counted too).
  corvane_test::DecodeBudgetScope budget(Kind::media_total, InUse(Kind::media_total) + 3 * kPixels + 2 * png.size());
  const auto fresh = [](const wchar_t* path) { return Textures().getNewResource(path, StreamLifetime::dont_cache); };
  uint64_t last = InUse(Kind::media_total);
  // What the media total gained (or, negative, lost) since the last look.
  const auto change = [&last] {
    const uint64_t now = InUse(Kind::media_total);
    const int64_t delta = static_cast<int64_t>(now) - static_cast<int64_t>(last);
    last = now;
    return delta;
  };

  std::shared_ptr<Texture> first = fresh(L"/Images/copies_a.png");
  ASSERT_TRUE(first);
  // Two copies, and the file's bytes once.
  const auto expect_a_load = [&](const char* label) {
    const int64_t load = change();
    EXPECT_GE(load, int64_t{2 * kPixels}) << label;
    EXPECT_LE(load, static_cast<int64_t>(2 * kPixels + png.size())) << label;
  };
  expect_a_load("in memory, and due on the GPU");
  Errors().clear();
  EXPECT_FALSE(fresh(L"/Images/copies_b.png"));
  EXPECT_TRUE(Logged(fmt::format(L"decoded media would take {} more bytes", 2 * kPixels)));
  EXPECT_TRUE(Logged(L"(sysMaxMediaTotalMB): /Images/copies_b.png (its pixels and their copy)"));
  EXPECT_EQ(Errors().size(), 1u) << "one line for the refusal";
  change();

  ASSERT_TRUE(first->getTextureToRender());
  EXPECT_EQ(change(), -int64_t{kPixels}) << "on the GPU only";
  std::shared_ptr<Texture> second = fresh(L"/Images/copies_b.png");
  ASSERT_TRUE(second);
  expect_a_load("the second picture");

  // The total is full: the copy for pixel reads would pass it.
  Errors().clear();
  EXPECT_FALSE(second->getPixelColour({0, 0}));
  EXPECT_TRUE(Logged(L"decoded media would take 262144 more bytes"));
  EXPECT_TRUE(Logged(L"/Images/copies_b.png (a copy for pixel reads)"));
  EXPECT_EQ(change(), 0);
  ASSERT_TRUE(second->getTextureToRender());
  EXPECT_EQ(change(), -int64_t{kPixels});

  // With the first picture gone there is room: the pixels are decoded again beside the GPU copy (which is made
  // again at the next draw) and copied for pixel reads.
  first.reset();
  EXPECT_LE(change(), -int64_t{kPixels});
  EXPECT_EQ(second->getPixelColour({0, 0}), (CoreMath::Colour{255, 255, 255, 255}));
  EXPECT_EQ(change(), int64_t{2 * kPixels});
  ASSERT_TRUE(second->getTextureToRender());
  EXPECT_EQ(change(), -int64_t{kPixels}) << "the GPU copy and the copy for pixel reads";
}

TEST_F(TextureTest, FiltersFollowTheImageQualityUntilFixed) {
  AddFile(L"/Images/quality.png", texture_checks::PatternPng(2, 2, 4));
  qor::SysVars& vars = qor::CoreHelper::SysVars();
  vars.imageDefaultQuality.PushNewVal(qor::ImageQuality{1});
  const std::shared_ptr<Texture> texture = Get(L"/Images/quality.png");
  const std::shared_ptr<qor::GL::Texture2D> gl = texture->getTextureToRender();
  EXPECT_TRUE(texture->isSmooth());

  vars.imageDefaultQuality.PushNewVal(qor::ImageQuality{0});
  EXPECT_EQ(texture->getTextureToRender(), gl);  // filters change, nothing is uploaded again
  EXPECT_FALSE(texture->isSmooth());

  texture->setSmooth(true);
  vars.imageDefaultQuality.PushNewVal(qor::ImageQuality{2});
  EXPECT_EQ(texture->getTextureToRender(), gl);
  EXPECT_TRUE(texture->isSmooth());
}

// A picture larger than a band is asked for by its draw and goes up one band of rows a frame's update
// (AdvanceUploads), never in a draw; it is handed out only when whole, pixel-exact. A picture of one band goes up
// at its draw. A whole upload (as every other use asks for) finishes a banded one; a new picture or the texture's
// end drops the bands uploaded so far and the request.
TEST_F(TextureTest, LargePicturesUploadInBandsAndAreHandedOutWhole) {
  constexpr int kW = 5;
  constexpr int kH = 7;
  constexpr std::size_t kRow = kW * 4;
  AddFile(L"/Images/bands.png", texture_checks::PatternPng(kW, kH, 4));
  const auto fresh = [] { return Textures().getNewResource(L"/Images/bands.png", StreamLifetime::dont_cache); };
  const auto expect_whole = [](const qor::GL::Texture2D& gl, const std::string& label) {
    const Pixels pixels = ReadTexture(gl);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        EXPECT_EQ(pixels.atFromTop(x, y), AsRead(PatternPixel(x, y, 4), 4)) << label << " at " << x << "," << y;
  };
  const int idle = Texture::UploadsInProgress();

  struct Case {
    std::size_t band_bytes;
    int calls;
  };
  const Case cases[] = {{0, 7},        {kRow - 1, 7}, {kRow, 7},    {2 * kRow, 4}, {2 * kRow + 3, 4},
                        {6 * kRow, 2}, {7 * kRow, 1}, {SIZE_MAX, 1}};
  for (const Case& c : cases) {
    const std::string label = "band of " + std::to_string(c.band_bytes) + " bytes";
    const std::shared_ptr<Texture> texture = fresh();
    ASSERT_TRUE(texture);
    if (c.calls > 1) {
      EXPECT_FALSE(texture->getTextureToRenderWhenUploaded(c.band_bytes)) << label << ", asked for";
      EXPECT_FALSE(texture->getTextureToRenderWhenUploaded(c.band_bytes)) << label << ", drawn again";
      EXPECT_EQ(Texture::UploadsInProgress(), idle) << label << ": no band goes up in a draw";
    }
    for (int call = 1; call < c.calls; ++call) {
      Texture::AdvanceUploads(c.band_bytes);
      EXPECT_FALSE(texture->getTextureToRenderWhenUploaded(c.band_bytes)) << label << ", band " << call;
      EXPECT_FALSE(texture->isUploaded()) << label;
      EXPECT_EQ(Texture::UploadsInProgress(), idle + 1) << label;
    }
    if (c.calls > 1) Texture::AdvanceUploads(c.band_bytes);
    const std::shared_ptr<qor::GL::Texture2D> gl = texture->getTextureToRenderWhenUploaded(c.band_bytes);
    ASSERT_TRUE(gl) << label;
    EXPECT_TRUE(texture->isUploaded()) << label;
    EXPECT_EQ(Texture::UploadsInProgress(), idle) << label;
    EXPECT_EQ(texture->getTextureToRender(), gl) << label;
    EXPECT_EQ(texture->getTextureToRenderWhenUploaded(1), gl) << label;
    expect_whole(*gl, label);
  }

  const std::shared_ptr<Texture> finished = fresh();
  EXPECT_FALSE(finished->getTextureToRenderWhenUploaded(2 * kRow));
  const std::shared_ptr<qor::GL::Texture2D> whole = finished->getTextureToRender();
  ASSERT_TRUE(whole);
  EXPECT_EQ(Texture::UploadsInProgress(), idle);
  expect_whole(*whole, "finished whole");

  const std::shared_ptr<Texture> replaced = fresh();
  EXPECT_FALSE(replaced->getTextureToRenderWhenUploaded(kRow));
  qor::GL::Image small;
  small.size = {1, 2};
  small.bytes = {1, 2, 3, 255, 4, 5, 6, 255};
  replaced->loadFromData(std::move(small));
  EXPECT_EQ(Texture::UploadsInProgress(), idle);
  EXPECT_FALSE(replaced->getTextureToRenderWhenUploaded(4));
  Texture::AdvanceUploads(4);
  EXPECT_FALSE(replaced->getTextureToRenderWhenUploaded(4));
  Texture::AdvanceUploads(4);
  const std::shared_ptr<qor::GL::Texture2D> small_gl = replaced->getTextureToRenderWhenUploaded(4);
  ASSERT_TRUE(small_gl);
  EXPECT_EQ(small_gl->size(), glm::ivec2(1, 2));
  EXPECT_EQ(ReadTexture(*small_gl).at(0, 1), (Rgba{4, 5, 6, 255}));

  std::shared_ptr<Texture> dropped = fresh();
  EXPECT_FALSE(dropped->getTextureToRenderWhenUploaded(kRow));
  Texture::AdvanceUploads(kRow);
  EXPECT_EQ(Texture::UploadsInProgress(), idle + 1);
  dropped.reset();
  EXPECT_EQ(Texture::UploadsInProgress(), idle);
  std::shared_ptr<Texture> asked = fresh();
  EXPECT_FALSE(asked->getTextureToRenderWhenUploaded(kRow));
  asked.reset();
  Texture::AdvanceUploads(kRow);  // a picture gone is no longer asked for
  EXPECT_EQ(Texture::UploadsInProgress(), idle);
}

// A pixel read before the first draw leaves a picture made from data drawable: it has no file to decode again.
TEST_F(TextureTest, PixelReadsBeforeTheFirstDrawKeepAPictureMadeFromData) {
  qor::GL::Image image;
  image.size = {2, 1};
  image.bytes = {10, 20, 30, 255, 40, 50, 60, 255};
  Texture made;
  made.loadFromData(std::move(image));
  EXPECT_EQ(made.getPixelColour({1, 0}), (CoreMath::Colour{40, 50, 60, 255}));
  const std::shared_ptr<qor::GL::Texture2D> gl = made.getTextureToRender();
  ASSERT_TRUE(gl);
  EXPECT_EQ(ReadTexture(*gl).at(0, 0), (Rgba{10, 20, 30, 255}));
  EXPECT_EQ(made.getPixelColour({0, 0}), (CoreMath::Colour{10, 20, 30, 255}));
}

TEST_F(TextureTest, PixelColoursAreReadFromTheTop) {
  // 2 x 2, top-left red; rows top first in the file.
  AddFile(L"/Images/pixels.png", texture_checks::Png(2, 2, 4,
                                                     {255, 0, 0, 255, 0, 255, 0, 255,  //
                                                      0, 0, 255, 255, 9, 9, 9, 128}));
  const std::shared_ptr<Texture> texture = Get(L"/Images/pixels.png");
  texture->getTextureToRender();  // the CPU copy goes; a pixel read decodes the stream again
  EXPECT_EQ(texture->getPixelColour({0, 0}), (CoreMath::Colour{255, 0, 0, 255}));
  EXPECT_EQ(texture->getPixelColour({1, 1}), (CoreMath::Colour{9, 9, 9, 128}));
  EXPECT_FALSE(texture->getPixelColour({2, 0}));
  EXPECT_FALSE(texture->getPixelColour({0, -1}));

  AddFile(L"/Images/grey.png", texture_checks::Png(1, 1, 1, {77}));
  EXPECT_EQ(Get(L"/Images/grey.png")->getPixelColour({0, 0}), (CoreMath::Colour{77, 77, 77, 255}));
  AddFile(L"/Images/rgb.png", texture_checks::Png(1, 1, 3, {1, 2, 3}));
  EXPECT_EQ(Get(L"/Images/rgb.png")->getPixelColour({0, 0}), (CoreMath::Colour{1, 2, 3, 255}));
  // Grey with alpha is held as colour with alpha.
  AddFile(L"/Images/grey_alpha.png", texture_checks::Png(1, 1, 2, {1, 2}));
  EXPECT_EQ(Get(L"/Images/grey_alpha.png")->getPixelColour({0, 0}), (CoreMath::Colour{1, 1, 1, 2}));
  // A two-channel picture made from data has no RGBA form.
  Errors().clear();
  qor::GL::Image two_channels;
  two_channels.format = qor::GL::PixelFormat::RG8;
  two_channels.size = {1, 1};
  two_channels.alignment = 1;
  two_channels.bytes = {1, 2};
  Texture made;
  made.loadFromData(std::move(two_channels));
  EXPECT_FALSE(made.getPixelColour({0, 0}));
  EXPECT_TRUE(Logged(L"cannot convert format: 2"));
}

// 4 x 4 to 2 x 2 takes the source pixels (0,0), (2,0), (0,2), (2,2); the same size changes nothing.
TEST_F(TextureTest, ResizeTakesNearestPixels) {
  AddFile(L"/Images/resize.png", texture_checks::PatternPng(4, 4, 3));
  const std::shared_ptr<Texture> texture = Get(L"/Images/resize.png");
  EXPECT_TRUE(texture->resize({4, 4}));
  EXPECT_TRUE(texture->resize({2, 2}));
  EXPECT_EQ(texture->getSize(), glm::ivec2(2, 2));
  // Rows bottom first: target row 0 is source row 0 from the bottom (y 3 from the top), row 1 is y 1.
  const Pixels pixels = ReadTexture(*texture->getTextureToRender());
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      EXPECT_EQ(pixels.at(j, i), AsRead(PatternPixel(j * 2, 3 - i * 2, 3), 3)) << j << "," << i;
}

TEST_F(TextureTest, SavedPngReadsBackTheSame) {
  AddFile(L"/Images/save_me.png", texture_checks::PatternPng(3, 2, 4));
  const std::shared_ptr<Texture> texture = Get(L"/Images/save_me.png");
  texture->getTextureToRender();
  ASSERT_TRUE(texture->saveAsPng(L"SaveData/check_saved.png"));
  const std::shared_ptr<Texture> saved =
      Textures().getNewResource(L"SaveData/check_saved.png", StreamLifetime::dont_cache);
  ASSERT_TRUE(saved);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(saved->getPixelColour({x, y}), texture->getPixelColour({x, y}));
  CheckStreamLoadMgr().remove(L"SaveData/check_saved.png", CStreamLoadMgr::GetPath::write_dir);
}

// A kB figure of /proc/self/status ("VmRSS", "VmHWM").
int64_t StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  return -1;
}

// Encodes a picture of 2048 x 1152 (noise, or one flat colour) with its bottom row marked, and answers 0 when the
// encode took no more than PngEncodeBytes beside the pixels at its peak, gave no more bytes than that, and the file
// decodes to the same rows upright; run in a child of its own, whose peak is its own.
int EncodeAndMeasure(bool noise) {
  qor::GL::Image image;
  image.format = qor::GL::PixelFormat::RGBA8;
  image.size = {2048, 1152};
  image.alignment = 1;
  image.bytes.resize(image.ExpectedByteCount(), 90);
  std::mt19937 random(7);
  if (noise)
    for (uint8_t& byte : image.bytes) byte = static_cast<uint8_t>(random());
  for (int x = 0; x < image.size.x; ++x) image.bytes[size_t(x) * 4] = 255;
  // The peak from here on.
  std::ofstream("/proc/self/clear_refs") << "5";
  const int64_t before = StatusKiB("VmRSS");
  const std::string png = Texture::EncodePng(image);
  const int64_t taken = (StatusKiB("VmHWM") - before) * 1024;
  const uint64_t counted = Texture::PngEncodeBytes(image.size);
  std::fprintf(stderr, "took %lld bytes beside the pixels, counted %llu\n", static_cast<long long>(taken),
               static_cast<unsigned long long>(counted));
  if (png.empty() || before < 0 || taken > int64_t(counted)) return 1;
  if (png.size() > counted) return 2;
  // Decoded, the rows come top first: the marked row is the last.
  int width = 0, height = 0, channels = 0;
  unsigned char* back = qor::StbImage().stbi_load_from_memory(
      reinterpret_cast<const unsigned char*>(png.data()), static_cast<int>(png.size()), &width, &height, &channels, 4);
  bool same = back && width == image.size.x && height == image.size.y;
  const size_t stride = size_t(image.size.x) * 4;
  for (int y = 0; same && y < height; ++y)
    same = std::equal(back + size_t(y) * stride, back + size_t(y + 1) * stride,
                      image.bytes.begin() + std::ptrdiff_t(size_t(height - 1 - y) * stride));
  if (back) qor::StbImage().stbi_image_free(back);
  return same ? 0 : 3;
}

// What an encode takes beside the pixels stays within what a queued save counts for it, for a picture that does
// not compress (the most it can take) and for a flat one; the file reads back upright, row for row.
TEST_F(TextureTest, APngEncodeTakesNoMoreThanItsCountBesideThePixelsAndKeepsTheRowsUpright) {
  for (const bool noise : {true, false}) {
    SCOPED_TRACE(noise ? "noise" : "flat");
    EXPECT_EXIT(std::_Exit(EncodeAndMeasure(noise)), testing::ExitedWithCode(0), "");
  }
}

// A base of 4 x 3 with a 2 x 1 badge 1 right and 2 down; the default quality comes back afterwards.
TEST_F(TextureTest, CustomTextureComposesImagesAtTheirOffsets) {
  AddFile(L"/Images/room.png", texture_checks::Png(4, 3, 3, std::vector<uint8_t>(4 * 3 * 3, 100)));
  AddFile(L"/Images/lamp.png", texture_checks::Png(2, 1, 4, {255, 0, 0, 255, 0, 0, 255, 255}));
  qor::CoreHelper::SysVars().imageDefaultQuality.PushNewVal(qor::ImageQuality{1});
  const std::shared_ptr<Texture> composed = Textures().CreateQorCustomTexture(
      L"/Images/composed", {L"room.png", L"lamp.png", L"1", L"2"}, StreamLifetime::temporary);
  ASSERT_TRUE(composed);
  EXPECT_EQ(qor::CoreHelper::SysVars().imageDefaultQuality.getCurVal(), 1);
  EXPECT_EQ(composed->getSize(), glm::ivec2(4, 3));
  const Pixels pixels = ReadTexture(*composed->getTextureToRender());
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      Rgba expected{100, 100, 100, 255};
      if (y == 2 && x == 1) expected = {255, 0, 0, 255};
      if (y == 2 && x == 2) expected = {0, 0, 255, 255};
      EXPECT_EQ(pixels.atFromTop(x, y), expected) << x << "," << y;
    }
  }
  // The pool holds it under its key; while an object shows it, it is not composed again.
  EXPECT_EQ(Get(L"/Images/composed"), composed);
  Errors().clear();
  EXPECT_FALSE(Textures().CreateQorCustomTexture(L"/Images/composed", {L"room.png"}, StreamLifetime::temporary));
  EXPECT_TRUE(Logged(L"cannot create custom texture: '/Images/composed'. previous creation still in use. usages: 2"));
}

TEST_F(TextureTest, CustomTextureErrors) {
  AddFile(L"/Images/room2.png", texture_checks::PatternPng(2, 2, 3));
  Errors().clear();
  EXPECT_FALSE(
      Textures().CreateQorCustomTexture(L"/Images/c1", {L"room2.png", L"lamp.png"}, StreamLifetime::temporary));
  EXPECT_TRUE(Logged(L"[CreateQorCustomTexture] no valid offset for indices: 2 3"));
  EXPECT_FALSE(Textures().CreateQorCustomTexture(L"/Images/c2", {}, StreamLifetime::temporary));
  Errors().clear();
  EXPECT_FALSE(Textures().CreateQorCustomTexture(L"/Images/c3", {L"room2.png", L"missing.png", L"0", L"0"},
                                                 StreamLifetime::temporary));
  EXPECT_TRUE(Logged(L"[overlayTexture] could not fetch: /Images/missing.png"));
}

TEST_F(TextureTest, DeclaredCustomTextureIsComposedOnRequest) {
  AddFile(L"/Images/decl_base.png", texture_checks::PatternPng(2, 2, 4));
  qor::CoreHelper::SysVars().customTextures.PushNewVal({{L"/Images/declared", {L"decl_base.png"}}});
  const std::shared_ptr<Texture> texture = Get(L"Images/declared");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->getSize(), glm::ivec2(2, 2));
  EXPECT_EQ(Textures().TriggerFetchTexture_IfNeeded(L"declared"), std::nullopt);
}

TEST_F(TextureTest, FetchBeforeTheCommandRuns) {
  qor::CoreHelper::CoreVars().gameplaymode = false;
  EXPECT_EQ(Textures().TriggerFetchTexture_IfNeeded(L""), CommandResult::failure_error_handled);
  EXPECT_EQ(Textures().TriggerFetchTexture_IfNeeded(L"\"\""), CommandResult::failure_error_handled);
  AddFile(L"/Images/fetched.png", texture_checks::PatternPng(2, 2, 4));
  EXPECT_EQ(Textures().TriggerFetchTexture_IfNeeded(L"fetched.png"), std::nullopt);
  EXPECT_EQ(Textures().TriggerFetchTexture_IfNeeded(L"not_there.png"), CommandResult::failure_error_handled);
}

}  // namespace
