// The player: a headless run on a small game folder with injected window events (what reaches the engine, the
// start-up log, the title, the clean exit after the close button) and the start without a settings file.
#include "SDL/App.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "Code/00.Core/CoreTestHost.h"
#include "Utilities/WaitScale.h"

extern char** environ;

namespace {

// The clipboard's text; SDL hands out a copy that the caller frees.
std::string ClipboardText() {
  char* text = SDL_GetClipboardText();
  std::string copy = text != nullptr ? text : "";
  SDL_free(text);
  return copy;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Each text found after the one before it.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts) {
  size_t from = 0;
  for (const std::string& part : parts) {
    const size_t at = text.find(part, from);
    EXPECT_NE(at, std::string::npos) << "'" << part << "' missing or out of order";
    if (at != std::string::npos) from = at + part.size();
  }
}

class PlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The player makes its own managers; whatever the check program keeps steps aside and comes back after.
    corvane_core_test::DestroyEveryManager();
    _saved_vars = qor::CoreHelper::CoreVars();
    _dir = std::filesystem::temp_directory_path() / ("corvane_player_" + std::to_string(::getpid()));
    std::filesystem::remove_all(_dir);
    std::filesystem::create_directories(_dir / "Data" / "Scripts");
  }

  void TearDown() override {
    qor::CoreMgr::DestroyInstance();
    corvane_core_test::DestroyEveryManager();
    qor::CoreHelper::CoreVars() = _saved_vars;
    std::filesystem::remove_all(_dir);
  }

  std::string DirText() const { return _dir.string() + "/"; }

  std::filesystem::path _dir;

 private:
  qor::CoreVariables _saved_vars;
};

void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

void PushKey(Uint32 type, SDL_Keycode key) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  Push(event);
}

void PushButton(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event event{};
  event.type = type;
  event.button.button = button;
  event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = x;
  event.button.y = y;
  Push(event);
}

void PushWheel(float amount) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = static_cast<Sint32>(amount);
  event.wheel.preciseY = amount;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  Push(event);
}

// The player's whole life in this process: its start-up may run only once per process.
TEST_F(PlayerTest, HeadlessRunFeedsEventsToTheEngineAndExitsOnClose) {
  std::ofstream(_dir / "settings.xml")
      << R"(<Ferrowin><Settings writeDirectoryType="0" NovelTitle="Smoke Game" )"
         R"(InitialScript="start.txt" CommandFile="commands.xml" Width="320" Height="240" )"
         R"(disallowPopups="true"/><GameSettings/></Ferrowin>)";
  std::ofstream(_dir / "Data" / "Scripts" / "start.txt") << "// the smoke game\n";
  std::filesystem::create_directories(_dir / "Config");
  std::ofstream(_dir / "Config" / "commands.xml") << "<ScriptStrings/>";
  CStreamLoadMgr::CreateInstance(uint8_t{1});
  ASSERT_TRUE(CStreamLoadMgr::GetInstance().Init(NHelper::s2ws(DirText()), NHelper::s2ws(DirText())));
  // A guard against a loop that never ends; the close below ends it after a few frames.
  ::setenv("CORVANE_MAX_FRAMES", "5000", 1);

  SDL_Window* const check_window = SDL_GL_GetCurrentWindow();
  const SDL_GLContext check_context = SDL_GL_GetCurrentContext();
  int exit_code = -1;
  std::string resized_to;
  {
    char program[] = "CorvaneApp";
    char* argv[] = {program, nullptr};
    CoreApp::MyApp app(1, argv, 1);
    ASSERT_NE(app.GetWindow(), nullptr);
    ASSERT_TRUE(qor::CoreMgr::Exists());
    EXPECT_EQ(app.getWindowSize(), (CoreApp::MyAppAbstract::Size{320, 240}));
    EXPECT_EQ(SDL_GetWindowFlags(app.GetWindow()) & (SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS), 0u);

    // Pop-ups are disallowed: an error raises the script event only, and nothing waits to be shown.
    app.ShowErrorMessage("not shown");
    EXPECT_FALSE(qor::CoreMgr::GetInstance().RunEventFunctions());

    // The clipboard takes dialogue only when the settings ask for it.
    SDL_SetClipboardText("before");
    app.copyToClipboard("dialogue");
    EXPECT_EQ(ClipboardText(), "before");
    qor::CoreHelper::CoreVars().copy_dialogue_to_clipboard = true;
    app.copyToClipboard("dialogue");
    EXPECT_EQ(ClipboardText(), "dialogue");

    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // A window covering the desktop; the fixed-size window returns to its size when its viewport event comes.
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(app.GetWindow()), &desktop), 0);
    app.setWindowSizeByMode(0, {});
    EXPECT_EQ(app.getWindowSize(), (CoreApp::MyAppAbstract::Size{desktop.w + 2, desktop.h + 2}));
    PushKey(SDL_KEYDOWN, SDLK_RETURN);
    PushKey(SDL_KEYUP, SDLK_RETURN);
    PushKey(SDL_KEYDOWN, SDLK_a);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 11, 21);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 12, 22);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 30, 40);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_X1, 30, 40);
    PushWheel(1.0f);
    PushWheel(0.5f);
    PushWheel(-2.0f);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 50;
    motion.motion.y = 60;
    Push(motion);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "a");
    Push(text);
    SDL_Event edit{};
    edit.type = SDL_TEXTEDITING;
    std::strcpy(edit.edit.text, "か");
    edit.edit.start = 0;
    edit.edit.length = 1;
    Push(edit);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.windowID = SDL_GetWindowID(app.GetWindow());
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(focus);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);

    exit_code = app.exec();
    EXPECT_STREQ(SDL_GetWindowTitle(app.GetWindow()), "Smoke Game - Corvane (Tallow Engine)");
    EXPECT_EQ(app.getWindowSize(), (CoreApp::MyAppAbstract::Size{320, 240}));
    resized_to = fmt::format("tecore size: viewportEvent. window size: ({}, {})", desktop.w + 2, desktop.h + 2);
  }
  ::unsetenv("CORVANE_MAX_FRAMES");
  SDL_GL_MakeCurrent(check_window, check_context);

  EXPECT_EQ(exit_code, 0);
  // The close button's signal closed the engine: its managers are gone.
  EXPECT_TRUE(qor::CoreHelper::CoreVars().close_requested);
  EXPECT_FALSE(qor::CParserMgr::Exists());

  // The fixed-size window was back at the render resolution when the pointer events came (its first viewport
  // event sized it at once): a window pixel is an engine unit.
  ASSERT_TRUE(qor::CInputMgr::Exists());
  EXPECT_EQ(qor::CInputMgr::GetInstance().GetMouseQorPosition(), (CoreMath::Vector2<float>{50, 60}));

  ExpectInOrder(ReadAll(_dir / "debug.txt"),
                {"extern compiled: ", "extern linked: ", "system RAM: ", "checking ConfigFileExists", "path",
                 "Initial sizes. window:", "start CoreMgr", "CoreMgr::Init complete", "reached end of constructor",
                 resized_to, "event: 6",
                 // A second event of a key in one input window waits for the next one.
                 "delegating. UpdateQorKeyState: enter", "delegating. UpdateQorKeyState: l.click", "text input: a",
                 "text edit: か (start-point:0, length:1)", "WINDOWEVENT_FOCUS_LOST", "exitEvent",
                 // The fixed-size window's way back, queued behind the injected events.
                 "tecore size: viewportEvent. window size: (320, 240)", "CloseEngine"});
  // The window keys the player reads are added to the settings, empty.
  const std::string settings = ReadAll(_dir / "settings.xml");
  EXPECT_NE(settings.find(R"(WindowSizeAdjustable="")"), std::string::npos);
  EXPECT_NE(settings.find(R"(WindowBorderless="")"), std::string::npos);
}

// Starts the built player in `dir` (its read and write directory) without a display; the child's id, or -1.
pid_t StartPlayerIn(const std::filesystem::path& dir) {
  const std::filesystem::path program = dir / "CorvaneApp";
  // Copied beside it and renamed over it: an earlier start's player may still be ending from that file, and a
  // running program's file cannot be written into.
  const std::filesystem::path copy = dir / "CorvaneApp.new";
  std::filesystem::copy_file(CORVANE_APP_PATH, copy, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(copy, program);

  std::vector<std::string> env_texts;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (text.rfind("DISPLAY=", 0) == 0 || text.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
    if (text.rfind("SDL_VIDEODRIVER=", 0) == 0) continue;
    env_texts.push_back(text);
  }
  env_texts.emplace_back("SDL_VIDEODRIVER=offscreen");
  std::vector<char*> env;
  for (std::string& text : env_texts) env.push_back(text.data());
  env.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, (dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  std::string program_text = program.string();
  char* argv[] = {program_text.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program_text.c_str(), &files, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&files);
  return spawned == 0 ? child : -1;
}

// Runs the built player in `dir` to its end; returns the wait status.
int RunPlayerIn(const std::filesystem::path& dir) {
  const pid_t child = StartPlayerIn(dir);
  if (child < 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// Each start that cannot go on shows its fatal message (on standard error too) and ends the player with a failure.
TEST_F(PlayerTest, FailedStartShowsFatalMessageAndFails) {
  const struct {
    const char* name;
    const char* settings;  // none: no settings file
    std::string message;
    std::string icon = {};  // the bytes of Images/icon.png, when there is one
  } cases[] = {
      {"no settings", nullptr, "settings.xml file does not exist, exiting application. (read directory: {dir})"},
      {"missing icon", R"(<Ferrowin><Settings Icon="missing.png"/><GameSettings/></Ferrowin>)",
       "setAppIcon: get icon file: 'Images/missing.png' failed (set in: settings.xml)"},
      // The header of an 8192 x 8192 picture of 16-bit channels: 512 MiB of pixels while it decodes.
      {"icon beyond the picture budget", R"(<Ferrowin><Settings Icon="icon.png"/><GameSettings/></Ferrowin>)",
       "setAppIcon: icon file 'Images/icon.png' is larger than a picture may be (more than the 268435456 bytes "
       "allowed (sysMaxImageMB)",
       std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x20\0\0\0\x20\0\x10\x06\0\0\0\0\0\0\0", 33)},
      {"settings not XML", "<Ferrowin><Settings Width=",
       "settings.xml file could not be read (it is not valid XML), exiting application. (read directory: {dir})"},
      {"project folder leaving the per-user folder",
       R"(<Ferrowin><Settings writeDirectoryType="1" sysProjectFolder="../../../../elsewhere"/><GameSettings/></Ferrowin>)",
       "CStreamLoadMgr init failed, most likely non-writeable directory. exiting application\nsysProjectFolder "
       "'../../../../elsewhere' in settings.xml must be one plain folder name (no separator, \".\" or \"..\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = _dir / c.name;
    std::filesystem::create_directories(dir);
    if (c.settings) std::ofstream(dir / "settings.xml") << c.settings;
    if (!c.icon.empty()) {
      std::filesystem::create_directories(dir / "Images");
      std::ofstream(dir / "Images" / "icon.png", std::ios::binary) << c.icon;
    }

    const int status = RunPlayerIn(dir);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);

    EXPECT_EQ(ReadAll(dir / "stdout.txt").rfind("argv0: " + (dir / "CorvaneApp").string() + "\n", 0), 0u);
    const std::string shown = ReadAll(dir / "stderr.txt");
    const std::string message =
        NHelper::ws2s(NHelper::ReplaceAll(NHelper::s2ws(c.message), L"{dir}", NHelper::s2ws(dir.string() + "/")));
    EXPECT_NE(shown.find("Corvane FATAL (" + NHelperXML::GetCoreVersion() + ")"), std::string::npos) << shown;
    EXPECT_NE(shown.find(message), std::string::npos) << shown;
    // The engine never started.
    EXPECT_EQ(ReadAll(dir / "debug.txt").find("CoreMgr::Init complete"), std::string::npos);
  }
}

}  // namespace

namespace {

// A game folder whose start script is `script`, with a render size of width x height.
void WriteGame(const std::filesystem::path& dir, const std::string& script, int width, int height) {
  std::filesystem::create_directories(dir / "Data" / "Scripts");
  std::filesystem::create_directories(dir / "Config");
  std::ofstream(dir / "settings.xml") << fmt::format(
      R"(<Ferrowin><Settings writeDirectoryType="0" NovelTitle="End Game" InitialScript="start.txt" )"
      R"(CommandFile="commands.xml" Width="{}" Height="{}" disallowPopups="true"/><GameSettings/></Ferrowin>)",
      width, height);
  std::ofstream(dir / "Data" / "Scripts" / "start.txt") << script;
  std::ofstream(dir / "Config" / "commands.xml") << "<ScriptStrings/>";
}

// A script that ends the game ends the player by itself, cleanly and at once.
TEST_F(PlayerTest, ScriptEndsTheGameAndThePlayerExitsCleanly) {
  WriteGame(_dir,
            "SystemLog \"first line\"\nSystemLog \"second {line}\"\nSystemLog \"third line\"\nendGame\n"
            "SystemLog \"never read\"\n",
            320, 240);
  // A guard against a player that does not end: the loop paces itself at about 500 frames a second, so the guard
  // would end it only after half a minute, far later than the bound below (start-up included).
  ::setenv("CORVANE_MAX_FRAMES", "20000", 1);
  const auto start = std::chrono::steady_clock::now();
  const int status = RunPlayerIn(_dir);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ::unsetenv("CORVANE_MAX_FRAMES");

  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(elapsed, std::chrono::duration<double>(10 * corvane_test::WaitScale()));
  const std::string log = ReadAll(_dir / "debug.txt");
  ExpectInOrder(log, {"CoreMgr::Init complete", "first line\n\n[Stack]", "second {line}\n\n[Stack]",
                      "third line\n\n[Stack]", "[ExecuteEndGame] APPLICATION MODE) endGame.", "CloseEngine"});
  EXPECT_EQ(log.find("never read"), std::string::npos);
}

// A render size below 1 makes the start-up fail instead of running a game without a picture.
TEST_F(PlayerTest, RenderSizeBelowOneFailsTheStart) {
  WriteGame(_dir, "// nothing\n", -5, 720);
  const int status = RunPlayerIn(_dir);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string reason = "tecore size: setAppResolution refused. size:(-5, 720)";
  EXPECT_NE(ReadAll(_dir / "debug.txt").find(reason), std::string::npos);
  // The box names the reason the log gives, below its first line.
  const std::string box = ReadAll(_dir / "stderr.txt");
  const size_t failed = box.find("CoreMgr Init failed");
  ASSERT_NE(failed, std::string::npos) << box;
  EXPECT_NE(box.find(reason, failed), std::string::npos) << box;
}

// A game area the graphics cannot draw, or whose render targets pass the decoded-media total, fails the start with
// the line that says why, before the memory is taken.
TEST_F(PlayerTest, RenderSizeBeyondTheBoundsFailsTheStart) {
  const struct {
    int width;
    int height;
    const char* logged;
  } cases[] = {
      {16384, 16384, "(sysMaxMediaTotalMB): render size 16384 x 16384 (its render targets)"},
      {100000, 90, "render size 100000 x 90 refused: it may be at most"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    const std::filesystem::path dir = _dir / std::to_string(c.width);
    WriteGame(dir, "// nothing\n", c.width, c.height);
    const int status = RunPlayerIn(dir);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(ReadAll(dir / "debug.txt").find(c.logged), std::string::npos) << ReadAll(dir / "debug.txt");
    const std::string box = ReadAll(dir / "stderr.txt");
    const size_t failed = box.find("CoreMgr Init failed");
    ASSERT_NE(failed, std::string::npos) << box;
    EXPECT_NE(box.find(c.logged, failed), std::string::npos) << "the box names the log's reason\n" << box;
  }
}

// A script cannot leave the player unable to start: an unknown window mode and a window larger than the display are
// refused and not kept, and a start that finds such a window kept opens one of the game's own size, with a warning.
TEST_F(PlayerTest, AWindowThatCannotBeHadIsNeitherKeptNorOpenedByTheNextStart) {
  WriteGame(_dir, "screen 5 700 300\nscreen 1 100000 90000\nendGame\n", 320, 240);
  int status = RunPlayerIn(_dir);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string log = ReadAll(_dir / "debug.txt");
  EXPECT_NE(log.find("screen: unknown window mode 5 (known: 0 to 4)"), std::string::npos) << log;
  EXPECT_NE(log.find("screen: a window of 100000 x 90000 is larger than this display can show"), std::string::npos);
  const std::string settings = ReadAll(_dir / "settings.xml");
  EXPECT_EQ(settings.find("vn_sysWindowMode=\"5\""), std::string::npos) << settings;
  EXPECT_EQ(settings.find("100000"), std::string::npos) << settings;

  const struct {
    const char* kept;
    const char* warning;
  } cases[] = {
      {R"(vn_sysWindowMode="5" vn_win_width="700" vn_win_height="300")",
       "settings.xml: the saved window mode '5' is unknown; the window opens at the game's size (320 x 240)"},
      {R"(vn_sysWindowMode="1" vn_win_width="100000" vn_win_height="90000")",
       "settings.xml: the saved window size 100000 x 90000 is larger than this display can show"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    WriteGame(_dir, "endGame\n", 320, 240);
    std::string game = ReadAll(_dir / "settings.xml");
    game.replace(game.find("<GameSettings/>"), std::string("<GameSettings/>").size(),
                 std::string("<GameSettings ") + c.kept + "/>");
    std::ofstream(_dir / "settings.xml") << game;
    status = RunPlayerIn(_dir);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    log = ReadAll(_dir / "debug.txt");
    ExpectInOrder(log, {c.warning, "tecore size: setWindowSize. window size: (320, 240)", "CoreMgr::Init complete"});
  }
}

}  // namespace

namespace {

// What a player changes in its system and global variables is there at the next start: the window's close writes
// the system variables into the settings, `saveGlobalVars` the global ones into the global file.
TEST_F(PlayerTest, SystemAndGlobalVariablesSurviveACloseAndTheNextStart) {
  WriteGame(_dir,
            "systemvar vn_sysBgmVolume = 40\nglobalvar visits = 3\nsaveGlobalVars\n"
            "SystemLog \"variables set\"\nwait\n",
            320, 240);
  const pid_t first = StartPlayerIn(_dir);
  ASSERT_GT(first, 0);
  // Closed like a window once its script has run: SDL turns the termination signal into its quit event.
  bool ready = false;
  for (int i = 0; i < 200 * corvane_test::WaitScale() && !ready; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ready = ReadAll(_dir / "debug.txt").find("variables set") != std::string::npos;
  }
  ::kill(first, SIGTERM);
  int status = 0;
  ::waitpid(first, &status, 0);
  ASSERT_TRUE(ready);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(ReadAll(_dir / "settings.xml").find("vn_sysBgmVolume"), std::string::npos);

  std::ofstream(_dir / "Data" / "Scripts" / "start.txt")
      << "SystemLog \"volume {{vn_sysBgmVolume}} visits {{visits}}\"\nendGame\n";
  std::filesystem::remove(_dir / "debug.txt");
  status = RunPlayerIn(_dir);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(ReadAll(_dir / "debug.txt").find("volume 40 visits 3"), std::string::npos) << ReadAll(_dir / "debug.txt");
}

// A game whose write directory is the per-user folder keeps the player's settings there: what a start changed and
// saved (volumes, text speed, the window) is what the next start and a slot load read, not the game's first values
// in the read directory; the per-user copy is made from the read directory's file only when there is none.
TEST_F(PlayerTest, PlayersSettingsInThePerUserFolderSurviveTheNextStartAndALoad) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> saved_xdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
  ::setenv("XDG_DATA_HOME", (_dir / "user").c_str(), 1);
  const std::filesystem::path user_dir = _dir / "user" / "Corvane" / "PerUser";
  WriteGame(_dir, "", 320, 240);
  const std::string game_settings =
      R"(<Ferrowin><Settings writeDirectoryType="1" sysProjectFolder="PerUser" NovelTitle="Per User" )"
      R"(InitialScript="start.txt" CommandFile="commands.xml" Width="320" Height="240" disallowPopups="true"/>)"
      R"(<GameSettings vn_sysTextSkipMethod="0"/></Ferrowin>)";
  std::ofstream(_dir / "settings.xml") << game_settings;
  // The slot holds volume 40; the settings saved after it hold 55. The second start loads the slot and goes on after
  // the save's line with the settings' values.
  std::ofstream(_dir / "Data" / "Scripts" / "start.txt")
      << "SystemLog \"start bgm {{vn_sysBgmVolume}} speed {{vn_sysTextSpeed}}\"\n"
         "if (qoSaveExists(1)) load 1\n"
         "wait 100\n"
         "systemvar vn_sysBgmVolume = 40\n"
         "save 1 32 18\n"
         "SystemLog \"after save bgm {{vn_sysBgmVolume}} speed {{vn_sysTextSpeed}}\"\n"
         "systemvar vn_sysBgmVolume = 55\n"
         "systemvar vn_sysTextSpeed = 70\n"
         "screen 1 400 300\n"
         "saveSystemVars\n"
         "endGame\n";
  const auto start = [&]() {
    std::filesystem::remove(user_dir / "debug.txt");
    const int status = RunPlayerIn(_dir);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return ReadAll(user_dir / "debug.txt");
  };
  const std::string first = start();
  ExpectInOrder(first, {"start bgm 100 speed 30", "after save bgm 40 speed 30"});
  std::string settings = ReadAll(user_dir / "settings.xml");
  EXPECT_NE(settings.find(R"(vn_sysTextSkipMethod="0")"), std::string::npos) << "made from the game's: " << settings;
  EXPECT_NE(settings.find(R"(vn_win_width="400")"), std::string::npos) << settings;

  const std::string second = start();
  ExpectInOrder(second, {"tecore size: setWindowSize. window size: (400, 300)", "CoreMgr::Init complete",
                         "start bgm 55 speed 70", "LOAD COMPLETE", "after save bgm 55 speed 70"});
  settings = ReadAll(user_dir / "settings.xml");
  EXPECT_NE(settings.find(R"(vn_sysTextSkipMethod="0")"), std::string::npos) << settings;
  EXPECT_NE(settings.find(R"(vn_win_width="400")"), std::string::npos) << settings;
  EXPECT_EQ(ReadAll(_dir / "settings.xml"), game_settings) << "the game's own file is never written";
  if (saved_xdg)
    ::setenv("XDG_DATA_HOME", saved_xdg->c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

// The saves a script asked for are all written before the game ends: `forRun` queues its lines for the frames to
// come, and `endGame` on the next line comes before most of them have run.
TEST_F(PlayerTest, SavesQueuedBeforeEndGameAreAllWritten) {
  constexpr int kSaves = 40;
  WriteGame(_dir, fmt::format("forRun 1 {} save {{}} 32 18\nendGame\n", kSaves), 320, 240);
  const int status = RunPlayerIn(_dir);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  int written = 0;
  for (int slot = 1; slot <= kSaves; ++slot) {
    const std::filesystem::path stem = _dir / "SaveData" / ("saveslot" + std::to_string(slot));
    if (std::filesystem::exists(stem.string() + ".png") && std::filesystem::exists(stem.string() + ".mcdat")) ++written;
  }
  EXPECT_EQ(written, kSaves);
  const std::string log = ReadAll(_dir / "debug.txt");
  EXPECT_EQ(log.find("not run"), std::string::npos) << log;
}

// A close cannot be held by a loop without end: with a Lua loop in every pass of a forRun in the main script and in a
// side script, an `endGame` ends the player, and the log names the lines the close did not run. (A loop's passes
// hold the frame as the loop run at once would, so the `endGame` comes from a pass: no timer runs until they end;
// the Lua runs after a frame's first share its time limit, so the loops are long enough to outlast the close.)
TEST_F(PlayerTest, EndGameIsNotHeldByQueuedLinesWithoutEnd) {
  constexpr const char* kLoop = "forRun 1 20000000 \"if ({} == 2) endGame else lua while true do end\"\n";
  WriteGame(_dir, std::string("parallel_script side.txt\n") + kLoop + "SystemLog \"never read\"\n", 320, 240);
  std::ofstream(_dir / "Config" / "commands.xml")
      << R"(<ScriptStrings><Keywords><CmdOptions><option name="else"><word value="else"/></option></CmdOptions>)"
         R"(</Keywords></ScriptStrings>)";
  std::ofstream(_dir / "Data" / "Scripts" / "side.txt") << kLoop;
  const int status = RunPlayerIn(_dir);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = ReadAll(_dir / "debug.txt");
  ExpectInOrder(log,
                {"[ExecuteEndGame] APPLICATION MODE) endGame.", "the game ended with 2 queued command lines not run",
                 "not run: 'if ({} == 2) endGame else lua while true do end' (2 times)", "CloseEngine"});
  EXPECT_EQ(log.find("never read"), std::string::npos);
}

// The numbers of the log's lines that begin with `prefix` (each read up to the first character that is none).
std::vector<double> LoggedNumbers(const std::string& log, const std::string& prefix) {
  std::vector<double> numbers;
  const std::string line_start = "\n" + prefix;
  for (size_t at = log.find(line_start); at != std::string::npos; at = log.find(line_start, at + 1))
    numbers.push_back(std::strtod(log.c_str() + at + line_start.size(), nullptr));
  return numbers;
}

// A long forRun goes on over several frames, and a save taken while its passes run is a save of the game the loop
// run at once gives: one asked for by a pass holds the rest of the loop, which a load in a new process finishes;
// one asked for by a side script or a timer is taken once the passes have run. Each start is a new player.
TEST_F(PlayerTest, ASaveWhileALoopRunsLoadsTheGameOfTheWholeLoop) {
  const struct {
    const char* name;
    std::string main;
    std::string side;
    const char* logged;  // what each start logs at its end
  } cases[] = {
      {"a pass saves",
       "if (qoSaveExists(1)) load 1\nparallel_script side.txt\nvar x = 0\n"
       "forRun 1 100000 \"var x += 1 | if ({} == 1000) save 1 32 18\"\nSystemLog \"after x={{x}}\"\nendGame\n",
       "bookmark lp\nvar y = 1\nwait 10\njump lp\n", "after x="},
      {"a side script saves",
       "if (qoSaveExists(1)) load 1\nparallel_script side.txt\nvar x = 0\nforRun 1 100000 var x += 1\n"
       "SystemLog \"after x={{x}}\"\nwait 100\nSystemLog \"ends x={{x}}\"\nendGame\n",
       "wait 40\nsave 1 32 18\nbookmark lp\nwait 10\njump lp\n", "ends x="},
      {"a timer saves",
       "if (qoSaveExists(1)) load 1\nvar x = 0\ntimer sv 30 save 1 32 18\n"
       "forRun 1 100000 \"var x += 1 | if ({} == 99999) empty late 0 0 1\"\nwait 200\n"
       "var has = qoExistsObj(\"late\")\nif (has) var x += 1000000\nSystemLog \"ends x={{x}}\"\nendGame\n",
       "", "ends x="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(_dir);
    WriteGame(_dir, c.main, 320, 240);
    std::ofstream(_dir / "Data" / "Scripts" / "side.txt") << c.side;
    const double whole = std::string(c.name) == "a timer saves" ? 1100000 : 100000;
    for (const bool loaded : {false, true}) {
      std::filesystem::remove(_dir / "debug.txt");
      const int status = RunPlayerIn(_dir);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
      const std::string log = ReadAll(_dir / "debug.txt");
      EXPECT_EQ(log.find("LOAD COMPLETE") != std::string::npos, loaded);
      // Whatever the save caught, the loaded game ends with the whole loop run, and nothing logs less.
      for (const std::string prefix : {"after x=", "ends x="})
        for (const double number : LoggedNumbers(log, prefix))
          EXPECT_EQ(number, whole) << prefix << log.substr(0, 4000);
      EXPECT_EQ(LoggedNumbers(log, c.logged), std::vector<double>{whole}) << log.substr(0, 4000);
    }
  }
}

// A pass that waits, jumps, ends its called script or starts a screen space leaves the rest of the loop to run
// before the script reads on, and nothing sees the loop half done: a checker on its variable sees the value before
// and after it, as with the loop run at once; a side script runs beside it all the while.
TEST_F(PlayerTest, WhatAPassDoesToItsScriptHoldsOnceTheLoopHasRun) {
  WriteGame(_dir,
            "parallel_script side.txt\n"
            "var x = 0\n"
            "forRun 1 100000 \"var x += 1 | if ({} == 1) wait 20\"\n"
            "SystemLog \"wait x={{x}}\"\n"
            "var x = 0\n"
            "forRun 1 100000 \"var x += 1 | if ({} == 1) jump lp\"\n"
            "SystemLog \"not reached\"\n"
            "bookmark lp\n"
            "SystemLog \"jump x={{x}}\"\n"
            "var x = 0\n"
            "varChecker vc x SystemLog \"seen {}\"\n"
            "forRun 1 100000 var x += 1\n"
            "wait 50\n"
            "SystemLog \"checked x={{x}}\"\n"
            "var x = 1000\n"
            "script sub.txt\n"
            "SystemLog \"fin x={{x}}\"\n"
            "var x = 0\n"
            "forRun 1 100000 \"var x += 1 | if ({} == 1) screenSpaceStart menu\"\n"
            "SystemLog \"space x={{x}}\"\n"
            "endGame\n",
            320, 240);
  std::ofstream(_dir / "Data" / "Scripts" / "sub.txt")
      << "var x = 0\nforRun 1 100000 \"var x += 1 | if ({} == 1) script_fin\"\nSystemLog \"sub read on\"\n";
  std::ofstream(_dir / "Data" / "Scripts" / "side.txt") << "bookmark lp\nvar y = 1\nwait 10\njump lp\n";
  const int status = RunPlayerIn(_dir);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = ReadAll(_dir / "debug.txt");
  const std::string shown = log.substr(0, 4000);
  EXPECT_EQ(LoggedNumbers(log, "wait x="), std::vector<double>{100000}) << shown;
  EXPECT_EQ(LoggedNumbers(log, "jump x="), std::vector<double>{100000}) << shown;
  EXPECT_EQ(log.find("not reached"), std::string::npos);
  const std::vector<double> seen = LoggedNumbers(log.substr(0, log.find("checked x=")), "seen ");
  EXPECT_FALSE(seen.empty()) << shown;
  for (const double value : seen) EXPECT_TRUE(value == 0 || value == 100000) << value;
  EXPECT_EQ(LoggedNumbers(log, "checked x="), std::vector<double>{100000}) << shown;
  EXPECT_EQ(LoggedNumbers(log, "fin x="), std::vector<double>{1000}) << "the called script's own x took the passes";
  EXPECT_EQ(log.find("sub read on"), std::string::npos) << "the called script ended at its pass";
  EXPECT_EQ(LoggedNumbers(log, "space x="), std::vector<double>{100000}) << shown;
}

}  // namespace
