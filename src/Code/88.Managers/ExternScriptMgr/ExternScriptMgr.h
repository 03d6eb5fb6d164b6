// CExternScriptMgr: the Lua bridge. Owns the one Lua state, runs Lua source and the Lua files of "Scripts/",
// and gives Lua nine functions that reach back into the engine. Created last among the managers by
// CoreMgr::InitManagers; the `script` family of commands and the `lua` command hand their Lua runs to it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "88.Managers/ExternScriptMgr/LuaState.h"
#include "90.Utility/Singleton/Singleton.h"
#include "90.Utility/Time/SteadyClock.h"
#include "Common.h"

namespace qor {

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

  // A new frame begins: the Lua runs of a frame share one time limit from the first run's start, so that a chain
  // of runs on one line (or from timers, checkers and keys in one frame) holds the frame no longer than one run
  // may. Until the frame loop first calls it (checks without frames), each run has the limit to itself.
  void StartFrame();

  // Limits for the states built from now on (checks use small ones).
  void SetLimits(uint64_t instruction_limit, size_t memory_limit,
                 std::chrono::milliseconds time_limit = kDefaultTimeLimit);

 private:
  std::shared_ptr<LuaState> _state;
  uint64_t _instruction_limit = kDefaultInstructionLimit;
  size_t _memory_limit = kDefaultMemoryLimit;
  std::chrono::milliseconds _time_limit = kDefaultTimeLimit;
  // When the current frame's Lua time ends; none before its first run (or before frames are counted at all).
  bool _frames_started = false;
  std::optional<qor::SteadyTime> _frame_deadline;
  // What the frame's prints wrote, in every state the frame's runs use.
  LuaState::PrintShare _printing;
};

}  // namespace qor
