// The player's entry point: builds the host in run mode 1 and runs its window loop.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>

#include "90.Utility/Platform/Process.h"
#include "90.Utility/Platform/SdlLibrary.h"
#include "SDL/App.h"
#include "SDL/ThreadStarts.h"

int main(int argc, char** argv) {
  // Every reader measures its file before it takes memory for it; should an allocation still fail where nothing
  // could answer it, or a thread not start, the player ends with one line instead of an abort.
  try {
    qor::Process::BoundAllocatorArenas();
    qor::Process::PinLocalTimeZone();
    // The window library is opened here rather than linked (SdlLibrary.h); without it nothing can be shown, and the
    // line saying why has been written.
    if (!qor::Sdl().loaded) return EXIT_FAILURE;
    const int32_t run_mode = NConstants::kPlayerRunMode;
    CoreApp::MyApp app(argc, argv, run_mode);
    qor::Process::KeepGLDriverLoaded();
    return app.exec();
  } catch (const std::bad_alloc&) {
    std::fputs("Corvane: out of memory, exiting application\n", stderr);
  } catch (const std::system_error&) {
    std::fprintf(stderr, "Corvane: %s\n", CoreApp::ThreadStarts::RefusedLine());
  }
  return EXIT_FAILURE;
}
