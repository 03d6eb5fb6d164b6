// The player's entry point: builds the host in run mode 1 and runs its window loop.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "90.Utility/Platform/Process.h"
#include "SDL/App.h"

int main(int argc, char** argv) {
  // Every reader measures its file before it takes memory for it; should an allocation still fail where nothing
  // could answer it, the player ends with one line instead of an abort.
  try {
    qor::Process::PinLocalTimeZone();
    const int32_t run_mode = NConstants::kPlayerRunMode;
    CoreApp::MyApp app(argc, argv, run_mode);
    qor::Process::KeepGLDriverLoaded();
    return app.exec();
  } catch (const std::bad_alloc&) {
    std::fputs("Corvane: out of memory, exiting application\n", stderr);
  }
  return EXIT_FAILURE;
}
