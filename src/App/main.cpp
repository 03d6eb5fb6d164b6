// The player's entry point: builds the host in run mode 1 and runs its window loop.
#include "90.Utility/Platform/Process.h"
#include "SDL/App.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace {

// Sanitized builds only: the GL driver stays loaded until the process ends. It keeps a few blocks of its own from
// the first draw, which it no longer points to once it is unloaded at shutdown; the leak check runs after that and
// would report them with nothing to name the driver by. Kept loaded, its data still holds them.
void KeepGLDriverLoaded() {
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
}

}  // namespace
#endif

int main(int argc, char** argv) {
  qor::Process::PinLocalTimeZone();
  const int32_t run_mode = NConstants::kPlayerRunMode;
  CoreApp::MyApp app(argc, argv, run_mode);
#if defined(__SANITIZE_ADDRESS__)
  KeepGLDriverLoaded();
#endif
  return app.exec();
}
