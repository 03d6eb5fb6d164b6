// CLogMgr: the engine's one logger (debug.txt in the write directory, written by a worker thread). While it
// exists it is the sink of the logging front (90.Utility/Log), which every file logs through.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "90.Utility/Log/Log.h"
#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

class CStreamLoadMgr;

class CLogMgr : public CoreUtility::Singleton<CLogMgr> {
 public:
  // The engine's constructor: logs to "debug.txt" in the stream manager's write directory.
  explicit CLogMgr(CStreamLoadMgr& stream_mgr);
  // Builds the members only: no settings, no file, inactive (the check program's subclass).
  CLogMgr();
  virtual ~CLogMgr();
  // Raises an error text to the running application; the check program records it instead.
  virtual void ReportError(const tstring& text);

  // Reads the log settings, opens `filepath` afresh and writes the opening lines.
  void Init(const tstring& filepath);
  // Level 0 information, 1 warning, 2 error, 3 trace. The text is final (already formatted).
  // With `wait`, returns once the line, and every line queued before it, is written.
  void Log(const tstring& text, int level = kLogInfo, bool wait = false);
  void Log(const std::string& text, int level = kLogInfo, bool wait = false);
  // Writes the line at its level without raising it to the player: for an error that the script line waiting
  // on it reports itself, with that line.
  void LogUnraised(const tstring& text, int level);
  void SetActive(bool active);
  // Writes the lines still queued, then logs "ClearRemainingLogs"; returns when all are written.
  void ClearRemainingLogs();
  void LogFailedCheck(const tstring& report);
  void Shutdown();
  // Takes the engine state that lines and reports from other threads go by (run mode, gameplay mode, text
  // skipping). Main thread only; the core calls it every frame, and every line logged on the main thread
  // takes it too.
  void SyncCoreState();

  // While one is held on the main thread, the lines that thread queues wake the writer thread once every
  // kLinesPerWake lines and once more when the last stretch ends, instead of once a line: a burst of lines (a load
  // writes some fifty within a few milliseconds) costs the main thread a few wake-ups instead of one a line. Every
  // line is written as before and in the same order; a line waited for wakes the writer at once, and it writes
  // every line before it first. Lines of other threads wake it as before. A stretch made `held == false` (the
  // checking mode) changes nothing: every line wakes the writer.
  class QuietStretch {
   public:
    explicit QuietStretch(bool held = true);
    ~QuietStretch();
    QuietStretch(const QuietStretch&) = delete;
    QuietStretch& operator=(const QuietStretch&) = delete;

   private:
    bool _held = false;
  };
  static constexpr uint32_t kLinesPerWake = 16;
  // The most the lines waiting for the writer may hold: a line queued past it waits until they are written.
  static constexpr uint64_t kMaxQueuedBytes = uint64_t{16} << 20;
  // The error lines logged so far (a mark), and the last of those logged after a mark (at most kErrorsKept, oldest
  // first, without their line ends): what a box that ends the start names as its reason.
  uint64_t ErrorMark() const;
  std::vector<tstring> ErrorsSince(uint64_t mark) const;
  static constexpr size_t kErrorsKept = 3;
  // How many times the main thread's lines and waits have woken the writer (a count for the checks).
  uint64_t WriterWakesFromMainThread() const;
  // For checks: runs `job` on the writer's thread, after the lines queued before it (a job that waits holds the
  // writer, as a slow disk would).
  void PostWriterJobForCheck(std::function<void()> job);

 private:
  struct Impl;

  void QueueLine(int level, tstring line, bool wait);
  // Whether a pop-up with this text may be raised now (error reports and failed checks alike).
  bool TakePopupTurn(const tstring& text);
  void CaptureDebugStreams();
  void ReleaseDebugStreams();

  std::unique_ptr<Impl> _impl;
};

// Local date and time of now as "%d-%m-%Y %H:%M:%S" (UTF-8).
std::string GetLogTimestamp();
// Doubles every brace, so the text can be handed on as a format pattern and print as itself.
std::string EscapeFormatBraces(std::string_view text);
tstring EscapeFormatBraces(std::wstring_view text);
