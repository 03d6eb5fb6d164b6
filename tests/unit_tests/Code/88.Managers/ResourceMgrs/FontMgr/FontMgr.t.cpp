// Unit tests of the font pool: path spellings sharing one font, uncached requests, failed loads with their
// log lines, release of unused fonts and the pool's close.
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"

#include <gtest/gtest.h>

#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/ConsoleLog.h"

namespace {

using qor::CFontMgr;
using qor::Font;

constexpr const wchar_t* kSansPath = L"test_data/NotoSansCJKjp-Regular.ttf";

qortests::CStreamLoadMgr& Streams() { return static_cast<qortests::CStreamLoadMgr&>(CStreamLoadMgr::GetInstance()); }

class FontMgrTest : public testing::Test {
 protected:
  void SetUp() override { CFontMgr::CreateInstance(); }
  void TearDown() override {
    if (CFontMgr::Exists()) CFontMgr::DestroyInstance();
    Streams().ClearVirtualFiles();
  }
  CFontMgr& Pool() { return CFontMgr::GetInstance(); }
  corvane_test::ConsoleLog log;
};

TEST_F(FontMgrTest, SpellingsOfOnePathShareOneFont) {
  const std::shared_ptr<Font> first = Pool().GetResource(kSansPath, StreamLifetime::temporary);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getFilepathFromQorRoot(), "/test_data/NotoSansCJKjp-Regular.ttf");
  EXPECT_EQ(Pool().GetResource(L"/test_data/NotoSansCJKjp-Regular.ttf", StreamLifetime::temporary), first);
  EXPECT_EQ(Pool().GetResource(L"test_data\\NotoSansCJKjp-Regular.ttf", StreamLifetime::temporary), first);

  log.Take();
  Pool().printPool();
  EXPECT_TRUE(log.Took("[ResourcePool::printPool] pool contents. name:'/test_data/NotoSansCJKjp-Regular.ttf' use_count:2"));
}

TEST_F(FontMgrTest, SameFontAndSizeShareOneCacheEntry) {
  // Two holders of one pooled font see one glyph cache: the second request rasterises nothing.
  const std::shared_ptr<Font> a = Pool().GetResource(kSansPath, StreamLifetime::temporary);
  const std::shared_ptr<Font> b = Pool().GetResource(kSansPath, StreamLifetime::temporary);
  ASSERT_NE(a, nullptr);
  const qor::Glyph& first = a->getGlyph(0x540D, 24, false, 0.0f);
  const qor::Glyph& second = b->getGlyph(0x540D, 24, false, 0.0f);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(a->CachedGlyphCount(24), 1u);
}

TEST_F(FontMgrTest, UncachedRequestLoadsAgainAndIsNotPooled) {
  const std::shared_ptr<Font> first = Pool().GetResource(kSansPath, StreamLifetime::dont_cache);
  ASSERT_NE(first, nullptr);
  EXPECT_GT(first->getGlyph('A', 20, false, 0.0f).advance, 0.0f);
  const std::shared_ptr<Font> second = Pool().GetResource(kSansPath, StreamLifetime::dont_cache);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  log.Take();
  Pool().printPool();
  EXPECT_TRUE(log.Took("[ResourcePool::printPool] pool empty"));
}

TEST_F(FontMgrTest, FailedLoadsLogAndGiveNoFont) {
  log.Take();
  EXPECT_EQ(Pool().GetResource(L"", StreamLifetime::temporary), nullptr);
  EXPECT_EQ(log.Take(), "");

  // A file that is not a font: FreeType refuses the face.
  ASSERT_TRUE(Streams().AddVirtualFile(L"/test_data/notafont.ttf", L"this is plain text, not a font"));
  EXPECT_EQ(Pool().GetResource(L"test_data/notafont.ttf", StreamLifetime::temporary), nullptr);
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("Failed to load font from memory (failed to create the font face)"), std::string::npos) << lines;
  EXPECT_NE(lines.find("[GetResource] loadFromStream FAILED. filepath: '/test_data/notafont.ttf'"), std::string::npos)
      << lines;

  // A missing file: no stream at all.
  EXPECT_EQ(Pool().GetResource(L"test_data/missing.ttf", StreamLifetime::temporary), nullptr);
  EXPECT_TRUE(log.Took("[GetResource] loadFromStream FAILED. filepath: '/test_data/missing.ttf'"));

  log.Take();
  Pool().printPool();
  EXPECT_TRUE(log.Took("[ResourcePool::printPool] pool empty"));
}

TEST_F(FontMgrTest, ReleaseDropsFontsOnlyThePoolHolds) {
  std::shared_ptr<Font> held = Pool().GetResource(kSansPath, StreamLifetime::temporary);
  ASSERT_NE(Pool().GetResource(L"test_data/KozMinPro-Light_0.otf", StreamLifetime::temporary), nullptr);
  Pool().ReleaseUnused();
  log.Take();
  Pool().printPool();
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("name:'/test_data/NotoSansCJKjp-Regular.ttf' use_count:2"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("KozMinPro"), std::string::npos) << lines;
}

TEST_F(FontMgrTest, CloseLogsPoolThenCompletion) {
  std::shared_ptr<Font> held = Pool().GetResource(kSansPath, StreamLifetime::temporary);
  ASSERT_NE(Pool().GetResource(L"test_data/KozMinPro-Light_0.otf", StreamLifetime::temporary), nullptr);
  log.Take();
  CFontMgr::DestroyInstance();
  const std::string lines = log.Take();
  const size_t sans = lines.find("name:'/test_data/NotoSansCJKjp-Regular.ttf' use_count:2");
  const size_t serif = lines.find("name:'/test_data/KozMinPro-Light_0.otf' use_count:1");
  const size_t done = lines.find("[~CFontMgr] DESTRUCTION COMPLETE");
  ASSERT_NE(sans, std::string::npos) << lines;
  ASSERT_NE(serif, std::string::npos) << lines;
  ASSERT_NE(done, std::string::npos) << lines;
  EXPECT_LT(std::max(sans, serif), done);
  // The font outlives the pool and still works.
  EXPECT_GT(held->getGlyph(0x3042, 20, false, 0.0f).advance, 0.0f);

  CFontMgr::CreateInstance();
  log.Take();
  CFontMgr::DestroyInstance();
  const std::string empty = log.Take();
  EXPECT_LT(empty.find("[ResourcePool::printPool] pool empty"), empty.find("[~CFontMgr] DESTRUCTION COMPLETE"));
}

}  // namespace
