// Skip reading in the player over lines read in an earlier start: a jump back from the first unread line skips the
// lines it goes back to again, with a side script and a state loop running beside the story. The first start reads
// the lines and leaves them recorded when it quits; the second, in a new process, skips. Each start runs in a child
// process of its own (the player's start-up runs once per process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"

namespace {

namespace fs = std::filesystem;

using corvane_test::PlayDriver;

// Lines 2 to 6 are the same in both starts; the first waits on line 7 until it quits. The second turns skip
// reading on at its first line, already read, and jumps back from line 7 (its first unread line) twice before it
// waits on line 8.
constexpr const char* kBody =
    "parallel_script side.txt | empty hero 0 0 0 | stateLoop hero state.txt st_ idle\n"
    "var n = 0\n"
    "bookmark back\n"
    "var n += 1\n"
    "wait 500\n";

void WriteGame(const fs::path& dir, const std::string& story) {
  PlayDriver::WriteSmallGame(dir, "Skip", "start.txt");
  std::ofstream(dir / "Data" / "Scripts" / "start.txt") << story;
  std::ofstream(dir / "Data" / "Scripts" / "side.txt") << "var n = -1\nbookmark lp\nwait 30\njump lp\n";
  std::ofstream(dir / "Data" / "Scripts" / "state.txt") << "bookmark st_idle\nwait 40\n";
}

qor::Parser* Main() {
  return qor::CParserMgr::Exists() && qor::CParserMgr::GetInstance().HasMainParser()
             ? &qor::CParserMgr::GetInstance().MainParser()
             : nullptr;
}

double MainN() {
  qor::Parser* main = Main();
  if (main == nullptr) return -1;
  const qor::VNVarTable& locals = main->_vars.getCurVal(true);
  const auto it = locals.find(L"n");
  return it == locals.end() || !it->second.value->IsNumber() ? -1 : it->second.GetNumber();
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

fs::path GameDir(pid_t check_process) { return PlayDriver::SharedGameDir("corvane_skip_reading", check_process); }

TEST(PlayerSkipReading, AJumpBackFromTheFirstUnreadLineSkipsTheLinesReadBefore) {
  corvane_test::PlayInChild([] {
    const fs::path dir = GameDir(::getppid());
    fs::remove_all(dir);
    WriteGame(dir, "textSkipMode 1\n" + std::string(kBody) + "wait 100000\n");
    PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([] { return Main() && Main()->GetData().readlineno == 7; }));
    player.Quit();
  });
  corvane_test::PlayInChild([] {
    const fs::path dir = GameDir(::getppid());
    ASSERT_TRUE(fs::exists(dir / "SaveData")) << "the first start left no record of the lines it read";
    WriteGame(dir, "textSkipMode 1 | textReadSkip true\n" + std::string(kBody) + "if (n < 3) jump back\nwait 100000\n");
    PlayDriver player(dir);
    ASSERT_TRUE(player.RunUntil([] { return MainN() == 3 && Main()->GetData().readlineno == 8; }));
    const std::string log = player.Quit();
    // Every pass skips the wait of line 6, read in the first start.
    EXPECT_EQ(Count(log, "WAIT TIME COMPLETE. duration:500ms"), 0u) << log;
  });
  std::error_code ignored;
  fs::remove_all(GameDir(::getpid()), ignored);
}

}  // namespace
