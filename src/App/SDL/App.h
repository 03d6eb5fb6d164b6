// CoreApp::MyApp: the player's host. It owns the SDL window and its GL ES context, starts the stream
// and log managers and the engine, and answers the engine's window and pop-up requests.
#pragma once

#include <SDL.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "00.Core/App/MyAppAbstract.h"

namespace CoreApp {

class MyApp : public MyAppAbstract {
 public:
  MyApp(int argc, char** argv, const int32_t& run_mode);
  ~MyApp() override;
  MyApp(const MyApp&) = delete;
  MyApp& operator=(const MyApp&) = delete;

  // Runs the window loop until an exit was requested; returns the process exit code.
  int exec();

  void Exit() override;
  void setWindowTitle(const std::string& title_utf8) override;
  void setWindowSize(Size size) override;
  bool setAppResolution(Size size) override;
  Size getWindowSize() override;
  Size getWindowSizeScaled() override;
  void swapBuffers() override;
  void setWindowSizeByMode(int window_mode, Size size) override;
  void setCursorVisible(bool visible) override;
  void copyToClipboard(const std::string& text_utf8) override;
  bool isWindowShown() override;
  bool isWindowFocused() override;
  void ShowSystemMessage(const std::string& message_utf8, const std::string& title_utf8) override;
  void ShowErrorMessage(const std::string& message_utf8) override;
  void ShowFatalMessage(const std::string& message_utf8) override;

 private:
  bool Init(int argc, char** argv);
  bool CreateWindow(bool resizable, bool borderless);
  void PollEvents();
  void ShowQueuedPopups();

  struct Popup {
    std::string title;
    std::string message;
  };

  SDL_Window* _window = nullptr;
  SDL_GLContext _context = nullptr;
  std::atomic<bool> _exit_requested{false};
  // Pop-ups may come from the log worker: they wait here for the main thread.
  std::mutex _popup_mutex;
  std::vector<Popup> _popups;
};

}  // namespace CoreApp
