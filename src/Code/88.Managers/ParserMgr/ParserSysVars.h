// ParserSysVars: the system-variable values the parsers read (scripts kept from loading, the pause of lower
// scripts, the command macros), held here per line until the game state's system variables hold them.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "90.Utility/LineTrackVar/LineTrackVar.h"
#include "Common.h"

namespace qor::ParserSysVars {

// Registered command word -> its result text.
using CommandMacroTable = std::unordered_map<tstring, tstring>;
// Line macros: regular expression (ECMAScript) -> replacement text ("$" substitutions).
using MacroTable = std::unordered_map<tstring, tstring>;

// Script-id prefixes that may not be loaded (current line's value).
const std::unordered_set<tstring>& ScriptsToPreventLoad();
LineTrackVar<std::unordered_set<tstring>>& ScriptsToPreventLoadVar();

// Unique id of the lowest parser whose step runs; -1: all run.
int32_t GetPreventScriptsUnderUniqueId();
void SetPreventScriptsUnderUniqueId(int32_t unique_id);

LineTrackVar<CommandMacroTable>& CommandMacros();
LineTrackVar<MacroTable>& Macros();

// The script variable "vn_sysTextSkipOn" as a bool.
bool GetTextSkipOn();
void SetTextSkipOn(bool on);

// The atomic stop flag of the run variables, read outside gameplay mode.
bool StopRequested();

// Forgets every value (checks start from a clean state).
void Reset();

}  // namespace qor::ParserSysVars
