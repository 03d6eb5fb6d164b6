// CTweenMgr's clock: one step of a tween (time, complete-now, cycles, finish log, parser release), the value
// of a channel at a time, the easing dispatch, and the queue of variable tweens.
#include "88.Managers/TweenMgr/TweenMgr.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <utility>

#include "00.Core/CoreHelper.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/TweenMgr/Tween/Easing.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace {

// The nominal fixed step while no time manager exists.
constexpr double kDefaultFixedStepMs = 1000.0 / 50.0;

// getTweenValue eases these types without the clamp against the current value even when they are
// linear, so an angle depends on the time alone.
bool IsRotation(TweenType type) {
  return type == TweenType::RotateX || type == TweenType::RotateY || type == TweenType::RotateZ;
}

// The object's name at the current line, or the variable's name.
tstring TargetName(const TweenInfo& tween) {
  if (NObj* const* obj = std::get_if<NObj*>(&tween.target)) return *obj ? (*obj)->GetName() : tstring{};
  if (const tstring* name = std::get_if<tstring>(&tween.target)) return *name;
  return {};
}

// An object tween needs its object, a variable tween its name; a record with no target at all is refused too.
bool HasUsableTarget(const TweenInfo& tweenInfo) {
  if (std::holds_alternative<NObj*>(tweenInfo.target)) {
    const bool ok = std::get<NObj*>(tweenInfo.target) != nullptr;
    TECORE_CHECK(std::get<NObj*>(tweenInfo.target) != nullptr);
    return ok;
  }
  if (std::holds_alternative<tstring>(tweenInfo.target)) {
    const bool ok = !std::get<tstring>(tweenInfo.target).empty();
    TECORE_CHECK(!std::get<tstring>(tweenInfo.target).empty());
    return ok;
  }
  TECORE_CHECK(!std::holds_alternative<std::monostate>(tweenInfo.target));
  return false;
}

// execTween ends such a tween on its first step, whatever its duration or loop settings: 5 to 5
// over 3000 ms is finished at once. Empty lists do not count as unchanged, so a tween without
// values still runs its time.
bool ValuesUnchanged(const TweenInfo& tweenInfo) {
  return !tweenInfo.initVals.empty() && tweenInfo.initVals == tweenInfo.destVals;
}

bool CompletesNow(const TweenInfo& tweenInfo) {
  // Outside gameplay this holds for every tween, even one with "skipNone"; the skip condition
  // matters only while text is being skipped.
  if (!qor::LineTrackHelper::IsGameplayMode()) return true;
  return tweenInfo.skip_condition == 0 && CoreHelper::GetTextReadMethod() == TextReadMethod::read_skip;
}

// Lets the parser that waits for this tween read on, when it still waits and still runs the same script.
void ReleaseSyncParser(const TweenInfo& tweenInfo, double t) {
  if (!tweenInfo.isSyncCmd || !CParserMgr::Exists()) return;
  const std::shared_ptr<Parser> parser = CParserMgr::GetInstance().FindParserByUniqueId(tweenInfo.source_script_id);
  if (!parser || parser->getParserState() != ParserState::WAIT_CMDFIN ||
      parser->GetCustomId() != tweenInfo.source_script_custom_id)
    return;
  LogOrConsole(kLogInfo, fmt::format(L"[CTweenMgr::execTween] SYNC_EXEC COMPLETE. name: '{}', duration:{}ms",
                                     TargetName(tweenInfo), t));
  parser->setParserState(ParserState::PARSE_CONT);
}

double VariableTweenStepMs(const TweenInfo& tweenInfo) {
  // Without a time manager each step is 1000 / 50 = 20 ms. Otherwise the easing method decides
  // which of its two fixed-update times is used, so a change of method can also change the step.
  if (!CTimeMgr::Exists()) return kDefaultFixedStepMs;
  const CTimeMgr& time = CTimeMgr::GetInstance();
  return tweenInfo.method == TweenMethod::Linear ? time.GetFixedUpdateDeltaMs() : time.GetFixedUpdateLapseMs();
}

}  // namespace

// ---- TweenInfo's end of a cycle ----

bool TweenInfo::checkFinishOrLoop(double& t) {
  if (duration.one_frame_only) return true;
  if (duration.type == DurationType::unit_per_sec_endless || duration.type == DurationType::total_time_ms_endless)
    return false;
  if (t < _duration_ms) return false;
  // This must come before the loop code: a repeat of zero length would otherwise start a new cycle
  // on each step.
  if (_duration_ms == 0) return true;

  // The counter moves only for a finite number of cycles, and testing it also advances it, so this
  // may run just once per cycle end. With 3 cycles it reaches 1 and 2 and goes on, then 3 ends the
  // tween.
  if (tween_reps_dest >= 0 && ++tween_reps_cur >= tween_reps_dest) return true;
  switch (tween_play_type) {
    case TweenInfo::kPlayOnce:
      return true;
    case TweenInfo::kPlayRepeat: {
      // Time past the end is dropped, not carried over: a cycle of 1000 ms that ends at 1010
      // starts again from 0. As t is a reference, the caller sees the reset too.
      passed_ms = 0;
      t = 0;
      // The last character of the loop command's word tells the forms apart: a "2" there selects
      // the relative one.
      const std::vector<tstring> tokens = ParseHandler::Line2QorTokens(tween_loop_cmd);
      if (!tokens.empty() && !tokens[0].empty() && tokens[0].back() == L'2') {
        // The relative form goes on from where this cycle ended, by the same offset.
        std::vector<float> next_dest = destVals;
        // A cycle from 10 to 15 gives 15 - 10 + 15 = 20, so the next one runs from 15 to 20.
        for (size_t i = 0; i < next_dest.size() && i < initVals.size(); ++i)
          next_dest[i] = destVals[i] - initVals[i] + destVals[i];
        initVals = std::exchange(destVals, std::move(next_dest));
      } else {
        // Back to the start: one application of the start values.
        std::vector<float> saved_dest = std::exchange(destVals, initVals);
        // With both lists equal, getTweenValue gives the start value. A linear tween would
        // otherwise stay at its end, as it does not go back behind the current value. List and
        // time must both be restored afterwards: equal lists would make execTween end the tween on
        // its next step.
        const double saved_time = std::exchange(duration.time, 0.0);
        if (CTweenMgr::Exists()) CTweenMgr::GetInstance().applyTween(*this, 0, 0);
        destVals = std::move(saved_dest);
        duration.time = saved_time;
      }
      return false;
    }
    case TweenInfo::kPlayBackAndForth:
      // A leg from 0 to 100 is followed by one from 100 to 0. The swap is lasting, so initVals is
      // the start of the current leg, not of the whole tween.
      std::swap(initVals, destVals);
      passed_ms = 0;
      t = 0;
      return false;
    default:
      return false;
  }
}

// ---- the step ----

// A tile walker whose move ended stands on the route's last tile and runs its command after movement.
static void FinishTileMove(const TweenInfo& tweenInfo) {
  NObj* const* obj = std::get_if<NObj*>(&tweenInfo.target);
  if (!obj || !*obj) return;
  if (CTileConfiguration* config = (*obj)->ChangeAbstractStateInPlace().FindComponent<CTileConfiguration>())
    config->FinishTileMove();
}

TweenStepResult CTweenMgr::execTween(TweenInfo& tweenInfo, double delta_ms) {
  // An unusable record is reported as finished, which makes its owner drop it.
  if (!HasUsableTarget(tweenInfo)) return TweenStepResult::finished;
  // An endless speed has no end value to jump to, so outside gameplay it is held, neither applied
  // nor ended.
  if (tweenInfo.duration.type == TweenInfo::DurationType::unit_per_sec_endless &&
      !qor::LineTrackHelper::IsGameplayMode())
    return TweenStepResult::running;

  // A passed time of 0 marks the first step of a tween or of a new cycle. pushExternalTween steps
  // with 0, which counts as 1 ms here; a first step of 20 stays 20.
  tweenInfo.passed_ms += tweenInfo.passed_ms == 0 ? std::max(delta_ms, 1.0) : delta_ms;
  const bool complete_now = CompletesNow(tweenInfo);
  double t = complete_now ? static_cast<double>(static_cast<float>(tweenInfo._duration_ms)) : tweenInfo.passed_ms;

  TweenStepResult applied = TweenStepResult::running;
  if (!ValuesUnchanged(tweenInfo)) {
    bool done = false;
    if (complete_now && tweenInfo.tween_play_type != TweenInfo::kPlayOnce) {
      if (tweenInfo.tween_reps_dest < 0) {
        // Endless repeats are held where they stand.
        tweenInfo.passed_ms = 0;
        return TweenStepResult::running;
      }
      applied = completeLoopingTweenNow(tweenInfo, done);
    } else {
      // When completing at once, the step is the whole duration, so that appliers working by step
      // cover the full distance.
      applied = applyTween(tweenInfo, t, complete_now ? t : delta_ms);
      // The end test must follow the applier: it may swap or move the values for the next cycle
      // and set t back to 0.
      done = tweenInfo.checkFinishOrLoop(t);
    }
    // An applier can end the tween before its time is up by returning anything but running.
    if (!done && applied == TweenStepResult::running) return TweenStepResult::running;
  }

  LogOrConsole(kLogInfo, fmt::format(L"[CTweenMgr::execTween] fin. name:{}, wanted-duration:{}ms, real-duration:{}ms, "
                                     L"triggerLine:{} (tweenType:{})",
                                     TargetName(tweenInfo), tweenInfo._duration_ms, t, tweenInfo.trigger_line,
                                     static_cast<int>(tweenInfo.tweenType)));
  // The tile walker is settled before the parser is released.
  if (tweenInfo.tweenType == TweenType::TileMoveX || tweenInfo.tweenType == TweenType::TileMoveY)
    FinishTileMove(tweenInfo);
  ReleaseSyncParser(tweenInfo, t);
  return tweenInfo.killEntityWhenDone || applied == TweenStepResult::finished_destroy
             ? TweenStepResult::finished_destroy
             : TweenStepResult::finished;
}

TweenStepResult CTweenMgr::completeLoopingTweenNow(TweenInfo& tweenInfo, bool& done) {
  done = true;
  switch (tweenInfo.tween_play_type) {
    case TweenInfo::kPlayRepeat:
      return applyTween(tweenInfo, tweenInfo._duration_ms, tweenInfo._duration_ms);
    case TweenInfo::kPlayBackAndForth: {
      // A finite back-and-forth ends where its last leg ends.
      TweenHelper::turnTowardsLastLeg(tweenInfo);
      return applyTween(tweenInfo, tweenInfo._duration_ms, tweenInfo._duration_ms);
    }
    // done is already true, so although running is returned, execTween ends the tween without
    // applying a value.
    default: {
      const tstring info = fmt::format(L"invalid configuration. tween_play_type: {}", tweenInfo.tween_play_type);
      TECORE_CHECK(false, info);
      return TweenStepResult::running;
    }
  }
}

double CTweenMgr::getTweenValue(const TweenInfo& tweenInfo, double t, float current, double init, double dest,
                                double duration) const {
  const double untouched = TweenValueMarker::untouched;
  if (init == untouched || dest == untouched) return current;
  // The exact end value is returned without easing, so no rounding is left at the end. The test
  // also keeps a zero duration out of the division below.
  if (duration <= 0 || t >= duration) return dest;
  const double f = t / duration;
  const double span = dest - init;
  // Curves such as Back and Elastic leave the range between start and end on purpose, so their
  // result is not clamped.
  if (tweenInfo.method != TweenMethod::Linear || IsRotation(tweenInfo.tweenType))
    return applyEasing(tweenInfo.method, f) * span + init;
  const double v = std::min(f, 1.0) * span + init;
  // From 0 to 100 at 250 of 1000 ms, v is 25. A current value of 40 is kept, since the tween does
  // not pull back, and one of 120 is cut to 100. The next line mirrors this for falling values.
  if (dest > init) return std::min(dest, std::max(static_cast<double>(current), v));
  return std::max(dest, std::min(static_cast<double>(current), v));
}

double CTweenMgr::applyEasing(TweenMethod method, double fraction) {
  using Curve = double (*)(double);
  // Methods 2 to 19, in number order.
  static constexpr Curve curves[] = {
      Easing::QuadIn,    Easing::QuadOut,   Easing::QuadInOut,   Easing::ExpoIn,     Easing::ExpoOut,
      Easing::ExpoInOut, Easing::CircIn,    Easing::CircOut,     Easing::CircInOut,  Easing::BackIn,
      Easing::BackOut,   Easing::BackInOut, Easing::ElasticIn,   Easing::ElasticOut, Easing::ElasticInOut,
      Easing::BounceIn,  Easing::BounceOut, Easing::BounceInOut,
  };
  const int number = static_cast<int>(method);
  // The position in the table is what scripts select: "a2" is curves[0], QuadIn, and "a5" is
  // curves[3], ExpoIn. Reordering the entries would change the curves of existing scripts. Numbers
  // outside 2 to 19 are linear.
  if (number >= 2 && number <= 19) return curves[number - 2](fraction);
  return TweenHelper::clampToOne(fraction);
}

// ---- variable tweens ----

void CTweenMgr::pushExternalTween(TweenInfo tween) {
  const bool named = std::holds_alternative<tstring>(tween.target) && !std::get<tstring>(tween.target).empty();
  if (!named) {
    TECORE_CHECK(std::holds_alternative<tstring>(tween.target) && !std::get<tstring>(tween.target).empty());
    return;
  }
  if (tween.isSyncCmd) {
    Parser* parser = CParserMgr::Exists() ? &CParserMgr::GetInstance().CurParser() : nullptr;
    // The parser must be set waiting before the first step below: that step may already finish the
    // tween, and ReleaseSyncParser only frees a parser in WAIT_CMDFIN.
    if (parser && parser->getParserState() == ParserState::TRY_WAIT_CMDFIN) {
      LogOrConsole(kLogInfo, fmt::format(L"sync tween on obj: '{}'", std::get<tstring>(tween.target)));
      parser->setParserState(ParserState::WAIT_CMDFIN);
    } else {
      // No parser is waiting for this tween, so its end must not try to release one.
      tween.isSyncCmd = false;
    }
  }
  // A tween that ends on its first step, such as one with unchanged values, never enters the
  // queue.
  if (execTween(tween, 0) == TweenStepResult::running) _tweens.push_back(std::move(tween));
}

void CTweenMgr::Update() {
  // The queue is emptied without a last step, so the variables keep the values they have.
  if (!qor::LineTrackHelper::IsGameplayMode()) {
    _tweens.clear();
    return;
  }
  // Nothing to step: no new list is made (a still game steps 50 times a second).
  if (_tweens.empty()) return;
  std::deque<TweenInfo> still_running;
  // Each tween leaves the queue before its step, so one pushed during execTween joins the end and
  // is stepped in this same pass. The loop runs until the queue is empty, so the assignment below
  // loses nothing, and the order of the survivors is kept.
  while (!_tweens.empty()) {
    TweenInfo tween = std::move(_tweens.front());
    _tweens.pop_front();
    if (execTween(tween, VariableTweenStepMs(tween)) == TweenStepResult::running)
      still_running.push_back(std::move(tween));
  }
  _tweens = std::move(still_running);
}

}  // namespace qor
