// The project's own files that checks read from the source tree (the sample game, the examples), found by an
// absolute path fixed when the check program is built, so that the checks pass wherever the program is started.
#pragma once

#include <filesystem>
#include <string_view>

namespace corvane_check {

// The path below the source tree's top, such as "sample/Data".
std::filesystem::path SourceTreePath(std::string_view relative);

}  // namespace corvane_check
