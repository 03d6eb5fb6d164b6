// TweenHelper: what the tween commands use to turn their tokens into a TweenInfo (target objects, duration,
// easing method, skip condition, waiting, start and end values, the loop command's pending settings) and the
// distance of an evenly accelerated move. Only the pending loop settings are state, one pair for the whole
// process.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "88.Managers/TweenMgr/Tween/TweenInfo.h"
#include "Common.h"

namespace qor {
class NObj;
}  // namespace qor

namespace qor::TweenHelper {

// A command's argument tokens (token 0 is the command word); functions that consume a trailing option take the
// view by reference and shorten it.
using Tokens = std::span<const tstring>;

// The fraction capped at 1 (a NaN passes unchanged): the curve of Linear and of every method without a curve.
double clampToOne(double x);

// The current parser started the command as a waiting command.
bool isSyncCmd();
// The objects a command's target tokens name, each once, and the index of the last target token (0: none).
struct TweenTargets {
  int last_token_index = 0;
  std::vector<std::shared_ptr<NObj>> objs;
};
// Which screen spaces' objects a tween command reaches.
enum class TargetScope : uint8_t {
  current_screen_space,  // the innermost screen space's
  current_level,         // those made at the stack's current depth
  all_screen_spaces,
};

// The targets from token 1 on: type keywords, "!on_camera", name patterns; a token ending in "," (or the
// ideographic comma) is followed by one more target token. A trailing "allScreenSpaces" or
// "sameLevelScreenSpaces" sets the scope and is taken off the view. Objects that are being destroyed, carry no
// tween controller or lie outside the scope are left out.
TweenTargets getTargetObjs(Tokens& tokens);
// getTargetObjs that keeps the objects only a running tween will destroy (a fade-out's targets): for the
// commands that end or finish tweens.
TweenTargets getTweeningTargetObjs(Tokens& tokens);
// getTargetObjs without the objects scripts cannot destroy.
TweenTargets getDestroyableTargetObjs(Tokens& tokens);
// The objects the target tokens from token 1 on name, in order, duplicates kept.
TweenTargets collectTargetObjs(Tokens tokens);
// The object cannot be a target: null, being destroyed, no tween controller, or outside the scope.
bool isOutsideTargetScope(const std::shared_ptr<NObj>& obj, TargetScope scope, bool keep_pending_destroy = false);
// The object's present values for the tween type (colour channels, HSL with a current-value marker, one
// position, layer, rotation, zoom or volume value); empty, after a failed check, for the other types.
std::vector<float> getInitVals(NObj& obj, TweenType type);

// The duration at tokens[index]: a number of ms (integer part) or a speed "<number>ups". A negative time is
// logged and taken as 0. one_frame_only follows the option "oneFrameOnly" as the last token, which stays.
std::optional<TweenInfo::Duration> getDuration(Tokens tokens, int index);
// 2 when the last token is the option "skipNone" (it is taken off the view), otherwise 0.
int getSkipCondition(Tokens& tokens);
// "a" followed by a number: {true, the number narrowed to 8 bits}; any other token: {false, Linear}. The number of
// `TweenMethod::unknown` gives Linear, with a warning.
std::pair<bool, TweenMethod> getTweenMethod(const tstring& token);
std::pair<bool, TweenMethod> getTweenMethodAt(Tokens tokens, int index);

// The destination values: destvals_origin, plus initvals when relative. Lists of two lengths give initvals.
std::vector<float> setTweenDestVals(const std::vector<float>& initvals, const std::vector<float>& destvals_origin,
                                    bool relative);
// Replaces the current-value markers by curvals and, when relative, adds the start to every destination that
// is not a marker.
void setTweenInitDestVals(std::vector<float>& initVals, std::vector<float>& destVals, bool relative,
                          const std::vector<float>& curvals);

// The loop command's settings for the tweens built while its inner command runs.
void setPendingLoopSettings(int play_type, int reps);
void applyPendingLoopSettings(TweenInfo& tween);
// A finite back-and-forth turns its current leg toward where its last leg ends: the start and end values swap
// when an odd number of legs follow the current one.
void turnTowardsLastLeg(TweenInfo& tween);

// The distance covered in time t while the speed changes evenly from a to b.
float getAccelDistance(float a, float b, float t);

}  // namespace qor::TweenHelper
