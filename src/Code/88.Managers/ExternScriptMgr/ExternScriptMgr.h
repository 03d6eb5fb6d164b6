// CExternScriptMgr: the Lua bridge. Owns the one Lua state, runs Lua source and the Lua files of "Scripts/",
// and gives Lua nine functions that reach back into the engine. Created last among the managers by
// CoreMgr::InitManagers; the `script` family of commands and the `lua` command hand their Lua runs to it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace qor {

class LuaState;

class CExternScriptMgr : public CoreUtility::Singleton<CExternScriptMgr> {
 public:
  // Instructions and wall-clock time one run may take before it is stopped, and the memory one state may hold.
  static constexpr uint64_t kDefaultInstructionLimit = 100'000'000;
  static constexpr std::chrono::milliseconds kDefaultTimeLimit{500};
  static constexpr size_t kDefaultMemoryLimit = size_t{256} << 20;

  CExternScriptMgr();
  virtual ~CExternScriptMgr();
  CExternScriptMgr(const CExternScriptMgr&) = delete;
  CExternScriptMgr& operator=(const CExternScriptMgr&) = delete;

  // Builds a fresh state (libraries and the engine's functions) and makes it the current one.
  void Init();
  // Runs Lua source in the current state; false when it failed, and the state was then restarted.
  // The name labels the error message; an empty name shows the source itself.
  bool Load(const tstring& source, const tstring& name);
  // Runs a Lua file of "Scripts/"; false when it cannot be read, else the result of Load.
  bool LoadFile(const tstring& name);

  // Limits for the states built from now on (checks use small ones).
  void SetLimits(uint64_t instruction_limit, size_t memory_limit,
                 std::chrono::milliseconds time_limit = kDefaultTimeLimit);

 private:
  std::shared_ptr<LuaState> _state;
  uint64_t _instruction_limit = kDefaultInstructionLimit;
  size_t _memory_limit = kDefaultMemoryLimit;
  std::chrono::milliseconds _time_limit = kDefaultTimeLimit;
};

}  // namespace qor
