// SafeFormat's one formatting call and its failure report.
#include "89.Misc/SafeFormat.h"

#include "90.Utility/Log/Log.h"

namespace detail {

tstring SafeVFormat(std::wstring_view pattern, fmt::wformat_args args) {
  try {
    return fmt::vformat(fmt::wstring_view(pattern.data(), pattern.size()), args);
  } catch (const std::exception&) {
    // fmt::format_error: a malformed pattern, a placeholder without its argument, a format spec unfit for its value.
  }
  LogOrConsole(2, fmt::format(L"could not format: '{}'", pattern));
  return tstring(pattern);
}

}  // namespace detail
