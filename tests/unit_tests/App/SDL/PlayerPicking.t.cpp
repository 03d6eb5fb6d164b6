// Of touchable objects that overlap under the pointer, with only the front-most let through (`touchFilterRange 1`),
// the player's click or touch runs the line of the one the frame shows there: buttons, buttons with touch areas
// and slider knobs, whatever sets their draw order (the order they were made in, the layer, the lower edge, a
// parent, a layer changed later, the distance from the camera). The press itself and the hold and drag that follow
// go to that one object too, for every pair of kinds (button, choice button, slider), by the pointer rule and the
// touch rule. Each game runs a side script and a state loop beside it, each in a child process of its own (the
// player's start-up runs once per process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "89.Misc/Helper.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"

namespace {

namespace fs = std::filesystem;

using corvane_test::PlayDriver;

// The point most rows' two objects overlap at.
constexpr PlayDriver::Point kOverlap{22, 16};

// Red (16 x 16) is the object whose line adds 1 to `who`, blue (16 x 16) and the green knob (8 x 8) add 2.
void WriteGame(const fs::path& dir, const std::string& row_lines) {
  PlayDriver::WriteSmallGame(dir, "Picking", "start.txt");
  using Px = std::array<uint8_t, 4>;
  PlayDriver::WritePicture(dir, "red.png", 16, 16, [](int) { return Px{255, 0, 0, 255}; });
  PlayDriver::WritePicture(dir, "blue.png", 16, 16, [](int) { return Px{0, 0, 255, 255}; });
  PlayDriver::WritePicture(dir, "green.png", 8, 8, [](int) { return Px{0, 255, 0, 255}; });
  // The pressed picture of the press checks' objects.
  PlayDriver::WritePicture(dir, "white.png", 16, 16, [](int) { return Px{255, 255, 255, 255}; });
  PlayDriver::WritePicture(dir, "whiteknob.png", 8, 8, [](int) { return Px{255, 255, 255, 255}; });
  const fs::path scripts = dir / "Data" / "Scripts";
  std::ofstream(scripts / "start.txt") << "var who = 0\n"
                                          "var ready = 0\n"
                                          "parallel_script side.txt\n"
                                          "empty looper 0 0 0\n"
                                          "stateLoop looper states.txt st_ idle\n"
                                          "touchFilterRange 1\n"
                                       << row_lines
                                       << "wait 300\n"
                                          "var ready = 1\n"
                                          "wait 1000000\n";
  std::ofstream(scripts / "side.txt") << "var who = 100\nvar laps = 0\nbookmark lp\nvar laps += 1\nwait 10\njump lp\n";
  std::ofstream(scripts / "states.txt") << "bookmark st_idle\nvar loops = 1\n";
}

// The line that ran, by the colour the frame shows at the point: 1 for red, 2 for blue or green, 0 for another.
int LineOfColour(const CoreMath::Colour& c) {
  if (c.r > 200 && c.g < 50 && c.b < 50) return 1;
  if ((c.r < 50 && c.g < 50 && c.b > 200) || (c.r < 50 && c.g > 200 && c.b < 50)) return 2;
  return 0;
}

// The log holds no warning or error but the state loop's own note of a restart that found its last run still on
// the stack, which its next step makes up for.
void ExpectNoTrouble(const std::string& log) {
  for (const std::string& line : PlayDriver::TroubleLines(log))
    if (line.find("script id: 'looper' already exists + running. prevent load") == std::string::npos)
      ADD_FAILURE() << line;
}

struct Row {
  const char* name;
  std::string lines;
  // What the pointer does over the overlap: a click, or only coming onto it (touch-start lines).
  bool click = true;
  // The line of the object drawn in front (0: as the frame shows it, for orders this table does not work out).
  int front = 0;
  PlayDriver::Point at = kOverlap;
};

fs::path GameDir(pid_t check_process) { return PlayDriver::SharedGameDir("corvane_picking", check_process); }

TEST(PlayerPicking, TheFrontMostObjectUnderThePointerTakesTheClickAsTheFrameShowsIt) {
  const std::string c = "button C red.png red.png red.png ";
  const std::string d = "button D blue.png blue.png blue.png ";
  // The knob (8 x 8) centred on 22 24: the bar, whose lower edge orders it, stands at the button's lower edge.
  const std::string knob = "var tv = 0\ntrackbar T green.png green.png green.png 22 24 5 horizontal 20 tv 0 10 ";
  const PlayDriver::Point on_knob{22, 22};
  const std::vector<Row> rows = {
      {"two buttons on one layer, the second made on top", c + "10 8 5 var who += 1\n" + d + "18 8 5 var who += 2\n",
       true, 2},
      {"a higher layer, made first", d + "18 8 6 var who += 2\n" + c + "10 8 5 var who += 1\n", true, 2},
      {"a lower lower edge on one layer, made first", d + "18 10 5 var who += 2\n" + c + "10 8 5 var who += 1\n", true,
       2},
      {"a button with a touch area, made second",
       c + "10 8 5 var who += 1\n" + d + "18 8 5 var who += 2\ntouchArea D 0 0 8 16\n", true, 2},
      {"a button with a screen touch area, made second",
       c + "10 8 5 var who += 1\n" + d + "18 8 5 var who += 2\ntouchAreaScreen D 18 8 8 16\n", true, 2},
      {"a slider's knob made after a button", c + "10 8 5 var who += 1\n" + knob + "var who += 2\n", true, 2, on_knob},
      {"a button made after a slider's knob",
       knob + "var who += 1\n" + "button D blue.png blue.png blue.png 18 8 5 var who += 2\n", true, 2, on_knob},
      {"a child drawn after its parent", c + "-8 0 0 var who += 1\n" + d + "18 8 5 var who += 2\nparentChild D C\n",
       true, 1},
      {"a layer raised after it is made", c + "10 8 5 var who += 1\n" + d + "18 8 5 var who += 2\nmover C 6\n", true,
       1},
      {"ordered by the distance from the camera",
       "objectSortByCameraZ true\n" + c + "10 8 5 var who += 1\n" + d + "18 8 5 var who += 2\n", true, 0},
      {"touch-start lines of two buttons, the second made on top",
       c + "10 8 5\nonTouchStart C var who += 1\n" + d + "18 8 5\nonTouchStart D var who += 2\n", false, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    corvane_test::PlayInChild([&row] {
      const fs::path dir = GameDir(::getppid());
      fs::remove_all(dir);
      WriteGame(dir, row.lines);
      PlayDriver player(dir);
      ASSERT_TRUE(player.RunUntil([] { return PlayDriver::OwnNumber(L"start.txt", L"ready") == 1; }));
      player.RunFrames(3);
      const int seen = LineOfColour(PlayDriver::Pixel(static_cast<int>(row.at.x), static_cast<int>(row.at.y)));
      ASSERT_NE(seen, 0) << "neither object is drawn at the overlap";
      if (row.front != 0) {
        EXPECT_EQ(seen, row.front) << "the frame shows the other object in front";
      }
      if (row.click) {
        player.ClickAt(row.at);
      } else {
        player.MoveTo(row.at);
        player.RunFrames(2);
      }
      player.RunFor(0.2);
      EXPECT_EQ(PlayDriver::OwnNumber(L"start.txt", L"who"), seen)
          << "the line of the object the frame shows runs, alone";
      EXPECT_EQ(PlayDriver::OwnNumber(L"side.txt", L"who"), 100) << "the side script's own who";
      EXPECT_GT(PlayDriver::OwnNumber(L"side.txt", L"laps"), 0) << "the side script reads on beside";
      ExpectNoTrouble(player.Quit());
    });
  }
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

// ---- the press, the hold and the drag ----

// The story's number; -1 when it has none.
double Story(const wchar_t* name) { return PlayDriver::OwnNumber(L"start.txt", name); }

bool IsWhite(const CoreMath::Colour& c) { return c.r > 200 && c.g > 200 && c.b > 200; }

struct PressRow {
  const char* name;
  std::string lines;
  // The press, held for a look at the frame, then dragged to `to` (a click where both are one point) and let go.
  PlayDriver::Point from;
  PlayDriver::Point to;
  // A point of the object drawn behind that only it covers: while the press is held there it must not show its
  // pressed (white) picture. None where the row looks at the variables only.
  std::optional<PlayDriver::Point> behind_shows_no_press;
  // The story's numbers after the release.
  std::vector<std::pair<const wchar_t*, double>> expected;
};

TEST(PlayerPicking, ThePressAndTheHoldOrDragThatFollowsGoToTheFrontMostObjectAlone) {
  // A slider whose knob (8 x 8) is centred on 10 16 at 0 and travels 40 pixels to 10 (4 pixels a step), with its
  // release line; made with the layer given.
  const auto slider = [](const char* name, const char* variable, int layer, const char* line) {
    return std::string("trackbar ") + name + " green.png green.png whiteknob.png 10 16 " + std::to_string(layer) +
           " horizontal 40 " + variable + " 0 10 " + line + "\n";
  };
  const std::string vars = "var tv = 0\nvar tb = 0\nvar rel = 0\nvar relb = 0\nvar chosen = 0\nvar touch = 0\n";
  // A button over the knob's place at 0 (4 8 to 20 24), drawn in front of the slider or behind it.
  const auto button_over_knob = [](const char* name, int layer, const char* line) {
    return std::string("button ") + name + " blue.png blue.png white.png 4 8 " + std::to_string(layer) + " " + line +
           "\n";
  };
  const std::string choice = "setButtonGroup ch_\n";
  const std::string wait_choice = "var ready = 1\nwait buttonSelect ch_\nvar chosen = 1\n";
  const PlayDriver::Point knob{10, 16};
  const PlayDriver::Point along{30, 16};
  const PlayDriver::Point behind_button_only{5, 9};
  const std::vector<PressRow> rows = {
      {"a button in front of a slider: a drag from the overlap moves no knob",
       vars + slider("T", "tv", 5, "var rel += 1") + button_over_knob("F", 6, "var who += 1"),
       knob,
       along,
       std::nullopt,
       {{L"tv", 0}, {L"rel", 0}, {L"who", 0}}},
      {"a button in front of a slider, both by the touch rule",
       vars + slider("T", "tv", 5, "var rel += 1") + button_over_knob("F", 6, "var who += 1") +
           "touchMode F 1\ntouchMode T 1\n",
       knob,
       along,
       std::nullopt,
       {{L"tv", 0}, {L"rel", 0}, {L"who", 0}}},
      {"a button in front of a slider: a click runs the button's line alone",
       vars + slider("T", "tv", 5, "var rel += 1") + button_over_knob("F", 6, "var who += 1"),
       {12, 16},
       {12, 16},
       std::nullopt,
       {{L"tv", 0}, {L"rel", 0}, {L"who", 1}}},
      {"a slider in front of a slider: the front knob alone is dragged",
       vars + slider("S", "tb", 5, "var relb += 1") + slider("T", "tv", 6, "var rel += 1"),
       knob,
       along,
       std::nullopt,
       {{L"tv", 5}, {L"rel", 1}, {L"tb", 0}, {L"relb", 0}}},
      {"a slider in front of a slider, both by the touch rule",
       vars + slider("S", "tb", 5, "var relb += 1") + slider("T", "tv", 6, "var rel += 1") +
           "touchMode S 1\ntouchMode T 1\n",
       knob,
       along,
       std::nullopt,
       {{L"tv", 5}, {L"rel", 1}, {L"tb", 0}, {L"relb", 0}}},
      {"a slider in front of a button: the button shows no press",
       vars + button_over_knob("B", 5, "var who += 1") + slider("T", "tv", 6, "var rel += 1"),
       knob,
       along,
       behind_button_only,
       {{L"tv", 5}, {L"rel", 1}, {L"who", 0}}},
      {"a button in front of a button: the one behind shows no press",
       "button C red.png red.png white.png 10 8 5 var who += 1\nbutton D blue.png blue.png white.png 18 8 5 "
       "var who += 2\n",
       kOverlap,
       kOverlap,
       PlayDriver::Point{12, 10},
       {{L"who", 2}}},
      {"a button in front of a button, both by the touch rule",
       "button C red.png red.png white.png 10 8 5 var who += 1\nbutton D blue.png blue.png white.png 18 8 5 "
       "var who += 2\ntouchMode C 1\ntouchMode D 1\n",
       kOverlap,
       kOverlap,
       PlayDriver::Point{12, 10},
       {{L"who", 2}}},
      {"a choice button in front of a button: the choice is made, the button behind runs no line",
       vars + choice + "button B red.png red.png white.png 4 8 5 var who += 1\n" +
           "button ch_a blue.png blue.png white.png 10 8 6\n" + wait_choice,
       {14, 16},
       {14, 16},
       behind_button_only,
       {{L"chosen", 1}, {L"who", 0}}},
      {"a slider in front of a choice button: the choice is not made",
       vars + choice + button_over_knob("ch_a", 5, "") + slider("T", "tv", 6, "var rel += 1") + wait_choice,
       knob,
       knob,
       behind_button_only,
       {{L"chosen", 0}, {L"rel", 1}, {L"tv", 0}}},
      {"a button in front of a choice button: the choice is not made",
       vars + choice +
           "button ch_a red.png red.png white.png 10 8 5\nbutton F blue.png blue.png white.png 18 8 5 var who += 2\n" +
           wait_choice,
       kOverlap,
       kOverlap,
       PlayDriver::Point{12, 10},
       {{L"chosen", 0}, {L"who", 2}}},
      {"a choice button in front of a slider: the choice is made, the slider keeps still",
       vars + choice + slider("T", "tv", 5, "var rel += 1") + button_over_knob("ch_a", 6, "") + wait_choice,
       {12, 16},
       {12, 16},
       std::nullopt,
       {{L"chosen", 1}, {L"rel", 0}, {L"tv", 0}}},
      {"a knob held and dragged onto a button in front, let go there: the slider's release",
       vars + "button F blue.png blue.png white.png 30 8 6 var who += 1\nonTouchStart F var touch += 1\n" +
           slider("T", "tv", 5, "var rel += 1"),
       knob,
       {34, 16},
       std::nullopt,
       // The button's touch-start line runs after the release, as the pointer stays on it.
       {{L"tv", 6}, {L"rel", 1}, {L"who", 0}, {L"touch", 1}}},
  };
  for (const PressRow& row : rows) {
    SCOPED_TRACE(row.name);
    corvane_test::PlayInChild([&row] {
      const fs::path dir = GameDir(::getppid());
      fs::remove_all(dir);
      WriteGame(dir, row.lines);
      PlayDriver player(dir);
      ASSERT_TRUE(player.RunUntil([] { return Story(L"ready") == 1; }));
      player.RunFrames(3);
      player.PressAt(row.from);
      player.RunFrames(2);
      if (row.behind_shows_no_press) {
        const PlayDriver::Point at = *row.behind_shows_no_press;
        EXPECT_FALSE(IsWhite(PlayDriver::Pixel(static_cast<int>(at.x), static_cast<int>(at.y))))
            << "the object behind took the press";
      }
      if (row.to.x != row.from.x || row.to.y != row.from.y) {
        player.MoveTo(row.to);
        player.RunFrames(2);
      }
      player.Release();
      player.RunFor(0.2);
      for (const auto& [name, value] : row.expected) EXPECT_EQ(Story(name), value) << NHelper::ws2s(name);
      EXPECT_EQ(PlayDriver::OwnNumber(L"side.txt", L"who"), 100) << "the side script's own who";
      EXPECT_GT(PlayDriver::OwnNumber(L"side.txt", L"laps"), 0) << "the side script reads on beside";
      ExpectNoTrouble(player.Quit());
    });
  }
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

// An object made by the line the press itself runs (`keyDown l.click`) is made in the frame the press begins: no
// frame drawn before that press showed it, so held over it and let go there, the press clicks nothing, drags no
// knob and runs no release line; the next press, begun once the object was drawn, does. The line that makes the
// object lets the key go first, so the next press makes nothing more.
TEST(PlayerPicking, AnObjectMadeByThePressItselfTakesOnlyTheNextPress) {
  struct MadeRow {
    const char* name;
    std::string made;
    PlayDriver::Point from;
    PlayDriver::Point to;
    // The story's numbers after the first press's release, and after the second's.
    std::vector<std::pair<const wchar_t*, double>> after_first;
    std::vector<std::pair<const wchar_t*, double>> after_second;
  };
  const std::string slider =
      "trackbar T green.png green.png whiteknob.png 10 16 5 horizontal 40 tv 0 10 globalvar rel += 1\n";
  const std::vector<MadeRow> rows = {
      {"a button",
       "button C red.png red.png white.png 10 8 5 var who += 1\n",
       kOverlap,
       kOverlap,
       {{L"who", 0}},
       {{L"who", 1}}},
      {"a button by the touch rule",
       "button C red.png red.png white.png 10 8 5 var who += 1\ntouchMode C 1\n",
       kOverlap,
       kOverlap,
       {{L"who", 0}},
       {{L"who", 1}}},
      {"a slider's knob, dragged", slider, {10, 16}, {30, 16}, {{L"tv", 0}, {L"rel", 0}}, {{L"tv", 5}, {L"rel", 1}}},
  };
  for (const MadeRow& row : rows) {
    SCOPED_TRACE(row.name);
    corvane_test::PlayInChild([&row] {
      const fs::path dir = GameDir(::getppid());
      fs::remove_all(dir);
      // The slider's variable and its release line's are the game's own: the called script that makes it ends.
      WriteGame(dir, "globalvar tv = 0\nglobalvar rel = 0\nkeyDown l.click script made.txt\n");
      std::ofstream(dir / "Data" / "Scripts" / "made.txt") << "keyDown l.click\n" << row.made << "var made = 1\n";
      PlayDriver player(dir);
      ASSERT_TRUE(player.RunUntil([] { return Story(L"ready") == 1; }));
      player.RunFrames(3);
      const auto press = [&player, &row] {
        player.PressAt(row.from);
        player.RunFrames(2);
        if (row.to.x != row.from.x || row.to.y != row.from.y) {
          player.MoveTo(row.to);
          player.RunFrames(2);
        }
        player.Release();
        player.RunFor(0.2);
      };
      press();
      ASSERT_TRUE(PlayDriver::Find(L"C") || PlayDriver::Find(L"T")) << "the press made nothing";
      const auto number = [](const wchar_t* name) { return Story(name) >= 0 ? Story(name) : PlayDriver::Number(name); };
      for (const auto& [name, value] : row.after_first) EXPECT_EQ(number(name), value) << NHelper::ws2s(name);
      player.MoveTo({60, 4});
      player.RunFrames(2);
      press();
      for (const auto& [name, value] : row.after_second) EXPECT_EQ(number(name), value) << NHelper::ws2s(name);
      EXPECT_EQ(PlayDriver::OwnNumber(L"side.txt", L"who"), 100) << "the side script's own who";
      EXPECT_GT(PlayDriver::OwnNumber(L"side.txt", L"laps"), 0) << "the side script reads on beside";
      ExpectNoTrouble(player.Quit());
    });
  }
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

}  // namespace
