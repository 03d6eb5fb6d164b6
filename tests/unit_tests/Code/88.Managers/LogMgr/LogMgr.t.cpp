// Checks of CLogMgr: line order and completeness across threads, prefixes and line ends, levels,
// error reports, waiting lines, captured debug streams, failed-check reports and the helpers.
#include "88.Managers/LogMgr/LogMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <regex>
#include <thread>

#include "00.Core/CoreHelper.h"
#include "88.Managers/LogMgr/LogFile.h"
#include "90.Utility/Log/Log.h"
#include "90.Utility/Platform/DebugStream.h"
#include "90.Utility/Platform/Debugger.h"
#include "Code/88.Managers/LogMgr/LogFileFixture.h"

namespace {

using corvane_check::LogFileFixture;
using corvane_check::RecordingLogMgr;

class LogMgrTest : public LogFileFixture {};

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST_F(LogMgrTest, FreshFileStartsWithTheOpeningLines) {
  std::ofstream(_dir / "debug.txt") << "left from an earlier run\n";
  qor::CoreHelper::CoreVars().run_mode = NConstants::kCheckRunMode;
  StartLogger();
  StopLogger();

  const std::vector<std::string> lines = DebugFileLines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(log created \(d-m-y\): \d\d-\d\d-\d{4} \d\d:\d\d:\d\d)")))
      << lines[0];
  EXPECT_EQ(lines[1], "filepath: " + NHelper::ws2s(DebugFilePath()) + " ");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "Core Version: 14.0.2");
  EXPECT_EQ(lines[4], "Engine Usage: 3");
  EXPECT_EQ(lines[5], "destroying CLogMgr");
  EXPECT_EQ(DebugFileText().find("earlier run"), std::string::npos);
}

TEST_F(LogMgrTest, ManyThreadsLoseNoLineAndTearNone) {
  constexpr int thread_count = 8;
  constexpr int lines_per_thread = 400;
  CLogMgr& logger = StartLogger();
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < lines_per_thread; ++i)
        logger.Log(fmt::format(L"thread {} line {} {}", t, i, std::wstring(40, L'a' + t)), i % 3);
    });
  }
  for (std::thread& thread : threads) thread.join();
  StopLogger();

  std::map<int, int> next_line_of_thread;
  int written = 0;
  const std::regex pattern(R"((\(warning\) )?thread (\d) line (\d+) ([a-z]+))");
  for (const std::string& line : DebugFileLines()) {
    std::smatch match;
    if (line.find("thread ") == std::string::npos) continue;
    ASSERT_TRUE(std::regex_match(line, match, pattern)) << "torn line: " << line;
    const int t = std::stoi(match[2]);
    const int i = std::stoi(match[3]);
    EXPECT_EQ(match[4].str(), std::string(40, static_cast<char>('a' + t)));
    EXPECT_EQ(match[1].matched, i % 3 == 1);
    EXPECT_EQ(i, next_line_of_thread[t]++) << "thread " << t << " out of order";
    ++written;
  }
  EXPECT_EQ(written, thread_count * lines_per_thread);
}

TEST_F(LogMgrTest, DestroyWritesEveryLineStillQueued) {
  CLogMgr& logger = StartLogger();
  for (int i = 0; i < 5000; ++i) logger.Log(fmt::format("queued {}", i));
  StopLogger();

  const std::string text = DebugFileText();
  for (int i = 0; i < 5000; i += 499) EXPECT_EQ(CountOf(text, fmt::format("queued {}\n", i)), 1u) << i;
  EXPECT_EQ(CountOf(text, "queued "), 5000u);
  EXPECT_TRUE(text.ends_with("queued 4999\ndestroying CLogMgr\n"));
}

TEST_F(LogMgrTest, PrefixesAndLineEnds) {
  struct Case {
    tstring text;
    int level;
    std::string written;
  };
  const std::vector<Case> cases = {
      {L"abc", 1, "(warning) abc\n"},
      {L"abc\n", 1, "(warning) abc\n"},
      {L"plain", 0, "plain\n"},
      {L"ends\n", 0, "ends\n"},
      {L"error", 2, "error\n"},
      {L"two\n\n", 0, "two\n\n"},
      {L"\u65e5\u672c", 0, "\xe6\x97\xa5\xe6\x9c\xac\n"},
  };
  CLogMgr& logger = StartLogger();
  for (const Case& c : cases) logger.Log(c.text, c.level);
  StopLogger();

  std::string expected;
  for (const Case& c : cases) expected += c.written;
  const std::string text = DebugFileText();
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(LogMgrTest, EmptyTextDoesNothingAtAnyLevel) {
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  RecordingLogMgr& logger = StartLogger();
  logger.Log(L"before");
  for (int level = 0; level <= 3; ++level) {
    logger.Log(L"", level);
    logger.Log(std::string(), level, true);
  }
  logger.Log(L"after", kLogInfo, true);

  EXPECT_NE(DebugFileText().find("before\nafter\n"), std::string::npos);
  EXPECT_TRUE(logger.Errors().empty());
}

TEST_F(LogMgrTest, TraceLevelNeverReachesTheFile) {
  CLogMgr& logger = StartLogger();
  logger.Log(L"trace only", kLogTrace);
  logger.Log(L"info", kLogInfo, true);

  EXPECT_EQ(DebugFileText().find("trace only"), std::string::npos);
  EXPECT_NE(DebugFileText().find("info\n"), std::string::npos);
}

TEST_F(LogMgrTest, ErrorsAreReportedOnlyWithAnEngineUsage) {
  RecordingLogMgr& logger = StartLogger();
  logger.Log(L"unreported", kLogError);
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  logger.Log(L"abc", kLogError);
  logger.Log(L"a warning", kLogWarning);
  logger.SetActive(false);
  logger.Log(L"while inactive", kLogError);
  logger.SetActive(true);
  logger.Log(L"flush", kLogInfo, true);

  EXPECT_EQ(logger.Errors(), (std::vector<tstring>{L"[Corvane] \nabc\n\n\n", L"[Corvane] \nwhile inactive\n\n\n"}));
  const std::string text = DebugFileText();
  EXPECT_NE(text.find("unreported\nabc\n(warning) a warning\nflush\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("while inactive"), std::string::npos);
}

// The worker is still busy with the queue when the logger is switched off: what was logged while it was active
// is written all the same, and only what is logged while it is off is left out.
TEST_F(LogMgrTest, LinesQueuedBeforeTheLoggerIsSwitchedOffAreStillWritten) {
  CLogMgr& logger = StartLogger();
  logger.Log(L"started", kLogInfo, true);
  // The worker mirrors each line to standard error: holding that stream's lock holds the worker on its first line
  // until the logger is off.
  qor::Debugger::SetMirrorToStderr(true);
  flockfile(stderr);
  for (int i = 0; i < 100; ++i) logger.Log(fmt::format("queued {}", i));
  logger.SetActive(false);
  logger.Log(L"while inactive");
  // The worker goes on with the queue while the logger is off (the time only lets it get through the lines).
  funlockfile(stderr);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  logger.SetActive(true);
  logger.Log(L"flush", kLogInfo, true);
  qor::Debugger::SetMirrorToStderr(false);

  const std::string text = DebugFileText();
  EXPECT_EQ(CountOf(text, "queued "), 100u);
  EXPECT_TRUE(text.ends_with("queued 99\nflush\n")) << text;
  EXPECT_EQ(text.find("while inactive"), std::string::npos);
}

TEST_F(LogMgrTest, WaitingLineIsWrittenAfterTheLinesQueuedBeforeIt) {
  CLogMgr& logger = StartLogger();
  for (int i = 0; i < 3000; ++i) logger.Log(fmt::format("queued {}", i));
  logger.Log(L"the report", kLogInfo, true);

  // Read while the logger still runs: the wait returned only once everything up to the report was written.
  const std::string text = DebugFileText();
  EXPECT_EQ(CountOf(text, "queued "), 3000u);
  EXPECT_TRUE(text.ends_with("queued 2999\nthe report\n"));
}

// In a quiet stretch the main thread's lines wake the writer once every kLinesPerWake lines and once at the
// stretch's end (a line waited for at once); a stretch not held, and the lines outside one, wake it once a line.
// Every line is written, in order, either way.
TEST_F(LogMgrTest, AQuietStretchWakesTheWriterEverySixteenLinesAndAtItsEnd) {
  CLogMgr& logger = StartLogger();
  static_assert(CLogMgr::kLinesPerWake == 16);
  struct Case {
    const char* what;
    bool held;
    int lines;
    int waited_at;  // the line logged with a wait, -1 for none
    uint64_t wakes_inside;
    uint64_t wakes_after;
  };
  const Case cases[] = {
      {"a few lines", true, 3, -1, 0, 1},
      {"forty lines", true, 40, -1, 2, 3},
      {"sixteen lines", true, 16, -1, 1, 1},
      {"a line waited for", true, 20, 4, 1, 2},
      {"not held (the checking mode)", false, 5, -1, 5, 5},
  };
  int line_number = 0;
  for (const Case& test : cases) {
    const uint64_t before = logger.WriterWakesFromMainThread();
    {
      const CLogMgr::QuietStretch quiet(test.held);
      {
        const CLogMgr::QuietStretch nested;  // ends without a wake of its own
      }
      EXPECT_EQ(logger.WriterWakesFromMainThread(), before) << test.what;
      for (int i = 0; i < test.lines; ++i)
        logger.Log(fmt::format("stretch line {}", line_number++), kLogInfo, i == test.waited_at);
      EXPECT_EQ(logger.WriterWakesFromMainThread() - before, test.wakes_inside) << test.what;
    }
    EXPECT_EQ(logger.WriterWakesFromMainThread() - before, test.wakes_after) << test.what;
  }
  const uint64_t before = logger.WriterWakesFromMainThread();
  logger.Log(L"outside");
  EXPECT_EQ(logger.WriterWakesFromMainThread() - before, 1u);
  StopLogger();

  std::vector<std::string> written;
  for (const std::string& line : DebugFileLines())
    if (line.starts_with("stretch line ")) written.push_back(line);
  ASSERT_EQ(written.size(), static_cast<size_t>(line_number));
  for (int i = 0; i < line_number; ++i) EXPECT_EQ(written[static_cast<size_t>(i)], fmt::format("stretch line {}", i));
}

// A first Init has no line of the writer's to wait for before it opens its file: it wakes the writer for its own
// lines only, one wake a line.
TEST_F(LogMgrTest, AFirstInitWakesTheWriterOnlyForItsOwnLines) {
  WriteSettings({});
  auto& logger = static_cast<RecordingLogMgr&>(CLogMgr::SetInstance(std::make_unique<RecordingLogMgr>()));
  const uint64_t before = logger.WriterWakesFromMainThread();
  logger.Init(DebugFilePath());
  const uint64_t wakes = logger.WriterWakesFromMainThread() - before;
  StopLogger();
  std::istringstream lines(DebugFileText());
  uint64_t written = 0;
  // Every line but the blank ones and the closing logger's own.
  for (std::string line; std::getline(lines, line);) written += line.empty() || line == "destroying CLogMgr" ? 0 : 1;
  EXPECT_EQ(wakes, written) << DebugFileText();
}

TEST_F(LogMgrTest, ClearRemainingLogsWritesTheQueueThenItsOwnLine) {
  CLogMgr& logger = StartLogger();
  for (int i = 0; i < 1000; ++i) logger.Log(fmt::format("queued {}", i));
  logger.ClearRemainingLogs();

  const std::string text = DebugFileText();
  EXPECT_EQ(CountOf(text, "queued "), 1000u);
  EXPECT_TRUE(text.ends_with("queued 999\nClearRemainingLogs\n"));
}

// The logging front's ways into the log alone (the stream cache's, the archive reader's, the core's close, the player
// shell's lines) write what the log manager's own Log and LogUnraised write while it runs, and nothing without it.
TEST_F(LogMgrTest, TheFrontsLogOnlyLinesAreTheManagersOwnWhileItRuns) {
  RecordingLogMgr& logger = StartLogger();
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  EXPECT_TRUE(LogToSink(kLogInfo, std::string("shell line")));
  EXPECT_TRUE(LogToSink(kLogWarning, L"cache line"));
  EXPECT_TRUE(LogToSink(kLogError, L"raised error"));
  EXPECT_TRUE(LogUnraisedToSink(kLogError, L"unraised error"));
  qor::FlushLog();

  EXPECT_EQ(logger.Errors(), (std::vector<tstring>{L"[Corvane] \nraised error\n\n\n"}));
  EXPECT_TRUE(
      DebugFileText().ends_with("shell line\n(warning) cache line\nraised error\nunraised error\nClearRemainingLogs\n"))
      << DebugFileText();
  StopLogger();
  const std::string written = DebugFileText();
  EXPECT_FALSE(LogToSink(kLogInfo, std::string("after the logger")));
  EXPECT_FALSE(LogToSink(kLogError, L"after the logger"));
  EXPECT_FALSE(LogUnraisedToSink(kLogError, L"after the logger"));
  qor::FlushLog();
  EXPECT_EQ(DebugFileText(), written);
}

// Plain lines reach the file in order and once, by themselves within moments, and at once at a flush, a waiting
// line or the logger's end.
TEST_F(LogMgrTest, FewPlainLinesReachTheFileInOrderWithoutAFlush) {
  enum class Then { nothing, flush, waiting_line, warning, stop };
  const std::vector<std::pair<const char*, Then>> cases = {{"nothing", Then::nothing},
                                                           {"flush", Then::flush},
                                                           {"waiting line", Then::waiting_line},
                                                           {"warning", Then::warning},
                                                           {"logger destroyed", Then::stop}};
  for (const auto& [name, then] : cases) {
    SCOPED_TRACE(name);
    CLogMgr& logger = StartLogger();
    std::string expected;
    for (int i = 0; i < 20; ++i) {
      logger.Log(fmt::format(L"plain {}", i));
      expected += fmt::format("plain {}\n", i);
    }
    switch (then) {
      case Then::nothing:
        break;
      case Then::flush:
        qor::FlushLog();
        expected += "ClearRemainingLogs\n";
        break;
      case Then::waiting_line:
        logger.Log(L"waited", kLogInfo, true);
        expected += "waited\n";
        break;
      case Then::warning:
        logger.Log(L"careful", kLogWarning);
        expected += "(warning) careful\n";
        break;
      case Then::stop:
        StopLogger();
        expected += "destroying CLogMgr\n";
        break;
    }
    // A flush, a waiting line and the end return only once all is written; otherwise the writer comes by itself.
    const bool written_on_return = then == Then::flush || then == Then::waiting_line || then == Then::stop;
    std::string text = DebugFileText();
    for (int i = 0; i < 2000 && !written_on_return && !text.ends_with(expected); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      text = DebugFileText();
    }
    EXPECT_TRUE(text.ends_with(expected)) << text;
    EXPECT_EQ(CountOf(text, "plain "), 20u);
    if (CLogMgr::Exists()) StopLogger();
    std::filesystem::remove(_dir / "debug.txt");
  }
}

TEST_F(LogMgrTest, InactiveLoggerQueuesNothing) {
  CLogMgr& logger = StartLogger();
  logger.SetActive(false);
  logger.Log(L"dropped", kLogInfo, true);
  logger.SetActive(true);
  logger.Log(L"kept", kLogInfo, true);

  EXPECT_EQ(DebugFileText().find("dropped"), std::string::npos);
  EXPECT_NE(DebugFileText().find("kept\n"), std::string::npos);
}

TEST_F(LogMgrTest, SkippingTextDropsAllButErrorsUnlessLoggingDuringSkip) {
  for (const bool log_during_skip : {false, true}) {
    SCOPED_TRACE(log_during_skip);
    CLogMgr& logger = StartLogger(log_during_skip ? "logDuringSkip=\"true\"" : "");
    qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::read_skip);
    for (int level = 0; level <= 3; ++level) logger.Log(fmt::format("level {}", level), level);
    qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::normal);
    logger.Log(L"after skip", kLogInfo, true);
    const std::string text = DebugFileText();
    StopLogger();

    EXPECT_EQ(CountOf(text, "level 0\n"), log_during_skip ? 1u : 0u);
    EXPECT_EQ(CountOf(text, "(warning) level 1\n"), log_during_skip ? 1u : 0u);
    EXPECT_EQ(CountOf(text, "level 2\n"), 1u);
    EXPECT_EQ(CountOf(text, "level 3"), 0u);
    EXPECT_EQ(CountOf(text, "after skip\n"), 1u);
  }
}

TEST_F(LogMgrTest, SkippingOutsideGameplayModeKeepsEveryLine) {
  CLogMgr& logger = StartLogger();
  qor::CoreHelper::CoreVars().gameplaymode = false;
  qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::read_skip);
  logger.Log(L"while editing", kLogInfo, true);
  EXPECT_NE(DebugFileText().find("while editing\n"), std::string::npos);
}

// Lines logged on other threads never read the engine's state themselves: they go by what the main thread
// last saw (each frame, and with each line it logs).
TEST_F(LogMgrTest, OtherThreadsGoByTheStateTheMainThreadLastSaw) {
  CLogMgr& logger = StartLogger();
  qor::CoreHelper::CoreVars().gameplaymode = true;
  qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::read_skip);
  logger.SyncCoreState();
  qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::normal);  // not seen by the logger yet
  std::thread([&logger] { logger.Log(L"worker line while skipping", kLogInfo, true); }).join();
  logger.SyncCoreState();
  std::thread([&logger] { logger.Log(L"worker line after skipping", kLogInfo, true); }).join();

  const std::string text = DebugFileText();
  EXPECT_EQ(text.find("worker line while skipping"), std::string::npos);
  EXPECT_NE(text.find("worker line after skipping"), std::string::npos);
}

TEST_F(LogMgrTest, DisabledLogWritesNoFile) {
  CLogMgr& logger = StartLogger("disableDebugLog=\"true\"");
  logger.Log(L"to the debugger output only", kLogInfo, true);
  StopLogger();
  EXPECT_FALSE(DebugFileExists());
}

TEST_F(LogMgrTest, UnopenableFileIsReportedAndSkipped) {
  qor::DebugCapture console;
  qor::DebugRedirect to_console(qor::DebugChannel::debug, &console);
  WriteSettings({});
  const tstring unopenable = NHelper::s2ws((_dir / "missing folder" / "debug.txt").string());
  CLogMgr& logger = CLogMgr::SetInstance(std::make_unique<RecordingLogMgr>());
  logger.Init(unopenable);
  logger.Log(L"to the debugger output only", kLogInfo, true);
  StopLogger();

  EXPECT_EQ(console.Take(), "Cannot write debug file. filepath: " + NHelper::ws2s(unopenable) + "\n");
  EXPECT_FALSE(std::filesystem::exists(_dir / "missing folder"));
}

TEST_F(LogMgrTest, MissingSettingsLeaveTheLoggerSilent) {
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  auto& logger = static_cast<RecordingLogMgr&>(CLogMgr::SetInstance(std::make_unique<RecordingLogMgr>()));
  logger.Init(DebugFilePath());
  logger.Log(L"an error", kLogError, true);
  StopLogger();

  EXPECT_FALSE(DebugFileExists());
}

TEST_F(LogMgrTest, MissingKeysAreAddedToTheSettings) {
  StartLogger();
  std::ifstream in(_dir / "settings.xml");
  const std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(settings.find("disableDebugLog"), std::string::npos);
  EXPECT_NE(settings.find("logDuringSkip"), std::string::npos);
  EXPECT_NE(settings.find("sysMaxDebugLogMB"), std::string::npos);
}

// A game may ship its own "debug.txt" as a link (or a second name) of another file: starting the log never empties
// or writes that file. A link that leads out of the folder is refused like any other write there; one that stays
// inside, and a second name, are replaced by a log file of their own.
TEST_F(LogMgrTest, ALinkInPlaceOfTheLogIsNeverFollowed) {
  enum class Shipped { link_outside, link_to_a_save, second_name };
  struct Case {
    const char* name;
    Shipped shipped;
    bool log_written;
  };
  const Case cases[] = {
      {"link to a file outside", Shipped::link_outside, false},
      {"link to a save inside", Shipped::link_to_a_save, true},
      {"second name of a file outside", Shipped::second_name, true},
  };
  const std::filesystem::path outside = _dir.parent_path() / (_dir.filename().string() + "_outside");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(_dir / "SaveData");
    const std::filesystem::path victim =
        c.shipped == Shipped::link_to_a_save ? _dir / "SaveData" / "slot1.mcdat" : outside / "victim.txt";
    std::ofstream(victim) << "precious";
    if (c.shipped == Shipped::second_name) {
      std::filesystem::create_hard_link(victim, _dir / "debug.txt");
    } else {
      std::filesystem::create_symlink(victim, _dir / "debug.txt");
    }
    CLogMgr& logger = StartLogger();
    logger.Log(L"a line of the log", kLogInfo, true);
    StopLogger();

    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    if (c.log_written) {
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(_dir / "debug.txt")));
      EXPECT_NE(DebugFileText().find("a line of the log\n"), std::string::npos);
    }
    std::filesystem::remove(_dir / "debug.txt");
    std::filesystem::remove_all(outside);
  }
}

// A script that logs without end keeps the file within its size limit: past it, the last lines are kept under a
// line that says what was dropped, and a single line longer than what is kept is shortened.
TEST_F(LogMgrTest, AFloodOfLinesKeepsTheFileWithinItsLimit) {
  constexpr uint64_t limit = uint64_t{1} << 20;
  CLogMgr& logger = StartLogger("sysMaxDebugLogMB=\"1\"");
  const std::string filler(1000, 'x');
  for (int i = 0; i < 3000; ++i) {
    logger.Log(fmt::format("flood {} {}", i, filler));
    if (i == 1500) logger.Log(std::string(3 * limit, 'h'));
  }
  logger.Log(L"the last line", kLogInfo, true);
  const uint64_t size = std::filesystem::file_size(_dir / "debug.txt");
  StopLogger();

  EXPECT_LE(size, limit);
  const std::vector<std::string> lines = DebugFileLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(
      lines[0].starts_with("(debug.txt passed its size limit of 1 MiB (setting \"sysMaxDebugLogMB\"): the "
                           "first "))
      << lines[0];
  const std::regex whole_line(R"(flood (\d+) x{1000})");
  int previous = -1;
  for (size_t i = 1; i + 2 < lines.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[i], match, whole_line)) << "line " << i << ": " << lines[i].substr(0, 80);
    EXPECT_EQ(std::stoi(match[1]), previous < 0 ? std::stoi(match[1]) : previous + 1);
    previous = std::stoi(match[1]);
  }
  EXPECT_EQ(previous, 2999);
  EXPECT_EQ(lines[lines.size() - 2], "the last line");
  EXPECT_EQ(lines.back(), "destroying CLogMgr");
}

// The log's size limit is read as every size setting in MiB is: a fraction is a fraction of a MiB and is said as
// written, and a value that is no size above 0 keeps the default with a line in the log that names it.
TEST_F(LogMgrTest, TheSizeLimitTakesFractionsAndNamesAValueThatIsNoSize) {
  struct Case {
    const char* written;
    uint64_t limit;         // the most the file may hold
    const char* cut_line;   // the start of the line over the kept part; none: the flood stays within the limit
    const char* bad_value;  // the line that names the value; none: no such line
  };
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  const Case cases[] = {
      {"0.5", kMiB / 2, "(debug.txt passed its size limit of 0.5 MiB (setting", nullptr},
      {"0.02", 20972, "(debug.txt passed its size limit of 0.02 MiB (setting", nullptr},
      {"1.5", kMiB + kMiB / 2, "(debug.txt passed its size limit of 1.5 MiB (setting", nullptr},
      {"2", 2 * kMiB, "(debug.txt passed its size limit of 2 MiB (setting", nullptr},
      {"0", 64 * kMiB, nullptr,
       "(warning) settings.xml: sysMaxDebugLogMB=\"0\" is not a size in MiB (a number above 0, such as 64 or 0.5); "
       "the default, 64 MiB, is used"},
      {"abc", 64 * kMiB, nullptr,
       "(warning) settings.xml: sysMaxDebugLogMB=\"abc\" is not a size in MiB (a number above 0, such as 64 or "
       "0.5); the default, 64 MiB, is used"},
  };
  const std::string filler(1000, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    CLogMgr& logger = StartLogger(std::string("sysMaxDebugLogMB=\"") + c.written + "\"");
    // 3 MiB of lines: past every limit but the default.
    for (int i = 0; i < 3000; ++i) logger.Log(fmt::format("flood {} {}", i, filler));
    logger.Log(L"the last line", kLogInfo, true);
    const uint64_t size = std::filesystem::file_size(_dir / "debug.txt");
    StopLogger();

    EXPECT_LE(size, c.limit);
    const std::vector<std::string> lines = DebugFileLines();
    ASSERT_GE(lines.size(), 3u);
    if (c.cut_line) {
      EXPECT_TRUE(lines[0].starts_with(c.cut_line)) << lines[0];
      EXPECT_GT(size, c.limit / 2) << "the last half of the limit is kept";
    } else {
      EXPECT_TRUE(lines[0].starts_with("log created")) << lines[0];
    }
    if (c.bad_value) {
      EXPECT_EQ(std::count(lines.begin(), lines.end(), c.bad_value), 1) << DebugFileText().substr(0, 600);
    } else {
      EXPECT_EQ(DebugFileText().find("is not a size"), std::string::npos);
    }
    EXPECT_EQ(lines[lines.size() - 2], "the last line");
  }
}

// Lines made faster than the writer writes them (a disk that stalls, a file already full whose lines are dropped)
// do not pile up in memory: past kMaxQueuedBytes of waiting lines, the thread that queues one waits until they are
// written, and then every line is written in its order.
TEST_F(LogMgrTest, LinesWaitingForTheWriterStayWithinTheirBound) {
  CLogMgr& logger = StartLogger();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  logger.PostWriterJobForCheck([released] { released.wait(); });

  const std::string filler(1000, 'q');
  // Each line holds its wide text (four bytes a letter) and its job: some 4 KiB, so 4096 lines pass the bound.
  constexpr int kLines = 8192;
  std::atomic<int> returned{0};
  std::thread writer_of_lines([&] {
    for (int i = 0; i < kLines; ++i) {
      logger.Log(fmt::format("held {} {}", i, filler));
      returned.fetch_add(1);
    }
  });
  // Long enough for the lines to pass the bound many times over had nothing held them back.
  for (int i = 0; i < 200 && returned.load() < kLines; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const int while_held = returned.load();
  release.set_value();
  writer_of_lines.join();
  logger.Log(L"after", kLogInfo, true);
  StopLogger();

  EXPECT_LT(while_held, kLines / 2) << "the lines queued while the writer was held";
  const std::string text = DebugFileText();
  EXPECT_EQ(CountOf(text, "held "), static_cast<size_t>(kLines));
  EXPECT_LT(text.find("held 8191 "), text.find("after"));
}

TEST(LogFileTest, ALineLongerThanWhatIsKeptIsShortenedAtALetter) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("corvane_logfile_" + std::to_string(getpid()) + ".txt");
  const std::string letter = "\xe6\x97\xa5";  // three bytes
  LogFile file;
  ASSERT_TRUE(file.Open(path.string(), uint64_t{1} << 20, 1));
  std::string line;
  while (line.size() < (uint64_t{1} << 20)) line += letter;
  file.Append(line + "\n");
  file.Append("after\n");
  file.Close();

  std::ifstream in(path, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove(path);
  EXPECT_LE(text.size() - std::string("after\n").size(), uint64_t{1} << 19);
  const std::string end = fmt::format(" ...(line shortened: {} bytes in all)\nafter\n", line.size() + 1);
  ASSERT_TRUE(text.ends_with(end)) << text.substr(text.size() - std::min<size_t>(text.size(), 120));
  const size_t kept = text.size() - end.size();
  EXPECT_EQ(kept % letter.size(), 0u);
  EXPECT_EQ(text.substr(0, kept), line.substr(0, kept));
}

TEST_F(LogMgrTest, CapturedStreamOutputIsFramedBeforeTheNextLine) {
  qor::DebugCapture earlier_target;
  qor::DebugRedirect earlier(qor::DebugChannel::debug, &earlier_target);
  qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  RecordingLogMgr& logger = StartLogger();
  logger.Log(L"first");
  qor::Debug() << "library"
               << "says" << 42;
  qor::Warning() << "library warns";
  qor::Error() << "library failed";
  logger.Log(L"second", kLogInfo, true);

  const std::string text = DebugFileText();
  EXPECT_NE(text.find("first\n"
                      "\n<<extern>>\nlibrary says 42\nlibrary warns\n\n"
                      "\n<<extern>>\nlibrary failed\n\n"
                      "second\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(logger.Errors(), std::vector<tstring>{L"\n<<extern>>\nlibrary failed\n\n"});

  // Once the logger is gone, the stream goes back to where it went before.
  StopLogger();
  qor::Debug() << "after the logger";
  EXPECT_EQ(earlier_target.Take(), "after the logger\n");
}

int g_check_line = 0;
// clang-format off
void CheckWithoutInfo() { g_check_line = __LINE__; TECORE_CHECK(1 + 1 == 3); }
void CheckWithInfo() { g_check_line = __LINE__; TECORE_CHECK(1 + 1 == 3, L"more about it"); }
// clang-format on

TEST_F(LogMgrTest, FailedCheckWritesItsReport) {
  CLogMgr& logger = StartLogger();
  logger.Log(L"just before");
  CheckWithoutInfo();
  const int line_without_info = g_check_line;
  CheckWithInfo();

  // Each report was written before its check returned.
  const std::string text = DebugFileText();
  const std::string report_start = "just before\nFAILED CHECK: 1 + 1 == 3 \n\nFILE: ";
  ASSERT_NE(text.find(report_start), std::string::npos) << text;
  const std::string without_info =
      fmt::format("LogMgr.t.cpp \nLINE: {} \nFUNCTION:CheckWithoutInfo\nFAILED CHECK: ", line_without_info);
  EXPECT_NE(text.find(without_info), std::string::npos) << text;
  const std::string with_info =
      fmt::format("LogMgr.t.cpp \nLINE: {} \nFUNCTION:CheckWithInfo\nINFO: more about it\n", g_check_line);
  EXPECT_TRUE(text.ends_with(with_info)) << text;
}

TEST_F(LogMgrTest, FailedCheckReportPathStartsAtTheProductName) {
  struct Case {
    std::string path;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"/home/dev/Corvane/src/Code/a.cpp", "Corvane/src/Code/a.cpp"}, {"/other/place/Corvane/b.cpp", "Corvane/b.cpp"},
      {"/no/product/here/c.cpp", "/no/product/here/c.cpp"},           {"short.cpp", "short.cpp"},
      {"/home/dev/Corvane/src/Code/d.cpp", "Corvane/src/Code/d.cpp"},
  };
  CLogMgr& logger = StartLogger();
  for (const Case& c : cases) ReportFailedCheck("cond", c.path, 7, "Fn", L"");
  logger.Log(L"flush", kLogInfo, true);

  const std::string text = DebugFileText();
  for (const Case& c : cases) EXPECT_NE(text.find("\nFILE: " + c.shown + " \nLINE: 7"), std::string::npos) << c.path;
}

TEST(LogMgrHelpers, EscapeFormatBracesPrintsAsItself) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"plain", "plain"}, {"{}", "{{}}"}, {"}{", "}}{{"}, {"a{0}b", "a{{0}}b"}, {"{{", "{{{{"},
  };
  for (const auto& [text, escaped] : cases) {
    EXPECT_EQ(EscapeFormatBraces(text), escaped);
    EXPECT_EQ(fmt::format(fmt::runtime(EscapeFormatBraces(text))), text);
    const tstring wide = NHelper::s2ws(text);
    EXPECT_EQ(EscapeFormatBraces(wide), NHelper::s2ws(escaped));
    EXPECT_EQ(fmt::format(fmt::runtime(EscapeFormatBraces(wide))), wide);
  }
}

TEST(LogMgrHelpers, TimestampIsDayMonthYearAndTime) {
  EXPECT_TRUE(std::regex_match(GetLogTimestamp(), std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d)")))
      << GetLogTimestamp();
}

}  // namespace
