// Read by clang-tidy only (tools/check_tidy.sh includes it before each file): clang 14 lacks the builtin that
// libstdc++ 12's <source_location> needs, so that header declares nothing under it. This declares the same class
// from the older builtins, so that files taking a std::source_location parse as g++ compiles them.
#pragma once

#include <source_location>

#if defined(__clang__) && !defined(__cpp_lib_source_location)
namespace std {
struct source_location {
  static constexpr source_location current(const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION(),
                                           unsigned line = __builtin_LINE(),
                                           unsigned column = __builtin_COLUMN()) noexcept {
    source_location location;
    location._file = file;
    location._function = function;
    location._line = line;
    location._column = column;
    return location;
  }
  constexpr source_location() noexcept = default;
  constexpr unsigned line() const noexcept { return _line; }
  constexpr unsigned column() const noexcept { return _column; }
  constexpr const char* file_name() const noexcept { return _file; }
  constexpr const char* function_name() const noexcept { return _function; }

 private:
  const char* _file = "";
  const char* _function = "";
  unsigned _line = 0;
  unsigned _column = 0;
};
}  // namespace std
#endif
