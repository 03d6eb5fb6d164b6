// A NUL character never reaches a stored variable, whichever way it comes (Lua's setters for each scope, a command
// line Lua runs, a script file's bytes, a side script, a list's element): the line is refused with one message, and
// the game saved by one start of the player and loaded by the next holds exactly the values it had. Each start runs
// in a child process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

using namespace std::string_literals;

// The lines that try to store a NUL, and the variable each would have made.
struct NulLine {
  std::string line;
  const wchar_t* variable;
};

const NulLine kLines[] = {
    {"lua qoSetVar('t', '\"a\\0b\"')\n", L"t"},
    {"lua qoSetDataVar('d', '\"a\\0b\"')\n", L"d"},
    {"lua qoSetGlobalVar('g', '\"a\\0b\"')\n", L"g"},
    {"lua qoSetDataVar('n\\0m', '1')\n", L"n"},
    {"lua qoSetVar('v\\0w', '1')\n", L"v"},
    {"lua qoCmd('temp_globalvar tg = \"a\\0b\"')\n", L"tg"},
    {"datavar f = \"a\0b\"\n"s, L"f"},
    {"datavar l = qoCreateVarList(\"x\", \"a\0b\")\n"s, L"l"},
};

fs::path GameDir(pid_t check_process) { return PlayDriver::SharedGameDir("corvane_nul_texts", check_process); }

void WriteGame(const fs::path& dir, const char* initial_script) {
  PlayDriver::WriteSmallGame(dir, "Nul", initial_script);
  PlayDriver::WritePicture(dir, "dot.png", 8, 8, [](int) { return std::array<uint8_t, 4>{0, 200, 255, 255}; });
  std::string start =
      "datavar keep = \"plain\"\ncg dot dot.png 10 10 1\nstateLoop dot states.txt st_ run\n"
      "parallel_script side.txt\nwait 100\n";
  for (const NulLine& line : kLines) start += line.line;
  start += "wait 100\nsave 1 32 18\nwait 1000000\n";
  std::ofstream(dir / "Data" / "Scripts" / "start.txt", std::ios::binary) << start;
  std::ofstream(dir / "Data" / "Scripts" / "side.txt", std::ios::binary)
      << "var s = \"x\0y\"\nvar k = 0\nbookmark lp\nvar k += 1\nwait 10\njump lp\n"s;
  std::ofstream(dir / "Data" / "Scripts" / "states.txt") << "bookmark st_run\nmove2 dot 1 0\n";
  std::ofstream(dir / "Data" / "Scripts" / "load.txt") << "load 1\nwait 1000000\n";
}

bool Defined(const wchar_t* name) {
  const std::shared_ptr<Calc::Token> value = qor::CVarParserMgr::GetInstance().getVariableValue(name, false);
  return value && value->type != Calc::TokenType::undefined;
}

std::wstring Text(const wchar_t* name) {
  const std::shared_ptr<Calc::Token> value = qor::CVarParserMgr::GetInstance().getVariableValue(name, false);
  return value ? value->literal : L"";
}

TEST(PlayerNulTexts, ANulIsRefusedWhenSetAndTheSavedGameLoadsAsItWas) {
  corvane_test::PlayInChild([] {
    const fs::path dir = GameDir(::getppid());
    fs::remove_all(dir);
    WriteGame(dir, "start.txt");
    PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([&dir] { return fs::exists(dir / "SaveData" / "saveslot1.png"); })) << player.Stderr();
    for (const NulLine& line : kLines) EXPECT_FALSE(Defined(line.variable)) << line.line;
    const std::string log = player.Quit();
    size_t refusals = 0;
    for (size_t at = log.find("NUL character"); at != std::string::npos; at = log.find("NUL character", at + 1))
      ++refusals;
    size_t names = 0;
    for (size_t at = log.find("variable name is of invalid format"); at != std::string::npos;
         at = log.find("variable name is of invalid format", at + 1))
      ++names;
    // Every value line and the side script's, and the two names; the list's element is refused by the expression
    // evaluator already ("invalid input").
    EXPECT_GE(refusals, std::size(kLines) - 3 + 1) << log;
    EXPECT_GE(names, 2u);
  });
  corvane_test::PlayInChild([] {
    const fs::path dir = GameDir(::getppid());
    ASSERT_TRUE(fs::exists(dir / "SaveData")) << "the last start left no game folder";
    WriteGame(dir, "load.txt");
    PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([] { return Defined(L"keep"); })) << player.Stderr();
    player.RunFor(0.3);
    EXPECT_EQ(Text(L"keep"), L"\"plain\"");
    for (const NulLine& line : kLines) EXPECT_FALSE(Defined(line.variable)) << line.line;
  });
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

}  // namespace
