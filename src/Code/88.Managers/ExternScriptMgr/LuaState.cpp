// LuaState: the Lua state behind the Lua bridge, opened with the sandboxed library set (no files, no programs, no
// native code, text chunks only), with a cap on memory and, per run, an instruction budget and a wall-clock deadline
// (no later than the one the runs of its frame share).
// The count hook only fires between instructions, so every library function checks the budget on entry, large
// allocations check the deadline, and the library functions whose work inside one call grows with their input charge
// that work to the run's time before they start (LuaLibraryCost), as does the reading of a chunk. `setmetatable`
// refuses finalizers, which Lua runs with hooks off, and `xpcall` skips its message handler for the stop, which is
// raised with hooks off. Of an error message only the beginning is kept. Debian's Lua is built as C: its errors are
// long jumps. Every entry into Lua here is a protected call, and the C functions below keep no C++ object with a
// destructor in a frame that such a jump could leave.
#include "88.Managers/ExternScriptMgr/LuaState.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lua5.3/lua.hpp>
#include <new>
#include <string_view>

#include "88.Managers/ExternScriptMgr/LuaLibraryCost.h"
#include "90.Utility/Time/SteadyClock.h"

namespace qor {

namespace {

// Instructions between two calls of the count hook (each call also reads the clock).
constexpr int kHookStep = 100;
// Work a library call is about to do that is charged to the run's time only from this estimate on (below it the
// budget check on entry is enough).
constexpr double kUnchargedWorkNs = 1e6;
// The state's memory is counted in the total for script values in steps of this size, not at every allocation.
constexpr uint64_t kTotalChargeStep = uint64_t{64} << 10;
// What a full collection takes per byte of the heap, at most (a heap of small tables; strings cost far less).
constexpr double kCollectedByteNs = 0.25;
// Strings from this size on are kept track of: converting one to a number reads all of it within one instruction
// (arithmetic on a numeral text, a number argument of a library function), at about half a nanosecond a byte; the
// charge counts one nanosecond, so that a loaded machine stays within it.
constexpr size_t kLongStringBytes = size_t{64} << 10;
constexpr double kConvertedByteNs = 1.0;
// The most the instructions between two calls of the count hook may take in conversions of long strings: the step
// shrinks, down to one instruction, as the longest string grows.
constexpr double kLongestStepNs = 20e6;
// Allocations from this size on read the clock: a single C call that builds large texts ends at its deadline.
constexpr size_t kTimedAllocationSize = 4096;
// What is kept of an error message (a script can raise one of hundreds of megabytes); the rest is counted.
constexpr size_t kKeptErrorMessageBytes = 4096;
// What one `print` writes of its line, and what the prints of one frame write together: standard output may be a
// file or a terminal, and a script's texts can be hundreds of megabytes.
constexpr size_t kPrintedLineBytes = 4096;
constexpr size_t kPrintedFrameBytes = size_t{256} << 10;

// The length of the first `limit` bytes of the text, or fewer, so that no UTF-8 sequence is cut.
size_t WholeSequences(const char* text, size_t length, size_t limit) {
  if (length <= limit) return length;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

// The message, or its beginning (cut between two UTF-8 sequences) and how long it was.
void KeepErrorMessage(std::string_view message, std::string& kept) {
  if (message.size() <= kKeptErrorMessageBytes) {
    kept.assign(message);
    return;
  }
  size_t end = kKeptErrorMessageBytes;
  while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
  char count[64];
  std::snprintf(count, sizeof count, "... (the message has %zu bytes)", message.size());
  kept.assign(message.substr(0, end));
  kept += count;
}

struct Chunk {
  const char* code;
  size_t size;
  const char* name;
};

int RunChunk(lua_State* L) {
  const auto* chunk = static_cast<const Chunk*>(lua_touserdata(L, 1));
  // Reading the chunk is work the count hook does not see either.
  LuaState::Of(L).ChargeWork(L, LuaLibraryCost::ChunkCost(chunk->size));
  if (luaL_loadbufferx(L, chunk->code, chunk->size, chunk->name, "t") != LUA_OK) return lua_error(L);
  lua_call(L, 0, 0);
  return 0;
}

int RunFullCollection(lua_State* L) {
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}

// `load` with its mode always "t": binary chunks are unchecked bytecode that can break the VM.
int LoadTextOnly(lua_State* L) {
  LuaState& state = LuaState::Of(L);
  state.CheckBudget(L);
  if (lua_type(L, 1) == LUA_TSTRING) state.ChargeWork(L, LuaLibraryCost::ChunkCost(lua_rawlen(L, 1)));
  // An absent environment argument must stay absent: load would otherwise take nil as the environment.
  if (lua_gettop(L) < 4) lua_settop(L, 3);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// `setmetatable` without finalizers: Lua runs `__gc` functions with every hook switched off, so a finalizer that
// never returns could not be stopped and would hang the engine.
int SetMetatableWithoutFinalizer(lua_State* L) {
  if (lua_type(L, 2) == LUA_TTABLE) {
    lua_pushliteral(L, "__gc");
    const bool has_finalizer = lua_rawget(L, 2) != LUA_TNIL;
    lua_pop(L, 1);
    if (has_finalizer) return luaL_error(L, "setmetatable: finalizers (__gc) are not supported");
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// A message handler runs inside the error it handles. The stop of a run is raised from the count hook, where Lua has
// switched every hook off until the error is caught: a handler called for it could loop or allocate without end. So
// once the run is stopped, the script's handler is skipped and the error goes on as it is.
int GuardedMessageHandler(lua_State* L) {
  if (LuaState::Of(L).Stopped()) return 1;
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

// `xpcall` with the script's message handler behind that guard. The library function runs in this frame, so a body
// that yields keeps working.
int XpcallWithGuardedHandler(lua_State* L) {
  LuaState::Of(L).CheckBudget(L);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_pushvalue(L, 2);
  lua_pushcclosure(L, GuardedMessageHandler, 1);
  lua_replace(L, 2);
  const lua_CFunction function = lua_tocfunction(L, lua_upvalueindex(1));
  return function(L);
}

// Of `os`, only the clock and the calendar.
void KeepOsClockAndCalendar(lua_State* L) {
  static const char* const kept[] = {"time", "clock", "date", "difftime"};
  lua_getglobal(L, "os");
  lua_createtable(L, 0, 4);
  for (const char* name : kept) {
    lua_getfield(L, -2, name);
    lua_setfield(L, -2, name);
  }
  lua_setglobal(L, "os");
  lua_pop(L, 1);
}

// ---- budget checks on library functions ----

// A library function without upvalues, called in the frame of its wrapper after the budget check: its arguments are
// where it expects them, and errors name it as before.
int BudgetChecked(lua_State* L) {
  LuaState::Of(L).CheckBudget(L);
  const lua_CFunction function = lua_tocfunction(L, lua_upvalueindex(1));
  return function(L);
}

// Replaces every C function without upvalues in the table on top of the stack by its budget-checked wrapper.
void WrapFunctionsOfTable(lua_State* L) {
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    bool plain_c_function = false;
    if (lua_tocfunction(L, -1) != nullptr) {
      plain_c_function = lua_getupvalue(L, -1, 1) == nullptr;
      if (!plain_c_function) lua_pop(L, 1);
    }
    if (plain_c_function && lua_type(L, -2) == LUA_TSTRING) {
      lua_pushcclosure(L, BudgetChecked, 1);
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, -4);
    } else {
      lua_pop(L, 1);
    }
  }
}

// Lua's `print` (each value through the global `tostring`, tabs between them, a newline after), with the line and
// the frame's printing held to their share.
int BoundedPrint(lua_State* L) {
  LuaState& state = LuaState::Of(L);
  const int count = lua_gettop(L);
  lua_getglobal(L, "tostring");
  size_t line = 0;
  for (int i = 1; i <= count; ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    if (!text) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) state.WritePrinted("\t", 1, line);
    state.WritePrinted(text, length, line);
    lua_pop(L, 1);
  }
  state.EndPrintedLine(line);
  return 0;
}

void WrapLibraryFunctions(lua_State* L) {
  static const char* const tables[] = {LUA_COLIBNAME,   LUA_TABLIBNAME,  LUA_STRLIBNAME,
                                       LUA_UTF8LIBNAME, LUA_MATHLIBNAME, LUA_OSLIBNAME};
  lua_pushglobaltable(L);
  WrapFunctionsOfTable(L);
  lua_pop(L, 1);
  for (const char* name : tables) {
    lua_getglobal(L, name);
    WrapFunctionsOfTable(L);
    lua_pop(L, 1);
  }
}

int OpenSandbox(lua_State* L) {
  static const luaL_Reg libraries[] = {
      {"_G", luaopen_base},
      {LUA_COLIBNAME, luaopen_coroutine},
      {LUA_TABLIBNAME, luaopen_table},
      {LUA_STRLIBNAME, luaopen_string},
      {LUA_UTF8LIBNAME, luaopen_utf8},
      {LUA_MATHLIBNAME, luaopen_math},
      {LUA_OSLIBNAME, luaopen_os},
  };
  for (const luaL_Reg& library : libraries) {
    luaL_requiref(L, library.name, library.func, 1);
    lua_pop(L, 1);
  }
  lua_pushcfunction(L, BoundedPrint);
  lua_setglobal(L, "print");
  // The costly library functions first: the closures made below check the budget themselves.
  LuaLibraryCost::ChargeCostlyFunctions(L);
  lua_getglobal(L, "xpcall");
  lua_pushcclosure(L, XpcallWithGuardedHandler, 1);
  lua_setglobal(L, "xpcall");
  WrapLibraryFunctions(L);
  lua_pushnil(L);
  lua_setglobal(L, "dofile");
  lua_pushnil(L);
  lua_setglobal(L, "loadfile");
  lua_getglobal(L, "load");
  lua_pushcclosure(L, LoadTextOnly, 1);
  lua_setglobal(L, "load");
  lua_getglobal(L, "setmetatable");
  lua_pushcclosure(L, SetMetatableWithoutFinalizer, 1);
  lua_setglobal(L, "setmetatable");
  KeepOsClockAndCalendar(L);
  return 0;
}

int RegisterGlobal(lua_State* L) {
  const auto* name = static_cast<const char*>(lua_touserdata(L, 1));
  lua_pushcfunction(L, reinterpret_cast<lua_CFunction>(lua_touserdata(L, 2)));
  lua_pushcclosure(L, BudgetChecked, 1);
  lua_setglobal(L, name);
  return 0;
}

}  // namespace

LuaState::LuaState(uint64_t instruction_limit, size_t memory_limit, std::chrono::milliseconds time_limit)
    : _instruction_limit(instruction_limit),
      _memory_limit(memory_limit),
      _time_limit(time_limit),
      _hook_step(kHookStep) {
  _lua = lua_newstate(&LuaState::Allocate, this);
  if (!_lua) return;
  lua_atpanic(_lua, &LuaState::PanicHandler);
  OpenLibraries();
}

LuaState::~LuaState() {
  // Scripts cannot make finalizers (see setmetatable above), so closing runs none of theirs.
  if (_lua) lua_close(_lua);
}

void LuaState::OpenLibraries() {
  lua_pushcfunction(_lua, OpenSandbox);
  if (lua_pcall(_lua, 0, 0, 0) == LUA_OK) return;
  lua_close(_lua);
  _lua = nullptr;
}

bool LuaState::Register(const char* name, CFunction function) {
  if (!_lua) return false;
  lua_pushcfunction(_lua, RegisterGlobal);
  lua_pushlightuserdata(_lua, const_cast<char*>(name));
  lua_pushlightuserdata(_lua, reinterpret_cast<void*>(function));
  if (lua_pcall(_lua, 2, 0, 0) == LUA_OK) return true;
  lua_pop(_lua, 1);
  return false;
}

LuaState::RunResult LuaState::Run(std::string_view code, const std::string& chunk_name, std::string& error,
                                  std::optional<qor::SteadyTime> latest) {
  if (!_lua) {
    error = "no Lua state";
    return RunResult::error;
  }
  if (_run_depth == 0) StartBudget(latest);
  Chunk chunk{code.data(), code.size(), chunk_name.c_str()};
  ++_run_depth;
  lua_pushcfunction(_lua, RunChunk);
  lua_pushlightuserdata(_lua, &chunk);
  const int status = lua_pcall(_lua, 1, 0, 0);
  --_run_depth;
  if (status == LUA_OK) return RunResult::ok;

  if (lua_type(_lua, -1) == LUA_TSTRING) {
    size_t size = 0;
    const char* text = lua_tolstring(_lua, -1, &size);
    KeepErrorMessage(std::string_view(text, size), error);
  } else {
    error = std::string("(error object is a ") + luaL_typename(_lua, -1) + " value)";
  }
  lua_pop(_lua, 1);
  if (!_ran_too_long) return RunResult::error;
  // A stop that surfaced as another error (the refused allocation's "not enough memory") still says why.
  char message[128];
  FormatStopMessage(message, sizeof message);
  if (error.find(message) == std::string::npos) error = std::string(message) + " (" + error + ")";
  return RunResult::too_long;
}

size_t LuaState::MemoryUsed() const {
  if (!_lua) return 0;
  return static_cast<size_t>(lua_gc(_lua, LUA_GCCOUNT, 0)) * 1024 + static_cast<size_t>(lua_gc(_lua, LUA_GCCOUNTB, 0));
}

bool LuaState::CollectGarbage(std::optional<qor::SteadyTime> latest) {
  if (!_lua) return false;
  const auto estimate =
      std::chrono::nanoseconds(static_cast<int64_t>(static_cast<double>(MemoryUsed()) * kCollectedByteNs));
  if (latest && qor::SteadyNow() + estimate > *latest) return false;
  lua_pushcfunction(_lua, RunFullCollection);
  if (lua_pcall(_lua, 0, 0, 0) != LUA_OK) lua_pop(_lua, 1);
  return true;
}

LuaState& LuaState::Of(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  return *static_cast<LuaState*>(ud);
}

void LuaState::WritePrinted(const char* text, size_t length, size_t& line) {
  const size_t kept_before = std::min(line, kPrintedLineBytes);
  line += length;
  if (kept_before < kPrintedLineBytes) Print(text, WholeSequences(text, length, kPrintedLineBytes - kept_before));
}

void LuaState::EndPrintedLine(size_t line) {
  char end[64];
  const int length = line > kPrintedLineBytes ? std::snprintf(end, sizeof end, "... (the line has %zu bytes)\n", line)
                                              : std::snprintf(end, sizeof end, "\n");
  Print(end, static_cast<size_t>(length));
  std::fflush(stdout);
}

void LuaState::Print(const char* text, size_t length) {
  if (_printing->cut) return;
  if (_printing->bytes + length > kPrintedFrameBytes) {
    _printing->cut = true;
    std::fprintf(stdout,
                 "\n(Lua print: the rest of this frame's output is dropped: a frame prints at most %zu bytes)\n",
                 kPrintedFrameBytes);
    std::fflush(stdout);
    return;
  }
  std::fwrite(text, 1, length, stdout);
  _printing->bytes += length;
}

void LuaState::StartBudget(std::optional<qor::SteadyTime> latest) {
  if (_printing == &_own_printing) _own_printing = {};
  _instructions_left = _instruction_limit;
  _ran_too_long = false;
  _stopped_by_time = false;
  _deadline = qor::SteadyNow() + _time_limit;
  _frame_deadline = latest && *latest < _deadline;
  if (_frame_deadline) _deadline = *latest;
  lua_sethook(_lua, &LuaState::CountHook, LUA_MASKCOUNT, _hook_step);
}

void* LuaState::Allocate(void* ud, void* ptr, size_t old_size, size_t new_size) {
  auto* self = static_cast<LuaState*>(ud);
  const size_t old_bytes = ptr ? old_size : 0;
  if (old_bytes >= kLongStringBytes) self->ForgetLongString(ptr);
  if (new_size == 0) {
    std::free(ptr);
    self->_memory_used -= old_bytes;
    self->ReleaseTotal(self->_memory_used);
    return nullptr;
  }
  const size_t used = self->_memory_used - old_bytes + new_size;
  if (new_size > old_bytes && used > self->_memory_limit) return nullptr;
  // A large block past the deadline is refused: the out-of-memory error ends the C call that asked for it, and the
  // hook, set to fire at the next instruction, keeps the script from going on.
  if (new_size >= kTimedAllocationSize && new_size > old_bytes && !self->_ran_too_long && self->PastDeadline()) {
    self->_ran_too_long = true;
    self->_stopped_by_time = true;
    lua_sethook(self->_lua, &LuaState::CountHook, LUA_MASKCOUNT, 1);
    return nullptr;
  }
  if (new_size > old_bytes && !self->ChargeTotal(used)) return nullptr;
  void* block = std::realloc(ptr, new_size);
  if (!block) return nullptr;
  self->_memory_used = used;
  if (new_size < old_bytes) self->ReleaseTotal(used);
  // A new object says its kind in old_size; strings are never grown in place.
  if (!ptr && old_size == LUA_TSTRING && new_size >= kLongStringBytes) self->NoteLongString(block, new_size);
  return block;
}

bool LuaState::ChargeTotal(size_t used) {
  if (used <= _total_charge.Held()) return true;
  const uint64_t wanted = (used + kTotalChargeStep - 1) / kTotalChargeStep * kTotalChargeStep;
  if (!DecodeBudget::WouldFit(DecodeBudget::Kind::script_values, wanted, _total_charge.Held())) {
    if (_refused_by_total == 0) _refused_by_total = used - _total_charge.Held();
    return false;
  }
  _total_charge.Set(wanted);
  return true;
}

void LuaState::ReleaseTotal(size_t used) {
  if (used + 2 * kTotalChargeStep > _total_charge.Held()) return;
  _total_charge.Set((used + kTotalChargeStep - 1) / kTotalChargeStep * kTotalChargeStep);
}

void LuaState::CountHook(lua_State* L, lua_Debug*) {
  LuaState& self = Of(L);
  const auto step = static_cast<uint64_t>(lua_gethookcount(L));
  if (!self._ran_too_long && self._instructions_left > step && !self.PastDeadline()) {
    self._instructions_left -= step;
    // A coroutine stopped by an earlier run, or one whose step was set before a long string came, gets the step
    // the state's strings call for.
    if (step != static_cast<uint64_t>(self._hook_step))
      lua_sethook(L, &LuaState::CountHook, LUA_MASKCOUNT, self._hook_step);
    // The next step may convert the longest string in each of its instructions.
    if (self._longest_string > 0) self.ChargeWork(L, self.StepWorstNs());
    return;
  }
  self.Stop(L);
}

void LuaState::CheckBudget(lua_State* L) {
  if (_ran_too_long || PastDeadline()) Stop(L);
  if (_longest_string == 0) return;
  // A thread that runs (or is about to be resumed) on a step set before the long string came gets the shorter one.
  if (lua_gethookcount(L) > _hook_step) lua_sethook(L, &LuaState::CountHook, LUA_MASKCOUNT, _hook_step);
  if (lua_type(L, 1) == LUA_TTHREAD) {
    lua_State* thread = lua_tothread(L, 1);
    if (lua_gethookcount(thread) > _hook_step) lua_sethook(thread, &LuaState::CountHook, LUA_MASKCOUNT, _hook_step);
  }
  ChargeStringArguments(L);
}

void LuaState::ChargeStringArguments(lua_State* L) {
  // Any string argument may be read as a number (luaL_checknumber and its kin convert texts).
  double bytes = 0;
  for (int i = 1, top = lua_gettop(L); i <= top; ++i)
    if (lua_type(L, i) == LUA_TSTRING) bytes += static_cast<double>(lua_rawlen(L, i));
  ChargeWork(L, bytes * kConvertedByteNs);
}

void LuaState::NoteLongString(const void* block, size_t bytes) {
  try {
    _long_strings.emplace(block, bytes);
  } catch (const std::bad_alloc&) {
    // Not kept track of: the step stays as short as if it lived on.
  }
  if (bytes <= _longest_string) return;
  _longest_string = bytes;
  SetHookStepForLongest();
}

void LuaState::ForgetLongString(const void* block) {
  const auto found = _long_strings.find(block);
  if (found == _long_strings.end()) return;
  const size_t bytes = found->second;
  _long_strings.erase(found);
  if (bytes < _longest_string) return;
  _longest_string = 0;
  for (const auto& [other, other_bytes] : _long_strings) _longest_string = std::max(_longest_string, other_bytes);
  SetHookStepForLongest();
}

double LuaState::StepWorstNs() const {
  // An instruction converts at most its two operands.
  return static_cast<double>(_hook_step) * 2.0 * static_cast<double>(_longest_string) * kConvertedByteNs;
}

void LuaState::SetHookStepForLongest() {
  const double instruction_ns = 2.0 * static_cast<double>(_longest_string) * kConvertedByteNs;
  const double steps = instruction_ns > 0 ? kLongestStepNs / instruction_ns : kHookStep;
  const int step = static_cast<int>(std::clamp(steps, 1.0, static_cast<double>(kHookStep)));
  if (step == _hook_step) return;
  _hook_step = step;
  // The running thread takes it at its next hook or library call; the main thread at once.
  if (_lua && _run_depth > 0 && !_ran_too_long) lua_sethook(_lua, &LuaState::CountHook, LUA_MASKCOUNT, step);
}

void LuaState::ChargeWork(lua_State* L, double nanoseconds) {
  if (nanoseconds < kUnchargedWorkNs || WorkFits(nanoseconds)) return;
  Stop(L, true);
}

bool LuaState::WorkFits(double nanoseconds) const {
  if (_run_depth == 0) return true;
  const double left = std::chrono::duration<double, std::nano>(_deadline - qor::SteadyNow()).count();
  return nanoseconds <= left;
}

int LuaState::Stop(lua_State* L, bool by_time) {
  // From now on every instruction fails, so a script cannot catch the stop with pcall and go on.
  if (!_ran_too_long) _stopped_by_time = by_time || PastDeadline();
  _ran_too_long = true;
  lua_sethook(L, &LuaState::CountHook, LUA_MASKCOUNT, 1);
  lua_sethook(_lua, &LuaState::CountHook, LUA_MASKCOUNT, 1);
  char message[128];
  FormatStopMessage(message, sizeof message);
  return luaL_error(L, "%s", message);
}

void LuaState::FormatStopMessage(char* buffer, size_t size) const {
  if (_stopped_by_time && _frame_deadline) {
    std::snprintf(buffer, size, "script stopped: the Lua runs of one frame took longer than %d ms together",
                  static_cast<int>(_time_limit.count()));
  } else if (_stopped_by_time) {
    std::snprintf(buffer, size, "script stopped: it ran longer than %d ms", static_cast<int>(_time_limit.count()));
  } else {
    std::snprintf(buffer, size, "script stopped: it ran more than %d thousand instructions",
                  static_cast<int>(_instruction_limit / 1000));
  }
}

int LuaState::PanicHandler(lua_State* L) {
  const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(error object is not a string)";
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  return 0;
}

}  // namespace qor
