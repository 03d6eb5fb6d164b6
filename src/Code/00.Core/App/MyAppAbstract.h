// CoreApp::MyAppAbstract: the host interface through which the engine asks the program that runs it for
// window work and pop-up messages. The player and the check program implement it; CoreMgr keeps one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "90.Utility/Math/Vector.h"

namespace CoreApp {

class MyAppAbstract {
 public:
  // Width and height in whole units.
  using Size = CoreMath::Vector2<int>;

  // 1 the player, 2 an editor host, 3 the check program.
  explicit MyAppAbstract(const int32_t& run_mode) : _run_mode(run_mode) {}
  virtual ~MyAppAbstract() = default;
  MyAppAbstract(const MyAppAbstract&) = delete;
  MyAppAbstract& operator=(const MyAppAbstract&) = delete;

  // Ends the application; called by CoreMgr::CloseEngine as its last step (it may call back into it).
  virtual void Exit() = 0;
  // Sets the window's icon; true on success or when there is nothing to set.
  virtual bool setAppIcon() { return true; }
  virtual void setWindowTitle(const std::string& title_utf8) = 0;
  // The window's size in window units.
  virtual void setWindowSize(Size size) = 0;
  // Makes the size the render resolution (render target and camera viewport); false when the target fails.
  virtual bool setAppResolution(Size size) = 0;
  virtual Size getWindowSize() = 0;
  // The window size with each axis divided by the display scaling, truncated.
  virtual Size getWindowSizeScaled() = 0;
  virtual void swapBuffers() = 0;
  // Mode 1: a window of that size; any other mode: a window covering the display.
  virtual void setWindowSizeByMode(int window_mode, Size size) = 0;
  // The largest window, in window units, that the host can open and draw: none when it sets no bound (a host
  // without a window).
  virtual std::optional<Size> getLargestWindowSize() { return std::nullopt; }
  virtual void setCursorVisible(bool visible) = 0;
  // Moves the system pointer to that window position; hosts without a pointer do nothing.
  virtual void warpCursor(float window_x, float window_y) {
    (void)window_x;
    (void)window_y;
  }
  // The host decides whether the text goes to the clipboard; by default nothing is copied.
  virtual void copyToClipboard(const std::string& text_utf8) { (void)text_utf8; }
  // A script waits for text entry: the window starts delivering typed text. A host without a window does nothing.
  virtual void startTextInput() {}
  // False while the window is minimised.
  virtual bool isWindowShown() = 0;
  virtual bool isWindowFocused() = 0;

  // The three pop-ups. A backslash followed by "n" in the text stands for a line break. They are called
  // from the main thread and from the log manager's worker thread: a host that shows them on its window
  // queues them (the system and error messages as event functions on CoreMgr's immediate queue) rather
  // than touching the window from another thread; the fatal message is shown at once.
  virtual void ShowSystemMessage(const std::string& message_utf8, const std::string& title_utf8) = 0;
  virtual void ShowErrorMessage(const std::string& message_utf8) = 0;
  virtual void ShowFatalMessage(const std::string& message_utf8) = 0;

  const int32_t _run_mode;
};

}  // namespace CoreApp
