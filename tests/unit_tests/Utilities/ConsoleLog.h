// What the engine logs on this thread through the console fallback while it lives; the check program's log
// manager steps aside meanwhile. A check that installs a log manager of its own gets nothing here.
#pragma once

#include <string>
#include <string_view>

#include "88.Managers/LogMgr/LogMgr.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Utilities/RunManagers.h"

namespace corvane_test {

class ConsoleLog {
 public:
  // True when the lines logged since the last call contain the text.
  bool Took(std::string_view text) { return _capture.Take().find(text) != std::string::npos; }
  std::string Take() { return _capture.Take(); }
  // False while a log manager takes the lines instead of the console.
  bool Active() const { return !CLogMgr::Exists(); }

 private:
  corvane_check::WithoutRunLogMgr _without_run_log;
  qor::DebugCapture _capture;
  qor::DebugRedirect _debug{qor::DebugChannel::debug, &_capture};
  qor::DebugRedirect _warning{qor::DebugChannel::warning, &_capture};
  qor::DebugRedirect _error{qor::DebugChannel::error, &_capture};
};

}  // namespace corvane_test
