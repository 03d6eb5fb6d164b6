// The player checks' start-up on a game folder and their child-process plays.
#include "Utilities/PlayerRun.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "SDL/App.h"

namespace corvane_test {
namespace {

// In the child: runs the play with its failures collected, writes them to standard error and ends the process,
// with 0 when none failed.
[[noreturn]] void RunPlayAndExit(const std::function<void()>& play) {
  testing::TestPartResultArray failures;
  {
    testing::ScopedFakeTestPartResultReporter reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS,
                                                       &failures);
    play();
  }
  for (int i = 0; i < failures.size(); ++i) {
    const testing::TestPartResult& failure = failures.GetTestPartResult(i);
    std::fprintf(stderr, "%s:%d: %s\n", failure.file_name() ? failure.file_name() : "?", failure.line_number(),
                 failure.message());
  }
  std::fflush(stderr);
  std::_Exit(failures.size() == 0 ? 0 : 1);
}

}  // namespace

PlayerRun::PlayerRun(const std::filesystem::path& dir) {
  std::fflush(stderr);
  _stderr_copy = ::dup(STDERR_FILENO);
  const FILE* redirected = std::freopen((dir / "stderr.txt").c_str(), "w", stderr);
  EXPECT_NE(redirected, nullptr);

  CStreamLoadMgr::CreateInstance(uint8_t{1});
  const tstring read_write = NHelper::s2ws(dir.string() + "/");
  EXPECT_TRUE(CStreamLoadMgr::GetInstance().Init(read_write, read_write));
  // One loop iteration per exec call.
  ::setenv("CORVANE_MAX_FRAMES", "1", 1);
  char program[] = "CorvaneApp";
  char* argv[] = {program, nullptr};
  _app = std::make_unique<CoreApp::MyApp>(1, argv, 1);
}

PlayerRun::~PlayerRun() {
  _app.reset();
  std::fflush(stderr);
  ::dup2(_stderr_copy, STDERR_FILENO);
  ::close(_stderr_copy);
}

void PlayInChild(const std::function<void()>& play) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunPlayAndExit(play), testing::ExitedWithCode(0), "");
}

}  // namespace corvane_test
