// CmdHandlerTween: the script commands that move, turn and scale objects over time. Each builds one TweenInfo per
// target and per animated axis and hands it to the target's tween controller; the tween manager then steps it.
// Registered by the command table (CommandTable.inc).
//
// Conventions shared by the tween commands: a trailing "skipNone" (most commands) makes the tween immune to
// text skipping; the target tokens start at token 1 (names, patterns, type keywords, "," continues the list)
// and a trailing "allScreenSpaces" / "sameLevelScreenSpaces" widens their scope; the values follow the last
// target token; the duration is milliseconds or "<speed>ups"; a last token "a<n>" picks easing method n; a
// command word ending in "2" makes the values relative to where the object stands; a command run as a waiting
// command holds its script until the tween ends. Unknown targets are no error.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "87.CmdHandlers/CmdHandlerEntryPoints.h"
#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"
#include "88.Managers/TweenMgr/Tween/TweenInfo.h"
#include "Common.h"

namespace qor {
class NObj;
class NShader;
enum class NType : uint8_t;
}  // namespace qor

namespace CmdHandlers {

// The stop-on-collision mask of the keywords from tokens[first_index] to the last token:
// "stopOnCollisionX+" 0x01, "X-" 0x02, "Y+" 0x04, "Y-" 0x08, "Z+" 0x10, "Z-" 0x20, "Z" 0x30, "All" 0x3F (exact),
// and the command options "stopOnCollisionX" 0x03 and "stopOnCollisionY" 0x0C. Other tokens add nothing.
int GetStopOnCollisionFlags(std::span<const tstring> tokens, int first_index);

// The GL blend factor of a keyword ("Zero", "One", "SrcColor", "OneMinusSrcColor", "SrcAlpha", "OneMinusSrcAlpha",
// "DstAlpha", "OneMinusDstAlpha", "DstColor", "OneMinusDstColor"; exact); Zero for any other token.
uint32_t GetBlendFactor(const tstring& token);
// The GL blend equation of "Add", "Subtract" or "ReverseSubtract" (exact); Add for any other token.
uint32_t GetBlendEquation(const tstring& token);
// Drops empty entries and objects of the types from the list, keeping the order of the others.
void RemoveObjsOfTypes(std::vector<std::shared_ptr<qor::NObj>>& objs, const std::vector<qor::NType>& types);

}  // namespace CmdHandlers

namespace NCommands {

// ---- shared bodies ----
// targets v1 [v2 [v3]] [duration] [easing]: one absolute (or relative) position tween per type.
CommandResult HandleMove(const ParseInfo& info, std::span<const qor::TweenType> types);
// targets value|"<rate>ups" [duration] [easing]: a move along the object's own axis, from 0.
CommandResult HandleLocalMove(const ParseInfo& info, std::span<const qor::TweenType> types);
// targets value [duration] [easing] [stop keywords...]: an endless speed, never skipped.
CommandResult HandleSpeed(const ParseInfo& info, std::span<const qor::TweenType> types);
// targets value [duration] [easing] [stop keywords...]: an endless acceleration, never skipped.
CommandResult HandleAcceleration(const ParseInfo& info, std::span<const qor::TweenType> types);
// targets degrees [duration] [easing]
CommandResult HandleRotate(const ParseInfo& info, qor::TweenType type);
// targets percent% [duration] [easing]
CommandResult HandleZoomAxis(const ParseInfo& info, qor::TweenType type);

// ---- the command rows ----
CommandResult Execute_move(const ParseInfo& info);
CommandResult Execute_movexyz(const ParseInfo& info);
CommandResult Execute_movexyr(const ParseInfo& info);
CommandResult Execute_movex(const ParseInfo& info);
CommandResult Execute_movey(const ParseInfo& info);
// World z: the layer value times 100.
CommandResult Execute_movez(const ParseInfo& info);
// The layer value itself; `layer` is the same command.
CommandResult Execute_mover(const ParseInfo& info);
CommandResult Execute_layer(const ParseInfo& info);
CommandResult Execute_localmovex(const ParseInfo& info);
CommandResult Execute_localmovey(const ParseInfo& info);
CommandResult Execute_localmovez(const ParseInfo& info);
CommandResult Execute_speedx(const ParseInfo& info);
CommandResult Execute_speedy(const ParseInfo& info);
CommandResult Execute_speedz(const ParseInfo& info);
CommandResult Execute_accelerationx(const ParseInfo& info);
CommandResult Execute_accelerationy(const ParseInfo& info);
CommandResult Execute_accelerationz(const ParseInfo& info);
// `rotate` turns about z, like `rotatez`.
CommandResult Execute_rotate(const ParseInfo& info);
CommandResult Execute_rotatex(const ParseInfo& info);
CommandResult Execute_rotatey(const ParseInfo& info);
CommandResult Execute_rotatez(const ParseInfo& info);
// targets x% [y% [z%]] [duration] [easing]: one value scales all three axes; two leave z as it is.
CommandResult Execute_zoom(const ParseInfo& info);
CommandResult Execute_zoomx(const ParseInfo& info);
CommandResult Execute_zoomy(const ParseInfo& info);
CommandResult Execute_zoomz(const ParseInfo& info);
// targets x y [z]: sets the origin at once (z kept when not given); no tween.
CommandResult Execute_origin(const ParseInfo& info);
// Accepted and ignored.
CommandResult Execute_directionTrack(const ParseInfo& info);

// ---- appearance (CmdHandlerTween_colour.cpp) ----
// What HandleColour builds besides the colour tween.
enum class ColourMode : uint8_t {
  colour = 0,    // the colour tween alone
  fade_in = 1,   // also raises the volume of sound objects to 100
  fade_out = 2,  // also lowers their volume to 0; the tweens destroy their objects when done
};
// One colour (or, for a command word starting with "hsl", HSL) tween per target that has a colour, from the
// four start values to the four end values (TweenValueMarker::current and ::untouched allowed), and for fades a
// volume tween per target that has a volume, starting at the fourth start value. A fade-out destroys at once a
// target with neither a colour nor a volume. A dying or missing target is a failed check that ends the list.
void HandleColour(ColourMode mode, qor::TweenMethod method, std::span<const tstring> tokens, bool relative,
                  const std::vector<std::shared_ptr<qor::NObj>>& targets, const std::vector<float>& initVal,
                  const std::vector<float>& destVal, const qor::TweenInfo::Duration& duration, bool isSyncCmd,
                  int skip_condition);
// targets [duration] [easing] [alpha texture [vague]]: alpha up to 255 (and volume to 100). With an alpha
// texture, sprites wipe in through it. The backlog's type keyword opens the backlog instead.
CommandResult Execute_fadein(const ParseInfo& info);
// targets [duration] [easing] [alpha texture [vague]]: alpha down to 0 (and volume to 0), then the targets are
// destroyed. With an alpha texture, sprites wipe out through it. The backlog's type keyword closes the backlog.
CommandResult Execute_fadeout(const ParseInfo& info);
// time [alpha texture [vague]]: every object of the current screen space fades in (screenIn) or out, destroyed
// then (screenOut), and the script waits; outside play mode at once. With an alpha texture the whole frame wipes
// through it instead, and a finished screenOut clears the scene.
CommandResult HandleScreenFade(const ParseInfo& info, bool fade_in);
CommandResult Execute_screenIn(const ParseInfo& info);
CommandResult Execute_screenOut(const ParseInfo& info);
// ResumeScreenFade: CmdHandlerEntryPoints.h.
// targets alpha [duration] [easing]: the alpha channel (0 to 255, integer part); `alpha2` adds to it.
CommandResult Execute_alpha(const ParseInfo& info);
// targets #RRGGBB[AA] | r g b [duration] [easing]: the colour channels; alpha stays. `rgb2` adds to them.
CommandResult Execute_rgb(const ParseInfo& info);
// targets h s l [duration] [easing]: an HSL tween; alpha stays. `hsl2` adds to the object's h, s and l.
CommandResult Execute_hsl(const ParseInfo& info);
// targets image [time] [alpha texture]: a sprite's picture changes over the time (through the alpha texture).
CommandResult Execute_image(const ParseInfo& info);
// targets value: the sprites' own texture filtering, smooth when the value is not 0.
CommandResult Execute_imageQuality(const ParseInfo& info);
// value: smooth texture filtering (value > 0) for sprites without their own setting, from this line on.
CommandResult Execute_imageDefaultQuality(const ParseInfo& info);
// targets up.down|left.right: mirrors at once (turns by 180 degrees about x or y).
CommandResult Execute_inverse(const ParseInfo& info);
// targets preset | src dst [equation [alpha src, alpha dst, alpha equation]]: the sprites' blend mode, at once.
CommandResult Execute_blendMode(const ParseInfo& info);
// targets duration: destroys the targets when the time (milliseconds) has passed.
CommandResult Execute_delayedDestroy(const ParseInfo& info);

// ---- tween control (CmdHandlerTween_control.cpp) ----
// play-type ["x"<repeats>] command...: runs the command at once; the tweens it starts loop (play type 1 repeat,
// 2 back and forth) that many times, or without end. Later tweens play once again.
CommandResult Execute_loop(const ParseInfo& info);
// [targets]: the targets' tweens (every object's without targets) end at their destination at their next step;
// a running time wait of the current parser ends too.
CommandResult Execute_finishTweens(const ParseInfo& info);
// targets: the targets' tweens are dropped where they stand, with their queued timed commands.
CommandResult Execute_tweenEnd(const ParseInfo& info);
// name wait-ms command...: the object's tween controller runs the command line after the wait.
CommandResult Execute_tweenListAdd(const ParseInfo& info);
// ["allScreenSpaces"|"sameLevelScreenSpaces"]: every destroyable object of the scope fades out in 0 ms and is
// destroyed, then unused resources are released.
CommandResult Execute_clear(const ParseInfo& info);
// Accepted and ignored.
CommandResult Execute_defaultTweenSkipCondition(const ParseInfo& info);
// old new: renames the object from this line on; the new name must be valid and free.
CommandResult Execute_nameChange(const ParseInfo& info);
// parent children...: the children (target tokens) become the parent's children, in order.
CommandResult Execute_parentChild(const ParseInfo& info);

}  // namespace NCommands
