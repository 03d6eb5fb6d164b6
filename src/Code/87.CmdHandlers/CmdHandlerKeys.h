// CmdHandlerKeys: the handlers of the screen-space, key-trigger and input-lock commands. Registered by the command
// table (CommandTable.inc); Execute_inputLock, run by the slot load too, is declared in CmdHandlerEntryPoints.h.
#pragma once

#include "87.CmdHandlers/CmdHandlerEntryPoints.h"
#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"

namespace NCommands {

// ---- screen spaces, key triggers, input lock ----
CommandResult Execute_screenSpaceStart(const ParseInfo& info);
CommandResult Execute_screenSpaceOverwrite(const ParseInfo& info);
CommandResult Execute_screenSpaceFin(const ParseInfo& info);
// Shared by the screen-space commands: held keys released, queued event functions dropped.
void OnScreenSpaceChange();
CommandResult Execute_keyDown(const ParseInfo& info);
CommandResult Execute_keyUp(const ParseInfo& info);
CommandResult Execute_keyPress(const ParseInfo& info);
CommandResult Execute_keyTriggerReset(const ParseInfo& info);
CommandResult Execute_keyTriggersActive(const ParseInfo& info);
// Execute_inputLock: CmdHandlerEntryPoints.h.

}  // namespace NCommands
