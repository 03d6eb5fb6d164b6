// IdleProbe: whether anything in the running game is due before the next input, and when; asked by CoreMgr for the
// player's window loop, which sleeps through frames that would change nothing. It errs towards "due now".
#pragma once

#include <limits>

namespace qor {

class IdleProbe {
 public:
  // Nothing is due until input (or work another thread hands over) arrives.
  static constexpr double kNothingDue = std::numeric_limits<double>::infinity();

  // Milliseconds until the game has work due: 0 when frames must run now (something moves, reads, plays or
  // counts time frame by frame), kNothingDue when only input can start anything. `busy` (when given) names what
  // keeps the frames running.
  static double MsUntilWorkIsDue(const char** busy = nullptr);
};

}  // namespace qor
