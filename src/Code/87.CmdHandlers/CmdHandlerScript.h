// CmdHandlerScript: the handlers of the commands that steer script reading: waits, stacked, chained and parallel
// scripts, bookmarks and jumps, script prevention, macros and the Lua hand-off.
// Registered by the command table (CommandTable.inc); the entry points the floors below call (Handle_script,
// Execute_script) are declared in CmdHandlerEntryPoints.h.
#pragma once

#include <vector>

#include "87.CmdHandlers/CmdHandlerEntryPoints.h"
#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"

namespace qor {
enum class ScriptType : uint8_t;
}  // namespace qor

namespace NCommands {

// ---- waits and script loading ----
CommandResult Execute_wait(const ParseInfo& info);
// The option keys of the words `wait` takes after it ("buttonSelect", "movieFin" ...), in the order it tries them.
std::vector<tstring> WaitKinds();
// Handle_script and Execute_script: CmdHandlerEntryPoints.h.
CommandResult Execute_parallel_script(const ParseInfo& info);
CommandResult Execute_baseScript(const ParseInfo& info);
CommandResult Execute_unique_script(const ParseInfo& info);

// ---- reading, bookmarks and jumps ----
CommandResult Execute_continueRead(const ParseInfo& info);
CommandResult Execute_commentBlockStart(const ParseInfo& info);
CommandResult Execute_bookmark(const ParseInfo& info);
CommandResult Handle_jump(const ParseInfo& info, bool final);
CommandResult Execute_jump(const ParseInfo& info);
CommandResult Execute_finaljump(const ParseInfo& info);
CommandResult Execute_srcScriptJump(const ParseInfo& info);
CommandResult Execute_script_fin(const ParseInfo& info);
CommandResult Execute_script_fin_return_to_main(const ParseInfo& info);
CommandResult Execute_CheckParserIndex(const ParseInfo& info);
CommandResult Execute_scriptReadType(const ParseInfo& info);

// ---- pausing and preventing scripts, macros ----
CommandResult Execute_pauseLowerScripts(const ParseInfo& info);
CommandResult Execute_scriptPrevent(const ParseInfo& info);
CommandResult Execute_scriptAllow(const ParseInfo& info);
CommandResult Execute_scriptAllowAll(const ParseInfo& info);
CommandResult Execute_macro(const ParseInfo& info);
// Registers the result text that a first token equal to the word expands to.
CommandResult Execute_commandMacro(const ParseInfo& info);
CommandResult Execute_macroApply(const ParseInfo& info);

// ---- Lua ----
CommandResult Execute_lua(const ParseInfo& info);

}  // namespace NCommands
