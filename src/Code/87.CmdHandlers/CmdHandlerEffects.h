// CmdHandlerEffects: the script commands of the visual effects: user shaders on objects or on a range of layers,
// mask objects and the objects they cut, textures composed from several images, and the camera (whose commands
// only write its state for the current script line; the camera's own last pass then follows and clamps).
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

// ---- frame animations (CmdHandlerEffects_animation.cpp) ----
// name loop-type [x<N>] image time [image time]... [transition]: registers a frame list under the name, each image
// stored as its path under "Images/"; every image is loaded and must be of one size.
CommandResult Execute_animation(const ParseInfo& info);
// name loop-type [x<N>] pattern first last start end step time [transition]: numbered frame images.
CommandResult Execute_animationEx(const ParseInfo& info);
// name loop-type [x<N>] sheet frame-width frame-height column row "horizontal"|"vertical" count time [transition]:
// cells of one sheet image.
CommandResult Execute_animationSheet(const ParseInfo& info);
// targets [frame-index]: stops the targets' animations at once, or when the frame is reached.
CommandResult Execute_animationPause(const ParseInfo& info);
// targets [frame-index]: restarts the targets' animations, from the frame when one is given.
CommandResult Execute_animationPlay(const ParseInfo& info);

// ---- the camera (CmdHandlerEffects_camera.cpp) ----
// mode [near far]: mode 0 is 2D, 2 and 3 are 3D (others are refused); two numbers after it set the planes.
CommandResult Execute_camera_mode(const ParseInfo& info);
// target ["x"] ["y"] ["r"] offsets... [time-ms] ["startAtTarget"], or "false": follows the target in 2D on the
// axes named (in that order), one integer offset per axis, gliding for about the time (300 ms by default).
CommandResult Execute_cameraFollow(const ParseInfo& info);
// target distance rotation-x rotation-y rotation-z offset-x offset-y [time-ms] ["startAtTarget"], or "false":
// follows the target in 3D from behind.
CommandResult Execute_cameraFollow3D(const ParseInfo& info);
// minimum maximum: limits of the camera centre on x, y or the layer value r.
CommandResult Execute_cameraRangeX(const ParseInfo& info);
CommandResult Execute_cameraRangeY(const ParseInfo& info);
CommandResult Execute_cameraRangeR(const ParseInfo& info);
// Removes all three limits.
CommandResult Execute_cameraRangeReset(const ParseInfo& info);
// Puts the camera back over the window, unturned, 2D, without 2D follow or limits, and drops its tweens; makes
// the camera when the game has none.
CommandResult Execute_cameraReset(const ParseInfo& info);

}  // namespace NCommands
