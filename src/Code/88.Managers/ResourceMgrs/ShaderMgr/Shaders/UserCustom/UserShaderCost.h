// The cost check of a game's fragment shader: what one pixel runs, counted from the text before it is compiled.
// A software renderer turns every texture read written into a long stretch of machine code when the shader is
// first drawn (500 reads held that frame for seconds), and runs every read and operation for every pixel of
// every frame; nothing can stop either once begun. Used by NShader_UserCustomImpl after the loop check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qor::UserShaderCost {

// The most texture reads (`texture`, `texelFetch` and their kin) and operations one pixel may run. At both, the
// software renderer takes about half a second to compile the shader on its first frame, and a tenth of a second a
// frame to draw it over a 1280 x 720 game.
constexpr int64_t kMaxTextureReads = 16;
constexpr int64_t kMaxOperations = 1024;
// How deep blocks, statements and calls may stand inside each other.
constexpr int kMaxNesting = 64;

// What one pixel runs, from `main`: a read or an operation inside a loop counts once for each pass, one inside a
// function once for each call, both branches of an `if` count. Operations are weighed: an operator (assignments
// among them) or a call of a constructor or a plain built-in function counts one, an operator on a matrix 16, a
// texture read 32, sine, roots and their kin 32 to 256 (see CallWeight).
struct Cost {
  int64_t texture_reads = 0;
  int64_t operations = 0;
  // What all its arrays hold (UserShaderArrays): a read or a write at a computed index counts one operation for
  // each number of the array.
  int64_t array_numbers = 0;
};

// The cost of the shader, or why it cannot be counted (macros past their limits, nesting too deep, an array whose
// size cannot be read).
std::variant<Cost, std::string> Count(std::string_view source);

// Why the shader costs too much, or none when it is within the limits (its arrays, texture reads and operations).
std::optional<std::string> Refusal(std::string_view source);

}  // namespace qor::UserShaderCost
