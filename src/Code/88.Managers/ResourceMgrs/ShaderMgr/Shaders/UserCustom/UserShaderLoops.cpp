// The loop check of a game's fragment shader: macros that could hide a loop refused on the words as written, then
// every loop's passes counted from its header in the preprocessed words. See UserShaderLoops.h.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderLoops.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <variant>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderText.h"

namespace qor::UserShaderLoops {

namespace {

using UserShaderText::IsNameStart;
using UserShaderText::WholeNumber;

bool IsLoopWord(std::string_view word) { return word == "for" || word == "while" || word == "do"; }

// A cursor over the preprocessed words, used for a single header. It refers to the caller's words
// and constants, so both must outlive it. A failed Take or Name leaves `at` where it was, so
// another form can be tried; a failed Value may have moved it, and ReadLoop gives up then.
struct Reader {
  const std::vector<std::string_view>& words;
  const WholeNames& constants;
  size_t at = 0;

  bool Take(std::string_view expected) {
    if (at >= words.size() || words[at] != expected) return false;
    ++at;
    return true;
  }
  std::optional<std::string_view> Name() {
    if (at >= words.size() || !IsNameStart(words[at][0])) return std::nullopt;
    return words[at++];
  }
  // Reads one number or constant name with an optional minus, not an expression: of `2 * 4` it
  // takes the 2, and the caller then fails to find its `;`.
  std::optional<int64_t> Value() {
    const bool negative = Take("-");
    if (at >= words.size()) return std::nullopt;
    const std::string_view word = words[at++];
    std::optional<int64_t> value = WholeNumber(word);
    if (!value) {
      const auto found = constants.find(word);
      if (found != constants.end()) value = found->second;
    }
    if (!value) return std::nullopt;
    return negative ? -*value : *value;
  }
};

// The passes of a counter from `first` while `first <op> last`, moving by `step`; none when it never stops.
std::optional<int64_t> Passes(int64_t first, std::string_view op, int64_t last, int64_t step) {
  if (step == 0) return std::nullopt;
  // Rounds up, for positive `a` and `b`: from 0 while < 10 by 3 gives (10 + 2) / 3 = 4 passes, at
  // 0, 3, 6 and 9.
  const auto ceil_div = [](int64_t a, int64_t b) { return (a + b - 1) / b; };
  if (op == "<" || op == "<=") {
    // An inclusive bound becomes an exclusive one, so `<= 9` counts as `< 10`.
    const int64_t end = op == "<" ? last : last + 1;
    // Tested before the step's direction, since a loop whose condition fails at once makes no pass
    // whichever way it would step.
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
    // The counter must land exactly on `last`: from 0 to 10 a step of 3 jumps over it, and a step
    // of -2 moves away from it.
    if (distance % step != 0 || (distance != 0 && (distance > 0) != (step > 0))) return std::nullopt;
    return distance / step;
  }
  return std::nullopt;
}

// Words cuts `==` as one word, so a comparison is not taken for an assignment.
bool ChangesValue(std::string_view op) {
  static const std::set<std::string_view> kChanges = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "++", "--"};
  return kChanges.contains(op);
}

// Why a macro of the words as written is refused: one that holds a loop word, or joins or quotes words.
std::optional<std::string> MacroRefusal(std::string_view source) {
  const std::vector<std::string> words = UserShaderText::Words(UserShaderText::WithoutComments(source));
  for (size_t i = 0; i + 2 < words.size(); ++i) {
    if (words[i] != "#" || words[i + 1] != "define") continue;
    for (size_t j = i + 3; j < words.size() && words[j] != "\n"; ++j)
      if (words[j] == "##" || words[j] == "#" || IsLoopWord(words[j]))
        return std::string("a macro holds a loop or joins words");
  }
  return std::nullopt;
}

}  // namespace

WholeNames ConstantNames(const std::vector<std::string_view>& words) {
  WholeNames constants;
  for (size_t i = 0; i + 5 < words.size(); ++i) {
    // Only the exact six-word form `const int NAME = 8 ;` matches. A negative or computed value
    // gives the name no entry, and a loop that uses the name is then refused.
    if (words[i] != "const" || words[i + 1] != "int" || words[i + 3] != "=" || words[i + 5] != ";") continue;
    if (const std::optional<int64_t> value = WholeNumber(words[i + 4])) constants[std::string(words[i + 2])] = *value;
  }
  return constants;
}

// Reads the header strictly from left to right, and any departure from the form gives none. The
// returned counter is a view into `words`, whose text must stay alive.
std::optional<CountedLoop> ReadLoop(const std::vector<std::string_view>& words, size_t at, const WholeNames& names) {
  Reader reader{words, names, at + 1};
  if (!reader.Take("(")) return std::nullopt;
  for (const char* word : {"highp", "mediump", "lowp"})
    if (reader.Take(word)) break;
  if (!reader.Take("int") && !reader.Take("uint")) return std::nullopt;
  const std::optional<std::string_view> counter = reader.Name();
  if (!counter || !reader.Take("=")) return std::nullopt;
  const std::optional<int64_t> first = reader.Value();
  if (!first || !reader.Take(";")) return std::nullopt;
  // The counter must stand on the left, so `8 > i` is not read.
  if (reader.Name() != counter || reader.at >= words.size()) return std::nullopt;
  const std::string_view op = words[reader.at++];
  const std::optional<int64_t> last = reader.Value();
  if (!last || !reader.Take(";")) return std::nullopt;
  int64_t step = 0;
  if (reader.Take("++") || reader.Take("--")) {
    // Take has already moved on, so the operator it matched is the word before `at`.
    step = words[reader.at - 1] == "++" ? 1 : -1;
    if (reader.Name() != counter) return std::nullopt;
  } else {
    if (reader.Name() != counter) return std::nullopt;
    if (reader.Take("++")) {
      step = 1;
    } else if (reader.Take("--")) {
      step = -1;
    } else if (reader.Take("+=") || reader.Take("-=")) {
      const bool up = words[reader.at - 1] == "+=";
      const std::optional<int64_t> by = reader.Value();
      if (!by) return std::nullopt;
      // Value accepts a minus, so `i -= -2` gives a step of 2.
      step = up ? *by : -*by;
    } else {
      return std::nullopt;
    }
  }
  // The bracket must follow the step at once, which rules out a second step after a comma.
  if (!reader.Take(")")) return std::nullopt;
  const std::optional<int64_t> passes = Passes(*first, op, *last, step);
  if (!passes) return std::nullopt;
  // `at` is now just past the `)`. For `for (int i = 0; i < 8; i++)`, 14 words long, a "for" at 20
  // gives a header end of 34.
  return CountedLoop{*counter, *passes, reader.at};
}

std::optional<std::string> Refusal(std::string_view source) {
  if (std::optional<std::string> refusal = MacroRefusal(source)) return refusal;
  // Must live to the end of the function: `words`, `counters` and each loop's counter are views
  // into it.
  std::variant<UserShaderText::Preprocessed, std::string> preprocessed = UserShaderText::Preprocess(source);
  if (const auto* refusal = std::get_if<std::string>(&preprocessed)) return *refusal;
  const std::vector<std::string_view>& words = std::get<UserShaderText::Preprocessed>(preprocessed).words();
  const WholeNames constants = ConstantNames(words);

  std::vector<bool> in_header(words.size(), false);
  std::set<std::string_view> counters;
  int64_t all_passes = 1;
  for (size_t i = 0; i < words.size(); ++i) {
    if (!IsLoopWord(words[i])) continue;
    if (words[i] != "for") return fmt::format("a '{}' loop has no fixed number of passes", words[i]);
    const std::optional<CountedLoop> loop = ReadLoop(words, i, constants);
    if (!loop) return std::string("a 'for' loop has no fixed number of passes");
    if (loop->passes > kMaxPassesPerLoop)
      return fmt::format("a loop makes {} passes, more than the {} a loop may make", loop->passes, kMaxPassesPerLoop);
    std::fill(in_header.begin() + static_cast<std::ptrdiff_t>(i),
              in_header.begin() + static_cast<std::ptrdiff_t>(loop->header_end), true);
    counters.insert(loop->counter);
    // A loop of no passes counts as one, or it would turn the product to 0 and hide the other
    // loops. Loops of 64 and 64 reach 4096 and pass; one more of 2 makes 8192 and is refused. As
    // each factor was held to 1024 above, the product cannot overflow.
    all_passes *= std::max<int64_t>(loop->passes, 1);
    if (all_passes > kMaxPassesInAll)
      return fmt::format("its loops make more than {} passes together", kMaxPassesInAll);
  }

  // A counter changed anywhere outside its loop's header could restart the loop.
  for (size_t i = 0; i < words.size(); ++i) {
    // Names are compared without regard to scope, so `int i = 3;` in another function is also
    // refused once some loop counts with `i`. This needs all headers marked first, hence the
    // second walk.
    if (in_header[i] || !counters.contains(words[i])) continue;
    const bool changed_after = i + 1 < words.size() && ChangesValue(words[i + 1]);
    const bool changed_before = i > 0 && (words[i - 1] == "++" || words[i - 1] == "--");
    if (changed_after || changed_before)
      return fmt::format("the counter '{}' of a loop is changed inside it", words[i]);
  }
  return std::nullopt;
}

}  // namespace qor::UserShaderLoops
