// The loop check of a game's fragment shader: a shader runs for every pixel of every frame, and a loop without a
// bound (or a very long one) holds the frame for seconds on a software renderer, where nothing can stop it. Used by
// NShader_UserCustomImpl before the text is compiled.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::UserShaderLoops {

// The most passes one loop may make, and all loops of the shader together (their passes multiplied, as if each
// were inside the others).
constexpr int64_t kMaxPassesPerLoop = 1024;
constexpr int64_t kMaxPassesInAll = 4096;

// Why the shader's loops are refused, or none when every loop is a `for` with a fixed number of passes within the
// limits: `for (int i = A; i < B; i++)` with whole numbers (literals, or names given one by `#define` or
// `const int`), the comparisons < <= > >= != and the steps ++ -- += -=. `while` and `do` loops, and macros that
// could hide a loop, are refused. The loops are read from the text as the compiler's preprocessor leaves it.
std::optional<std::string> Refusal(std::string_view source);

// The whole numbers that `const int` declarations give names in the preprocessed words.
using WholeNames = std::map<std::string, int64_t, std::less<>>;
WholeNames ConstantNames(const std::vector<std::string_view>& words);

// A `for` loop of the counted form: its counter, its passes, and the end of its header (the word after its `)`).
struct CountedLoop {
  std::string_view counter;
  int64_t passes = 0;
  size_t header_end = 0;
};
// The loop whose word "for" stands at `at` in the preprocessed words; none when its header is not of the counted
// form.
std::optional<CountedLoop> ReadLoop(const std::vector<std::string_view>& words, size_t at, const WholeNames& names);

}  // namespace qor::UserShaderLoops
