// CmdHandlerMap: the script commands of tile maps and walk areas. They load a tile map onto the screen, name the
// walk area, put tile sprites and walking tile characters on it, set walk speeds, move tile objects tile by tile
// along straight routes, turn them, and attach objects to a model walk area. Registered by the command table
// (CommandTable.inc); the model commands live in CmdHandlerMap_3d.cpp.
#pragma once

#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"

namespace NCommands {

// name path x y layer step [unused]: a tile map object with one layer child per tile layer ("tilemap0": transparent).
CommandResult Execute_tilemap(const ParseInfo& info);
// layer: the tile layer (or model) that tile objects walk on from this line on.
CommandResult Execute_walkArea(const ParseInfo& info);
// name image tile-x tile-y layer dx dy: a tile sprite on the walk area ("walkAreaCG0": transparent).
CommandResult Execute_walkAreaCG(const ParseInfo& info);
// name [group] sheet frame-w frame-h tile-x tile-y layer dx dy facing [camera]: a walking tile character with a tile
// collider ("walkAreaTileChar0": transparent).
CommandResult Execute_walkAreaTileChar(const ParseInfo& info);
// ms: the walk speed (ms per tile) of tile objects made from here on.
CommandResult Execute_defaultWalkSpeed(const ParseInfo& info);
// target ms: a tile object's walk speed (ms per tile).
CommandResult Execute_walkSpeed(const ParseInfo& info);
// a b c: accepted and does nothing.
CommandResult Execute_setState(const ParseInfo& info);
// targets column|count [duration] [start command] [arrival command]: walks tile objects along their row to a
// column ("tileMoveX2": by a number of tiles); tileMoveY the same along their column.
CommandResult Execute_tileMoveX(const ParseInfo& info);
CommandResult Execute_tileMoveY(const ParseInfo& info);
// targets name: turns tile objects toward another tile object.
CommandResult Execute_lookAt(const ParseInfo& info);
// targets left|right|up|down: turns tile objects.
CommandResult Execute_direction(const ParseInfo& info);
// model: the model walk area (CmdHandlerMap_3d.cpp).
CommandResult Execute_setWalkArea_Model(const ParseInfo& info);
// targets [height]: objects that follow the model walk area's surface (CmdHandlerMap_3d.cpp).
CommandResult Execute_attachToWalkArea(const ParseInfo& info);

}  // namespace NCommands
