// The header every engine source includes: the engine's text type and its header constants.
//
// Folders, bottom up: 90.Utility (logging front, per-line values, maths, the GL layer, the platform, the clock),
// 89.Misc (helpers), 88.Managers / 81.Components / 80.Obj (managers and objects: one tier, since the managers own
// and walk the objects, the camera manager its camera among them, and the objects call the managers), 87.CmdHandlers
// (commands), 00.Core (start-up, frame loop, game state), then the player shell (src/App). Every layer above 89.Misc
// reads the game state of 00.Core (CoreHelper, SysVars), and the command table, the line runner, the slot load, the
// layer manager, the Lua bridge, buttons and dialogs call command handlers from their sources. The rules
// (tools/check_layers.sh checks each by its number):
//  1. 90.Utility includes nothing above it; the layers above reach it through hooks they install (the log manager
//     as the log sink, the core's line sources).
//  2. 89.Misc includes only 90.Utility, but for Helper_xml.cpp, kept on purpose: the engine's XML files are read and
//     written through the stream manager (ResourceMgrs/00), the one place that confines every path, and the global
//     save file's name follows the run mode (CoreHelper). A helper that needs a manager's work is passed its result
//     or sits above (NHelper::GetFilepathFromQorTop expands a token, so it lives in CommandMgr).
//  3. A component includes of 80.Obj only the object base (80.Obj/00), and a draw buffer the one object kind whose
//     state it draws (the text box buffer the text objects, the video buffer the movie).
//  4. Only sources include a handler's header; below 87 only CmdHandlerEntryPoints.h, but for the command table.
//  5. src/Code never includes the player shell.
//  6. SDL's headers only in 90.Utility/Platform.
//  7. Time is read only through 90.Utility/Time.
//  8. The GL headers only in 90.Utility/GL: its users choose formats, filters, wrap modes, targets and blend numbers
//     by the layer's own names (GLTypes.h), so a second backend would change that folder only.
//  9. One way into the log: every file logs through the logging front (90.Utility/Log/Log.h); only the log manager
//     (88.Managers/LogMgr) calls its own Log, LogUnraised and ClearRemainingLogs.
// 10. A file argument is expanded once, by the command that reads it: only 87.CmdHandlers calls
//     NHelper::GetFilepathFromQorTop, and only with a raw token (never a value from StringArg, StringOfToken,
//     GetStringFromToken or RemoveQuotes). Every layer below takes values and places them with
//     NHelper::GetFilepathFromValue, which expands nothing: a saved name or a value that holds "{{" names that file.
// 11. The core by direction: the layers below 00.Core read of it only the game state (CoreHelper.h,
//     VNState/SysVars.h, VNState/VNState.h), the host interface (App/MyAppAbstract.h) and the frame loop's face
//     (FrameLoop.h, with the queued work's types of EventFunctionQueue.h). Core.h (start-up, tick, close) is for the
//     core, the hosts and the editor connector: what a lower floor needs of the frame loop it asks through
//     CoreHelper::GetFrameLoop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using tstring = std::wstring;

namespace NConstants {
// Configuration folder below the read or write directory.
const tstring config_directory = L"Config/";
// Path prefix under which the check program offers its compiled-in data files.
const tstring test_data_absolute_directory = L"/test_data/";
// The host programs' run modes (the numbers are fixed): the player, the editor and the check program; none before
// a host set one.
enum RunMode : int32_t { kNoRunMode = 0, kPlayerRunMode = 1, kEditorRunMode = 2, kCheckRunMode = 3 };
// The longest script line the engine runs, in characters (ParseHandler::max_line_length), and so the longest text
// a script's format pattern may make.
constexpr size_t max_line_length = size_t{1} << 20;
}  // namespace NConstants
