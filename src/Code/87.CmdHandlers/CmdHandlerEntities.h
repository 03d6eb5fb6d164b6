// CmdHandlerEntities: the commands that put scene objects into the game state (bg, cg, empty, flow_cg, ninecg,
// sound_cg), all by the create-or-replace procedure: a new object always replaces one of the same name and type,
// a name held by another type fails. Registered by the command table (CommandTable.inc).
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
// flow_cg name image x y layer speed ["vertical"] [offset] [camera keyword];
// positions and layer floored, the speed and offset their leading integers; a speed of 0 is refused.
CommandResult Execute_flow_cg(const ParseInfo& info);
// ninecg name image x y layer x_cut1 x_cut2 y_cut1 y_cut2 width height [camera keyword]
CommandResult Execute_ninecg(const ParseInfo& info);
// sound_cg name base_image x y layer audio_name interval [transition] amplitude image [amplitude image ...]
// [offset] [camera keyword]
CommandResult Execute_sound_cg(const ParseInfo& info);
// model name file x y layer [camera keyword] [one more token, not read]; the numbers are floored.
CommandResult Execute_model(const ParseInfo& info);
// light name x y layer [more tokens, not read]; at most 12 lights.
CommandResult Execute_light(const ParseInfo& info);
// lightMode value: models are lit by the lights while it is not 0.
CommandResult Execute_lightMode(const ParseInfo& info);
// sky face0 face1 face2 face3 face4 face5: replaces the sky box ("vn_skybox").
CommandResult Execute_sky(const ParseInfo& info);
// The shared body of bg and cg: fetch, search, NSprite::Create, components, one draw, replace, register.
CommandResult CreateSpriteEntity(const ParseInfo& info, const std::vector<tstring>& tokens, qor::NType type,
                                 const tstring& name, const tstring& image_token, float x, float y, float layer,
                                 qor::CameraRelationship relationship);

}  // namespace NCommands
