// The array check of a game's fragment shader: every declaration of an array (at the top, in a function, among the
// parameters or the members of a structure) and every nameless array made by a constructor, read from the
// preprocessed words with the sizes their brackets give. See UserShaderArrays.h.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderArrays.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderText.h"

namespace qor::UserShaderArrays {

namespace {

using UserShaderText::IsNameStart;

// Far above the limit, and far below what would overflow: counts stop growing there.
constexpr int64_t kCountCap = int64_t{1} << 40;

int64_t Times(int64_t a, int64_t b) {
  if (a <= 0 || b <= 0) return 0;
  return a > kCountCap / b ? kCountCap : std::min(a * b, kCountCap);
}
int64_t Add(int64_t a, int64_t b) { return std::min(a + b, kCountCap); }

// The numbers one value of a built-in type holds: a scalar or a sampler one, a vector its components, a matrix its
// columns times its rows; 0 for a word that is no built-in type.
int64_t BuiltInNumbers(std::string_view word) {
  static const std::set<std::string_view> kScalars = {"float",
                                                      "int",
                                                      "uint",
                                                      "bool",
                                                      "sampler2D",
                                                      "sampler3D",
                                                      "samplerCube",
                                                      "sampler2DShadow",
                                                      "samplerCubeShadow",
                                                      "sampler2DArray",
                                                      "sampler2DArrayShadow",
                                                      "isampler2D",
                                                      "isampler3D",
                                                      "isamplerCube",
                                                      "isampler2DArray",
                                                      "usampler2D",
                                                      "usampler3D",
                                                      "usamplerCube",
                                                      "usampler2DArray"};
  if (kScalars.contains(word)) return 1;
  const auto digit = [](char c) -> int64_t { return c >= '2' && c <= '4' ? c - '0' : 0; };
  for (std::string_view vector : {"vec", "ivec", "uvec", "bvec"})
    if (word.size() == vector.size() + 1 && word.starts_with(vector)) return digit(word.back());
  if (word.size() == 4 && word.starts_with("mat")) return digit(word[3]) * digit(word[3]);
  if (word.size() == 6 && word.starts_with("mat") && word[4] == 'x') return digit(word[3]) * digit(word[5]);
  return 0;
}

// A whole-number expression read by precedence: shifts, then sums, then products, then signs and brackets.
class WholeExpression {
 public:
  WholeExpression(const std::vector<std::string_view>& words, size_t begin, size_t end,
                  const UserShaderLoops::WholeNames& constants)
      : _words(words), _at(begin), _end(end), _constants(constants) {}

  std::optional<int64_t> Read() {
    const std::optional<int64_t> value = Shift(0);
    if (!value || _at != _end) return std::nullopt;
    return value;
  }

 private:
  static constexpr int kMaxDepth = 64;

  bool Take(std::string_view word) {
    if (_at >= _end || _words[_at] != word) return false;
    ++_at;
    return true;
  }
  static std::optional<int64_t> Bounded(int64_t value) {
    if (value > kCountCap || value < -kCountCap) return std::nullopt;
    return value;
  }

  std::optional<int64_t> Shift(int depth) {
    std::optional<int64_t> value = Sum(depth);
    while (value) {
      const bool left = Take("<<");
      if (!left && !Take(">>")) break;
      const std::optional<int64_t> by = Sum(depth);
      if (!by || *by < 0 || *by > 40) return std::nullopt;
      value = left ? Bounded(*value * (int64_t{1} << *by)) : *value >> *by;
    }
    return value;
  }
  std::optional<int64_t> Sum(int depth) {
    std::optional<int64_t> value = Product(depth);
    while (value) {
      const bool plus = Take("+");
      if (!plus && !Take("-")) break;
      const std::optional<int64_t> other = Product(depth);
      if (!other) return std::nullopt;
      value = Bounded(plus ? *value + *other : *value - *other);
    }
    return value;
  }
  std::optional<int64_t> Product(int depth) {
    std::optional<int64_t> value = Unary(depth);
    while (value) {
      const bool times = Take("*");
      const bool divide = !times && Take("/");
      if (!times && !divide && !Take("%")) break;
      const std::optional<int64_t> other = Unary(depth);
      if (!other || (!times && *other == 0)) return std::nullopt;
      if (times) {
        // Both stand within the cap: their product is checked against it before it is made.
        const int64_t a = *value < 0 ? -*value : *value;
        const int64_t b = *other < 0 ? -*other : *other;
        if (b != 0 && a > kCountCap / b) return std::nullopt;
        value = *value * *other;
      } else {
        value = divide ? *value / *other : *value % *other;
      }
    }
    return value;
  }
  std::optional<int64_t> Unary(int depth) {
    if (depth > kMaxDepth || _at >= _end) return std::nullopt;
    if (Take("-")) {
      const std::optional<int64_t> value = Unary(depth + 1);
      return value ? std::optional<int64_t>(-*value) : std::nullopt;
    }
    if (Take("+")) return Unary(depth + 1);
    if (Take("(")) {
      const std::optional<int64_t> value = Shift(depth + 1);
      if (!value || !Take(")")) return std::nullopt;
      return value;
    }
    const std::string_view word = _words[_at++];
    std::optional<int64_t> value = UserShaderText::WholeNumber(word);
    if (!value) {
      const auto found = _constants.find(word);
      if (found != _constants.end()) value = found->second;
    }
    return value ? Bounded(*value) : std::nullopt;
  }

  const std::vector<std::string_view>& _words;
  size_t _at;
  const size_t _end;
  const UserShaderLoops::WholeNames& _constants;
};

class Reader {
 public:
  Reader(const std::vector<std::string_view>& words, const UserShaderLoops::WholeNames& constants)
      : _words(words),
        _closing(UserShaderText::ClosingBrackets(words)),
        _constants(constants),
        _counted(words.size(), false) {
    ReadConstants();
  }

  std::variant<Arrays, std::string> Run() {
    for (size_t i = 0; i < _words.size() && _refusal.empty(); ++i) {
      const std::string_view word = _words[i];
      if (word == "struct") {
        i = Structure(i);
        continue;
      }
      if (i > 0 && _words[i - 1] == ".") continue;
      const int64_t numbers = TypeNumbers(word);
      if (numbers > 0) TypeAt(i, numbers, true);
    }
    if (!_refusal.empty()) return _refusal;
    _arrays.constants = std::move(_constants);
    return std::move(_arrays);
  }

 private:
  // `const int N = 4 * 2;`: the names whole-number expressions give, each read with those before it.
  void ReadConstants() {
    for (size_t i = 0; i + 4 < _words.size(); ++i) {
      if (_words[i] != "const" || (_words[i + 1] != "int" && _words[i + 1] != "uint") || !NameAt(i + 2) ||
          _words[i + 3] != "=")
        continue;
      size_t end = i + 4;
      while (end < _words.size() && _words[end] != ";" && _words[end] != ",") ++end;
      if (const std::optional<int64_t> value = WholeValue(_words, i + 4, end, _constants))
        _constants[std::string(_words[i + 2])] = *value;
    }
  }

  bool At(size_t i, std::string_view word) const { return i < _words.size() && _words[i] == word; }
  bool NameAt(size_t i) const { return i < _words.size() && IsNameStart(_words[i][0]); }

  // What one value of the type named by `word` holds; 0 when it names no type.
  int64_t TypeNumbers(std::string_view word) const {
    const int64_t numbers = BuiltInNumbers(word);
    if (numbers > 0) return numbers;
    const auto found = _structures.find(word);
    return found == _structures.end() ? 0 : found->second;
  }

  // The sizes in the brackets from `at` on, multiplied: the index after them in `next`, and whether one was left
  // empty (a size its initialiser gives) in `open`.
  int64_t Sizes(size_t at, size_t& next, bool& open, std::string_view name) {
    int64_t size = 1;
    open = false;
    while (At(at, "[")) {
      const size_t close = std::min(_closing[at], _words.size());
      if (close == at + 1) {
        open = true;
      } else {
        const std::optional<int64_t> value = WholeValue(_words, at + 1, close, _constants);
        if (!value || *value < 1) {
          if (_refusal.empty())
            _refusal = fmt::format("the size of its array '{}' is no whole number of literals and constants", name);
          next = _words.size();
          return 0;
        }
        size = Times(size, *value);
      }
      at = close + 1;
    }
    next = at;
    return size;
  }

  // The values a nameless array's constructor at `at` (its type's word) makes, from its brackets or, where they are
  // empty, from its arguments; its index in `after`.
  int64_t ConstructorValues(size_t at, size_t& after) {
    bool open = false;
    const int64_t size = Sizes(at + 1, after, open, _words[at]);
    if (!open || !At(after, "(")) return size;
    const size_t close = std::min(_closing[after], _words.size());
    int64_t arguments = close > after + 1 ? 1 : 0;
    for (size_t i = after + 1; i < close; ++i) {
      if (_words[i] == ",") ++arguments;
      if (_words[i] == "(" || _words[i] == "[" || _words[i] == "{") i = std::min(_closing[i], close);
    }
    return Times(size, arguments);
  }

  void Record(std::string_view name, int64_t numbers, bool counts) {
    int64_t& by_name = _arrays.numbers_by_name[name];
    by_name = std::max(by_name, numbers);
    if (counts) _arrays.numbers_in_all = Add(_arrays.numbers_in_all, numbers);
  }

  // A type's word at `at`, each value of it holding `numbers`: a nameless array's constructor, or a declaration of
  // its names. What it declares counts in all when `counts` (not for a structure's members); returns what the
  // declaration's arrays hold and the index after it in `after`.
  int64_t TypeAt(size_t at, int64_t numbers, bool counts, size_t* after = nullptr) {
    size_t next = at + 1;
    bool open = false;
    const int64_t type_size = Sizes(at + 1, next, open, _words[at]);
    if (next >= _words.size() || !_refusal.empty()) return 0;
    if (At(next, "(") && next > at + 1) {
      if (!_counted[at]) {
        size_t end = 0;
        Record("", Times(ConstructorValues(at, end), numbers), counts);
      }
      return 0;
    }
    const bool type_is_array = next > at + 1;
    int64_t declared = 0;
    while (NameAt(next) && _refusal.empty()) {
      const std::string_view name = _words[next];
      if (At(next + 1, "(") && !type_is_array) break;  // a function, or a constructor's call
      size_t j = next + 1;
      bool name_open = false;
      int64_t size = Times(type_size, Sizes(next + 1, j, name_open, name));
      if (!_refusal.empty()) break;
      if (At(j, "=") && j + 1 < _words.size() && TypeNumbers(_words[j + 1]) > 0 && At(j + 2, "[")) {
        // `float a[] = float[](...)`: the constructor counts once, here, and gives the size where it is open.
        size_t end = 0;
        if (open || name_open) size = ConstructorValues(j + 1, end);
        _counted[j + 1] = true;
      }
      if (type_is_array || j > next + 1) {
        const int64_t values = Times(size, numbers);
        Record(name, values, counts);
        declared = Add(declared, values);
      }
      if (At(j, "=")) {
        ++j;
        while (j < _words.size() && _words[j] != "," && _words[j] != ";" && _words[j] != ")" && _words[j] != "}") {
          if (_words[j] == "(" || _words[j] == "[" || _words[j] == "{") j = _closing[j];
          ++j;
        }
      }
      // Another name of the same declaration, not the next parameter (whose type's word stands before its name).
      if (!At(j, ",") || !NameAt(j + 1) || NameAt(j + 2)) {
        next = j;
        break;
      }
      next = j + 1;
    }
    if (after) *after = next;
    return declared;
  }

  // `struct Name { members } names;`: what one value of it holds is what its members hold (a member that is no
  // array one value of its type). Returns the index to read on from.
  size_t Structure(size_t at) {
    size_t open = at + 1;
    std::string_view name;
    if (NameAt(open)) name = _words[open++];
    if (!At(open, "{")) return at;
    const size_t close = std::min(_closing[open], _words.size());
    int64_t numbers = 0;
    for (size_t i = open + 1; i < close && _refusal.empty();) {
      const int64_t member = TypeNumbers(_words[i]);
      if (member == 0) {
        ++i;
        continue;
      }
      size_t after = i + 1;
      const int64_t arrays = TypeAt(i, member, false, &after);
      // Members that are no arrays hold one value each: count the names between the type and its semicolon.
      int64_t plain = 0;
      for (size_t j = i + 1; j < after && j < close; ++j)
        if (NameAt(j) && !At(j + 1, "[") && (j == i + 1 || At(j - 1, ","))) ++plain;
      numbers = Add(numbers, Add(arrays, Times(plain, member)));
      i = std::max(after, i + 1);
    }
    if (!name.empty()) _structures[name] = std::max<int64_t>(numbers, 1);
    if (close >= _words.size()) return close;
    // The names declared with the structure itself.
    const int64_t each = std::max<int64_t>(numbers, 1);
    size_t next = close + 1;
    while (NameAt(next) && _refusal.empty()) {
      const std::string_view declared = _words[next];
      size_t j = next + 1;
      bool name_open = false;
      const int64_t size = Sizes(next + 1, j, name_open, declared);
      if (j > next + 1) Record(declared, Times(size, each), true);
      if (!At(j, ",")) break;
      next = j + 1;
    }
    return close;
  }

  const std::vector<std::string_view>& _words;
  const std::vector<size_t> _closing;
  UserShaderLoops::WholeNames _constants;
  std::vector<bool> _counted;  // constructors that gave a declaration its size, counted with it
  std::map<std::string_view, int64_t> _structures;
  Arrays _arrays;
  std::string _refusal;
};

}  // namespace

std::optional<int64_t> WholeValue(const std::vector<std::string_view>& words, size_t begin, size_t end,
                                  const UserShaderLoops::WholeNames& constants) {
  if (begin >= end || end > words.size()) return std::nullopt;
  return WholeExpression(words, begin, end, constants).Read();
}

std::variant<Arrays, std::string> Read(const std::vector<std::string_view>& words,
                                       const UserShaderLoops::WholeNames& constants) {
  return Reader(words, constants).Run();
}

}  // namespace qor::UserShaderArrays
