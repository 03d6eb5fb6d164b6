// LuaLibraryCost: the string functions whose work inside one call is unbounded (pattern matching, repetition),
// wrapped so that they refuse what they could not finish in time. The count hook fires only between Lua
// instructions and cannot stop them once they run. Used by LuaState when it opens the libraries.
#include "88.Managers/ExternScriptMgr/LuaLibraryCost.h"

#include <algorithm>
#include <lua5.3/lua.hpp>
#include <string_view>

#include "88.Managers/ExternScriptMgr/LuaState.h"

namespace qor::LuaLibraryCost {

namespace {

// The most elementary steps a pattern function may take in the worst case for its subject; about a tenth of a
// second of matching.
constexpr double kPatternStepBudget = 5e7;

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

// Raises an error when the call's worst case is beyond the budget; `plain_argument` is the index of find's "plain"
// flag (0: none).
void CheckPatternCost(lua_State* L, const char* function, bool may_anchor, int plain_argument) {
  size_t subject_size = 0;
  size_t pattern_size = 0;
  luaL_checklstring(L, 1, &subject_size);
  const char* pattern = luaL_checklstring(L, 2, &pattern_size);
  const std::string_view p(pattern, pattern_size);
  const auto n = static_cast<double>(subject_size);
  const bool plain = (plain_argument > 0 && lua_toboolean(L, plain_argument)) || HasNoPatternCharacters(p);
  // A plain search compares the text at each position, a word at a time.
  const double steps = plain ? n * static_cast<double>(pattern_size) / 16 : PatternWorstSteps(p, n, may_anchor);
  if (steps > kPatternStepBudget) {
    luaL_error(L,
               "%s: the pattern could take too long on a subject of %d bytes (simplify the pattern or shorten "
               "the subject)",
               function, static_cast<int>(subject_size > 0x7fffffff ? 0x7fffffff : subject_size));
  }
}

template <bool may_anchor, int plain_argument>
int PatternFunction(lua_State* L) {
  LuaState::Of(L).CheckBudget(L);
  lua_Debug ar;
  const char* name = lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar) && ar.name ? ar.name : "pattern function";
  CheckPatternCost(L, name, may_anchor, plain_argument);
  const lua_CFunction function = lua_tocfunction(L, lua_upvalueindex(1));
  return function(L);
}

// string.rep: an empty result is made without looping over the count (a count of 2^62 would never end).
int RepBounded(lua_State* L) {
  LuaState::Of(L).CheckBudget(L);
  size_t size = 0;
  size_t separator_size = 0;
  luaL_checklstring(L, 1, &size);
  const lua_Integer count = luaL_checkinteger(L, 2);
  luaL_optlstring(L, 3, "", &separator_size);
  if (count <= 0 || (size == 0 && separator_size == 0)) {
    lua_pushliteral(L, "");
    return 1;
  }
  const lua_CFunction function = lua_tocfunction(L, lua_upvalueindex(1));
  return function(L);
}

void ReplaceStringFunction(lua_State* L, const char* name, lua_CFunction replacement) {
  lua_getglobal(L, LUA_STRLIBNAME);
  lua_getfield(L, -1, name);
  lua_pushcclosure(L, replacement, 1);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

}  // namespace

void BoundStringFunctions(lua_State* L) {
  ReplaceStringFunction(L, "find", PatternFunction<true, 4>);
  ReplaceStringFunction(L, "match", PatternFunction<true, 0>);
  ReplaceStringFunction(L, "gmatch", PatternFunction<false, 0>);
  ReplaceStringFunction(L, "gsub", PatternFunction<true, 0>);
  ReplaceStringFunction(L, "rep", RepBounded);
}

}  // namespace qor::LuaLibraryCost
