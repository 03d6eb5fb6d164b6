// The engine's host for benchmark programs: a 1280 x 720 window that is always shown and does nothing.
#pragma once

#include <cstdint>
#include <string>

#include "00.Core/App/MyAppAbstract.h"

namespace corvane_bench {

class HeadlessHost : public CoreApp::MyAppAbstract {
 public:
  explicit HeadlessHost(int32_t run_mode) : MyAppAbstract(run_mode) {}
  void Exit() override {}
  void setWindowTitle(const std::string&) override {}
  void setWindowSize(Size) override {}
  bool setAppResolution(Size) override { return true; }
  Size getWindowSize() override { return {1280, 720}; }
  Size getWindowSizeScaled() override { return {1280, 720}; }
  void swapBuffers() override {}
  void setWindowSizeByMode(int, Size) override {}
  void setCursorVisible(bool) override {}
  bool isWindowShown() override { return true; }
  bool isWindowFocused() override { return true; }
  void ShowSystemMessage(const std::string&, const std::string&) override {}
  void ShowErrorMessage(const std::string&) override {}
  void ShowFatalMessage(const std::string&) override {}
};

}  // namespace corvane_bench
