// The engine's logging front: the log levels, LogOrConsole, LogToSink, the failed-check report and the check
// macros. Every file logs through it, from the utility layer up, the player shell too; only the log manager
// calls its own Log (tools/check_layers.sh, rule 9). Lines go to the console until the log manager installs
// itself as the front's sink; lines that belong in the log alone go through LogToSink and are dropped without
// one. Below the front are the debug streams (90.Utility/Platform/DebugStream.h), the console itself: what
// libraries print, and the few reports made where no log may be reached (a singleton's own checks, the GL
// layer's build errors), go there, and the log manager takes them in while it runs.
#pragma once

#include <string>

#include "90.Utility/Platform/Debugger.h"
#include "Common.h"

// 0 information, 1 warning, 2 error, 3 trace (debugger output only).
enum LogLevel : int { kLogInfo = 0, kLogWarning = 1, kLogError = 2, kLogTrace = 3 };

namespace qor {

// Where finished lines and failed-check reports go once a log manager runs. Each call answers whether the
// sink took the text; when it did not, the front falls back as if no sink were installed.
class LogSink {
 public:
  virtual bool Write(int level, const tstring& text) = 0;
  virtual bool Write(int level, const std::string& text) = 0;
  // The line at its level without raising it to the player.
  virtual bool WriteUnraised(int level, const tstring& text) = 0;
  virtual bool FailedCheck(const std::string& report) = 0;
  // Writes every line still queued before it returns.
  virtual void Flush() = 0;

 protected:
  ~LogSink() = default;
};

// The log manager installs itself when it starts and removes itself when it closes. Safe on any thread.
void InstallLogSink(LogSink* sink);
void RemoveLogSink(LogSink* sink);

// Without a sink, a failed-check report goes here when set (the core shows it as a system message; false:
// not shown), otherwise to the debugger output.
using FailedCheckFallback = bool (*)(const std::string& report);
void SetFailedCheckFallback(FailedCheckFallback fallback);

// Writes the installed sink's queued lines (before the program stops on a fault it cannot go on from).
void FlushLog();

}  // namespace qor

// The console: level 0 on the error stream, 1 on the warning stream, 2 on the debug stream; 3 nowhere.
void LogToConsole(int level, const std::string& text);
// Logs through the installed sink, otherwise through LogToConsole with the same level.
void LogOrConsole(int level, const tstring& text);
void LogOrConsole(int level, const std::string& text);
// Logs through the installed sink only; false, and nothing written, when none takes the line: for lines that
// belong in the log alone (the slow-block timers', the stream cache's, the core's close, the player shell's).
bool LogToSink(int level, const tstring& text);
bool LogToSink(int level, const std::string& text);
// LogToSink without raising the line to the player: for an error that the script line waiting on it reports
// itself, with that line.
bool LogUnraisedToSink(int level, const tstring& text);
// An error line: LogOrConsole at kLogError.
inline void LogError(const tstring& text) { LogOrConsole(kLogError, text); }

void ReportFailedCheck(const std::string& condition, const std::string& file, int line, const std::string& function,
                       const std::string& info = {});
void ReportFailedCheck(const std::string& condition, const std::string& file, int line, const std::string& function,
                       const tstring& info);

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
