// FrameGuard: runs one frame of the window loop so that an allocation failing inside it ends that frame, not the
// player: one line says so and the next frame runs; frames that keep failing end the game. Used by MyApp::exec.
#pragma once

#include <functional>

namespace CoreApp {

class FrameGuard {
 public:
  // Frames in a row whose allocations failed before the game is ended.
  static constexpr int kFailuresToEnd = 3;

  // Runs the frame's work; false when the frames failed kFailuresToEnd times in a row, and the game should end.
  bool Run(long frame, const std::function<void()>& work);
  int FailuresInARow() const { return _failures_in_a_row; }

 private:
  int _failures_in_a_row = 0;
};

}  // namespace CoreApp
