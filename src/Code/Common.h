// The header every engine source includes: the engine's text type and its header constants.
//
// Layers, bottom up: 90.Utility (logging front, per-line values, maths, platform), 89.Misc (helpers),
// 88.Managers / 81.Components / 80.Obj (managers and objects), 87.CmdHandlers (commands), 00.Core, then the
// player shell (src/App). The utility layer includes nothing above it: the layers above reach it through
// hooks they install (the log manager as the log sink, the core's line sources).
#pragma once

#include <cstdint>
#include <string>

using tstring = std::wstring;

namespace NConstants {
// Configuration folder below the read or write directory.
const tstring config_directory = L"Config/";
// Path prefix under which the check program offers its compiled-in data files.
const tstring test_data_absolute_directory = L"/test_data/";
// The host programs' run modes (the numbers are fixed): the player, the editor and the check program.
enum RunMode : int32_t { kPlayerRunMode = 1, kEditorRunMode = 2, kCheckRunMode = 3 };
}  // namespace NConstants
