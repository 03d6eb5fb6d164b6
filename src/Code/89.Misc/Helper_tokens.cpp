// NHelper's token tests: numbers, scale tokens (percentages), booleans, quoted texts, the variant suffix
// of a command word, and colours read from tokens. Command handlers test their arguments with these.
#include <charconv>
#include <string_view>

#include "89.Misc/Helper.h"

namespace NHelper {

namespace {

// Also what keeps IntegerPart from overflowing: 99999999 fits a 32-bit long.
constexpr size_t max_digits_before_point = 8;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool HasSign(const tstring& text) { return !text.empty() && (text.front() == L'+' || text.front() == L'-'); }

// The token at the position, or null when the position lies outside the tokens.
const tstring* TokenAt(const std::vector<tstring>& tokens, int position) {
  if (position < 0 || static_cast<size_t>(position) >= tokens.size()) return nullptr;
  return &tokens[static_cast<size_t>(position)];
}

// True when every listed position holds a token that passes the test. A position outside the
// tokens fails like a bad token, so callers need no length check of their own; an empty list of
// positions passes.
template <class Test>
bool TokensPass(const std::vector<tstring>& tokens, const std::vector<int>& positions, Test test) {
  for (int position : positions) {
    const tstring* token = TokenAt(tokens, position);
    if (!token || !test(*token)) return false;
  }
  return true;
}

// The leading integer part of a number, sign included: "12.7" -> 12, "-3" -> -3.
long IntegerPart(const tstring& number) {
  // The text must not be empty, since its front is read below; the callers here have passed it
  // through checkStringIsNumber. The fraction is dropped, not rounded: "-3.9" gives -3.
  long value = 0;
  size_t i = HasSign(number) ? 1 : 0;
  for (; i < number.size() && IsDigit(number[i]); ++i) value = value * 10 + (number[i] - L'0');
  return number.front() == L'-' ? -value : value;
}

// The -1 for any other character is what ends the digit loop in ColourFromHexToken.
int HexDigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Expects the "#" and the length of 7 or 9 that getColourFromTokens has tested, so at most eight
// digits are shifted in and 32 bits hold them. In the result the first field marks the hex form,
// and the last is true when White is merely the fallback.
ColourFromTokens ColourFromHexToken(const tstring& token) {
  std::uint32_t value = 0;
  size_t digits = 0;
  for (size_t i = 1; i < token.size() && HexDigitValue(token[i]) >= 0; ++i, ++digits) {
    value = (value << 4) | static_cast<std::uint32_t>(HexDigitValue(token[i]));
  }
  if (digits == 0) return {true, CoreMath::Colour::White, true};
  auto channel = [value](int shift) { return static_cast<float>((value >> shift) & 0xFF); };
  CoreMath::Colour colour = CoreMath::Colour::White;
  // Six digits carry no alpha, so White's is kept and red sits in bits 16 to 23: "#FF8000" gives
  // 255, 128, 0. With eight digits everything lies one byte higher: "#FF800040" gives the same
  // colour with alpha 64.
  if (token.size() == 7) {
    colour = {channel(16), channel(8), channel(0), colour.a};
  } else {
    colour = {channel(24), channel(16), channel(8), channel(0)};
  }
  return {true, colour, false};
}

// Three numbers in a row are required, otherwise White is returned with the last field true.
// Channels keep their whole part and are not clamped: "127.9" becomes 127 and "300" stays 300.
ColourFromTokens ColourFromNumberTokens(const std::vector<tstring>& tokens, int position) {
  if (!checkTokensAreNumbers(tokens, {position, position + 1, position + 2})) {
    return {false, CoreMath::Colour::White, true};
  }
  CoreMath::Colour colour = CoreMath::Colour::White;
  colour.r = static_cast<float>(IntegerPart(tokens[static_cast<size_t>(position)]));
  colour.g = static_cast<float>(IntegerPart(tokens[static_cast<size_t>(position) + 1]));
  colour.b = static_cast<float>(IntegerPart(tokens[static_cast<size_t>(position) + 2]));
  // The fourth number is optional: when the tokens end here or the next one is no number, White's
  // alpha stays.
  if (checkTokensAreNumbers(tokens, {position + 3})) {
    colour.a = static_cast<float>(IntegerPart(tokens[static_cast<size_t>(position) + 3]));
  }
  return {false, colour, false};
}

}  // namespace

// Accepts an optional sign, one to eight digits, then optionally a point with any number of digits
// after it. "12." and "-3.25" pass; "", "+", ".5" and "123456789" do not. Exponents and blanks are
// refused as well.
bool checkStringIsNumber(const tstring& text) {
  size_t digits_before_point = 0;
  bool seen_point = false;
  for (size_t i = HasSign(text) ? 1 : 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'.') {
      if (seen_point) return false;
      seen_point = true;
    } else if (!IsDigit(c) || (!seen_point && ++digits_before_point > max_digits_before_point)) {
      return false;
    }
  }
  return digits_before_point >= 1;
}

bool checkStringIsScaleToken(const tstring& text) {
  return text.size() >= 2 && text.back() == L'%' && checkStringIsNumber(text.substr(0, text.size() - 1));
}

// The percentage as written, not divided by 100: "150%" gives 150. A token of another form gives
// 0, the same as "0%", so a caller who must tell them apart asks checkStringIsScaleToken first.
float getScaleFromScaleToken(const tstring& text) {
  if (!checkStringIsScaleToken(text)) return 0.f;
  // A scale token is plain ASCII; from_chars reads it without regard to the locale and takes no "+".
  std::string number = ws2s(text.substr(0, text.size() - 1));
  // The front can be read without a test, as the check above guarantees at least one digit.
  if (number.front() == '+') number.erase(0, 1);
  float value = 0.f;
  std::from_chars(number.data(), number.data() + number.size(), value);
  return value;
}

bool checkStringsAreNumbers(const std::vector<tstring>& texts) {
  for (const tstring& text : texts) {
    if (!checkStringIsNumber(text)) return false;
  }
  return true;
}

// An empty list passes, as it does in checkStringsAreNumbers; an empty text in the list fails.
bool checkStringsAreQuotes(const std::vector<tstring>& texts) {
  for (const tstring& text : texts) {
    if (text.empty() || text.front() != L'"' || text.back() != L'"') return false;
  }
  return true;
}

// Compared as views of known length: no length count of the word at each comparison.
constexpr std::wstring_view true_word = L"true";
constexpr std::wstring_view false_word = L"false";

// The match is exact, case included: "True" is not a boolean token.
bool checkTokenIsBool(const tstring& text) { return text == true_word || text == false_word; }

// False for "false" and for any other text alike; checkTokenIsBool tells the two apart.
bool isTrueToken(const tstring& text) { return text == true_word; }

bool checkTokensAreNumbers(const std::vector<tstring>& tokens, const std::vector<int>& positions) {
  return TokensPass(tokens, positions, checkStringIsNumber);
}

bool checkTokensAreScaleTokens(const std::vector<tstring>& tokens, const std::vector<int>& positions) {
  return TokensPass(tokens, positions, checkStringIsScaleToken);
}

bool checkTokensAreQuotes(const std::vector<tstring>& tokens, const std::vector<int>& positions) {
  return TokensPass(tokens, positions, [](const tstring& token) {
    // The length test keeps out a lone quote mark, which would be its own first and last
    // character.
    return token.size() >= 2 && token.front() == L'"' && token.back() == L'"';
  });
}

bool checkTokensAreBool(const std::vector<tstring>& tokens, const std::vector<int>& positions) {
  return TokensPass(tokens, positions, checkTokenIsBool);
}

// Gives -1 when no text is a number.
int findFirstNumberIndex(const std::vector<tstring>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) {
    if (checkStringIsNumber(texts[i])) return static_cast<int>(i);
  }
  return -1;
}

ColourFromTokens getColourFromTokens(const std::vector<tstring>& tokens, int position) {
  const tstring* token = TokenAt(tokens, position);
  if (!token) return {false, CoreMath::Colour::White, true};
  // A "#" token of another length, such as "#FFF", goes the number way, fails there and yields the
  // White fallback.
  const bool hex_form = (token->size() == 7 || token->size() == 9) && token->front() == L'#';
  return hex_form ? ColourFromHexToken(*token) : ColourFromNumberTokens(tokens, position);
}

// Looks at the last character alone, so "10" passes as well as "0"; endsWithTwo works the same
// way.
bool endsWithZero(const tstring& text) { return !text.empty() && text.back() == L'0'; }

bool endsWithTwo(const tstring& text) { return !text.empty() && text.back() == L'2'; }

}  // namespace NHelper
