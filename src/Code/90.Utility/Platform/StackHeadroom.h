// How much of the calling thread's stack is still free. The script interpreter asks before it runs a line inside
// another line (a called script, a condition's command, a callback), so no nesting can exhaust the stack.
#pragma once

#include <cstddef>

namespace qor {

// Bytes between the current stack position and the end of the calling thread's stack; the largest size_t when the
// stack's bounds cannot be found.
size_t StackHeadroom();

// Lines and evaluations nested inside one another stop while less than this is left for the work that follows
// (logging, message boxes, the refusal itself).
constexpr size_t min_stack_headroom = size_t{1} << 20;

}  // namespace qor
