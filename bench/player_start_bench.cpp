// Benchmark of the player's start: starts the player of each game folder (its CorvaneApp) as a whole process, in
// turn (A B A B ...), so that two players (say an older build and a newer one) meet the same load, and times each
// run from the start to the exit, with the CPU time of all its threads and its peak memory. A game made by
// bench/games/make_game.sh minimal ends on its first line, so its run is the start, the first frame and the close;
// CORVANE_MAX_FRAMES=1 in the environment ends any other game after its first frame. Prints min, median and max.
// Usage: player_start_bench RUNS GAME_FOLDER [GAME_FOLDER ...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Run {
  double wall_ms = 0;
  double cpu_ms = 0;
  double peak_mb = 0;
  bool ok = false;
};

Run StartAndWait(const std::string& game) {
  const std::string player = game + "/CorvaneApp";
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(game.c_str()) != 0) _exit(126);
    // The player's own lines are not what is measured.
    if (!freopen("/dev/null", "w", stdout) || !freopen("bench_stderr.txt", "w", stderr)) _exit(126);
    execl(player.c_str(), player.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Run run;
  if (child < 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  run.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void PrintSpread(const char* what, std::vector<double> values, const char* unit) {
  std::sort(values.begin(), values.end());
  std::printf("  %-5s min %8.1f  median %8.1f  max %8.1f %s\n", what, values.front(), values[values.size() / 2],
              values.back(), unit);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS GAME_FOLDER [GAME_FOLDER ...] (made by bench/games/make_game.sh)\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  // Each run changes into its game folder before it starts the player there, so the folders are made absolute.
  std::vector<std::string> games;
  for (int i = 2; i < argc; ++i) games.push_back(std::filesystem::absolute(argv[i]).lexically_normal().string());
  for (const std::string& game : games) {
    if (access((game + "/CorvaneApp").c_str(), X_OK) != 0) {
      std::fprintf(stderr, "no player at %s/CorvaneApp\n", game.c_str());
      return 2;
    }
    StartAndWait(game);  // a warm-up run, not counted: the files are then in the page cache for every player
  }
  std::vector<std::vector<Run>> results(games.size());
  for (int i = 0; i < runs; ++i)
    for (size_t g = 0; g < games.size(); ++g) results[g].push_back(StartAndWait(games[g]));
  const char* frames = std::getenv("CORVANE_MAX_FRAMES");
  std::printf("%d runs each, in turn%s\n", runs, frames ? ", CORVANE_MAX_FRAMES set" : "");
  int status = 0;
  for (size_t g = 0; g < games.size(); ++g) {
    std::vector<double> wall, cpu, peak;
    int failed = 0;
    for (const Run& run : results[g]) {
      if (!run.ok) ++failed;
      wall.push_back(run.wall_ms);
      cpu.push_back(run.cpu_ms);
      peak.push_back(run.peak_mb);
    }
    std::printf("%s%s\n", games[g].c_str(), failed ? " (some runs failed: see bench_stderr.txt there)" : "");
    PrintSpread("wall", wall, "ms");
    PrintSpread("cpu", cpu, "ms");
    PrintSpread("peak", peak, "MiB");
    if (failed) status = 1;
  }
  return status;
}
