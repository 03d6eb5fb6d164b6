// Command lines that scripts hand on, played in the player with a side script and a state loop running beside the
// story: the same line handed on by two scripts in one frame runs for each of them, a checker made by a script that
// ends at once watches and runs for the main script from its first run on, and a loop's groups are worked out once
// when its line is read unless they hold the pass's number. Each game runs in a child process of its own (the
// player's start-up runs once per process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

namespace {

namespace fs = std::filesystem;

using corvane_test::PlayDriver;
using Scripts = std::map<std::string, std::string>;

// A state loop beside the story in every game: its script loops on its own.
constexpr const char* kStateLoop = "empty hero 0 0 0 | stateLoop hero state.txt st_ idle\n";
constexpr const char* kStateScript = "bookmark st_idle\nvar turns = 1\nwait 40\n";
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
};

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
      Scripts scripts = game.scripts;
      scripts.emplace("state.txt", kStateScript);
      scripts.emplace("loop.txt", kSideLoop);
      for (const auto& [name, text] : scripts) std::ofstream(dir / "Data" / "Scripts" / name) << text;
      PlayDriver player(dir);
      const auto all_reached = [&game] {
        for (const Expected& e : game.expected)
          if (Shown(e) != Wanted(e)) return false;
        return true;
      };
      player.RunUntil(all_reached, 10.0);
      player.RunFor(0.4);
      for (const Expected& e : game.expected)
        EXPECT_EQ(Shown(e), Wanted(e)) << (e.script.empty() ? "the game's" : e.script + "'s") << " "
                                       << NHelper::ws2s(e.variable);
      const std::string log = player.Quit();
      EXPECT_EQ(log.find("DOES NOT EXIST"), std::string::npos) << log;
      EXPECT_EQ(log.find("could not format"), std::string::npos) << log;
    });
  }
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

// The story and a side script hand on the same line text in the same frame, each for its own `c`: both lines run.
// The side script's first line is read in the frame that starts it, after the story's lines of that frame.
TEST(PlayerHandedOnLines, TheSameLineHandedOnByTwoScriptsInOneFrameRunsForEach) {
  const std::string story_head = std::string(kStateLoop) + "var c = 0 | var x = 0 | parallel_script side.txt\n";
  PlayEach({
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
      {"forRun",
       {{"start.txt", story_head + "forRun 1 2 var c += 1\nwait 100000\n"},
        {"side.txt", "var c = 100 | forRun 1 2 var c += 1\nwait 100000\n"}},
       {{"start.txt", L"c", 2}, {"side.txt", L"c", 102}}},
  });
}

}  // namespace
