// The player's start-up and its host operations: stream and log managers first, then the settings
// check, the window with its GL ES 3 context, and the engine; pop-ups and window requests from the engine.
#include "App.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Platform/Process.h"

namespace CoreApp {
namespace {

bool s_started = false;

void Log(const std::string& text) { CLogMgr::GetInstance().Log(text, 0, false); }

bool IsTrueSetting(const tstring& key) {
  const tstring value = NHelperXML::getOrAddAttribute_fromConfigSetting(key);
  return value == L"true" || value == L"True";
}

// A message box, and the same text on standard error for runs without a display.
void ShowMessageBox(Uint32 flags, const std::string& title, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
  SDL_ShowSimpleMessageBox(flags, title.c_str(), message.c_str(), nullptr);
}

}  // namespace

MyApp::MyApp(int argc, char** argv, const int32_t& run_mode) : MyAppAbstract(run_mode) {
  SDL_StopTextInput();
  qor::CoreHelper::CoreVars().run_mode = run_mode;
  if (run_mode != 2 && !Init(argc, argv)) Exit();
}

MyApp::~MyApp() {
  if (qor::CoreMgr::Exists()) qor::CoreMgr::GetInstance().CloseEngine();
  qor::CoreMgr::DestroyInstance();
  CLogMgr::DestroyInstance();
  CStreamLoadMgr::DestroyInstance();
  if (_context) SDL_GL_DeleteContext(_context);
  if (_window) SDL_DestroyWindow(_window);
  SDL_Quit();
}

bool MyApp::Init(int argc, char** argv) {
  if (s_started) {
    TECORE_CHECK(!s_started);
    return false;
  }
  s_started = true;
  for (int i = 0; i < argc; ++i) std::printf("argv%d: %s\n", i, argv[i]);

  if (!CStreamLoadMgr::Exists()) {
    CStreamLoadMgr& streams = CStreamLoadMgr::CreateInstance(uint8_t{1});
    if (!streams.Init(L"", L"")) {
      ShowFatalMessage("CStreamLoadMgr init failed, most likely non-writeable directory. exiting application");
      return false;
    }
  }
  if (!CLogMgr::Exists()) CLogMgr::CreateInstance(CStreamLoadMgr::GetInstance());

  SDL_version compiled;
  SDL_version linked;
  SDL_VERSION(&compiled);
  SDL_GetVersion(&linked);
  Log(fmt::format("extern compiled: {}.{}.{}", compiled.major, compiled.minor, compiled.patch));
  Log(fmt::format("extern linked: {}.{}.{}", linked.major, linked.minor, linked.patch));
  Log(fmt::format("system RAM: {} mbs\n", SDL_GetSystemRAM()));
  Log("checking ConfigFileExists");
  if (!NHelperXML::ConfigFileExists()) {
    ShowFatalMessage(fmt::format("{} file does not exist, exiting application. (read directory: {})", "settings.xml",
                                 NHelper::ws2s(CStreamLoadMgr::GetInstance().GetReadDirectory())));
    return false;
  }

  const bool resizable = IsTrueSetting(L"WindowSizeAdjustable");
  qor::CoreHelper::CoreVars().window_resizable = resizable;
  const bool borderless = IsTrueSetting(L"WindowBorderless");
  if (!CreateWindow(resizable, borderless)) {
    ShowFatalMessage("tryCreate window failed: most likely graphics card too old.");
    return false;
  }
  Log("start CoreMgr");

  qor::CoreMgr::CreateInstance(*this);
  if (!qor::CoreMgr::GetInstance().Init()) {
    ShowFatalMessage("CoreMgr Init failed");
    return false;
  }
  SDL_GL_SetSwapInterval(0);
  Log("reached end of constructor");
  return true;
}

bool MyApp::CreateWindow(bool resizable, bool borderless) {
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
  if (resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (borderless) flags |= SDL_WINDOW_BORDERLESS;
  // The settings' `screen` command gives the real size once the engine runs; until then a usual one.
  _window = SDL_CreateWindow("Corvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, flags);
  if (!_window) return false;
  _context = SDL_GL_CreateContext(_window);
  return _context != nullptr;
}

int MyApp::exec() {
  // CORVANE_MAX_FRAMES lets scripted runs (and smoke checks) end on their own.
  const char* max_frames_env = std::getenv("CORVANE_MAX_FRAMES");
  const long max_frames = max_frames_env ? std::strtol(max_frames_env, nullptr, 10) : -1;
  for (long frame = 0; !_exit_requested && (max_frames < 0 || frame < max_frames); ++frame) {
    PollEvents();
    ShowQueuedPopups();
    if (_exit_requested || !qor::CoreMgr::Exists()) break;
    // Tick, then draw: every loop iteration that ticks also draws.
    qor::CoreMgr::GetInstance().Tick();
    if (!qor::CoreHelper::CoreVars().close_requested) qor::CoreMgr::GetInstance().Render(false);
  }
  return 0;
}

void MyApp::PollEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) Exit();
  }
}

void MyApp::ShowQueuedPopups() {
  std::vector<Popup> popups;
  {
    std::lock_guard lock(_popup_mutex);
    popups.swap(_popups);
  }
  for (const Popup& popup : popups) ShowMessageBox(SDL_MESSAGEBOX_INFORMATION, popup.title, popup.message);
}

void MyApp::Exit() {
  if (_exit_requested.exchange(true)) return;
  if (qor::CoreMgr::Exists()) qor::CoreMgr::GetInstance().CloseEngine();
}

void MyApp::setWindowTitle(const std::string& title_utf8) {
  if (_window) SDL_SetWindowTitle(_window, title_utf8.c_str());
}

void MyApp::setWindowSize(Size size) {
  if (!_window) return;
  SDL_SetWindowSize(_window, size.x, size.y);
  SDL_SetWindowPosition(_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

bool MyApp::setAppResolution(Size) { return true; }

MyAppAbstract::Size MyApp::getWindowSize() {
  Size size{};
  if (_window) SDL_GetWindowSize(_window, &size.x, &size.y);
  return size;
}

MyAppAbstract::Size MyApp::getWindowSizeScaled() {
  Size size{};
  if (_window) SDL_GL_GetDrawableSize(_window, &size.x, &size.y);
  return size;
}

void MyApp::swapBuffers() {
  if (_window) SDL_GL_SwapWindow(_window);
}

void MyApp::setWindowSizeByMode(int, Size size) { setWindowSize(size); }

void MyApp::setCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void MyApp::copyToClipboard(const std::string& text_utf8) { SDL_SetClipboardText(text_utf8.c_str()); }

bool MyApp::isWindowShown() {
  return _window && (SDL_GetWindowFlags(_window) & SDL_WINDOW_MINIMIZED) == 0;
}

bool MyApp::isWindowFocused() {
  return _window && (SDL_GetWindowFlags(_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void MyApp::ShowSystemMessage(const std::string& message_utf8, const std::string& title_utf8) {
  std::lock_guard lock(_popup_mutex);
  _popups.push_back({title_utf8.empty() ? "Corvane System Message" : title_utf8 + " - Corvane", message_utf8});
}

void MyApp::ShowErrorMessage(const std::string& message_utf8) {
  std::lock_guard lock(_popup_mutex);
  _popups.push_back({"Corvane ERROR", message_utf8});
}

void MyApp::ShowFatalMessage(const std::string& message_utf8) {
  ShowMessageBox(SDL_MESSAGEBOX_ERROR, "Corvane FATAL", message_utf8);
}

}  // namespace CoreApp

int main(int argc, char** argv) {
  qor::Process::PinLocalTimeZone();
  const int32_t run_mode = 1;
  CoreApp::MyApp app(argc, argv, run_mode);
  return app.exec();
}
