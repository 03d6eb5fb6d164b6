// The crash reporter: a deliberate fault in a child process leaves a report with the signal and a backtrace in
// the report folder, and the child still ends by that signal.
#include "90.Utility/Platform/CrashReporter.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct FaultCase {
  const char* name;
  int signal_number;
  const char* signal_text;
  void (*fault)();
};

// The faults are meant: the undefined behaviour checks of a sanitized build would stop the child before the signal
// the reporter is there for, so they are left out of these two.
__attribute__((no_sanitize("undefined"))) void WriteThroughNull() {
  volatile int* nowhere = nullptr;
  *nowhere = 42;
}

__attribute__((no_sanitize("undefined"))) void DivideByZero() {
  volatile int numerator = 7;
  volatile int zero = 0;
  volatile int result = numerator / zero;
  (void)result;
}

void Abort() { std::abort(); }

const FaultCase kFaults[] = {
    {"null write", SIGSEGV, "signal: SIGSEGV (11)", &WriteThroughNull},
    {"division by zero", SIGFPE, "signal: SIGFPE (8)", &DivideByZero},
    {"abort", SIGABRT, "signal: SIGABRT (6)", &Abort},
};

class CrashReporterTest : public testing::Test {
 protected:
  void SetUp() override {
    _dir = std::filesystem::temp_directory_path() / ("corvane_crash_" + std::to_string(::getpid()));
    std::filesystem::remove_all(_dir);
    std::filesystem::create_directories(_dir);
  }
  void TearDown() override { std::filesystem::remove_all(_dir); }

  // Runs the fault in a child with the reporter installed; returns the child's wait status.
  int RunFaultingChild(const FaultCase& fault) const {
    const pid_t child = ::fork();
    if (child == 0) {
      qor::CrashReporter::SetAppName("CorvaneCheck");
      qor::CrashReporter::SetFlags(qor::CrashReporter::kDetailedMode);
      qor::CrashReporter::SetDumpType(0x41);
      qor::CrashReporter::SetSupportURL("https://support.invalid/corvane");
      qor::CrashReporter::SetReportDirectory(_dir.string());
      qor::CrashReporter::Install();
      fault.fault();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  }

  std::vector<std::filesystem::path> Reports() const {
    std::vector<std::filesystem::path> reports;
    for (const auto& entry : std::filesystem::directory_iterator(_dir))
      if (entry.path().filename().string().rfind("crash_report_", 0) == 0) reports.push_back(entry.path());
    return reports;
  }

  std::filesystem::path _dir;
};

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST_F(CrashReporterTest, FaultWritesReportAndEndsBySignal) {
  for (const FaultCase& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    for (const auto& report : Reports()) std::filesystem::remove(report);

    const int status = RunFaultingChild(fault);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), fault.signal_number);

    const std::vector<std::filesystem::path> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = ReadAll(reports[0]);
    EXPECT_EQ(report.rfind("CorvaneCheck crash report\n", 0), 0u);
    EXPECT_NE(report.find(fault.signal_text), std::string::npos);
    EXPECT_NE(report.find("dump type: 0x41"), std::string::npos);
    EXPECT_NE(report.find("support: https://support.invalid/corvane"), std::string::npos);
    // At least one frame after the heading, then the memory map of the detailed mode.
    const size_t backtrace = report.find("backtrace:\n");
    const size_t memory_map = report.find("memory map:\n");
    ASSERT_NE(backtrace, std::string::npos);
    ASSERT_NE(memory_map, std::string::npos);
    EXPECT_GT(memory_map, backtrace + std::string("backtrace:\n").size() + 1);
  }
}

}  // namespace
