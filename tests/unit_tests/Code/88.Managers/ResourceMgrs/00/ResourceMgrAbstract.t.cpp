// Unit tests of the resource pool template with a small text resource: keys, sharing, lifetimes,
// release of unused entries, memory sums and failed loads.
#include "88.Managers/ResourceMgrs/00/ResourceMgrAbstract.h"

#include <gtest/gtest.h>

#include "88.Managers/LogMgr/LogMgr.h"
#include "Code/88.Managers/ResourceMgrs/00/TempProject.h"

namespace {

using corvane_test::ConsoleLog;
using corvane_test::TempProject;

// A file's bytes; a file holding "bad" cannot be used.
struct TextResource {
  // One counter serves all instances, and it is static, so its value would carry over from one
  // test to the next without the reset in SetUp.
  static inline int loads = 0;
  // The count goes up before the text is judged, so a refused load counts as well: two requests
  // for "bad" give 2.
  bool loadFromStream(std::shared_ptr<NStream> stream) {
    ++loads;
    text = stream->getData();
    return text != "bad";
  }
  std::string text;
};

// Counts the bytes of its pooled texts, as the texture and audio managers do.
class TextMgr : public qor::CResourceMgrAbstract<TextMgr, TextResource> {
 public:
  // Holds the pool's mutex for the whole walk, so the map cannot change under the loop. Each entry
  // must hold a resource, which fits with failed loads leaving no entry.
  uint64_t GetPoolMemorySize() const override {
    std::lock_guard lock(_pool_mutex);
    uint64_t bytes = 0;
    for (const auto& [key, entry] : _pool) bytes += entry.resource->text.size();
    return bytes;
  }
};

// Counts nothing, as the tile-map manager does.
class PlainMgr : public qor::CResourceMgrAbstract<PlainMgr, TextResource> {};

class ResourceMgrAbstractTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs against an
    // empty log.
    ASSERT_FALSE(CLogMgr::Exists()) << "the log lines are read from the console fallback";
    TextResource::loads = 0;
    project.WriteDataFile("Maps/a.json", "map");
    project.WriteDataFile("Images/b.txt", "image");
    project.WriteDataFile("Images/bad.txt", "bad");
    project.WriteDataFile("SaveData/c.txt", "save");
  }

  // Members are destroyed in reverse order, so the manager goes first and the project with its
  // files last.
  TempProject project;
  ConsoleLog log;
  TextMgr mgr;
};

TEST_F(ResourceMgrAbstractTest, SpellingsOfOnePathShareOneEntry) {
  const std::shared_ptr<TextResource> first = mgr.GetResource(L"Maps\\a.json", StreamLifetime::temporary);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text, "map");
  EXPECT_EQ(mgr.GetResource(L"Maps/a.json", StreamLifetime::temporary), first);
  EXPECT_EQ(mgr.GetResource(L"/Maps/a.json", StreamLifetime::temporary), first);
  EXPECT_EQ(TextResource::loads, 1);

  // Empties the log, so that the text checked next comes from printPool alone.
  log.Take();
  mgr.printPool();
  // The two owners are the pool and `first`; the pointers returned by the later requests were
  // temporaries and ended with their statements.
  EXPECT_TRUE(log.Took("[ResourcePool::printPool] pool contents. name:'/Maps/a.json' use_count:2"));
}

// This spelling therefore gets a key of its own, apart from the "/Maps/a.json" that the other
// spellings share.
TEST_F(ResourceMgrAbstractTest, LeadingBackslashBecomesDoubleSlash) {
  // "/" goes in front before the conversion, so the key is "//Maps/a.json".
  const auto resource = mgr.GetResource(L"\\Maps\\a.json", StreamLifetime::temporary);
  log.Take();
  mgr.printPool();
  EXPECT_TRUE(log.Took("name:'//Maps/a.json'"));
}

TEST_F(ResourceMgrAbstractTest, EmptyPathGivesNullWithoutLog) {
  log.Take();
  EXPECT_EQ(mgr.GetResource(L"", StreamLifetime::temporary), nullptr);
  EXPECT_EQ(log.Take(), "");
  // An empty path is turned away before any resource is asked to load.
  EXPECT_EQ(TextResource::loads, 0);
}

TEST_F(ResourceMgrAbstractTest, FailedLoadsLeaveNoEntryAndLoadAgain) {
  EXPECT_EQ(mgr.GetResource(L"Images/missing.txt", StreamLifetime::temporary), nullptr);
  EXPECT_TRUE(
      log.Took("\n[GetResource] loadFromStream FAILED. filepath: '/Images/missing.txt': the game's Data folder "
               "has no file Images/missing.txt: add it there, or correct the name \n\n"));

  EXPECT_EQ(mgr.GetResource(L"Images/bad.txt", StreamLifetime::temporary), nullptr);
  EXPECT_TRUE(log.Took("[GetResource] loadFromStream FAILED. filepath: '/Images/bad.txt'"));
  EXPECT_EQ(mgr.GetResource(L"Images/bad.txt", StreamLifetime::temporary), nullptr);
  // Both loads come from bad.txt: the missing file never reached loadFromStream, and the first
  // failure was not remembered, so the second request tried again.
  EXPECT_EQ(TextResource::loads, 2);

  mgr.printPool();
  EXPECT_TRUE(log.Took("[ResourcePool::printPool] pool empty"));
}

TEST_F(ResourceMgrAbstractTest, DontCacheIsNeverPooledButFindsAnEntry) {
  const auto first = mgr.GetResource(L"Images/b.txt", StreamLifetime::dont_cache);
  const auto second = mgr.GetResource(L"Images/b.txt", StreamLifetime::dont_cache);
  ASSERT_NE(first, nullptr);
  // Both pointers are still held here, so different addresses mean two separate objects.
  EXPECT_NE(first, second);
  EXPECT_EQ(TextResource::loads, 2);
  log.Take();
  mgr.printPool();
  EXPECT_TRUE(log.Took("[ResourcePool::printPool] pool empty"));

  const auto pooled = mgr.GetResource(L"Images/b.txt", StreamLifetime::temporary);
  EXPECT_EQ(mgr.GetResource(L"Images/b.txt", StreamLifetime::dont_cache), pooled);
  // The temporary request made the third load, as nothing was pooled before it; the dont_cache
  // request after it found that entry and loaded nothing.
  EXPECT_EQ(TextResource::loads, 3);
}

TEST_F(ResourceMgrAbstractTest, BypassedPathsLoadEveryTimeAndReplaceTheirEntry) {
  const auto first = mgr.GetResource(L"SaveData/c.txt", StreamLifetime::temporary);
  const auto second = mgr.GetResource(L"SaveData/c.txt", StreamLifetime::temporary);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(TextResource::loads, 2);
  log.Take();
  mgr.printPool();
  // The entry holds the second load: the pool and `second` share it; `first` is out of the pool.
  EXPECT_TRUE(log.Took("name:'/SaveData/c.txt' use_count:2"));
  // Only the local pointer is left, which shows that the pool dropped its share when the second
  // load took over the entry.
  EXPECT_EQ(first.use_count(), 1);
}

TEST_F(ResourceMgrAbstractTest, ReleaseUnusedKeepsSharedAndPermanentEntries) {
  auto held = mgr.GetResource(L"Maps/a.json", StreamLifetime::temporary);
  mgr.GetResource(L"Images/b.txt", StreamLifetime::temporary);
  mgr.GetResource(L"SaveData/c.txt", StreamLifetime::permanent);
  // A weak pointer does not count as an owner. The shared pointer returned here ends with the
  // statement, so the pool alone keeps the text alive and ReleaseUnused may drop it.
  std::weak_ptr<TextResource> released = mgr.GetResource(L"Images/b.txt", StreamLifetime::temporary);

  mgr.ReleaseUnused();
  EXPECT_TRUE(released.expired());
  log.Take();
  mgr.printPool();
  // Take empties the log, so its text is kept once for the three searches.
  const std::string pool = log.Take();
  EXPECT_NE(pool.find("name:'/Maps/a.json' use_count:2"), std::string::npos);
  EXPECT_NE(pool.find("name:'/SaveData/c.txt' use_count:1"), std::string::npos);
  EXPECT_EQ(pool.find("/Images/b.txt"), std::string::npos);

  // Once its caller lets go, the temporary entry goes too and the next request loads it again.
  held.reset();
  // With `held` reset, the use count has fallen from 2 to 1, and the entry is not permanent.
  mgr.ReleaseUnused();
  // Three loads have been made by now, one for each file, so the check compares with this value
  // instead of a fixed number.
  const int loads = TextResource::loads;
  EXPECT_NE(mgr.GetResource(L"Maps/a.json", StreamLifetime::temporary), nullptr);
  EXPECT_EQ(TextResource::loads, loads + 1);
}

TEST_F(ResourceMgrAbstractTest, PoolMemorySizes) {
  PlainMgr plain;
  EXPECT_EQ(mgr.GetPoolMemorySize(), 0u);
  mgr.GetResource(L"Maps/a.json", StreamLifetime::temporary);
  mgr.GetResource(L"Images/b.txt", StreamLifetime::permanent);
  mgr.GetResource(L"Images/b.txt", StreamLifetime::dont_cache);
  // 3 + 5 = 8 bytes: the dont_cache request finds the pooled image and adds nothing.
  EXPECT_EQ(mgr.GetPoolMemorySize(), std::string("map").size() + std::string("image").size());

  plain.GetResource(L"Maps/a.json", StreamLifetime::temporary);
  // The sum stays 0 even after a pooled request, because PlainMgr does not override the base's
  // size method.
  EXPECT_EQ(plain.GetPoolMemorySize(), 0u);
}

}  // namespace
