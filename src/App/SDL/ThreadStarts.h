// ThreadStarts: every thread the player's process starts passes here, the GL driver's and the sound library's among
// them. A start the system refuses (a process limit, ulimit -u) is counted: a library whose thread never came would
// wait for it without end, so the start-up asks before it goes on and ends with one line instead. Used by the shell.
#pragma once

#include <cstdint>

namespace CoreApp::ThreadStarts {

// The thread starts refused since the process began (always 0 in a sanitized build, whose runtime starts them).
uint64_t Refused();
// The line that ends the start when some were refused.
const char* RefusedLine();

}  // namespace CoreApp::ThreadStarts
