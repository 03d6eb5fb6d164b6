// CLogMgr: queues finished log lines from any thread and writes them in order on one worker to
// "debug.txt" and the debugger output; also the failed-check report and the console fallback.
#include "88.Managers/LogMgr/LogMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <deque>
#include <future>
#include <optional>
#include <pugixml.hpp>
#include <thread>
#include <unordered_map>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "88.Managers/LogMgr/LogFile.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "89.Misc/SettingNames.h"
#include "89.Misc/SettingSizes.h"
#include "90.Utility/ConcurrentJobQueue/ConcurrentJobQueue.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Platform/DebugStream.h"
#include "90.Utility/Platform/Debugger.h"
#include "90.Utility/Time/SteadyClock.h"

namespace {

// What the logger asks of the engine core and the parser manager. Only the main thread may ask: other
// threads go by what the main thread last saw (CoreState).
namespace CoreHooks {
bool EngineCoreExists() { return qor::CoreHelper::CoreExists(); }
int HostRunMode() { return EngineCoreExists() ? qor::CoreHelper::App()._run_mode : NConstants::kNoRunMode; }
void ShowSystemMessage(const std::string& text) {
  if (EngineCoreExists()) qor::CoreHelper::App().ShowSystemMessage(text, "");
}
void ShowFatalError(const std::string& text) {
  if (EngineCoreExists()) qor::CoreHelper::App().ShowFatalMessage(text);
}
// The parser stack text for error reports, empty without parsers.
tstring ParserStackText() {
  if (!qor::CParserMgr::Exists() || qor::CParserMgr::GetInstance().getParserCount() == 0) return {};
  return qor::CParserMgr::GetInstance().GetStackString();
}
}  // namespace CoreHooks

// Read by the game's author while the game is made, and by its players once it is out.
constexpr const wchar_t* kSupportLine =
    L"\nThe game's log, debug.txt in its save folder, holds every line written up to this one. A player who sees "
    L"this message in a finished game can send that file to the game's author.\n";

// The redirections of the engine's debug streams into the logger's capture buffers. They live beyond
// every logger (never destroyed), so a logger destroyed late at exit still finds them.
struct DebugStreamRedirects {
  const CLogMgr* owner = nullptr;
  std::unique_ptr<qor::DebugRedirect> debug;
  std::unique_ptr<qor::DebugRedirect> warning;
  std::unique_ptr<qor::DebugRedirect> error;

  void Reset() {
    debug.reset();
    warning.reset();
    error.reset();
    owner = nullptr;
  }
};

DebugStreamRedirects& Redirects() {
  union NeverDestroyed {
    DebugStreamRedirects value;
    NeverDestroyed() : value() {}
    ~NeverDestroyed() {}
  };
  static NeverDestroyed holder;
  return holder.value;
}

// The engine state the logger goes by. The main thread owns it; the logger reads it there and keeps a copy
// for lines and reports that come from other threads.
struct CoreState {
  bool core_exists = false;
  int host_run_mode = NConstants::kNoRunMode;  // the application's run mode
  int run_mode = NConstants::kNoRunMode;       // the engine-usage number of the run variables
  bool gameplaymode = false;
  bool skipping_text = false;  // the text read method is skipping
};

CoreState ReadCoreStateOnMainThread() {
  CoreState state;
  state.core_exists = CoreHooks::EngineCoreExists();
  state.host_run_mode = CoreHooks::HostRunMode();
  const qor::CoreVariables& vars = qor::CoreHelper::CoreVars();
  state.run_mode = vars.run_mode;
  state.gameplaymode = qor::LineTrackHelper::IsGameplayMode();
  state.skipping_text = qor::CoreHelper::GetTextReadMethod() == qor::TextReadMethod::read_skip;
  return state;
}

// Decides whether a line reaches the file; taken when the line is queued, so that the worker never asks.
struct LineFilter {
  bool check_program = false;  // the engine core runs the check program
  bool skipping_text = false;  // the player skips text and the settings drop lines meanwhile
};

struct WriteJob {
  int level = kLogInfo;
  tstring line;
  std::string captured_debug;
  std::string captured_error;
  LineFilter filter;
};

tstring FinishLine(const tstring& text, int level) {
  tstring line = level == kLogWarning ? L"(warning) " + text : text;
  if (line.back() != L'\n') line.push_back(L'\n');
  return line;
}

tstring ExternLine(const std::string& captured) { return NHelper::s2ws("\n<<extern>>\n" + captured + "\n"); }

struct LogSettings {
  bool disable_debug_log = false;
  bool log_during_skip = false;
  qor::SettingSizes::MiBRead max_file_size;  // with the line that names a bad value, written once the file is open
};

// The file-system path of the log file. One in the write directory goes through the stream manager's confinement,
// as every other file written there; a relative one would land in the working folder and is refused.
std::optional<std::string> LogFilePath(const tstring& filepath) {
  if (CStreamLoadMgr::Exists()) {
    CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
    const tstring& write_directory = streams.GetWriteDirectory();
    if (!write_directory.empty() && filepath.starts_with(write_directory))
      return streams.get_full_path(filepath.substr(write_directory.size()), CStreamLoadMgr::GetPath::write_dir);
  }
  if (!filepath.starts_with(L'/')) return std::nullopt;
  return NHelper::ws2s(filepath);
}

// Reads the log keys of the settings file, adding missing ones; nothing without a settings file.
std::optional<LogSettings> ReadLogSettings() {
  pugi::xml_document config;
  if (!NHelperXML::LoadConfigFile(config)) return std::nullopt;
  pugi::xml_node settings = config.child("Ferrowin").child("Settings");
  LogSettings read;
  read.disable_debug_log =
      NHelperXML::getOrAddAttribute(settings, qor::SettingName::kDisableDebugLog).first.as_bool(false);
  read.log_during_skip = NHelperXML::getOrAddAttribute(settings, qor::SettingName::kLogDuringSkip).first.as_bool(false);
  read.max_file_size =
      qor::SettingSizes::ReadMiB(qor::SettingSizes::MiBSettingOf(LogFile::kMaxSizeSetting),
                                 NHelperXML::getOrAddAttribute(settings, LogFile::kMaxSizeSetting).first.value());
  NHelperXML::SaveConfigFile(config);
  return read;
}

template <class Char>
std::basic_string<Char> DoubleBraces(std::basic_string_view<Char> text) {
  std::basic_string<Char> out;
  out.reserve(text.size());
  for (Char c : text) {
    out.push_back(c);
    if (c == Char('{') || c == Char('}')) out.push_back(c);
  }
  return out;
}

// The log manager as the logging front's sink: it takes lines only while it is the installed instance, so
// that lines logged while a logger is built or taken down go to the console, as without one.
class LogMgrSink final : public qor::LogSink {
 public:
  bool Write(int level, const tstring& text) override {
    if (!CLogMgr::Exists()) return false;
    CLogMgr::GetInstance().Log(text, level, false);
    return true;
  }
  bool Write(int level, const std::string& text) override {
    if (!CLogMgr::Exists()) return false;
    CLogMgr::GetInstance().Log(text, level, false);
    return true;
  }
  bool WriteUnraised(int level, const tstring& text) override {
    if (!CLogMgr::Exists()) return false;
    CLogMgr::GetInstance().LogUnraised(text, level);
    return true;
  }
  void Flush() override {
    if (CLogMgr::Exists()) CLogMgr::GetInstance().ClearRemainingLogs();
  }
  bool FailedCheck(const std::string& report) override {
    if (!CLogMgr::Exists()) return false;
    CLogMgr::GetInstance().LogFailedCheck(NHelper::s2ws(report));
    return true;
  }
};

LogMgrSink& TheSink() {
  static LogMgrSink sink;
  return sink;
}

// Loggers alive: the sink goes when the last one closes (a new logger may be built before the old one goes).
std::atomic<int>& LiveLoggers() {
  static std::atomic<int> count{0};
  return count;
}

// Set on the writer's thread: a line it queues itself never waits for it.
thread_local bool writing_thread = false;

// The memory a queued line takes: its texts and the job that carries them.
uint64_t QueuedBytes(const tstring& line, const std::string& debug, const std::string& error) {
  constexpr uint64_t kJobBytes = 256;
  return kJobBytes + line.capacity() * sizeof(wchar_t) + debug.capacity() + error.capacity();
}

}  // namespace

struct CLogMgr::Impl {
  std::atomic<bool> active{false};
  const std::thread::id main_thread = std::this_thread::get_id();
  std::mutex state_mutex;
  CoreState last_state;  // as the main thread last saw it
  bool file_enabled = false;
  std::atomic<bool> log_during_skip{false};
  LogFile file;
  qor::DebugCapture debug_capture;
  qor::DebugCapture error_capture;
  // Keeps the captured library output next to the line it was taken for, in queue order.
  std::mutex queue_order;
  ConcurrentJobQueue jobs{1};
  // The main thread's quiet stretches (QuietStretch) now held, the lines it queued in them since the writer was
  // last woken, and how many times its lines woke the writer. Main thread only, but for the count.
  uint32_t quiet_stretches = 0;
  uint32_t quiet_lines = 0;
  std::atomic<uint64_t> main_thread_wakes{0};
  // Whether any job was ever given to the writer: until then there is nothing to wait for.
  std::atomic<bool> handed_over{false};
  // What the lines queued and not yet written hold; past kMaxQueuedBytes the thread that queues one waits for
  // the writer, so that lines made faster than they are written (or dropped once the file is full) never pile up.
  std::atomic<uint64_t> queued_bytes{0};

  // The last error lines and how many there were (ErrorsSince).
  mutable std::mutex errors_mutex;
  std::deque<tstring> last_errors;
  uint64_t error_count = 0;
  void RecordError(const tstring& line) {
    std::lock_guard lock(errors_mutex);
    ++error_count;
    // Without the blank lines around it, and not longer than a box shows.
    constexpr size_t kLongest = 500;
    const size_t first = line.find_first_not_of(L" \t\r\n");
    const size_t last = line.find_last_not_of(L" \t\r\n");
    tstring kept = first == tstring::npos ? tstring() : line.substr(first, last - first + 1);
    if (kept.size() > kLongest) kept = kept.substr(0, kLongest) + L"...";
    last_errors.push_back(std::move(kept));
    if (last_errors.size() > CLogMgr::kErrorsKept) last_errors.pop_front();
  }

  // How often each pop-up text was reported this run: only the first report of a text raises a pop-up.
  std::mutex report_mutex;
  std::unordered_map<tstring, uint32_t> report_counts;
  // When the last pop-ups were raised, and whether the one held back in the current burst is logged.
  std::deque<qor::SteadyTime> recent_popups;
  bool burst_logged = false;

  // A few pop-ups in a short time, then the rest of the burst goes to the log alone.
  static constexpr size_t popups_per_burst = 3;
  static constexpr std::chrono::seconds popup_burst_window{10};
  enum class PopupRate { raise, hold_first, hold };
  PopupRate TakePopupSlot() {
    const qor::SteadyTime now = qor::SteadyNow();
    std::lock_guard lock(report_mutex);
    while (!recent_popups.empty() && now - recent_popups.front() > popup_burst_window) recent_popups.pop_front();
    if (recent_popups.size() < popups_per_burst) {
      recent_popups.push_back(now);
      burst_logged = false;
      return PopupRate::raise;
    }
    if (burst_logged) return PopupRate::hold;
    burst_logged = true;
    return PopupRate::hold_first;
  }

  bool OnMainThread() const { return std::this_thread::get_id() == main_thread; }

  // This report's number among the reports of the same text (1: the first). Past a few thousand different
  // texts new ones are no longer remembered, and each raises its pop-up.
  uint32_t CountReport(const tstring& text) {
    constexpr size_t max_remembered = 4096;
    std::lock_guard lock(report_mutex);
    const auto found = report_counts.find(text);
    if (found != report_counts.end()) return ++found->second;
    if (report_counts.size() < max_remembered) report_counts.emplace(text, 1);
    return 1;
  }

  // The engine state now on the main thread (kept for the others), the last one the main thread saw elsewhere.
  CoreState CurrentCoreState() {
    if (OnMainThread()) {
      CoreState state = ReadCoreStateOnMainThread();
      std::lock_guard lock(state_mutex);
      last_state = state;
      return state;
    }
    std::lock_guard lock(state_mutex);
    return last_state;
  }

  LineFilter CurrentLineFilter(const CoreState& state) const {
    LineFilter filter;
    filter.check_program = state.core_exists && state.host_run_mode == NConstants::kCheckRunMode;
    filter.skipping_text = !log_during_skip && state.gameplaymode && state.skipping_text;
    return filter;
  }

  void OpenFile(const tstring& filepath, bool enabled, const qor::SettingSizes::MiBRead& max_size) {
    file.Close();
    file_enabled = false;
    if (!enabled) return;
    const std::optional<std::string> full_path = LogFilePath(filepath);
    if (!full_path || !file.Open(*full_path, max_size.bytes, max_size.mib)) {
      qor::Debug() << "Cannot write debug file. filepath:" << NHelper::ws2s(filepath);
      return;
    }
    file_enabled = true;
  }

  // Returns once every line queued so far is written.
  void WaitUntilWritten() {
    if (OnMainThread()) main_thread_wakes.fetch_add(1, std::memory_order_relaxed);
    if (auto done = jobs.PushJob([] {})) done->wait();
  }

  // Runs on the worker thread.
  void Write(const WriteJob& job) {
    writing_thread = true;
    if (!job.captured_debug.empty()) WriteLine(kLogInfo, ExternLine(job.captured_debug), job.filter);
    if (!job.captured_error.empty()) WriteLine(kLogError, ExternLine(job.captured_error), job.filter);
    WriteLine(job.level, job.line, job.filter);
  }

  void WriteLine(int level, const tstring& line, const LineFilter& filter) {
    const std::string utf8 = NHelper::ws2s(line);
    qor::Debugger::Output(utf8);
    // Whether the logger was active is decided when the line is queued: a line queued before SetActive(false)
    // is still written when the worker reaches it after the switch.
    if (filter.check_program || level == kLogTrace) return;
    if (filter.skipping_text && level != kLogError) return;
    if (!file_enabled) return;
    file.Append(utf8);
  }
};

CLogMgr::CLogMgr(CStreamLoadMgr& stream_mgr) : CLogMgr() { Init(stream_mgr.GetWriteDirectory() + L"debug.txt"); }

CLogMgr::CLogMgr() : _impl(std::make_unique<Impl>()) {
  LiveLoggers().fetch_add(1);
  qor::InstallLogSink(&TheSink());
}

CLogMgr::~CLogMgr() {
  Shutdown();
  ReleaseDebugStreams();
  if (LiveLoggers().fetch_sub(1) == 1) qor::RemoveLogSink(&TheSink());
}

void CLogMgr::ReportError(const tstring& text) {
  const CoreState state = _impl->CurrentCoreState();
  if (!state.gameplaymode) return;
  if (!TakePopupTurn(text)) return;
  // The parser stack belongs to the main thread; a report from another thread goes without it.
  const tstring stack = _impl->OnMainThread() ? CoreHooks::ParserStackText() : tstring{};
  const tstring report = text + stack + kSupportLine;
  if (state.core_exists) CoreHooks::ShowSystemMessage(NHelper::ws2s(report));
}

// Every pop-up passes here: a message raises one per run, so that a script or a check that fails every frame does
// not bury the player in them, and a few in a short time hold back the rest (messages whose text changes, such as a
// failing line with a counter in it, are not caught by the per-text count). What is held back is said in the log.
bool CLogMgr::TakePopupTurn(const tstring& text) {
  const uint32_t reports = _impl->CountReport(text);
  if (reports > 1) {
    if (_impl->active) {
      QueueLine(kLogWarning,
                fmt::format(L"(pop-up not raised again: report {} of the same message this run)\n", reports), false);
    }
    return false;
  }
  switch (_impl->TakePopupSlot()) {
    case Impl::PopupRate::raise:
      return true;
    case Impl::PopupRate::hold_first:
      if (_impl->active) {
        QueueLine(kLogWarning,
                  fmt::format(L"(pop-ups paused: {} raised within {} s; further error messages go to the log only "
                              L"until it has been quiet that long)\n",
                              Impl::popups_per_burst, Impl::popup_burst_window.count()),
                  false);
      }
      return false;
    case Impl::PopupRate::hold:
      return false;
  }
  return false;
}

void CLogMgr::SyncCoreState() { _impl->CurrentCoreState(); }

void CLogMgr::Init(const tstring& filepath) {
  const std::optional<LogSettings> settings = ReadLogSettings();
  if (!settings) return;
  _impl->log_during_skip = settings->log_during_skip;

  // A logger that is already writing finishes its queued lines before the file is reopened (a first Init has none).
  if (_impl->handed_over) _impl->WaitUntilWritten();
  _impl->OpenFile(filepath, !settings->disable_debug_log, settings->max_file_size);
  _impl->active = true;

  Log(fmt::format(L"log created (d-m-y): {}", NHelper::s2ws(GetLogTimestamp())));
  Log(fmt::format(L"filepath: {} \n\n", filepath));
  CaptureDebugStreams();
  Log(fmt::format(L"Core Version: {}", NHelper::s2ws(NHelperXML::GetCoreVersion())));
  Log(fmt::format(L"Engine Usage: {}", qor::CoreHelper::CoreVars().run_mode));
  if (!settings->max_file_size.problem.empty()) Log(settings->max_file_size.problem, kLogWarning, false);
}

void CLogMgr::Log(const tstring& text, int level, bool wait) {
  if (text.empty()) return;
  if (level == kLogError) _impl->RecordError(text);
  tstring line = FinishLine(text, level);
  if (level == kLogError && _impl->CurrentCoreState().run_mode != NConstants::kNoRunMode)
    ReportError(L"[Corvane] \n" + line + L"\n\n");
  if (!_impl->active) return;
  QueueLine(level, std::move(line), wait);
}

void CLogMgr::Log(const std::string& text, int level, bool wait) { Log(NHelper::s2ws(text), level, wait); }

void CLogMgr::LogUnraised(const tstring& text, int level) {
  if (!text.empty() && level == kLogError) _impl->RecordError(text);
  if (text.empty() || !_impl->active) return;
  QueueLine(level, FinishLine(text, level), false);
}

// The wait flag keeps the lines queued before it: with one worker, the line is written after them.
void CLogMgr::QueueLine(int level, tstring line, bool wait) {
  std::optional<std::future<void>> written;
  std::string captured_error;
  bool must_wait = false;
  {
    std::lock_guard order(_impl->queue_order);
    WriteJob job{level, std::move(line), _impl->debug_capture.Take(), _impl->error_capture.Take(),
                 _impl->CurrentLineFilter(_impl->CurrentCoreState())};
    captured_error = job.captured_error;
    const uint64_t bytes = QueuedBytes(job.line, job.captured_debug, job.captured_error);
    must_wait =
        _impl->queued_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes > kMaxQueuedBytes && !writing_thread;
    auto write = [impl = _impl.get(), job = std::move(job), bytes] {
      impl->Write(job);
      impl->queued_bytes.fetch_sub(bytes, std::memory_order_relaxed);
    };
    const bool main_thread = _impl->OnMainThread();
    // Most lines are not waited for: they go without a promise to keep. In a quiet stretch of the main thread
    // they wake the writer every kLinesPerWake lines only.
    const bool quiet =
        main_thread && !wait && !must_wait && _impl->quiet_stretches > 0 && ++_impl->quiet_lines < kLinesPerWake;
    if (main_thread && !quiet) {
      _impl->quiet_lines = 0;
      _impl->main_thread_wakes.fetch_add(1, std::memory_order_relaxed);
    }
    _impl->handed_over = true;
    if (wait) {
      written = _impl->jobs.PushJob(std::move(write));
    } else {
      _impl->jobs.PostJob(std::move(write), !quiet);
    }
  }
  // Raised here rather than on the worker, so that the application hears of it on a thread of its own.
  if (!captured_error.empty()) ReportError(ExternLine(captured_error));
  if (wait && written) written->wait();
  if (must_wait && !wait) _impl->WaitUntilWritten();
}

CLogMgr::QuietStretch::QuietStretch(bool held) {
  if (!held || !CLogMgr::Exists() || !CLogMgr::GetInstance()._impl->OnMainThread()) return;
  ++CLogMgr::GetInstance()._impl->quiet_stretches;
  _held = true;
}

CLogMgr::QuietStretch::~QuietStretch() {
  if (!_held || !CLogMgr::Exists()) return;
  Impl& impl = *CLogMgr::GetInstance()._impl;
  if (impl.quiet_stretches == 0 || --impl.quiet_stretches > 0 || impl.quiet_lines == 0) return;
  // The lines queued since the last wake are written now.
  impl.quiet_lines = 0;
  impl.main_thread_wakes.fetch_add(1, std::memory_order_relaxed);
  impl.jobs.Wake();
}

uint64_t CLogMgr::ErrorMark() const {
  std::lock_guard lock(_impl->errors_mutex);
  return _impl->error_count;
}

std::vector<tstring> CLogMgr::ErrorsSince(uint64_t mark) const {
  std::lock_guard lock(_impl->errors_mutex);
  const uint64_t since = _impl->error_count > mark ? _impl->error_count - mark : 0;
  const size_t kept = _impl->last_errors.size();
  const size_t count = since < kept ? static_cast<size_t>(since) : kept;
  return {_impl->last_errors.end() - static_cast<std::ptrdiff_t>(count), _impl->last_errors.end()};
}

uint64_t CLogMgr::WriterWakesFromMainThread() const { return _impl->main_thread_wakes.load(std::memory_order_relaxed); }

void CLogMgr::PostWriterJobForCheck(std::function<void()> job) {
  _impl->handed_over = true;
  _impl->jobs.PostJob(std::move(job));
}

void CLogMgr::SetActive(bool active) { _impl->active = active; }

// The lines still queued are written, not dropped: they are the ones that explain a shutdown.
void CLogMgr::ClearRemainingLogs() { Log(L"ClearRemainingLogs", kLogInfo, true); }

void CLogMgr::LogFailedCheck(const tstring& report) {
  // The check program's host records every report instead of showing a box: it takes no turn.
  const CoreState state = _impl->CurrentCoreState();
  if (state.core_exists && (state.host_run_mode == NConstants::kCheckRunMode || TakePopupTurn(report)))
    CoreHooks::ShowFatalError(NHelper::ws2s(report));
  Log(report, kLogInfo, true);
}

void CLogMgr::Shutdown() {
  Log(L"destroying CLogMgr");
  _impl->jobs.Stop();
  _impl->file.Close();
  _impl->active = false;
}

// Redirects the calling thread's debug and warning streams into the debug capture and its error
// stream into the error capture, replacing the redirections of any earlier logger.
void CLogMgr::CaptureDebugStreams() {
  DebugStreamRedirects& redirects = Redirects();
  redirects.Reset();
  constexpr qor::RedirectKind kLog = qor::RedirectKind::engine_log;
  redirects.debug = std::make_unique<qor::DebugRedirect>(qor::DebugChannel::debug, &_impl->debug_capture, kLog);
  redirects.warning = std::make_unique<qor::DebugRedirect>(qor::DebugChannel::warning, &_impl->debug_capture, kLog);
  redirects.error = std::make_unique<qor::DebugRedirect>(qor::DebugChannel::error, &_impl->error_capture, kLog);
  redirects.owner = this;
}

// Gives the streams back to their earlier targets, unless a later logger has taken them over.
void CLogMgr::ReleaseDebugStreams() {
  DebugStreamRedirects& redirects = Redirects();
  if (redirects.owner == this) redirects.Reset();
}

std::string GetLogTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  const size_t length = std::strftime(text, sizeof text, "%d-%m-%Y %H:%M:%S", &local);
  return std::string(text, length);
}

std::string EscapeFormatBraces(std::string_view text) { return DoubleBraces(text); }

tstring EscapeFormatBraces(std::wstring_view text) { return DoubleBraces(text); }
