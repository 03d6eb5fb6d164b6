// The crash reporter of the platform: handlers for the fatal signals that write a short report with a
// backtrace into a folder (the player's write directory) and then let the signal end the process.
// The player installs it first thing; nothing else in the engine calls it.
#pragma once

#include <cstdint>
#include <string_view>

namespace qor::CrashReporter {

// Flag bit: the report also holds the process's memory map, so that addresses can be resolved later.
constexpr uint32_t kDetailedMode = 0x1;

// Catches SIGSEGV, SIGABRT, SIGFPE, SIGILL and SIGBUS on a stack of its own (a stack overflow still reports).
// The settings below may be given before or after; a second call changes nothing.
void Install();
void SetAppName(std::string_view name);
void SetFlags(uint32_t flags);
// Kept in the report for whoever reads it; no memory dump is written.
void SetDumpType(uint32_t dump_type);
void SetSupportURL(std::string_view url);
// Where reports go, as "crash_report_<unix time>_<process id>.txt"; until it is set, a report goes to
// standard error.
void SetReportDirectory(std::string_view directory);

}  // namespace qor::CrashReporter
