// NHelper's text helpers: quoting, trimming, prefix and suffix tests, padding, replacing and joining.
#include "89.Misc/Helper.h"

namespace NHelper {

tstring AddQuotes(const tstring& text) { return L'"' + text + L'"'; }

// Turns each \" between the outer quotes into a plain quote; other backslashes stay, and a text
// without both outer quotes comes back untouched. For "a\"b" the loop gathers a, a quote, b and
// the closing quote, which the last step drops, leaving a"b.
tstring RemoveQuotes(const tstring& text) {
  if (text.size() < 2 || text.front() != L'"' || text.back() != L'"') return text;
  tstring result;
  result.reserve(text.size());
  for (size_t i = 1; i < text.size(); ++i) {
    const bool escaped_quote = text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'"';
    if (escaped_quote) {
      result.push_back(L'"');
      ++i;
      continue;
    }
    result.push_back(text[i]);
  }
  result.pop_back();  // the closing quote (or an escaped quote standing in its place)
  return result;
}

tstring trim(const tstring& text) {
  size_t begin = 0;
  size_t end = text.size();
  // One byte order mark goes, and before the blanks, so one that follows a space stays. Blanks
  // here are spaces; tabs survive.
  if (begin < end && text[begin] == L'\uFEFF') ++begin;
  // The carriage return is looked at before the blanks go, so "x\r " keeps its "\r".
  if (begin < end && text[end - 1] == L'\r') --end;
  while (begin < end && text[begin] == L' ') ++begin;
  while (end > begin && text[end - 1] == L' ') --end;
  return text.substr(begin, end - begin);
}

namespace {
bool IsWhiteSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r'; }
}  // namespace

// Gives 0 when the line is empty or holds nothing but white space.
wchar_t firstCharInLine(const tstring& line) {
  for (wchar_t c : line) {
    if (!IsWhiteSpace(c)) return c;
  }
  return 0;
}

bool strContainsStrAtStart(const tstring& text, const tstring& prefix) { return text.starts_with(prefix); }

bool strContainsStrAtEnd(const tstring& text, const tstring& suffix) { return text.ends_with(suffix); }

std::string pad_string_to_match_string_length(const std::string& text, const std::string& target) {
  const size_t last_line_feed = text.rfind('\n');
  const size_t current = last_line_feed == std::string::npos ? text.size() : text.size() - last_line_feed;
  // Nothing is cut off: a text already long enough comes back as it is, which also keeps the
  // subtraction below from wrapping round.
  if (current >= target.size()) return text;
  return text + std::string(target.size() - current, ' ');
}

namespace {
template <class String>
String ReplaceEvery(String text, const String& from, const String& to) {
  // An empty search text is found at every position, so the loop would not end.
  if (from.empty()) return text;
  size_t position = 0;
  while ((position = text.find(from, position)) != String::npos) {
    text.replace(position, from.size(), to);
    // Steps over the inserted text, so that replacing "a" by "aa" does not match its own output.
    position += to.size();
  }
  return text;
}
}  // namespace

tstring ReplaceAll(tstring text, const tstring& from, const tstring& to) {
  return ReplaceEvery(std::move(text), from, to);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  return ReplaceEvery(std::move(text), from, to);
}

tstring ConvertToForwardSlashes(const tstring& path) { return ReplaceAll(path, L"\\", L"/"); }

tstring joinWithSpaces(const std::vector<tstring>& items) {
  tstring result;
  for (const tstring& item : items) {
    // The test is on the result, not the index: empty items at the start add no space, later ones
    // do. "", "a", "", "b" gives "a", two spaces, "b".
    if (!result.empty()) result.push_back(L' ');
    result += item;
  }
  return result;
}

}  // namespace NHelper
