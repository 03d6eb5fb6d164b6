// The player as the player checks start it: on a prepared game folder, one loop iteration per exec call, its
// standard error written to the folder's stderr.txt; and a play run in a child process of its own, since the
// player's start-up runs once per process. Used by the play-through and frame checks of the player.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace CoreApp {
class MyApp;
}

namespace corvane_test {

class PlayerRun {
 public:
  // Starts the player on the folder (its read and write directory).
  explicit PlayerRun(const std::filesystem::path& dir);
  // Ends the player, then gives standard error back.
  ~PlayerRun();
  PlayerRun(const PlayerRun&) = delete;
  PlayerRun& operator=(const PlayerRun&) = delete;

  CoreApp::MyApp& App() { return *_app; }

 private:
  int _stderr_copy = -1;
  std::unique_ptr<CoreApp::MyApp> _app;
};

// Runs the play in a child process; it passes when the child ends with 0, and the child's failures are shown.
void PlayInChild(const std::function<void()>& play);

}  // namespace corvane_test
