// Process-wide set-up run at the start of main.
#include "90.Utility/Platform/Process.h"

#include <pthread.h>
#include <sched.h>

#include <cstdlib>
#include <ctime>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

namespace qor::Process {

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
