// LuaLibraryCost: the library functions whose work inside one call grows with their input, wrapped so that they
// charge that work to the run's time before they start. Used by LuaState when it opens the libraries.
#pragma once

#include <cstddef>

struct lua_State;

namespace qor::LuaLibraryCost {

// Replaces those functions of the opened libraries by their charged forms (the pattern functions also refuse a worst
// case beyond their step budget, and string.rep makes an empty result at once); run protected, before the plain
// library functions are wrapped (these check the budget themselves).
void ChargeCostlyFunctions(lua_State* L);
// What reading a text chunk of that size costs, in nanoseconds.
double ChunkCost(size_t bytes);

}  // namespace qor::LuaLibraryCost
