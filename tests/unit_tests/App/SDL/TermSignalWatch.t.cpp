// A termination signal that arrives while a message box is open closes the box, so the player can go on to close;
// the signal still reaches the handler installed before the watch (SDL's, which queues the quit).
#include "SDL/TermSignalWatch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

std::atomic<int> s_chained_calls{0};
void CountingHandler(int) { s_chained_calls.fetch_add(1); }

// Stands in for SDL's box: a child process shows it, the caller waits for the child, retrying when a signal
// interrupts the wait.
void BoxInChildProcess() {
  const pid_t child = fork();
  if (child == 0) {
    for (;;) pause();
  }
  int status = 0;
  while (waitpid(child, &status, 0) == -1 && errno == EINTR) {
  }
}

TEST(TermSignalWatchTest, TerminationClosesAnOpenBoxAndReachesThePreviousHandler) {
  struct sigaction counting {};
  counting.sa_handler = CountingHandler;
  sigemptyset(&counting.sa_mask);
  struct sigaction before {};
  sigaction(SIGTERM, &counting, &before);
  s_chained_calls = 0;
  {
    CoreApp::TermSignalWatch watch;
    EXPECT_FALSE(CoreApp::TermSignalWatch::Requested());
    std::thread sender([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(getpid(), SIGTERM);
    });
    const auto start = std::chrono::steady_clock::now();
    CoreApp::RunBoxAnsweringTermination(BoxInChildProcess);
    const auto took = std::chrono::steady_clock::now() - start;
    sender.join();
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(CoreApp::TermSignalWatch::Requested());
    EXPECT_EQ(s_chained_calls.load(), 1);

    // Once asked to end, a box opened later (say, by an error while closing) does not hold the player either.
    CoreApp::RunBoxAnsweringTermination(BoxInChildProcess);
  }
  struct sigaction restored {};
  sigaction(SIGTERM, nullptr, &restored);
  EXPECT_EQ(restored.sa_handler, &CountingHandler) << "the watch puts the handler it found back";
  sigaction(SIGTERM, &before, nullptr);
}

// A box the player closes returns as before, and no signal is made up.
TEST(TermSignalWatchTest, BoxClosedByThePlayerReturnsWithoutARequest) {
  struct sigaction counting {};
  counting.sa_handler = CountingHandler;
  sigemptyset(&counting.sa_mask);
  struct sigaction before {};
  sigaction(SIGTERM, &counting, &before);
  {
    CoreApp::TermSignalWatch watch;
    bool shown = false;
    CoreApp::RunBoxAnsweringTermination([&] { shown = true; });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(CoreApp::TermSignalWatch::Requested());
  }
  sigaction(SIGTERM, &before, nullptr);
}

}  // namespace
