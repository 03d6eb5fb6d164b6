// Linux crash reporter: sigaction handlers on an alternate stack. Everything the handler does is safe inside a
// signal handler: fixed buffers filled beforehand, open/write/close, backtrace into a fixed array.
#include "90.Utility/Platform/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace qor::CrashReporter {

namespace {

constexpr size_t kTextMax = 512;
constexpr size_t kPathMax = 4096;
constexpr int kMaxFrames = 64;
// Has to hold the handler's whole call chain, including the 4096-byte path in OnFatalSignal and
// the 4096-byte buffer in CopyMemoryMap.
constexpr size_t kAltStackSize = size_t{64} * 1024;

struct FatalSignal {
  int number;
  const char* name;
};

// Install hooks every entry and SignalName looks names up here, so a signal added to this table
// gets both.
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGBUS, "SIGBUS"},
};

// What the handler reads; filled on the main thread before any crash can use it.
struct ReporterSettings {
  char app_name[kTextMax] = "Corvane";
  char support_url[kTextMax] = "";
  char directory[kPathMax] = "";
  uint32_t flags = 0;
  uint32_t dump_type = 0;
  bool installed = false;
};

ReporterSettings g_settings;
alignas(16) char g_alt_stack[kAltStackSize];
volatile sig_atomic_t g_reporting = 0;

// Longer text is cut to capacity - 1 bytes and always terminated. The cut counts bytes and may
// split a UTF-8 character. The capacity must be at least 1, or the subtraction wraps around.
void CopyText(char* target, size_t capacity, std::string_view text) {
  const size_t length = std::min(text.size(), capacity - 1);
  std::memcpy(target, text.data(), length);
  target[length] = '\0';
}

// Text and numbers into a file descriptor without allocating.
class SignalSafeWriter {
 public:
  explicit SignalSafeWriter(int fd) : _fd(fd) {}

  SignalSafeWriter& Text(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
      // write may take only part of the text, so the loop goes on from the first unwritten byte.
      // An error gives up the rest of this text, and later calls still try theirs.
      const ssize_t written = ::write(_fd, text, left);
      if (written <= 0) return *this;
      text += written;
      left -= static_cast<size_t>(written);
    }
    return *this;
  }

  SignalSafeWriter& Number(unsigned long long value, unsigned base = 10) {
    char digits[32];
    size_t count = 0;
    // Digits come out lowest first and are reversed below; the do loop makes 0 print as "0". A
    // 64-bit value needs at most 20 decimal or 16 hex digits, so both buffers suffice for the two
    // bases used. 255 in base 16 becomes "0xff".
    do {
      digits[count++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value != 0 && count < sizeof(digits));
    char text[36];
    size_t at = 0;
    if (base == 16) {
      text[at++] = '0';
      text[at++] = 'x';
    }
    while (count > 0) text[at++] = digits[--count];
    text[at] = '\0';
    return Text(text);
  }

  int fd() const { return _fd; }

 private:
  int _fd;
};

const char* SignalName(int signal_number) {
  for (const FatalSignal& fatal : kFatalSignals)
    if (fatal.number == signal_number) return fatal.name;
  return "signal";
}

// "<directory>crash_report_<time>_<pid>.txt" into `path`; false when it does not fit or no directory is set.
bool BuildReportPath(char* path, size_t capacity, long long unix_time, long long pid) {
  if (g_settings.directory[0] == '\0') return false;
  char name[96] = "crash_report_";
  char number[24];
  // Expects a value of 0 or more. The digits overwrite the terminator of name, which is then set
  // again. Two numbers of at most 19 digits plus the fixed parts stay well under 96 bytes.
  auto append_number = [&](long long value) {
    size_t count = 0;
    do {
      number[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0 && count < sizeof(number));
    size_t at = std::strlen(name);
    while (count > 0) name[at++] = number[--count];
    name[at] = '\0';
  };
  append_number(unix_time);
  std::strcat(name, "_");
  append_number(pid);
  std::strcat(name, ".txt");
  // The 1 is for the terminator; this test is what lets the strcpy and strcat below run without
  // bounds.
  if (std::strlen(g_settings.directory) + std::strlen(name) + 1 > capacity) return false;
  std::strcpy(path, g_settings.directory);
  std::strcat(path, name);
  return true;
}

void CopyMemoryMap(SignalSafeWriter& out) {
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  char buffer[4096];
  ssize_t count;
  while ((count = ::read(maps, buffer, sizeof(buffer))) > 0) {
    // A short write ends the copy, since going on would leave a gap in the map.
    if (::write(out.fd(), buffer, static_cast<size_t>(count)) != count) break;
  }
  ::close(maps);
}

// Each piece is written straight to the descriptor without buffering, so if the backtrace itself
// faults, the signal, address and settings are already in the report.
void WriteReport(SignalSafeWriter& out, int signal_number, const siginfo_t* info) {
  out.Text(g_settings.app_name).Text(" crash report\n");
  out.Text("signal: ").Text(SignalName(signal_number)).Text(" (").Number(static_cast<unsigned>(signal_number));
  out.Text(")\nfault address: ").Number(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
  out.Text("\nprocess: ").Number(static_cast<unsigned long long>(::getpid()));
  out.Text("\ntime: ").Number(static_cast<unsigned long long>(::time(nullptr)));
  out.Text("\nflags: ").Number(g_settings.flags).Text("\ndump type: ").Number(g_settings.dump_type, 16);
  if (g_settings.support_url[0] != '\0') out.Text("\nsupport: ").Text(g_settings.support_url);

  out.Text("\nbacktrace:\n");
  void* frames[kMaxFrames];
  // Frames beyond kMaxFrames are left out. The symbols go directly to the descriptor because
  // backtrace_symbols would allocate its result with malloc, which may be unusable after a crash.
  const int frame_count = ::backtrace(frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, frame_count, out.fd());

  if (g_settings.flags & kDetailedMode) {
    out.Text("memory map:\n");
    CopyMemoryMap(out);
  }
}

void OnFatalSignal(int signal_number, siginfo_t* info, void*) {
  // A fault while reporting ends the process at once (the handler was reset to the default on entry).
  if (g_reporting) ::raise(signal_number);
  g_reporting = 1;

  char path[kPathMax];
  const bool has_path =
      BuildReportPath(path, sizeof(path), static_cast<long long>(::time(nullptr)), static_cast<long long>(::getpid()));
  // Without a directory, with a path too long or when the open fails, fd is -1 and the whole
  // report goes to standard error instead.
  const int fd = has_path ? ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
  SignalSafeWriter report(fd >= 0 ? fd : STDERR_FILENO);
  WriteReport(report, signal_number, info);
  if (fd >= 0) {
    ::close(fd);
    SignalSafeWriter(STDERR_FILENO)
        .Text(g_settings.app_name)
        .Text(" crashed; report written to ")
        .Text(path)
        .Text("\n");
  }
  // Delivered with the default action once the handler returns: the process ends by this signal.
  ::raise(signal_number);
}

}  // namespace

void Install() {
  // A second call changes nothing, so handlers that other code has set since then are not
  // replaced.
  if (g_settings.installed) return;
  g_settings.installed = true;

  // The first backtrace loads the unwinder; done now, so the handler does not load a library.
  void* warm_up[1];
  ::backtrace(warm_up, 1);

  // A stack overflow leaves no room for a handler on the normal stack, so it runs on this one. The
  // setting belongs to the calling thread; on other threads the handler uses their own stack.
  stack_t alt_stack{};
  alt_stack.ss_sp = g_alt_stack;
  alt_stack.ss_size = sizeof(g_alt_stack);
  ::sigaltstack(&alt_stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = &OnFatalSignal;
  // SA_SIGINFO passes the fault address, SA_ONSTACK selects the alternate stack, and SA_RESETHAND
  // restores the default action on entry, so that the handler's closing raise ends the process
  // instead of entering it again.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const FatalSignal& fatal : kFatalSignals) ::sigaction(fatal.number, &action, nullptr);
}

void SetAppName(std::string_view name) { CopyText(g_settings.app_name, sizeof(g_settings.app_name), name); }

void SetFlags(uint32_t flags) { g_settings.flags = flags; }

void SetDumpType(uint32_t dump_type) { g_settings.dump_type = dump_type; }

// An empty text leaves the support line out of the report.
void SetSupportURL(std::string_view url) { CopyText(g_settings.support_url, sizeof(g_settings.support_url), url); }

void SetReportDirectory(std::string_view directory) {
  char path[kPathMax];
  // The capacity is one less than the buffer to keep room for the slash: at most 4094 bytes are
  // copied, and slash and terminator fill 4096. An empty directory gets no slash and stays empty,
  // which sends reports to standard error.
  CopyText(path, sizeof(path) - 1, directory);
  const size_t length = std::strlen(path);
  if (length > 0 && path[length - 1] != '/') std::strcat(path, "/");
  CopyText(g_settings.directory, sizeof(g_settings.directory), path);
}

}  // namespace qor::CrashReporter
