// SafeFormat: fills a format pattern that comes from a script or a save file. A pattern that cannot be
// formatted is logged and handed back as it was, so a script with a broken pattern runs on. Used by the
// commands and objects whose texts carry "{}" placeholders (collision commands, file and command patterns).
#pragma once

#include <fmt/xchar.h>

#include <string_view>

#include "Common.h"

namespace detail {
// Formats with the pattern parsed at run time; on failure logs "could not format: '{}'" (error) and returns
// the pattern unchanged. Works without a log manager (the line goes to the console then).
tstring SafeVFormat(std::wstring_view pattern, fmt::wformat_args args);
}  // namespace detail

// Arguments are taken by value: texts are consumed either way.
template <class... Args>
tstring SafeFormat(std::wstring_view pattern, Args... args) {
  return detail::SafeVFormat(pattern, fmt::make_wformat_args(args...));
}
