// The nine Lua globals that reach back into the engine: run a command line, read and set variables, log, show
// messages, test for a file. Each reads its Lua arguments first (a wrong type raises a Lua argument error there,
// before any C++ object exists), does the engine's work inside a guard that no C++ exception leaves, and hands
// its result to Lua only after that work's objects are gone. Texts from Lua obey the length of a script line: a
// longer one is refused with a log line before it is converted, and the function does nothing.
#include "88.Managers/ExternScriptMgr/ExternScriptMgr_funcs.h"

#include <fmt/format.h>

#include <array>
#include <lua5.3/lua.hpp>
#include <string_view>

#include "00.Core/CoreHelper.h"
#include "87.CmdHandlers/CmdHandlerEntryPoints.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace {

// Runs the engine's part of a Lua function; false when it threw (the exception stops here).
template <class Work>
bool Guarded(Work&& work) noexcept {
  try {
    work();
    return true;
  } catch (...) {
    return false;
  }
}

int EngineFailed(lua_State* L, const char* function) { return luaL_error(L, "%s: the engine failed", function); }

std::string_view LuaStringArg(lua_State* L, int index) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, index, &size);
  return {text, size};
}

// Code points of UTF-8 text: every byte that does not continue a sequence starts one.
size_t CodePointCount(std::string_view text) {
  size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Whether every text fits in a script line; the first that does not is logged.
bool WithinLineLength(const char* function, std::initializer_list<std::string_view> texts) noexcept {
  for (const std::string_view text : texts) {
    // A text has at least as many bytes as characters.
    if (text.size() <= ParseHandler::max_line_length) continue;
    const size_t characters = CodePointCount(text);
    if (characters <= ParseHandler::max_line_length) continue;
    Guarded([&] {
      LogOrConsole(kLogError, fmt::format("{}: text refused: {} characters, more than the {} a line may have", function,
                                          characters, ParseHandler::max_line_length));
    });
    return false;
  }
  return true;
}

// ---- the engine's side ----

void RunCommandLine(std::string_view line) {
  ParseHandler::ParseInfo info{L"lua", NHelper::s2ws(line)};
  if (qor::LineTrackHelper::IsGameplayMode()) {
    ParseHandler::ParseCmdLineFromCallback(std::move(info));
  } else {
    ParseHandler::ParseCmdLine(info);
  }
}

std::string VariableText(std::string_view name) {
  if (!CVarParserMgr::Exists()) return {};
  const std::shared_ptr<Calc::Token> value = CVarParserMgr::GetInstance().getVariableValue(NHelper::s2ws(name), false);
  TECORE_CHECK(value, "val");
  if (!value) return {};
  // Numbers carry no literal text: they read as their value.
  return NHelper::ws2s(value->ToString());
}

using VarHandler = CommandResult (*)(const ::ParseInfo&);

// The variable command "var name = value" run by the handler of its range, as if a script line held it.
void SetVariable(std::string_view name, std::string_view value, VarHandler handler, const wchar_t* parse_line,
                 bool local) {
  ::ParseInfo info;
  info.tokens = {L"var", NHelper::s2ws(name), L"=", NHelper::s2ws(value)};
  info.line = NHelper::joinTokens(info.tokens, 0);
  info.line_non_parsed = info.line;
  if (local && CParserMgr::Exists() && CParserMgr::GetInstance().HasMainParser()) {
    info.source_parser_unique_id = CParserMgr::GetInstance().CurParser().GetData().unique_id;
  }
  // A copy, not a reference: the line set next replaces what GetCurParseLine refers to, and this is put back
  // after (the check sees no write through the reference).
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
  const tstring previous_line = ParseHandler::GetCurParseLine();
  ParseHandler::SetCurParseLine(parse_line);
  handler(info);
  ParseHandler::SetCurParseLine(previous_line);
}

// A system message or error through its command, with the prefix that marks it as Lua's.
void RunSystemCommand(std::shared_ptr<NCommand> CommandList::*member, const wchar_t* word, const wchar_t* prefix,
                      std::string_view message) {
  if (!CCommandMgr::Exists() || !CCommandMgr::GetInstance().HasCommands()) return;
  const std::shared_ptr<NCommand>& command = CCommandMgr::GetInstance().Commands().*member;
  if (!command || !command->GetExecFunc()) return;
  ::ParseInfo info;
  info.tokens = {word, tstring(prefix) + L"\n" + NHelper::s2ws(message)};
  command->GetExecFunc()(info);
}

// An empty file is a file the game has, though no stream is made of it.
bool ProjectFileExists(std::string_view path) {
  if (path.empty() || !CStreamLoadMgr::Exists()) return false;
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  const tstring project_path = NHelper::s2ws(path);
  return streams.get_stream(project_path, StreamLifetime::temporary, CStreamLoadMgr::GetPath::read_data_dir) !=
             nullptr ||
         streams.has_empty_file(project_path);
}

// ---- the Lua functions ----

int qoCmd(lua_State* L) {
  const std::string_view line = LuaStringArg(L, 1);
  if (!WithinLineLength("qoCmd", {line})) return 0;
  if (!Guarded([&] { RunCommandLine(line); })) return EngineFailed(L, "qoCmd");
  return 0;
}

int qoGetVar(lua_State* L) {
  const std::string_view name = LuaStringArg(L, 1);
  std::string& result = LuaState::Of(L).Scratch();
  result.clear();
  if (WithinLineLength("qoGetVar", {name}) && !Guarded([&] { result = VariableText(name); }))
    return EngineFailed(L, "qoGetVar");
  lua_pushlstring(L, result.data(), result.size());
  return 1;
}

template <VarHandler handler>
int SetVarFunction(lua_State* L, const char* function, const wchar_t* parse_line, bool local) {
  const std::string_view name = LuaStringArg(L, 1);
  const std::string_view value = LuaStringArg(L, 2);
  if (!WithinLineLength(function, {name, value})) return 0;
  if (!Guarded([&] { SetVariable(name, value, handler, parse_line, local); })) return EngineFailed(L, function);
  return 0;
}

int qoSetVar(lua_State* L) { return SetVarFunction<&NCommands::Execute_var>(L, "qoSetVar", L"Execute_var", true); }
int qoSetDataVar(lua_State* L) {
  return SetVarFunction<&NCommands::Execute_datavar>(L, "qoSetDataVar", L"Execute_datavar", false);
}
int qoSetGlobalVar(lua_State* L) {
  return SetVarFunction<&NCommands::Execute_globalvar>(L, "qoSetGlobalVar", L"Execute_globalvar", false);
}

int qoLog(lua_State* L) {
  const std::string_view message = LuaStringArg(L, 1);
  if (!WithinLineLength("qoLog", {message})) return 0;
  if (!Guarded([&] { LogOrConsole(kLogInfo, NHelper::s2ws(message)); })) return EngineFailed(L, "qoLog");
  return 0;
}

int qoSystemMessage(lua_State* L) {
  const std::string_view message = LuaStringArg(L, 1);
  if (!WithinLineLength("qoSystemMessage", {message})) return 0;
  if (!Guarded([&] { RunSystemCommand(&CommandList::SystemMessage, L"SystemMessage", L"[Lua message]", message); })) {
    return EngineFailed(L, "qoSystemMessage");
  }
  return 0;
}

int qoSystemError(lua_State* L) {
  const std::string_view message = LuaStringArg(L, 1);
  if (!WithinLineLength("qoSystemError", {message})) return 0;
  if (!Guarded([&] { RunSystemCommand(&CommandList::SystemError, L"SystemError", L"[Lua error]", message); })) {
    return EngineFailed(L, "qoSystemError");
  }
  return 0;
}

int qoFileExists(lua_State* L) {
  const std::string_view path = LuaStringArg(L, 1);
  bool exists = false;
  if (WithinLineLength("qoFileExists", {path}) && !Guarded([&] { exists = ProjectFileExists(path); }))
    return EngineFailed(L, "qoFileExists");
  lua_pushboolean(L, exists ? 1 : 0);
  return 1;
}

constexpr std::array<LuaGlobal, 9> kFunctions = {{
    {"qoCmd", qoCmd},
    {"qoGetVar", qoGetVar},
    {"qoSetVar", qoSetVar},
    {"qoSetDataVar", qoSetDataVar},
    {"qoSetGlobalVar", qoSetGlobalVar},
    {"qoLog", qoLog},
    {"qoSystemMessage", qoSystemMessage},
    {"qoSystemError", qoSystemError},
    {"qoFileExists", qoFileExists},
}};

}  // namespace

std::span<const LuaGlobal> ExternScriptFunctions() { return kFunctions; }

}  // namespace qor
