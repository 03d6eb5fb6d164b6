// The player's entry point: builds the host in run mode 1 and runs its window loop.
#include "90.Utility/Platform/Process.h"
#include "SDL/App.h"

int main(int argc, char** argv) {
  qor::Process::PinLocalTimeZone();
  const int32_t run_mode = NConstants::kPlayerRunMode;
  CoreApp::MyApp app(argc, argv, run_mode);
  qor::Process::KeepGLDriverLoaded();
  return app.exec();
}
