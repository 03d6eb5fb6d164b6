// The words of a game's fragment shader and its preprocessing: directives read in order, macros expanded with the
// names each expansion stands in marked (so that a macro never expands inside itself), and `#if` lines evaluated
// on whole numbers. See UserShaderText.h.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderText.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <unordered_map>

namespace qor::UserShaderText {

std::string WithoutComments(std::string_view source) {
  std::string out;
  out.reserve(source.size());
  for (size_t i = 0; i < source.size(); ++i) {
    if (source.compare(i, 2, "//") == 0) {
      while (i < source.size() && source[i] != '\n') ++i;
      out += '\n';
    } else if (source.compare(i, 2, "/*") == 0) {
      const size_t end = source.find("*/", i + 2);
      i = end == std::string_view::npos ? source.size() : end + 1;
      out += ' ';
    } else if (source[i] == '\\' && i + 1 < source.size() && source[i + 1] == '\n') {
      ++i;
    } else {
      out += source[i];
    }
  }
  return out;
}

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

namespace {

bool IsNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

std::vector<std::string> Words(const std::string& text, std::vector<bool>* glued) {
  static constexpr std::string_view kPairs[] = {"++", "--", "+=", "-=", "*=", "/=", "%=", "<=", ">=", "==",
                                                "!=", "&&", "||", "^^", "##", "<<", ">>", "&=", "|=", "^="};
  std::vector<std::string> words;
  bool blank_before = true;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') {
      words.emplace_back("\n");
      if (glued) glued->push_back(false);
      blank_before = true;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank_before = true;
      ++i;
      continue;
    }
    size_t length = 1;
    if (IsNamePart(c)) {
      while (i + length < text.size() && (IsNamePart(text[i + length]) || text[i + length] == '.')) ++length;
    } else {
      for (std::string_view pair : kPairs)
        if (text.compare(i, 2, pair) == 0) length = 2;
    }
    words.emplace_back(text, i, length);
    if (glued) glued->push_back(!blank_before);
    blank_before = false;
    i += length;
  }
  return words;
}

std::optional<int64_t> WholeNumber(std::string_view word) {
  if (!word.empty() && (word.back() == 'u' || word.back() == 'U')) word.remove_suffix(1);
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    word.remove_prefix(2);
  } else if (word.size() > 1 && word[0] == '0') {
    base = 8;
    word.remove_prefix(1);
  }
  int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  if (word.empty() || error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

std::vector<size_t> ClosingBrackets(const std::vector<std::string_view>& words) {
  std::vector<size_t> closing(words.size(), words.size());
  std::vector<size_t> open;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "(" || word == "[" || word == "{") {
      open.push_back(i);
    } else if ((word == ")" || word == "]" || word == "}") && !open.empty()) {
      closing[open.back()] = i;
      open.pop_back();
    }
  }
  return closing;
}

// Reads the shader's words once, in order: directives change the macros and the parts switched on, every other
// word of a part switched on goes out expanded. Words are kept as indices into the store: the raw words, then the
// few the preprocessor adds itself.
class Preprocessor {
 public:
  explicit Preprocessor(std::string_view source) {
    const std::string text = WithoutComments(source);
    _result._store = Words(text, &_glued);
    _raw_count = _result._store.size();
    _zero = Add("0");
    _one = Add("1");
    Define("GL_ES", _one);
    Define("GL_FRAGMENT_PRECISION_HIGH", _one);
    Define("__VERSION__", Add("300"));
  }

  std::variant<Preprocessed, std::string> Run() {
    Pending word;
    while (NextExpanded(word)) _out.push_back(word.word);
    if (!_refusal.empty()) return _refusal;
    _result._words.reserve(_out.size());
    for (const uint32_t word_index : _out) _result._words.emplace_back(_result._store[word_index]);
    return std::move(_result);
  }

 private:
  // A word waiting to be read, and the macros it came out of (an index into _hidden; 0 for none).
  struct Pending {
    uint32_t word = 0;
    uint32_t hidden = 0;
  };
  struct HiddenLink {
    uint32_t macro = 0;
    uint32_t next = 0;
    int depth = 0;
  };
  struct Macro {
    bool function_like = false;
    std::vector<std::string_view> parameters;
    std::vector<uint32_t> body;
  };
  struct Conditional {
    bool outer_on = true;  // the part around the block is switched on
    bool on = true;        // this branch is switched on
    bool taken = false;    // a branch of the block has been switched on
  };
  static constexpr uint32_t kEnd = UINT32_MAX;

  uint32_t Add(const char* word) {
    _result._store.emplace_back(word);
    return static_cast<uint32_t>(_result._store.size() - 1);
  }
  void Define(std::string_view name, uint32_t body_word) {
    Macro macro;
    macro.body.push_back(body_word);
    _macros.push_back(std::move(macro));
    _defined[std::string(name)] = static_cast<uint32_t>(_macros.size() - 1);
  }
  const std::string& Text(uint32_t word) const { return _result._store[word]; }
  bool On() const { return _conditionals.empty() || _conditionals.back().on; }

  void Refuse(std::string why) {
    if (_refusal.empty()) _refusal = std::move(why);
  }
  bool Push(const Pending& word) {
    if (++_made > kMaxWords) {
      Refuse(fmt::format("its macros make more than {} words", kMaxWords));
      return false;
    }
    _stack.push_back(word);
    return true;
  }

  bool IsHidden(uint32_t hidden, uint32_t macro) const {
    for (; hidden != 0; hidden = _hidden[hidden].next)
      if (_hidden[hidden].macro == macro) return true;
    return false;
  }
  // The marks of words coming out of the macro, expanded from a word marked `hidden`; none when too deep.
  std::optional<uint32_t> Hide(uint32_t hidden, uint32_t macro) {
    const int depth = _hidden[hidden].depth + 1;
    if (depth > kMaxNesting) {
      Refuse(fmt::format("its macros stand more than {} deep inside each other", kMaxNesting));
      return std::nullopt;
    }
    _hidden.push_back({macro, hidden, depth});
    return static_cast<uint32_t>(_hidden.size() - 1);
  }

  // The next word before expansion: a word an expansion put back, or else the next word of the text in a part
  // switched on (directives on the way are carried out). False at the end, or at the end mark of an `#if` line.
  bool NextPlain(Pending& word) {
    if (!_refusal.empty()) return false;
    if (!_stack.empty()) {
      if (_stack.back().word == kEnd) return false;
      word = _stack.back();
      _stack.pop_back();
      return true;
    }
    const std::vector<std::string>& raw = _result._store;
    while (_at < _raw_count) {
      if (raw[_at] == "\n") {
        _line_start = true;
        ++_at;
        continue;
      }
      if (raw[_at] == "#" && _line_start) {
        Directive();
        if (!_refusal.empty()) return false;
        continue;
      }
      _line_start = false;
      if (!On()) {
        ++_at;
        continue;
      }
      word = {static_cast<uint32_t>(_at++), 0};
      return true;
    }
    return false;
  }

  // The next word after expansion.
  bool NextExpanded(Pending& word) {
    while (NextPlain(word)) {
      const auto found = _defined.find(Text(word.word));
      if (found == _defined.end() || IsHidden(word.hidden, found->second)) return true;
      const uint32_t id = found->second;
      if (!_macros[id].function_like) {
        const std::optional<uint32_t> hidden = Hide(word.hidden, id);
        if (!hidden) return false;
        const Macro& macro = _macros[id];
        for (auto it = macro.body.rbegin(); it != macro.body.rend(); ++it)
          if (!Push({*it, *hidden})) return false;
        continue;
      }
      // A function-like macro expands only where its name is followed by its arguments.
      Pending open;
      if (!NextPlain(open)) return _refusal.empty();
      if (Text(open.word) != "(") {
        _stack.push_back(open);
        return true;
      }
      std::vector<std::vector<Pending>> arguments(1);
      int depth = 1;
      Pending part;
      while (depth > 0 && NextPlain(part)) {
        const std::string& text = Text(part.word);
        if (text == "(") ++depth;
        if (text == ")" && --depth == 0) break;
        if (text == "," && depth == 1) {
          arguments.emplace_back();
          continue;
        }
        arguments.back().push_back(part);
      }
      if (!_refusal.empty()) return false;
      const std::optional<uint32_t> hidden = Hide(word.hidden, id);
      if (!hidden) return false;
      // Taken only now: a `#define` among the arguments adds a macro, and the list of macros may have moved.
      const Macro& macro = _macros[id];
      // The body with each parameter replaced by its argument's words, put back to be read again.
      std::vector<Pending> expansion;
      for (const uint32_t body_word : macro.body) {
        size_t parameter = 0;
        while (parameter < macro.parameters.size() && macro.parameters[parameter] != Text(body_word)) ++parameter;
        if (parameter == macro.parameters.size()) {
          expansion.push_back({body_word, *hidden});
        } else if (parameter < arguments.size()) {
          expansion.insert(expansion.end(), arguments[parameter].begin(), arguments[parameter].end());
        }
        if (expansion.size() > kMaxWords) break;
      }
      for (auto it = expansion.rbegin(); it != expansion.rend(); ++it)
        if (!Push(*it)) return false;
    }
    return false;
  }

  // The directive at _at ("#" at a line's start), carried out; _at goes to its line's end.
  void Directive() {
    const std::vector<std::string>& raw = _result._store;
    size_t end = _at + 1;
    while (end < _raw_count && raw[end] != "\n") ++end;
    const size_t begin = _at + 1;
    _at = end;
    if (begin == end) return;
    const std::string& name = raw[begin];
    if (name == "if" || name == "ifdef" || name == "ifndef") {
      Conditional block;
      block.outer_on = On();
      if (block.outer_on) {
        if (name == "if") {
          block.on = Evaluate(begin + 1, end) != 0;
        } else {
          const bool defined = begin + 1 < end && _defined.contains(raw[begin + 1]);
          block.on = (name == "ifdef") == defined;
        }
      } else {
        block.on = false;
      }
      block.taken = block.on;
      _conditionals.push_back(block);
      return;
    }
    if (name == "elif" || name == "else") {
      if (_conditionals.empty()) return;
      Conditional& block = _conditionals.back();
      block.on = false;
      if (block.outer_on && !block.taken) block.on = name == "else" || Evaluate(begin + 1, end) != 0;
      block.taken = block.taken || block.on;
      return;
    }
    if (name == "endif") {
      if (!_conditionals.empty()) _conditionals.pop_back();
      return;
    }
    if (!On()) return;
    if (name == "undef" && begin + 1 < end) {
      _defined.erase(raw[begin + 1]);
      return;
    }
    if (name != "define" || begin + 1 >= end || !IsNameStart(raw[begin + 1][0])) return;
    Macro macro;
    size_t body = begin + 2;
    if (body < end && raw[body] == "(" && _glued[body]) {
      macro.function_like = true;
      for (++body; body < end && raw[body] != ")"; ++body)
        if (raw[body] != ",") macro.parameters.emplace_back(raw[body]);
      ++body;
    }
    for (; body < end; ++body) macro.body.push_back(static_cast<uint32_t>(body));
    _macros.push_back(std::move(macro));
    _defined[raw[begin + 1]] = static_cast<uint32_t>(_macros.size() - 1);
  }

  // The whole-number value of an `#if` line's words [begin, end): `defined` read first, then macros expanded;
  // names left over count 0, as does a line that is no expression.
  int64_t Evaluate(size_t begin, size_t end) {
    const std::vector<std::string>& raw = _result._store;
    std::vector<Pending> line;
    for (size_t i = begin; i < end; ++i) {
      if (raw[i] != "defined") {
        line.push_back({static_cast<uint32_t>(i), 0});
        continue;
      }
      const bool parenthesised = i + 1 < end && raw[i + 1] == "(";
      const size_t name = parenthesised ? i + 2 : i + 1;
      line.push_back({name < end && _defined.contains(raw[name]) ? _one : _zero, 0});
      i = parenthesised ? name + 1 : name;
    }
    _stack.push_back({kEnd, 0});
    _stack.insert(_stack.end(), line.rbegin(), line.rend());
    std::vector<std::string_view> words;
    Pending word;
    while (NextExpanded(word)) words.emplace_back(Text(word.word));
    while (!_stack.empty() && _stack.back().word != kEnd) _stack.pop_back();
    if (!_stack.empty()) _stack.pop_back();
    if (!_refusal.empty()) return 0;
    size_t at = 0;
    const std::optional<int64_t> value = Expression(words, at, 0, 0);
    return value && at == words.size() ? *value : 0;
  }

  // Precedence climbing over C's operators of whole numbers, from the level `lowest` up.
  std::optional<int64_t> Expression(const std::vector<std::string_view>& words, size_t& at, int lowest, int depth) {
    std::optional<int64_t> left = Unary(words, at, depth);
    while (left && at < words.size()) {
      const std::string_view op = words[at];
      const int level = Level(op);
      if (level < 0 || level < lowest) break;
      ++at;
      const std::optional<int64_t> right = Expression(words, at, level + 1, depth + 1);
      if (!right) return std::nullopt;
      left = Apply(op, *left, *right);
    }
    return left;
  }
  std::optional<int64_t> Unary(const std::vector<std::string_view>& words, size_t& at, int depth) {
    if (depth > kMaxNesting) {
      Refuse(fmt::format("an '#if' line nests more than {} deep", kMaxNesting));
      return std::nullopt;
    }
    if (at >= words.size()) return std::nullopt;
    const std::string_view word = words[at++];
    if (word == "(") {
      const std::optional<int64_t> inner = Expression(words, at, 0, depth + 1);
      if (!inner || at >= words.size() || words[at] != ")") return std::nullopt;
      ++at;
      return inner;
    }
    if (word == "!" || word == "-" || word == "+" || word == "~") {
      const std::optional<int64_t> value = Unary(words, at, depth + 1);
      if (!value) return std::nullopt;
      if (word == "!") return *value == 0 ? 1 : 0;
      if (word == "-") return static_cast<int64_t>(0ull - static_cast<uint64_t>(*value));
      if (word == "~") return ~*value;
      return value;
    }
    if (IsNameStart(word[0])) return 0;
    return WholeNumber(word);
  }
  static int Level(std::string_view op) {
    static constexpr std::pair<std::string_view, int> kLevels[] = {
        {"||", 0}, {"&&", 1}, {"|", 2},  {"^", 3},  {"&", 4}, {"==", 5}, {"!=", 5}, {"<", 6}, {">", 6},
        {"<=", 6}, {">=", 6}, {"<<", 7}, {">>", 7}, {"+", 8}, {"-", 8},  {"*", 9},  {"/", 9}, {"%", 9}};
    for (const auto& [name, level] : kLevels)
      if (name == op) return level;
    return -1;
  }
  static int64_t Apply(std::string_view op, int64_t a, int64_t b) {
    const auto ua = static_cast<uint64_t>(a);
    const auto ub = static_cast<uint64_t>(b);
    if (op == "||") return a != 0 || b != 0;
    if (op == "&&") return a != 0 && b != 0;
    if (op == "|") return a | b;
    if (op == "^") return a ^ b;
    if (op == "&") return a & b;
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == ">") return a > b;
    if (op == "<=") return a <= b;
    if (op == ">=") return a >= b;
    if (op == "<<") return b < 0 || b > 63 ? 0 : static_cast<int64_t>(ua << b);
    if (op == ">>") return b < 0 || b > 63 ? 0 : a >> b;
    if (op == "+") return static_cast<int64_t>(ua + ub);
    if (op == "-") return static_cast<int64_t>(ua - ub);
    if (op == "*") return static_cast<int64_t>(ua * ub);
    // Division by zero, and the one quotient that does not fit, are errors the compiler reports.
    if (b == 0 || (a == INT64_MIN && b == -1)) return 0;
    return op == "/" ? a / b : a % b;
  }

  Preprocessed _result;
  std::vector<bool> _glued;
  size_t _raw_count = 0;
  uint32_t _zero = 0;
  uint32_t _one = 0;
  size_t _at = 0;
  bool _line_start = true;
  std::vector<Pending> _stack;
  std::vector<HiddenLink> _hidden{HiddenLink{}};
  std::vector<Macro> _macros;
  std::unordered_map<std::string, uint32_t> _defined;
  std::vector<Conditional> _conditionals;
  std::vector<uint32_t> _out;
  size_t _made = 0;
  std::string _refusal;
};

std::variant<Preprocessed, std::string> Preprocess(std::string_view source) { return Preprocessor(source).Run(); }

}  // namespace qor::UserShaderText
