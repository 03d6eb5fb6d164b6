// NHelper's regular expressions: patterns from scripts and save files (line macros, object-name patterns,
// button filters, replacements) run on PCRE2's 32-bit library, compiled once and cached, with limits so that
// no pattern and no line can crash or stall the engine. The syntax is the ECMAScript one scripts are written in.
#define PCRE2_CODE_UNIT_WIDTH 32
#include "89.Misc/Helper_regex.h"

#include <fmt/xchar.h>
#include <pcre2.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "89.Misc/Helper.h"
#include "90.Utility/Log/Log.h"
#include "90.Utility/Platform/LateLibrary.h"

static_assert(sizeof(wchar_t) == sizeof(PCRE2_UCHAR32), "tstring holds one code point per character");

namespace NHelper {

namespace {

#define CORVANE_PCRE2_FUNCTIONS(X) \
  X(pcre2_code_free_32)            \
  X(pcre2_compile_32)              \
  X(pcre2_get_ovector_pointer_32)  \
  X(pcre2_jit_compile_32)          \
  X(pcre2_jit_stack_assign_32)     \
  X(pcre2_jit_stack_create_32)     \
  X(pcre2_jit_stack_free_32)       \
  X(pcre2_match_32)                \
  X(pcre2_match_context_create_32) \
  X(pcre2_match_context_free_32)   \
  X(pcre2_match_data_create_32)    \
  X(pcre2_match_data_free_32)      \
  X(pcre2_pattern_info_32)         \
  X(pcre2_set_depth_limit_32)      \
  X(pcre2_set_heap_limit_32)       \
  X(pcre2_set_match_limit_32)

// PCRE2 is opened at the first pattern rather than linked: many games match none.
CORVANE_LATE_FUNCTION_TABLE(Pcre2Functions, CORVANE_PCRE2_FUNCTIONS)

// Opened once (any thread); without it no pattern compiles (each is then an invalid one), which is logged once.
const Pcre2Functions& Pcre2() {
  return qor::LateFunctions<Pcre2Functions>(CORVANE_PCRE2_SONAME, "regular expressions cannot be used");
}

// One match may take this many steps, nest this deep (interpreter) or use this much stack (compiled
// matcher) and heap; beyond that it counts as no match. A line of tens of thousands of characters under a
// repeated group stays within a fraction of a second.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 10'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
constexpr size_t kJitStackStart = size_t{32} * 1024;
constexpr size_t kJitStackMax = size_t{1024} * 1024;

// What ECMAScript allows and PCRE2 does not by default: "\uhhhh", "[]" / "[^]", a reference to a group that
// did not take part matches nothing, "$" only at the very end.
constexpr uint32_t kCompileOptions =
    PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY;

struct CodeFree {
  void operator()(pcre2_code* code) const { Pcre2().pcre2_code_free_32(code); }
};

struct CompiledRegex {
  std::unique_ptr<pcre2_code, CodeFree> code;  // null when the pattern does not compile
  uint32_t group_count = 0;
  mutable std::atomic<bool> limit_logged{false};
};

// Patterns come from scripts and are matched every frame (button filters, touch checks) or every line
// (macros), so each one is compiled once. The cache forgets everything when it grows large, which only
// costs a recompile.
class RegexCache {
 public:
  struct Lookup {
    std::shared_ptr<const CompiledRegex> entry;
    bool compiled_now = false;
  };

  Lookup Get(const tstring& pattern) {
    std::lock_guard lock(_mutex);
    if (auto found = _entries.find(pattern); found != _entries.end()) return {found->second, false};
    if (_entries.size() >= max_entries) _entries.clear();
    auto entry = Compile(pattern);
    _entries.emplace(pattern, entry);
    return {std::move(entry), true};
  }

 private:
  static std::shared_ptr<const CompiledRegex> Compile(const tstring& pattern) {
    auto compiled = std::make_shared<CompiledRegex>();
    if (!Pcre2().loaded) return compiled;
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    compiled->code.reset(Pcre2().pcre2_compile_32(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                                  kCompileOptions, &error, &error_offset, nullptr));
    if (!compiled->code) return compiled;
    // Without the compiled matcher (no executable memory) the interpreter runs the same pattern.
    Pcre2().pcre2_jit_compile_32(compiled->code.get(), PCRE2_JIT_COMPLETE);
    Pcre2().pcre2_pattern_info_32(compiled->code.get(), PCRE2_INFO_CAPTURECOUNT, &compiled->group_count);
    return compiled;
  }

  static constexpr size_t max_entries = 512;
  std::mutex _mutex;
  std::unordered_map<tstring, std::shared_ptr<const CompiledRegex>> _entries;
};

RegexCache& Regexes() {
  static RegexCache cache;
  return cache;
}

// Each thread matches with its own limits, stack and result buffer, made once.
class MatchScratch {
 public:
  MatchScratch()
      : _context(Pcre2().pcre2_match_context_create_32(nullptr)),
        _jit_stack(Pcre2().pcre2_jit_stack_create_32(kJitStackStart, kJitStackMax, nullptr)) {
    Pcre2().pcre2_set_match_limit_32(_context, kMatchLimit);
    Pcre2().pcre2_set_depth_limit_32(_context, kDepthLimit);
    Pcre2().pcre2_set_heap_limit_32(_context, kHeapLimitKiB);
    if (_jit_stack) Pcre2().pcre2_jit_stack_assign_32(_context, nullptr, _jit_stack);
  }
  ~MatchScratch() {
    Pcre2().pcre2_match_data_free_32(_data);
    Pcre2().pcre2_jit_stack_free_32(_jit_stack);
    Pcre2().pcre2_match_context_free_32(_context);
  }
  MatchScratch(const MatchScratch&) = delete;
  MatchScratch& operator=(const MatchScratch&) = delete;

  // > 0: matched; PCRE2_ERROR_NOMATCH: no match; other values: a limit or another failure.
  int Match(const CompiledRegex& regex, const tstring& text, size_t offset, uint32_t options) {
    if (!_data || _pairs <= regex.group_count) {
      Pcre2().pcre2_match_data_free_32(_data);
      _pairs = regex.group_count + 1;
      _data = Pcre2().pcre2_match_data_create_32(_pairs, nullptr);
      if (!_data) return PCRE2_ERROR_NOMEMORY;
    }
    return Pcre2().pcre2_match_32(regex.code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), offset,
                                  options, _data, _context);
  }

  // Start and end of group `index` of the last match; PCRE2_UNSET for a group that took no part.
  std::pair<size_t, size_t> Group(uint32_t index) const {
    const PCRE2_SIZE* ovector = Pcre2().pcre2_get_ovector_pointer_32(_data);
    return {ovector[2 * size_t{index}], ovector[2 * size_t{index} + 1]};
  }

 private:
  pcre2_match_context* _context;
  pcre2_jit_stack* _jit_stack;
  pcre2_match_data* _data = nullptr;
  uint32_t _pairs = 0;
};

MatchScratch& Scratch() {
  thread_local MatchScratch scratch;
  return scratch;
}

void LogInvalidRegex(const tstring& pattern) { LogOrConsole(kLogError, fmt::format(L"invalid regex: '{}'", pattern)); }

void LogInvalidMacro(const tstring& pattern, const tstring& replacement) {
  LogOrConsole(kLogError, fmt::format(L"invalid macro expression. src:{}, dest:{}", pattern, replacement));
}

// A failed match other than "no match" (a limit hit, no memory): no match, said once per pattern.
bool Matched(int result, const CompiledRegex& regex, const tstring& pattern) {
  if (result > 0) return true;
  if (result != PCRE2_ERROR_NOMATCH && !regex.limit_logged.exchange(true)) {
    LogOrConsole(kLogError, fmt::format(L"regex gave up on a text too long or too complex for it, counted as no match: "
                                        L"'{}' (error {})",
                                        pattern, result));
  }
  return false;
}

// Appends the replacement for the last match, ECMAScript style: "$$", "$&", "$`", "$'", "$1" ... "$99"
// (two digits when both are digits; a group that does not exist gives nothing). False as soon as the output
// passes `max_size` characters: "$`" and "$'" copy the text once per match, so the output can grow with the square
// of the text.
bool AppendReplacement(tstring& out, const tstring& replacement, const tstring& text, const MatchScratch& scratch,
                       uint32_t group_count, size_t max_size) {
  const auto append_group = [&](uint32_t index) {
    const auto [begin, end] = scratch.Group(index);
    if (begin != PCRE2_UNSET) out.append(text, begin, end - begin);
  };
  const auto is_digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  for (size_t i = 0; i < replacement.size(); ++i) {
    if (out.size() > max_size) return false;
    const wchar_t c = replacement[i];
    if (c != L'$' || i + 1 == replacement.size()) {
      out.push_back(c);
      continue;
    }
    const wchar_t next = replacement[i + 1];
    if (next == L'$') {
      out.push_back(L'$');
      ++i;
    } else if (next == L'&') {
      append_group(0);
      ++i;
    } else if (next == L'`') {
      out.append(text, 0, scratch.Group(0).first);
      ++i;
    } else if (next == L'\'') {
      out.append(text, scratch.Group(0).second);
      ++i;
    } else if (is_digit(next)) {
      uint32_t index = static_cast<uint32_t>(next - L'0');
      ++i;
      if (i + 1 < replacement.size() && is_digit(replacement[i + 1])) {
        index = index * 10 + static_cast<uint32_t>(replacement[i + 1] - L'0');
        ++i;
      }
      if (index <= group_count) append_group(index);
    } else {
      out.push_back(L'$');
    }
  }
  return out.size() <= max_size;
}

enum class ReplaceOutcome { replaced, no_match, failed, too_long };

// Every match of the compiled pattern replaced, left to right; an empty match is tried again one character
// on, as ECMAScript's replace does. `failed` when a limit was hit on the way: the text is then unchanged.
// `too_long` when the result would pass `max_size` characters: the text is then what was built up to there, cut to
// max_size + 1 characters.
ReplaceOutcome ReplaceEach(tstring& text, const CompiledRegex& regex, const tstring& pattern,
                           const tstring& replacement, size_t max_size) {
  MatchScratch& scratch = Scratch();
  int result = scratch.Match(regex, text, 0, 0);
  if (result == PCRE2_ERROR_NOMATCH) return ReplaceOutcome::no_match;
  if (!Matched(result, regex, pattern)) return ReplaceOutcome::failed;

  tstring out;
  out.reserve(text.size() + replacement.size());
  size_t copied = 0;
  while (result > 0) {
    const auto [begin, end] = scratch.Group(0);
    out.append(text, copied, begin - copied);
    if (!AppendReplacement(out, replacement, text, scratch, regex.group_count, max_size)) {
      out.resize(max_size + 1);
      text = std::move(out);
      return ReplaceOutcome::too_long;
    }
    copied = end;
    if (begin != end) {
      result = scratch.Match(regex, text, end, 0);
    } else {
      if (end == text.size()) break;
      // After an empty match: a non-empty one at the same place, otherwise search on one character later.
      result = scratch.Match(regex, text, end, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
      if (result == PCRE2_ERROR_NOMATCH) {
        out.push_back(text[end]);
        copied = end + 1;
        result = scratch.Match(regex, text, end + 1, 0);
      }
    }
    if (result <= 0 && result != PCRE2_ERROR_NOMATCH && !Matched(result, regex, pattern)) return ReplaceOutcome::failed;
  }
  out.append(text, copied);
  if (out.size() > max_size) out.resize(max_size + 1);
  const bool too_long = out.size() > max_size;
  text = std::move(out);
  return too_long ? ReplaceOutcome::too_long : ReplaceOutcome::replaced;
}

}  // namespace

bool regexMatch(const tstring& text, const tstring& pattern) {
  const RegexCache::Lookup lookup = Regexes().Get(pattern);
  const CompiledRegex& regex = *lookup.entry;
  if (!regex.code) {
    if (lookup.compiled_now) LogInvalidRegex(pattern);
    return false;
  }
  const int result = Scratch().Match(regex, text, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
  return Matched(result, regex, pattern);
}

bool isValidRegex(const tstring& pattern) {
  if (Regexes().Get(pattern).entry->code) return true;
  LogInvalidRegex(pattern);
  return false;
}

bool regexCompiles(const tstring& pattern) { return Regexes().Get(pattern).entry->code != nullptr; }

tstring regexEscape(const tstring& text) {
  static constexpr std::wstring_view kSpecial = L"\\^$.|?*+()[]{}/-";
  tstring escaped;
  escaped.reserve(text.size() * 2);
  for (const wchar_t c : text) {
    if (kSpecial.find(c) != std::wstring_view::npos) escaped.push_back(L'\\');
    escaped.push_back(c);
  }
  return escaped;
}

std::optional<tstring> regexReplace(const tstring& text, const tstring& pattern, const tstring& replacement) {
  const RegexCache::Lookup lookup = Regexes().Get(pattern);
  if (!lookup.entry->code) {
    LogInvalidMacro(pattern, replacement);
    return std::nullopt;
  }
  // A limit hit leaves the text as it was, like no match.
  tstring result = text;
  ReplaceEach(result, *lookup.entry, pattern, replacement, tstring::npos - 1);
  return result;
}

bool regexReplaceInPlace(tstring& text, const tstring& pattern, const tstring& replacement, size_t max_size) {
  const RegexCache::Lookup lookup = Regexes().Get(pattern);
  if (!lookup.entry->code) return false;
  return ReplaceEach(text, *lookup.entry, pattern, replacement, max_size) == ReplaceOutcome::replaced;
}

bool regexReplaceInPlace(tstring& text, const tstring& pattern, const tstring& replacement) {
  return regexReplaceInPlace(text, pattern, replacement, tstring::npos - 1);
}

}  // namespace NHelper
