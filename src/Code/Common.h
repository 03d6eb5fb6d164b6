// The header every engine source includes: the engine's text type and its header constants.
//
// Folders, roughly bottom up: 90.Utility (logging front, per-line values, maths, platform), 89.Misc (helpers),
// 88.Managers / 81.Components / 80.Obj (managers and objects), 87.CmdHandlers (commands), 00.Core (start-up, frame
// loop, game state), then the player shell (src/App). The order is not strict: every layer reads the game state of
// 00.Core (CoreHelper, SysVars), and the command table, the line runner, the slot load, the layer manager, the Lua
// bridge, buttons and dialogs call command handlers from their sources. What holds (tools/check_layers.sh checks it):
// only sources include a command handler's header, src/Code never includes the player shell, and the utility layer
// includes nothing above it but 89.Misc's saved-number format; the layers above reach it through hooks they install
// (the log manager as the log sink, the core's line sources).
#pragma once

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
}  // namespace NConstants
