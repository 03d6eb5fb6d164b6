// CmdHandlerVar: the commands that assign script variables (`var`, `temp_globalvar`, `datavar`, `globalvar`,
// `systemvar`) and the one-line conditions (`if`, `elseif`, `else`). Registered by the command table
// (CommandTable.inc); the Lua bridge's variable setters call Execute_var, Execute_datavar and Execute_globalvar.
#pragma once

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
CommandResult Execute_var(const ParseInfo& info);
CommandResult Execute_temp_globalvar(const ParseInfo& info);
CommandResult Execute_datavar(const ParseInfo& info);
CommandResult Execute_globalvar(const ParseInfo& info);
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

}  // namespace NCommands
