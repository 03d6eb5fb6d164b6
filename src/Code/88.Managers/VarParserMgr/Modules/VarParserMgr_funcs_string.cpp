// The string functions: a part of a text, a text without its end, a number with a chosen count of decimals, and
// the count of (overlapping) occurrences of a part. An escape pair (a backslash and the unit after it) counts as
// one character where the functions count characters. Registered by CVarParserMgr::RegisterFuncs_String.
#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <vector>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr_funcs.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

using namespace funcs;
using Calc::TokenType;

// Whether the quoted literal reads back as one script string: no double quote inside that is not escaped, and no
// backslash left to escape the closing quote. Nothing in it is evaluated.
bool ReadsAsOneString(const tstring& literal) {
  if (literal.size() < 2 || literal.front() != L'"' || literal.back() != L'"') return false;
  const size_t end = literal.size() - 1;
  for (size_t i = 1; i < end; ++i) {
    if (literal[i] == L'\\') {
      if (++i >= end) return false;
    } else if (literal[i] == L'"') {
      return false;
    }
  }
  return true;
}

// A built text that no longer reads as a script string becomes the empty text, with a log line.
TokenPtr ValidateStringToken(const TokenPtr& token) {
  if (ReadsAsOneString(token->literal)) return token;
  LogOrConsole(kLogInfo, fmt::format(L"{} is an invalid string. returning empty string.", token->literal));
  return Text(L"");
}

// The characters [first, first + count) of the text, escape pairs whole; a lone backslash at the end is dropped.
tstring CharactersOf(const tstring& text, int64_t first, int64_t count) {
  tstring result;
  int64_t index = 0;
  for (size_t unit = 0; unit < text.size(); ++index) {
    const bool pair = text[unit] == L'\\';
    if (pair && unit + 1 >= text.size()) break;
    const size_t width = pair ? 2 : 1;
    if (index >= first && index < first + count) result.append(text, unit, width);
    unit += width;
  }
  return result;
}

TokenPtr process_qoSubstring(const Args& args, Calc::VarParser& varparser) {
  if (args.size() != 3 || !Is(args[0], TokenType::STRING) || !IsNumber(args[1]) || !IsNumber(args[2])) {
    return InvalidInput(varparser);
  }
  const int64_t start = AsInt(*args[1]);
  const int64_t length = AsInt(*args[2]);
  if (start < 0 || length < 0) return InvalidInput(varparser);
  const tstring text = TextOf(*args[0]);
  // The bound is in units while positions are in characters: a range that fits the units gives what is there.
  if (start + length - 1 >= static_cast<int64_t>(text.size())) return InvalidInput(varparser);
  return ValidateStringToken(Text(CharactersOf(text, start, length)));
}

TokenPtr RemoveCount(const tstring& text, int64_t n, Calc::VarParser& varparser) {
  if (n < 0 || static_cast<int64_t>(text.size()) < n) return InvalidInput(varparser);
  int64_t count = 0;
  for (const wchar_t unit : text) count += unit != L'\\' ? 1 : 0;
  const int64_t keep = count - n > 0 ? count - n : 0;
  return ValidateStringToken(Text(CharactersOf(text, 0, keep)));
}

TokenPtr RemoveSuffixText(const tstring& text, const tstring& suffix, Calc::VarParser& varparser) {
  if (suffix.size() > text.size() || !text.ends_with(suffix)) return InvalidInput(varparser);
  return ValidateStringToken(Text(text.substr(0, text.size() - suffix.size())));
}

TokenPtr process_qoRemoveSuffix(const Args& args, Calc::VarParser& varparser) {
  if (args.size() != 2 || !Is(args[0], TokenType::STRING)) return InvalidInput(varparser);
  const tstring text = TextOf(*args[0]);
  if (IsNumber(args[1])) return RemoveCount(text, AsInt(*args[1]), varparser);
  if (Is(args[1], TokenType::STRING)) return RemoveSuffixText(text, TextOf(*args[1]), varparser);
  return InvalidInput(varparser);
}

TokenPtr process_qoNumberToString(const Args& args, Calc::VarParser& varparser) {
  if (args.empty() || args.size() > 2 || !AllNumbers(args)) return InvalidInput(varparser);
  const int64_t limit = args.size() == 2 ? AsInt(*args[1]) : -1;
  if (args.size() == 2 && limit < 0) return InvalidInput(varparser);

  // "%f": six decimals, a point whatever the locale; fmt sizes the text itself, however large the number.
  const std::string written = fmt::format("{:f}", args[0]->number);
  // The whole part, and the point with the decimals asked for: no longer than a line may be.
  const uint64_t whole_digits = std::min(written.find('.'), written.size());
  if (limit > 0 && static_cast<uint64_t>(limit) + 1 + whole_digits > NConstants::max_line_length) {
    LogOrConsole(kLogError, fmt::format(L"qoNumberToString: {} decimals would make a text longer than the {} "
                                        L"characters a line may have",
                                        limit, NConstants::max_line_length));
    return InvalidInput(varparser);
  }
  tstring result;
  bool past_point = false;
  int64_t decimals = 0;
  for (const char c : written) {
    if (c == '.') {
      if (limit == 0) break;
      result += L'.';
      past_point = true;
      continue;
    }
    result += static_cast<wchar_t>(c);
    if (past_point) ++decimals;
    if (limit > 0 && decimals == limit) break;
  }
  while (limit > 0 && decimals < limit) {
    result += L'0';
    ++decimals;
  }
  return Text(result);
}

// How often the part occurs in the text, overlapping occurrences each counted, in time linear in both lengths
// (the part's failure table lets the search go on after a match or a mismatch without stepping back in the text).
int64_t CountOverlapping(const tstring& text, const tstring& part) {
  std::vector<size_t> fallback(part.size(), 0);
  for (size_t i = 1, matched = 0; i < part.size(); ++i) {
    while (matched > 0 && part[i] != part[matched]) matched = fallback[matched - 1];
    if (part[i] == part[matched]) ++matched;
    fallback[i] = matched;
  }
  int64_t count = 0;
  size_t matched = 0;
  for (const wchar_t unit : text) {
    while (matched > 0 && unit != part[matched]) matched = fallback[matched - 1];
    if (unit == part[matched]) ++matched;
    if (matched == part.size()) {
      ++count;
      matched = fallback[matched - 1];
    }
  }
  return count;
}

TokenPtr process_qoSubstringCount(const Args& args, Calc::VarParser& varparser) {
  if (args.size() != 2 || !Is(args[0], TokenType::STRING) || !Is(args[1], TokenType::STRING)) {
    return InvalidInput(varparser);
  }
  const tstring text = TextOf(*args[0]);
  if (text.empty()) return Integer(0);
  const tstring part = TextOf(*args[1]);
  if (part.empty()) return InvalidInput(varparser);
  if (text.size() < part.size()) return Integer(0);
  return Integer(static_cast<double>(CountOverlapping(text, part)));
}

}  // namespace

void CVarParserMgr::RegisterFuncs_String() {
  const std::pair<const wchar_t*, BuiltinFunction> functions[] = {
      {L"qoSubstring", process_qoSubstring},
      {L"qoRemoveSuffix", process_qoRemoveSuffix},
      {L"qoNumberToString", process_qoNumberToString},
      {L"qoSubstringCount", process_qoSubstringCount},
  };
  for (const auto& [name, function] : functions) _functions.emplace(name, function);
}

}  // namespace qor
