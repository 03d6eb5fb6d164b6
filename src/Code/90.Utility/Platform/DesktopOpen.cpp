// The desktop opener: posix_spawnp with an argument vector; a detached thread waits for the child, so no
// finished opener is left behind as a zombie.
#include "90.Utility/Platform/DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>

extern char** environ;

namespace qor::DesktopOpen {

namespace {

constexpr const char* kOpener = "xdg-open";

struct LauncherHolder {
  std::mutex mutex;
  Launcher launcher;
};

LauncherHolder& Holder() {
  static LauncherHolder holder;
  return holder;
}

}  // namespace

bool SpawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<std::string> texts = argv;
  std::vector<char*> args;
  args.reserve(texts.size() + 1);
  for (std::string& text : texts) args.push_back(text.data());
  args.push_back(nullptr);

  pid_t child = 0;
  if (posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  std::thread([child] {
    int status = 0;
    ::waitpid(child, &status, 0);
  }).detach();
  return true;
}

void SetLauncher(Launcher launcher) {
  std::lock_guard lock(Holder().mutex);
  Holder().launcher = std::move(launcher);
}

bool Open(const std::string& target_utf8) {
  Launcher launcher;
  {
    std::lock_guard lock(Holder().mutex);
    launcher = Holder().launcher;
  }
  const std::vector<std::string> argv{kOpener, target_utf8};
  return launcher ? launcher(argv) : SpawnDetached(argv);
}

}  // namespace qor::DesktopOpen
