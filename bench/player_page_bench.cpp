// Benchmark of a text page in the player: runs the player itself (the CorvaneApp in each game folder) on the games
// bench/games/make_game.sh makes for "page" and "no_page" (a page of letters over the whole window beside a sprite
// that moves all the time, and the same game without the page), lets each settle and reads the frame rate the player
// shows in its window's title ("fps render: N", the frames of the last second) once a second, with xdotool; then
// ends it. Several game folders (each with its own player) run in turn, round after round (every other round the
// other way round), so that players compared meet the same load. Prints each run's median frame rate, and per folder
// the median over the rounds, with its share of the last folder's (the game without the page, say).
// Needs an X display (xvfb-run -a -s '-screen 0 1920x1080x24') and xdotool.
// Usage: player_page_bench ROUNDS SECONDS GAME_FOLDER [GAME_FOLDER...]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kSettleSeconds = 4.0;
constexpr const char* kRateMark = "fps render: ";

void SleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
  pclose(pipe);
  return text;
}

// The render frame rate in the title of the player's window, when it shows one.
std::optional<double> TitleRate(pid_t pid) {
  const std::string title =
      Output("xdotool search --pid " + std::to_string(pid) + " --name 'fps render' getwindowname %@ 2>/dev/null");
  const size_t mark = title.find(kRateMark);
  if (mark == std::string::npos) return std::nullopt;
  return std::atof(title.c_str() + mark + std::char_traits<char>::length(kRateMark));
}

void End(pid_t child) {
  int status = 0;
  kill(child, SIGTERM);
  for (int i = 0; i < 50 && waitpid(child, &status, WNOHANG) == 0; ++i) SleepSeconds(0.1);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
}

// One run: the median of the frame rates read once a second, or nothing when none could be read.
std::optional<double> RunOnce(const std::string& game, double seconds) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(game.c_str()) != 0) _exit(126);
    // The player's own lines are not what is measured.
    if (!freopen("/dev/null", "w", stdout) || !freopen("bench_stderr.txt", "w", stderr)) _exit(126);
    execl("./CorvaneApp", "./CorvaneApp", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) return std::nullopt;
  SleepSeconds(kSettleSeconds);
  std::vector<double> rates;
  for (double waited = 0; waited < seconds; waited += 1.0) {
    if (const std::optional<double> rate = TitleRate(child)) rates.push_back(*rate);
    SleepSeconds(1.0);
  }
  int status = 0;
  const bool still_running = waitpid(child, &status, WNOHANG) == 0;
  End(child);
  if (!still_running || rates.empty()) {
    std::fprintf(stderr, "no frame rate read from the player in %s (see its bench_stderr.txt)\n", game.c_str());
    return std::nullopt;
  }
  return Median(rates);
}

double LoadAverage() {
  std::ifstream file("/proc/loadavg");
  double load = 0;
  file >> load;
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s ROUNDS SECONDS GAME_FOLDER [GAME_FOLDER...] (made by bench/games/make_game.sh page|no_page "
                 "DIR PLAYER)\n",
                 argv[0]);
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[1]));
  const double seconds = std::max(1.0, std::atof(argv[2]));
  std::vector<std::string> games(argv + 3, argv + argc);
  for (const std::string& game : games)
    if (access((game + "/CorvaneApp").c_str(), X_OK) != 0) {
      std::fprintf(stderr, "no player at %s/CorvaneApp\n", game.c_str());
      return 2;
    }
  std::vector<std::vector<double>> rates(games.size());
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < games.size(); ++k) {
      const size_t g = round % 2 ? games.size() - 1 - k : k;
      const double load = LoadAverage();
      const std::optional<double> rate = RunOnce(games[g], seconds);
      if (!rate) return 1;
      rates[g].push_back(*rate);
      std::printf("round %d  %s: %.0f frames/s (load %.1f)\n", round + 1, games[g].c_str(), *rate, load);
      std::fflush(stdout);
    }
  }
  const double last = Median(rates.back());
  for (size_t g = 0; g < games.size(); ++g) {
    const double rate = Median(rates[g]);
    std::printf("%s: median %.0f frames/s over %d rounds, %.2f of the last folder's\n", games[g].c_str(), rate, rounds,
                last > 0 ? rate / last : 0.0);
  }
  return 0;
}
