// The termination watch: a signal handler that only sets a flag and chains, and a watcher thread that runs only
// while a box is open.
#include "TermSignalWatch.h"

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <system_error>
#include <thread>

namespace CoreApp {
namespace {

std::atomic<bool> s_requested{false};
std::atomic<bool> s_answered{false};
std::atomic<bool> s_answer_awaited{false};
std::atomic<int> s_signal_awaited{0};
// The handlers found when the watch was installed, read by the signal handler (never changed while installed).
struct sigaction s_chained_term {};
struct sigaction s_chained_int {};

void Chain(const struct sigaction& previous, int signal_number, siginfo_t* info, void* context) {
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(signal_number, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
    previous.sa_handler(signal_number);
  } else if (previous.sa_handler == SIG_DFL) {
    // Nothing queues a quit: the signal ends the process, as it would without the watch.
    std::_Exit(128 + signal_number);
  }
}

void OnTermination(int signal_number, siginfo_t* info, void* context) {
  s_requested.store(true);
  if (!s_answer_awaited.exchange(true)) {
    s_signal_awaited.store(signal_number);
    alarm(TermSignalWatch::kAnswerSeconds);
  }
  Chain(signal_number == SIGINT ? s_chained_int : s_chained_term, signal_number, info, context);
}

// The request was not taken up: one line, then the signal's own end (only calls safe in a signal handler).
void OnAnswerTimeOut(int) {
  if (s_answered.load()) return;
  constexpr char kLine[] = "Corvane: a termination signal was not taken up in time (the player is stuck), exiting\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kLine, sizeof(kLine) - 1);
  const int signal_number = s_signal_awaited.load();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

// The process's own child processes, read from /proc.
std::set<pid_t> ChildProcesses() {
  std::set<pid_t> children;
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    const std::string path = "/proc/" + std::string(entry->d_name) + "/stat";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) continue;
    char buffer[512] = {};
    const size_t length = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, so the last ")" ends it.
    const char* close = nullptr;
    for (size_t i = 0; i < length; ++i)
      if (buffer[i] == ')') close = buffer + i;
    if (!close) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && parent == self)
      children.insert(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return children;
}

}  // namespace

TermSignalWatch::TermSignalWatch() {
  s_requested.store(false);
  s_answered.store(false);
  s_answer_awaited.store(false);
  struct sigaction on_alarm {};
  on_alarm.sa_handler = OnAnswerTimeOut;
  sigemptyset(&on_alarm.sa_mask);
  sigaction(SIGALRM, &on_alarm, &_previous_alarm);
  struct sigaction action {};
  action.sa_sigaction = OnTermination;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, nullptr, &_previous_term);
  sigaction(SIGINT, nullptr, &_previous_int);
  s_chained_term = _previous_term;
  s_chained_int = _previous_int;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

TermSignalWatch::~TermSignalWatch() {
  sigaction(SIGTERM, &_previous_term, nullptr);
  sigaction(SIGINT, &_previous_int, nullptr);
  if (s_answer_awaited.load()) alarm(0);
  sigaction(SIGALRM, &_previous_alarm, nullptr);
}

bool TermSignalWatch::Requested() { return s_requested.load(); }

void TermSignalWatch::MarkAnswered() {
  if (s_requested.load()) s_answered.store(true);
}

void RunBoxAnsweringTermination(const std::function<void()>& show_box) {
  const std::set<pid_t> before = ChildProcesses();
  std::atomic<bool> done{false};
  std::thread watcher;
  try {
    watcher = std::thread([&] {
      while (!done.load()) {
        if (s_requested.load()) {
          for (const pid_t child : ChildProcesses())
            if (!before.contains(child)) kill(child, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had (a process limit): the box is shown all the same; a signal meanwhile ends the player once
    // the time to take it up has passed.
  }
  show_box();
  done.store(true);
  if (watcher.joinable()) watcher.join();
}

}  // namespace CoreApp
