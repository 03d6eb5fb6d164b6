// LuaState: the Lua state behind the Lua bridge, opened with the sandboxed library set (no files, no programs, no
// native code, text chunks only), with a cap on memory and an instruction budget per run.
// `setmetatable` refuses finalizers, which Lua runs with hooks off. Debian's Lua is built as C: its errors are long jumps. Every entry into Lua here is a protected call, and the
// C functions below keep no C++ object with a destructor in a frame that such a jump could leave.
#include "88.Managers/ExternScriptMgr/LuaState.h"

#include <lua5.3/lua.hpp>

#include <cstdio>
#include <cstdlib>

namespace qor {

namespace {

// Instructions between two calls of the count hook.
constexpr int kHookStep = 1000;

struct Chunk {
  const char* code;
  size_t size;
  const char* name;
};

int RunChunk(lua_State* L) {
  const auto* chunk = static_cast<const Chunk*>(lua_touserdata(L, 1));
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

int OpenSandbox(lua_State* L) {
  static const luaL_Reg libraries[] = {
      {"_G", luaopen_base},          {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
      {LUA_STRLIBNAME, luaopen_string}, {LUA_UTF8LIBNAME, luaopen_utf8},   {LUA_MATHLIBNAME, luaopen_math},
      {LUA_OSLIBNAME, luaopen_os},
  };
  for (const luaL_Reg& library : libraries) {
    luaL_requiref(L, library.name, library.func, 1);
    lua_pop(L, 1);
  }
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
  lua_setglobal(L, name);
  return 0;
}

}  // namespace

LuaState::LuaState(uint64_t instruction_limit, size_t memory_limit)
    : _instruction_limit(instruction_limit), _memory_limit(memory_limit) {
  _L = lua_newstate(&LuaState::Allocate, this);
  if (!_L) return;
  lua_atpanic(_L, &LuaState::PanicHandler);
  OpenLibraries();
}

LuaState::~LuaState() {
  // Closing runs the scripts' finalizers; the count hook still bounds them.
  if (_L) lua_close(_L);
}

void LuaState::OpenLibraries() {
  lua_pushcfunction(_L, OpenSandbox);
  if (lua_pcall(_L, 0, 0, 0) == LUA_OK) return;
  lua_close(_L);
  _L = nullptr;
}

bool LuaState::Register(const char* name, CFunction function) {
  if (!_L) return false;
  lua_pushcfunction(_L, RegisterGlobal);
  lua_pushlightuserdata(_L, const_cast<char*>(name));
  lua_pushlightuserdata(_L, reinterpret_cast<void*>(function));
  if (lua_pcall(_L, 2, 0, 0) == LUA_OK) return true;
  lua_pop(_L, 1);
  return false;
}

LuaState::RunResult LuaState::Run(std::string_view code, const std::string& chunk_name, std::string& error) {
  if (!_L) {
    error = "no Lua state";
    return RunResult::error;
  }
  if (_run_depth == 0) StartBudget();
  Chunk chunk{code.data(), code.size(), chunk_name.c_str()};
  ++_run_depth;
  lua_pushcfunction(_L, RunChunk);
  lua_pushlightuserdata(_L, &chunk);
  const int status = lua_pcall(_L, 1, 0, 0);
  --_run_depth;
  if (status == LUA_OK) return RunResult::ok;

  if (lua_type(_L, -1) == LUA_TSTRING) {
    size_t size = 0;
    const char* text = lua_tolstring(_L, -1, &size);
    error.assign(text, size);
  } else {
    error = std::string("(error object is a ") + luaL_typename(_L, -1) + " value)";
  }
  lua_pop(_L, 1);
  return _ran_too_long ? RunResult::too_long : RunResult::error;
}

size_t LuaState::MemoryUsed() const {
  if (!_L) return 0;
  return static_cast<size_t>(lua_gc(_L, LUA_GCCOUNT, 0)) * 1024 + static_cast<size_t>(lua_gc(_L, LUA_GCCOUNTB, 0));
}

void LuaState::CollectGarbage() {
  if (!_L) return;
  lua_pushcfunction(_L, RunFullCollection);
  if (lua_pcall(_L, 0, 0, 0) != LUA_OK) lua_pop(_L, 1);
}

LuaState& LuaState::Of(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  return *static_cast<LuaState*>(ud);
}

void LuaState::StartBudget() {
  _instructions_left = _instruction_limit;
  _ran_too_long = false;
  lua_sethook(_L, &LuaState::CountHook, LUA_MASKCOUNT, kHookStep);
}

void* LuaState::Allocate(void* ud, void* ptr, size_t old_size, size_t new_size) {
  auto* self = static_cast<LuaState*>(ud);
  const size_t old_bytes = ptr ? old_size : 0;
  if (new_size == 0) {
    std::free(ptr);
    self->_memory_used -= old_bytes;
    return nullptr;
  }
  if (new_size > old_bytes && self->_memory_used - old_bytes + new_size > self->_memory_limit) return nullptr;
  void* block = std::realloc(ptr, new_size);
  if (!block) return nullptr;
  self->_memory_used = self->_memory_used - old_bytes + new_size;
  return block;
}

void LuaState::CountHook(lua_State* L, lua_Debug*) {
  LuaState& self = Of(L);
  const auto step = static_cast<uint64_t>(lua_gethookcount(L));
  if (!self._ran_too_long && self._instructions_left > step) {
    self._instructions_left -= step;
    // A coroutine stopped by an earlier run gets its normal step back.
    if (step == 1) lua_sethook(L, &LuaState::CountHook, LUA_MASKCOUNT, kHookStep);
    return;
  }
  // From now on every instruction fails, so a script cannot catch the stop with pcall and go on.
  self._ran_too_long = true;
  lua_sethook(L, &LuaState::CountHook, LUA_MASKCOUNT, 1);
  lua_sethook(self._L, &LuaState::CountHook, LUA_MASKCOUNT, 1);
  luaL_error(L, "script stopped: it ran more than %d thousand instructions",
             static_cast<int>(self._instruction_limit / 1000));
}

int LuaState::PanicHandler(lua_State* L) {
  const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(error object is not a string)";
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  return 0;
}

}  // namespace qor
