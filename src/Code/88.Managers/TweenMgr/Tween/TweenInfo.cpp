// TweenInfo's construction (the script it came from, the cycle length), its repeat counts and its equality.
#include "88.Managers/TweenMgr/Tween/TweenInfo.h"

#include <cmath>
#include <utility>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"

namespace qor {

namespace {

// The distance between the start and end values over all channels.
double ValueDistance(const std::vector<float>& initVals, const std::vector<float>& destVals) {
  double sum = 0;
  // Channels beyond the shorter list are left out, so neither list is read past its end.
  const size_t count = std::min(initVals.size(), destVals.size());
  for (size_t i = 0; i < count; ++i) {
    // Widened before subtracting, since the difference of two very large floats could overflow a
    // float.
    const double d = static_cast<double>(destVals[i]) - static_cast<double>(initVals[i]);
    sum += d * d;
  }
  return std::sqrt(sum);
}

// The innermost screen space valid at the current line; empty when there is none.
tstring CurrentScreenSpaceName() {
  // This test comes before the stack is fetched, so a tween can be built while no SysVars exist;
  // its screen space name is then empty.
  if (!CoreHelper::SysVars_Exists()) return {};
  const SysVars::ScreenSpaceStack& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
  return stack.empty() ? tstring{} : stack.back().name;
}

}  // namespace

// Besides storing its arguments, the constructor notes which script and line asked for the tween
// and works out the length of one cycle. The play type and repeat counts keep their defaults and
// are set afterwards.
TweenInfo::TweenInfo(Target target_, TweenType tweenType_, TweenMethod method_, Duration duration_,
                     std::vector<float> initVals_, std::vector<float> destVals_, bool isSyncCmd_,
                     bool killEntityWhenDone_)
    : target(std::move(target_)),
      tweenType(tweenType_),
      method(method_),
      killEntityWhenDone(killEntityWhenDone_),
      isSyncCmd(isSyncCmd_),
      screenspace_name(CurrentScreenSpaceName()),
      duration(duration_),
      initVals(std::move(initVals_)),
      destVals(std::move(destVals_)) {
  // Without a parser manager the custom id stays empty and the other two stay -1. The ids come
  // from the current parser but the line from the main parser, so the two may belong to different
  // scripts.
  if (CParserMgr::Exists()) {
    CParserMgr& parsers = CParserMgr::GetInstance();
    Parser& cur = parsers.CurParser();
    source_script_custom_id = cur.GetCustomId();
    source_script_id = cur.GetData().unique_id;
    trigger_line = parsers.MainParser().GetData().readlineno;
  }

  // Reads the members, because the parameters of the same meaning have already been moved from.
  TECORE_CHECK(initVals.size() == destVals.size());
  const TweenMethod tweenMethod_ = method;
  TECORE_CHECK(tweenMethod_ != TweenMethod::unknown);

  switch (duration.type) {
    case DurationType::total_time_ms:
    case DurationType::total_time_ms_endless:
      _duration_ms = duration.time;
      break;
    case DurationType::unit_per_sec:
      if (method == TweenMethod::Linear) {
        // The distance is taken across all channels together: from {0, 0} to {30, 40} it is 50,
        // which at 100 units per second gives 50 / 100 * 1000 = 500 ms.
        const double distance = ValueDistance(initVals, destVals);
        // A zero speed would never arrive; it is taken like a zero distance, which ends at once.
        _duration_ms = distance == 0 || duration.time == 0 ? 0 : distance / duration.time * 1000;
      } else {
        // Distance over speed gives a length only for constant speed, so an eased method is logged
        // and gets a length of 0.
        LogOrConsole(kLogError, L"cannot use unit_per_sec tween on acceleration != TweenMethod::Linear");
        _duration_ms = 0;
      }
      break;
    case DurationType::unit_per_sec_endless:
      _duration_ms = 0;
      break;
    default:
      TECORE_CHECK(false);
      break;
  }
  // Written as a negated comparison so that NaN is caught too. A negative speed also ends here: 50
  // units at -100 per second give -500 ms, which becomes 0.
  if (!(_duration_ms >= 0) || !std::isfinite(_duration_ms)) _duration_ms = 0;
}

// Set tween_play_type first, as the limit is derived from it and is not recomputed when it changes
// later. With reps = 3, repeating gives 3 cycles, back and forth gives 6 legs, and other play
// types get -1, no limit.
void TweenInfo::SetReps(int reps) {
  if (reps < 0) return;
  if (tween_play_type == kPlayRepeat)
    tween_reps_dest = reps;
  else if (tween_play_type == kPlayBackAndForth)
    tween_reps_dest = 2 * reps;
  else
    tween_reps_dest = -1;
  tween_reps_cur = 0;
}

// An endless total time with QuadIn counts as fixed-step, while the same duration with Linear does
// not.
bool TweenInfo::IsFixedStepTween() const {
  return duration.type != DurationType::total_time_ms && method != TweenMethod::Linear;
}

// Progress is part of the comparison: two tweens built alike stop being equal once their passed_ms
// or cycle counts differ. Numbers are compared exactly, without tolerance.
bool TweenInfo::operator==(const TweenInfo& other) const {
  return tweenType == other.tweenType && method == other.method && killEntityWhenDone == other.killEntityWhenDone &&
         source_script_custom_id == other.source_script_custom_id && source_script_id == other.source_script_id &&
         trigger_line == other.trigger_line && isSyncCmd == other.isSyncCmd &&
         screenspace_name == other.screenspace_name && skip_condition == other.skip_condition &&
         passed_ms == other.passed_ms && duration.type == other.duration.type && duration.time == other.duration.time &&
         duration.one_frame_only == other.duration.one_frame_only && tween_loop_cmd == other.tween_loop_cmd &&
         tween_play_type == other.tween_play_type && tween_reps_dest == other.tween_reps_dest &&
         tween_reps_cur == other.tween_reps_cur && initVals == other.initVals && destVals == other.destVals &&
         extra_data == other.extra_data;
}

}  // namespace qor
