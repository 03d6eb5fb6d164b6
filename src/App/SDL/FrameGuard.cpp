// FrameGuard: the frame that ran out of memory is dropped with one line in debug.txt.
#include "SDL/FrameGuard.h"

#include <fmt/format.h>

#include <new>

#include "88.Managers/LogMgr/LogMgr.h"

namespace CoreApp {

bool FrameGuard::Run(long frame, const std::function<void()>& work) {
  try {
    work();
    _failures_in_a_row = 0;
    return true;
  } catch (const std::bad_alloc&) {
    ++_failures_in_a_row;
  }
  const bool ends = _failures_in_a_row >= kFailuresToEnd;
  // Writing the line may need memory too; the frame is dropped whether or not it can be said.
  try {
    LogOrConsole(kLogError,
                 fmt::format("out of memory: frame {} was dropped{}", frame,
                             ends ? fmt::format(", {} in a row: the game ends", _failures_in_a_row) : std::string()));
  } catch (const std::bad_alloc&) {
  }
  return !ends;
}

}  // namespace CoreApp
