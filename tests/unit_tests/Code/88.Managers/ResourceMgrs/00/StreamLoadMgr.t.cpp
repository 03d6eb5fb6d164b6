// Unit tests of CStreamLoadMgr's directories and files: Init and its write check, whole-file round trips
// with Japanese names, atomic replacement, and project paths that would leave their directory; and the
// recorded scenario of loading the check data through the stream cache.
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Code/88.Managers/ResourceMgrs/00/StreamTestDirs.h"
#include "Code/88.Managers/ResourceMgrs/00/TempProject.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/RunManagers.h"

namespace {

using GetPath = CStreamLoadMgr::GetPath;
using namespace std::string_literals;
namespace fs = std::filesystem;

// Collects what the console fallback prints on this thread while no log manager exists.
using ConsoleCapture = corvane_test::ConsoleLog;

class StreamLoadMgrFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(_mgr.Init(_project.read_dir(), _project.write_dir())); }

  streamtest::TempProject _project;
  CStreamLoadMgr _mgr{0};
};

TEST_F(StreamLoadMgrFilesTest, InitMakesTheWriteFoldersAndLeavesNoCheckFile) {
  for (const char* folder : {"SaveData", "Screenshots", "Config"}) {
    EXPECT_TRUE(fs::is_directory(_project.root() / "write" / folder)) << folder;
  }
  EXPECT_FALSE(fs::exists(_project.root() / "write" / "qor_write_check.png"));
  EXPECT_EQ(_mgr.GetReadDataDirectory(), _project.read_dir() + L"Data/");
}

TEST_F(StreamLoadMgrFilesTest, SecondInitWithADirectoryFailsAndKeepsTheFirst) {
  EXPECT_FALSE(_mgr.Init(L"/elsewhere/", L""));
  EXPECT_EQ(_mgr.GetReadDirectory(), _project.read_dir());
}

TEST_F(StreamLoadMgrFilesTest, RoundTripWithJapaneseNames) {
  const tstring path = L"SaveData/セーブデータ１.xml";
  const std::string bytes = "<a>\xE3\x81\x93\xE3\x82\x93</a>\0tail"s;
  ASSERT_TRUE(_mgr.write(path, GetPath::write_dir, bytes));
  EXPECT_EQ(_mgr.read(path, GetPath::write_dir), bytes);
  EXPECT_EQ(_mgr.read(L"/" + path, GetPath::write_dir), bytes);
  EXPECT_TRUE(fs::exists(_project.root() / "write" / "SaveData" / "セーブデータ１.xml"));
  EXPECT_TRUE(_mgr.remove(path, GetPath::write_dir));
  EXPECT_EQ(_mgr.read(path, GetPath::write_dir), "");
  EXPECT_FALSE(_mgr.remove(path, GetPath::write_dir));
}

TEST_F(StreamLoadMgrFilesTest, FilesOfEverySizeReadBackWhole) {
  // Around the reader's block size, and a save slot's size that is no multiple of it.
  for (const size_t size : {size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{250455}}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    ASSERT_TRUE(_mgr.write(L"SaveData/sized.mcdat", GetPath::write_dir, bytes));
    const std::string read = _mgr.read(L"SaveData/sized.mcdat", GetPath::write_dir);
    EXPECT_EQ(read.size(), size);
    EXPECT_TRUE(read == bytes) << "size " << size;
  }
}

TEST_F(StreamLoadMgrFilesTest, WriteReplacesTheWholeFileAndLeavesNothingBeside) {
  ASSERT_TRUE(_mgr.write(L"SaveData/slot.xml", GetPath::write_dir, std::string(5000, 'x')));
  ASSERT_TRUE(_mgr.write(L"SaveData/slot.xml", GetPath::write_dir, "short"));
  EXPECT_EQ(_mgr.read(L"SaveData/slot.xml", GetPath::write_dir), "short");
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(_project.root() / "write" / "SaveData")) ++files;
  EXPECT_EQ(files, 1u);
}

TEST_F(StreamLoadMgrFilesTest, EmptyPathsMissingFoldersAndFolders) {
  EXPECT_EQ(_mgr.read(L"", GetPath::read_dir), "");
  EXPECT_FALSE(_mgr.remove(L"", GetPath::write_dir));
  EXPECT_FALSE(_mgr.write(L"NoSuchFolder/a.txt", GetPath::write_dir, "a"));
  EXPECT_FALSE(fs::exists(_project.root() / "write" / "NoSuchFolder"));
  EXPECT_EQ(_mgr.read(L"SaveData", GetPath::write_dir), "");
  EXPECT_TRUE(fs::is_directory(_project.root() / "write" / "SaveData"));
  // A pipe in a file's place is refused at once, not waited on for a writer.
  const fs::path pipe = _project.root() / "write" / "SaveData" / "pipe.xml";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(_mgr.read(L"SaveData/pipe.xml", GetPath::write_dir), "");
  EXPECT_EQ(_mgr.load_stream(L"SaveData/pipe.xml", GetPath::write_dir), nullptr);
}

// Every file is measured before memory is taken for it: one over the budget of one file, or one that would pass the
// media total, is refused with one line, whatever reads it (settings, scripts, saves, media). The files are sparse:
// their size costs no disk.
TEST_F(StreamLoadMgrFilesTest, FilesBeyondTheBudgetsAreRefusedUnread) {
  using qor::DecodeBudget::Kind;
  constexpr uint64_t kBudget = 2 << 20;
  corvane_test::DecodeBudgetScope one_file(Kind::archive_entry, kBudget);
  const auto sparse = [this](const char* place, uint64_t size) {
    const fs::path full = _project.root() / place;
    fs::create_directories(full.parent_path());
    std::ofstream(full).put('x');
    ASSERT_EQ(::truncate(full.c_str(), static_cast<off_t>(size)), 0);
  };
  const struct {
    const char* place;
    const wchar_t* path;
    GetPath directory;
  } files[] = {
      {"read/settings.xml", L"settings.xml", GetPath::read_dir},
      {"read/Data/Scripts/main.txt", L"Scripts/main.txt", GetPath::read_data_dir},
      {"read/Data/Images/big.png", L"/Images/big.png", GetPath::read_data_dir},
      {"write/SaveData/saveslot1.xml", L"SaveData/saveslot1.xml", GetPath::write_dir},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.place);
    sparse(file.place, kBudget + 1);
    ConsoleCapture log;
    EXPECT_EQ(_mgr.read(file.path, file.directory), "");
    EXPECT_EQ(_mgr.load_stream(file.path, file.directory), nullptr);
    const std::string logged = log.Take();
    EXPECT_NE(logged.find("holds 2097153 bytes, more than the 2097152 bytes allowed (sysMaxArchiveEntryMB); it is not "
                          "read"),
              std::string::npos)
        << logged;
    sparse(file.place, kBudget);
    EXPECT_EQ(_mgr.read(file.path, file.directory).size(), kBudget);
  }

  // Within the budget of one file, but past what the media total has left.
  sparse("read/Data/Scripts/a.txt", 1 << 20);
  {
    corvane_test::DecodeBudgetScope total(Kind::media_total,
                                          qor::DecodeBudget::InUse(Kind::media_total) + (1 << 20) - 1);
    ConsoleCapture log;
    EXPECT_EQ(_mgr.read(L"Scripts/a.txt", GetPath::read_data_dir), "");
    const std::string logged = log.Take();
    EXPECT_NE(logged.find("decoded media would take 1048576 more bytes"), std::string::npos) << logged;
    EXPECT_NE(logged.find("(sysMaxMediaTotalMB): file 'Scripts/a.txt'"), std::string::npos) << logged;
  }
  // The text made from a file counts too, and is measured first: four bytes a character at most.
  corvane_test::DecodeBudgetScope total(Kind::media_total, qor::DecodeBudget::InUse(Kind::media_total) + (3 << 20));
  const std::shared_ptr<NStream> stream = _mgr.load_stream(L"Scripts/a.txt", GetPath::read_data_dir);
  ASSERT_NE(stream, nullptr);
  ConsoleCapture log;
  EXPECT_EQ(stream->GetWText(), L"");
  EXPECT_NE(log.Take().find("(sysMaxMediaTotalMB): the text of file '/Scripts/a.txt'"), std::string::npos);
  _project.put("read/Data/Scripts/b.txt", "abc");
  const uint64_t before = qor::DecodeBudget::InUse(Kind::media_total);
  const std::shared_ptr<NStream> small = _mgr.load_stream(L"Scripts/b.txt", GetPath::read_data_dir);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->GetWText(), L"abc");
  EXPECT_GE(qor::DecodeBudget::InUse(Kind::media_total), before + 3 + 3 * sizeof(wchar_t));
}

TEST_F(StreamLoadMgrFilesTest, SelectorsNameTheirDirectories) {
  _project.put("read/settings.xml", "r");
  _project.put("read/Data/Scripts/a.txt", "d");
  _project.put("write/Config/c.xml", "w");
  EXPECT_EQ(_mgr.read(L"settings.xml", GetPath::read_dir), "r");
  EXPECT_EQ(_mgr.read(L"Scripts/a.txt", GetPath::read_data_dir), "d");
  EXPECT_EQ(_mgr.read(L"/Scripts/a.txt", GetPath::read_data_dir), "d");
  EXPECT_EQ(_mgr.read(L"Scripts\\a.txt", GetPath::read_data_dir), "d");
  EXPECT_EQ(_mgr.read(L"Config/c.xml", GetPath::write_dir), "w");
  EXPECT_EQ(_mgr.get_filepath_prefix(static_cast<GetPath>(3)), L"");
}

TEST_F(StreamLoadMgrFilesTest, PathsThatLeaveTheirDirectoryAreRefused) {
  _project.put("outside.txt", "secret");
  const tstring refused[] = {
      L"../outside.txt",   L"SaveData/../../outside.txt",  L"/../outside.txt", L"..\\outside.txt",
      L"//etc/hostname",   L"\\\\server\\share\\x",        L"C:/x.txt",        L"c:x.txt",
      tstring(L"a\0b", 3), L"SaveData/./../../outside.txt"};
  for (const tstring& path : refused) {
    const std::string shown = NHelper::ws2s(path);
    EXPECT_FALSE(_mgr.get_full_path(path, GetPath::write_dir).has_value()) << shown;
    EXPECT_EQ(_mgr.read(path, GetPath::write_dir), "") << shown;
    EXPECT_FALSE(_mgr.write(path, GetPath::write_dir, "overwritten")) << shown;
    EXPECT_FALSE(_mgr.remove(path, GetPath::write_dir)) << shown;
  }
  EXPECT_EQ(_mgr.read(L"../outside.txt", GetPath::read_dir), "");
  std::ifstream outside(_project.root() / "outside.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outside), {}), "secret");
}

// A downloaded game may hold symbolic links: whatever they name outside the game's folders is never read,
// written, removed or found; links that stay inside keep working.
TEST_F(StreamLoadMgrFilesTest, SymbolicLinksThatLeadOutOfTheirDirectoryAreRefused) {
  _project.put("outside/passwd", "secret");
  _project.put("outside/x.lua", "print('out')");
  _project.put("read/Data/Images/in.txt", "inside");
  const fs::path data = _project.root() / "read" / "Data";
  fs::create_directories(data / "Scripts");
  fs::create_directory_symlink(_project.root() / "outside", data / "Scripts" / "out");
  fs::create_symlink(_project.root() / "outside" / "passwd", data / "Scripts" / "passwd");
  fs::create_symlink(data / "Scripts" / "loop", data / "Scripts" / "loop");
  fs::create_directory_symlink(_project.root() / "outside", _project.root() / "write" / "SaveData" / "out");
  fs::create_symlink(_project.root() / "outside" / "passwd", _project.root() / "write" / "SaveData" / "slot.xml");
  fs::create_directory_symlink(data / "Images", data / "Scripts" / "images");

  struct Case {
    const wchar_t* path;
    GetPath directory;
  };
  const Case refused[] = {
      {L"Scripts/out/x.lua", GetPath::read_data_dir},
      {L"Scripts/out/passwd", GetPath::read_data_dir},
      {L"/Scripts/passwd", GetPath::read_data_dir},
      {L"Data/Scripts/out/passwd", GetPath::read_dir},
      {L"Scripts/loop", GetPath::read_data_dir},
      {L"SaveData/out/passwd", GetPath::write_dir},
      {L"SaveData/out/new.xml", GetPath::write_dir},
      {L"SaveData/slot.xml", GetPath::write_dir},
      {L"Scripts/out/../out/passwd", GetPath::read_data_dir},
  };
  for (const Case& c : refused) {
    const std::string shown = NHelper::ws2s(c.path);
    EXPECT_FALSE(_mgr.get_full_path(c.path, c.directory).has_value()) << shown;
    EXPECT_EQ(_mgr.read(c.path, c.directory), "") << shown;
    EXPECT_EQ(_mgr.load_stream(c.path, c.directory), nullptr) << shown;
    EXPECT_FALSE(_mgr.write(c.path, c.directory, "overwritten")) << shown;
    EXPECT_FALSE(_mgr.remove(c.path, c.directory)) << shown;
  }
  EXPECT_EQ(_mgr.get_stream(L"Scripts/out/passwd"), nullptr);
  EXPECT_FALSE(fs::exists(_project.root() / "outside" / "new.xml"));
  std::ifstream outside(_project.root() / "outside" / "passwd");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outside), {}), "secret");

  // A link that stays inside the data folder is followed.
  EXPECT_EQ(_mgr.read(L"Scripts/images/in.txt", GetPath::read_data_dir), "inside");
  EXPECT_TRUE(_mgr.write(L"Scripts/images/new.txt", GetPath::read_data_dir, "made"));
  EXPECT_EQ(_mgr.read(L"Images/new.txt", GetPath::read_data_dir), "made");
}

// A game whose data folder is itself a link: to a folder outside the game nothing of it is read, found or
// written; to a folder inside the game it works as the folder would.
TEST(StreamLoadMgrDataLinkTest, ADataFolderThatIsALinkMayNotLeadOutOfTheGame) {
  struct Case {
    const char* target;  // below the project's root
    bool followed;
  };
  for (const Case c : {Case{"elsewhere/Data", false}, Case{"read/RealData", true}}) {
    SCOPED_TRACE(c.target);
    streamtest::TempProject project;
    project.put(std::string(c.target) + "/Scripts/main.txt", "SystemLog \"CANARY SCRIPT RAN\"");
    const fs::path data = project.root() / "read" / "Data";
    fs::remove(data);
    fs::create_directory_symlink(project.root() / c.target, data);
    CStreamLoadMgr mgr{0};
    ASSERT_TRUE(mgr.Init(project.read_dir(), project.write_dir()));
    EXPECT_EQ(mgr.get_full_path(L"Scripts/main.txt", GetPath::read_data_dir).has_value(), c.followed);
    EXPECT_EQ(mgr.read(L"Scripts/main.txt", GetPath::read_data_dir) == "SystemLog \"CANARY SCRIPT RAN\"", c.followed);
    EXPECT_EQ(mgr.load_stream(L"Scripts/main.txt", GetPath::read_data_dir) != nullptr, c.followed);
    EXPECT_EQ(mgr.write(L"Scripts/new.txt", GetPath::read_data_dir, "made"), c.followed);
    EXPECT_EQ(fs::exists(project.root() / c.target / "Scripts" / "new.txt"), c.followed);
  }
}

// The write directory, once used, swapped for a link to somewhere else: nothing goes through the link.
TEST_F(StreamLoadMgrFilesTest, AWriteDirectoryReplacedByALinkIsNotFollowed) {
  _project.put("outside/secret.txt", "secret");
  ASSERT_TRUE(_mgr.write(L"SaveData/first.txt", GetPath::write_dir, "first"));
  const fs::path write = _project.root() / "write";
  fs::rename(write, _project.root() / "write_moved");
  fs::create_directory_symlink(_project.root() / "outside", write);
  EXPECT_FALSE(_mgr.get_full_path(L"secret.txt", GetPath::write_dir).has_value());
  EXPECT_EQ(_mgr.read(L"secret.txt", GetPath::write_dir), "");
  EXPECT_FALSE(_mgr.write(L"new.txt", GetPath::write_dir, "new"));
  EXPECT_FALSE(fs::exists(_project.root() / "outside" / "new.txt"));
  fs::remove(write);
  fs::rename(_project.root() / "write_moved", write);
  EXPECT_EQ(_mgr.read(L"SaveData/first.txt", GetPath::write_dir), "first");
}

// A write folder the start-up made and a script removed since (`clearVars 2` takes an empty "SaveData/") is made
// again by the next write into it, in the write directory; a link left in its place is not followed, and folders
// of other names are still not made.
TEST_F(StreamLoadMgrFilesTest, AWriteFolderThatHasGoneIsMadeAgainByTheNextWrite) {
  const fs::path write = _project.root() / "write";
  for (const char* folder : {"SaveData", "Screenshots", "Config"}) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(fs::remove(write / folder));
    const tstring path = NHelper::s2ws(std::string(folder) + "/file.xml");
    EXPECT_TRUE(_mgr.write(path, GetPath::write_dir, "kept"));
    EXPECT_TRUE(fs::is_directory(write / folder));
    EXPECT_EQ(_mgr.read(path, GetPath::write_dir), "kept");
  }
  EXPECT_TRUE(_mgr.write(L"\\SaveData\\second.xml", GetPath::write_dir, "second"));

  _project.put("outside/keep.txt", "outside");
  fs::remove_all(write / "SaveData");
  fs::create_directory_symlink(_project.root() / "outside", write / "SaveData");
  EXPECT_FALSE(_mgr.write(L"SaveData/slot.xml", GetPath::write_dir, "escaped"));
  EXPECT_FALSE(fs::exists(_project.root() / "outside" / "slot.xml"));
  EXPECT_TRUE(fs::is_symlink(write / "SaveData"));

  EXPECT_FALSE(_mgr.write(L"SaveDataX/a.xml", GetPath::write_dir, "a"));
  EXPECT_FALSE(fs::exists(write / "SaveDataX"));
}

TEST_F(StreamLoadMgrFilesTest, DotComponentsThatStayInsideAreAccepted) {
  ASSERT_TRUE(_mgr.write(L"SaveData/../Config/./a.txt", GetPath::write_dir, "in"));
  EXPECT_EQ(_mgr.read(L"Config/a.txt", GetPath::write_dir), "in");
  EXPECT_EQ(_mgr.read(L"/Config\\a.txt", GetPath::write_dir), "in");
}

// Queues a write on the writer thread that first lets some time pass: a reader that did not wait for queued
// writes would find the file missing or old (the pause only makes such a reader visible, it never fails one that
// waits).
void WriteLater(CStreamLoadMgr& mgr, const tstring& path, const std::string& bytes) {
  mgr.write_in_background([&mgr, path, bytes] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(mgr.write(path, GetPath::write_dir, bytes));
  });
}

TEST_F(StreamLoadMgrFilesTest, ReadersOfTheWriteDirectoryWaitForQueuedWrites) {
  const tstring path = L"SaveData/later.xml";
  const fs::path full = _project.root() / "write" / "SaveData" / "later.xml";
  const std::string bytes(200000, 'b');
  const auto whole = [](const std::shared_ptr<NStream>& stream, const std::string& expected) {
    return stream && stream->getData() == expected;
  };
  struct Case {
    const char* reader;
    std::function<bool(CStreamLoadMgr&)> sees_the_whole_file;
  };
  const std::vector<Case> cases = {
      {"read", [&](CStreamLoadMgr& mgr) { return mgr.read(path, GetPath::write_dir) == bytes; }},
      {"load_stream", [&](CStreamLoadMgr& mgr) { return whole(mgr.load_stream(path, GetPath::write_dir), bytes); }},
      {"get_stream",
       [&](CStreamLoadMgr& mgr) {
         return whole(mgr.get_stream(path, StreamLifetime::dont_cache, GetPath::write_dir), bytes);
       }},
      // What tests a file's presence or lists a folder resolves its path first.
      {"get_full_path",
       [&](CStreamLoadMgr& mgr) {
         std::error_code error;
         const std::optional<std::string> resolved = mgr.get_full_path(path, GetPath::write_dir);
         return resolved && fs::file_size(*resolved, error) == bytes.size();
       }},
      {"remove", [&](CStreamLoadMgr& mgr) { return mgr.remove(path, GetPath::write_dir) && !fs::exists(full); }},
      // A later write comes after the queued one and is what stays.
      {"write",
       [&](CStreamLoadMgr& mgr) {
         return mgr.write(path, GetPath::write_dir, "later") && mgr.read(path, GetPath::write_dir) == "later";
       }},
  };
  for (const Case& c : cases) {
    _mgr.write(path, GetPath::write_dir, "old");
    WriteLater(_mgr, path, bytes);
    EXPECT_TRUE(c.sees_the_whole_file(_mgr)) << c.reader;
    _mgr.wait_for_background_writes();
    _mgr.remove(path, GetPath::write_dir);
  }
}

TEST_F(StreamLoadMgrFilesTest, QueuedWritesRunInTheirOrder) {
  for (int i = 0; i < 5; ++i) WriteLater(_mgr, L"SaveData/order.txt", std::to_string(i));
  EXPECT_EQ(_mgr.read(L"SaveData/order.txt", GetPath::write_dir), "4");
}

// A write whose job is made later (a save's picture still drawn on the GPU) holds its place: it is queued when it
// is ready, or made at once (waiting for what it needs) when a wait comes first; a later write waits behind it
// without making it; another thread's deferred write is made at once.
TEST_F(StreamLoadMgrFilesTest, ADeferredWriteKeepsItsPlaceAmongTheWrites) {
  std::vector<std::string> order;
  std::mutex order_mutex;
  const auto record = [&order, &order_mutex](std::string what) {
    return [&order, &order_mutex, what] {
      std::lock_guard lock(order_mutex);
      order.push_back(what);
    };
  };
  struct Deferred {
    bool ready = false;
    std::vector<bool> asked;  // the wait flag of each call
  };
  const auto defer = [&](Deferred& state, std::string what) {
    _mgr.write_when_ready([&state, job = record(what)](bool wait) -> std::function<void()> {
      state.asked.push_back(wait);
      if (!wait && !state.ready) return {};
      return job;
    });
  };

  // Not ready: the frame's poll leaves it; once ready the poll queues it and does not ask again.
  Deferred first;
  defer(first, "first");
  _mgr.queue_ready_writes();
  _mgr.wait_for_background_writes();
  EXPECT_EQ(first.asked, (std::vector<bool>{false, true}));
  EXPECT_EQ(order, (std::vector<std::string>{"first"}));

  Deferred polled;
  defer(polled, "polled");
  _mgr.queue_ready_writes();
  polled.ready = true;
  _mgr.queue_ready_writes();
  _mgr.queue_ready_writes();
  EXPECT_EQ(polled.asked, (std::vector<bool>{false, false}));

  // A write queued behind one that is not ready waits its turn without making it (the caller goes on); a wait
  // makes them all, in order.
  Deferred second;
  Deferred third;
  defer(second, "second");
  defer(third, "third");
  _mgr.write_in_background(record("plain"));
  EXPECT_TRUE(second.asked.empty());
  EXPECT_TRUE(third.asked.empty());
  _mgr.queue_ready_writes();
  EXPECT_EQ(second.asked, (std::vector<bool>{false}));
  EXPECT_TRUE(third.asked.empty()) << "not asked behind one that is not ready";
  _mgr.wait_for_background_writes();
  EXPECT_EQ(second.asked, (std::vector<bool>{false, true}));
  EXPECT_EQ(third.asked, (std::vector<bool>{true}));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "polled", "second", "third", "plain"}));

  // Another thread neither makes the owner's deferred writes nor leaves its own waiting.
  Deferred owners;
  defer(owners, "owners");
  Deferred others;
  std::thread([&] {
    defer(others, "others");
    _mgr.wait_for_background_writes();
  }).join();
  EXPECT_EQ(others.asked, (std::vector<bool>{true}));
  EXPECT_TRUE(owners.asked.empty());
  _mgr.wait_for_background_writes();
  EXPECT_EQ(order.back(), "owners");
}

TEST(StreamLoadMgrShutdownTest, QueuedWritesEndBeforeTheManagerGoes) {
  streamtest::TempProject project;
  const fs::path folder = project.root() / "write" / "SaveData";
  {
    CStreamLoadMgr mgr{0};
    ASSERT_TRUE(mgr.Init(project.read_dir(), project.write_dir()));
    for (int i = 0; i < 3; ++i) WriteLater(mgr, L"SaveData/a" + std::to_wstring(i), std::string(1000 + i, 'a'));
  }
  for (int i = 0; i < 3; ++i) {
    std::error_code error;
    EXPECT_EQ(fs::file_size(folder / ("a" + std::to_string(i)), error), 1000u + i) << i;
  }

  // The installed manager: its writes may still reach it through the singleton while they end.
  corvane_test::TempProject installed;
  const std::optional<std::string> root = CStreamLoadMgr::GetInstance().get_full_path(L"SaveData/", GetPath::write_dir);
  ASSERT_TRUE(root);
  CStreamLoadMgr::GetInstance().write_in_background([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(CStreamLoadMgr::Exists());
    if (CStreamLoadMgr::Exists())
      CStreamLoadMgr::GetInstance().write(L"SaveData/last.xml", GetPath::write_dir, "<last/>");
  });
  CStreamLoadMgr::DestroyInstance();
  std::error_code error;
  EXPECT_EQ(fs::file_size(fs::path(*root) / "last.xml", error), 7u);
}

// Init on a fresh manager whose write directory cannot be used.
class StreamLoadMgrInitTest : public ::testing::Test {
 protected:
  // Runs Init and returns what it printed through the console fallback.
  std::string InitPrinting(CStreamLoadMgr& mgr, const tstring& write_dir, bool expected) {
    ConsoleCapture capture;
    EXPECT_EQ(mgr.Init(_project.read_dir(), write_dir), expected);
    return capture.Take();
  }

  streamtest::TempProject _project;
  // The lines are read from the console fallback.
  corvane_check::WithoutRunLogMgr _without_run_log;
};

TEST_F(StreamLoadMgrInitTest, FolderThatCannotBeMadeFailsNamingSaveData) {
  // A regular file in place of the write directory's parent: no folder can be made below it, even as root.
  _project.put("blocker", "not a folder");
  CStreamLoadMgr mgr(0);
  const tstring write_dir = NHelper::s2ws((_project.root() / "blocker" / "w").string() + "/");
  const std::string printed = InitPrinting(mgr, write_dir, false);
  if (!CLogMgr::Exists()) {
    EXPECT_NE(printed.find("CStreamLoadMgr init. could not make folder: "), std::string::npos) << printed;
    EXPECT_NE(printed.find("blocker/w/SaveData/"), std::string::npos) << printed;
  }
}

TEST_F(StreamLoadMgrInitTest, CheckFileThatCannotBeWrittenFails) {
  // A non-empty folder named like the check file cannot be replaced by it.
  _project.put("write/qor_write_check.png/keep", "x");
  CStreamLoadMgr mgr(0);
  const std::string printed = InitPrinting(mgr, _project.write_dir(), false);
  if (!CLogMgr::Exists()) {
    EXPECT_NE(printed.find("CStreamLoadMgr init. write test failed"), std::string::npos) << printed;
  }
}

TEST_F(StreamLoadMgrInitTest, SuccessReportsTheCheckFile) {
  CStreamLoadMgr mgr(0);
  const std::string printed = InitPrinting(mgr, _project.write_dir(), true);
  if (!CLogMgr::Exists()) {
    EXPECT_NE(printed.find("CStreamLoadMgr::Init complete. write success at: qor_write_check.png"), std::string::npos);
  }
}

// Temporary files of atomic writes that a killed run left behind are removed at start; those of a running
// writer and files that only look alike stay.
TEST_F(StreamLoadMgrInitTest, StaleTemporaryFilesOfUnfinishedWritesAreRemoved) {
  std::ifstream pid_max_file("/proc/sys/kernel/pid_max");
  long pid_max = 4194304;
  pid_max_file >> pid_max;
  const std::string gone = std::to_string(pid_max + 1);  // no process can have it
  const std::string running = std::to_string(getppid());
  const struct {
    std::string path;
    bool removed;
  } files[] = {
      {"write/SaveData/global0.xml.tmp" + gone + "_3", true},
      {"write/SaveData/slots/save1.xml.tmp" + gone + "_0", true},
      {"write/settings.xml.tmp" + gone + "_12", true},
      {"write/Config/settings.xml.tmp" + running + "_0", false},
      {"write/SaveData/notes.tmp", false},
      {"write/SaveData/a.tmp12_x", false},
      {"write/SaveData/a.tmp" + gone + "_1.xml", false},
  };
  for (const auto& file : files) _project.put(file.path, "partial");
  CStreamLoadMgr mgr(0);
  InitPrinting(mgr, _project.write_dir(), true);
  for (const auto& file : files)
    EXPECT_EQ(!std::filesystem::exists(_project.root() / file.path), file.removed) << file.path;
}

// A project folder that is not one plain folder name would put the write directory anywhere, an empty one in the
// folder every game shares, and one SDL makes no folder for (too long a name) in the working folder: Init fails
// and nothing is made.
TEST(StreamLoadMgrWriteDirectoryTest, ProjectFolderThatIsNotOnePlainNameIsRefused) {
  corvane_check::WithoutRunManagers without_run_managers;
  const bool gameplaymode = qor::CoreHelper::CoreVars().gameplaymode;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> saved_xdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
  qor::CoreHelper::CoreVars().gameplaymode = true;
  const std::string too_long(300, 'n');
  const struct {
    std::string folder;
    std::string logged;
  } cases[] = {
      {"../../../../elsewhere", "is not one plain folder name; no write directory is used"},
      {"a/b", "is not one plain folder name; no write directory is used"},
      {"a\\b", "is not one plain folder name; no write directory is used"},
      {"/tmp/abs", "is not one plain folder name; no write directory is used"},
      {"..", "is not one plain folder name; no write directory is used"},
      {".", "is not one plain folder name; no write directory is used"},
      {"", "sysProjectFolder '' is not one plain folder name; no write directory is used"},
      {too_long, "no per-user folder for sysProjectFolder '" + too_long},
  };
  for (const auto& [folder, logged] : cases) {
    SCOPED_TRACE(folder);
    streamtest::TempProject project;
    project.put("read/settings.xml", std::string("<Ferrowin><Settings writeDirectoryType=\"1\" sysProjectFolder=\"") +
                                         folder + "\"/></Ferrowin>");
    setenv("XDG_DATA_HOME", (project.root() / "user" / "share").c_str(), 1);
    CStreamLoadMgr::CreateInstance(uint8_t{0});
    ConsoleCapture capture;
    EXPECT_FALSE(CStreamLoadMgr::GetInstance().Init(project.read_dir(), L""));
    EXPECT_EQ(CStreamLoadMgr::GetInstance().GetWriteDirectory(), L"");
    EXPECT_FALSE(CStreamLoadMgr::GetInstance().write(L"SaveData/x.xml", CStreamLoadMgr::GetPath::write_dir, "x"));
    EXPECT_NE(capture.Take().find(logged), std::string::npos);
    CStreamLoadMgr::DestroyInstance();
    // Nothing was made outside the per-user folder, nor beside the working folder.
    EXPECT_FALSE(std::filesystem::exists(project.root() / "elsewhere"));
    EXPECT_FALSE(std::filesystem::exists(project.root() / "user" / "elsewhere"));
    EXPECT_FALSE(std::filesystem::exists("SaveData/x.xml"));
    EXPECT_FALSE(std::filesystem::exists(project.root() / "user" / "share" / "Corvane" / "SaveData"));
  }
  if (saved_xdg)
    setenv("XDG_DATA_HOME", saved_xdg->c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  qor::CoreHelper::CoreVars().gameplaymode = gameplaymode;
}

// The settings file of the read directory chooses the write directory while the game plays.
TEST(StreamLoadMgrWriteDirectoryTest, SettingsChooseTheWriteDirectory) {
  corvane_check::WithoutRunManagers without_run_managers;
  struct Case {
    std::string settings;
    bool per_user;
  };
  const Case cases[] = {
      {R"(writeDirectoryType="0")", false},
      {R"(writeDirectoryType="256" sysProjectFolder="Unused")", false},  // only the low 8 bits count
      {R"(writeDirectoryType="1" sysProjectFolder="ノベル")", true},
  };
  const bool gameplaymode = qor::CoreHelper::CoreVars().gameplaymode;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> saved_xdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
  qor::CoreHelper::CoreVars().gameplaymode = true;
  for (const Case& c : cases) {
    streamtest::TempProject project;
    project.put("read/settings.xml", "<Ferrowin><Settings " + c.settings + "/></Ferrowin>");
    // SDL puts the per-user folder below this one.
    setenv("XDG_DATA_HOME", (project.root() / "user").c_str(), 1);
    CStreamLoadMgr::CreateInstance(uint8_t{0});
    EXPECT_TRUE(CStreamLoadMgr::GetInstance().Init(project.read_dir(), L"")) << c.settings;
    const tstring write_dir = CStreamLoadMgr::GetInstance().GetWriteDirectory();
    CStreamLoadMgr::DestroyInstance();
    if (saved_xdg)
      setenv("XDG_DATA_HOME", saved_xdg->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    if (c.per_user) {
      EXPECT_TRUE(write_dir.starts_with(NHelper::s2ws((project.root() / "user").string())));
      EXPECT_TRUE(write_dir.ends_with(L"ノベル/"));
    } else {
      EXPECT_EQ(write_dir, CStreamLoadMgr::base_executable_location()) << c.settings;
    }
  }
  qor::CoreHelper::CoreVars().gameplaymode = gameplaymode;
}

}  // namespace

// ---- the recorded scenario: a picture of the compiled-in data through the stream cache ----

class StreamLoadMgrTest : public SysVarsFixture {};

TEST_F(StreamLoadMgrTest, Basic) {
  std::shared_ptr<NStream> resource = CStreamLoadMgr::GetInstance().get_stream(
      NConstants::test_data_absolute_directory + L"mirel_01.png", StreamLifetime::temporary, GetPath::read_data_dir);
  EXPECT_TRUE(resource);
}
