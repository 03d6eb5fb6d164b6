// TweenHelper: what the tween commands use to turn their tokens into a TweenInfo (duration, easing method,
// skip condition, waiting, start and end values, the loop command's pending settings) and the distance of an
// evenly accelerated move. Only the pending loop settings are state, one pair for the whole process.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "88.Managers/TweenMgr/Tween/TweenInfo.h"
#include "Common.h"

namespace qor::TweenHelper {

// A command's argument tokens (token 0 is the command word); functions that consume a trailing option take the
// view by reference and shorten it.
using Tokens = std::span<const tstring>;

// The fraction capped at 1 (a NaN passes unchanged): the curve of Linear and of every method without a curve.
double clampToOne(double x);

// The current parser started the command as a waiting command.
bool isSyncCmd();
// The duration at tokens[index]: a number of ms (integer part) or a speed "<number>ups". A negative time is
// logged and taken as 0. one_frame_only follows the option "oneFrameOnly" as the last token, which stays.
std::optional<TweenInfo::Duration> getDuration(Tokens tokens, int index);
// 2 when the last token is the option "skipNone" (it is taken off the view), otherwise 0.
int getSkipCondition(Tokens& tokens);
// "a" followed by a number: {true, the number narrowed to 8 bits}; any other token: {false, Linear}.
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

// The distance covered in time t while the speed changes evenly from a to b.
float getAccelDistance(float a, float b, float t);

}  // namespace qor::TweenHelper
