// Unit tests of CStreamLoadMgr's stream cache and background fetch, on a manager that serves files from
// memory and counts its loads: sharing, lifetimes, release, bypassed paths and many concurrent fetches.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/NullHost.h"
#include "Utilities/RunManagers.h"

namespace {

using GetPath = CStreamLoadMgr::GetPath;

// Serves the files it was given from memory and counts how often each path was loaded.
class MemoryStreamLoadMgr : public CStreamLoadMgr {
 public:
  // Hands the worker count to the base class. With 0, nothing runs in the background and the test
  // thread does every load itself; the StreamFetchTest cases that need concurrency pass 1 or 4.
  explicit MemoryStreamLoadMgr(uint8_t workers) : CStreamLoadMgr(workers) {}
  // Workers may still be loading; they finish before the files go away.
  ~MemoryStreamLoadMgr() override { WaitUntilIdle(); }

  // The key must be spelled as load_stream receives it: a leading slash and forward slashes, such
  // as "/Images/a.png", even when a test asks for "Images/a.png". Files may be added while workers
  // load, so the map is locked.
  void AddFile(const tstring& path, std::string bytes) {
    std::lock_guard lock(_mutex);
    _files[path] = std::move(bytes);
  }
  // The lookup by [] gives 0 for a path that was never loaded, entering it in the map on the way.
  int LoadCount(const tstring& path) {
    std::lock_guard lock(_mutex);
    return _loads[path];
  }
  // Polls once a millisecond and has no timeout, so a fetch that never ends shows up as a hanging
  // test, not as a failed check.
  void WaitUntilIdle() {
    while (!IsIdle()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Stands in for the disk under direct reads and worker fetches alike, so it can run on several
  // threads at once. The GetPath is ignored: read and write directories hold the same files here.
  // Each success builds a new NStream, so two different pointers mean two loads.
  std::shared_ptr<NStream> load_stream(const tstring& filepath, GetPath) override {
    std::lock_guard lock(_mutex);
    // Counted before the lookup, so a load that finds no file counts as well.
    ++_loads[filepath];
    const auto it = _files.find(filepath);
    if (it == _files.end()) return nullptr;
    return std::make_shared<NStream>(filepath, it->second);
  }

 private:
  // Guards both maps, since the test thread adds files and reads counts while workers are inside
  // load_stream.
  std::mutex _mutex;
  std::map<tstring, std::string> _files;
  std::map<tstring, int> _loads;
};

// Fetches only need a game state with system variables: a host that does nothing serves.
using SilentHost = corvane_check::NullHost;

// Makes sure a game state with system variables exists while it lives (when the run has none).
class GameStateGuard {
 public:
  // Builds only what is missing: nothing if system variables exist, a state alone if a core stands
  // without them, otherwise core and state. The two flags record which of these the destructor has
  // to undo.
  GameStateGuard() {
    if (qor::CoreHelper::SysVars_Exists()) return;
    _owns_core = !qor::CoreMgr::Exists();
    if (_owns_core) qor::CoreMgr::CreateInstance(_host);
    qor::CoreMgr::GetInstance().vnstates.push_back(std::make_shared<qor::VNState>());
    _pushed = true;
  }
  // Undoes the steps in reverse, as the state list belongs to the core and must be popped before
  // the core goes. It pops the last state, so a test must not leave one of its own on top.
  ~GameStateGuard() {
    if (_pushed) qor::CoreMgr::GetInstance().vnstates.pop_back();
    if (_owns_core) qor::CoreMgr::DestroyInstance();
  }
  // A copy would pop the state and destroy the core a second time.
  GameStateGuard(const GameStateGuard&) = delete;
  GameStateGuard& operator=(const GameStateGuard&) = delete;

 private:
  // Kept as a member so that it outlives the core made with it: the destructor body destroys the
  // core before members are destroyed.
  SilentHost _host;
  bool _owns_core = false;
  bool _pushed = false;
};

// Keeps the run variables a test changes and puts them back.
class RunVarsGuard {
 public:
  RunVarsGuard() : _saved(qor::CoreHelper::CoreVars()) {}
  ~RunVarsGuard() {
    // Only these two variables are put back. A test that changes another one must add it here, or
    // the change leaks into later tests.
    qor::CoreHelper::CoreVars().gameplaymode = _saved.gameplaymode;
    qor::CoreHelper::CoreVars().run_mode = _saved.run_mode;
  }

 private:
  qor::CoreVariables _saved;
};

// Members are built from top to bottom and destroyed from bottom to top, so the manager goes
// first, then the game state, and the run variables are restored last.
class StreamCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Play mode is the baseline. With it off, fetches load at once and streams held by nobody else
    // may be read again, which would upset the load counts below.
    qor::CoreHelper::CoreVars().gameplaymode = true;
    _mgr.AddFile(L"/Images/a.png", "aaaa");
    _mgr.AddFile(L"/Images/b.png", "bb");
    _mgr.AddFile(L"/SaveData/saveslot1.xml", "<save/>");
  }

  RunVarsGuard _vars;
  GameStateGuard _game;
  MemoryStreamLoadMgr _mgr{0};
};

// Three spellings of one path, without a slash, with one, and with a backslash, must end at the
// same cache entry, hence a single load. An empty path and a missing file both give null.
TEST_F(StreamCacheTest, CallersShareOneStream) {
  const auto first = _mgr.get_stream(L"Images/a.png", StreamLifetime::temporary, GetPath::read_data_dir);
  const auto second = _mgr.get_stream(L"/Images/a.png", StreamLifetime::temporary, GetPath::read_data_dir);
  const auto third = _mgr.get_stream(L"Images\\a.png");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, third);
  EXPECT_EQ(_mgr.LoadCount(L"/Images/a.png"), 1);
  EXPECT_EQ(first->getFilepathFromQorRoot(), "/Images/a.png");
  EXPECT_EQ(_mgr.get_stream(L""), nullptr);
  EXPECT_EQ(_mgr.get_stream(L"Images/missing.png"), nullptr);
}

// The 3 loads are the two dont_cache calls and the temporary one; the last dont_cache call finds
// the cached stream. Holding "once" matters, since a freed stream's address could be reused and
// make the pointers equal.
TEST_F(StreamCacheTest, DontCacheIsNotStoredButServedFromTheCache) {
  const auto once = _mgr.get_stream(L"Images/a.png", StreamLifetime::dont_cache);
  const auto twice = _mgr.get_stream(L"Images/a.png", StreamLifetime::dont_cache);
  EXPECT_NE(once, twice);
  EXPECT_EQ(_mgr.find_cached_stream(L"Images/a.png"), nullptr);
  const auto cached = _mgr.get_stream(L"Images/a.png", StreamLifetime::temporary);
  EXPECT_EQ(_mgr.get_stream(L"Images/a.png", StreamLifetime::dont_cache), cached);
  EXPECT_EQ(_mgr.LoadCount(L"/Images/a.png"), 3);
}

// Here a cached entry does not save the second load: each call reads the file anew and the later
// stream takes the entry's place.
TEST_F(StreamCacheTest, PathsOutsideTheArchivedFoldersAreReadAgainAndReplaced) {
  const auto first = _mgr.get_stream(L"SaveData/saveslot1.xml", StreamLifetime::temporary, GetPath::write_dir);
  const auto second = _mgr.get_stream(L"SaveData/saveslot1.xml", StreamLifetime::temporary, GetPath::write_dir);
  EXPECT_NE(first, second);
  EXPECT_EQ(_mgr.find_cached_stream(L"SaveData/saveslot1.xml"), second);
  EXPECT_EQ(_mgr.LoadCount(L"/SaveData/saveslot1.xml"), 2);
}

TEST_F(StreamCacheTest, OverwriteStoresEvenDontCache) {
  const auto old_stream = _mgr.get_stream(L"Images/a.png");
  const auto fresh = _mgr.get_stream_overwriteIfExists(L"Images/a.png", StreamLifetime::dont_cache);
  EXPECT_NE(old_stream, fresh);
  EXPECT_EQ(_mgr.find_cached_stream(L"/Images/a.png"), fresh);
  EXPECT_EQ(_mgr.get_stream_overwriteIfExists(L"Images/missing.png"), nullptr);
}

// The return value is the stream that stands in the cache after the call, not necessarily the one
// passed in. Callers must go on with the result: the second call offers "2" but gets "1" back.
TEST_F(StreamCacheTest, FirstStoredStreamWinsWithoutOverwrite) {
  const auto first = std::make_shared<NStream>(L"/Images/x.png", "1");
  const auto second = std::make_shared<NStream>(L"/Images/x.png", "2");
  EXPECT_EQ(_mgr.cache_stream_immediate(StreamLifetime::temporary, first, L"Images/x.png", false), first);
  EXPECT_EQ(_mgr.cache_stream_immediate(StreamLifetime::temporary, second, L"/Images/x.png", false), first);
  EXPECT_EQ(_mgr.cache_stream_immediate(StreamLifetime::temporary, second, L"/Images/x.png", true), second);
}

TEST_F(StreamCacheTest, ReleaseDropsOnlyUnheldTemporaryStreams) {
  _mgr.get_stream(L"Images/a.png", StreamLifetime::permanent);
  _mgr.get_stream(L"Images/b.png", StreamLifetime::temporary);
  _mgr.AddFile(L"/Images/c.png", "c");
  const auto held = _mgr.get_stream(L"Images/c.png", StreamLifetime::temporary);
  // Sizes come from SetUp and the line above: a.png has 4 bytes, b.png 2 and c.png 1. After the
  // release only b.png's 2 bytes are gone, because a.png is permanent and c.png is still held.
  EXPECT_EQ(_mgr.GetCachedStreamBytes(), 4u + 2u + 1u);
  _mgr.ReleaseUnusedStreams();
  EXPECT_NE(_mgr.find_cached_stream(L"Images/a.png"), nullptr);
  EXPECT_EQ(_mgr.find_cached_stream(L"Images/b.png"), nullptr);
  EXPECT_EQ(_mgr.find_cached_stream(L"Images/c.png"), held);
  EXPECT_EQ(_mgr.GetCachedStreamBytes(), 4u + 1u);
}

TEST_F(StreamCacheTest, WhileEditingAStreamOnlyTheCacheHoldsIsReadAgain) {
  qor::CoreHelper::CoreVars().gameplaymode = false;
  qor::CoreHelper::CoreVars().run_mode = NConstants::kEditorRunMode;
  // The result is dropped on purpose, leaving the cache as the only holder, so the next call loads
  // again (count 2). That one is kept in "reloaded", so the third call shares it and the count
  // stays at 2.
  _mgr.get_stream(L"Images/a.png");
  const auto reloaded = _mgr.get_stream(L"Images/a.png");
  EXPECT_EQ(_mgr.LoadCount(L"/Images/a.png"), 2);
  EXPECT_EQ(_mgr.get_stream(L"Images/a.png"), reloaded);
  EXPECT_EQ(_mgr.LoadCount(L"/Images/a.png"), 2);
}

// The repeated request shows that an unhandled one leaves no pending record behind. An empty path
// counts as available because there is nothing to load, and a cached stream is available even
// without workers.
TEST_F(StreamCacheTest, FetchWithoutWorkersIsLeftToTheCaller) {
  EXPECT_EQ(_mgr.TriggerFetchResource_IfNeeded(L"Images/a.png"), CStreamLoadMgr::fetch_not_handled);
  EXPECT_EQ(_mgr.TriggerFetchResource_IfNeeded(L"Images/a.png"), CStreamLoadMgr::fetch_not_handled);
  EXPECT_TRUE(_mgr.IsIdle());
  EXPECT_EQ(_mgr.TriggerFetchResource_IfNeeded(L""), CStreamLoadMgr::fetch_available);
  EXPECT_EQ(_mgr.TriggerFetchResource_IfNeeded(L"SaveData/saveslot1.xml"), CStreamLoadMgr::fetch_not_handled);
  _mgr.get_stream(L"Images/a.png");
  EXPECT_EQ(_mgr.TriggerFetchResource_IfNeeded(L"/Images/a.png"), CStreamLoadMgr::fetch_available);
}

// Uses no fixture, because GameStateGuard would supply the very variables that must be absent. The
// file and a worker are both there, so the failure comes from the missing state alone.
TEST(StreamFetchTest, WithoutSystemVariablesNothingIsFetched) {
  if (qor::CoreHelper::SysVars_Exists()) GTEST_SKIP() << "the run keeps a game state";
  MemoryStreamLoadMgr mgr(1);
  mgr.AddFile(L"/Images/a.png", "a");
  EXPECT_EQ(mgr.TriggerFetchResource_IfNeeded(L"Images/a.png"), CStreamLoadMgr::fetch_failed);
  EXPECT_TRUE(mgr.IsIdle());
}

// The manager has no workers, so the load happens inside the call itself and the answer is final:
// available or failed, never pending.
TEST_F(StreamCacheTest, WhileEditingFetchLoadsAtOnce) {
  qor::CoreHelper::CoreVars().gameplaymode = false;
  EXPECT_EQ(_mgr.TriggerFetchResource_IfNeeded(L"Images/a.png"), CStreamLoadMgr::fetch_available);
  EXPECT_NE(_mgr.find_cached_stream(L"Images/a.png"), nullptr);
  EXPECT_EQ(_mgr.TriggerFetchResource_IfNeeded(L"Images/missing.png"), CStreamLoadMgr::fetch_failed);
}

TEST(StreamFetchTest, ManyFetchesLoadEveryFileOnce) {
  RunVarsGuard vars;
  GameStateGuard game;
  qor::CoreHelper::CoreVars().gameplaymode = true;
  MemoryStreamLoadMgr mgr(4);
  std::vector<tstring> paths;
  for (int i = 0; i < 40; ++i) {
    paths.push_back(L"/Images/f" + std::to_wstring(i) + L".png");
    // Sizes run from 100 to 139 bytes, so every file differs in length.
    mgr.AddFile(paths.back(), std::string(100 + i, 'p'));
  }
  // Atomic because callbacks may run on several workers at once.
  std::atomic<int> callbacks{0};
  // Four threads ask for every file three times, in different orders.
  std::vector<std::thread> askers;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value since the loop changes it while earlier threads run. The rest is
    // captured by reference, which holds because the threads are joined before those locals go.
    askers.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < paths.size(); ++i) {
          // The step t + 1 makes the threads meet the files at different moments, and the modulo
          // keeps the index in range: t = 2, i = 20, round = 1 gives (60 + 1) % 40 = 21.
          const tstring& path = paths[(i * (t + 1) + round) % paths.size()];
          // Cutting the slash asks under the other spelling, while the checks below use the full
          // one.
          const auto result = mgr.TriggerFetchResource_IfNeeded(path.substr(1), [&] { ++callbacks; });
          EXPECT_TRUE(result == CStreamLoadMgr::fetch_pending || result == CStreamLoadMgr::fetch_available);
        }
      }
    });
  }
  // Join before waiting: the manager can be idle for a moment between two requests while the
  // askers still have more to send.
  for (std::thread& asker : askers) asker.join();
  mgr.WaitUntilIdle();
  for (const tstring& path : paths) {
    EXPECT_EQ(mgr.LoadCount(path), 1);
    EXPECT_NE(mgr.find_cached_stream(path), nullptr);
    EXPECT_EQ(mgr.TriggerFetchResource_IfNeeded(path), CStreamLoadMgr::fetch_available);
  }
  // All 480 requests carry a callback but only 40 run, one per file: a request that finds its file
  // already pending or available does not get its callback called.
  EXPECT_EQ(callbacks.load(), static_cast<int>(paths.size()));
}

// The main thread releases the unused streams (and forgets the failed fetches) in any frame, while the workers store
// what they load and note what they could not: neither side may see the other's records half changed. Without the
// locks the results can still come out right; the thread sanitizer run of this suite sees the race.
TEST(StreamFetchTest, ReleaseWhileWorkersFetchKeepsTheRecordsWhole) {
  RunVarsGuard vars;
  GameStateGuard game;
  qor::CoreHelper::CoreVars().gameplaymode = true;
  MemoryStreamLoadMgr mgr(4);
  std::vector<tstring> present;
  for (int i = 0; i < 60; ++i) {
    present.push_back(L"/Images/r" + std::to_wstring(i) + L".png");
    mgr.AddFile(present.back(), std::string(50 + i, 'r'));
  }
  // Each "frame" asks for a file that is there and one that is not, then releases everything unused.
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 60; ++i) {
      mgr.TriggerFetchResource_IfNeeded(present[static_cast<size_t>(i)].substr(1));
      mgr.TriggerFetchResource_IfNeeded(L"Images/gone" + std::to_wstring(i) + L".png");
      // Nothing here holds a stream, so a release may drop one that a worker stored a moment ago.
      // That overlap is what the test is after.
      mgr.ReleaseUnusedStreams();
    }
    while (!mgr.IsIdle()) mgr.ReleaseUnusedStreams();
  }
  // Whatever the releases dropped is fetched again; a file that is missing is reported missing.
  mgr.ReleaseUnusedStreams();
  // Both answers are pending only because the release just before dropped the stream and forgot
  // the failure; otherwise they would be available and failed at once.
  EXPECT_EQ(mgr.TriggerFetchResource_IfNeeded(L"Images/r7.png"), CStreamLoadMgr::fetch_pending);
  EXPECT_EQ(mgr.TriggerFetchResource_IfNeeded(L"Images/gone7.png"), CStreamLoadMgr::fetch_pending);
  mgr.WaitUntilIdle();
  EXPECT_EQ(mgr.TriggerFetchResource_IfNeeded(L"Images/r7.png"), CStreamLoadMgr::fetch_available);
  // No release happens after the wait, so the failure is still on record and is answered without
  // queueing another load.
  EXPECT_EQ(mgr.TriggerFetchResource_IfNeeded(L"Images/gone7.png"), CStreamLoadMgr::fetch_failed);
  EXPECT_TRUE(mgr.IsIdle());
}

TEST(StreamFetchTest, StoppedWorkersLeaveNothingPending) {
  RunVarsGuard vars;
  GameStateGuard game;
  qor::CoreHelper::CoreVars().gameplaymode = true;
  MemoryStreamLoadMgr mgr(1);
  // One worker against 200 requests makes it likely that some are still queued when the workers
  // are stopped.
  for (int i = 0; i < 200; ++i) {
    const tstring path = L"/Images/s" + std::to_wstring(i) + L".png";
    mgr.AddFile(path, "s");
    mgr.TriggerFetchResource_IfNeeded(path);
  }
  mgr.StopWorkers();
  EXPECT_TRUE(mgr.IsIdle());
  // Either answer is right, depending on whether the worker reached the last file before the stop.
  // What must not come back is pending, as no worker is left to finish it.
  const auto later = mgr.TriggerFetchResource_IfNeeded(L"Images/s199.png");
  EXPECT_TRUE(later == CStreamLoadMgr::fetch_not_handled || later == CStreamLoadMgr::fetch_available);
  EXPECT_EQ(mgr.TriggerFetchResource_IfNeeded(L"Images/unasked.png"), CStreamLoadMgr::fetch_not_handled);
  // Stopping a second time must be harmless.
  mgr.StopWorkers();
}

// A failure is remembered under the same key as a stream, so both spellings report it without a
// new load. ReleaseUnusedStreams clears it, after which the path can be fetched again.
TEST(StreamFetchTest, FailedFetchStaysFailedUntilRelease) {
  RunVarsGuard vars;
  GameStateGuard game;
  qor::CoreHelper::CoreVars().gameplaymode = true;
  MemoryStreamLoadMgr mgr(1);
  // Set by the callback, which runs for a failed load too; read only after WaitUntilIdle.
  bool called = false;
  EXPECT_EQ(mgr.TriggerFetchResource_IfNeeded(L"Images/none.png", [&] { called = true; }),
            CStreamLoadMgr::fetch_pending);
  mgr.WaitUntilIdle();
  EXPECT_TRUE(called);
  EXPECT_EQ(mgr.TriggerFetchResource_IfNeeded(L"Images/none.png"), CStreamLoadMgr::fetch_failed);
  EXPECT_EQ(mgr.TriggerFetchResource_IfNeeded(L"/Images/none.png"), CStreamLoadMgr::fetch_failed);
  mgr.ReleaseUnusedStreams();
  // Added before the next request, since the worker may look for the file as soon as it is queued.
  mgr.AddFile(L"/Images/none.png", "now here");
  EXPECT_EQ(mgr.TriggerFetchResource_IfNeeded(L"Images/none.png"), CStreamLoadMgr::fetch_pending);
  mgr.WaitUntilIdle();
  EXPECT_EQ(mgr.TriggerFetchResource_IfNeeded(L"Images/none.png"), CStreamLoadMgr::fetch_available);
}

TEST(StreamFetchTest, CommandResultsOfAListOfPaths) {
  corvane_check::WithoutRunManagers without_run_managers;
  RunVarsGuard vars;
  GameStateGuard game;
  qor::CoreHelper::CoreVars().gameplaymode = false;
  auto owned = std::make_unique<MemoryStreamLoadMgr>(0);
  // Taken before the move, which leaves "owned" empty. It refers to the installed instance and
  // must not be used after DestroyInstance.
  MemoryStreamLoadMgr& mgr = *owned;
  mgr.AddFile(L"/Images/a.png", "a");
  CStreamLoadMgr::SetInstance(std::move(owned));
  // No value means no error to report: a.png loads at once and the empty path needs nothing.
  EXPECT_EQ(CStreamLoadMgr::TriggerFetchResources_CommandResult({L"Images/a.png", L""}), std::nullopt);
  // The missing first path decides the result, although a.png after it could be had.
  EXPECT_EQ(CStreamLoadMgr::TriggerFetchResources_CommandResult({L"Images/none.png", L"Images/a.png"}),
            CommandResult::failure_error_handled);
  // While editing, a stream only the cache holds is read again by its caller: the walk ends there.
  EXPECT_EQ(CStreamLoadMgr::TriggerFetchResources_CommandResult({L"Images/a.png", L"Images/none.png"}), std::nullopt);
  EXPECT_EQ(CStreamLoadMgr::TriggerFetchResource_CommandResult(L"Config/x.xml"), std::nullopt);
  CStreamLoadMgr::DestroyInstance();
  // With no manager installed the static call reports no error either.
  EXPECT_EQ(CStreamLoadMgr::TriggerFetchResource_CommandResult(L"Images/a.png"), std::nullopt);
}

}  // namespace
