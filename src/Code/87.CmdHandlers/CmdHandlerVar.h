// CmdHandlerVar: the commands that assign script variables (`var`, `temp_globalvar`, `datavar`, `globalvar`,
// `systemvar`), the one-line conditions (`if`, `elseif`, `else`) and the other variable commands (erasing, clearing,
// saving, changing over time, loops; CmdHandlerVar_other.cpp). Registered by the command table
// (CommandTable.inc); what the floors below call of them is declared in CmdHandlerEntryPoints.h.
#pragma once

#include "87.CmdHandlers/CmdHandlerEntryPoints.h"
#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"
#include "88.Managers/VarParserMgr/VNVar.h"

namespace CmdHandlers {

// Assigns "target op expression" (the text of `source.line_non_parsed` after the command word) in the table of
// `var_range`: TEMP_LOCAL in the local table of the parser `source.source_parser_unique_id`, every other range in
// the game's script variables. Targets may address list elements and hash-map entries ("name[key][key]"); the
// operators are "=", "+=", "-=", "*=", "/=" and "%=". A name lives under one range only.
CommandResult ExecuteVarSet(const ParseInfo& source, const qor::VNVarRange& var_range);

}  // namespace CmdHandlers

namespace NCommands {

// ---- assignment, one command per range ----
// Execute_var, Execute_datavar, Execute_globalvar: CmdHandlerEntryPoints.h.
CommandResult Execute_temp_globalvar(const ParseInfo& info);
// Changes an existing SYSTEM variable only; the second token must be its bare name.
CommandResult Execute_systemvar(const ParseInfo& info);

// ---- conditions ----
// "if condition then-part [else else-part]": runs the part the condition picks at once. success when the
// condition held (or an else closed the line), success_potential_continue_if_block when a following
// `elseif` or `else` may run.
CommandResult Execute_vif(const ParseInfo& info);
// "elseif condition command-part": only after a line that left success_potential_continue_if_block.
CommandResult Execute_velseif(const ParseInfo& info);
// "else command-part": only after a line that left success_potential_continue_if_block.
CommandResult Execute_velse(const ParseInfo& info);

// ---- erasing, clearing, saving ----
// Erases the named variables (a SYSTEM one stops the command with an error); unknown names are passed over.
CommandResult Execute_eraseVars(const ParseInfo& info);
// "clearVars [mode]": every local variable, and the game's variables except GLOBAL and SYSTEM (mode 0 and 1),
// except SYSTEM (mode 2) or all (any other mode); modes 1 and 2 also remove the saves, 1 keeping the global save
// file (play mode only).
CommandResult Execute_clearVars(const ParseInfo& info);
// Empties the list or hash map the expression yields, in place.
CommandResult Execute_clearVarContents(const ParseInfo& info);
// The GLOBAL variables into the global variables file (play mode only).
CommandResult Execute_saveGlobalVars(const ParseInfo& info);
// Execute_saveSystemVars: CmdHandlerEntryPoints.h.

// ---- over time and in loops ----
// "varChange name target duration [method]"; `varChange2` adds the amount to the current number.
CommandResult Execute_varChange(const ParseInfo& info);
// "forRun first last command-line": the line once per integer of the range, "{}" replaced by it.
CommandResult Execute_forRun(const ParseInfo& info);
// varChecker <name> <expression> <command ...>: a watcher that runs the command on every change of the
// expression's value text (replacing one of the same name).
CommandResult Execute_varChecker(const ParseInfo& info);

}  // namespace NCommands
