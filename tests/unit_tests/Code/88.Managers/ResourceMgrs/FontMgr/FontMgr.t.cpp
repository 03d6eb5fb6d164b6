// Unit tests of the font pool: path spellings sharing one font, uncached requests, failed loads with their
// log lines, release of unused fonts and the pool's close.
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"

#include <gtest/gtest.h>

#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "Code/88.Managers/ResourceMgrs/00/TempProject.h"
#include "Utilities/ConsoleLog.h"

namespace {

using qor::CFontMgr;
using qor::Font;

constexpr const wchar_t* kSansPath = L"Fonts/sans.ttf";
constexpr const wchar_t* kSerifPath = L"Fonts/serif.otf";

// A font file of the check data, read through the run's stream manager before a project replaces it.
std::string CheckDataFile(const tstring& name) {
  const std::shared_ptr<NStream> stream =
      CStreamLoadMgr::GetInstance().get_stream(NConstants::test_data_absolute_directory + name,
                                               StreamLifetime::temporary, CStreamLoadMgr::GetPath::read_data_dir);
  return stream ? stream->getData() : std::string();
}

// A project folder with the check data's two fonts under "Fonts/" and a text file that is not a font.
class FontMgrTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sans_bytes.empty());
    project.WriteDataFile("Fonts/sans.ttf", sans_bytes);
    project.WriteDataFile("Fonts/serif.otf", serif_bytes);
    project.WriteDataFile("Fonts/notafont.ttf", "this is plain text, not a font");
    CFontMgr::CreateInstance();
  }
  void TearDown() override {
    if (CFontMgr::Exists()) CFontMgr::DestroyInstance();
  }
  CFontMgr& Pool() { return CFontMgr::GetInstance(); }

  std::string sans_bytes = CheckDataFile(L"NotoSansCJKjp-Regular.ttf");
  std::string serif_bytes = CheckDataFile(L"KozMinPro-Light_0.otf");
  corvane_test::TempProject project;
  corvane_test::ConsoleLog log;
};

TEST_F(FontMgrTest, SpellingsOfOnePathShareOneFont) {
  const std::shared_ptr<Font> first = Pool().GetResource(kSansPath, StreamLifetime::temporary);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getFilepathFromQorRoot(), "/Fonts/sans.ttf");
  EXPECT_EQ(Pool().GetResource(L"/Fonts/sans.ttf", StreamLifetime::temporary), first);
  EXPECT_EQ(Pool().GetResource(L"Fonts\\sans.ttf", StreamLifetime::temporary), first);

  log.Take();
  Pool().printPool();
  EXPECT_TRUE(log.Took("[ResourcePool::printPool] pool contents. name:'/Fonts/sans.ttf' use_count:2"));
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
  EXPECT_EQ(Pool().GetResource(L"Fonts/notafont.ttf", StreamLifetime::temporary), nullptr);
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("Failed to load font from memory (failed to create the font face)"), std::string::npos) << lines;
  EXPECT_NE(lines.find("[GetResource] loadFromStream FAILED. filepath: '/Fonts/notafont.ttf'"), std::string::npos)
      << lines;

  // A missing file: no stream at all.
  EXPECT_EQ(Pool().GetResource(L"Fonts/missing.ttf", StreamLifetime::temporary), nullptr);
  EXPECT_TRUE(log.Took("[GetResource] loadFromStream FAILED. filepath: '/Fonts/missing.ttf'"));

  log.Take();
  Pool().printPool();
  EXPECT_TRUE(log.Took("[ResourcePool::printPool] pool empty"));
}

TEST_F(FontMgrTest, ReleaseDropsFontsOnlyThePoolHolds) {
  std::shared_ptr<Font> held = Pool().GetResource(kSansPath, StreamLifetime::temporary);
  ASSERT_NE(Pool().GetResource(kSerifPath, StreamLifetime::temporary), nullptr);
  Pool().ReleaseUnused();
  log.Take();
  Pool().printPool();
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("name:'/Fonts/sans.ttf' use_count:2"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("serif.otf"), std::string::npos) << lines;
}

TEST_F(FontMgrTest, CloseLogsPoolThenCompletion) {
  std::shared_ptr<Font> held = Pool().GetResource(kSansPath, StreamLifetime::temporary);
  ASSERT_NE(Pool().GetResource(kSerifPath, StreamLifetime::temporary), nullptr);
  log.Take();
  CFontMgr::DestroyInstance();
  const std::string lines = log.Take();
  const size_t sans = lines.find("name:'/Fonts/sans.ttf' use_count:2");
  const size_t serif = lines.find("name:'/Fonts/serif.otf' use_count:1");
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
