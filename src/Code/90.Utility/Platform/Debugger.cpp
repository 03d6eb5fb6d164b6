// Linux stand-ins for the debugger-present test, debugger output and break.
#include "90.Utility/Platform/Debugger.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

namespace qor::Debugger {
namespace {
std::atomic<bool> g_mirror{false};
std::mutex g_output_mutex;
}  // namespace

bool IsAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
  }
  return false;
}

void SetMirrorToStderr(bool on) { g_mirror = on; }

void Output(std::string_view text) {
  // Asked once: reading /proc for every log line would cost more than the line itself.
  static const bool attached_at_start = IsAttached();
  if (!g_mirror && !attached_at_start) return;
  std::lock_guard lock(g_output_mutex);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void BreakIfAttached() {
  if (!IsAttached()) return;
  // A debugger stops at the trap whatever the program does with it. A tracer that is no debugger (strace, a memory
  // sampler) hands the trap on, and by default it would end the program: ignored, it ends nothing.
  static std::once_flag ignore_trap;
  std::call_once(ignore_trap, [] { std::signal(SIGTRAP, SIG_IGN); });
  std::raise(SIGTRAP);
}

}  // namespace qor::Debugger
