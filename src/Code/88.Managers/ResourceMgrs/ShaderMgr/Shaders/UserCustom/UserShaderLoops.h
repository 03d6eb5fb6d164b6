// The loop check of a game's fragment shader: a shader runs for every pixel of every frame, and a loop without a
// bound (or a very long one) holds the frame for seconds on a software renderer, where nothing can stop it. Used by
// NShader_UserCustomImpl before the text is compiled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor::UserShaderLoops {

// The most passes one loop may make, and all loops of the shader together (their passes multiplied, as if each
// were inside the others).
constexpr int64_t kMaxPassesPerLoop = 1024;
constexpr int64_t kMaxPassesInAll = 4096;

// Why the shader's loops are refused, or none when every loop is a `for` with a fixed number of passes within the
// limits: `for (int i = A; i < B; i++)` with whole numbers (literals, or names given one by `#define` or
// `const int`), the comparisons < <= > >= != and the steps ++ -- += -=. `while` and `do` loops, and macros that
// could hide a loop, are refused.
std::optional<std::string> Refusal(std::string_view source);

}  // namespace qor::UserShaderLoops
