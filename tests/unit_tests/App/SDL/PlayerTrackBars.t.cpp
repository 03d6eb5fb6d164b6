// Sliders as the player drags them, in games with a side script and a state loop beside: a slider of every scope
// of variable comes back from a save loaded by the next start and follows its own script's variable; the knob
// follows the pointer in the track's own frame wherever parents, later moves and the camera put it; and a knob held
// when the game was saved is not let go by the load. Each start runs in a child process of its own (the player's
// start-up runs once per process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"

namespace {

namespace fs = std::filesystem;

using corvane_test::PlayDriver;
using Point = PlayDriver::Point;
using Scripts = std::map<std::string, std::string>;

// What every game runs beside its story: a side script with variables of its own and a state loop.
const char* const kBeside =
    "parallel_script side.txt\n"
    "empty looper 0 0 0\n"
    "stateLoop looper states.txt st_ idle\n";
const char* const kSide = "var laps = 0\nbookmark lp\nvar laps += 1\nwait 10\njump lp\n";
const char* const kStates = "bookmark st_idle\nvar loops = 1\n";
const char* const kLoad = "load 1\nwait 1000000\n";

// A game of 64 x 32 pixels with a yellow knob of 4 x 4 and a red picture of 8 x 8; the scripts given replace the
// side script and the state loop where they name them.
void WriteGame(const fs::path& dir, const char* initial_script, const Scripts& scripts) {
  PlayDriver::WriteSmallGame(dir, "Sliders", initial_script);
  using Px = std::array<uint8_t, 4>;
  PlayDriver::WritePicture(dir, "knob.png", 4, 4, [](int) { return Px{255, 255, 0, 255}; });
  PlayDriver::WritePicture(dir, "red.png", 8, 8, [](int) { return Px{255, 0, 0, 255}; });
  Scripts all = {{"side.txt", kSide}, {"states.txt", kStates}, {"load.txt", kLoad}};
  for (const auto& [name, text] : scripts) all[name] = text;
  for (const auto& [name, text] : all) std::ofstream(dir / "Data" / "Scripts" / name) << text;
}

double Own(const wchar_t* file, const wchar_t* name) { return PlayDriver::OwnNumber(file, name); }

bool IsYellow(const CoreMath::Colour& c) { return c.r > 200 && c.g > 200 && c.b < 60; }

// The centre of the yellow pixels the last frame shows between the rows (a knob); (-1, -1) when none.
Point KnobSeen(int top, int bottom) {
  const std::shared_ptr<qor::Texture> frame = qor::CRenderMgr::GetInstance().GetScreenshot();
  if (!frame) return {-1, -1};
  double x = 0, y = 0;
  int count = 0;
  for (int row = top; row < bottom; ++row)
    for (int column = 0; column < frame->getSize().x; ++column)
      if (IsYellow(frame->getPixelColour({column, row}).value_or(CoreMath::Colour{0, 0, 0, 0}))) {
        x += column + 0.5;
        y += row + 0.5;
        ++count;
      }
  if (count == 0) return {-1, -1};
  return {static_cast<float>(x / count), static_cast<float>(y / count)};
}

// The log holds no warning or error but the state loop's own note of a restart that found its last run still on
// the stack, which its next step makes up for.
void ExpectNoTrouble(const std::string& log) {
  for (const std::string& line : PlayDriver::TroubleLines(log))
    if (line.find("script id: 'looper' already exists + running. prevent load") == std::string::npos)
      ADD_FAILURE() << line;
}

fs::path GameDir(const char* check, pid_t check_process) {
  return PlayDriver::SharedGameDir("corvane_track_bars_" + std::string(check), check_process);
}

// ---- every scope a slider can follow ----

// One slider per scope, each on its own row of the screen (travel 8 to 48, values 0 to 10): the main script's own
// variable, the side script's and the called script's own (the main script has one of the side's name too), a
// global and a game variable. The called script saves while it waits.
struct ScopeRow {
  const char* scope;
  const wchar_t* slider;
  // Whose variable: the script's file, or null for a game or global variable.
  const wchar_t* script;
  const wchar_t* variable;
  double value;
  int y;
};
const std::vector<ScopeRow>& ScopeRows() {
  static const std::vector<ScopeRow> rows = {
      {"main `var`", L"sm", L"start.txt", L"tm", 3, 2},
      {"global variable", L"sg", nullptr, L"tg", 4, 8},
      {"game variable (`datavar`)", L"sd", nullptr, L"td", 5, 14},
      {"side script's `var` (the main script has one of that name)", L"ss", L"side.txt", L"ts", 6, 20},
      {"called script's `var`", L"sc", L"called.txt", L"tc", 8, 26},
  };
  return rows;
}

Scripts ScopeScripts() {
  const std::string knob = " knob.png knob.png knob.png 8 ";
  return {
      {"start.txt", std::string("var ts = 1\nvar tm = 3\nglobalvar tg = 4\ndatavar td = 5\n") + "trackbar sm" + knob +
                        "2 5 horizontal 40 tm 0 10\ntrackbar sg" + knob + "8 5 horizontal 40 tg 0 10\ntrackbar sd" +
                        knob + "14 5 horizontal 40 td 0 10\n" + kBeside +
                        "wait 200\nscript called.txt\nwait 1000000\n"},
      {"side.txt", "var ts = 6\ntrackbar ss" + knob + "20 5 horizontal 40 ts 0 10\n" + kSide},
      {"called.txt", "var tc = 8\ntrackbar sc" + knob +
                         "26 5 horizontal 40 tc 0 10\nwait 300\nsave 1 32 18\n"
                         "wait 1000000\n"},
  };
}

double ValueOf(const ScopeRow& row) {
  return row.script ? Own(row.script, row.variable) : PlayDriver::Number(row.variable);
}

// Each knob where its own variable puts it.
void ExpectKnobsAtTheirValues() {
  for (const ScopeRow& row : ScopeRows()) {
    SCOPED_TRACE(row.scope);
    EXPECT_EQ(ValueOf(row), row.value);
    const Point knob = KnobSeen(row.y - 3, row.y + 3);
    EXPECT_NEAR(knob.x, 8 + 4 * row.value, 1) << "the knob shows another variable's value";
  }
}

TEST(PlayerTrackBars, ASliderOfEveryScopeComesBackAfterALoadAndFollowsItsOwnScriptsVariable) {
  const Scripts scripts = ScopeScripts();
  corvane_test::PlayInChild([&] {
    const fs::path dir = GameDir("scopes", ::getppid());
    fs::remove_all(dir);
    WriteGame(dir, "start.txt", scripts);
    PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([&dir] { return fs::exists(dir / "SaveData" / "saveslot1.png"); }));
    player.RunFrames(3);
    ExpectKnobsAtTheirValues();
    ExpectNoTrouble(player.Quit());
  });
  corvane_test::PlayInChild([&] {
    const fs::path dir = GameDir("scopes", ::getppid());
    ASSERT_TRUE(fs::exists(dir / "SaveData")) << "the last start left no game folder";
    WriteGame(dir, "load.txt", scripts);
    PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([] { return PlayDriver::Find(L"sm") && PlayDriver::ScriptOf(L"called.txt"); }));
    player.RunFor(0.2);
    for (const ScopeRow& row : ScopeRows()) EXPECT_TRUE(PlayDriver::Find(row.slider)) << row.scope;
    ExpectKnobsAtTheirValues();
    // Each drag to the end writes the slider's own variable, whichever script reads meanwhile.
    for (const ScopeRow& row : ScopeRows()) {
      SCOPED_TRACE(row.scope);
      const auto y = static_cast<float>(row.y);
      player.Drag({static_cast<float>(8 + 4 * row.value), y}, {60, y});
      player.RunFrames(2);
      EXPECT_EQ(ValueOf(row), 10);
      EXPECT_NEAR(KnobSeen(row.y - 3, row.y + 3).x, 48, 1);
    }
    EXPECT_EQ(Own(L"start.txt", L"ts"), 1) << "the main script's variable of the side's name";
    EXPECT_GT(Own(L"side.txt", L"laps"), 0) << "the side script reads on";
    ExpectNoTrouble(player.Quit());
  });
  std::error_code ignored;
  fs::remove_all(GameDir("scopes", ::getpid()), ignored);
}

// ---- every way a slider is placed ----

struct PlaceRow {
  const char* name;
  std::string lines;
  // Where the knob is drawn at the value 0, and the step on the screen from there to the value 5.
  Point knob;
  Point half_travel{10, 0};
};

TEST(PlayerTrackBars, TheKnobFollowsThePointerInTheTracksOwnFrame) {
  const std::string bar = "trackbar T knob.png knob.png knob.png ";
  const std::string travel = " 5 horizontal 20 tv 0 10";
  const std::vector<PlaceRow> rows = {
      {"where it is made", bar + "8 16" + travel + "\n", {8, 16}},
      {"a child of a parent placed elsewhere",
       "empty P 20 0 5\n" + bar + "8 16" + travel + "\nparentChild P T\n",
       {28, 16}},
      {"a child of a parent zoomed to 200%",
       "empty P 0 0 5\n" + bar + "4 8" + travel + "\nparentChild P T\nzoom P 200%\n",
       {8, 16},
       {20, 0}},
      {"moved after it is made", bar + "8 16" + travel + "\nmove T 28 10\n", {28, 10}},
      {"its parent moved after the link",
       "empty P 0 0 5\n" + bar + "8 16" + travel + "\nparentChild P T\nmove P 20 -6\n",
       {28, 10}},
      {"a child of a placed parent under a moved camera",
       "empty P 20 0 5\n" + bar + "8 16" + travel + "\nparentChild P T\nmove vn_sys_camera 10 0\n",
       {18, 16}},
      {"a child of a parent turned a quarter (the track runs down the screen)",
       "empty P 32 4 5\n" + bar + "0 0" + travel + "\nparentChild P T\nrotate P 90\n",
       {32, 4},
       {0, 10}},
      {"a vertical slider, a child of a parent placed elsewhere",
       "empty P 20 10 5\n" + bar + "8 6 5 vertical 20 tv 0 10\nparentChild P T\n",
       {28, 16},
       {0, 10}},
      {"fixed on the screen under a moved camera, moved after it is made",
       bar + "8 16" + travel + " on_camera\nmove T 28 10\nmove vn_sys_camera 10 0\n",
       {28, 10}},
  };
  for (const PlaceRow& row : rows) {
    SCOPED_TRACE(row.name);
    corvane_test::PlayInChild([&row] {
      const fs::path dir = GameDir("places", ::getppid());
      fs::remove_all(dir);
      WriteGame(dir, "start.txt",
                {{"start.txt",
                  std::string("var tv = 0\n") + kBeside + row.lines + "wait 300\nvar ready = 1\nwait 1000000\n"}});
      PlayDriver player(dir);
      ASSERT_TRUE(player.RunUntil([] { return Own(L"start.txt", L"ready") == 1; }));
      player.RunFrames(3);
      const int top = static_cast<int>(row.knob.y) - 5;
      const int bottom = static_cast<int>(row.knob.y) + 5;
      const Point seen = KnobSeen(top, bottom);
      ASSERT_NEAR(seen.x, row.knob.x, 1) << "the knob is drawn elsewhere";
      ASSERT_NEAR(seen.y, row.knob.y, 1);
      const Point to{row.knob.x + row.half_travel.x, row.knob.y + row.half_travel.y};
      player.Drag(row.knob, to);
      player.RunFrames(2);
      EXPECT_EQ(Own(L"start.txt", L"tv"), 5) << "half the drawn travel is half the range";
      const Point after = KnobSeen(static_cast<int>(to.y) - 5, static_cast<int>(to.y) + 5);
      EXPECT_NEAR(after.x, to.x, 1) << "the knob left the pointer";
      EXPECT_NEAR(after.y, to.y, 1);
      ExpectNoTrouble(player.Quit());
    });
  }
  std::error_code ignored;
  fs::remove_all(GameDir("places", ::getpid()), ignored);
}

// ---- a press held over a save ----

struct HeldRow {
  const char* name;
  Scripts scripts;
  // The release line's counter: the script that owns it.
  const wchar_t* counter_script;
  // Where the press is held, and where the pointer is dragged to while it is held; a forced press holds none.
  std::optional<Point> press;
  Point drag_to{0, 0};
  // The releases counted when the game is saved.
  double released_at_save = 0;
};

TEST(PlayerTrackBars, AKnobHeldWhenTheGameIsSavedIsNotLetGoByTheLoad) {
  const std::string story = std::string("var rel = 0\nvar tv = 0\n") + kBeside;
  const std::string save = "var ready = 1\nwait 1500\nsave 1 32 18\nwait 1000000\n";
  const std::string slider = "trackbar T knob.png knob.png knob.png 8 16 5 horizontal 20 tv 0 10 var rel += 1\n";
  const std::vector<HeldRow> rows = {
      {"a slider of the main script", {{"start.txt", story + slider + save}}, L"start.txt", Point{8, 16}, {18, 16}},
      {"a slider of the side script",
       {{"start.txt", story + save}, {"side.txt", "var rel = 0\nvar tv = 0\n" + slider + kSide}},
       L"side.txt",
       Point{8, 16},
       {18, 16}},
      {"a button",
       {{"start.txt", story + "button B red.png red.png red.png 40 12 5 var rel += 1\n" + save}},
       L"start.txt",
       Point{44, 16},
       {44, 16}},
      {"a slider forced pressed",
       {{"start.txt", story + slider + "touchStateForce T 2\n" + save}},
       L"start.txt",
       std::nullopt,
       {0, 0},
       1},
  };
  for (const HeldRow& row : rows) {
    SCOPED_TRACE(row.name);
    corvane_test::PlayInChild([&row] {
      const fs::path dir = GameDir("held", ::getppid());
      fs::remove_all(dir);
      WriteGame(dir, "start.txt", row.scripts);
      PlayDriver player(dir);
      ASSERT_TRUE(player.RunUntil([] { return Own(L"start.txt", L"ready") == 1; }));
      // The side script may make its slider in a later frame than the story's `ready`: the press begins once a
      // frame has shown it (a press begun before never takes it).
      player.RunFrames(3);
      if (row.press) {
        player.PressAt(*row.press);
        player.MoveTo(row.drag_to);
      }
      ASSERT_TRUE(player.RunUntil([&dir] { return fs::exists(dir / "SaveData" / "saveslot1.png"); }));
      player.RunFrames(3);
      EXPECT_EQ(Own(row.counter_script, L"rel"), row.released_at_save);
      if (row.press && row.drag_to.x != row.press->x) {
        EXPECT_EQ(Own(row.counter_script, L"tv"), 5) << "the press held over the save moved the knob";
      }
      // The player quits with the button still down.
      ExpectNoTrouble(player.Quit());
    });
    corvane_test::PlayInChild([&row] {
      const fs::path dir = GameDir("held", ::getppid());
      ASSERT_TRUE(fs::exists(dir / "SaveData")) << "the last start left no game folder";
      Scripts scripts = row.scripts;
      WriteGame(dir, "load.txt", scripts);
      PlayDriver player(dir);
      ASSERT_TRUE(player.RunUntil([&row] { return Own(row.counter_script, L"rel") >= 0; }));
      player.RunFor(1.0);
      EXPECT_EQ(Own(row.counter_script, L"rel"), row.released_at_save) << "the load let the press go";
      if (row.press) {
        // A real press and release after the load runs the line once.
        player.Drag(row.drag_to, row.drag_to);
        player.RunFor(0.2);
        EXPECT_EQ(Own(row.counter_script, L"rel"), row.released_at_save + 1);
      }
      ExpectNoTrouble(player.Quit());
    });
  }
  std::error_code ignored;
  fs::remove_all(GameDir("held", ::getpid()), ignored);
}

}  // namespace
