// LuaState: the engine's one binding layer over the Lua 5.3 C API. Owns a Lua state opened with the sandboxed
// library set, bounds each run's instructions and wall-clock time and the state's memory (its own cap and the game's
// total for script values), and runs text chunks protected. Used by CExternScriptMgr only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "90.Utility/Time/SteadyClock.h"

struct lua_State;
struct lua_Debug;

namespace qor {

class LuaState {
 public:
  // What a run did.
  enum class RunResult { ok, error, too_long };

  using CFunction = int (*)(lua_State*);

  // Opens a state with the sandboxed libraries; Valid() is false when Lua could not even allocate it.
  LuaState(uint64_t instruction_limit, size_t memory_limit, std::chrono::milliseconds time_limit);
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  bool Valid() const { return _lua != nullptr; }
  // Makes the C function a global of that name (stopped, like every library function, once the run is over its
  // time); false when Lua ran out of memory.
  bool Register(const char* name, CFunction function);
  // Loads the UTF-8 text as a text chunk and runs it, protected. On failure `error` holds Lua's message (its first
  // 4 KiB and its length when it is longer).
  // `latest`, when given, ends the run's time earlier than its own limit would: the Lua runs of one frame share
  // one limit.
  RunResult Run(std::string_view code, const std::string& chunk_name, std::string& error,
                std::optional<qor::SteadyTime> latest = std::nullopt);
  // Bytes the state uses, as Lua counts them.
  size_t MemoryUsed() const;
  // The bytes of the first allocation the game's total for script values refused since the last call (the state
  // holds its memory in that total beside its own cap); 0 when none was.
  uint64_t TakeRefusedByTotal() { return std::exchange(_refused_by_total, 0); }
  // A full garbage collection, protected (finalizers may fail or run too long; that is dropped). It reads the whole
  // heap: when it would end past `latest` (the frame's Lua time) it is not made, and false is returned; Lua's own
  // collector goes on as the next runs allocate.
  bool CollectGarbage(std::optional<qor::SteadyTime> latest = std::nullopt);

  // The state of a Lua thread (a coroutine's too); every thread of a state shares its allocator data.
  static LuaState& Of(lua_State* L);
  // A text a C function hands back to Lua: kept here so that no C++ string lives in a frame that Lua's error
  // jump could leave.
  std::string& Scratch() { return _scratch; }
  // What the prints of one frame wrote together, and whether they were cut. The Lua bridge keeps one for the game's
  // frames, which outlives the states a failed run replaces; a state it is not given to keeps its own, per run.
  struct PrintShare {
    size_t bytes = 0;
    bool cut = false;
  };
  void SharePrinting(PrintShare& share) { _printing = &share; }
  // Writes a part of a `print` line to standard output, as much of it as the line's and the frame's share of
  // printing allow; `line` counts the line's bytes so far, written or not.
  void WritePrinted(const char* text, size_t length, size_t& line);
  // Ends a `print` line: says how long a cut line was, and the newline.
  void EndPrintedLine(size_t line);
  // Raises the stop error in L when the run in progress has used up its time or instructions; called on entry to
  // every library and engine function, so that a loop of costly calls ends within one call of its budget.
  void CheckBudget(lua_State* L);
  // Whether the run in progress was stopped (every later instruction fails).
  bool Stopped() const { return _ran_too_long; }
  // Charges work that a library call is about to do, estimated at `nanoseconds`, to the run's time: the count hook
  // cannot stop a C function once it runs, so when the work would end past the run's deadline the run is stopped
  // here, with the limit's line, before the work starts. Work under a millisecond is not held against the clock (the
  // budget check on entry stops a run already past its deadline).
  void ChargeWork(lua_State* L, double nanoseconds);
  // Whether work estimated at `nanoseconds` would end within the run's time.
  bool WorkFits(double nanoseconds) const;
  // The most memory the state may hold: a result larger than that fails for memory before any work is done.
  size_t MemoryLimit() const { return _memory_limit; }

 private:
  static void* Allocate(void* ud, void* ptr, size_t old_size, size_t new_size);
  // Long strings make single instructions costly: arithmetic on a numeral text and a library function's number
  // argument read the whole text (a conversion), inside one instruction the count hook cannot stop. While one lives,
  // the hook fires sooner, and each step is charged its worst case before it runs.
  void NoteLongString(const void* block, size_t bytes);
  void ForgetLongString(const void* block);
  void SetHookStepForLongest();
  // What the instructions of one step of the hook, or a call's string arguments, may take at most in conversions.
  double StepWorstNs() const;
  void ChargeStringArguments(lua_State* L);
  // Counts `used` bytes in the total for script values, in steps; false when the total has no room for them.
  bool ChargeTotal(size_t used);
  // Gives back what is counted beyond `used`, once that is more than two steps.
  void ReleaseTotal(size_t used);
  static void CountHook(lua_State* L, lua_Debug* ar);
  // Writes printed bytes to standard output within the frame's share; past it, says once that the rest is dropped.
  void Print(const char* text, size_t length);
  static int PanicHandler(lua_State* L);
  void OpenLibraries();
  void StartBudget(std::optional<qor::SteadyTime> latest);
  bool PastDeadline() const { return _run_depth > 0 && qor::SteadyNow() > _deadline; }
  // Marks the run stopped (every later instruction fails, so pcall cannot catch the stop) and raises the error;
  // `by_time` tells a stop for time that comes before the deadline (work charged beforehand).
  int Stop(lua_State* L, bool by_time = false);
  void FormatStopMessage(char* buffer, size_t size) const;

  lua_State* _lua = nullptr;
  uint64_t _instruction_limit;
  size_t _memory_limit;
  std::chrono::milliseconds _time_limit;
  qor::SteadyTime _deadline;
  size_t _memory_used = 0;
  // What is counted for the state in the game's total for script values (a little more than it uses).
  DecodeBudget::Charge _total_charge{DecodeBudget::Kind::script_values};
  uint64_t _refused_by_total = 0;
  uint64_t _instructions_left = 0;
  // The state's long strings by their block, and the longest one's bytes; the instructions between two calls of
  // the count hook, fewer while a long string lives.
  std::unordered_map<const void*, size_t> _long_strings;
  size_t _longest_string = 0;
  int _hook_step;
  bool _ran_too_long = false;
  // Why the run was stopped: its instructions (false) or its time (true).
  bool _stopped_by_time = false;
  // Whether the run's time ends with its frame's rather than its own.
  bool _frame_deadline = false;
  // Runs in progress on this state (a Lua function may run Lua again through the engine).
  int _run_depth = 0;
  std::string _scratch;
  PrintShare _own_printing;
  PrintShare* _printing = &_own_printing;
};

}  // namespace qor
