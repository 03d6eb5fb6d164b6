// SafeFormat's one formatting call, its bounds and its failure report.
#include "89.Misc/SafeFormat.h"

#include <fmt/args.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "90.Utility/Log/Log.h"

namespace detail {

namespace {

// Why the pattern may not be formatted: a width or precision above the bound (written, or taken from an argument),
// or none.
const wchar_t* RefusedWidth(std::wstring_view pattern, uint64_t largest_integer) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != L'{') continue;
    if (i + 1 < pattern.size() && pattern[i + 1] == L'{') {
      ++i;
      continue;
    }
    // The replacement field up to its closing brace; a nested field ("{:{}}") takes its value from an argument.
    const size_t colon = pattern.find_first_of(L":}", i + 1);
    if (colon == std::wstring_view::npos) return nullptr;
    if (pattern[colon] == L'}') {
      i = colon;
      continue;
    }
    uint64_t number = 0;
    size_t j = colon + 1;
    for (int depth = 0; j < pattern.size() && (depth > 0 || pattern[j] != L'}'); ++j) {
      const wchar_t c = pattern[j];
      if (c == L'{') {
        ++depth;
        if (largest_integer > max_format_width) return L"a width or precision taken from an argument is too large";
      } else if (c == L'}') {
        --depth;
      }
      if (c >= L'0' && c <= L'9') {
        number = number * 10 + static_cast<uint64_t>(c - L'0');
        if (number > max_format_width) return L"a width or precision is too large";
      } else {
        number = 0;
      }
    }
    i = j;
  }
  return nullptr;
}

void LogRefusal(std::wstring_view pattern, const tstring& reason) {
  LogOrConsole(kLogError, fmt::format(L"format refused: {}", reason));
  LogOrConsole(kLogError, fmt::format(L"could not format: '{}'", pattern));
}

}  // namespace

tstring SafeVFormat(std::wstring_view pattern, fmt::wformat_args args, uint64_t largest_integer) {
  if (const wchar_t* reason = RefusedWidth(pattern, largest_integer)) {
    LogRefusal(pattern, fmt::format(L"{} (at most {})", reason, max_format_width));
    return tstring(pattern);
  }
  try {
    tstring text;
    const size_t limit = NConstants::max_line_length;
    const auto written =
        fmt::vformat_to_n(std::back_inserter(text), limit + 1, fmt::wstring_view(pattern.data(), pattern.size()), args);
    if (written.size <= limit) return text;
    LogRefusal(pattern, fmt::format(L"the result would be longer than the {} characters a line may have", limit));
    return tstring(pattern);
  } catch (const std::exception&) {
    // fmt::format_error: a malformed pattern, a placeholder without its argument, a format spec unfit for its value.
  }
  LogOrConsole(kLogError, fmt::format(L"could not format: '{}'", pattern));
  return tstring(pattern);
}

}  // namespace detail

// Automatic fields take the arguments in turn: one copy of the value per "{" of the pattern is enough, and
// arguments a pattern does not use are allowed.
tstring SafeFormatEveryField(std::wstring_view pattern, int64_t value) {
  const size_t fields = std::max<size_t>(1, static_cast<size_t>(std::count(pattern.begin(), pattern.end(), L'{')));
  fmt::dynamic_format_arg_store<fmt::wformat_context> store;
  store.reserve(fields, 0);
  for (size_t i = 0; i < fields; ++i) store.push_back(value);
  return detail::SafeVFormat(pattern, store, detail::IntegerMagnitude(value));
}

namespace {

// The pattern with its one conversion filled; none, with the reason, for anything but one "%d"/"%Nd"/"%0Nd".
std::optional<tstring> FillPrintfNumber(std::wstring_view pattern, int64_t number, tstring& reason) {
  tstring text;
  bool filled = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != L'%') {
      text += pattern[i];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == L'%') {
      text += L'%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    const bool zeros = j < pattern.size() && pattern[j] == L'0';
    uint64_t width = 0;
    for (; j < pattern.size() && pattern[j] >= L'0' && pattern[j] <= L'9'; ++j) {
      width = width * 10 + static_cast<uint64_t>(pattern[j] - L'0');
      if (width > detail::max_format_width) {
        reason = fmt::format(L"a width is too large (at most {})", detail::max_format_width);
        return std::nullopt;
      }
    }
    if (j >= pattern.size() || pattern[j] != L'd' || filled) {
      reason = L"only one whole-number conversion (%d, %Nd or %0Nd) may be used";
      return std::nullopt;
    }
    text += zeros ? fmt::format(L"{:0{}}", number, width) : fmt::format(L"{:{}}", number, width);
    filled = true;
    i = j;
  }
  if (text.size() > NConstants::max_line_length) {
    reason = L"the result would be longer than a line may be";
    return std::nullopt;
  }
  return text;
}

}  // namespace

tstring SafeFormatFrameNumber(std::wstring_view pattern, int64_t number) {
  if (pattern.find(L'%') == std::wstring_view::npos) return SafeFormat(pattern, number);
  tstring reason;
  if (std::optional<tstring> text = FillPrintfNumber(pattern, number, reason)) return *std::move(text);
  LogOrConsole(kLogError, fmt::format(L"format refused: {}", reason));
  LogOrConsole(kLogError, fmt::format(L"could not format: '{}'", pattern));
  return tstring(pattern);
}
