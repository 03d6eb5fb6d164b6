// CmdHandlerEtc: the commands that speak to the player and the log (pop-up messages, log lines, the window
// title's suffix) and steer the release of idle resources. Registered by the command table (CommandTable.inc);
// the player runs Execute_releaseUnusedMemoryAutoBound itself at start-up with its bound.
#pragma once

#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"

namespace NCommands {

CommandResult Execute_setTitleSuffix(const ParseInfo& info);
// A pop-up with a text and, when the second argument is a quoted string, a title of its own.
CommandResult Execute_SystemDialog(const ParseInfo& info);
// A pop-up with the text and the parser stack.
CommandResult Execute_SystemMessage(const ParseInfo& info);
// The text as an error line of the log.
CommandResult Execute_SystemError(const ParseInfo& info);
// The text, an empty line and the parser stack as a plain line of the log.
CommandResult Execute_SystemLog(const ParseInfo& info);
// Queues the release of every resource that nothing else holds for the frame's event functions.
CommandResult Execute_releaseUnusedMemory(const ParseInfo& info);
// The resource memory (megabytes, token 1) above which idle resources are released by themselves; 0: never.
CommandResult Execute_releaseUnusedMemoryAutoBound(const ParseInfo& info);
CommandResult Execute_createDummyCG(const ParseInfo& info);

}  // namespace NCommands
