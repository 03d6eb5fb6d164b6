// Debugger services of the platform: is one attached, its text output, and a break.
#pragma once

#include <string_view>

namespace qor::Debugger {

// True when a tracer is attached to this process (TracerPid in /proc/self/status).
bool IsAttached();
// Sends UTF-8 text to the debugger output: standard error while a debugger is attached
// or while mirroring was switched on with SetMirrorToStderr.
void Output(std::string_view text);
void SetMirrorToStderr(bool on);
// Stops in the attached debugger; does nothing without one. Under a tracer that is no debugger the program goes on.
void BreakIfAttached();

}  // namespace qor::Debugger
