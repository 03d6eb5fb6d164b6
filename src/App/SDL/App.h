// CoreApp::MyApp: the player's host. It owns the SDL window and its GL ES context and the window loop, starts the
// stream and log managers and the engine, answers the engine's window and pop-up requests (App.cpp) and turns
// window, keyboard, mouse, text and input-method events into engine input (App_events.cpp).
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "00.Core/App/MyAppAbstract.h"
#include "90.Utility/Platform/SdlLibrary.h"
#include "ShellRules.h"
#include "TermSignalWatch.h"

namespace CoreApp {

class MyApp : public MyAppAbstract {
 public:
  // Installs the crash reporter and, unless the run mode is 2, starts the player (on failure the exit is
  // requested at once and exec returns the failure).
  MyApp(int argc, char** argv, const int32_t& run_mode);
  ~MyApp() override;
  MyApp(const MyApp&) = delete;
  MyApp& operator=(const MyApp&) = delete;

  // Runs the window loop until an exit was requested; returns the process exit code (1 after a failed start).
  int exec();

  void Exit() override;
  bool setAppIcon() override;
  void setWindowTitle(const std::string& title_utf8) override;
  void setWindowSize(Size size) override;
  bool setAppResolution(Size size) override;
  Size getWindowSize() override;
  Size getWindowSizeScaled() override;
  void swapBuffers() override;
  void setWindowSizeByMode(int window_mode, Size size) override;
  std::optional<Size> getLargestWindowSize() override;
  void setCursorVisible(bool visible) override;
  void warpCursor(float window_x, float window_y) override;
  void copyToClipboard(const std::string& text_utf8) override;
  // A script's text-entry wait: typed text and compositions reach the engine from now on.
  void startTextInput() override { qor::Sdl().SDL_StartTextInput(); }
  bool isWindowShown() override;
  bool isWindowFocused() override;
  void ShowSystemMessage(const std::string& message_utf8, const std::string& title_utf8) override;
  void ShowErrorMessage(const std::string& message_utf8) override;
  void ShowFatalMessage(const std::string& message_utf8) override;

  SDL_Window* GetWindow() const { return _window; }

 private:
  bool Init(int argc, char** argv);
  bool CreateWindow(bool resizable, bool borderless);
  WindowSize GetFramebufferSize() const;
  DisplayScaling GetDisplayScaling() const;
  // After a frame with nothing due: waits for the next event or the engine's due time (at most a tenth of a
  // second), then lets the engine's clocks catch up. In the checking mode it runs on and has the frames checked.
  void WaitWhileIdle();
  // True, after the fatal box, when the system refused a thread since the process began.
  bool EndIfThreadsWereRefused();
  // Queues the system or error pop-up on the engine, or raises "disallow_popups" instead.
  void ShowDeferredPopup(const std::string& title, const std::string& message_utf8, bool is_system_message);

  // ---- window events (App_events.cpp) ----
  void DispatchEvent(const SDL_Event& event);
  void tickEvent();
  void drawEvent();
  void viewportEvent(WindowSize window_size, WindowSize framebuffer_size);
  void keyPressEvent(const SDL_KeyboardEvent& event);
  void keyReleaseEvent(const SDL_KeyboardEvent& event);
  void mousePressEvent(const SDL_MouseButtonEvent& event);
  void mouseReleaseEvent(const SDL_MouseButtonEvent& event);
  void mouseMoveEvent(const SDL_MouseMotionEvent& event);
  void mouseScrollEvent(const SDL_MouseWheelEvent& event);
  void textInputEvent(const SDL_TextInputEvent& event);
  void textEditingEvent(const SDL_TextEditingEvent& event);
  void exitEvent();
  void anyEvent(const SDL_Event& event);

  SDL_Window* _window = nullptr;
  SDL_GLContext _context = nullptr;
  bool _sdl_video_started = false;
  // Installed after SDL's own signal handlers, which it passes the signals on to.
  std::unique_ptr<TermSignalWatch> _term_watch;
  std::atomic<bool> _exit_requested{false};
  bool _start_failed = false;
  // Threads were refused once the GL driver had started: its context is not taken down.
  bool _graphics_short_of_threads = false;
  // The video driver waits for window events without polling (a real display); otherwise a wait is a sleep.
  bool _driver_waits_for_events = false;
};

}  // namespace CoreApp
