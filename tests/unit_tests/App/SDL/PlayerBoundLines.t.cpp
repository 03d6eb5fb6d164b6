// A line a script keeps (a button's command) runs for that script after the game is saved by one start of the
// player and loaded by the next, while a side script with a variable of the same name reads on top of it. Each
// start runs in a child process of its own (the player's start-up runs once per process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"

namespace {

namespace fs = std::filesystem;

// The game: the main script makes a button whose line adds to its own `bp`, then a side script with a `bp` of its
// own loops on top of it; the main script saves once both run.
void WriteGame(const fs::path& dir, const char* initial_script) {
  corvane_test::PlayDriver::WriteSmallGame(dir, "Bound", initial_script);
  corvane_test::PlayDriver::WritePicture(dir, "bt.png", 32, 16, [](int) {
    return std::array<uint8_t, 4>{255, 255, 255, 255};
  });
  std::ofstream(dir / "Data" / "Scripts" / "start.txt") << "var bp = 0\n"
                                                           "button bt bt.png bt.png bt.png 16 8 5 var bp += 1\n"
                                                           "parallel_script side.txt\n"
                                                           "wait 300\n"
                                                           "save 1 32 18\n"
                                                           "wait 1000000\n";
  std::ofstream(dir / "Data" / "Scripts" / "side.txt") << "var bp = 100\nbookmark lp\nwait 10\njump lp\n";
  std::ofstream(dir / "Data" / "Scripts" / "load.txt") << "load 1\nwait 1000000\n";
}

// A script's own `bp`; -1 when the script or the variable is missing.
double OwnBp(qor::Parser* parser) {
  if (parser == nullptr) return -1;
  const qor::VNVarTable& locals = parser->_vars.getCurVal(true);
  const auto it = locals.find(L"bp");
  return it == locals.end() || !it->second.value->IsNumber() ? -1 : it->second.GetNumber();
}
qor::Parser* Main() {
  return qor::CParserMgr::Exists() && qor::CParserMgr::GetInstance().HasMainParser()
             ? &qor::CParserMgr::GetInstance().MainParser()
             : nullptr;
}
qor::Parser* Side() {
  if (!qor::CParserMgr::Exists()) return nullptr;
  for (const std::shared_ptr<qor::Parser>& parser : qor::CParserMgr::GetInstance().GetParsers())
    if (parser->getCurScriptFilepath().find(L"side.txt") != std::wstring::npos) return parser.get();
  return nullptr;
}

fs::path GameDir(pid_t check_process) {
  return corvane_test::PlayDriver::SharedGameDir("corvane_bound_lines", check_process);
}

TEST(PlayerBoundLines, AButtonsLineRunsForItsScriptAfterALoadInANewProcess) {
  corvane_test::PlayInChild([] {
    const fs::path dir = GameDir(::getppid());
    fs::remove_all(dir);
    WriteGame(dir, "start.txt");
    corvane_test::PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([&dir] { return fs::exists(dir / "SaveData" / "saveslot1.png"); }));
    // The same start: the click adds to the main script's bp, whichever script read last.
    player.ClickAt(corvane_test::PlayDriver::CentreOf(L"bt"));
    player.RunFor(0.1);
    EXPECT_EQ(OwnBp(Main()), 1);
    EXPECT_EQ(OwnBp(Side()), 100);
  });
  corvane_test::PlayInChild([] {
    const fs::path dir = GameDir(::getppid());
    ASSERT_TRUE(fs::exists(dir / "SaveData")) << "the last start left no game folder";
    WriteGame(dir, "load.txt");
    corvane_test::PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([] { return corvane_test::PlayDriver::Find(L"bt") && Side() != nullptr; }));
    player.RunFor(0.2);
    ASSERT_EQ(OwnBp(Main()), 0) << "the save was made before the click";
    ASSERT_EQ(OwnBp(Side()), 100);
    player.ClickAt(corvane_test::PlayDriver::CentreOf(L"bt"));
    player.RunFor(0.1);
    EXPECT_EQ(OwnBp(Main()), 1) << "the loaded button's line runs for the main script that made it";
    EXPECT_EQ(OwnBp(Side()), 100) << "not for the side script reading on top";
  });
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

}  // namespace
