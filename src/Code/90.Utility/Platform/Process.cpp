// Process-wide set-up run at the start of main.
#include "90.Utility/Platform/Process.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <ctime>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

namespace qor::Process {

void BoundAllocatorArenas() {
  // The main thread's arena and three more: the engine's own work is on the main thread, its few workers and the
  // libraries' threads share the rest.
  constexpr int kArenas = 4;
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) mallopt(M_ARENA_MAX, kArenas);
}

bool AddressSpaceAvailable(uint64_t bytes) {
  if (bytes == 0) return true;
  void* reserved = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return false;
  munmap(reserved, bytes);
  return true;
}

uint64_t DefaultThreadStackBytes() {
  // glibc takes the stack limit as the size of a new thread's stack, 2 MiB when there is none.
  constexpr uint64_t kWithoutLimit = uint64_t{2} << 20;
  rlimit stack{};
  if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY) return kWithoutLimit;
  return static_cast<uint64_t>(stack.rlim_cur);
}

void PinLocalTimeZone() {
  // Without TZ, glibc checks /etc/localtime on every local-time conversion; naming it is the same zone.
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  tzset();
}

void RunAsBackgroundThread() {
  // A batch thread is scheduled as any other but never preempts the running one when it wakes.
  sched_param param{};
  param.sched_priority = 0;
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
}

void KeepGLDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (path.find("/dri/") != std::string::npos && path.ends_with("_dri.so"))
          static_cast<std::vector<std::string>*>(found)->push_back(path);
        return 0;
      },
      &drivers);
  for (const std::string& driver : drivers) dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace qor::Process
