// CExternScriptMgr's state building: a fresh sandboxed Lua state with the engine's functions registered, made
// the current one. A state still running a script stays alive with that run until it returns.
#include <fmt/xchar.h>

#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr_funcs.h"
#include "88.Managers/ExternScriptMgr/LuaState.h"
#include "88.Managers/LogMgr/LogMgr.h"

namespace qor {

CExternScriptMgr::CExternScriptMgr() { Init(); }

CExternScriptMgr::~CExternScriptMgr() = default;

void CExternScriptMgr::Init() {
  auto state = std::make_shared<LuaState>(_instruction_limit, _memory_limit, _time_limit);
  if (!state->Valid()) LogOrConsole(kLogError, L"(CExternScriptMgr::Init) the Lua state could not be created");
  state->SharePrinting(_printing);
  for (const LuaGlobal& global : ExternScriptFunctions()) {
    if (state->Valid() && !state->Register(global.name, global.function)) {
      LogOrConsole(kLogError, fmt::format("(CExternScriptMgr::Init) could not register {}", global.name));
    }
  }
  _state = std::move(state);
}

void CExternScriptMgr::SetLimits(uint64_t instruction_limit, size_t memory_limit,
                                 std::chrono::milliseconds time_limit) {
  _instruction_limit = instruction_limit;
  _memory_limit = memory_limit;
  _time_limit = time_limit;
}

}  // namespace qor
