// CLogMgr: the engine's one logger (debug.txt in the write directory, written by a worker
// thread), the check macro TECORE_CHECK and the console fallback used while no logger exists.
#pragma once

#include <memory>
#include <string>
#include <string_view>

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
  void Log(const tstring& text, int level = 0, bool wait = false);
  void Log(const std::string& text, int level = 0, bool wait = false);
  void SetActive(bool active);
  // Writes the lines still queued, then logs "ClearRemainingLogs"; returns when all are written.
  void ClearRemainingLogs();
  void LogFailedCheck(const tstring& report);
  void Shutdown();
  // Takes the engine state that lines and reports from other threads go by (run mode, gameplay mode, text
  // skipping). Main thread only; the core calls it every frame, and every line logged on the main thread
  // takes it too.
  void SyncCoreState();

 private:
  struct Impl;

  void QueueLine(int level, tstring line, bool wait);
  void CaptureDebugStreams();
  void ReleaseDebugStreams();

  std::unique_ptr<Impl> _impl;
};

// The fallback for code that finds no logger.
void LogToConsole(int level, const std::string& text);
// Logs through CLogMgr when it exists, otherwise through LogToConsole with the same level.
void LogOrConsole(int level, const tstring& text);
void LogOrConsole(int level, const std::string& text);

void ReportFailedCheck(const std::string& condition, const std::string& file, int line, const std::string& function,
                       const std::string& info = {});
void ReportFailedCheck(const std::string& condition, const std::string& file, int line, const std::string& function,
                       const tstring& info);
// Local date and time of now as "%d-%m-%Y %H:%M:%S" (UTF-8).
std::string GetLogTimestamp();
// Doubles every brace, so the text can be handed on as a format pattern and print as itself.
std::string EscapeFormatBraces(std::string_view text);
tstring EscapeFormatBraces(std::wstring_view text);

namespace {
[[maybe_unused]] inline void DebugBreakIfFailed(bool ok) {
  if (!ok) qor::Debugger::BreakIfAttached();
}
}  // namespace

// Reports a false condition with its file, line and function, then goes on.
#define TECORE_CHECK(cond, ...)                                                          \
  do {                                                                                   \
    const bool tecore_check_ok_ = static_cast<bool>(cond);                               \
    if (!tecore_check_ok_) {                                                             \
      ReportFailedCheck(#cond, __FILE__, __LINE__, __func__ __VA_OPT__(, ) __VA_ARGS__); \
      DebugBreakIfFailed(tecore_check_ok_);                                              \
    }                                                                                    \
  } while (0)

// Reports a failed step by its own text (for steps whose result is read first and reported after).
#define TECORE_REPORT_FAILED(call_text)                         \
  do {                                                          \
    ReportFailedCheck(call_text, __FILE__, __LINE__, __func__); \
    DebugBreakIfFailed(false);                                  \
  } while (0)
