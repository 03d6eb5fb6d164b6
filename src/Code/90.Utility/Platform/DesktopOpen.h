// Handing an address or a file to the desktop's opener ("xdg-open"), started with an argument vector and
// never through a shell. The launcher can be replaced, so checks observe what would be started instead.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qor::DesktopOpen {

// Starts argv[0] (looked up on PATH) with the arguments and does not wait for it; true when it started.
using Launcher = std::function<bool(const std::vector<std::string>& argv)>;

// The real launcher: posix_spawnp, the child reaped in the background when it ends.
bool SpawnDetached(const std::vector<std::string>& argv);
// Installs the launcher Open uses; an empty one puts the real launcher back.
void SetLauncher(Launcher launcher);
// Starts the opener with the target (an address, or an absolute file path) as its one argument.
bool Open(const std::string& target_utf8);

}  // namespace qor::DesktopOpen
