// FetchCommandResult: a background fetch's answer as a script command's result, for the commands and resource
// managers that start a fetch themselves (with work of their own to run when it completes).
#pragma once

#include <optional>

#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"

// pending_resource_fetch while the fetch is pending, failure_error_handled when it failed, none when the command
// may go on (the file is cached, or not served from the cache).
std::optional<CommandResult> FetchCommandResult(CStreamLoadMgr::FetchResult result);
// For a command whose own load reports a missing or unreadable file in its own words: pending_resource_fetch while
// the fetch is pending, else none. After a failed fetch the command goes on, and its load fails with its own line.
std::optional<CommandResult> FetchCommandResultOwnFailure(CStreamLoadMgr::FetchResult result);
