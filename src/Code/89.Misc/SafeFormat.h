// SafeFormat: fills a format pattern that comes from a script or a save file. A pattern that cannot be
// formatted is logged and handed back as it was, so a script with a broken pattern runs on. Widths and precisions
// are bounded and the result may not be longer than a script line, so a pattern cannot make the engine build a
// text of any size. Used by the commands and objects whose texts carry "{}" placeholders (collision commands, file
// and command patterns, `forRun`).
#pragma once

#include <fmt/xchar.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "Common.h"

namespace detail {
// The largest width or precision a pattern may ask for.
constexpr uint64_t max_format_width = 4096;

// Formats with the pattern parsed at run time; on failure logs "could not format: '{}'" (error) and returns
// the pattern unchanged. `largest_integer` is the largest magnitude of the integer arguments, which a width or
// precision taken from an argument ("{:{}}") may use. Works without a log manager (the line goes to the console
// then).
tstring SafeVFormat(std::wstring_view pattern, fmt::wformat_args args, uint64_t largest_integer);

template <class T>
uint64_t IntegerMagnitude(const T& value) {
  if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<uint64_t>(value);
  } else {
    return 0;
  }
}
}  // namespace detail

// Arguments are taken by value: texts are consumed either way.
template <class... Args>
tstring SafeFormat(std::wstring_view pattern, Args... args) {
  uint64_t largest = 0;
  ((largest = std::max(largest, detail::IntegerMagnitude(args))), ...);
  return detail::SafeVFormat(pattern, fmt::make_wformat_args(args...), largest);
}

// Every automatic "{}" field of the pattern takes the same value (a loop counter written into a command line
// several times); explicit "{0}" fields work as well.
tstring SafeFormatEveryField(std::wstring_view pattern, int64_t value);

// A numbered file name of a frame animation: a pattern with a "%" takes the number printf-style, through exactly one
// whole-number conversion "%d", "%Nd" or "%0Nd" ("%%" is a percent sign), filled here and never by the C library;
// any other pattern is filled as SafeFormat fills it ("{:02}"). A pattern that cannot be filled is logged ("could not
// format: '{}'") and handed back unchanged.
tstring SafeFormatFrameNumber(std::wstring_view pattern, int64_t number);
