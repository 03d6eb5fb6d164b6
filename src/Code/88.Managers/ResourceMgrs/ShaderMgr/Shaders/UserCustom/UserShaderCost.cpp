// The cost check of a game's fragment shader: the preprocessed words cut into functions, each function's body read
// statement by statement, loops multiplying what they hold by their passes and calls adding what the function
// called costs. See UserShaderCost.h.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderCost.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderArrays.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderLoops.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderText.h"

namespace qor::UserShaderCost {

namespace {

using UserShaderText::IsNameStart;

// Far above both limits, and far below what would overflow: counts stop growing there.
constexpr int64_t kCountCap = int64_t{1} << 40;

int64_t Add(int64_t a, int64_t b) { return std::min(a + b, kCountCap); }
int64_t Times(int64_t a, int64_t passes) {
  if (a == 0 || passes == 0) return 0;
  return a > kCountCap / passes ? kCountCap : std::min(a * passes, kCountCap);
}
Cost Add(const Cost& a, const Cost& b) {
  return {Add(a.texture_reads, b.texture_reads), Add(a.operations, b.operations)};
}
Cost Times(const Cost& a, int64_t passes) { return {Times(a.texture_reads, passes), Times(a.operations, passes)}; }

bool IsTextureRead(std::string_view name) {
  static const std::set<std::string_view> kReads = {
      "texture",          "textureProj",       "textureLod",       "textureOffset",        "texelFetch",
      "texelFetchOffset", "textureProjOffset", "textureLodOffset", "textureProjLod",       "textureProjLodOffset",
      "textureGrad",      "textureGradOffset", "textureProjGrad",  "textureProjGradOffset"};
  return kReads.contains(name);
}

// Operators, an assignment among them: each counts one operation (sixteen on matrices).
bool IsOperator(std::string_view word) {
  static const std::set<std::string_view> kOperators = {
      "+", "-", "*",  "/",  "%", "<", ">",  "<=", ">=", "==", "!=", "&&", "||", "^^", "!",  "~", "&",
      "|", "^", "<<", ">>", "?", "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "++", "--"};
  return kOperators.contains(word);
}

bool IsMatrixType(std::string_view word) {
  return word.size() >= 4 && word.starts_with("mat") && word[3] >= '2' && word[3] <= '4' &&
         (word.size() == 4 || (word.size() == 6 && word[4] == 'x' && word[5] >= '2' && word[5] <= '4'));
}

// What a call of a built-in function costs, in operations, as the software renderer's compiler and its pixels
// spend on it against an addition, for four lanes at once: a texture read (besides its own limit), sine and
// cosine, powers of e and 2 and their logarithms, roots, lengths and the matrix functions 32; `smoothstep` and the
// determinant 128; the other angle functions but `atan`, the hyperbolic ones, `pow` and a matrix's inverse 256;
// `atan` 512; the rest one.
int64_t CallWeight(std::string_view name) {
  static const std::map<std::string_view, int64_t> kWeights = {
      {"sin", 32},          {"cos", 32},       {"exp", 32},         {"log", 32},
      {"exp2", 32},         {"log2", 32},      {"sqrt", 32},        {"inversesqrt", 32},
      {"normalize", 32},    {"length", 32},    {"distance", 32},    {"refract", 32},
      {"faceforward", 32},  {"reflect", 32},   {"fwidth", 32},      {"matrixCompMult", 32},
      {"outerProduct", 32}, {"transpose", 32}, {"smoothstep", 128}, {"determinant", 128},
      {"tan", 256},         {"asin", 256},     {"acos", 256},       {"sinh", 256},
      {"cosh", 256},        {"tanh", 256},     {"asinh", 256},      {"acosh", 256},
      {"atanh", 256},       {"pow", 256},      {"inverse", 256},    {"atan", 512}};
  if (IsTextureRead(name)) return 32;
  const auto found = kWeights.find(name);
  return found == kWeights.end() ? 1 : found->second;
}

class Counter {
 public:
  explicit Counter(const std::vector<std::string_view>& words)
      : _words(words),
        _closing(UserShaderText::ClosingBrackets(words)),
        _constants(UserShaderLoops::ConstantNames(words)) {
    FindFunctions();
    FindMatrices();
  }

  std::variant<Cost, std::string> Run() {
    std::variant<UserShaderArrays::Arrays, std::string> arrays = UserShaderArrays::Read(_words, _constants);
    if (auto* refusal = std::get_if<std::string>(&arrays)) return std::move(*refusal);
    _arrays = std::move(std::get<UserShaderArrays::Arrays>(arrays));
    Cost cost = CallCost("main", 0);
    if (!_refusal.empty()) return _refusal;
    cost.array_numbers = _arrays.numbers_in_all;
    return cost;
  }

 private:
  struct Function {
    size_t body = 0;  // the word "{" its body starts with
    enum class State { unread, reading, read } state = State::unread;
    Cost cost;
  };

  // The functions defined at the top level: a name, its parameters in brackets, then its body in braces.
  void FindFunctions() {
    size_t parameters = _words.size();  // the "(" of the last bracket closed at the top level
    for (size_t i = 0; i < _words.size(); ++i) {
      const std::string_view word = _words[i];
      if (word == "(" || word == "[") {
        parameters = word == "(" ? i : _words.size();
        i = _closing[i];
        continue;
      }
      if (word == "{" && i > 0 && _words[i - 1] == ")" && parameters < _words.size() && _closing[parameters] == i - 1 &&
          parameters > 0 && IsNameStart(_words[parameters - 1][0]))
        _functions[_words[parameters - 1]].emplace_back().body = i;
      if (word == "{") i = _closing[i];
      parameters = _words.size();
    }
  }

  void Refuse(std::string why) {
    if (_refusal.empty()) _refusal = std::move(why);
  }
  bool TooDeep(int depth) {
    if (depth <= kMaxNesting) return false;
    Refuse(fmt::format("its blocks, statements and calls stand more than {} deep inside each other", kMaxNesting));
    return true;
  }

  // What a call of the function costs: the dearest of the functions of that name (overloads). One being read
  // is left out: the call is to another overload, or it is a recursion, which the compiler refuses.
  Cost CallCost(std::string_view name, int depth) {
    Cost dearest;
    const auto found = _functions.find(name);
    if (found == _functions.end() || TooDeep(depth)) return dearest;
    for (Function& function : found->second) {
      if (function.state == Function::State::reading) continue;
      if (function.state == Function::State::unread) {
        function.state = Function::State::reading;
        function.cost = Statement(function.body, _words.size(), depth + 1).first;
        function.state = Function::State::read;
      }
      dearest.texture_reads = std::max(dearest.texture_reads, function.cost.texture_reads);
      dearest.operations = std::max(dearest.operations, function.cost.operations);
    }
    return dearest;
  }

  // The words [begin, end) of an expression (or of a declaration or a loop's header). Where a matrix takes part,
  // every operator counts as sixteen.
  Cost Expression(size_t begin, size_t end, int depth) {
    Cost cost;
    int64_t operator_weight = 1;
    for (size_t i = begin; i < end && operator_weight == 1; ++i)
      if (IsMatrix(_words[i])) operator_weight = 16;
    for (size_t i = begin; i < end && _refusal.empty(); ++i) {
      const std::string_view word = _words[i];
      if (IsNameStart(word[0]) && i + 1 < end && _words[i + 1] == "(") {
        if (IsTextureRead(word)) cost.texture_reads = Add(cost.texture_reads, 1);
        const auto called = _functions.find(word);
        if (called != _functions.end()) {
          cost = Add(cost, CallCost(word, depth + 1));
          cost.operations = Add(cost.operations, 1);
        } else {
          cost.operations = Add(cost.operations, CallWeight(word));
        }
      } else if (IsOperator(word)) {
        cost.operations = Add(cost.operations, operator_weight);
      } else if (word == "[" && i > begin) {
        cost.operations = Add(cost.operations, IndexCost(i));
      }
    }
    return cost;
  }

  // What a read or a write at the index in the brackets at `open` costs: none where the index is a whole number
  // the compiler knows, else one operation for each number of the array indexed (the compiler makes a choice
  // among all of them). Vectors and matrices, and what the check does not know for an array, cost nothing here.
  int64_t IndexCost(size_t open) const {
    const size_t close = std::min(_closing[open], _words.size());
    if (close == open + 1 || UserShaderArrays::WholeValue(_words, open + 1, close, _arrays.constants)) return 0;
    std::string_view indexed = _words[open - 1];
    const size_t dot = indexed.rfind('.');
    if (dot != std::string_view::npos) indexed = indexed.substr(dot + 1);
    const auto found = _arrays.numbers_by_name.find(indexed);
    return found == _arrays.numbers_by_name.end() ? 0 : found->second;
  }

  // A matrix type (a constructor), or a name declared with one (a member of a structure by its last part).
  bool IsMatrix(std::string_view word) const {
    if (IsMatrixType(word)) return true;
    const size_t dot = word.rfind('.');
    return _matrices.contains(word) || (dot != std::string_view::npos && _matrices.contains(word.substr(dot + 1)));
  }

  // The names declared with a matrix type anywhere: variables, parameters, members and functions, and the later
  // names of a declaration (`mat3 a, b[2];`). A declaration starts where a name (its type) stands before a name.
  void FindMatrices() {
    std::vector<bool> in_matrix_declaration{false};  // per bracket depth
    for (size_t i = 0; i < _words.size(); ++i) {
      const std::string_view word = _words[i];
      const bool name_follows = i + 1 < _words.size() && IsNameStart(_words[i + 1][0]);
      if (word == "(" || word == "[" || word == "{") {
        in_matrix_declaration.push_back(false);
      } else if (word == ")" || word == "]" || word == "}") {
        if (in_matrix_declaration.size() > 1) in_matrix_declaration.pop_back();
      } else if (word == ";") {
        in_matrix_declaration.back() = false;
      } else if (IsNameStart(word[0]) && name_follows) {
        in_matrix_declaration.back() = IsMatrixType(word);
        if (IsMatrixType(word)) _matrices.insert(_words[i + 1]);
      } else if (word == "," && in_matrix_declaration.back() && name_follows &&
                 !(i + 2 < _words.size() && IsNameStart(_words[i + 2][0]))) {
        _matrices.insert(_words[i + 1]);
      }
    }
  }

  // The index of the word that closes the bracket at `open`, within `end`.
  size_t Close(size_t open, size_t end) const { return std::min(_closing[open], end); }

  // The statement at `at`, within `end`: its cost and the index after it. `depth` counts the statements it stands
  // in (a block that is a loop's or a branch's body counts with its statement).
  std::pair<Cost, size_t> Statement(size_t at, size_t end, int depth) {
    if (at >= end || !_refusal.empty() || TooDeep(depth)) return {Cost{}, end};
    const std::string_view word = _words[at];
    if (word == "{") {
      const size_t close = Close(at, end);
      Cost cost;
      for (size_t i = at + 1; i < close && _refusal.empty();) {
        auto [inner, next] = Statement(i, close, depth + 1);
        cost = Add(cost, inner);
        i = next;
      }
      return {cost, std::min(close + 1, end)};
    }
    if (word == "if" && at + 1 < end && _words[at + 1] == "(") {
      // A chain of `else if` is read in turn, not one inside the other: every branch counts.
      Cost cost;
      size_t next = at;
      while (next + 1 < end && _words[next] == "if" && _words[next + 1] == "(") {
        const size_t close = Close(next + 1, end);
        cost = Add(cost, Expression(next + 2, close, depth));
        auto [branch, after] = Body(close + 1, end, depth);
        cost = Add(cost, branch);
        next = after;
        if (next >= end || _words[next] != "else") return {cost, next};
        ++next;
      }
      auto [otherwise, after] = Body(next, end, depth);
      return {Add(cost, otherwise), after};
    }
    if ((word == "for" || word == "while" || word == "switch") && at + 1 < end && _words[at + 1] == "(") {
      const size_t close = Close(at + 1, end);
      const Cost condition = Expression(at + 2, close, depth);
      auto [body, next] = Body(close + 1, end, depth);
      int64_t passes = 1;
      if (word == "for") {
        const std::optional<UserShaderLoops::CountedLoop> loop = UserShaderLoops::ReadLoop(_words, at, _constants);
        passes = loop ? std::max<int64_t>(loop->passes, 1) : UserShaderLoops::kMaxPassesPerLoop;
      } else if (word == "while") {
        passes = UserShaderLoops::kMaxPassesPerLoop;
      }
      return {Times(Add(condition, body), passes), next};
    }
    if (word == "do") {
      auto [body, next] = Body(at + 1, end, depth);
      // Its `while (...)`, read as a plain statement.
      auto [condition, after] = Plain(next, end, depth);
      return {Times(Add(body, condition), UserShaderLoops::kMaxPassesPerLoop), after};
    }
    if (word == "case" || word == "default") {
      size_t colon = at;
      while (colon < end && _words[colon] != ":") ++colon;
      return {Expression(at, colon, depth), std::min(colon + 1, end)};
    }
    return Plain(at, end, depth);
  }

  // The body of a loop or a branch: one level deeper than its statement.
  std::pair<Cost, size_t> Body(size_t at, size_t end, int depth) {
    return at < end && _words[at] == "{" ? Statement(at, end, depth) : Statement(at, end, depth + 1);
  }

  // A plain statement: up to its semicolon, over what brackets hold; a brace (of a structure) starts a block.
  std::pair<Cost, size_t> Plain(size_t at, size_t end, int depth) {
    size_t i = at;
    while (i < end && _words[i] != ";" && _words[i] != "}" && _words[i] != "{") {
      const std::string_view part = _words[i];
      i = part == "(" || part == "[" ? Close(i, end) + 1 : i + 1;
    }
    const Cost cost = Expression(at, std::min(i, end), depth);
    if (i < end && _words[i] == "{" && i > at) return {cost, i};
    return {cost, std::min(std::max(i + 1, at + 1), end)};
  }

  const std::vector<std::string_view>& _words;
  const std::vector<size_t> _closing;
  const UserShaderLoops::WholeNames _constants;
  std::map<std::string_view, std::vector<Function>> _functions;
  std::set<std::string_view> _matrices;
  UserShaderArrays::Arrays _arrays;
  std::string _refusal;
};

}  // namespace

std::variant<Cost, std::string> Count(std::string_view source) {
  std::variant<UserShaderText::Preprocessed, std::string> preprocessed = UserShaderText::Preprocess(source);
  if (auto* refusal = std::get_if<std::string>(&preprocessed)) return std::move(*refusal);
  return Counter(std::get<UserShaderText::Preprocessed>(preprocessed).words()).Run();
}

std::optional<std::string> Refusal(std::string_view source) {
  std::variant<Cost, std::string> counted = Count(source);
  if (auto* refusal = std::get_if<std::string>(&counted)) return std::move(*refusal);
  const Cost& cost = std::get<Cost>(counted);
  if (cost.array_numbers > UserShaderArrays::kMaxNumbers)
    return fmt::format("its arrays hold {} numbers, more than the {} a shader's arrays may hold", cost.array_numbers,
                       UserShaderArrays::kMaxNumbers);
  if (cost.texture_reads > kMaxTextureReads)
    return fmt::format("it makes {} texture reads a pixel, more than the {} a shader may make", cost.texture_reads,
                       kMaxTextureReads);
  if (cost.operations > kMaxOperations)
    return fmt::format("it runs {} operations a pixel, more than the {} a shader may run", cost.operations,
                       kMaxOperations);
  return std::nullopt;
}

}  // namespace qor::UserShaderCost
