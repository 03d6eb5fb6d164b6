// Games that try to make the player hold more than its totals, played in the player while a side script and a state
// loop count on: each game's line is refused with one line in debug.txt, the game reads on past it, no frame takes a
// second, and what the total counts stays within it. The totals are set small in each game's settings, so that a
// check takes little memory; CORVANE_TOTALS_FULL_SIZE=1 plays the same games at the default totals and sizes, for
// measuring the player's peak memory (under /usr/bin/time -v) against them. Each game runs in a child process of its
// own (the player's start-up runs once per process).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"
#include "Utilities/SourceTree.h"
#include "Utilities/TestData/CheckAudio.h"
#include "Utilities/WaitScale.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;
using Kind = qor::DecodeBudget::Kind;
using Clock = std::chrono::steady_clock;

// The player's memory in use now and at its peak.
uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0;
  uint64_t resident = 0;
  statm >> size >> resident;
  return resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}
uint64_t PeakResidentBytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}
// What the player grows by besides what a total counts (its scripts' lines, the log, the frame's buffers).
constexpr uint64_t kOwnGrowth = uint64_t{24} << 20;

bool FullSize() {
  const char* full = std::getenv("CORVANE_TOTALS_FULL_SIZE");
  return full != nullptr && std::string(full) == "1";
}

// One hostile game: its files, the lines that try to pass a total, the settings that make the total small for the
// check, and what the one refusal line says.
struct Game {
  const char* name;
  // Puts the game's media into the folder (may be empty).
  std::function<void(const fs::path& dir)> files;
  // The lines of the attack; `{N}` is the count (small for the check, the item's own at full size).
  std::string lines;
  long check_count;
  long full_count;
  // Settings attributes for the check, such as `sysMaxObjectsMB="2"`.
  std::string check_settings;
  // The total that is to hold, and a text the refusal line holds.
  Kind total;
  std::string refusal;
  // Whether the game's lines are refused with one line in all; otherwise each line refused says so (a sound).
  bool said_once = true;
  // What the player may grow by: by default the total and kOwnGrowth beside it.
  std::optional<uint64_t> growth_limit = std::nullopt;
};

std::string WithCount(std::string lines, long count) {
  const std::string mark = "{N}";
  for (size_t at = lines.find(mark); at != std::string::npos; at = lines.find(mark, at))
    lines.replace(at, mark.size(), std::to_string(count));
  return lines;
}

void WriteGame(const fs::path& dir, const Game& game) {
  PlayDriver::WriteGameWithSampleSettings(dir);
  PlayDriver::WritePicture(dir, "dot.png", 8, 8, [](int) { return std::array<uint8_t, 4>{0, 200, 255, 255}; });
  if (game.files) game.files(dir);
  if (!FullSize() && !game.check_settings.empty()) {
    std::ifstream in(dir / "settings.xml");
    std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = settings.find("<Settings ");
    settings.insert(at + 10, game.check_settings + " ");
    std::ofstream(dir / "settings.xml", std::ios::binary) << settings;
  }
  const fs::path scripts = dir / "Data" / "Scripts";
  std::ofstream(scripts / "main.txt", std::ios::binary)
      << "datavar side_n = 0\n"
         "datavar loop_n = 0\n"
         "cg walker dot.png 0 0 5\n"
         "stateLoop walker states.txt st_ run\n"
         "parallel_script side.txt\n"
         "wait 100\n"
      << WithCount(game.lines, FullSize() ? game.full_count : game.check_count)
      << "datavar attack_over = 1\n"
         "SystemLog \"the game reads on\"\n"
         "wait 1000000\n";
  std::ofstream(scripts / "side.txt", std::ios::binary) << "bookmark tick\ndatavar side_n += 1\nwait 10\njump tick\n";
  std::ofstream(scripts / "states.txt", std::ios::binary) << "bookmark st_run\ndatavar loop_n += 1\nwait 10\n";
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Plays the game until its attack is over and the side script and the state loop have counted on after it.
void Play(const Game& game) {
  const fs::path dir = PlayDriver::SharedGameDir(std::string("corvane_totals_") + game.name, ::getppid());
  WriteGame(dir, game);
  PlayDriver player(dir);
  player.RunFrames(3);
  const uint64_t resident_before = ResidentBytes();
  double slowest = 0;
  uint64_t most_in_use = 0;
  double side_after = -1;
  double loop_after = -1;
  const auto end = Clock::now() + std::chrono::duration<double>(60.0 * corvane_test::WaitScale());
  while (Clock::now() < end && PlayDriver::Running()) {
    const Clock::time_point before = Clock::now();
    player.Frame();
    slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - before).count());
    most_in_use = std::max(most_in_use, qor::DecodeBudget::InUse(game.total));
    if (PlayDriver::Number(L"attack_over") != 1) continue;
    if (side_after < 0) {
      side_after = PlayDriver::Number(L"side_n");
      loop_after = PlayDriver::Number(L"loop_n");
    }
    if (PlayDriver::Number(L"side_n") > side_after + 3 && PlayDriver::Number(L"loop_n") > loop_after + 3) break;
  }
  const uint64_t budget = qor::DecodeBudget::Bytes(game.total);
  const uint64_t peak_growth = PeakResidentBytes() > resident_before ? PeakResidentBytes() - resident_before : 0;
  EXPECT_EQ(PlayDriver::Number(L"attack_over"), 1) << "the game did not read on past its attack";
  EXPECT_GT(PlayDriver::Number(L"side_n"), side_after + 3) << "the side script stood still";
  EXPECT_GT(PlayDriver::Number(L"loop_n"), loop_after + 3) << "the state loop stood still";
  player.Quit();
  std::ifstream in(dir / "debug.txt");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // CORVANE_TOTALS_REPORT names a file that collects each game's figures.
  if (const char* report = std::getenv("CORVANE_TOTALS_REPORT"))
    std::ofstream(report, std::ios::app) << game.name << ": slowest frame " << slowest << " s, most counted "
                                         << most_in_use << " of " << budget << " bytes, peak memory "
                                         << PeakResidentBytes() / (1 << 20) << " MiB (" << peak_growth / (1 << 20)
                                         << " MiB more than before the attack)\n";
  if (game.said_once) {
    EXPECT_EQ(Count(log, game.refusal), 1u) << "the refusal is said once in debug.txt\n" << log.substr(0, 6000);
  } else {
    EXPECT_GE(Count(log, game.refusal), 1u) << "the refusal is said in debug.txt\n" << log.substr(0, 6000);
  }
  EXPECT_LT(slowest, 1.0 * corvane_test::WaitScale()) << "a frame was held";
  // An object is counted from its building, so the total may be passed by the one that is refused.
  EXPECT_LE(most_in_use, budget + budget / 64 + (1u << 20));
  // What the total does not see, the memory taken, stays within it too (beside the player's own growth). A sanitized
  // build's resident memory is mostly its runtime's (freed blocks held back, shadow memory): the plain build
  // measures it.
  if (!corvane_test::kSanitizedBuild) {
    EXPECT_LE(peak_growth, game.growth_limit.value_or(budget + kOwnGrowth))
        << "the player grew by more than the total allows";
  }
}

void PlayEach(const std::vector<Game>& games) {
  for (const Game& game : games) {
    SCOPED_TRACE(game.name);
    corvane_test::PlayInChild([&game] { Play(game); });
    std::error_code ignored;
    fs::remove_all(PlayDriver::SharedGameDir(std::string("corvane_totals_") + game.name, ::getpid()), ignored);
  }
}

// ---- the scene's objects ----

const char* const kObjectsSmall = "sysMaxObjectsMB=\"3\"";
const std::string kObjectsRefused = "objects are refused until they fall";
constexpr uint64_t kCollidersGrowth = (uint64_t{256} + 64) << 20;

void WriteNinePatch(const fs::path& dir) {
  PlayDriver::WritePicture(dir, "frame.png", 12, 12, [](int x) {
    return std::array<uint8_t, 4>{255, 255, static_cast<uint8_t>(x * 20), 255};
  });
}

TEST(PlayerTotals, EveryKindOfSceneObjectCountsInTheObjectsTotalAndIsRefusedPastIt) {
  PlayEach({
      {"empty", nullptr, "forRun 1 {N} empty e{} 0 0 0\n", 5000, 1000000, kObjectsSmall, Kind::objects,
       kObjectsRefused},
      {"sprite", nullptr, "forRun 1 {N} cg e{} dot.png 0 0 1\n", 3000, 300000, kObjectsSmall, Kind::objects,
       kObjectsRefused},
      // Backgrounds fill the screen: the check keeps them few.
      {"background", nullptr, "forRun 1 {N} bg e{} dot.png\n", 1000, 100000, "sysMaxObjectsMB=\"0.6\"", Kind::objects,
       kObjectsRefused},
      {"free_text", nullptr, "forRun 1 {N} text e{} 0 0 1 sample_serif.otf 20 left \"a\"\n", 1000, 100000,
       kObjectsSmall, Kind::objects, kObjectsRefused},
      {"text_box", nullptr, "forRun 1 {N} textbox e{} 0 0 1 100 100 sample_serif.otf 20 ab\n", 3000, 300000,
       kObjectsSmall, Kind::objects, kObjectsRefused},
      {"button", nullptr, "forRun 1 {N} button e{} dot.png dot.png dot.png 0 0 1\n", 1000, 100000, kObjectsSmall,
       Kind::objects, kObjectsRefused},
      {"timer", nullptr, "forRun 1 {N} timer e{} 100000000 SystemLog x\n", 5000, 1000000, kObjectsSmall, Kind::objects,
       kObjectsRefused},
      {"var_checker", nullptr, "forRun 1 {N} varChecker e{} 1 datavar vc = 1\n", 5000, 1000000, kObjectsSmall,
       Kind::objects, kObjectsRefused},
      {"mask", nullptr, "forRun 1 {N} mask e{} dot.png 0 0 1\n", 3000, 300000, kObjectsSmall, Kind::objects,
       kObjectsRefused},
      {"nine_patch", WriteNinePatch, "forRun 1 {N} ninecg e{} frame.png 0 0 1 4 8 4 8 20 20\n", 50, 5000, kObjectsSmall,
       Kind::objects, kObjectsRefused},
      {"flow", nullptr, "forRun 1 {N} flow_cg e{} dot.png 0 0 1 10\n", 50, 5000, kObjectsSmall, Kind::objects,
       kObjectsRefused},
      // Colliders on one spot all touch: the collision checks keep their pairs besides (at most 262,144 of them).
      {"collider", nullptr, "forRun 1 {N} colliderRect e{} 0 0 10 10\n", 5000, 1000000, kObjectsSmall, Kind::objects,
       kObjectsRefused, true, kCollidersGrowth},
      {"particle_maker", nullptr, "forRun 1 {N} particleMaker e{} dot.png 0 0 1 100 200 1\n", 1000, 100000,
       kObjectsSmall, Kind::objects, kObjectsRefused},
  });
}

// ---- decoded media: movies, sounds, text tables ----

// A file the full-size games take from the environment (a long Ogg sound, a 1280 x 720 movie), or none.
const char* FullSizeFile(const char* variable) { return FullSize() ? std::getenv(variable) : nullptr; }

void WriteMovie(const fs::path& dir) {
  fs::create_directories(dir / "Data" / "Movies");
  const char* big = FullSizeFile("CORVANE_TOTALS_MOVIE");
  fs::copy_file(big ? fs::path(big) : corvane_check::SourceTreePath("tests/data/test_data/walk.mpg"),
                dir / "Data" / "Movies" / "film.mpg");
}

// Forty sounds of ten seconds (at full size, seven copies of the long Ogg sound named), each a file of its own.
constexpr int kSmallSounds = 40;
constexpr int kLongSounds = 7;
void WriteSounds(const fs::path& dir) {
  fs::create_directories(dir / "Data" / "SFX");
  const char* big = FullSizeFile("CORVANE_TOTALS_OGG");
  std::string wav;
  if (!big) {
    std::vector<int64_t> samples(static_cast<size_t>(44100) * 2 * 10);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int64_t>((i * 37) % 20000) - 10000;
    wav = corvane_check::CheckAudio::MakeWav(2, 44100, 16, false, samples);
  }
  for (int i = 1; i <= (big ? kLongSounds : kSmallSounds); ++i) {
    const fs::path target = dir / "Data" / "SFX" / ("long" + std::to_string(i) + (big ? ".ogg" : ".wav"));
    if (big) {
      fs::copy_file(big, target);
    } else {
      std::ofstream(target, std::ios::binary) << wav;
    }
  }
}
// One sound after the other, each once the one before has had time to reach the sound device.
std::string SoundLines() {
  const bool big = FullSizeFile("CORVANE_TOTALS_OGG") != nullptr;
  std::string lines;
  for (int i = 1; i <= (big ? kLongSounds : kSmallSounds); ++i)
    lines += "soundEffect s" + std::to_string(i) + " long" + std::to_string(i) +
             (big ? ".ogg\nwait 3000\n" : ".wav\nwait 60\n");
  return lines;
}

// A table of line ends only, or of commas only: 12 MiB in the check, 100 MiB at full size.
void WriteTable(const fs::path& dir, char filler) {
  const size_t bytes = (FullSize() ? size_t{100} : size_t{12}) << 20;
  std::ofstream(dir / "Data" / "Scripts" / "big.csv", std::ios::binary) << "name,text\n" << std::string(bytes, filler);
}

const std::string kMediaRefused = "(sysMaxMediaTotalMB)";
// A table is refused before its rows are made: the player grows by little more than its file, read once.
constexpr uint64_t kTableGrowth = uint64_t{24} << 20;

TEST(PlayerTotals, DecodersCountWhatTheyTakeInTheMediaTotalBeforeTheyTakeIt) {
  PlayEach({
      {"movies", WriteMovie, "forRun 1 {N} movie m{} film.mpg 0 0 1 repeat\nwait 500\n", 60, 300,
       "sysMaxMediaTotalMB=\"12\"", Kind::media_total, "a movie decoder for pictures of"},
      {"sounds", WriteSounds, SoundLines(), 1, 1, "sysMaxMediaTotalMB=\"64\"", Kind::media_total, kMediaRefused, false},
      {"table_of_line_ends", [](const fs::path& dir) { WriteTable(dir, '\n'); }, "textTableLoad big.csv 0\n", 1, 1,
       "sysMaxMediaTotalMB=\"256\"", Kind::media_total, "big.csv (", true, kTableGrowth},
      {"table_of_commas", [](const fs::path& dir) { WriteTable(dir, ','); }, "textTableLoad big.csv 0\n", 1, 1,
       "sysMaxMediaTotalMB=\"256\"", Kind::media_total, "big.csv (", true, kTableGrowth},
  });
}

// ---- text: the faces one line makes ----

// One line of 1,500 runs, each of its own face: sizes 8 to 1507, or outlines of 1 to 1500 pixels.
std::string SizeRuns() {
  std::string runs;
  for (int size = 8; size <= 1507; ++size) runs += "<textSize " + std::to_string(size) + ">a</>";
  return runs;
}
std::string OutlineRuns() {
  std::string runs;
  for (int thickness = 1; thickness <= 1500; ++thickness)
    runs += "<textShadow 1 " + std::to_string(thickness) + " #000000 2 2>a</>";
  return runs;
}

const std::string kFacesRefused = "fonts, sizes and outlines at once";
// A line whose faces are bounded takes little: the first faces' glyphs.
constexpr uint64_t kFacesGrowth = uint64_t{160} << 20;

TEST(PlayerTotals, ALineOfManyFacesKeepsTheTextsOwnPastTheBound) {
  PlayEach({
      {"free_text_sizes", nullptr, "text t 0 0 1 sample_serif.otf 20 left \"" + SizeRuns() + "\"\nwait 300\n", 1, 1, "",
       Kind::media_total, kFacesRefused, true, kFacesGrowth},
      {"text_box_sizes", nullptr, "textbox b 0 0 1 1200 700 sample_serif.otf 20 \"" + SizeRuns() + "\"\nwait 300\n", 1,
       1, "", Kind::media_total, kFacesRefused, true, kFacesGrowth},
      {"free_text_outlines", nullptr, "text t 0 0 1 sample_serif.otf 20 left \"" + OutlineRuns() + "\"\nwait 300\n", 1,
       1, "", Kind::media_total, kFacesRefused, true, kFacesGrowth},
  });
}

}  // namespace
