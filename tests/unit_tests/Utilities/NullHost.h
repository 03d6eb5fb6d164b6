// A host for checks that need an engine core but no window: every operation does nothing.
// Checks derive from it and override only what they watch.
#pragma once

#include <string>

#include "00.Core/App/MyAppAbstract.h"

namespace corvane_check {

class NullHost : public CoreApp::MyAppAbstract {
 public:
  explicit NullHost(int32_t run_mode = NConstants::kCheckRunMode) : MyAppAbstract(run_mode) {}
  void Exit() override {}
  void setWindowTitle(const std::string&) override {}
  void setWindowSize(Size) override {}
  bool setAppResolution(Size) override { return true; }
  Size getWindowSize() override { return {}; }
  Size getWindowSizeScaled() override { return {}; }
  void swapBuffers() override {}
  void setWindowSizeByMode(int, Size) override {}
  void setCursorVisible(bool) override {}
  bool isWindowShown() override { return false; }
  bool isWindowFocused() override { return false; }
  void ShowSystemMessage(const std::string&, const std::string&) override {}
  void ShowErrorMessage(const std::string&) override {}
  void ShowFatalMessage(const std::string&) override {}
};

}  // namespace corvane_check
