// The player started as a player starts it, in a process of its own, on machines short of something: without a sound
// device, and under an address-space limit (ulimit -v): it plays, or ends with one line, and never crashes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Utilities/SourceTree.h"
#include "Utilities/WaitScale.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Under any address limit a sanitized player ends before its first line (its runtime reserves terabytes of address
// space as it starts), so the checks of such limits run in the plain build only.
using corvane_test::kSanitizedBuild;
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizedBuild = true;
#else
constexpr bool kThreadSanitizedBuild = false;
#endif

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The built player, started in `dir` (its read and write directory) without a display, with the environment given
// in place of the check's own for those names (a name given an empty value is left out), and (above 0) that many
// bytes of address space at most. The child's id, or -1.
pid_t StartPlayer(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& env_given,
                  uint64_t address_limit = 0) {
  const fs::path program = dir / "CorvaneApp";
  // Copied beside it and renamed over it: the player started before from that file may still be ending (a running
  // program's file cannot be written into).
  const fs::path copy = dir / "CorvaneApp.new";
  fs::copy_file(CORVANE_APP_PATH, copy, fs::copy_options::overwrite_existing);
  fs::rename(copy, program);
  std::vector<std::string> env_texts;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool replaced = name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "SDL_VIDEODRIVER";
    for (const auto& [given, value] : env_given) replaced = replaced || name == given;
    if (!replaced) env_texts.push_back(text);
  }
  env_texts.emplace_back("SDL_VIDEODRIVER=offscreen");
  for (const auto& [given, value] : env_given)
    if (!value.empty()) env_texts.push_back(given + "=" + value);
  std::vector<char*> env;
  for (std::string& text : env_texts) env.push_back(text.data());
  env.push_back(nullptr);
  std::string program_text = program.string();
  char* argv[] = {program_text.data(), nullptr};
  const std::string out = (dir / "stdout.txt").string();
  const std::string err = (dir / "stderr.txt").string();

  // Between fork and exec only calls that are safe in a child of a threaded process.
  const pid_t child = ::fork();
  if (child != 0) return child;
  // The player meets the termination signals as a desktop session sends them: a check run started in the
  // background of a shell ignores SIGINT, and an ignored signal would stay ignored across the exec.
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 || ::dup2(err_fd, STDERR_FILENO) < 0) ::_exit(126);
  if (address_limit > 0) {
    const rlimit limit{address_limit, address_limit};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
  }
  ::execve(program_text.c_str(), argv, env.data());
  ::_exit(127);
}

// Waits for the child's end; its wait status.
int WaitFor(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// Waits until the log holds the text, or the child has ended (its wait status is then kept in `ended`), or a bound
// long past any start has passed (a guard against a player that hangs; no check depends on how long it takes).
// True when the log holds the text.
bool WaitForLogLine(pid_t child, const fs::path& log, const std::string& text, std::optional<int>& ended) {
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(120 * corvane_test::WaitScale());
  while (std::chrono::steady_clock::now() < give_up) {
    if (ReadAll(log).find(text) != std::string::npos) return true;
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) {
      ended = status;
      return ReadAll(log).find(text) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Waits for the child's end for at most that long (scaled for a loaded machine); its wait status, or none when it
// still runs (it is then killed).
std::optional<int> WaitForEndWithin(pid_t child, double seconds) {
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * corvane_test::WaitScale());
  while (std::chrono::steady_clock::now() < give_up) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(child, SIGKILL);
  WaitFor(child);
  return std::nullopt;
}

class PlayerStartTest : public testing::Test {
 protected:
  void SetUp() override {
    _dir = fs::temp_directory_path() / ("corvane_player_start_" + std::to_string(::getpid()));
    fs::remove_all(_dir);
    fs::create_directories(_dir);
  }
  void TearDown() override { fs::remove_all(_dir); }

  // The sample game in the test's folder.
  void CopySample() {
    for (const char* part : {"Data", "Config", "settings.xml"})
      fs::copy(corvane_check::SourceTreePath(std::string("sample/") + part), _dir / part, fs::copy_options::recursive);
  }

  fs::path _dir;
};

// Without a sound device (OpenAL finds no driver it can open, or the OpenAL library itself does not open) the game
// plays on without sound: the music, a sound effect, a voice and a movie with sound are all passed over, one line
// says why, and no pop-up asks the player to send the log.
TEST_F(PlayerStartTest, AGameWithoutASoundDeviceGoesOnWithOneLineAndNoPopUp) {
  fs::create_directories(_dir / "Data" / "Scripts");
  fs::create_directories(_dir / "Data" / "BGM");
  fs::create_directories(_dir / "Data" / "Voices");
  fs::create_directories(_dir / "Data" / "SFX");
  fs::create_directories(_dir / "Data" / "Movies");
  fs::create_directories(_dir / "Config");
  fs::copy(corvane_check::SourceTreePath("sample/Data/BGM/theme.ogg"), _dir / "Data" / "BGM" / "theme.ogg");
  fs::copy(corvane_check::SourceTreePath("sample/Data/Voices/tomas_hello.wav"),
           _dir / "Data" / "Voices" / "tomas_hello.wav");
  fs::copy(corvane_check::SourceTreePath("sample/Data/Voices/tomas_hello.wav"),
           _dir / "Data" / "SFX" / "tomas_hello.wav");
  fs::copy(corvane_check::SourceTreePath("sample/Data/Movies/opening.mpg"), _dir / "Data" / "Movies" / "opening.mpg");
  fs::copy(corvane_check::SourceTreePath("sample/Config/commands.xml"), _dir / "Config" / "commands.xml");
  std::ofstream(_dir / "settings.xml")
      << R"(<Ferrowin><Settings writeDirectoryType="0" NovelTitle="Quiet" InitialScript="start.txt" )"
         R"(CommandFile="commands.xml" Width="320" Height="240"/><GameSettings/></Ferrowin>)";
  std::ofstream(_dir / "Data" / "Scripts" / "start.txt") << "bgm theme.ogg\n"
                                                            "soundEffect s1 tomas_hello.wav\n"
                                                            "voice v1 tomas_hello.wav\n"
                                                            "movie m1 opening.mpg 160 120 100\n"
                                                            "wait 200\n"
                                                            "SystemLog \"played on\"\n"
                                                            "endGame\n";
  // A damaged file in the library path stands for an OpenAL library that does not open.
  const fs::path libraries = _dir / "libraries";
  fs::create_directories(libraries);
  std::ofstream(libraries / "libopenal.so.1") << "not a library";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    size_t library_lines;
  };
  const Case cases[] = {
      {"no driver", {{"ALSOFT_DRIVERS", "none"}}, 0},
      {"an unknown driver", {{"ALSOFT_DRIVERS", "no_such_driver"}}, 0},
      {"no library", {{"ALSOFT_DRIVERS", "null"}, {"LD_LIBRARY_PATH", libraries.string()}}, 1},
  };
  ::setenv("CORVANE_MAX_FRAMES", "20000", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(_dir / "debug.txt");
    const int status = WaitFor(StartPlayer(_dir, c.env));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = ReadAll(_dir / "debug.txt");
    EXPECT_NE(log.find("played on"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "failed to create audio context. all audio operations will fail."), 1u) << log;
    EXPECT_EQ(Count(log + ReadAll(_dir / "stderr.txt"), "sound cannot be played: libopenal.so.1 did not open ("),
              c.library_lines)
        << log;
    EXPECT_EQ(log.find("cannot load audio"), std::string::npos) << log;
    EXPECT_EQ(log.find("loadFromStream FAILED"), std::string::npos) << log;
    // Pop-ups are written to standard error as they are shown.
    const std::string shown = ReadAll(_dir / "stderr.txt");
    EXPECT_EQ(shown.find("Corvane System Message"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Corvane ERROR"), std::string::npos) << shown;
  }
  ::unsetenv("CORVANE_MAX_FRAMES");
}

// The lines of the log that begin with the prefix, in order (not the lines that show a command holding it).
std::vector<std::string> LinesWith(const std::string& log, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

// Every command and function that names a music, sound effect, voice or background voice object does with no sound
// device what it does with one: the objects are there, silent, and still have positions that run, pause and end, a
// checker's command runs when its time comes, a synchronised sound follows, the docs' "music one after another" line
// starts the next track, and the log holds the start's one line and no warning or error about them; no pop-up. The
// game writes one "ROW" line per row of the table; the rows are the same as with a device, with a side script and
// a state loop running beside.
TEST_F(PlayerStartTest, EverySoundCommandAndFunctionWorksWithoutASoundDeviceAsWithOne) {
  for (const char* folder : {"Scripts", "BGM", "Voices", "SFX", "Images"})
    fs::create_directories(_dir / "Data" / folder);
  fs::create_directories(_dir / "Config");
  fs::copy(corvane_check::SourceTreePath("sample/Data/BGM/theme.ogg"), _dir / "Data" / "BGM" / "theme.ogg");
  for (const char* file : {"Voices/tomas_hello.wav", "SFX/tomas_hello.wav", "Voices/narrator_1.wav"})
    fs::copy(corvane_check::SourceTreePath("sample/Data/Voices/tomas_hello.wav"), _dir / "Data" / file);
  for (const char* image : {"tomas_mouth_closed.png", "tomas_mouth_half.png", "tomas_mouth_open.png"})
    fs::copy(corvane_check::SourceTreePath(std::string("sample/Data/Images/") + image),
             _dir / "Data" / "Images" / image);
  fs::copy(corvane_check::SourceTreePath("sample/Config/commands.xml"), _dir / "Config" / "commands.xml");
  std::ofstream(_dir / "settings.xml")
      << R"(<Ferrowin><Settings writeDirectoryType="0" NovelTitle="Quiet" InitialScript="start.txt" )"
         R"(CommandFile="commands.xml" Width="320" Height="240"/><GameSettings/></Ferrowin>)";
  // theme.ogg plays 8 s, tomas_hello.wav 2.1 s.
  std::ofstream(_dir / "Data" / "Scripts" / "start.txt")
      << "var fired_bgm = 0\nvar fired_s1 = 0\nvar fired_v1 = 0\nvar fired_b1 = 0\nvar second = 0\n"
         "bgm theme.ogg\n"
         "soundChecker next_track vn_sysBGM 7900 bgm theme.ogg repeat\n"
         "parallel_script side.txt\n"
         "empty walker 0 0 0\n"
         "stateLoop walker states.txt st_ idle\n"
         "soundChecker c_bgm vn_sysBGM 300 var fired_bgm = 1\n"
         "soundEffect s1 tomas_hello.wav repeat\n"
         "voice v1 tomas_hello.wav\n"
         "bgvoice b1 tomas_hello.wav none\n"
         "soundChecker c_s1 s1 300 var fired_s1 = 1\n"
         "soundChecker c_v1 v1 300 var fired_v1 = 1\n"
         "soundChecker c_b1 b1 300 var fired_b1 = 1\n"
         "syncSound y_bgm /SFX/tomas_hello.wav vn_sysBGM\n"
         "syncSound0 y_s1 /SFX/tomas_hello.wav s1\n"
         "sound_cg mouth \"tomas_mouth_closed.png\" 10 10 3 v1 80 2 40 \"tomas_mouth_half.png\" 100 "
         "\"tomas_mouth_open.png\"\n"
         "volume vn_sysBGM 50% 200\n"
         "volume2 s1 -20% 100\n"
         "volume v1 80%\n"
         "volume b1 80% 100\n"
         "logAmplitude false\n"
         "wait 700\n"
         "if (qoExistsObj(\"vn_sysBGM\") && qoExistsObj(\"s1\") && qoExistsObj(\"v1\") && qoExistsObj(\"b1\")) "
         "SystemLog \"ROW qoExistsObj of music, sound, voice, background voice\"\n"
         "if (qoMediaOffset(\"vn_sysBGM\") > 300) SystemLog \"ROW qoMediaOffset music runs\"\n"
         "if (qoMediaOffset(\"s1\") > 300) SystemLog \"ROW qoMediaOffset sound runs\"\n"
         "if (qoMediaOffset(\"v1\") > 300) SystemLog \"ROW qoMediaOffset voice runs\"\n"
         "if (qoMediaOffset(\"b1\") > 300) SystemLog \"ROW qoMediaOffset background voice runs\"\n"
         "if (qoMediaOffset(\"y_bgm\") > 300) SystemLog \"ROW syncSound follows the music\"\n"
         "if (qoExistsObj(\"y_s1\")) SystemLog \"ROW syncSound follows a sound\"\n"
         "if (qoExistsObj(\"mouth\")) SystemLog \"ROW sound_cg follows a voice\"\n"
         "SystemLog \"ROW soundChecker fired: music {{fired_bgm}} sound {{fired_s1}} voice {{fired_v1}} background "
         "voice {{fired_b1}}\"\n"
         "pause s1\n"
         "pause b1\n"
         "wait 100\n"
         "var held_s1 = qoMediaOffset(\"s1\")\n"
         "var held_b1 = qoMediaOffset(\"b1\")\n"
         "wait 300\n"
         "if ((qoMediaOffset(\"s1\") == held_s1) && (qoMediaOffset(\"b1\") == held_b1)) SystemLog \"ROW pause holds "
         "the position\"\n"
         "play s1\n"
         "play b1\n"
         "wait 300\n"
         "if ((qoMediaOffset(\"s1\") > held_s1) && (qoMediaOffset(\"b1\") > held_b1)) SystemLog \"ROW play goes on\"\n"
         "voiceReplay\n"
         "wait 2600\n"
         "if ((qoExistsObj(\"v1\") == false) && (qoExistsObj(\"c_v1\") == false)) SystemLog \"ROW a voice that played "
         "out is "
         "gone\"\n"
         "wait 5000\n"
         "if ((qoExistsObj(\"next_track\") == false) && qoExistsObj(\"vn_sysBGM\") && (qoMediaOffset(\"vn_sysBGM\") < "
         "4000)) "
         "SystemLog \"ROW soundChecker starts the next track\"\n"
         "pause vn_sysBGM\n"
         "wait 100\n"
         "var held_bgm = qoMediaOffset(\"vn_sysBGM\")\n"
         "wait 300\n"
         "if (qoMediaOffset(\"vn_sysBGM\") == held_bgm) SystemLog \"ROW pause holds the music\"\n"
         "play vn_sysBGM\n"
         "loopRegion 0 4000\n"
         "wait 300\n"
         "if (qoExistsObj(\"vn_sysBGM\")) SystemLog \"ROW loopRegion keeps the music\"\n"
         "bgm0 theme.ogg repeat\n"
         "volume vn_sysBGM 100% 2000\n"
         "wait 300\n"
         "if (qoMediaOffset(\"vn_sysBGM\") > 0) SystemLog \"ROW bgm0 and volume fade in\"\n"
         "bgmAutoContinue true\n"
         "wait 300\n"
         "bgm0 theme.ogg repeat\n"
         "if (qoMediaOffset(\"vn_sysBGM\") > 500) SystemLog \"ROW bgmAutoContinue keeps the music playing\"\n"
         "var fired_n = 0\n"
         "setAutoVoice narrator narrator_{}.wav 1\n"
         "autoVoice any narrator\n"
         "soundChecker c_n narrator 200 var fired_n = 1\n"
         "wait obj_destroy narrator\n"
         "SystemLog \"ROW autoVoice plays, its checker fired {{fired_n}}, wait obj_destroy ends with it\"\n"
         "bookmark wait_side\n"
         "if (qoExistsObj(\"side_done\")) jump side_ok\n"
         "wait 50\n"
         "jump wait_side\n"
         "bookmark side_ok\n"
         "SystemLog \"ROWS END\"\n"
         "endGame\n";
  // The side script's own checker sets the side script's variable.
  std::ofstream(_dir / "Data" / "Scripts" / "side.txt")
      << "var side_fired = 0\n"
         "var side_steps = 0\n"
         "soundChecker c_side vn_sysBGM 400 var side_fired = 1\n"
         "bookmark again\n"
         "var side_steps += 1\n"
         "if (side_fired == 1) jump done\n"
         "wait 0\n"
         "jump again\n"
         "bookmark done\n"
         "SystemLog \"ROW the side script's checker ran for it: {{side_fired}}\"\n"
         "empty side_done 0 0 0\n"
         "script_fin\n";
  std::ofstream(_dir / "Data" / "Scripts" / "states.txt") << "bookmark st_idle\nvar st_ran = 1\nwait 0\nscript_fin\n";
  const fs::path libraries = _dir / "libraries";
  fs::create_directories(libraries);
  std::ofstream(libraries / "libopenal.so.1") << "not a library";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    bool device;
  };
  const Case cases[] = {
      {"a device", {{"ALSOFT_DRIVERS", "null"}}, true},
      {"no driver", {{"ALSOFT_DRIVERS", "none"}}, false},
      {"no library", {{"ALSOFT_DRIVERS", "null"}, {"LD_LIBRARY_PATH", libraries.string()}}, false},
  };
  std::vector<std::string> with_device;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(_dir / "debug.txt");
    const pid_t child = StartPlayer(_dir, c.env);
    ASSERT_GT(child, 0);
    std::optional<int> ended;
    const bool finished = WaitForLogLine(child, _dir / "debug.txt", "ROWS END", ended);
    if (!ended) {
      // Given time to end on its own after its last line.
      for (int i = 0; i < 200 && !ended; ++i) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) ended = status;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!ended) {
        ::kill(child, SIGTERM);
        ended = WaitFor(child);
      }
    }
    const std::string log = ReadAll(_dir / "debug.txt");
    EXPECT_TRUE(finished) << log;
    const std::vector<std::string> rows = LinesWith(log, "ROW");
    for (const std::string& row : rows) std::cout << "  " << c.what << ": " << row << "\n";
    if (c.device) {
      with_device = rows;
      EXPECT_EQ(rows.size(), 20u) << log;
    } else {
      EXPECT_EQ(rows, with_device) << log;
      EXPECT_EQ(Count(log, "failed to create audio context. all audio operations will fail."), 1u) << log;
    }
    EXPECT_EQ(log.find("could not find proper target"), std::string::npos) << log;
    EXPECT_EQ(log.find("no object to change matches"), std::string::npos) << log;
    // No warning but the start's own about its log and the state loop's about its restarts.
    for (const std::string& warning : LinesWith(log, "(warning)"))
      EXPECT_TRUE(warning == "(warning) CoreMgr::InitManagers: logmgr created before here!" ||
                  warning == "(warning) script id: 'walker' already exists + running. prevent load")
          << warning;
    EXPECT_EQ(log.find("(error)"), std::string::npos) << log;
    EXPECT_EQ(log.find("cannot load audio"), std::string::npos) << log;
    EXPECT_EQ(log.find("loadFromStream FAILED"), std::string::npos) << log;
    EXPECT_EQ(log.find("FAILED CHECK"), std::string::npos) << log;
    const std::string shown = ReadAll(_dir / "stderr.txt");
    EXPECT_EQ(shown.find("Corvane System Message"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Corvane ERROR"), std::string::npos) << shown;
  }
}

// The font, vertical-text, archive, pattern, text-table and picture libraries are opened when a game first needs
// them: a game that has shown no text or picture, opened no archive or table and matched no pattern has none of
// them mapped (nor the libraries they bring), so its start neither maps them nor has the GL driver's symbol lookups
// pass through them.
TEST_F(PlayerStartTest, AGameWithoutTextArchivesPatternsTablesOrPicturesHasNoneOfTheirLibrariesMapped) {
  fs::create_directories(_dir / "Data" / "Scripts");
  fs::create_directories(_dir / "Config");
  fs::copy(corvane_check::SourceTreePath("sample/Config/commands.xml"), _dir / "Config" / "commands.xml");
  std::ofstream(_dir / "settings.xml")
      << R"(<Ferrowin><Settings writeDirectoryType="0" NovelTitle="Plain" InitialScript="start.txt" )"
         R"(CommandFile="commands.xml" Width="320" Height="240"/><GameSettings/></Ferrowin>)";
  std::ofstream(_dir / "Data" / "Scripts" / "start.txt") << "SystemLog \"started\"\n"
                                                            "wait 600000\n"
                                                            "endGame\n";
  const pid_t child = StartPlayer(_dir, {{"ALSOFT_DRIVERS", "null"}});
  ASSERT_GT(child, 0);
  std::optional<int> ended;
  const bool started = WaitForLogLine(child, _dir / "debug.txt", "started", ended);
  const std::string maps = ended ? std::string() : ReadAll("/proc/" + std::to_string(child) + "/maps");
  if (!ended) ::kill(child, SIGTERM);
  const int status = ended ? *ended : WaitFor(child);
  ASSERT_TRUE(started) << ReadAll(_dir / "stderr.txt");
  ASSERT_FALSE(ended) << "the game ended before its wait";
  EXPECT_TRUE(WIFEXITED(status)) << status;
  ASSERT_NE(maps.find("libSDL2"), std::string::npos) << maps;
  for (const char* library :
       {"libfreetype.so", "libharfbuzz.so", "libzip.so", "libpcre2-32.so", "libcsv.so", "libstb.so"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library;
}

// The libraries a start loads before the player's first line (the loader lists them and stops there when asked to
// trace them): GL's, not the window's (SDL and the display, sound-server and bus libraries it brings), nor the
// sound's (OpenAL, the sound decoder and its codecs), nor the late ones'. The GL driver, loaded while the window is
// made, looks each of its symbols up through this list first.
TEST_F(PlayerStartTest, TheStartLoadsNeitherTheWindowNorTheSoundLibrariesNorTheLateOnesBeforeMain) {
  const int status = WaitFor(StartPlayer(_dir, {{"LD_TRACE_LOADED_OBJECTS", "1"}}));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string loaded = ReadAll(_dir / "stdout.txt");
  ASSERT_NE(loaded.find("libGLESv2"), std::string::npos) << loaded;
  for (const char* library : {"libSDL2",        "libX11.so",    "libxcb.so",      "libwayland-client.so",
                              "libdecor",       "libpulse.so",  "libasound.so",   "libdbus-1.so",
                              "libsystemd.so",  "libgcrypt.so", "libopenal.so",   "libsndio.so",
                              "libsndfile.so",  "libogg.so",    "libvorbis.so",   "libFLAC.so",
                              "libopus.so",     "libmpg123.so", "libmp3lame.so",  "libfreetype.so",
                              "libharfbuzz.so", "libzip.so",    "libpcre2-32.so", "libcsv.so",
                              "libstb.so"})
    EXPECT_EQ(loaded.find(library), std::string::npos) << library << " in:\n" << loaded;
}

// The window library is opened by the player itself: when it is not there as a library (a damaged file, or another
// library under its name), the player says so in one line and ends with an error, before any window or crash report.
TEST_F(PlayerStartTest, AWindowLibraryThatDoesNotOpenEndsThePlayerWithOneLine) {
  const fs::path libraries = _dir / "libraries";
  fs::create_directories(libraries);
  const fs::path stand_in = libraries / "libSDL2-2.0.so.0";
  struct Case {
    const char* what;
    std::string line;
  };
  const Case cases[] = {
      {"a damaged file", "the window cannot be made: libSDL2-2.0.so.0 did not open ("},
      {"another library", "the window cannot be made: libSDL2-2.0.so.0 lacks SDL_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(stand_in);
    if (c.line.find("lacks") != std::string::npos)
      fs::copy_file("/lib/x86_64-linux-gnu/libm.so.6", stand_in);
    else
      std::ofstream(stand_in) << "not a library";
    const int status = WaitFor(StartPlayer(_dir, {{"LD_LIBRARY_PATH", libraries.string()}}));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string said = ReadAll(_dir / "stderr.txt") + ReadAll(_dir / "stdout.txt");
    EXPECT_NE(said.find(c.line), std::string::npos) << said;
    EXPECT_EQ(Count(said, "\n"), 1u) << said;
    for (const auto& entry : fs::directory_iterator(_dir))
      EXPECT_NE(entry.path().filename().string().rfind("crash_report", 0), 0u) << entry.path();
  }
}

// Under a 4 GiB address-space limit the sample reaches its title and ends cleanly on a termination signal, on a
// machine with as many processors as the GL driver starts threads for at most (32).
TEST_F(PlayerStartTest, TheSampleReachesItsTitleUnderAFourGiBAddressLimit) {
  if (kSanitizedBuild) GTEST_SKIP() << "a sanitized player cannot start under an address limit";
  CopySample();
  constexpr uint64_t kFourGiB = uint64_t{4} << 30;
  const pid_t child = StartPlayer(_dir, {{"ALSOFT_DRIVERS", "null"}, {"LP_NUM_THREADS", "32"}}, kFourGiB);
  ASSERT_GT(child, 0);
  std::optional<int> ended;
  const bool at_title = WaitForLogLine(child, _dir / "debug.txt", "wait for: wait buttonSelect title_start", ended);
  if (!ended) ::kill(child, SIGTERM);
  const int status = ended ? *ended : WaitFor(child);
  EXPECT_TRUE(at_title) << ReadAll(_dir / "stderr.txt");
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(_dir / "stderr.txt");
  for (const auto& entry : fs::directory_iterator(_dir))
    EXPECT_NE(entry.path().filename().string().rfind("crash_report", 0), 0u) << entry.path();
}

// A game that asks before its window closes (a close_signal event) still ends on a termination signal, SIGTERM or
// SIGINT, and asks nothing: no player is at the window to answer.
TEST_F(PlayerStartTest, ATerminationSignalEndsAGameThatAsksBeforeItsWindowCloses) {
  fs::create_directories(_dir / "Data" / "Scripts");
  fs::create_directories(_dir / "Config");
  fs::copy(corvane_check::SourceTreePath("sample/Config/commands.xml"), _dir / "Config" / "commands.xml");
  std::ofstream(_dir / "Data" / "Scripts" / "start.txt") << "event close_signal after SystemLog \"asked first\"\n"
                                                            "SystemLog \"waiting for the player\"\n"
                                                            "wait\n";
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    fs::remove(_dir / "debug.txt");
    std::ofstream(_dir / "settings.xml")
        << R"(<Ferrowin><Settings writeDirectoryType="0" NovelTitle="Asks" InitialScript="start.txt" )"
           R"(CommandFile="commands.xml" Width="320" Height="240"/><GameSettings/></Ferrowin>)";
    const pid_t child = StartPlayer(_dir, {{"ALSOFT_DRIVERS", "null"}});
    ASSERT_GT(child, 0);
    std::optional<int> ended;
    const bool waiting = WaitForLogLine(child, _dir / "debug.txt", "waiting for the player", ended);
    EXPECT_TRUE(waiting) << ReadAll(_dir / "stderr.txt");
    if (!ended) ::kill(child, signal);
    const bool closed = WaitForLogLine(child, _dir / "debug.txt", "CloseEngine", ended);
    // A player that asked and plays on.
    if (!ended && !closed) ::kill(child, SIGKILL);
    const int status = ended ? *ended : WaitFor(child);
    EXPECT_TRUE(closed) << "the player did not close";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The event's own line; a slow parse also logs the script line, which quotes the text.
    std::istringstream log(ReadAll(_dir / "debug.txt"));
    for (std::string line; std::getline(log, line);) EXPECT_NE(line, "asked first") << "the game was asked";
  }
}

// With too little address space for the GL driver or the sound library to start, the player says so in one line and
// ends (without the graphics) or plays on (without sound), never crashing inside them.
TEST_F(PlayerStartTest, TooLittleAddressSpaceToStartALibraryEndsWithALineNotACrash) {
  if (kSanitizedBuild) GTEST_SKIP() << "a sanitized player cannot start under an address limit";
  CopySample();
  ::setenv("CORVANE_MAX_FRAMES", "200", 1);
  for (const uint64_t mib : {64, 160, 320, 480, 640, 800, 960, 1120}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    fs::remove(_dir / "debug.txt");
    const int status = WaitFor(StartPlayer(_dir, {{"ALSOFT_DRIVERS", "null"}, {"LP_NUM_THREADS", "32"}}, mib << 20));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                   << ReadAll(_dir / "stderr.txt");
    EXPECT_LE(WEXITSTATUS(status), 1);
    for (const auto& entry : fs::directory_iterator(_dir))
      EXPECT_NE(entry.path().filename().string().rfind("crash_report", 0), 0u) << entry.path();
  }
  ::unsetenv("CORVANE_MAX_FRAMES");
}

// Every size setting in MiB, the log's among them, takes each number form alike in the player: a fraction keeps the log
// within that fraction of a MiB (and the line over the kept part says it as written), 0 and text keep each default
// with a line in the log that names the setting and its text. The story, a side script and a state loop each fill
// the log meanwhile.
TEST_F(PlayerStartTest, EverySizeSettingTakesEveryNumberFormAlike) {
  fs::create_directories(_dir / "Data" / "Scripts");
  fs::create_directories(_dir / "Config");
  fs::copy(corvane_check::SourceTreePath("sample/Config/commands.xml"), _dir / "Config" / "commands.xml");
  const std::string filler(300, 'x');
  std::ofstream(_dir / "Data" / "Scripts" / "start.txt") << "empty walker 10 10 1\n"
                                                            "stateLoop walker states.txt st_ run\n"
                                                            "parallel_script side.txt\n"
                                                            "forRun 1 1200 SystemLog \"main {} "
                                                         << filler
                                                         << "\"\n"
                                                            "wait 200\n"
                                                            "SystemLog \"the story's last line\"\n"
                                                            "endGame\n";
  std::ofstream(_dir / "Data" / "Scripts" / "side.txt") << "forRun 1 1200 SystemLog \"side {} " << filler
                                                        << "\"\n"
                                                           "wait\n";
  std::ofstream(_dir / "Data" / "Scripts" / "states.txt") << "bookmark st_run\n"
                                                             "SystemLog \"state "
                                                          << filler
                                                          << "\"\n"
                                                             "wait 20\n";
  const char* const in_mib[] = {"sysMaxDebugLogMB",   "sysMaxArchiveEntryMB", "sysMaxImageMB",   "sysMaxSoundMB",
                                "sysMaxMediaTotalMB", "sysMaxScriptValuesMB", "sysMaxSaveFileMB"};
  struct Case {
    const char* written;
    uint64_t log_limit;    // the most debug.txt may hold
    const char* cut_line;  // the start of the line over the kept part; none: nothing is cut
    bool named;            // a line names each setting's text
  };
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  const Case cases[] = {
      {"1.5", kMiB + kMiB / 2, "(debug.txt passed its size limit of 1.5 MiB (setting \"sysMaxDebugLogMB\")", false},
      {"0.5", kMiB / 2, "(debug.txt passed its size limit of 0.5 MiB (setting \"sysMaxDebugLogMB\")", false},
      {"0.02", 20972, "(debug.txt passed its size limit of 0.02 MiB (setting \"sysMaxDebugLogMB\")", false},
      {"64", 64 * kMiB, nullptr, false},
      {"0", 64 * kMiB, nullptr, true},
      {"abc", 64 * kMiB, nullptr, true},
  };
  ::setenv("CORVANE_MAX_FRAMES", "20000", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // A number is given to the log alone, the others a fraction of their own that the game's files fit in.
    std::string attributes;
    for (const char* setting : in_mib)
      attributes += std::string(setting) + "=\"" + (c.named || setting == in_mib[0] ? c.written : "300.5") + "\" ";
    std::ofstream(_dir / "settings.xml")
        << R"(<Ferrowin><Settings writeDirectoryType="0" NovelTitle="Sizes" InitialScript="start.txt" )"
        << R"(CommandFile="commands.xml" Width="320" Height="240" )" << attributes << "/><GameSettings/></Ferrowin>";
    fs::remove(_dir / "debug.txt");
    const int status = WaitFor(StartPlayer(_dir, {{"ALSOFT_DRIVERS", "null"}}));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(_dir / "stderr.txt");
    const std::string log = ReadAll(_dir / "debug.txt");
    EXPECT_LE(log.size(), c.log_limit);
    EXPECT_NE(log.find("the story's last line\n"), std::string::npos) << log.substr(0, 2000);
    // The smallest log keeps only the last lines, which the side script's loop may have ended long before on a
    // loaded machine: there its lines are looked for only where the log keeps every one.
    if (c.log_limit > kMiB) {
      EXPECT_NE(log.find("\nside 1200 x"), std::string::npos) << "the side script's lines";
    }
    EXPECT_NE(log.find("\nstate x"), std::string::npos) << "the state loop's lines";
    if (c.cut_line) {
      EXPECT_TRUE(log.starts_with(c.cut_line)) << log.substr(0, 300);
    } else {
      EXPECT_TRUE(log.starts_with("log created")) << log.substr(0, 300);
      EXPECT_GT(log.size(), 2 * kMiB) << "every line is kept";
    }
    for (const char* setting : in_mib) {
      SCOPED_TRACE(setting);
      const std::string named = std::string("(warning) settings.xml: ") + setting + "=\"" + c.written +
                                "\" is not a size in MiB (a number above 0, such as 64 or 0.5); the default, ";
      EXPECT_EQ(Count(log, named), c.named ? 1u : 0u);
    }
    EXPECT_EQ(log.find("is not a size in MiB"), c.named ? log.find("is not a size in MiB") : std::string::npos);
  }
  ::unsetenv("CORVANE_MAX_FRAMES");
}

// A write directory that cannot be made or written ends the start with a box that names the folder and the reason:
// a per-user folder below a file (named by XDG_DATA_HOME, or a home folder that is a file's child), a project folder
// name too long for the file system, a write folder of the game's own folder whose name a file holds; a project
// folder that is no plain folder name says that instead. The box goes to standard error without a display.
TEST_F(PlayerStartTest, AWriteDirectoryThatCannotBeMadeNamesTheFolderAndWhy) {
  fs::create_directories(_dir / "Data" / "Scripts");
  fs::create_directories(_dir / "Config");
  fs::copy(corvane_check::SourceTreePath("sample/Config/commands.xml"), _dir / "Config" / "commands.xml");
  std::ofstream(_dir / "Data" / "Scripts" / "start.txt") << "endGame\n";
  const fs::path file = _dir / "a_file";
  std::ofstream(file) << "not a folder";
  const std::string too_long(300, 'n');
  struct Case {
    const char* what;
    std::string type;
    std::string project_folder;
    std::vector<std::pair<std::string, std::string>> env;
    std::string named;  // what the box says after its first line
  };
  const Case cases[] = {
      {"XDG_DATA_HOME names a file",
       "1",
       "Plain",
       {{"XDG_DATA_HOME", file.string()}},
       "the per-user folder for sysProjectFolder 'Plain' could not be made: Couldn't create directory '" +
           file.string() + "/Corvane': 'Not a directory'"},
      {"the home folder lies below a file",
       "1",
       "Plain",
       {{"XDG_DATA_HOME", ""}, {"HOME", (file / "home").string()}},
       "the per-user folder for sysProjectFolder 'Plain' could not be made: Couldn't create directory '" +
           (file / "home").string() + "': 'Not a directory'"},
      {"a project folder name too long",
       "1",
       too_long,
       {{"XDG_DATA_HOME", (_dir / "user").string()}},
       "the per-user folder for sysProjectFolder '" + too_long + "' could not be made: Couldn't create directory '" +
           (_dir / "user" / "Corvane" / too_long).string() + "': 'File name too long'"},
      {"a file in place of SaveData", "0", "Plain", {}, "could not make folder " + _dir.string() + "/SaveData/: "},
      {"a project folder that is no plain name",
       "1",
       "a/b",
       {{"XDG_DATA_HOME", (_dir / "user").string()}},
       "sysProjectFolder 'a/b' in settings.xml must be one plain folder name (no separator, \".\" or \"..\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(_dir / "settings.xml")
        << R"(<Ferrowin><Settings writeDirectoryType=")" << c.type << R"(" sysProjectFolder=")" << c.project_folder
        << R"(" NovelTitle="Folders" InitialScript="start.txt" CommandFile="commands.xml" Width="320" Height="240"/>)"
        << "<GameSettings/></Ferrowin>";
    fs::remove_all(_dir / "SaveData");
    if (c.type == "0") std::ofstream(_dir / "SaveData") << "a file";
    std::vector<std::pair<std::string, std::string>> env = c.env;
    env.emplace_back("ALSOFT_DRIVERS", "null");
    const int status = WaitFor(StartPlayer(_dir, env));
    fs::remove_all(_dir / "SaveData");
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string shown = ReadAll(_dir / "stderr.txt");
    EXPECT_NE(shown.find("Corvane FATAL"), std::string::npos) << shown;
    EXPECT_NE(
        shown.find("CStreamLoadMgr init failed, most likely non-writeable directory. exiting application\n" + c.named),
        std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("plain folder name") != std::string::npos, c.project_folder == "a/b") << shown;
    for (const auto& entry : fs::directory_iterator(_dir))
      EXPECT_NE(entry.path().filename().string().rfind("crash_report", 0), 0u) << entry.path();
  }
}

// A game with a side script and a state loop beside its story, for the checks of a start on a machine short of
// something.
void WriteGameWithSideScriptAndStateLoop(const fs::path& dir) {
  fs::create_directories(dir / "Data" / "Scripts");
  fs::create_directories(dir / "Config");
  fs::copy(corvane_check::SourceTreePath("sample/Config/commands.xml"), dir / "Config" / "commands.xml",
           fs::copy_options::overwrite_existing);
  std::ofstream(dir / "settings.xml")
      << R"(<Ferrowin><Settings writeDirectoryType="0" NovelTitle="Short" InitialScript="start.txt" )"
         R"(CommandFile="commands.xml" Width="320" Height="240"/><GameSettings/></Ferrowin>)";
  std::ofstream(dir / "Data" / "Scripts" / "start.txt") << "empty walker 10 10 1\n"
                                                           "stateLoop walker states.txt st_ run\n"
                                                           "parallel_script side.txt\n"
                                                           "wait 300\n"
                                                           "SystemLog \"the story's last line\"\n"
                                                           "endGame\n";
  std::ofstream(dir / "Data" / "Scripts" / "side.txt") << "var n = 0\n"
                                                          "bookmark again\n"
                                                          "var n += 1\n"
                                                          "wait 10\n"
                                                          "jump again\n";
  std::ofstream(dir / "Data" / "Scripts" / "states.txt") << "bookmark st_run\n"
                                                            "move2 walker 1 0\n"
                                                            "wait 10\n";
}

// A per-user folder goes below the home folder when XDG_DATA_HOME is set but holds no absolute path (empty, or
// relative): not at the file system's root, nor below the working folder. With no absolute home either, the start
// ends with a box that says so. A side script and a state loop run beside the story, which ends the game.
TEST_F(PlayerStartTest, APerUserFolderIsMadeBelowTheHomeFolderWhenTheDataHomeIsNoAbsolutePath) {
  WriteGameWithSideScriptAndStateLoop(_dir);
  const std::string project = "Homed" + std::to_string(::getpid());
  std::ofstream(_dir / "settings.xml")
      << R"(<Ferrowin><Settings writeDirectoryType="1" sysProjectFolder=")" << project
      << R"(" NovelTitle="Homed" InitialScript="start.txt" CommandFile="commands.xml" Width="320" Height="240"/>)"
      << "<GameSettings/></Ferrowin>";
  const fs::path home = _dir / "home";
  const fs::path expected = home / ".local" / "share" / "Corvane" / project;
  const std::string relative = "corvane_relative_data_" + std::to_string(::getpid());
  const std::string relative_home = "corvane_relative_home_" + std::to_string(::getpid());
  struct Case {
    const char* what;
    // XDG_DATA_HOME as the player finds it: none for unset.
    std::optional<std::string> data_home;
    std::string home;
    bool made;  // else the start ends with the box
  };
  const Case cases[] = {
      {"XDG_DATA_HOME set empty", "", home.string(), true},
      {"XDG_DATA_HOME relative", relative, home.string(), true},
      {"XDG_DATA_HOME unset, HOME relative", std::nullopt, relative_home, false},
  };
  const char* const kept = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> kept_data_home = kept ? std::optional<std::string>(kept) : std::nullopt;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home);
    // An empty value given to the start means unset: one set empty is the check's own, which the player inherits.
    if (c.data_home) {
      ::setenv("XDG_DATA_HOME", c.data_home->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    const int status = WaitFor(StartPlayer(_dir, {{"HOME", c.home}, {"ALSOFT_DRIVERS", "null"}}));
    if (kept_data_home) {
      ::setenv("XDG_DATA_HOME", kept_data_home->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    std::error_code ignored;
    const bool at_root = fs::exists(fs::path("/Corvane") / project, ignored);
    const bool below_working_folder =
        fs::exists(fs::path(relative), ignored) || fs::exists(fs::path(relative_home), ignored);
    fs::remove_all(fs::path("/Corvane") / project, ignored);
    fs::remove_all(fs::path(relative), ignored);
    fs::remove_all(fs::path(relative_home), ignored);
    EXPECT_FALSE(at_root) << "the folder was made at the file system's root";
    EXPECT_FALSE(below_working_folder) << "the folder was made below the working folder";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    const std::string shown = ReadAll(_dir / "stderr.txt");
    if (c.made) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
      EXPECT_NE(ReadAll(expected / "debug.txt").find("the story's last line"), std::string::npos)
          << "no log below the home folder";
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_NE(shown.find("could not be made: neither XDG_DATA_HOME nor HOME holds an absolute path"),
                std::string::npos)
          << shown;
    }
  }
}

// The log's lines are written in the engine's own words, whichever script reads: the story, a side script and a state
// loop each wait and reach the end of their text. One row a line: its text, as a whole line or a line's start.
TEST_F(PlayerStartTest, TheLogWritesItsLinesInTheirOwnWords) {
  WriteGameWithSideScriptAndStateLoop(_dir);
  struct Row {
    const char* text;
    bool whole_line;
  };
  const Row rows[] = {
      {"[Parser::ReadScriptBreak] _ParserState != PARSE_CONT. _ParserState:WAIT_TIME", true},
      {"[Parser::ReadScriptBreak] end of file", true},
      {"[Parser::ReadScript] duration:", false},
      {"log created (d-m-y): ", false},
      {"Core Version: 14.0.2", true},
      {"Engine Usage: 1", true},
      {"extern compiled: ", false},
      {"extern linked: ", false},
      {"system RAM: ", false},
      {"checking ConfigFileExists", true},
      {"path", true},
      {"start CoreMgr", true},
      {"setting releaseUnusedMemoryAutoBound: ", false},
      {"reached end of constructor", true},
      {"the story's last line", true},
      {"CloseEngine ", true},
      {"destroying CLogMgr", true},
  };
  ::setenv("CORVANE_MAX_FRAMES", "20000", 1);
  const int status = WaitFor(StartPlayer(_dir, {{"ALSOFT_DRIVERS", "null"}}));
  ::unsetenv("CORVANE_MAX_FRAMES");
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(_dir / "stderr.txt");
  std::vector<std::string> lines;
  std::istringstream log(ReadAll(_dir / "debug.txt"));
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return row.whole_line ? line == row.text : line.starts_with(row.text);
    });
    EXPECT_TRUE(found);
  }
}

// A called script holds the script that called it until it ends, whichever way it reads (scriptReadType 0 or 1):
// the caller's next line runs after the called script's wait and last line, while a side script and a state loop
// read on beside them.
TEST_F(PlayerStartTest, ACalledScriptHoldsItsCallerWhicheverWayItReads) {
  WriteGameWithSideScriptAndStateLoop(_dir);
  std::ofstream(_dir / "Data" / "Scripts" / "start.txt") << "empty walker 10 10 1\n"
                                                            "stateLoop walker states.txt st_ run\n"
                                                            "parallel_script side.txt\n"
                                                            "SystemLog \"caller before the call\"\n"
                                                            "script called.txt\n"
                                                            "SystemLog \"caller after the call\"\n"
                                                            "endGame\n";
  std::ofstream(_dir / "Data" / "Scripts" / "states.txt") << "bookmark st_run\n"
                                                             "SystemLog \"the state loop reads\"\n"
                                                             "wait 50\n";
  ::setenv("CORVANE_MAX_FRAMES", "20000", 1);
  for (const char* read_type : {"0", "1"}) {
    SCOPED_TRACE(std::string("scriptReadType ") + read_type);
    std::ofstream(_dir / "Data" / "Scripts" / "called.txt") << "scriptReadType " << read_type << "\n"
                                                            << "SystemLog \"called before its wait\"\n"
                                                               "wait 400\n"
                                                               "SystemLog \"called after its wait\"\n";
    fs::remove(_dir / "debug.txt");
    const int status = WaitFor(StartPlayer(_dir, {{"ALSOFT_DRIVERS", "null"}}));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(_dir / "stderr.txt");
    const std::string log = ReadAll(_dir / "debug.txt");
    const size_t before = log.find("\ncaller before the call\n");
    const size_t called_waits = log.find("\ncalled before its wait\n");
    const size_t called_ends = log.find("\ncalled after its wait\n");
    const size_t after = log.find("\ncaller after the call\n");
    ASSERT_NE(after, std::string::npos) << "the caller never read on";
    EXPECT_LT(before, called_waits);
    EXPECT_LT(called_waits, called_ends);
    EXPECT_LT(called_ends, after) << "the caller read on while the called script waited";
    EXPECT_NE(log.find("\nthe state loop reads\n"), std::string::npos);
  }
  ::unsetenv("CORVANE_MAX_FRAMES");
}

// Under a process limit the system refuses threads: the player's own, the sound library's and the GL driver's (which
// would wait for them without end). Whichever thread is refused, the player ends with one line that says so, and with
// enough threads the game plays to its end; it never hangs nor crashes.
TEST_F(PlayerStartTest, UnderAThreadLimitThePlayerEndsWithOneLine) {
  // The sanitizers' runtimes start the threads in a sanitized build, so the player does not count the refused ones
  // there (CoreApp::ThreadStarts) and the GL driver waits for its thread as it would without the count.
  if (kSanitizedBuild) GTEST_SKIP() << "a sanitized player does not count refused thread starts";
  WriteGameWithSideScriptAndStateLoop(_dir);
  const std::string refused =
      "the system let no more threads be made (is the number of processes limited, ulimit -u?), exiting application.";
  ::setenv("CORVANE_MAX_FRAMES", "20000", 1);
  for (const char* allowed : {"0", "1", "2", "3", "4", "5", "6", "8", "10", "12", "16", "24", ""}) {
    SCOPED_TRACE(std::string("threads allowed: ") + (*allowed ? allowed : "any"));
    fs::remove(_dir / "debug.txt");
    const pid_t child = StartPlayer(_dir, {{"ALSOFT_DRIVERS", "null"},
                                           {"LP_NUM_THREADS", "4"},
                                           {"LD_PRELOAD", CORVANE_START_SHIM_PATH},
                                           {"CORVANE_SHIM_THREADS", allowed}});
    ASSERT_GT(child, 0);
    const std::optional<int> status = WaitForEndWithin(child, 60);
    ASSERT_TRUE(status) << "the player hung:\n" << ReadAll(_dir / "stderr.txt");
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    const std::string said = ReadAll(_dir / "stderr.txt");
    if (*allowed == '\0') {
      EXPECT_EQ(WEXITSTATUS(*status), 0) << said;
      EXPECT_NE(ReadAll(_dir / "debug.txt").find("the story's last line"), std::string::npos);
    } else if (WEXITSTATUS(*status) != 0 || std::string(allowed).size() == 1) {
      // A handful of threads is too few for any start.
      EXPECT_EQ(WEXITSTATUS(*status), 1) << said;
      EXPECT_EQ(Count(said, refused), 1u) << said;
    }
    EXPECT_EQ(Count(said, "Corvane FATAL"), said.find("Corvane FATAL") == std::string::npos ? 0u : 1u) << said;
    for (const auto& entry : fs::directory_iterator(_dir))
      EXPECT_NE(entry.path().filename().string().rfind("crash_report", 0), 0u) << entry.path();
  }
  ::unsetenv("CORVANE_MAX_FRAMES");
}

// A termination signal ends the player at every stage of its start: before its first thread, while the stream
// manager starts its worker, while the GL driver is asked for the first time, in the first frame, while the game
// waits; also
// where the player is stuck in a library that never returns, which ends it after a few seconds with one line.
TEST_F(PlayerStartTest, ATerminationSignalEndsThePlayerAtEveryStageOfItsStart) {
  WriteGameWithSideScriptAndStateLoop(_dir);
  // The story waits for the signal.
  std::ofstream(_dir / "Data" / "Scripts" / "start.txt") << "empty walker 10 10 1\n"
                                                            "stateLoop walker states.txt st_ run\n"
                                                            "parallel_script side.txt\n"
                                                            "SystemLog \"waiting for the signal\"\n"
                                                            "wait\n";
  struct Case {
    const char* what;
    const char* stall;  // the call that never returns; none: nothing is stuck
    int after_ms;       // when the signal is sent
  };
  const Case cases[] = {
      {"at its first instruction", "", 0},
      {"while the stream manager starts its worker", "pthread_create:1", 1000},
      {"while a later thread starts", "pthread_create:3", 1000},
      {"while the GL driver is first asked", "glGetIntegerv:1", 1000},
      {"in the first frame", "glClear:1", 1000},
      {"shortly after the start", "", 150},
      {"while the game waits", "", 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(_dir / "debug.txt");
    const pid_t child = StartPlayer(
        _dir, {{"ALSOFT_DRIVERS", "null"}, {"LD_PRELOAD", CORVANE_START_SHIM_PATH}, {"CORVANE_SHIM_STALL", c.stall}});
    ASSERT_GT(child, 0);
    // From the player's first instruction on: the child of the check is the player once its program is the copy.
    std::error_code error;
    for (int look = 0;
         look < 100000 && fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error) != _dir / "CorvaneApp";
         ++look)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(c.after_ms));
    ::kill(child, SIGTERM);
    const std::optional<int> status = WaitForEndWithin(child, 30);
    ASSERT_TRUE(status) << "the signal was not answered:\n" << ReadAll(_dir / "stderr.txt");
    const std::string said = ReadAll(_dir / "stderr.txt");
    if (WIFSIGNALED(*status)) {
      EXPECT_EQ(WTERMSIG(*status), SIGTERM) << said;
    } else if (kThreadSanitizedBuild && *c.stall != '\0' && WEXITSTATUS(*status) == 128 + SIGTERM) {
      // The thread sanitizer holds a signal raised inside a handler back until the handler returns: a stuck
      // player's end there is the exit that follows the raise, with the status a shell gives the signal.
    } else {
      EXPECT_EQ(WEXITSTATUS(*status), 0) << said;
      EXPECT_EQ(*c.stall, '\0') << "a stuck player ended as if it were not";
    }
    if (*c.stall != '\0') {
      EXPECT_NE(said.find("Corvane: a termination signal was not taken up in time (the player is stuck), exiting"),
                std::string::npos)
          << said;
    }
    for (const auto& entry : fs::directory_iterator(_dir))
      EXPECT_NE(entry.path().filename().string().rfind("crash_report", 0), 0u) << entry.path();
  }
}

// A sky-box line with a missing first face waits for the five other faces, each read on the loading thread in turn;
// the missing face is named once, by the cube's own load, and raised once.
TEST_F(PlayerStartTest, AMissingSkyFaceIsNamedOnceForItsLine) {
  fs::create_directories(_dir / "Data" / "Scripts");
  fs::create_directories(_dir / "Data" / "Images");
  fs::create_directories(_dir / "Config");
  fs::copy(corvane_check::SourceTreePath("sample/Config/commands.xml"), _dir / "Config" / "commands.xml");
  for (const char* face : {"hill.png", "meadow.png", "river.png", "sky.png", "panel.png"})
    fs::copy(corvane_check::SourceTreePath(std::string("sample/Data/Images/") + face), _dir / "Data" / "Images" / face);
  std::ofstream(_dir / "settings.xml")
      << R"(<Ferrowin><Settings writeDirectoryType="0" NovelTitle="Sky" InitialScript="start.txt" )"
         R"(CommandFile="commands.xml" Width="320" Height="240"/><GameSettings/></Ferrowin>)";
  std::ofstream(_dir / "Data" / "Scripts" / "start.txt")
      << "sky \"nofive.png\" \"hill.png\" \"meadow.png\" \"river.png\" \"sky.png\" \"panel.png\"\n"
         "SystemLog \"after the sky\"\n"
         "endGame\n";
  ::setenv("CORVANE_MAX_FRAMES", "20000", 1);
  const int status = WaitFor(StartPlayer(_dir, {{"ALSOFT_DRIVERS", "null"}}));
  ::unsetenv("CORVANE_MAX_FRAMES");
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = ReadAll(_dir / "debug.txt");
  EXPECT_NE(log.find("after the sky"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "failed to load: Images/nofive.png"), 0u) << log;
  EXPECT_EQ(Count(log, "could not get stream: /Images/nofive.png"), 1u) << log;
  // Each shown message is written to standard error under its title: one, for the missing face.
  const std::string shown = ReadAll(_dir / "stderr.txt");
  EXPECT_EQ(Count(shown, "Corvane System Message"), 1u) << shown;
  EXPECT_NE(shown.find("could not get stream: /Images/nofive.png"), std::string::npos) << shown;
}

}  // namespace
