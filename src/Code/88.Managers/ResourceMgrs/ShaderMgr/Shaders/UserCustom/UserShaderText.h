// The text of a game's fragment shader as the checks before compiling read it: comments dropped, cut into words,
// and preprocessed as the compiler will (`#define` and `#undef`, `#if`, `#ifdef`, `#ifndef`, `#elif`, `#else`,
// `#endif`; other directives are dropped), so that no macro or switched-off part hides what the shader runs.
// Used by the loop and cost checks of NShader_UserCustomImpl.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qor::UserShaderText {

// The most words macros may make in all (they can multiply a text without end: a real shader's macros make a few
// thousand), and how deep macros may stand inside each other's expansions and an `#if` line nest its brackets.
constexpr size_t kMaxWords = size_t{1} << 18;
constexpr int kMaxNesting = 64;

// The text without its comments (each replaced by a blank, a line comment by a line break) and with continued
// lines joined.
std::string WithoutComments(std::string_view source);

// Names, numbers (as written) and operators; a line break is the word "\n" (the end of a directive). When
// `glued` is given, it receives for each word whether it follows the previous one without a blank.
std::vector<std::string> Words(const std::string& text, std::vector<bool>* glued = nullptr);

bool IsNameStart(char c);
// A decimal, octal or hexadecimal whole number with an optional `u` after it.
std::optional<int64_t> WholeNumber(std::string_view word);
// For each opening bracket ("(", "[" or "{") among the words, the index of the bracket that closes it; the end of the
// words for every other word and for a bracket that nothing closes.
std::vector<size_t> ClosingBrackets(const std::vector<std::string_view>& words);

// The words of a preprocessed shader: views into the words it was made of, which it holds.
class Preprocessed {
 public:
  Preprocessed() = default;
  Preprocessed(const Preprocessed&) = delete;
  Preprocessed& operator=(const Preprocessed&) = delete;
  Preprocessed(Preprocessed&&) = default;
  Preprocessed& operator=(Preprocessed&&) = default;

  const std::vector<std::string_view>& words() const { return _words; }

 private:
  friend class Preprocessor;
  std::vector<std::string> _store;
  std::vector<std::string_view> _words;
};

// The shader's words after preprocessing (without directives or line breaks), or why it cannot be preprocessed
// within the limits above.
std::variant<Preprocessed, std::string> Preprocess(std::string_view source);

}  // namespace qor::UserShaderText
