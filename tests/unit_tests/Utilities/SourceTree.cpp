// The source tree's top, as the build gives it to this file alone.
#include "Utilities/SourceTree.h"

#ifndef CORVANE_SOURCE_DIR
#error "the build names the source tree's top in CORVANE_SOURCE_DIR"
#endif

namespace corvane_check {

std::filesystem::path SourceTreePath(std::string_view relative) {
  return std::filesystem::path(CORVANE_SOURCE_DIR) / relative;
}

}  // namespace corvane_check
