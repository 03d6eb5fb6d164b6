// CorvaneCheck's entry point: opens a hidden window with a GL ES 3 context, reports versions, puts the
// check log and stream managers and the audio manager in place for the whole run, runs every registered
// scenario with googletest (each from the same random seed) and returns non-zero when any fails. Listing the
// scenarios needs none of it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/FrameCheck.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper_random.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Platform/Process.h"
#include "Utilities/CheckVersion.h"
#include "Utilities/RunManagers.h"

namespace {

// The hidden window whose GL context the scenarios draw with.
class OpenglContext {
 public:
  OpenglContext() = default;
  ~OpenglContext() {
    if (_context) SDL_GL_DeleteContext(_context);
    if (_window) SDL_DestroyWindow(_window);
    if (_sdl_started) SDL_Quit();
  }
  OpenglContext(const OpenglContext&) = delete;
  OpenglContext& operator=(const OpenglContext&) = delete;

  bool create() {
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    _sdl_started = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    _window = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 0, 0,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!_window) return false;
    _context = SDL_GL_CreateContext(_window);
    return _context != nullptr && SDL_GL_MakeCurrent(_window, _context) == 0;
  }

 private:
  bool _sdl_started = false;
  SDL_Window* _window = nullptr;
  SDL_GLContext _context = nullptr;
};

void LogVersionInfo() {
  SDL_version compiled;
  SDL_version linked;
  SDL_VERSION(&compiled);
  SDL_GetVersion(&linked);
  LogOrConsole(kLogInfo, "core version: " + corvane_check::CoreVersionText());
  LogOrConsole(kLogInfo, fmt::format("extern compiled: {}.{}.{}", compiled.major, compiled.minor, compiled.patch));
  LogOrConsole(kLogInfo, fmt::format("extern linked: {}.{}.{}", linked.major, linked.minor, linked.patch));
}

// Takes "--pause" out of the arguments; the run waits for a key at the end only with it.
bool TakePauseFlag(int& argc, char** argv) {
  bool pause = false;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pause") == 0)
      pause = true;
    else
      argv[out++] = argv[i];
  }
  argc = out;
  argv[argc] = nullptr;
  return pause;
}

// "--gtest_list_tests" only names the scenarios (the build lists them for CTest, with no display).
bool ListsOnly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
  return false;
}

// Every check starts from the same draws, whatever ran before it in the process or was filtered out: a check that
// meets particle lifetimes, qoRandom, a shuffle or Lua's math.random gives the same result in every run.
constexpr uint32_t kCheckRandomSeed = 20261225;

class RandomSourcesSeeder : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { NHelper::SeedRandomSources(kCheckRandomSeed); }
};

}  // namespace

int main(int argc, char** argv) {
  qor::Process::BoundAllocatorArenas();
  qor::Process::PinLocalTimeZone();
  const bool pause = TakePauseFlag(argc, argv);
  if (ListsOnly(argc, argv)) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
  }
  LogVersionInfo();

  OpenglContext context;
  if (!context.create()) {
    constexpr const char* message = "tryCreate window failed: most likely graphics card too old";
    std::fprintf(stderr, "Corvane ERROR: %s (%s)\n", message, SDL_GetError());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Corvane ERROR", message, nullptr);
    return 1;
  }
  qor::Process::KeepGLDriverLoaded();

  corvane_check::InstallRunManagers();
  testing::InitGoogleTest(&argc, argv);
  // The checking mode of unchanged frames: every frame a scenario draws that the player would leave undrawn is
  // compared with the frame before it, and a difference fails the scenario that drew it.
  if (qor::CFrameCheck::RequestedByEnvironment()) {
    qor::CRenderMgr::check_unchanged_frames = true;
    qor::CRenderMgr::report_frame_difference = [](const std::string& report) { ADD_FAILURE() << report; };
    LogOrConsole(kLogInfo,
                 fmt::format("{} is set: unchanged frames are checked", qor::CFrameCheck::kEnvironmentVariable));
  }
  // The checking mode of collisions: every detection is also made by testing every pair, and a difference fails the
  // scenario that ran it.
  if (qor::CColliderMgr::CheckRequestedByEnvironment()) {
    qor::CColliderMgr::check_collisions = true;
    qor::CColliderMgr::report_collision_difference = [](const std::string& report) { ADD_FAILURE() << report; };
    LogOrConsole(kLogInfo, fmt::format("{} is set: collisions are checked against testing every pair",
                                       qor::CColliderMgr::kCheckEnvironmentVariable));
  }
  corvane_check::KeepRunManagersAfterEveryCheck();
  testing::UnitTest::GetInstance()->listeners().Append(new RandomSourcesSeeder);  // googletest owns it
  const int result = RUN_ALL_TESTS();

  // Scenarios keep their global variables in this file; none of it may reach the next run.
  CStreamLoadMgr::GetInstance().remove(NHelperXML::GetSaveFilepath(NHelperXML::GetTestGlobalSaveFilepath()),
                                       CStreamLoadMgr::GetPath::write_dir);

  if (pause && isatty(STDIN_FILENO)) {
    std::puts("press enter to finish");
    std::getchar();
  }
  corvane_check::RemoveRunManagers();
  return result;
}
