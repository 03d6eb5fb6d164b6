// The token scan of a script line, shared by Line2QorTokens and the commands that read their own line's tokens
// as views into it (no copy of the text).
#pragma once

#include <cstddef>
#include <string_view>

namespace ParseHandler {

// The blanks between tokens: U+0009-U+000D, U+0020 and the ideographic space U+3000.
constexpr bool IsLineTokenBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r') || c == L'\u3000'; }

// Calls `token(start, length)` for each token of the line, in order, until it returns false: the line is split at
// blanks, a double-quoted run stays in its token (a backslash before a quote does not close it), and a token
// beginning with "//" ends the scan.
template <typename OnToken>
void ScanLineTokens(std::wstring_view line, OnToken&& token) {
  const size_t size = line.size();
  size_t token_start = 0;
  bool quoted = false;
  // The position behind the last character ends the last token (and an unclosed quoted run).
  for (size_t i = 0; i <= size; ++i) {
    if (quoted && i < size) {
      if (line[i] == L'"' && line[i - 1] != L'\\') quoted = false;
      continue;
    }
    if (i < size && !IsLineTokenBlank(line[i])) {
      if (line[i] == L'"') quoted = true;
      continue;
    }
    if (i > token_start) {
      const size_t length = i - token_start;
      if (length >= 2 && line[token_start] == L'/' && line[token_start + 1] == L'/') return;
      if (!token(token_start, length)) return;
    }
    token_start = i + 1;
  }
}

}  // namespace ParseHandler
