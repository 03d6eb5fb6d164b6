// Benchmark of the idle player: starts the player itself (the CorvaneApp in the game folder) on a game that waits
// for a click, lets it settle for 5 s and reads the process's CPU time and its threads' wake-ups over the next 10 s
// from /proc; then ends it. Whatever video driver the environment names is used (xvfb-run for a real X window,
// SDL_VIDEODRIVER=offscreen without one).
// Usage: player_idle_bench GAME_FOLDER [SECONDS]   (folder made by bench/games/make_game.sh idle DIR PLAYER)
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr double kSettleSeconds = 5.0;

struct ProcessTimes {
  double cpu_seconds = 0;  // user + system of every thread
  long long switches = 0;  // voluntary and involuntary context switches of every thread
};

// utime and stime are fields 14 and 15 of /proc/PID/stat, after the parenthesised name.
double CpuSecondsOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long user = 0;
  unsigned long long system = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) user = std::stoull(field);
    if (index == 15) {
      system = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long long SwitchesOf(pid_t pid) {
  long long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream status(tasks + "/" + entry->d_name + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::atoll(line.substr(line.find(':') + 1).c_str());
    }
  }
  closedir(dir);
  return total;
}

ProcessTimes Read(pid_t pid) { return {CpuSecondsOf(pid), SwitchesOf(pid)}; }

void SleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s GAME_FOLDER [SECONDS] (made by bench/games/make_game.sh idle DIR PLAYER)\n",
                 argv[0]);
    return 2;
  }
  const std::string game = argv[1];
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  const std::string player = game + "/CorvaneApp";
  if (access(player.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "no player at %s\n", player.c_str());
    return 2;
  }

  const pid_t child = fork();
  if (child == 0) {
    // The player's own lines are not what is measured.
    if (!freopen("/dev/null", "w", stdout) || !freopen((game + "/bench_stderr.txt").c_str(), "w", stderr)) _exit(126);
    execl(player.c_str(), player.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) return 1;

  SleepSeconds(kSettleSeconds);
  const ProcessTimes before = Read(child);
  const auto start = std::chrono::steady_clock::now();
  SleepSeconds(seconds);
  const ProcessTimes after = Read(child);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int status = 0;
  const bool still_running = waitpid(child, &status, WNOHANG) == 0;
  kill(child, SIGTERM);
  for (int i = 0; i < 50 && waitpid(child, &status, WNOHANG) == 0; ++i) SleepSeconds(0.1);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  if (!still_running || before.cpu_seconds < 0 || after.cpu_seconds < 0) {
    std::fprintf(stderr, "the player ended before the measurement did (see %s/bench_stderr.txt)\n", game.c_str());
    return 1;
  }

  const char* driver = std::getenv("SDL_VIDEODRIVER");
  std::printf("player: %s\n", player.c_str());
  const double cpu = after.cpu_seconds - before.cpu_seconds;
  std::printf(
      "idle player (video driver %s), %.1f s from %.0f s after start: %.3f s of CPU = %.2f%% of a core, "
      "%.0f context switches a second (all threads)\n",
      driver && *driver ? driver : "default", wall, kSettleSeconds, cpu, cpu * 100.0 / wall,
      static_cast<double>(after.switches - before.switches) / wall);
  return 0;
}
