// LuaLibraryCost: the library functions whose work inside one call grows with their input, and what that work costs.
// The count hook fires only between Lua instructions, so such a call cannot be stopped once it runs: before it starts,
// its work is estimated from its arguments and charged to the run's time (LuaState::ChargeWork), and a call that would
// end past the deadline is stopped then, with the limit's line. The rates are what each kind of work took in a Release
// build at the fast end of what inputs give (sorted or shuffled numbers, plain or escaped texts), so that a refused
// call would have taken about as long or longer and an allowed one takes at most about twice its estimate; arguments
// the function refuses before it works, and results larger than the state's memory, cost nothing (the function fails
// at once). The pattern functions are charged their worst case, which their step budget refuses outright beyond a
// bound.
// Not charged: work bounded by the Lua stack (table.unpack, string.byte and char, utf8.char and codepoint: a million
// values, a few milliseconds), string.sub and utf8.offset (a copy or a walk of at most the state's memory, tens of
// milliseconds), tonumber (from 0.07 to 3 ns a byte, as spaces or digits; arithmetic on a numeral text reads it as
// long), and a full collection (about 50 ms for the largest heap). Used by LuaState when it opens the libraries.
#include "88.Managers/ExternScriptMgr/LuaLibraryCost.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <lua5.3/lua.hpp>
#include <string_view>
#include <utility>

#include "88.Managers/ExternScriptMgr/LuaState.h"

namespace qor::LuaLibraryCost {

namespace {

// ---- what the work costs, in nanoseconds ----

// table.sort per n log2 n of its n elements: numbers compared in place, strings (compared by strcoll), elements
// compared by a function or read through metamethods.
constexpr double kSortNumberStep = 15;
constexpr double kSortStringStep = 60;
constexpr double kSortCalledStep = 35;
// A byte two strings have in common, read when they are compared.
constexpr double kComparedByte = 0.1;
// table.concat per element: a string copied, a number made into a new string first (slower as the heap grows).
constexpr double kConcatString = 25;
constexpr double kConcatNumber = 300;
// A byte copied into a result.
constexpr double kCopyByte = 0.1;
// table.insert, table.remove and table.move per element moved.
constexpr double kMoveElement = 10;
// string.rep per repetition and per byte written (its result is fresh memory).
constexpr double kRepetition = 2;
constexpr double kRepeatedByte = 1;
// string.format per byte of the format, per conversion other than %q and %s, per byte of a %s text, and per byte %q
// writes as it is, with a backslash (quote, backslash, newline), or as a decimal escape (control characters).
constexpr double kFormatByte = 0.4;
constexpr double kFormatConversion = 60;
constexpr double kFormatTextByte = 0.6;
constexpr double kQuotedByte = 1.8;
constexpr double kQuotedEscape = 3;
constexpr double kQuotedControl = 40;
// string.upper, lower and reverse per byte; utf8.len per byte; load per byte of its chunk.
constexpr double kCaseByte = 1.5;
constexpr double kUtf8Byte = 1.6;
constexpr double kChunkByte = 2;
// os.date per byte of its format and per conversion; string.pack and packsize, and unpack, per byte of their format.
constexpr double kDateByte = 1.5;
constexpr double kDateConversion = 50;
constexpr double kPackFormatByte = 2.5;
constexpr double kUnpackFormatByte = 4;
// The pattern functions: per start position a search tries, per step of the pattern's worst case, per position of a
// plain search (the first character found at each one), and per escape of a gsub replacement at each possible match.
constexpr double kPatternTry = 8;
constexpr double kPatternStep = 1.2;
constexpr double kPlainTry = 6;
constexpr double kReplacementEscape = 5;

// The most elementary steps a pattern function may take in the worst case for its subject, whatever time is left.
constexpr double kPatternStepBudget = 5e7;
// Scans of a call's arguments (to tell its cost) check the run's time after so many elements or bytes.
constexpr lua_Integer kElementsBetweenChecks = 1 << 16;
constexpr size_t kBytesBetweenChecks = size_t{1} << 20;

// ---- reading arguments as the functions do, without raising their errors ----

// The length of a string argument; 0 for anything else (a number's text is short).
double TextBytes(lua_State* L, int index) {
  return lua_type(L, index) == LUA_TSTRING ? static_cast<double>(lua_rawlen(L, index)) : 0;
}

// An optional integer argument as luaL_optinteger reads it; false when the function would refuse it.
bool OptionalInteger(lua_State* L, int index, lua_Integer fallback, lua_Integer& value) {
  if (lua_isnoneornil(L, index)) {
    value = fallback;
    return true;
  }
  int is_integer = 0;
  value = lua_tointegerx(L, index, &is_integer);
  return is_integer != 0;
}

bool IntegerArgument(lua_State* L, int index, lua_Integer& value) {
  return !lua_isnoneornil(L, index) && OptionalInteger(L, index, 0, value);
}

bool IsPlainTable(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TTABLE) return false;
  if (!lua_getmetatable(L, index)) return true;
  lua_pop(L, 1);
  return false;
}

// ---- the length a table function reads ----

constexpr int kReads = 1;
constexpr int kWrites = 2;
constexpr int kLength = 4;

// Whether the table function takes the argument as its table: a table, or a value whose metatable has the fields
// the function uses (the check the table library makes before anything else).
bool TakenAsTable(lua_State* L, int index, int uses) {
  if (lua_type(L, index) == LUA_TTABLE) return true;
  if (!lua_getmetatable(L, index)) return false;
  bool taken = true;
  for (const auto& [use, field] : {std::pair{kReads, "__index"}, {kWrites, "__newindex"}, {kLength, "__len"}}) {
    if (!taken || (uses & use) == 0) continue;
    lua_pushstring(L, field);
    taken = lua_rawget(L, -2) != LUA_TNIL;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return taken;
}

// The view's __len: the length its object's metamethod gave.
int GivenLength(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  return 1;
}

// The length the table function will read from argument 1, read here once. A table without a __len metamethod has
// its raw length, which nothing can change before the function reads it. A value with one is replaced, in argument
// 1, by an empty view whose __index and __newindex lead to it and whose __len answers what the metamethod answered
// here: a metamethod asked twice could answer a small length for the estimate and a large one for the work. Every
// read and write through the view is the one the function would have made on the value. False when the function
// refuses the argument; the metamethod's errors, and that of a length that is no integer, are the function's own.
bool ReadLengthOnce(lua_State* L, int uses, lua_Integer& length) {
  if (!TakenAsTable(L, 1, uses | kLength)) return false;
  if (luaL_getmetafield(L, 1, "__len") == LUA_TNIL) {
    length = static_cast<lua_Integer>(lua_rawlen(L, 1));
    return true;
  }
  lua_pop(L, 1);
  lua_len(L, 1);
  int is_integer = 0;
  length = lua_tointegerx(L, -1, &is_integer);
  if (!is_integer) luaL_error(L, "object length is not an integer");
  lua_createtable(L, 0, 0);
  lua_createtable(L, 0, 3);
  lua_pushvalue(L, 1);
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, 1);
  lua_setfield(L, -2, "__newindex");
  lua_pushvalue(L, -3);
  lua_pushcclosure(L, GivenLength, 1);
  lua_setfield(L, -2, "__len");
  lua_setmetatable(L, -2);
  lua_replace(L, 1);
  lua_pop(L, 1);
  return true;
}

// ---- scans of a plain table's elements and of texts ----

// How many of elements first..last of the plain table at argument 1 are strings, and their bytes.
std::pair<double, double> TextsAmong(lua_State* L, LuaState& state, lua_Integer first, lua_Integer last) {
  double texts = 0;
  double bytes = 0;
  for (lua_Integer i = first; i <= last; ++i) {
    if ((i - first) % kElementsBetweenChecks == kElementsBetweenChecks - 1) state.CheckBudget(L);
    if (lua_rawgeti(L, 1, i) == LUA_TSTRING) {
      ++texts;
      bytes += static_cast<double>(lua_rawlen(L, -1));
    }
    lua_pop(L, 1);
  }
  return {texts, bytes};
}

// What table.concat does with elements first..last of the plain table at argument 1.
double ConcatenatedElementsCost(lua_State* L, LuaState& state, lua_Integer first, lua_Integer last) {
  double cost = 0;
  for (lua_Integer i = first; i <= last; ++i) {
    if ((i - first) % kElementsBetweenChecks == kElementsBetweenChecks - 1) state.CheckBudget(L);
    if (lua_rawgeti(L, 1, i) == LUA_TSTRING) {
      cost += kConcatString + static_cast<double>(lua_rawlen(L, -1)) * kCopyByte;
    } else {
      cost += kConcatNumber;
    }
    lua_pop(L, 1);
  }
  return cost;
}

// The bytes of the text that %q writes through a decimal escape (control characters) and with a backslash (quote,
// backslash, newline), read a megabyte at a time between checks of the run's time.
std::pair<double, double> QuotedSpecials(lua_State* L, LuaState& state, std::string_view text) {
  double controls = 0;
  double escapes = 0;
  for (size_t start = 0; start < text.size(); start += kBytesBetweenChecks) {
    if (start > 0) state.CheckBudget(L);
    lua_Integer part_controls = 0;
    lua_Integer part_escapes = 0;
    for (const char c : text.substr(start, kBytesBetweenChecks)) {
      const auto byte = static_cast<unsigned char>(c);
      part_controls += static_cast<int>((byte < 0x20 && byte != '\n') || byte == 0x7f);
      part_escapes += static_cast<int>(byte == '"' || byte == '\\' || byte == '\n');
    }
    controls += static_cast<double>(part_controls);
    escapes += static_cast<double>(part_escapes);
  }
  return {controls, escapes};
}

// ---- the table library ----

double SortCost(lua_State* L, LuaState& state) {
  lua_Integer length = 0;
  if (!ReadLengthOnce(L, kReads | kWrites, length) || length < 2 || length >= INT_MAX) return 0;
  const bool compared = !lua_isnoneornil(L, 2);
  if (compared && lua_type(L, 2) != LUA_TFUNCTION) return 0;
  const auto n = static_cast<double>(length);
  const double steps = n * std::log2(n);
  if (!IsPlainTable(L, 1)) return steps * kSortCalledStep;
  const double as_numbers = steps * (compared ? kSortCalledStep : kSortNumberStep);
  if (as_numbers >= 1e6 && !state.WorkFits(as_numbers)) return as_numbers;
  // Strings compare far slower than numbers, and a comparison of two reads what they have in common: each element
  // takes part in about log2 n comparisons (the same long string in every element would otherwise sort for minutes).
  const auto [texts, bytes] = TextsAmong(L, state, 1, length);
  const double strings = texts > 0 && !compared ? steps * (kSortStringStep - kSortNumberStep) : 0;
  return as_numbers + strings + bytes * std::log2(n) * kComparedByte;
}

double ConcatCost(lua_State* L, LuaState& state) {
  lua_Integer length = 0;
  if (!ReadLengthOnce(L, kReads, length)) return 0;
  if (!lua_isnoneornil(L, 2) && !lua_isstring(L, 2)) return 0;
  const double separator = TextBytes(L, 2) * kCopyByte;
  lua_Integer first = 0;
  lua_Integer last = 0;
  if (!OptionalInteger(L, 3, 1, first) || !OptionalInteger(L, 4, length, last) || first > last) return 0;
  const double elements = static_cast<double>(last) - static_cast<double>(first) + 1;
  const double as_texts = elements * (kConcatString + separator);
  // Numbers are made into strings first, several times slower than strings are copied.
  if (!IsPlainTable(L, 1) || as_texts < 1e6 || !state.WorkFits(as_texts)) return as_texts;
  return elements * separator + ConcatenatedElementsCost(L, state, first, last);
}

double InsertCost(lua_State* L, LuaState&) {
  lua_Integer length = 0;
  lua_Integer position = 0;
  if (!ReadLengthOnce(L, kReads | kWrites, length) || lua_gettop(L) != 3 || !IntegerArgument(L, 2, position)) return 0;
  const double first_empty = static_cast<double>(length) + 1;
  if (position < 1 || static_cast<double>(position) > first_empty) return 0;
  return (first_empty - static_cast<double>(position)) * kMoveElement;
}

double RemoveCost(lua_State* L, LuaState&) {
  lua_Integer size = 0;
  lua_Integer position = 0;
  if (!ReadLengthOnce(L, kReads | kWrites, size) || !OptionalInteger(L, 2, size, position)) return 0;
  if (position != size &&
      static_cast<lua_Unsigned>(position) - 1u > static_cast<lua_Unsigned>(size))  // the function's own check
    return 0;
  return std::max(0.0, static_cast<double>(size) - static_cast<double>(position)) * kMoveElement;
}

double MoveCost(lua_State* L, LuaState&) {
  lua_Integer first = 0;
  lua_Integer last = 0;
  lua_Integer target = 0;
  if (!IntegerArgument(L, 2, first) || !IntegerArgument(L, 3, last) || !IntegerArgument(L, 4, target)) return 0;
  const int destination = lua_isnoneornil(L, 5) ? 1 : 5;
  if (!TakenAsTable(L, 1, kReads) || !TakenAsTable(L, destination, kWrites) || last < first) return 0;
  // The function's own checks: too many elements to move, a destination that wraps around.
  if (first <= 0 && last >= LUA_MAXINTEGER + first) return 0;
  const lua_Integer count = last - first + 1;
  if (target > LUA_MAXINTEGER - count + 1) return 0;
  return static_cast<double>(count) * kMoveElement;
}

// ---- the string, utf8 and os libraries ----

// What %q of the argument does: texts byte by byte, control characters through a decimal escape.
double QuotedCost(lua_State* L, LuaState& state, int index) {
  if (lua_type(L, index) != LUA_TSTRING) return kFormatConversion;
  size_t size = 0;
  const char* text = lua_tolstring(L, index, &size);
  const double as_plain = static_cast<double>(size) * kQuotedByte;
  if (as_plain < 1e6 || !state.WorkFits(as_plain)) return as_plain;
  const auto [controls, escapes] = QuotedSpecials(L, state, std::string_view(text, size));
  return as_plain + escapes * (kQuotedEscape - kQuotedByte) + controls * (kQuotedControl - kQuotedByte);
}

// Each conversion of the format takes the next argument; the scan ends where the function would fail.
double FormatCost(lua_State* L, LuaState& state) {
  if (lua_type(L, 1) != LUA_TSTRING) return 0;
  size_t size = 0;
  const char* format = lua_tolstring(L, 1, &size);
  double cost = static_cast<double>(size) * kFormatByte;
  // A format too long to read in time is not read here either.
  state.ChargeWork(L, cost);
  constexpr std::string_view kFlagsWidthPrecision = "-+ #0123456789.";
  const char* const end = format + size;
  const int last_argument = lua_gettop(L);
  int argument = 1;
  lua_Integer conversions = 0;
  for (const char* p = format; (p = static_cast<const char*>(std::memchr(p, '%', end - p))) != nullptr;) {
    if (++p < end && *p == '%') {
      ++p;
      continue;
    }
    while (p < end && kFlagsWidthPrecision.find(*p) != std::string_view::npos) ++p;
    if (p == end || ++argument > last_argument) break;
    if (++conversions % kElementsBetweenChecks == 0) state.CheckBudget(L);
    switch (*p++) {
      case 'q':
        cost += QuotedCost(L, state, argument);
        break;
      case 's':
        cost += TextBytes(L, argument) * kFormatTextByte;
        break;
      default:
        cost += kFormatConversion;
    }
  }
  return cost;
}

// string.upper, lower and reverse: a result of the text's size.
double CaseCost(lua_State* L, LuaState& state) {
  const double bytes = TextBytes(L, 1);
  return bytes > static_cast<double>(state.MemoryLimit()) ? 0 : bytes * kCaseByte;
}

// string.pack: the format item by item, and the texts it copies.
double PackCost(lua_State* L, LuaState&) {
  double cost = TextBytes(L, 1) * kPackFormatByte;
  for (int i = 2; i <= lua_gettop(L); ++i) cost += TextBytes(L, i) * kCopyByte;
  return cost;
}

// string.packsize: the format item by item.
double PackFormatCost(lua_State* L, LuaState&) { return TextBytes(L, 1) * kPackFormatByte; }

// string.unpack: the format item by item, each item read from the data.
double UnpackCost(lua_State* L, LuaState&) { return TextBytes(L, 1) * kUnpackFormatByte; }

// A position as utf8.len reads it: negative ones count from the end.
lua_Integer RelativePosition(lua_Integer position, size_t size) {
  if (position >= 0) return position;
  if (0u - static_cast<size_t>(position) > size) return 0;
  return static_cast<lua_Integer>(size) + position + 1;
}

double Utf8LengthCost(lua_State* L, LuaState&) {
  if (lua_type(L, 1) != LUA_TSTRING) return 0;
  const size_t size = lua_rawlen(L, 1);
  lua_Integer first = 0;
  lua_Integer last = 0;
  if (!OptionalInteger(L, 2, 1, first) || !OptionalInteger(L, 3, -1, last)) return 0;
  first = RelativePosition(first, size);
  last = RelativePosition(last, size);
  if (first > last) return 0;
  return (static_cast<double>(last) - static_cast<double>(first) + 1) * kUtf8Byte;
}

double DateCost(lua_State* L, LuaState& state) {
  if (lua_type(L, 1) != LUA_TSTRING) return 0;
  size_t size = 0;
  const char* format = lua_tolstring(L, 1, &size);
  const double as_bytes = static_cast<double>(size) * kDateByte;
  // Each conversion (a percent sign and its option) calls strftime.
  if (static_cast<double>(size) / 2 * kDateConversion < 1e6 || !state.WorkFits(as_bytes)) return as_bytes;
  const char* const end = format + size;
  lua_Integer conversions = 0;
  for (const char* p = format; (p = static_cast<const char*>(std::memchr(p, '%', end - p))) != nullptr;) {
    if (++conversions % kElementsBetweenChecks == 0) state.CheckBudget(L);
    p = std::min(p + 2, end);
  }
  return as_bytes + static_cast<double>(conversions) * kDateConversion;
}

// ---- the pattern functions ----

// The end of the single-character class that starts at i (as the matcher reads it); the pattern's size when the
// class is not closed (the matcher then reports the malformed pattern itself).
size_t ClassEnd(std::string_view p, size_t i) {
  if (p[i] == '%') return std::min(i + 2, p.size());
  if (p[i] != '[') return i + 1;
  size_t j = i + 1;
  if (j < p.size() && p[j] == '^') ++j;
  do {
    if (j >= p.size()) return p.size();
    if (p[j++] == '%' && j < p.size()) ++j;
  } while (j < p.size() && p[j] != ']');
  return std::min(j + 1, p.size());
}

// Whether nothing but closing captures follows: a repetition there matches at its first try.
bool OnlyCapturesClosedFrom(std::string_view p, size_t i) {
  for (; i < p.size(); ++i) {
    if (p[i] != ')') return false;
  }
  return true;
}

// An upper bound of the steps Lua's backtracking matcher can take for the pattern on a subject of n bytes: every
// repetition that something can still follow may be retried at each position, a balance or back-reference item
// scans the subject, and an unanchored search starts at every position. Each try compares the pattern's items one
// after the other, and a `[...]` class reads its whole set for each character: a long literal part or a long set
// costs its length at every try.
double PatternWorstSteps(std::string_view p, double n, bool may_anchor) {
  size_t i = 0;
  double steps = n + 1;
  double item_cost = 0;
  if (may_anchor && !p.empty() && p[0] == '^') {
    steps = 1;
    i = 1;
  }
  constexpr double kBeyondAnyBudget = 1e30;
  while (i < p.size() && steps < kBeyondAnyBudget) {
    const char c = p[i];
    if (c == '(' || c == ')') {
      ++i;
      continue;
    }
    if (c == '%' && i + 1 < p.size()) {
      const char item = p[i + 1];
      if (item == 'b') {
        steps *= n + 1;
        i += 4;
        continue;
      }
      if (item == 'f') {
        const size_t end = i + 2 < p.size() ? ClassEnd(p, i + 2) : p.size();
        item_cost += static_cast<double>(end - i);
        i = end;
        continue;
      }
      if (item >= '0' && item <= '9') {
        steps *= n + 1;
        i += 2;
        continue;
      }
    }
    const size_t end = ClassEnd(p, i);
    item_cost += static_cast<double>(end - i);
    const char next = end < p.size() ? p[end] : '\0';
    if (next == '*' || next == '+' || next == '-') {
      if (!OnlyCapturesClosedFrom(p, end + 1)) steps *= n + 1;
      i = end + 1;
    } else if (next == '?') {
      steps *= 2;
      i = end + 1;
    } else {
      i = end;
    }
  }
  return steps * std::max(item_cost, 1.0);
}

// Whether the text holds none of the pattern characters (string.find then searches it as plain text).
bool HasNoPatternCharacters(std::string_view p) { return p.find_first_of("^$*+?.([%-") == std::string_view::npos; }

// A call of a pattern function, as its arguments give it.
struct PatternCall {
  double subject = 0;
  // A plain search (string.find of a text without pattern characters, or asked to be plain).
  bool plain = false;
  bool anchored = false;
  // The worst case's steps, as the budget counts them.
  double steps = 0;
};

// Reads the subject and the pattern (raising the function's own argument errors) and raises an error when the call's
// worst case is beyond the step budget; `plain_argument` is the index of find's "plain" flag (0: none).
PatternCall CheckPattern(lua_State* L, const char* function, bool may_anchor, int plain_argument) {
  size_t subject_size = 0;
  size_t pattern_size = 0;
  luaL_checklstring(L, 1, &subject_size);
  const char* pattern = luaL_checklstring(L, 2, &pattern_size);
  const std::string_view p(pattern, pattern_size);
  PatternCall call;
  call.subject = static_cast<double>(subject_size);
  const bool literal = (plain_argument > 0 && lua_toboolean(L, plain_argument)) || HasNoPatternCharacters(p);
  call.plain = plain_argument > 0 && literal;
  call.anchored = may_anchor && !p.empty() && p[0] == '^';
  // A plain search compares the text at each position, a word at a time.
  call.steps =
      literal ? call.subject * static_cast<double>(pattern_size) / 16 : PatternWorstSteps(p, call.subject, may_anchor);
  if (call.steps > kPatternStepBudget) {
    luaL_error(L,
               "%s: the pattern could take too long on a subject of %d bytes (simplify the pattern or shorten "
               "the subject)",
               function, static_cast<int>(subject_size > 0x7fffffff ? 0x7fffffff : subject_size));
  }
  return call;
}

// The worst case of the search in time: the matcher starts at each position (once when anchored) and takes its
// steps; a plain search finds the pattern's first character at each position.
double SearchCost(const PatternCall& call) {
  if (call.plain) return (call.subject + 1) * kPlainTry;
  return (call.anchored ? 1 : call.subject + 1) * kPatternTry + call.steps * kPatternStep;
}

// The escapes of gsub's replacement text (%0 to %9, %%), each written at every match: an escape of an empty capture
// writes nothing, so no allocation of the result ever reads the clock for them.
double ReplacementCost(lua_State* L, LuaState& state, const PatternCall& call) {
  if (lua_type(L, 3) != LUA_TSTRING) return 0;
  lua_Integer most = 0;
  if (!OptionalInteger(L, 4, static_cast<lua_Integer>(call.subject) + 1, most) || most <= 0) return 0;
  const double matches = std::min(static_cast<double>(most), call.anchored ? 1 : call.subject + 1);
  size_t size = 0;
  const char* text = lua_tolstring(L, 3, &size);
  double escapes = 0;
  for (size_t i = 0; i < size; ++i) {
    if (i % kBytesBetweenChecks == kBytesBetweenChecks - 1) state.CheckBudget(L);
    if (text[i] != '%') continue;
    ++escapes;
    ++i;
  }
  return matches * escapes * kReplacementEscape;
}

template <bool may_anchor, int plain_argument, bool replaces>
int PatternFunction(lua_State* L) {
  LuaState& state = LuaState::Of(L);
  state.CheckBudget(L);
  lua_Debug ar;
  const char* name = lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar) && ar.name ? ar.name : "pattern function";
  const PatternCall call = CheckPattern(L, name, may_anchor, plain_argument);
  double cost = SearchCost(call);
  if constexpr (replaces) cost += ReplacementCost(L, state, call);
  state.ChargeWork(L, cost);
  const lua_CFunction function = lua_tocfunction(L, lua_upvalueindex(1));
  return function(L);
}

// string.rep: an empty result is made without looping over the count (a count of 2^62 would never end).
int RepBounded(lua_State* L) {
  LuaState& state = LuaState::Of(L);
  state.CheckBudget(L);
  size_t size = 0;
  size_t separator_size = 0;
  luaL_checklstring(L, 1, &size);
  const lua_Integer count = luaL_checkinteger(L, 2);
  luaL_optlstring(L, 3, "", &separator_size);
  if (count <= 0 || (size == 0 && separator_size == 0)) {
    lua_pushliteral(L, "");
    return 1;
  }
  // A result larger than the state may hold fails for memory before any work (one larger than the function makes
  // fails at once too).
  const auto repetitions = static_cast<double>(count);
  const double bytes =
      repetitions * static_cast<double>(size) + (repetitions - 1) * static_cast<double>(separator_size);
  if (bytes <= static_cast<double>(state.MemoryLimit()))
    state.ChargeWork(L, repetitions * kRepetition + bytes * kRepeatedByte);
  const lua_CFunction function = lua_tocfunction(L, lua_upvalueindex(1));
  return function(L);
}

// ---- the charged functions ----

using Cost = double (*)(lua_State* L, LuaState& state);

int Charged(lua_State* L);

struct CostlyFunction {
  const char* library;
  const char* name;
  // Charged, which charges `cost`; or a wrapper that charges the work itself.
  lua_CFunction wrapper;
  Cost cost;
};

constexpr CostlyFunction kCostlyFunctions[] = {
    {LUA_TABLIBNAME, "sort", Charged, SortCost},                            // n log2 n comparisons
    {LUA_TABLIBNAME, "concat", Charged, ConcatCost},                        // each element, made a text if a number
    {LUA_TABLIBNAME, "insert", Charged, InsertCost},                        // the elements after the position
    {LUA_TABLIBNAME, "remove", Charged, RemoveCost},                        // the elements after the position
    {LUA_TABLIBNAME, "move", Charged, MoveCost},                            // each element moved
    {LUA_STRLIBNAME, "format", Charged, FormatCost},                        // the format and each conversion
    {LUA_STRLIBNAME, "upper", Charged, CaseCost},                           // each byte
    {LUA_STRLIBNAME, "lower", Charged, CaseCost},                           // each byte
    {LUA_STRLIBNAME, "reverse", Charged, CaseCost},                         // each byte
    {LUA_STRLIBNAME, "pack", Charged, PackCost},                            // the format and the texts packed
    {LUA_STRLIBNAME, "packsize", Charged, PackFormatCost},                  // the format
    {LUA_STRLIBNAME, "unpack", Charged, UnpackCost},                        // the format
    {LUA_STRLIBNAME, "find", PatternFunction<true, 4, false>, nullptr},     // the pattern's worst case
    {LUA_STRLIBNAME, "match", PatternFunction<true, 0, false>, nullptr},    // the pattern's worst case
    {LUA_STRLIBNAME, "gmatch", PatternFunction<false, 0, false>, nullptr},  // the pattern's worst case
    {LUA_STRLIBNAME, "gsub", PatternFunction<true, 0, true>, nullptr},      // the worst case and the replacement
    {LUA_STRLIBNAME, "rep", RepBounded, nullptr},                           // each repetition and byte
    {LUA_UTF8LIBNAME, "len", Charged, Utf8LengthCost},                      // each byte of the range
    {LUA_OSLIBNAME, "date", Charged, DateCost},                             // the format and each conversion
};

// A library function charged its cost, then called in the frame of this wrapper: its arguments are where it
// expects them (argument 1 may be the view of ReadLengthOnce), and errors name it as before.
int Charged(lua_State* L) {
  LuaState& state = LuaState::Of(L);
  state.CheckBudget(L);
  const CostlyFunction& function = kCostlyFunctions[lua_tointeger(L, lua_upvalueindex(2))];
  state.ChargeWork(L, function.cost(L, state));
  return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

}  // namespace

void ChargeCostlyFunctions(lua_State* L) {
  for (size_t row = 0; row < std::size(kCostlyFunctions); ++row) {
    const CostlyFunction& function = kCostlyFunctions[row];
    lua_getglobal(L, function.library);
    lua_getfield(L, -1, function.name);
    // The library's function is the wrapper's first upvalue, and its row the second.
    lua_pushinteger(L, static_cast<lua_Integer>(row));
    lua_pushcclosure(L, function.wrapper, 2);
    lua_setfield(L, -2, function.name);
    lua_pop(L, 1);
  }
}

double ChunkCost(size_t bytes) { return static_cast<double>(bytes) * kChunkByte; }

}  // namespace qor::LuaLibraryCost
