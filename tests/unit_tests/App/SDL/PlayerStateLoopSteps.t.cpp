// A state loop starts its step again at the first fixed step after the step has ended, whatever the step is made of
// (one line, several lines, a call of another script, a wait) and with a side script running beside it: the loop's
// line never finds the ended step still on the stack and is never refused for it. The frames are spaced so that each
// one runs a fixed step; each play runs in a child process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "Utilities/PlayDriver.h"
#include "Utilities/PlayerRun.h"

namespace {

namespace fs = std::filesystem;
using corvane_test::PlayDriver;

struct StepRow {
  const char* what;
  // The loop's script: the step is the section from the bookmark st_go to the end of the file.
  const char* steps;
  bool beside_side_script;
  // The step's last line is read by the frame it starts in: it starts again at every fixed step, never refused.
  bool one_line;
};

const StepRow kRows[] = {
    {"one line", "bookmark st_go\ntemp_globalvar runs += 1\n", false, true},
    {"one line beside a side script", "bookmark st_go\ntemp_globalvar runs += 1\n", true, true},
    {"several lines", "bookmark st_go\ntemp_globalvar runs += 1\nvar b = 2\nvar c = 3\n", true, false},
    {"a call of another script", "bookmark st_go\ntemp_globalvar runs += 1\nscript sub.txt\n", true, false},
    {"a wait", "bookmark st_go\ntemp_globalvar runs += 1\nwait 30\n", true, false},
};

constexpr const char* kWarning = "script id: 'hero' already exists + running. prevent load";
constexpr int kFrames = 60;

fs::path GameDir(pid_t check_process) { return PlayDriver::SharedGameDir("corvane_state_loop_steps", check_process); }
fs::path TableFile(pid_t check_process) {
  return PlayDriver::SharedGameDir("corvane_state_loop_steps_table", check_process);
}

void WriteGame(const fs::path& dir, const StepRow& row) {
  PlayDriver::WriteSmallGame(dir, "Steps", "main.txt");
  const fs::path scripts = dir / "Data" / "Scripts";
  std::ofstream(scripts / "main.txt") << "temp_globalvar runs = 0\n"
                                      << (row.beside_side_script ? "parallel_script side.txt\n" : "")
                                      << "empty hero 0 0 0\nstateLoop hero steps.txt st_ go\nwait 1000000\n";
  std::ofstream(scripts / "side.txt") << "var laps = 0\nbookmark lp\nvar laps += 1\nwait 10\njump lp\n";
  std::ofstream(scripts / "sub.txt") << "var s = 1\n";
  std::ofstream(scripts / "steps.txt") << row.steps;
}

std::shared_ptr<qor::Parser> LoopScript() {
  return qor::CParserMgr::Exists() ? qor::CParserMgr::GetInstance().FindParserByScriptId(L"hero") : nullptr;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

void PlayRow(const StepRow& row) {
  const fs::path dir = GameDir(::getppid());
  fs::remove_all(dir);
  WriteGame(dir, row);
  PlayDriver player(dir);
  ASSERT_TRUE(player.RunUntil([] { return LoopScript() != nullptr; })) << player.Stderr();
  const double runs_before = PlayDriver::Number(L"runs");
  int frames_with_a_step = 0;
  int ended_steps_left = 0;
  for (int i = 0; i < kFrames; ++i) {
    // Longer than a fixed step: every frame runs at least one (a loaded machine only lengthens the pause).
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const auto fixed_before = qor::CTimeMgr::GetInstance().GetLastFixedUpdateTime();
    player.Frame();
    if (qor::CTimeMgr::GetInstance().GetLastFixedUpdateTime() == fixed_before) continue;
    ++frames_with_a_step;
    // The loop's line of this frame has run: an ended step still on the stack was not started again.
    if (const std::shared_ptr<qor::Parser> step = LoopScript(); step && qor::CParserMgr::HasEnded(*step))
      ++ended_steps_left;
  }
  const double runs = PlayDriver::Number(L"runs") - runs_before;
  const std::string log = player.Quit();
  EXPECT_GT(frames_with_a_step, kFrames / 2);
  EXPECT_EQ(ended_steps_left, 0);
  EXPECT_GT(runs, 0);
  if (row.one_line) {
    EXPECT_EQ(Count(log, kWarning), 0u);
    // One start a frame (an ended step left for the next frame halves that).
    EXPECT_GE(runs, frames_with_a_step * 0.75) << frames_with_a_step;
  }
  for (const std::string& line : PlayDriver::TroubleLines(log))
    if (line.find(kWarning) == std::string::npos) ADD_FAILURE() << "debug.txt: " << line;
  // The child's standard output is not shown: the row goes to the check process through a file.
  std::ofstream(TableFile(::getppid()), std::ios::app)
      << "  " << row.what << ": " << frames_with_a_step << " frames with a fixed step, " << runs << " starts, "
      << Count(log, kWarning) << " refusals while the step ran, " << ended_steps_left
      << " ended steps left on the stack\n";
}

TEST(PlayerStateLoopSteps, AnEndedStepStartsAgainAtTheNextFixedStepAndIsNeverRefused) {
  std::error_code ignored;
  fs::remove(TableFile(::getpid()), ignored);
  for (const StepRow& row : kRows) {
    SCOPED_TRACE(row.what);
    corvane_test::PlayInChild([&row] { PlayRow(row); });
  }
  std::ifstream table(TableFile(::getpid()));
  std::cout << table.rdbuf();
  fs::remove(TableFile(::getpid()), ignored);
  fs::remove_all(GameDir(::getpid()), ignored);
}

}  // namespace
