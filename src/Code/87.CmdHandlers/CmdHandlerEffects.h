// CmdHandlerEffects: the script commands of the visual effects: user shaders on objects or on a range of layers,
// mask objects and the objects they cut, and textures composed from several images.
// Registered by the command table (CommandTable.inc).
#pragma once

#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"

namespace NCommands {

// ---- shader effects, masks and composed textures (CmdHandlerEffects_shader.cpp) ----
// targets shader [duration-ms] [variable]... : each target's effects become this one user shader from
// "Shaders/"; the shader "none" empties the targets' effects. The token after the shader is the duration when
// it is a number, and never a variable.
CommandResult Execute_shaderEffect(const ParseInfo& info);
// As shaderEffect, but the shader is added on top of the targets' effects ("none" names a file too).
CommandResult Execute_shaderEffectAdd(const ParseInfo& info);
// layer-min layer-max shader [duration-ms] [variable]... : one user shader over the layers' drawing; "none"
// removes it. Refused while objects are sorted by their distance to the camera.
CommandResult Execute_shaderEffectAuto(const ParseInfo& info);
// name image x y layer [overlay-image] [camera-relationship] (mask0: transparent): makes or replaces a mask
// object, placed and sized to its image.
CommandResult Execute_mask(const ParseInfo& info);
// targets mask-name (applyMask2: inverse): the targets are cut by the mask object.
CommandResult Execute_applyMask(const ParseInfo& info);
// "true" mask-name, or "false" (autoApplyMask2: inverse): every object registered afterwards gets the mask.
CommandResult Execute_autoApplyMask(const ParseInfo& info);
// name base-image [image x y]... : composes a texture that later image names `name` find.
CommandResult Execute_textureCreate(const ParseInfo& info);

}  // namespace NCommands
