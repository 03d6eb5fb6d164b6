// The window loop's guard around a frame: an allocation that fails in a frame drops that frame with one line and
// the loop goes on; frames that keep failing end the game; a frame that runs clears the count.
#include "SDL/FrameGuard.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "Utilities/ConsoleLog.h"

namespace {

TEST(FrameGuardTest, AFrameOutOfMemoryIsDroppedAndFramesThatKeepFailingEndTheGame) {
  corvane_test::ConsoleLog log;
  CoreApp::FrameGuard guard;
  int ran = 0;
  const auto fine = [&ran] { ++ran; };
  const auto starved = [] { throw std::bad_alloc(); };

  EXPECT_TRUE(guard.Run(1, starved));
  EXPECT_TRUE(log.Took("out of memory: frame 1 was dropped"));
  EXPECT_TRUE(guard.Run(2, fine));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(guard.FailuresInARow(), 0) << "a frame that ran clears the count";

  for (int frame = 3; frame < 3 + CoreApp::FrameGuard::kFailuresToEnd - 1; ++frame)
    EXPECT_TRUE(guard.Run(frame, starved)) << frame;
  log.Take();
  EXPECT_FALSE(guard.Run(9, starved)) << "the third failure in a row ends the game";
  const std::string logged = log.Take();
  EXPECT_NE(logged.find("out of memory: frame 9 was dropped, 3 in a row: the game ends"), std::string::npos) << logged;
}

}  // namespace
