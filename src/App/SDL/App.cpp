// The player's start-up and its host operations: the crash reporter, stream and log managers first, then the
// settings check, the window with its GL ES 3 context and the engine; window requests and pop-ups from the engine.
#include "App.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "87.CmdHandlers/CmdHandlerEtc.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/FrameCheck.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/StbImageLibrary.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/VNLayerMgr/ScriptEvents.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "89.Misc/SettingNames.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/Log/Log.h"
#include "90.Utility/Platform/CrashReporter.h"
#include "90.Utility/Platform/DebugStream.h"
#include "90.Utility/Platform/Process.h"
#include "90.Utility/Time/SteadyClock.h"
#include "PopupMessage.h"
#include "SDL/FrameGuard.h"
#include "SDL/ThreadStarts.h"

#ifndef CORVANE_SUPPORT_URL
#define CORVANE_SUPPORT_URL ""
#endif

namespace CoreApp {
namespace {

using NConstants::kEditorRunMode;
using NConstants::kPlayerRunMode;
constexpr const char* kSettingsFile = "settings.xml";

bool s_started = false;

// The shell's own lines go to the log only.
void Log(const std::string& text) { LogToSink(kLogInfo, text); }

// The box blocks until it is closed. Without a display it cannot show; standard error keeps the text.
void ShowBox(const PopupBox& box, SDL_Window* parent) {
  std::fprintf(stderr, "%s\n%s\n", box.title.c_str(), box.text.c_str());
  const char* driver = qor::Sdl().SDL_GetCurrentVideoDriver();
  if (driver && !VideoDriverShowsBoxes(driver)) return;
  RunBoxAnsweringTermination([&] {
    qor::Sdl().SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, box.title.c_str(), box.text.c_str(), parent);
  });
}

// The address space the player takes from the start of the graphics to its first frames, at least: the GL driver's
// code, its shader compiler's memory and a software renderer's threads (two for each processor, or for each thread
// LP_NUM_THREADS asks for, at most 32 of each) with their default stacks; the allocator's arenas and the codec
// libraries. Measured with the sample game: 680 MiB at its title with one renderer thread of each kind, of which
// some 150 are taken before the graphics start; crashes inside the driver came with up to 300 MiB less than that.
uint64_t GraphicsStartBytes() {
  constexpr uint64_t kDriverBytes = uint64_t{640} << 20;
  constexpr long kMostThreads = 32;
  const char* asked = std::getenv("LP_NUM_THREADS");
  long threads = asked != nullptr ? std::strtol(asked, nullptr, 10) : sysconf(_SC_NPROCESSORS_ONLN);
  threads = std::clamp(threads, 1L, kMostThreads);
  return kDriverBytes + 2 * static_cast<uint64_t>(threads) * qor::Process::DefaultThreadStackBytes();
}

bool ReadDisallowPopups() {
  auto [settings, doc] = NHelperXML::getConfigSettings();
  return NHelperXML::getOrAddAttribute(settings, qor::SettingName::kDisallowPopups).first.as_bool(false);
}

struct FreeImage {
  void operator()(stbi_uc* pixels) const { qor::StbImage().stbi_image_free(pixels); }
};

}  // namespace

MyApp::MyApp(int argc, char** argv, const int32_t& run_mode) : MyAppAbstract(run_mode) {
  // The window layer: SDL's video and events, no window yet.
  _sdl_video_started = qor::Sdl().SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  _term_watch = std::make_unique<TermSignalWatch>();

  qor::CrashReporter::Install();
  qor::CrashReporter::SetAppName("Corvane");
  qor::CrashReporter::SetFlags(qor::CrashReporter::kDetailedMode);
  qor::CrashReporter::SetDumpType(0x41);
  qor::CrashReporter::SetSupportURL(CORVANE_SUPPORT_URL);

  // Typing produces no text events until a script asks for text entry.
  qor::Sdl().SDL_StopTextInput();
  qor::CoreHelper::CoreVars().run_mode = run_mode;
  if (run_mode == kEditorRunMode) return;
  if (!Init(argc, argv)) {
    _start_failed = true;
    Exit();
  }
}

MyApp::~MyApp() {
  if (qor::CoreMgr::Exists()) qor::CoreMgr::GetInstance().CloseEngine();
  // The camera manager is the host's own (made by setAppResolution).
  qor::CCameraMgr::DestroyInstance();
  qor::CoreMgr::DestroyInstance();
  CLogMgr::DestroyInstance();
  CStreamLoadMgr::DestroyInstance();
  // A GL driver that lacks threads it meant to start waits for them when its context or display goes: those are left
  // to the end of the process.
  if (!_graphics_short_of_threads) {
    if (_context) qor::Sdl().SDL_GL_DeleteContext(_context);
    if (_window) qor::Sdl().SDL_DestroyWindow(_window);
  }
  _term_watch.reset();
  if (_sdl_video_started && !_graphics_short_of_threads) qor::Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  // The sound device has been closing beside all of the above.
  qor::CAudioMgr::CloseDevice();
  qor::CAudioMgr::close_device_on_thread = false;
}

bool MyApp::Init(int argc, char** argv) {
  if (s_started) {
    TECORE_CHECK(!s_started);
    return false;
  }
  s_started = true;
  for (int i = 0; i < argc; ++i) std::printf("argv%d: %s\n", i, argv[i]);
  std::fflush(stdout);

  if (!CStreamLoadMgr::Exists()) {
    CStreamLoadMgr& streams = CStreamLoadMgr::CreateInstance(uint8_t{1});
    if (!streams.Init(L"", L"")) {
      // Below the box's first line, the folder or setting at fault and why.
      const std::string problem = streams.InitProblem();
      ShowFatalMessage("CStreamLoadMgr init failed, most likely non-writeable directory. exiting application" +
                       (problem.empty() ? std::string() : "\n" + problem));
      return false;
    }
  }
  qor::CrashReporter::SetReportDirectory(NHelper::ws2s(CStreamLoadMgr::GetInstance().GetWriteDirectory()));
  if (!CLogMgr::Exists()) CLogMgr::CreateInstance(CStreamLoadMgr::GetInstance());

  SDL_version compiled;
  SDL_version linked;
  SDL_VERSION(&compiled);
  qor::Sdl().SDL_GetVersion(&linked);
  Log(fmt::format("extern compiled: {}.{}.{}", compiled.major, compiled.minor, compiled.patch));
  Log(fmt::format("extern linked: {}.{}.{}", linked.major, linked.minor, linked.patch));
  Log(fmt::format("system RAM: {} mbs\n", qor::Sdl().SDL_GetSystemRAM()));
  Log("checking ConfigFileExists");
  if (!NHelperXML::ConfigFileExists()) {
    const char* problem =
        NHelperXML::ConfigFileIsPresent() ? "file could not be read (it is not valid XML)" : "file does not exist";
    ShowFatalMessage(fmt::format("{} {}, exiting application. (read directory: {})", kSettingsFile, problem,
                                 NHelper::ws2s(CStreamLoadMgr::GetInstance().GetReadDirectory())));
    return false;
  }

  const bool resizable = IsWindowSettingOn(
      NHelperXML::getOrAddAttribute_fromConfigSetting(NHelper::s2ws(qor::SettingName::kWindowSizeAdjustable)));
  if (resizable) qor::CoreHelper::CoreVars().window_resizable = true;
  const bool borderless = IsWindowSettingOn(
      NHelperXML::getOrAddAttribute_fromConfigSetting(NHelper::s2ws(qor::SettingName::kWindowBorderless)));
  // The driver does not survive an allocation that fails while it starts.
  if (const uint64_t needed = GraphicsStartBytes(); !qor::Process::AddressSpaceAvailable(needed)) {
    ShowFatalMessage(
        fmt::format("the graphics cannot start: {} MiB of address space are not to be had (is the "
                    "address space limited, ulimit -v?), exiting application.",
                    needed >> 20));
    return false;
  }
  // The sound device opens beside the window and its GL context; the engine's audio manager takes it. At the
  // close it closes beside the other managers and the window (the destructor waits for it).
  qor::CAudioMgr::OpenDeviceAhead(GraphicsStartBytes());
  qor::CAudioMgr::close_device_on_thread = true;
  if (!CreateWindow(resizable, borderless)) {
    // The window layer's own reason, in the log and below the box's first line.
    const char* reason = qor::Sdl().SDL_GetError();
    const std::string said = reason && *reason ? reason : "";
    if (!said.empty()) LogOrConsole(kLogWarning, fmt::format("tryCreate window: {}", said));
    ShowFatalMessage("tryCreate window failed: most likely graphics card too old." +
                     (said.empty() ? std::string() : "\n" + said));
    return false;
  }
  // The GL driver starts its threads with the context; one that did not start would hold the first frame for good.
  if (EndIfThreadsWereRefused()) return false;

  Log("path");
  const Size window = getWindowSize();
  const WindowSize framebuffer = GetFramebufferSize();
  qor::Debug{} << "Initial sizes. window:" << fmt::format("({}, {})", window.x, window.y)
               << "framebuffer:" << fmt::format("({}, {})", framebuffer.x, framebuffer.y);
  Log("start CoreMgr");
  if (!setAppIcon()) return false;

  qor::CoreMgr::CreateInstance(*this);
  const uint64_t errors_before = CLogMgr::Exists() ? CLogMgr::GetInstance().ErrorMark() : 0;
  if (!qor::CoreMgr::GetInstance().Init()) {
    // Below the box's first line, the reason the log gives: the last error lines of the engine's start.
    std::string box = "CoreMgr Init failed";
    if (CLogMgr::Exists()) {
      for (const tstring& reason : CLogMgr::GetInstance().ErrorsSince(errors_before))
        box += "\n" + NHelper::ws2s(reason);
    }
    ShowFatalMessage(box);
    return false;
  }
  if (EndIfThreadsWereRefused()) return false;
  // No vertical synchronisation; the window loop sleeps only while nothing in the game is due (WaitWhileIdle).
  qor::Sdl().SDL_GL_SetSwapInterval(0);
  // A frame with nothing new to show is not drawn again: the window keeps the last one. In the checking mode every
  // such frame is drawn anyway and compared with the one on screen.
  qor::CRenderMgr::skip_unchanged_frames = true;
  // The window loop sleeps while nothing is due where the display wakes it for events.
  const char* driver = qor::Sdl().SDL_GetCurrentVideoDriver();
  const std::string driver_name = driver ? driver : "";
  _driver_waits_for_events = driver_name == "x11" || driver_name == "wayland";
  if (qor::CFrameCheck::RequestedByEnvironment()) {
    qor::CRenderMgr::check_unchanged_frames = true;
    qor::CoreMgr::check_idle_frames = true;
    Log(fmt::format("{} is set: frames left undrawn are drawn anyway and checked",
                    qor::CFrameCheck::kEnvironmentVariable));
  }
  if (qor::CColliderMgr::CheckRequestedByEnvironment()) {
    qor::CColliderMgr::check_collisions = true;
    Log(fmt::format("{} is set: collisions are checked against testing every pair",
                    qor::CColliderMgr::kCheckEnvironmentVariable));
  }

  // Idle resources are released once they pass a quarter of the system's memory.
  const int64_t release_bound_mb = AutoReleaseBoundMb(qor::Sdl().SDL_GetSystemRAM());
  if (release_bound_mb != 0) {
    ParseInfo bound;
    bound.tokens = {tstring(), fmt::format(L"{}", release_bound_mb)};
    NCommands::Execute_releaseUnusedMemoryAutoBound(bound);
  }

  Log("reached end of constructor");
  return true;
}

// A thread the system refused (the engine's own, the GL driver's, the sound library's) ends the start with one line:
// a library may wait for it without end.
bool MyApp::EndIfThreadsWereRefused() {
  if (ThreadStarts::Refused() == 0) return false;
  _graphics_short_of_threads = _context != nullptr;
  ShowFatalMessage(ThreadStarts::RefusedLine());
  return true;
}

// Size 0 x 0 until the engine gives the first real size; SDL makes that 1 x 1.
bool MyApp::CreateWindow(bool resizable, bool borderless) {
  if (!_sdl_video_started) return false;
  qor::Sdl().SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  qor::Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  qor::Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  qor::Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  qor::Sdl().SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  qor::Sdl().SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  qor::Sdl().SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  qor::Sdl().SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  qor::Sdl().SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  qor::Sdl().SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
  if (resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (borderless) flags |= SDL_WINDOW_BORDERLESS;
  _window = qor::Sdl().SDL_CreateWindow("Corvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 0, 0, flags);
  if (!_window) return false;
  _context = qor::Sdl().SDL_GL_CreateContext(_window);
  if (_context == nullptr || qor::Sdl().SDL_GL_MakeCurrent(_window, _context) != 0) return false;
  qor::GL::Framebuffer::Window()->clearColour(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  return true;
}

// The window loop: every iteration handles the waiting events, ticks and draws.
int MyApp::exec() {
  // CORVANE_MAX_FRAMES lets scripted runs (and smoke checks) end on their own.
  const char* max_frames_env = std::getenv("CORVANE_MAX_FRAMES");
  const long max_frames = max_frames_env ? std::strtol(max_frames_env, nullptr, 10) : -1;
  FrameGuard guard;
  for (long frame = 0; !_exit_requested && (max_frames < 0 || frame < max_frames); ++frame) {
    const bool goes_on = guard.Run(frame, [this] {
      SDL_Event event;
      while (!_exit_requested && qor::Sdl().SDL_PollEvent(&event)) {
        if (qor::CoreMgr::Exists()) qor::CoreMgr::GetInstance().ForgetIdleCheck();
        DispatchEvent(event);
      }
      if (_exit_requested) return;
      tickEvent();
      if (!_exit_requested) drawEvent();
    });
    if (!goes_on) Exit();
    // The first frame is the last step of the start: the driver may start more threads for its first draw.
    if (frame == 0 && !_exit_requested && EndIfThreadsWereRefused()) {
      _start_failed = true;
      Exit();
    }
    if (!_exit_requested) WaitWhileIdle();
  }
  TermSignalWatch::MarkAnswered();
  return _start_failed ? EXIT_FAILURE : EXIT_SUCCESS;
}

// Work that another thread hands over (a pop-up, a finished fetch) and a termination signal are seen at the latest
// when the wait's bound runs out.
void MyApp::WaitWhileIdle() {
  constexpr double kLongestWaitMs = 100;
  // A wait shorter than this is left to the tick's own pacing.
  constexpr double kShortestWaitMs = 4;
  if (!qor::CoreMgr::Exists() || qor::CoreHelper::CoreVars().run_mode != kPlayerRunMode) return;
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  // What is due counts from no earlier than this.
  const qor::SteadyTime start = qor::SteadyNow();
  const double due_ms = core.IdleWaitMs();
  if (qor::CoreMgr::check_idle_frames) {
    core.CheckIdleFrame(due_ms);
    return;
  }
  if (due_ms < kShortestWaitMs) return;
  // The wait ends when the work is due (a script's timed wait ends in the tick right after it), not at the whole
  // millisecond before, which would leave the work to a tick an update lapse later.
  const double wait_ms = std::min(due_ms, kLongestWaitMs);
  const auto whole_ms = static_cast<int>(wait_ms);
  const bool event_came = _driver_waits_for_events && qor::Sdl().SDL_WaitEventTimeout(nullptr, whole_ms) != 0;
  if (!event_came) {
    std::this_thread::sleep_until(start + std::chrono::duration_cast<qor::SteadyTime::duration>(
                                              std::chrono::duration<double, std::milli>(wait_ms)));
  }
  core.EndIdleWait();
}

WindowSize MyApp::GetFramebufferSize() const {
  WindowSize size{};
  if (_window) qor::Sdl().SDL_GL_GetDrawableSize(_window, &size.x, &size.y);
  return size;
}

DisplayScaling MyApp::GetDisplayScaling() const {
  WindowSize window{};
  if (_window) qor::Sdl().SDL_GetWindowSize(_window, &window.x, &window.y);
  return ScalingOf(window, GetFramebufferSize());
}

// ---- host operations ----

void MyApp::Exit() {
  LogOrConsole(kLogInfo, "exiting qor application");
  if (qor::CoreMgr::Exists()) qor::CoreMgr::GetInstance().CloseEngine();
  _exit_requested = true;
}

bool MyApp::setAppIcon() {
  if (qor::CoreHelper::CoreVars().run_mode != kPlayerRunMode) return true;
  const tstring icon = NHelperXML::getOrAddAttribute_fromConfigSetting(NHelper::s2ws(qor::SettingName::kIcon));
  if (icon.empty()) return true;
  if (!CStreamLoadMgr::Exists()) return false;

  const std::string path = "Images/" + NHelper::ws2s(icon);
  const auto stream = CStreamLoadMgr::GetInstance().get_stream(NHelper::s2ws(path), StreamLifetime::permanent,
                                                               CStreamLoadMgr::GetPath::read_dir);
  if (!stream) {
    ShowFatalMessage(fmt::format("setAppIcon: get icon file: '{}' failed (set in: {})", path, kSettingsFile));
    return false;
  }
  const std::string& bytes = stream->getData();
  // The icon is held to what any picture of the game may decode to, before it is decoded.
  if (qor::Texture::WouldBeRefused(bytes)) {
    ShowFatalMessage(
        fmt::format("setAppIcon: icon file '{}' is larger than a picture may be ({}, or its width or height "
                    "past the graphics' largest texture) (set in: {})",
                    path, qor::DecodeBudget::MoreThanAllowed(qor::DecodeBudget::Kind::image), kSettingsFile));
    return false;
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  std::unique_ptr<stbi_uc, FreeImage> pixels;
  if (qor::StbImage().loaded)
    pixels.reset(qor::StbImage().stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                       static_cast<int>(bytes.size()), &width, &height, &channels,
                                                       STBI_rgb_alpha));
  if (!pixels) {
    ShowFatalMessage(fmt::format("setAppIcon: importer->openData failed for {} (set in: {})", path, kSettingsFile));
    return false;
  }
  SDL_Surface* surface =
      qor::Sdl().SDL_CreateRGBSurfaceWithFormatFrom(pixels.get(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    ShowFatalMessage(fmt::format("setAppIcon: importer->image2D failed for {} (set in: {})", path, kSettingsFile));
    return false;
  }
  qor::Sdl().SDL_SetWindowIcon(_window, surface);
  qor::Sdl().SDL_FreeSurface(surface);
  return true;
}

void MyApp::setWindowTitle(const std::string& title_utf8) {
  if (_window) qor::Sdl().SDL_SetWindowTitle(_window, title_utf8.c_str());
}

// SDL's window units already carry the display scaling: the framebuffer becomes size x scaling.
void MyApp::setWindowSize(Size size) {
  if (!_window) return;
  qor::Sdl().SDL_SetWindowSize(_window, size.x, size.y);
  const int display = qor::Sdl().SDL_GetWindowDisplayIndex(_window);
  qor::Sdl().SDL_SetWindowPosition(_window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                   SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  const Size window = getWindowSize();
  const WindowSize framebuffer = GetFramebufferSize();
  LogOrConsole(kLogInfo, fmt::format("tecore size: setWindowSize. window size: ({}, {}). framebuffer size: ({}, {})",
                                     window.x, window.y, framebuffer.x, framebuffer.y));
}

// The camera manager is made again for the current game state's camera at this size. A size below 1 cannot be a render
// target: the start-up fails rather than running without a picture.
bool MyApp::setAppResolution(Size size) {
  if (size.x < 1 || size.y < 1) {
    LogOrConsole(kLogError, fmt::format("tecore size: setAppResolution refused. size:({}, {})", size.x, size.y));
    return false;
  }
  qor::CoreHelper::CoreVars().viewport_size = size;
  if (qor::CoreMgr::Exists() && qor::CoreHelper::VNStateCount() > 0) {
    qor::CCameraMgr::DestroyInstance();
    qor::CCameraMgr::CreateInstance(qor::CoreHelper::Entities().pCamera).SetViewportSize(size);
  }
  if (qor::CRenderMgr::Exists() && !qor::CRenderMgr::GetInstance().Init(size.x, size.y)) return false;
  const Size window = getWindowSize();
  const WindowSize framebuffer = GetFramebufferSize();
  LogOrConsole(kLogInfo,
               fmt::format("tecore size: setAppResolution. size:({}, {}). window size: ({}, {}). framebuffer size: "
                           "({}, {})",
                           size.x, size.y, window.x, window.y, framebuffer.x, framebuffer.y));
  return true;
}

MyAppAbstract::Size MyApp::getWindowSize() {
  Size size{};
  if (_window) qor::Sdl().SDL_GetWindowSize(_window, &size.x, &size.y);
  return size;
}

MyAppAbstract::Size MyApp::getWindowSizeScaled() { return ScaledDown(getWindowSize(), GetDisplayScaling()); }

// The render pass clears the whole window at the start of every presentation. A swap the platform refused (a
// lost context, a surface gone) may leave the window without its picture: the next frames are drawn again.
void MyApp::swapBuffers() {
  if (!_window) return;
  qor::Sdl().SDL_ClearError();
  qor::Sdl().SDL_GL_SwapWindow(_window);
  const char* error = qor::Sdl().SDL_GetError();
  if (error != nullptr && error[0] != '\0' && qor::CRenderMgr::Exists()) {
    qor::CRenderMgr::GetInstance().RequestFullFrame(qor::CRenderMgr::kFramesAfterWindowChange);
  }
}

void MyApp::setWindowSizeByMode(int window_mode, Size size) {
  if (window_mode == 1) {
    setWindowSize(size);
    return;
  }
  SDL_DisplayMode desktop;
  if (!_window || qor::Sdl().SDL_GetDesktopDisplayMode(qor::Sdl().SDL_GetWindowDisplayIndex(_window), &desktop) != 0) {
    LogOrConsole(kLogError, fmt::format("SDL_GetDesktopDisplayMode failed: {}", qor::Sdl().SDL_GetError()));
    return;
  }
  setWindowSize(SizeCoveringDesktop({desktop.w, desktop.h}, GetDisplayScaling()));
}

// The desktop of the window's display, the game's own size and what the context can draw.
std::optional<MyAppAbstract::Size> MyApp::getLargestWindowSize() {
  if (!_window) return std::nullopt;
  SDL_DisplayMode desktop;
  std::optional<WindowSize> desktop_size;
  if (qor::Sdl().SDL_GetDesktopDisplayMode(qor::Sdl().SDL_GetWindowDisplayIndex(_window), &desktop) == 0)
    desktop_size = WindowSize{desktop.w, desktop.h};
  const glm::ivec2 drawable = qor::GL::MaxDrawableSize();
  return LargestWindowSize(desktop_size, qor::CoreHelper::CoreVars().viewport_size, {drawable.x, drawable.y},
                           GetDisplayScaling());
}

void MyApp::setCursorVisible(bool visible) { qor::Sdl().SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void MyApp::warpCursor(float window_x, float window_y) {
  if (_window) qor::Sdl().SDL_WarpMouseInWindow(_window, static_cast<int>(window_x), static_cast<int>(window_y));
}

void MyApp::copyToClipboard(const std::string& text_utf8) {
  const qor::CoreVariables& vars = qor::CoreHelper::CoreVars();
  if (vars.run_mode == kPlayerRunMode && vars.copy_dialogue_to_clipboard)
    qor::Sdl().SDL_SetClipboardText(text_utf8.c_str());
}

bool MyApp::isWindowShown() { return _window && (qor::Sdl().SDL_GetWindowFlags(_window) & SDL_WINDOW_MINIMIZED) == 0; }

bool MyApp::isWindowFocused() {
  return _window && (qor::Sdl().SDL_GetWindowFlags(_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// ---- pop-ups ----

void MyApp::ShowSystemMessage(const std::string& message_utf8, const std::string& title_utf8) {
  ShowDeferredPopup(title_utf8, message_utf8, true);
}

void MyApp::ShowErrorMessage(const std::string& message_utf8) { ShowDeferredPopup({}, message_utf8, false); }

void MyApp::ShowFatalMessage(const std::string& message_utf8) {
  ShowBox(BuildPopupBox(PopupKind::fatal, message_utf8), _window);
}

// Shown after the update step that asked for it; the click or key that closes the box must not act in the game.
void MyApp::ShowDeferredPopup(const std::string& title, const std::string& message_utf8, bool is_system_message) {
  const bool core_exists = qor::CoreMgr::Exists();
  if (core_exists && ReadDisallowPopups()) {
    if (qor::CVNLayerMgr::Exists()) qor::CVNLayerMgr::GetInstance().TriggerEvent(qor::ScriptEvent::kDisallowPopups, 1);
    return;
  }
  const PopupBox box =
      BuildPopupBox(is_system_message ? PopupKind::system_message : PopupKind::error, message_utf8, title);
  auto show = [this, box] {
    ShowBox(box, _window);
    if (qor::CoreMgr::Exists()) qor::CoreMgr::GetInstance().RemoveEventFunctionsOfTypes({qor::kEventKeyTrigger});
    if (qor::CInputMgr::Exists()) qor::CInputMgr::GetInstance().ReleaseAllKeys();
  };
  if (core_exists)
    qor::CoreMgr::GetInstance().PushEventFunction_Immediate({qor::kEventPlain, L"", show, false});
  else
    show();
}

}  // namespace CoreApp
