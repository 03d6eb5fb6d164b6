// qortests::MyTestApp: the host of the engine in every scenario fixture (run mode 3). It has no window:
// every operation does nothing and a render resolution is never taken. Its window size is 0 x 0 unless a
// scenario sets `window_size`; the system and fatal messages it is asked to show (failed checks among them) and
// the window modes it is asked for are kept instead.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Utilities/NullHost.h"

namespace qortests {

class MyTestApp : public corvane_check::NullHost {
 public:
  MyTestApp() : NullHost(NConstants::kCheckRunMode) {}
  bool setAppResolution(Size) override { return false; }
  Size getWindowSize() override { return window_size; }
  void ShowSystemMessage(const std::string& message, const std::string&) override { Keep(message); }
  void ShowFatalMessage(const std::string& message) override { Keep(message); }
  void setWindowSizeByMode(int mode, Size size) override { window_requests.emplace_back(mode, size); }
  // The system and fatal messages shown so far, in order; they are forgotten.
  std::vector<std::string> TakeMessages() {
    std::lock_guard lock(_messages_mutex);
    return std::exchange(_messages, {});
  }

  Size window_size{};
  // The host's window mode and the size of each window asked for, in order.
  std::vector<std::pair<int, Size>> window_requests;

 private:
  // The log manager's worker thread may show one too.
  void Keep(const std::string& message) {
    std::lock_guard lock(_messages_mutex);
    _messages.push_back(message);
  }

  std::mutex _messages_mutex;
  std::vector<std::string> _messages;
};

}  // namespace qortests
