// The logging front: console output, the sink the log manager installs, and the failed-check report.
#include "90.Utility/Log/Log.h"

#include <fmt/format.h>

#include <atomic>
#include <string_view>

#include "90.Utility/Platform/DebugStream.h"
#include "90.Utility/Text/Utf8.h"

namespace {

// Null until a sink is installed; the pointer is borrowed, never deleted here. Callers load it
// once into a local, so the null test and the call use the same pointer even if another thread
// changes the sink between them. The release store and acquire loads let a thread that sees the
// pointer also see what was written before it was installed.
std::atomic<qor::LogSink*> g_sink{nullptr};
std::atomic<qor::FailedCheckFallback> g_failed_check_fallback{nullptr};

// The part of a source path from the product folder on; the whole path when it has none.
std::string PathFromProductName(const std::string& file) {
  static constexpr std::string_view kProduct = "Corvane";
  // Remembers where the name was last found, so paths with the same prefix skip the search. It is
  // only a hint, tested again for each path, so relaxed ordering is enough.
  static std::atomic<int> cut_position{-1};
  int cut = cut_position.load(std::memory_order_relaxed);
  // The length test comes first because compare throws when the position lies past the end. For
  // "/home/b/Corvane/src/a.cpp" the cut is 8 and the result "Corvane/src/a.cpp"; the initial -1
  // fails here and forces a search.
  const bool cut_fits = cut >= 0 && static_cast<size_t>(cut) < file.size() &&
                        file.compare(static_cast<size_t>(cut), kProduct.size(), kProduct) == 0;
  if (!cut_fits) {
    const size_t found = file.find(kProduct);
    if (found == std::string::npos) return file;
    cut = static_cast<int>(found);
    cut_position.store(cut, std::memory_order_relaxed);
  }
  return file.substr(static_cast<size_t>(cut));
}

}  // namespace

namespace qor {

void InstallLogSink(LogSink* sink) { g_sink.store(sink, std::memory_order_release); }

void RemoveLogSink(LogSink* sink) {
  LogSink* expected = sink;
  // Clears the slot only while it still holds this sink, so a late removal cannot drop a sink
  // installed after it.
  g_sink.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

void FlushLog() {
  if (LogSink* sink = g_sink.load(std::memory_order_acquire)) sink->Flush();
}

void SetFailedCheckFallback(FailedCheckFallback fallback) {
  g_failed_check_fallback.store(fallback, std::memory_order_release);
}

}  // namespace qor

void LogToConsole(int level, const std::string& text) {
  if (level == kLogInfo)
    qor::Error() << text;
  else if (level == kLogWarning)
    qor::Warning() << text;
  else if (level == kLogError)
    qor::Debug() << text;
}

void LogOrConsole(int level, const tstring& text) {
  qor::LogSink* sink = g_sink.load(std::memory_order_acquire);
  if (sink && sink->Write(level, text)) return;
  // The sink gets the text in its own form; the conversion to UTF-8 is paid for only on the way to
  // the console.
  LogToConsole(level, qor::Utf8::Encode(text));
}

void LogOrConsole(int level, const std::string& text) {
  qor::LogSink* sink = g_sink.load(std::memory_order_acquire);
  if (sink && sink->Write(level, text)) return;
  LogToConsole(level, text);
}

bool LogToSink(int level, const tstring& text) {
  qor::LogSink* sink = g_sink.load(std::memory_order_acquire);
  return sink && sink->Write(level, text);
}

bool LogToSink(int level, const std::string& text) {
  qor::LogSink* sink = g_sink.load(std::memory_order_acquire);
  return sink && sink->Write(level, text);
}

bool LogUnraisedToSink(int level, const tstring& text) {
  qor::LogSink* sink = g_sink.load(std::memory_order_acquire);
  return sink && sink->WriteUnraised(level, text);
}

void ReportFailedCheck(const std::string& condition, const std::string& file, int line, const std::string& function,
                       const std::string& info) {
  std::string report = fmt::format("FAILED CHECK: {} \n\nFILE: {} \nLINE: {} \nFUNCTION:{}", condition,
                                   PathFromProductName(file), line, function);
  if (!info.empty()) report += fmt::format("\nINFO: {}", info);
  report += "\n";

  qor::LogSink* sink = g_sink.load(std::memory_order_acquire);
  // The first receiver that answers true ends the chain, so a sink or fallback that returns false
  // sends the same report on to the next one.
  if (sink && sink->FailedCheck(report)) return;
  const qor::FailedCheckFallback fallback = g_failed_check_fallback.load(std::memory_order_acquire);
  if (fallback && fallback(report)) return;
  // Before any log manager: the debugger and the console.
  qor::Debugger::Output(report);
  LogToConsole(kLogError, report);
}

void ReportFailedCheck(const std::string& condition, const std::string& file, int line, const std::string& function,
                       const tstring& info) {
  // The encoded text selects the std::string overload, so this does not call itself.
  ReportFailedCheck(condition, file, line, function, qor::Utf8::Encode(info));
}
