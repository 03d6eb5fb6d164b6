// Process-wide set-up run at the start of main.
#include "90.Utility/Platform/Process.h"

#include <cstdlib>
#include <ctime>

namespace qor::Process {

void PinLocalTimeZone() {
  // Without TZ, glibc checks /etc/localtime on every local-time conversion; naming it is the same zone.
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  tzset();
}

}  // namespace qor::Process
