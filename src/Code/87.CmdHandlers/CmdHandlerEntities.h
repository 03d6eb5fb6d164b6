// CmdHandlerEntities: the commands that put scene objects into the game state (bg, cg, empty), all by the
// create-or-replace procedure: a new object always replaces one of the same name and type, a name held by
// another type fails. Registered by the command table (CommandTable.inc).
#pragma once

#include <vector>

#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"
#include "Common.h"

namespace qor {
enum class NType : uint8_t;
enum class CameraRelationship : int32_t;
}  // namespace qor

namespace NCommands {

// empty name x y layer [camera keyword]
CommandResult Execute_empty(const ParseInfo& info);
// bg name image [x [y [layer]]] [camera keyword]; the numbers are truncated to whole units.
CommandResult Execute_bg(const ParseInfo& info);
// cg name image x y layer [camera keyword] [one more token, not read]
CommandResult Execute_cg(const ParseInfo& info);
// The shared body of bg and cg: fetch, search, NSprite::Create, components, one draw, replace, register.
CommandResult CreateSpriteEntity(int32_t parse_type, const std::vector<tstring>& tokens, qor::NType type,
                                 const tstring& name, const tstring& image_token, float x, float y, float layer,
                                 qor::CameraRelationship relationship);

}  // namespace NCommands
