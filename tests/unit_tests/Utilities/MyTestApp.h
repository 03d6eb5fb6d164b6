// qortests::MyTestApp: the host of the engine in every scenario fixture (run mode 3). It has no window:
// every operation does nothing, sizes are 0 x 0 and a render resolution is never taken.
#pragma once

#include <string>

#include "00.Core/App/MyAppAbstract.h"

namespace qortests {

class MyTestApp : public CoreApp::MyAppAbstract {
 public:
  MyTestApp() : MyAppAbstract(3) {}
  void Exit() override {}
  void setWindowTitle(const std::string&) override {}
  void setWindowSize(Size) override {}
  bool setAppResolution(Size) override { return false; }
  Size getWindowSize() override { return {0, 0}; }
  Size getWindowSizeScaled() override { return {0, 0}; }
  void swapBuffers() override {}
  void setWindowSizeByMode(int, Size) override {}
  void setCursorVisible(bool) override {}
  bool isWindowShown() override { return false; }
  bool isWindowFocused() override { return false; }
  void ShowSystemMessage(const std::string&, const std::string&) override {}
  void ShowErrorMessage(const std::string&) override {}
  void ShowFatalMessage(const std::string&) override {}
};

}  // namespace qortests
