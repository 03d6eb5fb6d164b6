// The engine functions the Lua bridge registers as Lua globals, in registration order. Used by
// CExternScriptMgr::Init only.
#pragma once

#include <span>

#include "88.Managers/ExternScriptMgr/LuaState.h"

namespace qor {

struct LuaGlobal {
  const char* name;
  LuaState::CFunction function;
};

std::span<const LuaGlobal> ExternScriptFunctions();

}  // namespace qor
