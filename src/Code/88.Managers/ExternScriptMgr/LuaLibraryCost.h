// LuaLibraryCost: the library functions whose work inside one call grows with their input, wrapped so that the
// run's limits cover that work. Used by LuaState when it opens the libraries.
#pragma once

struct lua_State;

namespace qor::LuaLibraryCost {

// Replaces the pattern functions and string.rep of the string table by their bounded forms; run protected, before
// the plain library functions are wrapped (these check the budget themselves).
void BoundStringFunctions(lua_State* L);

}  // namespace qor::LuaLibraryCost
