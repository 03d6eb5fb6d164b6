// While a message box is open the window loop stands still: SDL shows the box from a child process and waits for
// it, so a termination signal (SIGTERM, SIGINT) would wait until the player closes the box. The watch notes the
// signal, passes it on to the handler installed before it (SDL's, which queues the quit), and closes the boxes
// that are open meanwhile, so that the loop goes on and the player closes as it does without a box. Should the loop
// not take the request up in time, the process ends by the signal, as it would without a handler.
#pragma once

#include <csignal>
#include <functional>

namespace CoreApp {

class TermSignalWatch {
 public:
  // Installs the handler for SIGTERM and SIGINT; the destructor puts the handlers found here back.
  TermSignalWatch();
  ~TermSignalWatch();
  TermSignalWatch(const TermSignalWatch&) = delete;
  TermSignalWatch& operator=(const TermSignalWatch&) = delete;

  // True once a termination signal arrived since the last watch was installed.
  static bool Requested();
  // The player took the request up (its window loop saw the quit). A request that nothing takes up within
  // kAnswerSeconds (the player stuck in a library while it starts or in a frame) ends the process with one line.
  static void MarkAnswered();
  static constexpr unsigned kAnswerSeconds = 5;

 private:
  struct sigaction _previous_term {};
  struct sigaction _previous_int {};
  struct sigaction _previous_alarm {};
};

// Runs `show_box`, which blocks until its box closes. When a termination signal arrives before or while it runs,
// the box processes started since the call are killed (a box holds nothing to keep), so that `show_box` returns.
void RunBoxAnsweringTermination(const std::function<void()>& show_box);

}  // namespace CoreApp
