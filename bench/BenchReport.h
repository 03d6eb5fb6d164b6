// What a benchmark program prints so that a reader can reproduce its figures: the build that ran (build type,
// compiler, flags, commit), and the instructions a measured part ran where the processor's counter can be read.
#pragma once

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "BenchBuildInfo.h"

namespace corvane_bench {

inline void PrintBuild() {
  std::printf("build: %s, %s, flags \"%s\", commit %s\n", CORVANE_BENCH_BUILD_TYPE, CORVANE_BENCH_COMPILER,
              CORVANE_BENCH_CXX_FLAGS, CORVANE_BENCH_COMMIT);
}

// Counts the instructions the calling thread runs in user space between Start and Stop, through the kernel's
// perf_event_open counter. Where the processor's counter cannot be read (most virtual machines) Stop gives nothing
// and Error says why.
class InstructionCounter {
 public:
  InstructionCounter() {
    perf_event_attr attr{};
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof(attr);
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    _fd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    if (_fd < 0) _error = std::string("no instruction counter here, perf_event_open: ") + std::strerror(errno);
  }
  ~InstructionCounter() {
    if (_fd >= 0) close(_fd);
  }
  InstructionCounter(const InstructionCounter&) = delete;
  InstructionCounter& operator=(const InstructionCounter&) = delete;

  void Start() {
    if (_fd < 0) return;
    ioctl(_fd, PERF_EVENT_IOC_RESET, 0);
    ioctl(_fd, PERF_EVENT_IOC_ENABLE, 0);
  }
  // The count since Start.
  std::optional<uint64_t> Stop() {
    if (_fd < 0) return std::nullopt;
    ioctl(_fd, PERF_EVENT_IOC_DISABLE, 0);
    uint64_t count = 0;
    if (read(_fd, &count, sizeof(count)) != static_cast<ssize_t>(sizeof(count))) return std::nullopt;
    return count;
  }
  const std::string& Error() const { return _error; }

 private:
  int _fd = -1;
  std::string _error;
};

}  // namespace corvane_bench
