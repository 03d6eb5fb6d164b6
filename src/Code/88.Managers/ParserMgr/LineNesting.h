// How deep command lines run inside each other: the check a line that will nest lines of its own makes before it
// copies any of itself. Used by the condition commands; the count itself is kept by line execution.
#pragma once

#include <string_view>

namespace ParseHandler {

// True, with the nesting line logged, when `levels` more lines run inside each other below the line now running
// would pass max_line_nesting: the line is then refused before any of its parts is built.
bool RefuseNestingOf(int levels, std::wstring_view line);

}  // namespace ParseHandler
