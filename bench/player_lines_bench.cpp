// Benchmark of script lines in the player: runs the player itself (the CorvaneApp in each game folder) on the game
// bench/games/make_game.sh makes for "lines" (200,000 lines `var x = x + 1` between the log lines "lines: start" and
// "lines: done N") and times the lines from marker to marker, as the markers reach the player's log file. Several game
// folders (each with its own player) run in turn, round after round (every other round the other way round), so that
// players compared meet the same load.
// Per run: lines per second marker to marker, the player's own read times per turn (its "[Parser::ReadScript]
// duration" log lines between the markers: median, fastest, slowest and how many took more than 1.5 times the
// median), the main thread's time on the processor and waiting for it between the markers (from its schedstat), the
// machine's stolen time meanwhile (a virtual machine's processors taken by its host), the process's CPU time and
// the load average when the run began.
// Usage: player_lines_bench ROUNDS GAME_FOLDER [GAME_FOLDER...]
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kStartMarker = "lines: start\n";
constexpr const char* kDoneMarker = "lines: done ";
constexpr const char* kTurnLine = "[Parser::ReadScript] duration:";
constexpr int kTimeoutMs = 60000;

struct Run {
  bool ok = false;
  double marker_seconds = 0;
  long long lines = 0;  // the count the game logs with its end marker
  std::vector<double> turn_ms;
  double cpu_seconds = 0;
  double load = 0;
  double on_cpu_ms = 0;   // the main thread between the markers
  double waiting_ms = 0;  // the main thread ready to run but not running
  double stolen_ms = 0;   // the whole machine's stolen time, all processors
};

// The main thread's time on the processor and waiting for it, in nanoseconds.
struct SchedTimes {
  double on_cpu = 0;
  double waiting = 0;
};

SchedTimes SchedOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
  SchedTimes times;
  file >> times.on_cpu >> times.waiting;
  return times;
}

// The "steal" column of the processors' total in /proc/stat, in milliseconds.
double StolenMs() {
  std::ifstream file("/proc/stat");
  std::string cpu;
  double fields[8] = {};
  file >> cpu;
  for (double& field : fields) file >> field;
  return fields[7] * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double LoadAverage() {
  std::ifstream file("/proc/loadavg");
  double one_minute = 0;
  file >> one_minute;
  return one_minute;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The read times of the turns logged between the markers in `log`.
std::vector<double> TurnTimes(const std::string& log, size_t from, size_t to) {
  std::vector<double> times;
  const size_t length = std::char_traits<char>::length(kTurnLine);
  for (size_t at = log.find(kTurnLine, from); at != std::string::npos && at < to; at = log.find(kTurnLine, at + 1))
    times.push_back(std::atof(log.c_str() + at + length));
  return times;
}

// Appends what the file holds past `log`'s length.
void ReadOn(const std::string& path, std::string& log) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return;
  file.seekg(static_cast<std::streamoff>(log.size()));
  log.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void EndChild(pid_t child, int& status) {
  if (waitpid(child, &status, WNOHANG) != 0) return;
  kill(child, SIGTERM);
  waitpid(child, &status, 0);
}

Run RunOnce(const std::string& game) {
  Run run;
  const std::string log_path = game + "/debug.txt";
  unlink(log_path.c_str());
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, game.c_str(), IN_MODIFY | IN_CREATE) < 0) return run;
  run.load = LoadAverage();

  const std::string player = game + "/CorvaneApp";
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    if (!freopen("/dev/null", "w", stdout) || !freopen((game + "/bench_stderr.txt").c_str(), "w", stderr)) _exit(126);
    execl(player.c_str(), player.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) return run;

  std::string log;
  std::optional<Clock::time_point> started, done;
  size_t start_at = 0, done_at = 0;
  SchedTimes sched_start, sched_done;
  double stolen_start = 0, stolen_done = 0;
  const Clock::time_point give_up = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (!done && Clock::now() < give_up) {
    pollfd wait_for{watch, POLLIN, 0};
    if (poll(&wait_for, 1, 100) > 0) {
      char events[4096];
      if (read(watch, events, sizeof events) < 0) break;
    }
    const Clock::time_point seen = Clock::now();
    ReadOn(log_path, log);
    if (!started && (start_at = log.find(kStartMarker)) != std::string::npos) {
      started = seen;
      sched_start = SchedOf(child);
      stolen_start = StolenMs();
    }
    if (started && (done_at = log.find(kDoneMarker, start_at)) != std::string::npos &&
        log.find('\n', done_at) != std::string::npos) {
      done = seen;
      sched_done = SchedOf(child);
      stolen_done = StolenMs();
    }
    if (!done && waitpid(child, nullptr, WNOHANG) == child) {
      ReadOn(log_path, log);
      break;
    }
  }
  int status = 0;
  // The player ends the game by itself after the end marker.
  while (done && waitpid(child, &status, WNOHANG) == 0 && Clock::now() < give_up) usleep(10000);
  EndChild(child, status);
  close(watch);
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  static double cpu_before = 0;
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.cpu_seconds = cpu - cpu_before;
  cpu_before = cpu;
  if (!started || !done) return run;
  run.ok = true;
  run.marker_seconds = std::chrono::duration<double>(*done - *started).count();
  run.lines = std::atoll(log.c_str() + done_at + std::char_traits<char>::length(kDoneMarker));
  run.turn_ms = TurnTimes(log, start_at, done_at);
  run.on_cpu_ms = (sched_done.on_cpu - sched_start.on_cpu) / 1e6;
  run.waiting_ms = (sched_done.waiting - sched_start.waiting) / 1e6;
  run.stolen_ms = stolen_done - stolen_start;
  return run;
}

void Print(const std::string& game, const Run& run) {
  if (!run.ok) {
    std::printf("  %-28s FAILED (no markers; see %s/bench_stderr.txt and debug.txt)\n", game.c_str(), game.c_str());
    return;
  }
  const double median = Median(run.turn_ms);
  const auto slow = std::count_if(run.turn_ms.begin(), run.turn_ms.end(), [&](double ms) { return ms > 1.5 * median; });
  const auto [fastest, slowest] = std::minmax_element(run.turn_ms.begin(), run.turn_ms.end());
  std::printf(
      "  %-28s %.3f M lines/s marker to marker (%lld lines, %.1f ms); turns %zu: median %.3f ms (%.3f-%.3f), %ld "
      "over 1.5x the median; main thread %.1f ms on the processor, %.1f ms waiting for it; stolen %.0f ms (all "
      "processors); CPU %.3f s; load %.2f\n",
      game.c_str(), static_cast<double>(run.lines) / run.marker_seconds / 1e6, run.lines, run.marker_seconds * 1e3,
      run.turn_ms.size(), median, run.turn_ms.empty() ? 0 : *fastest, run.turn_ms.empty() ? 0 : *slowest,
      static_cast<long>(slow), run.on_cpu_ms, run.waiting_ms, run.stolen_ms, run.cpu_seconds, run.load);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ROUNDS GAME_FOLDER [GAME_FOLDER...] (made by make_game.sh lines DIR PLAYER)\n",
                 argv[0]);
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[1]));
  const std::vector<std::string> games(argv + 2, argv + argc);
  for (const std::string& game : games) {
    if (access((game + "/CorvaneApp").c_str(), X_OK) != 0) {
      std::fprintf(stderr, "no player at %s/CorvaneApp\n", game.c_str());
      return 2;
    }
  }
  std::vector<std::vector<double>> rates(games.size());
  for (int round = 0; round < rounds; ++round) {
    std::printf("round %d\n", round + 1);
    // Every other round runs the players the other way round, so no player always follows the same one.
    for (size_t turn = 0; turn < games.size(); ++turn) {
      const size_t i = round % 2 == 0 ? turn : games.size() - 1 - turn;
      const Run run = RunOnce(games[i]);
      Print(games[i], run);
      if (run.ok) rates[i].push_back(static_cast<double>(run.lines) / run.marker_seconds / 1e6);
      std::fflush(stdout);
    }
  }
  std::printf("marker to marker, M lines/s:\n");
  for (size_t i = 0; i < games.size(); ++i) {
    std::vector<double> sorted = rates[i];
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) continue;
    std::printf("  %-28s median %.3f (%.3f-%.3f, %zu runs)\n", games[i].c_str(), Median(sorted), sorted.front(),
                sorted.back(), sorted.size());
  }
  return 0;
}
