// A press clicks only what the player saw before pressing: a press that began before a button, a choice, a slider's
// knob or a question's button was shown taking input (made, let through by a screen space that closed, faded in,
// loaded, moved under the pointer) never clicks it, and the next press does; a press begun once a frame has shown
// it clicks it, in the very next frame too. Each row runs by the pointer rule and by the touch rule, in a game with
// a side script and a state loop beside, each start in a child process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Colour/Colour.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "89.Misc/Helper.h"
#include "SDL/App.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"

namespace {

namespace fs = std::filesystem;

using corvane_test::PlayDriver;
using Point = PlayDriver::Point;

// The point the rows' objects are made at, and a spot where nothing is.
constexpr Point kOn{18, 16};
constexpr Point kAway{56, 4};

// The story's lines come after the standard head: its counters, a side script and a state loop. `{touch}` in them
// stands for the touch rule's lines (or nothing for the pointer rule).
void WriteGame(const fs::path& dir, const std::string& story, const std::string& extra_name = {},
               const std::string& extra = {}) {
  PlayDriver::WriteSmallGame(dir, "Presses", "start.txt");
  using Px = std::array<uint8_t, 4>;
  PlayDriver::WritePicture(dir, "red.png", 16, 16, [](int) { return Px{255, 0, 0, 255}; });
  PlayDriver::WritePicture(dir, "blue.png", 16, 16, [](int) { return Px{0, 0, 255, 255}; });
  PlayDriver::WritePicture(dir, "white.png", 16, 16, [](int) { return Px{255, 255, 255, 255}; });
  PlayDriver::WritePicture(dir, "green.png", 8, 8, [](int) { return Px{0, 255, 0, 255}; });
  const fs::path scripts = dir / "Data" / "Scripts";
  std::ofstream(scripts / "start.txt") << "var who = 0\nvar ready = 0\nvar chosen = 0\nvar tv = 0\nvar rel = 0\n"
                                          "parallel_script side.txt\n"
                                          "empty looper 0 0 0\n"
                                          "stateLoop looper states.txt st_ idle\n"
                                       << story << "wait 1000000\n";
  std::ofstream(scripts / "side.txt") << "var who = 100\nvar laps = 0\nbookmark lp\nvar laps += 1\nwait 10\njump lp\n";
  std::ofstream(scripts / "states.txt") << "bookmark st_idle\nvar loops = 1\n";
  if (!extra_name.empty()) std::ofstream(scripts / extra_name) << extra;
}

double Own(const wchar_t* file, const wchar_t* name) { return PlayDriver::OwnNumber(file, name); }
double Story(const wchar_t* name) { return Own(L"start.txt", name); }

void ExpectNoTrouble(const std::string& log) {
  for (const std::string& line : PlayDriver::TroubleLines(log))
    if (line.find("script id: 'looper' already exists + running. prevent load") == std::string::npos)
      ADD_FAILURE() << line;
}

std::string WithRule(std::string lines, const std::string& touch_lines) {
  const std::string mark = "{touch}";
  for (size_t at = lines.find(mark); at != std::string::npos; at = lines.find(mark))
    lines.replace(at, mark.size(), touch_lines);
  return lines;
}

struct Rule {
  const char* name;
  bool touch;
};
constexpr Rule kRules[] = {{"pointer rule", false}, {"touch rule", true}};

fs::path GameDir(pid_t check_process) { return PlayDriver::SharedGameDir("corvane_press_shown", check_process); }

// The story's number after a press at one point, held, dragged to the other and let go.
void PressDragRelease(PlayDriver& player, Point from, Point to) {
  player.PressAt(from);
  player.RunFrames(2);
  if (from.x != to.x || from.y != to.y) {
    player.MoveTo(to);
    player.RunFrames(2);
  }
  player.Release();
  player.RunFor(0.2);
}

struct HeldRow {
  const char* name;
  // The story; it sets `ready` when the press is to begin and `shown` once the object is shown taking input.
  std::string story;
  // The touch rule's lines for `{touch}`.
  std::string touch_lines;
  Point from = kOn;
  Point to = kOn;
  // The variable a click counts in, and its value after a click (0 before).
  const wchar_t* counter = L"who";
  double clicked = 1;
  std::string dialog_script = {};
  // By the touch rule a touch held on over an object touches it, then clicks it, wherever the touch began (as a
  // finger slid onto it): the object that comes under a held touch takes it.
  bool touch_takes_held = false;
};

TEST(PlayerPressShown, APressBegunBeforeTheObjectWasShownTakesNothingTheNextPressClicks) {
  const std::string button = "button C red.png red.png white.png 10 8 5 var who += 1\n";
  const std::string slider = "trackbar T green.png green.png green.png 18 16 5 horizontal 40 tv 0 10 var rel += 1\n";
  const std::string choice = "button ch_a red.png red.png white.png 10 8 5\n";
  const std::vector<HeldRow> rows = {
      {"a button made while the press is held", "var ready = 1\nwait 300\n" + button + "{touch}var shown = 1\n",
       "touchMode C 1\n"},
      {"a choice button made while the press is held",
       "var ready = 1\nwait 300\n" + choice +
           "{touch}setButtonGroup ch_\nvar shown = 1\nwait buttonSelect ch_\nvar chosen = 1\n",
       "touchMode ch_a 1\n", kOn, kOn, L"chosen"},
      {"a slider's knob made while the press is held",
       "var ready = 1\nwait 300\n" + slider + "{touch}var shown = 1\n",
       "touchMode T 1\n",
       kOn,
       {38, 16},
       L"rel"},
      {"a button under a screen space that closes while the press is held",
       button + "{touch}screenSpaceStart menu\nvar ready = 1\nwait 300\nscreenSpaceFin menu\nvar shown = 1\n",
       "touchMode C 1\n"},
      {"a button fading in while the press is held",
       "button0 C red.png red.png white.png 10 8 5 var who += 1\n{touch}var ready = 1\nwait 200\nalpha C 255 "
       "200\nwait 400\nvar shown = 1\n",
       "touchMode C 1\n"},
      {"a button moved under the held pointer",
       "button C red.png red.png white.png 40 8 5 var who += 1\n{touch}var ready = 1\nwait 300\nmove C 10 "
       "8\nwait 100\nvar shown = 1\n",
       "touchMode C 1\n",
       kOn,
       kOn,
       L"who",
       1,
       {},
       true},
      {"a question's Yes button opened while the press is held",
       "setDialogScript ask.txt\nvar ready = 1\nwait 300\ndialog \"Go?\" var who += 1\nvar shown = 1\n", "", kOn, kOn,
       L"who", 1,
       "screenSpaceStart ask\ntemp_globalvar answer = \"no\"\nbutton ask_yes red.png red.png white.png 10 8 600 "
       "temp_globalvar answer = \"yes\"\n{touch}setButtonGroup ask_\nwait buttonSelect "
       "ask_\ndelayedDestroy ask_.* 0\nscreenSpaceFin ask\ndialogResult {{answer}}\nscript_fin\n"},
  };
  for (const HeldRow& row : rows) {
    for (const Rule& rule : kRules) {
      SCOPED_TRACE(std::string(row.name) + ", " + rule.name);
      corvane_test::PlayInChild([&row, &rule] {
        const fs::path dir = GameDir(::getppid());
        fs::remove_all(dir);
        const std::string touch = rule.touch ? row.touch_lines : "";
        const std::string dialog_touch = rule.touch ? "touchMode ask_yes 1\n" : "";
        WriteGame(dir, WithRule(row.story, touch), row.dialog_script.empty() ? "" : "ask.txt",
                  WithRule(row.dialog_script, dialog_touch));
        PlayDriver player(dir);
        ASSERT_TRUE(player.RunUntil([] { return Story(L"ready") == 1; }));
        player.RunFrames(3);
        player.PressAt(row.from);
        if (row.to.x != row.from.x || row.to.y != row.from.y) player.MoveTo(row.to);
        ASSERT_TRUE(player.RunUntil([&row] {
          return row.dialog_script.empty() ? Story(L"shown") == 1 : PlayDriver::Find(L"ask_yes") != nullptr;
        })) << player.Stderr();
        player.RunFrames(4);
        player.Release();
        player.RunFor(0.3);
        const double first = rule.touch && row.touch_takes_held ? row.clicked : 0;
        EXPECT_EQ(Story(row.counter), first) << "what the press held on took";
        player.MoveTo(kAway);
        player.RunFrames(2);
        PressDragRelease(player, row.dialog_script.empty() ? row.from : kOn, row.to);
        player.RunFor(0.3);
        EXPECT_EQ(Story(row.counter), first + row.clicked) << "the next press did not click it";
        EXPECT_EQ(Own(L"side.txt", L"who"), 100) << "the side script's own who";
        EXPECT_GT(Own(L"side.txt", L"laps"), 0) << "the side script reads on beside";
        ExpectNoTrouble(player.Quit());
      });
    }
  }
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

// A game loaded while the press is held: the loaded button takes nothing of that press, and the next press clicks
// it. (A loaded object follows the pointer rule: its touch rule is not saved.)
TEST(PlayerPressShown, AButtonLoadedWhileThePressIsHeldTakesOnlyTheNextPress) {
  const std::string saved_story = "button C red.png red.png white.png 10 8 5 var who += 1\nsave 1 32 18\n";
  corvane_test::PlayInChild([&saved_story] {
    const fs::path dir = GameDir(::getppid());
    fs::remove_all(dir);
    WriteGame(dir, saved_story);
    PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([&dir] { return fs::exists(dir / "SaveData" / "saveslot1.png"); }));
    player.RunFrames(3);
    ExpectNoTrouble(player.Quit());
  });
  corvane_test::PlayInChild([&saved_story] {
    const fs::path dir = GameDir(::getppid());
    ASSERT_TRUE(fs::exists(dir / "SaveData")) << "the last start left no game folder";
    WriteGame(dir, saved_story);
    std::ofstream(dir / "Data" / "Scripts" / "start.txt") << "var ready = 1\nwait 300\nload 1\nwait 1000000\n";
    PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([] { return Story(L"ready") == 1; }));
    player.RunFrames(3);
    player.PressAt(kOn);
    ASSERT_TRUE(player.RunUntil([] { return PlayDriver::Find(L"C") != nullptr; }));
    player.RunFrames(4);
    player.Release();
    player.RunFor(0.3);
    EXPECT_EQ(Story(L"who"), 0) << "the press begun before the load clicked the loaded button";
    player.MoveTo(kAway);
    player.RunFrames(2);
    PressDragRelease(player, kOn, kOn);
    EXPECT_EQ(Story(L"who"), 1) << "the next press did not click it";
    EXPECT_EQ(Own(L"side.txt", L"who"), 100) << "the side script's own who";
    ExpectNoTrouble(player.Quit());
  });
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

// The frame count of the renderer.
uint32_t RenderCalls() { return qor::CRenderMgr::GetInstance().RenderCalls(); }

int Alpha(const wchar_t* name) {
  const std::shared_ptr<qor::NObj> obj = PlayDriver::Find(name);
  if (!obj) return -1;
  const qor::CColour* colour = obj->GetAbstractState().FindComponent<qor::CColour>();
  return colour ? static_cast<int>(colour->GetColour().a) : -1;
}

SDL_Event ButtonEvent(PlayDriver& player, Uint32 type, Point game) {
  SDL_Event event{};
  event.type = type;
  event.button.windowID = SDL_GetWindowID(player.App().GetWindow());
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  const Point window = PlayDriver::WindowPoint(game);
  event.button.x = static_cast<Sint32>(window.x);
  event.button.y = static_cast<Sint32>(window.y);
  return event;
}

struct AtOnceRow {
  const char* name;
  std::string story;
  std::string touch_lines;
  // What the player does until the object has just been shown; the frame after, the press comes.
  std::function<void(PlayDriver&)> until_shown;
  const wchar_t* counter = L"who";
  // The object is made by a click's command, which gives it no touch rule of its own: the pointer rule only.
  bool pointer_only = false;
};

// A click on the menu's button M (at 40 8): its release runs M's command in a frame that is drawn.
void ClickMenuButton(PlayDriver& player) {
  const Point menu_button{44, 12};
  player.MoveTo(menu_button);
  for (int i = 0; i < 3; ++i) {
    player.PushEvent(ButtonEvent(player, SDL_MOUSEBUTTONDOWN, menu_button));
    player.Frame();
  }
  // The frame of the release is drawn: it is due by then (the wait only makes it due, it times nothing).
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  const uint32_t before = RenderCalls();
  player.PushEvent(ButtonEvent(player, SDL_MOUSEBUTTONUP, menu_button));
  player.Frame();
  ASSERT_NE(RenderCalls(), before) << "the frame of the release was not drawn";
}

TEST(PlayerPressShown, APressBegunRightAfterAFrameShowedTheObjectClicksIt) {
  const std::vector<AtOnceRow> rows = {
      {"a button whose fade-in has just ended",
       "button0 C red.png red.png white.png 10 8 5 var who += 1\n{touch}var ready = 1\nalpha C 255 300\n",
       "touchMode C 1\n",
       [](PlayDriver& player) {
         player.MoveTo(kOn);
         // Frames until one draws the button at its full alpha.
         for (int i = 0; i < 20000 && player.Running(); ++i) {
           const uint32_t before = RenderCalls();
           player.Frame();
           if (Alpha(L"C") == 255 && RenderCalls() != before) break;
         }
       }},
      {"a button under a screen space that its own button has just closed",
       "button C red.png red.png white.png 10 8 5 var who += 1\n{touch}screenSpaceStart menu\nbutton M blue.png "
       "blue.png blue.png 40 8 5 screenSpaceFin menu\n{touchm}var ready = 1\n",
       "touchMode C 1\n", ClickMenuButton},
      {"a button made by another button's click",
       "button M blue.png blue.png blue.png 40 8 5 button C red.png red.png white.png 10 8 5 var who += 1\nvar "
       "ready = 1\n",
       "", ClickMenuButton, L"who", true},
      {"a slider made by a button's click",
       "button M blue.png blue.png blue.png 40 8 5 trackbar T green.png green.png green.png 18 16 5 horizontal 40 tv "
       "0 10 var rel += 1\nvar ready = 1\n",
       "", ClickMenuButton, L"rel", true},
      {"a button shown for many frames",
       "button C red.png red.png white.png 10 8 5 var who += 1\n{touch}var ready = 1\n", "touchMode C 1\n",
       [](PlayDriver& player) {
         player.MoveTo(kOn);
         player.RunFor(0.5);
       }},
  };
  for (const AtOnceRow& row : rows) {
    for (const Rule& rule : kRules) {
      if (rule.touch && row.pointer_only) continue;
      SCOPED_TRACE(std::string(row.name) + ", " + rule.name);
      corvane_test::PlayInChild([&row, &rule] {
        const fs::path dir = GameDir(::getppid());
        fs::remove_all(dir);
        std::string story = WithRule(row.story, rule.touch ? row.touch_lines : "");
        const std::string mark = "{touchm}";
        if (const size_t at = story.find(mark); at != std::string::npos)
          story.replace(at, mark.size(), rule.touch ? "touchMode M 1\n" : "");
        WriteGame(dir, story);
        PlayDriver player(dir);
        ASSERT_TRUE(player.RunUntil([] { return Story(L"ready") == 1; }));
        player.RunFrames(3);
        row.until_shown(player);
        // The pointer onto the object and the press in one frame, held two frames, let go.
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.windowID = SDL_GetWindowID(player.App().GetWindow());
        const Point window = PlayDriver::WindowPoint(kOn);
        motion.motion.x = static_cast<Sint32>(window.x);
        motion.motion.y = static_cast<Sint32>(window.y);
        player.PushEvent(motion);
        player.PushEvent(ButtonEvent(player, SDL_MOUSEBUTTONDOWN, kOn));
        player.Frame();
        player.PushEvent(ButtonEvent(player, SDL_MOUSEBUTTONDOWN, kOn));
        player.Frame();
        player.PushEvent(ButtonEvent(player, SDL_MOUSEBUTTONDOWN, kOn));
        player.Frame();
        player.PushEvent(ButtonEvent(player, SDL_MOUSEBUTTONUP, kOn));
        player.Frame();
        player.RunFor(0.2);
        EXPECT_EQ(Story(row.counter), 1) << "a press begun after a frame showed it did not click it";
        ExpectNoTrouble(player.Quit());
      });
    }
  }
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

}  // namespace
