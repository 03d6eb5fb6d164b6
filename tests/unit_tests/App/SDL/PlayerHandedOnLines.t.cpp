// Command lines that scripts hand on, played in the player with a side script and a state loop running beside the
// story: the same line handed on by two scripts in one frame runs for each of them, a checker made by a script that
// ends at once watches and runs for the main script from its first run on, and a loop's groups are worked out once
// when its line is read unless they hold the pass's number. Each game runs in a child process of its own (the
// player's start-up runs once per process).
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"
#include "Utilities/SourceTree.h"

namespace {

namespace fs = std::filesystem;

using corvane_test::PlayDriver;
using Scripts = std::map<std::string, std::string>;

// A state loop beside the story in every game: its script loops on its own.
constexpr const char* kStateLoop = "empty hero 0 0 0 | stateLoop hero state.txt st_ idle\n";
constexpr const char* kStateScript = "bookmark st_idle\nvar turns = 1\nwait 40\n";
// A walk area on the test map (10 x 6 tiles of 16 pixels, walls at (5, 1) and (4..9, 3)).
constexpr const char* kWalkArea = "tilemap field field.json 0 0 0 1 | walkArea field_walk\n";
// A side script that loops beside the story, with variables of the same names as the story's.
constexpr const char* kSideLoop = "var a = -1 | var c = -1 | var vv = -1 | var q = -1\nbookmark lp\nwait 30\njump lp\n";

// What a variable holds after the play: a script's own (`script` names its file) or the game's (`script` empty).
struct Expected {
  std::string script;
  std::wstring variable;
  double number = 0;
  // Set for a text value; `number` is not looked at then.
  std::wstring text{};
};

struct Game {
  const char* name;
  Scripts scripts;  // start.txt is the story
  std::vector<Expected> expected;
  // How often the log may say that a variable does not exist (a script reading the story's variable as it makes a
  // checker for it); 0 for every other game.
  size_t missing_variable_reads = 0;
  // What the player does once the story's `ready` is 1; nothing where none is given.
  std::function<void(PlayDriver&)> play{};
};

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

qor::Parser* ScriptOf(const std::string& file) {
  if (!qor::CParserMgr::Exists()) return nullptr;
  const std::wstring wanted = NHelper::s2ws(file);
  for (const std::shared_ptr<qor::Parser>& parser : qor::CParserMgr::GetInstance().GetParsers())
    if (parser->getCurScriptFilepath().ends_with(L"/" + wanted)) return parser.get();
  return nullptr;
}

// The variable's value as the check shows it: its number, its text in quotes, or what is missing.
std::wstring Shown(const Expected& e) {
  std::shared_ptr<Calc::Token> value;
  if (e.script.empty()) {
    const qor::CParserMgr::CurParserScope main(0);
    // Asked first: a look-up of a missing variable is logged.
    if (!qor::CVarParserMgr::GetInstance().HasVariable(e.variable)) return L"(no variable)";
    value = qor::CVarParserMgr::GetInstance().getVariableValue(e.variable, false);
  } else {
    qor::Parser* parser = ScriptOf(e.script);
    if (parser == nullptr) return L"(no script " + NHelper::s2ws(e.script) + L")";
    const qor::VNVarTable& locals = parser->_vars.getCurVal(true);
    const auto it = locals.find(e.variable);
    if (it == locals.end()) return L"(no variable)";
    value = it->second.value;
  }
  if (!value) return L"(none)";
  if (value->IsNumber()) return std::to_wstring(value->GetNumber());
  return L"'" + value->ToString() + L"'";
}

std::wstring Wanted(const Expected& e) { return e.text.empty() ? std::to_wstring(e.number) : L"'" + e.text + L"'"; }

fs::path GameDir(pid_t check_process) { return PlayDriver::SharedGameDir("corvane_handed_on", check_process); }

// Plays each game in a player of its own for a while after every expected value has been reached (a second run
// of a line would show then), and checks the values and that the log names no missing variable and no bad pattern.
void PlayEach(const std::vector<Game>& games) {
  for (const Game& game : games) {
    SCOPED_TRACE(game.name);
    corvane_test::PlayInChild([&game] {
      const fs::path dir = GameDir(::getppid());
      fs::remove_all(dir);
      PlayDriver::WriteSmallGame(dir, "Handed", "start.txt");
      using Px = std::array<uint8_t, 4>;
      PlayDriver::WritePicture(dir, "red.png", 16, 16, [](int) { return Px{255, 0, 0, 255}; });
      PlayDriver::WritePicture(dir, "blue.png", 16, 16, [](int) { return Px{0, 0, 255, 255}; });
      PlayDriver::WritePicture(dir, "knob.png", 8, 8, [](int) { return Px{0, 255, 0, 255}; });
      fs::create_directories(dir / "Data" / "Maps");
      for (const char* file : {"field.json", "tiles.png"})
        fs::copy_file(corvane_check::SourceTreePath("tests/data/test_data/walkmaps") / file,
                      dir / "Data" / "Maps" / file, fs::copy_options::overwrite_existing);
      Scripts scripts = game.scripts;
      scripts.emplace("state.txt", kStateScript);
      scripts.emplace("loop.txt", kSideLoop);
      for (const auto& [name, text] : scripts) std::ofstream(dir / "Data" / "Scripts" / name) << text;
      PlayDriver player(dir);
      if (game.play) {
        ASSERT_TRUE(player.RunUntil([] {
          return Shown({"start.txt", L"ready", 1}) == Wanted({"start.txt", L"ready", 1});
        }));
        player.RunFrames(3);
        game.play(player);
      }
      const auto all_reached = [&game] {
        for (const Expected& e : game.expected)
          if (Shown(e) != Wanted(e)) return false;
        return true;
      };
      player.RunUntil(all_reached, 10.0);
      player.RunFor(0.4);
      // A state loop's script is off the stack between its passes, which a slow build's frames can fall between:
      // the values are read in a frame that holds every script they belong to.
      player.RunUntil([&game] {
        for (const Expected& e : game.expected)
          if (!e.script.empty() && ScriptOf(e.script) == nullptr) return false;
        return true;
      });
      for (const Expected& e : game.expected)
        EXPECT_EQ(Shown(e), Wanted(e)) << (e.script.empty() ? "the game's" : e.script + "'s") << " "
                                       << NHelper::ws2s(e.variable);
      const std::string log = player.Quit();
      EXPECT_EQ(Count(log, "DOES NOT EXIST"), game.missing_variable_reads) << log;
      EXPECT_EQ(log.find("could not format"), std::string::npos) << log;
    });
  }
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

// The story and a side script hand on the same line text in the same frame, each for its own `c`: both lines run.
// The side script's first line is read in the frame that starts it, after the story's lines of that frame. Where a
// kind keeps one line for a game (an event's line, a key's), the two lines are of two kinds or of two keys; the
// buttons, sliders and touch lines overlap where the player clicks or points, and every object there takes it.
TEST(PlayerHandedOnLines, TheSameLineHandedOnByTwoScriptsInOneFrameRunsForEach) {
  const std::string story_head = std::string(kStateLoop) + "var c = 0 | var x = 0 | parallel_script side.txt\n";
  const std::string story_ready = "wait 300\nvar ready = 1\nwait 100000\n";
  // The walk area and its pictures are read before the side script starts, so both scripts walk in one frame.
  const std::string walk_head = std::string(kStateLoop) + "var c = 0 | var x = 0\n" + kWalkArea;
  const std::vector<Expected> each = {{"start.txt", L"c", 1}, {"side.txt", L"c", 101}};
  const PlayDriver::Point overlap{22, 16};
  const auto click = [overlap](PlayDriver& player) { player.ClickAt(overlap); };
  PlayEach({
      {"button",
       {{"start.txt", story_head + "button C red.png red.png red.png 10 8 5 var c += 1\n" + story_ready},
        {"side.txt", "var c = 100 | button D blue.png blue.png blue.png 18 8 5 var c += 1\nwait 100000\n"}},
       each,
       0,
       click},
      {"touch-start line",
       {{"start.txt",
         story_head + "button C red.png red.png red.png 10 8 5\nonTouchStart C var c += 1\n" + story_ready},
        {"side.txt",
         "var c = 100 | button D blue.png blue.png blue.png 18 8 5 | onTouchStart D var c += 1\nwait 100000\n"}},
       each,
       0,
       [overlap](PlayDriver& player) {
         player.MoveTo(overlap);
         player.RunFrames(2);
       }},
      {"track bar",
       {{"start.txt", story_head +
                          "var tv = 0\ntrackbar T knob.png knob.png knob.png 22 16 5 horizontal 20 tv 0 10 "
                          "var c += 1\n" +
                          story_ready},
        {"side.txt",
         "var c = 100 | var tv = 0 | trackbar U knob.png knob.png knob.png 22 16 5 horizontal 20 tv 0 10 "
         "var c += 1\nwait 100000\n"}},
       each,
       0,
       click},
      {"collision start",
       {{"start.txt", story_head +
                          "wait 300\nonCollisionStart ga gb \"var c += 1\"\ncolliderRect ca ga 10 10 4 4\n"
                          "colliderRect cb gb 10 10 4 4\ncolliderRect cc gc 40 10 4 4\ncolliderRect cd gd 40 10 4 4\n"
                          "wait 100000\n"},
        {"side.txt", "var c = 100 | onCollisionStart gc gd \"var c += 1\"\nwait 100000\n"}},
       each},
      {"keys, two pressed in one frame",
       {{"start.txt", story_head + "keyDown f2 var c += 1\n" + story_ready},
        {"side.txt", "var c = 100 | keyDown f3 var c += 1\nwait 100000\n"}},
       each,
       0,
       [](PlayDriver& player) {
         player.Keys({SDLK_F2, SDLK_F3});
       }},
      {"event line (the side's close_signal) and a button's line (the story's) in one frame",
       {{"start.txt", story_head + "button C red.png red.png red.png 10 8 5 var c += 1\n" + story_ready},
        {"side.txt", "var c = 100 | event close_signal after var c += 1\nwait 100000\n"}},
       each,
       0,
       [overlap](PlayDriver& player) {
         player.MoveTo(overlap);
         player.PressAt(overlap);
         player.PushQuit();
         player.Release();
       }},
      {"timer",
       {{"start.txt", story_head + "timer tm 100 var c += 1\nwait 100000\n"},
        {"side.txt", "var c = 100 | timer ts 100 var c += 1\nwait 100000\n"}},
       {{"start.txt", L"c", 1}, {"side.txt", L"c", 101}}},
      {"varChecker's first run",
       {{"start.txt", story_head + "varChecker vm x var c += 1\nwait 100000\n"},
        {"side.txt", "var c = 100 | var x = 0 | varChecker vs x var c += 1\nwait 100000\n"}},
       {{"start.txt", L"c", 1}, {"side.txt", L"c", 101}}},
      {"qoCmd",
       {{"start.txt", story_head + "lua qoCmd(\"var c += 1\")\nwait 100000\n"},
        {"side.txt", "var c = 100 | lua qoCmd(\"var c += 1\")\nwait 100000\n"}},
       {{"start.txt", L"c", 1}, {"side.txt", L"c", 101}}},
      {"tile move's arrival line at once (the way is blocked)",
       {{"start.txt", walk_head + "walkAreaCG ra red.png 4 1 1 0 0 | walkAreaCG rb blue.png 6 1 1 0 0\n"
                                  "parallel_script side.txt | tileMoveX ra 6 0 \"\" \"var c += 1\"\nwait 100000\n"},
        {"side.txt", "var c = 100 | tileMoveX rb 4 0 \"\" \"var c += 1\"\nwait 100000\n"}},
       each},
      {"tile move's arrival line after the walk",
       {{"start.txt", walk_head + "walkAreaCG ra red.png 1 0 1 0 0 | walkAreaCG rb blue.png 1 2 1 0 0\n"
                                  "parallel_script side.txt | tileMoveX2 ra 1 100 \"\" \"var c += 1\"\nwait 100000\n"},
        {"side.txt", "var c = 100 | tileMoveX2 rb 1 100 \"\" \"var c += 1\"\nwait 100000\n"}},
       each},
      {"tile move's arrival line at once, given by a called script that ends before it runs",
       {{"start.txt", walk_head + "walkAreaCG ra red.png 4 1 1 0 0\nparallel_script side.txt\nscript sub.txt\n"
                                  "wait 100000\n"},
        {"side.txt", "var c = 100\nwait 100000\n"},
        {"sub.txt", "var c = 50 | tileMoveX ra 6 0 \"\" \"var c += 1\" | script_fin\n"}},
       {{"start.txt", L"c", 1}, {"side.txt", L"c", 100}}},
      {"state loops' lines (one for the story's hero, one for the side's)",
       {{"start.txt", story_head + "var ready = 1\nwait 100000\n"},
        {"side.txt", "var c = 100 | empty heroine 0 0 0 | stateLoop heroine state2.txt st_ idle\nwait 100000\n"},
        {"state2.txt", "bookmark st_idle\nvar turns = 1\nwait 100000\n"}},
       {{"start.txt", L"c", 0}, {"side.txt", L"c", 100}, {"state.txt", L"turns", 1}, {"state2.txt", L"turns", 1}}},
      {"forRun",
       {{"start.txt", story_head + "forRun 1 2 var c += 1\nwait 100000\n"},
        {"side.txt", "var c = 100 | forRun 1 2 var c += 1\nwait 100000\n"}},
       {{"start.txt", L"c", 2}, {"side.txt", L"c", 102}}},
  });
}

// Checkers that a script makes just before it ends, for a variable of the story, a global and a data variable: each
// runs once, for the story and with the value the story sees (a called script ending by `script_fin` or at the end
// of its text, a side script ending on the line that made them). The story's own checkers are the measure. A script
// that makes a checker reads its expression as it makes it, where the story's variable is missing (two lines).
TEST(PlayerHandedOnLines, ACheckerMadeByAScriptThatEndsAtOnceRunsOnceForTheStory) {
  const std::string story_head = std::string(kStateLoop) +
                                 "parallel_script loop.txt\n"
                                 "var vv = 5 | var n_vv = 0 | var got_vv = 0 | var n_gv = 0 | var got_gv = 0\n"
                                 "var n_dv = 0 | var got_dv = 0\n"
                                 "globalvar gv = 7 | datavar dv = 9\n";
  const std::string checkers =
      "varChecker c1 vv var n_vv += 1 | varChecker c2 vv var got_vv = {} | varChecker c3 gv var n_gv += 1 | "
      "varChecker c4 gv var got_gv = {} | varChecker c5 dv var n_dv += 1 | varChecker c6 dv var got_dv = {}";
  const std::vector<Expected> once = {{"start.txt", L"n_vv", 1}, {"start.txt", L"got_vv", 5},
                                      {"start.txt", L"n_gv", 1}, {"start.txt", L"got_gv", 7},
                                      {"start.txt", L"n_dv", 1}, {"start.txt", L"got_dv", 9}};
  PlayEach({
      {"the story's own", {{"start.txt", story_head + checkers + "\nwait 100000\n"}}, once},
      {"a called script's, then script_fin",
       {{"start.txt", story_head + "script sub.txt\nwait 100000\n"}, {"sub.txt", checkers + "\nscript_fin\n"}},
       once,
       2},
      {"a called script's, at the end of its text",
       {{"start.txt", story_head + "script sub.txt\nwait 100000\n"}, {"sub.txt", checkers + "\n"}},
       once,
       2},
      {"a side script's, on the line that ends it",
       {{"start.txt", story_head + "parallel_script side.txt\nwait 100000\n"},
        {"side.txt", checkers + " | script_fin\n"}},
       once,
       2},
  });
}

// A loop's groups that hold no "{}" are worked out once, when its line is read (so `var a += (a)` adds the value the
// line was read with in every pass); a group that holds the pass's number is worked out in each pass, and so are a
// quoted line's, a call's arguments, a condition's and a Lua line's. The rows run in the story, a side script and a
// called script, on a script's, a global and a data variable, with a side script and a state loop beside.
TEST(PlayerHandedOnLines, ALoopsGroupsAreWorkedOutOnceUnlessTheyHoldItsNumber) {
  const std::string story_head = std::string(kStateLoop) + "parallel_script loop.txt\n";
  const std::string lines =
      "var a = 10 | forRun 1 3 var a += (a)\n"
      "var p = 1 | forRun 1 3 var p += ({} * p)\n"
      "var m = 1 | forRun 1 3 var m += (m) + ({} * 0)\n"
      "var k = 1 | forRun 1 3 var k += ((k) + ({} * 0))\n"
      "var u = 10 | forRun 1 3 \"var u += (u)\"\n"
      "var s = \"x{y}\" | var r = \"\" | forRun 1 2 var r = (s)\n"
      "var l = qoCreateVarList(0) | var w = 0 | forRun 1 3 var t = qoListPushBack(l, (w))\n"
      "var w = qoSize(l)\n"
      "var b = 0 | forRun 1 3 if (b == 1) var b = 5\n"
      "var lu = 0 | forRun 1 2 lua qoSetVar(\"lu\", \"lu + 1\")\n";
  const std::vector<Expected> story = {
      {"start.txt", L"a", 40}, {"start.txt", L"p", 24}, {"start.txt", L"m", 4},
      {"start.txt", L"k", 8},  {"start.txt", L"u", 80}, {"start.txt", L"r", 0, L"x{y}"},
      {"start.txt", L"w", 3},  {"start.txt", L"b", 0},  {"start.txt", L"lu", 2}};
  std::vector<Expected> side = story;
  for (Expected& e : side) e.script = "side.txt";
  PlayEach({
      {"the story's", {{"start.txt", story_head + lines + "wait 100000\n"}}, story},
      {"a side script's",
       {{"start.txt", story_head + "parallel_script side.txt\nwait 100000\n"}, {"side.txt", lines + "wait 100000\n"}},
       side},
      {"a called script's",
       {{"start.txt", story_head + "script sub.txt\nwait 100000\n"},
        {"sub.txt", "var c = 10 | forRun 1 3 var c += (c)\nglobalvar called = c\nscript_fin\n"}},
       {{"", L"called", 40}}},
      {"a global and a data variable",
       {{"start.txt", story_head + "globalvar g = 10 | forRun 1 3 globalvar g += (g)\n"
                                   "datavar d = 10 | forRun 1 3 datavar d += (d)\nwait 100000\n"}},
       {{"", L"g", 40}, {"", L"d", 40}}},
  });
}

}  // namespace
