// The loop check of a game's fragment shader: comments dropped, the text cut into tokens, whole-number names read
// from `#define` and `const int`, and every loop's passes counted from its header. See UserShaderLoops.h.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderLoops.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <map>
#include <set>
#include <vector>

namespace qor::UserShaderLoops {

namespace {

// The text without its comments (each replaced by a blank) and with continued lines joined.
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
bool IsNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Names, numbers (as written) and operators; a line break is the token "\n" (the end of a directive).
std::vector<std::string> Tokens(const std::string& text) {
  static constexpr std::string_view kPairs[] = {
      "++", "--", "+=", "-=", "*=", "/=", "%=", "<=", ">=", "==", "!=", "&&", "||", "##", "<<", ">>", "&=", "|=", "^="};
  std::vector<std::string> tokens;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') {
      tokens.emplace_back("\n");
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (IsNamePart(c)) {
      size_t end = i;
      while (end < text.size() && (IsNamePart(text[end]) || text[end] == '.')) ++end;
      tokens.emplace_back(text, i, end - i);
      i = end;
    } else {
      size_t length = 1;
      for (std::string_view pair : kPairs)
        if (text.compare(i, 2, pair) == 0) length = 2;
      tokens.emplace_back(text, i, length);
      i += length;
    }
  }
  return tokens;
}

std::optional<int64_t> WholeNumber(const std::string& token) {
  std::string_view digits = token;
  if (!digits.empty() && (digits.back() == 'u' || digits.back() == 'U')) digits.remove_suffix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool IsLoopWord(const std::string& token) { return token == "for" || token == "while" || token == "do"; }

struct Reader {
  const std::vector<std::string>& tokens;
  const std::map<std::string, int64_t>& constants;
  size_t at = 0;

  bool Take(std::string_view expected) {
    if (at >= tokens.size() || tokens[at] != expected) return false;
    ++at;
    return true;
  }
  std::optional<std::string> Name() {
    if (at >= tokens.size() || !IsNameStart(tokens[at][0])) return std::nullopt;
    return tokens[at++];
  }
  std::optional<int64_t> Value() {
    const bool negative = Take("-");
    if (at >= tokens.size()) return std::nullopt;
    const std::string& token = tokens[at++];
    std::optional<int64_t> value = WholeNumber(token);
    if (!value) {
      const auto found = constants.find(token);
      if (found != constants.end()) value = found->second;
    }
    if (!value) return std::nullopt;
    return negative ? -*value : *value;
  }
};

// The passes of a counter from `first` while `first <op> last`, moving by `step`; none when it never stops.
std::optional<int64_t> Passes(int64_t first, const std::string& op, int64_t last, int64_t step) {
  if (step == 0) return std::nullopt;
  const auto ceil_div = [](int64_t a, int64_t b) { return (a + b - 1) / b; };
  if (op == "<" || op == "<=") {
    const int64_t end = op == "<" ? last : last + 1;
    if (first >= end) return 0;
    if (step < 0) return std::nullopt;
    return ceil_div(end - first, step);
  }
  if (op == ">" || op == ">=") {
    const int64_t end = op == ">" ? last : last - 1;
    if (first <= end) return 0;
    if (step > 0) return std::nullopt;
    return ceil_div(first - end, -step);
  }
  if (op == "!=") {
    const int64_t distance = last - first;
    if (distance % step != 0 || (distance != 0 && (distance > 0) != (step > 0))) return std::nullopt;
    return distance / step;
  }
  return std::nullopt;
}

struct Loop {
  std::string counter;
  int64_t passes = 0;
  size_t header_begin = 0;
  size_t header_end = 0;
};

// The loop whose header starts at the "for" token; none when its header is not of the counted form.
std::optional<Loop> ReadFor(Reader reader) {
  Loop loop;
  loop.header_begin = reader.at;
  reader.at += 1;
  if (!reader.Take("(")) return std::nullopt;
  for (const char* word : {"highp", "mediump", "lowp"})
    if (reader.Take(word)) break;
  if (!reader.Take("int") && !reader.Take("uint")) return std::nullopt;
  const std::optional<std::string> counter = reader.Name();
  if (!counter || !reader.Take("=")) return std::nullopt;
  const std::optional<int64_t> first = reader.Value();
  if (!first || !reader.Take(";")) return std::nullopt;
  if (reader.Name() != counter || reader.at >= reader.tokens.size()) return std::nullopt;
  const std::string op = reader.tokens[reader.at++];
  const std::optional<int64_t> last = reader.Value();
  if (!last || !reader.Take(";")) return std::nullopt;
  int64_t step = 0;
  if (reader.Take("++") || reader.Take("--")) {
    step = reader.tokens[reader.at - 1] == "++" ? 1 : -1;
    if (reader.Name() != counter) return std::nullopt;
  } else {
    if (reader.Name() != counter) return std::nullopt;
    if (reader.Take("++")) {
      step = 1;
    } else if (reader.Take("--")) {
      step = -1;
    } else if (reader.Take("+=") || reader.Take("-=")) {
      const bool up = reader.tokens[reader.at - 1] == "+=";
      const std::optional<int64_t> by = reader.Value();
      if (!by) return std::nullopt;
      step = up ? *by : -*by;
    } else {
      return std::nullopt;
    }
  }
  if (!reader.Take(")")) return std::nullopt;
  const std::optional<int64_t> passes = Passes(*first, op, *last, step);
  if (!passes) return std::nullopt;
  loop.counter = *counter;
  loop.passes = *passes;
  loop.header_end = reader.at;
  return loop;
}

bool ChangesValue(const std::string& op) {
  static const std::set<std::string, std::less<>> kChanges = {
      "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "++", "--"};
  return kChanges.contains(op);
}

}  // namespace

std::optional<std::string> Refusal(std::string_view source) {
  const std::vector<std::string> tokens = Tokens(WithoutComments(source));

  // Whole-number names, and macros that could make a loop out of other words.
  std::map<std::string, int64_t> constants;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] == "#" && i + 2 < tokens.size() && tokens[i + 1] == "define") {
      size_t end = i + 3;
      while (end < tokens.size() && tokens[end] != "\n") ++end;
      for (size_t j = i + 3; j < end; ++j)
        if (tokens[j] == "##" || tokens[j] == "#" || IsLoopWord(tokens[j]))
          return std::string("a macro holds a loop or joins words");
      if (end == i + 4 && WholeNumber(tokens[i + 3])) constants[tokens[i + 2]] = *WholeNumber(tokens[i + 3]);
    }
    if (tokens[i] == "const" && i + 5 < tokens.size() && tokens[i + 1] == "int" && tokens[i + 3] == "=" &&
        tokens[i + 5] == ";" && WholeNumber(tokens[i + 4]))
      constants[tokens[i + 2]] = *WholeNumber(tokens[i + 4]);
  }

  std::vector<Loop> loops;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!IsLoopWord(tokens[i])) continue;
    if (tokens[i] != "for") return fmt::format("a '{}' loop has no fixed number of passes", tokens[i]);
    const std::optional<Loop> loop = ReadFor(Reader{tokens, constants, i});
    if (!loop) return std::string("a 'for' loop has no fixed number of passes");
    if (loop->passes > kMaxPassesPerLoop)
      return fmt::format("a loop makes {} passes, more than the {} a loop may make", loop->passes, kMaxPassesPerLoop);
    loops.push_back(*loop);
  }

  // A counter changed anywhere outside its loop's header could restart the loop.
  const auto in_header = [&loops](size_t at) {
    for (const Loop& loop : loops)
      if (at >= loop.header_begin && at < loop.header_end) return true;
    return false;
  };
  int64_t all_passes = 1;
  for (const Loop& loop : loops) {
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i] != loop.counter || in_header(i)) continue;
      const bool changed_after = i + 1 < tokens.size() && ChangesValue(tokens[i + 1]);
      const bool changed_before = i > 0 && (tokens[i - 1] == "++" || tokens[i - 1] == "--");
      if (changed_after || changed_before)
        return fmt::format("the counter '{}' of a loop is changed inside it", loop.counter);
    }
    all_passes *= std::max<int64_t>(loop.passes, 1);
    if (all_passes > kMaxPassesInAll)
      return fmt::format("its loops make more than {} passes together", kMaxPassesInAll);
  }
  return std::nullopt;
}

}  // namespace qor::UserShaderLoops
