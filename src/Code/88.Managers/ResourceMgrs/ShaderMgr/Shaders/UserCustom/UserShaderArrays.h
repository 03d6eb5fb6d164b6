// The array check of a game's fragment shader: what its arrays hold, counted from the text before it is compiled.
// A software renderer turns an array read at a computed index into code that grows faster than the array (a
// constant array of 256 numbers read so held the first frame 3.5 s, one of 1,000 for 85 s, 5,000 crashed the
// driver's compiler), and a very large array declared at all takes the compiler seconds and gigabytes. Used by the
// cost check of NShader_UserCustomImpl.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderLoops.h"

namespace qor::UserShaderArrays {

// The most numbers all arrays of a shader may hold together, every component of a vector or a matrix counted (an
// 8 x 8 table of floats, or 16 `vec4`): at that size the software renderer compiles the dearest use of them, a
// read at a computed index, in about half a second.
constexpr int64_t kMaxNumbers = 64;

// The arrays a shader declares: the numbers each holds by its name (the largest where a name is declared more than
// once), and the numbers of every array declared, the nameless ones (`float[3](...)`) among them.
struct Arrays {
  std::map<std::string_view, int64_t> numbers_by_name;
  int64_t numbers_in_all = 0;
  // The whole numbers `const int` and `const uint` declarations give names, their values read as sizes are.
  UserShaderLoops::WholeNames constants;
};

// The arrays of the preprocessed words, or why their sizes cannot be read (a size that is no whole number of
// literals and `const int` names); `constants` are the names given a literal (UserShaderLoops::ConstantNames).
std::variant<Arrays, std::string> Read(const std::vector<std::string_view>& words,
                                       const UserShaderLoops::WholeNames& constants);

// The value of the whole-number expression [begin, end) of literals, names of `constants`, brackets and the
// operators + - * / % << >>; none when it is anything else (a name a pixel computes among them).
std::optional<int64_t> WholeValue(const std::vector<std::string_view>& words, size_t begin, size_t end,
                                  const UserShaderLoops::WholeNames& constants);

}  // namespace qor::UserShaderArrays
