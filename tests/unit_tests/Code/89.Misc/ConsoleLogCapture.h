// Test helper: what a helper function logged through the console fallback while no log manager exists.
#pragma once

#include <optional>
#include <string>

#include "88.Managers/LogMgr/LogMgr.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Utilities/RunManagers.h"

namespace helper_checks {

// The text printed on the console channel of `level` while `action` ran (the check program's log manager
// steps aside meanwhile); empty when a log manager of the check's own takes the lines instead.
template <class Action>
std::optional<std::string> ConsoleLogOf(int level, Action action) {
  corvane_check::WithoutRunLogMgr without_run_log;
  if (CLogMgr::Exists()) {
    action();
    return std::nullopt;
  }
  // The console fallback prints level 0 on the error channel and level 2 on the debug channel.
  const qor::DebugChannel channel = level == 0   ? qor::DebugChannel::error
                                    : level == 1 ? qor::DebugChannel::warning
                                                 : qor::DebugChannel::debug;
  qor::DebugCapture capture;
  {
    qor::DebugRedirect redirect(channel, &capture);
    action();
  }
  return capture.Take();
}

}  // namespace helper_checks
