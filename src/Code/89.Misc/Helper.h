// NHelper: the engine's text, token, time and random helpers, used everywhere a script token,
// a script line or a file text is prepared. Paths are in Helper_path.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "90.Utility/Math/Colour.h"
#include "Common.h"

namespace NHelper {

// ---- Text ----

// UTF-8 -> code points; invalid bytes become U+FFFD; a byte-order mark stays as U+FEFF.
tstring s2ws(std::string_view utf8);
// Code points -> UTF-8.
std::string ws2s(std::wstring_view text);

// Joins tokens from index `from` on with single blanks; "" when `from` is past the end.
tstring joinTokens(const std::vector<tstring>& tokens, size_t from);
// Joins the items with single blanks; leading empty items add nothing.
tstring joinWithSpaces(const std::vector<tstring>& items);

// '"' + text + '"'; nothing inside is escaped.
tstring AddQuotes(const tstring& text);
// Strips one level of quotes; an escaped quote (\") inside becomes a plain quote.
// Texts shorter than 2 characters or not quoted at both ends come back unchanged.
tstring RemoveQuotes(const tstring& text);
// Drops a leading U+FEFF and one trailing CR, then the blanks (U+0020 only) at both ends.
tstring trim(const tstring& text);
// The first character that is not white space (space, tab, LF, VT, FF, CR); 0 when there is none.
wchar_t firstCharInLine(const tstring& line);
bool strContainsStrAtStart(const tstring& text, const tstring& prefix);
bool strContainsStrAtEnd(const tstring& text, const tstring& suffix);
// Appends blanks until the text's last line (from its last LF on) is as long in bytes as the target.
std::string pad_string_to_match_string_length(const std::string& text, const std::string& target);
// Replaces every occurrence of `from`; inserted text is never searched again. An empty `from` changes nothing.
tstring ReplaceAll(tstring text, const tstring& from, const tstring& to);
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
// Every backslash becomes "/".
tstring ConvertToForwardSlashes(const tstring& path);

// Regular expressions in ECMAScript syntax (groups, classes, alternation, anchors, "\uhhhh"). Compiled patterns
// are cached; a pattern that does not compile is logged once ("invalid regex: '{}'") and matches nothing. A
// match that exceeds the matcher's step, depth or memory limits counts as no match and is logged once per
// pattern. Safe on any thread.
bool regexMatch(const tstring& text, const tstring& pattern);
// Logs "invalid regex: '{}'" on every invalid pattern.
bool isValidRegex(const tstring& pattern);
// Whether the pattern compiles; nothing is logged.
bool regexCompiles(const tstring& pattern);
// The text with every character that is special in a pattern escaped, so that the pattern matches the text.
tstring regexEscape(const tstring& text);
// Every match replaced ("$&", "$1" ... in the replacement); no value, and a logged error, when the pattern
// is not valid.
std::optional<tstring> regexReplace(const tstring& text, const tstring& pattern, const tstring& replacement);
// Every match replaced in place; false, with the text unchanged, when nothing matched, a limit was hit or the
// pattern is not valid (logged by nobody: its definition was checked). For the line macros.
bool regexReplaceInPlace(tstring& text, const tstring& pattern, const tstring& replacement);
inline std::optional<tstring> RegexReplace_Optional(const tstring& text, const tstring& pattern,
                                                    const tstring& replacement) {
  return regexReplace(text, pattern, replacement);
}

// ---- Tokens ----
// A number: optional "+"/"-", digits with at most one ".", 1 to 8 digits before the point, no exponent.
// Token-list tests take positions into the tokens; a position outside them fails, no positions pass.

bool checkStringIsNumber(const tstring& text);
// A number followed by "%".
bool checkStringIsScaleToken(const tstring& text);
// The number of a scale token; 0 for any other text.
float getScaleFromScaleToken(const tstring& text);
bool checkStringsAreNumbers(const std::vector<tstring>& texts);
// Every text is non-empty and begins and ends with '"' (a lone '"' passes).
bool checkStringsAreQuotes(const std::vector<tstring>& texts);
// Exactly "true" or "false".
bool checkTokenIsBool(const tstring& text);
bool isTrueToken(const tstring& text);
bool checkTokensAreNumbers(const std::vector<tstring>& tokens, const std::vector<int>& positions);
bool checkTokensAreScaleTokens(const std::vector<tstring>& tokens, const std::vector<int>& positions);
// At least 2 characters, '"' at both ends.
bool checkTokensAreQuotes(const std::vector<tstring>& tokens, const std::vector<int>& positions);
bool checkTokensAreBool(const std::vector<tstring>& tokens, const std::vector<int>& positions);
// Position of the first number; -1 when there is none.
int findFirstNumberIndex(const std::vector<tstring>& texts);

struct ColourFromTokens {
  bool fromHex = false;  // the colour came from one "#" token
  CoreMath::Colour parsedColour = CoreMath::Colour::White;
  bool parseFailed = false;  // no colour could be read
};
// "#RRGGBB" / "#RRGGBBAA" at the position, or three numbers r g b with an optional fourth alpha
// (integer parts, not clamped). Starts from white.
ColourFromTokens getColourFromTokens(const std::vector<tstring>& tokens, int position);

// The command word's last character selects a variant: "0" (start transparent or silent), "2" (relative values).
bool endsWithZero(const tstring& text);
bool endsWithTwo(const tstring& text);

// Names other modules use for the same tests.
inline bool strEndsWith0(const tstring& text) { return endsWithZero(text); }
inline bool strEndsWith2(const tstring& text) { return endsWithTwo(text); }
inline bool checkStringsAreQuotes(const std::vector<tstring>& tokens, const std::vector<int>& positions) {
  return checkTokensAreQuotes(tokens, positions);
}

// ---- Time, clamping, random ----

// The current local time (whole seconds) formatted strftime-style, e.g. "%Y" -> "2024".
tstring getTime(const tstring& format);
// Logs "CalcTimePassed: {} ms ({})" with the whole milliseconds since `start`.
void CalcTimePassed(int64_t start_ns, const tstring& label);
// An integer between the bounds (either order, both included); not evenly spread: each bound gets about
// half the share of an inner value. Main thread only.
int GetRandomVar(int a, int b);
// The value raised to the smaller and lowered to the larger bound; the bounds may come in either order.
int clamp(int value, int bound1, int bound2);
float clamp(float value, float bound1, float bound2);

}  // namespace NHelper
