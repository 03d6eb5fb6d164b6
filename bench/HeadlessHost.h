// The engine's host for benchmark programs: a 1280 x 720 window that is always shown and does nothing, drawn
// into a hidden GL ES 3 context of its own (SDL's offscreen driver when there is no display), or into a window
// really shown and swapped as the player's is.
#pragma once

#include <SDL.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"

namespace corvane_bench {

// Whether the host's window is a hidden 1 x 1 one that is never swapped, or a 1280 x 720 one shown and swapped
// with the player's pixel format.
enum class BenchWindow { hidden, shown };

// A window whose GL ES 3 context is current while the object lives.
class HiddenGlContext {
 public:
  explicit HiddenGlContext(BenchWindow kind = BenchWindow::hidden) {
    if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    _sdl_started = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    if (kind == BenchWindow::shown) {
      SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
      _window = SDL_CreateWindow("bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                 SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
    } else {
      _window = SDL_CreateWindow("bench", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    }
    if (_window) _context = SDL_GL_CreateContext(_window);
    if (!_context) std::fprintf(stderr, "no GL ES 3 context: %s\n", SDL_GetError());
    // As the player: no vertical synchronisation.
    if (_context && kind == BenchWindow::shown) SDL_GL_SetSwapInterval(0);
    _shown = kind == BenchWindow::shown;
  }
  ~HiddenGlContext() {
    if (_context) SDL_GL_DeleteContext(_context);
    if (_window) SDL_DestroyWindow(_window);
    if (_sdl_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  HiddenGlContext(const HiddenGlContext&) = delete;
  HiddenGlContext& operator=(const HiddenGlContext&) = delete;
  bool ok() const { return _context != nullptr; }
  // Hands the frame drawn to the window, when it is a shown one.
  void Swap() {
    if (_shown && _window) SDL_GL_SwapWindow(_window);
  }

 private:
  bool _sdl_started = false;
  bool _shown = false;
  SDL_Window* _window = nullptr;
  SDL_GLContext _context = nullptr;
};

class HeadlessHost : public CoreApp::MyAppAbstract {
 public:
  explicit HeadlessHost(int32_t run_mode, BenchWindow window = BenchWindow::hidden)
      : MyAppAbstract(run_mode), _gl(window) {}
  void Exit() override {}
  void setWindowTitle(const std::string&) override {}
  void setWindowSize(Size) override {}
  // As the player: the camera manager made again for the current camera at this size, then the render target.
  bool setAppResolution(Size size) override {
    if (qor::CoreMgr::Exists() && qor::CoreHelper::VNStateCount() > 0) {
      qor::CCameraMgr::DestroyInstance();
      qor::CCameraMgr::CreateInstance(qor::CoreHelper::Entities().pCamera).SetViewportSize(size);
    }
    return !qor::CRenderMgr::Exists() || qor::CRenderMgr::GetInstance().Init(size.x, size.y);
  }
  Size getWindowSize() override { return {1280, 720}; }
  Size getWindowSizeScaled() override { return {1280, 720}; }
  void swapBuffers() override { _gl.Swap(); }
  void setWindowSizeByMode(int, Size) override {}
  void setCursorVisible(bool) override {}
  bool isWindowShown() override { return true; }
  bool isWindowFocused() override { return true; }
  void ShowSystemMessage(const std::string&, const std::string&) override {}
  void ShowErrorMessage(const std::string&) override {}
  void ShowFatalMessage(const std::string&) override {}

 private:
  HiddenGlContext _gl;
};

// A game folder in a fresh temporary directory named after `tag`: "read" holds a 1280 x 720 game whose start
// script is `main_script` with the default command words, "write" is empty.
inline std::filesystem::path MakeBenchGame(const std::string& tag, const std::string& main_script) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("corvane_" + tag + "_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "read" / "Data" / "Scripts");
  std::filesystem::create_directories(root / "read" / "Config");
  std::filesystem::create_directories(root / "write");
  std::ofstream(root / "read" / "settings.xml")
      << R"(<Ferrowin><Settings InitialScript="main.txt" CommandFile="commands.xml" Width="1280" Height="720"/>)"
         R"(<GameSettings/></Ferrowin>)";
  std::ofstream(root / "read" / "Config" / "commands.xml") << "<ScriptStrings/>\n";
  std::ofstream(root / "read" / "Data" / "Scripts" / "main.txt") << main_script;
  return root;
}

// Starts the stream manager on the bench game at `root` and the engine core on `host`; false (with a line on
// stderr) when either cannot start.
inline bool StartBenchCore(const std::filesystem::path& root, CoreApp::MyAppAbstract& host) {
  CStreamLoadMgr::CreateInstance(uint8_t{1});
  if (!CStreamLoadMgr::GetInstance().Init(NHelper::s2ws((root / "read").string() + "/"),
                                          NHelper::s2ws((root / "write").string() + "/"))) {
    std::fprintf(stderr, "stream manager could not start in %s\n", root.c_str());
    return false;
  }
  if (!qor::CoreMgr::CreateInstance(host).Init()) {
    std::fprintf(stderr, "CoreMgr Init failed\n");
    return false;
  }
  return true;
}

// Ends what StartBenchCore started (and the camera manager a drawing bench adds), then removes the bench game.
inline void StopBenchCore(const std::filesystem::path& root) {
  qor::CoreMgr::GetInstance().CloseEngine();
  qor::CCameraMgr::DestroyInstance();
  qor::CoreMgr::DestroyInstance();
  CStreamLoadMgr::DestroyInstance();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

// CPU time the calling thread has used, in seconds.
inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The engine's clock reads `now`, which the benchmark moves; render and update at 60 a second, fixed steps at 50.
inline void UseManualClock(qor::CTimeMgr::TimePoint& now) {
  qor::CTimeMgr::SetInstance(std::make_unique<qor::CTimeMgr>([&now] { return now; }));
  qor::CTimeMgr::GetInstance().SetRenderFPS(60);
  qor::CTimeMgr::GetInstance().SetUpdateFPS(60);
  qor::CTimeMgr::GetInstance().SetFixedUpdateFPS(50);
}

}  // namespace corvane_bench
