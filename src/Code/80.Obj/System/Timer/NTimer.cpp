// NTimer's creation, counting and firing.
#include "80.Obj/System/Timer/NTimer.h"

#include <fmt/xchar.h>

#include "00.Core/CoreHelper.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Log/Log.h"

namespace qor {

namespace {
// The unique id the timer's script runs for now (-1 without a parser stack).
int32_t BoundParserId(const ParserBinding& binding) {
  return CParserMgr::Exists() ? CParserMgr::GetInstance().BoundParserId(binding) : -1;
}

// The expression's number, read for the timer's script; nothing when it does not evaluate to one (the evaluator
// has logged why).
std::optional<double> EvalDuration(const tstring& expression, const ParserBinding& binding) {
  if (!CVarParserMgr::Exists()) return std::nullopt;
  // Makes the timer's script the current one for the evaluation below; the scope lasts until the
  // function returns, so it must stay a named local.
  const CParserMgr::CurParserScope bound(BoundParserId(binding));
  const auto [value, error] = CVarParserMgr::GetInstance().EvalToNumber(expression);
  if (error) return std::nullopt;
  return value;
}
}  // namespace

sTimer::sTimer() {
  AddComponent<CPlayable>(PlayState::playing);
  AddComponent<CTweenCtrl>();
}

std::shared_ptr<NTimer> NTimer::Create(const tstring& name, bool repeat, const tstring& duration_expression,
                                       const tstring& command_line) {
  auto timer = std::make_shared<NTimer>(name);
  sTimer& state = timer->ChangeState(NStateGetMethod::PUSH);
  state.repeat = repeat;
  state.duration_ms_eval_expression = duration_expression;
  // The binding has to be stored before the duration is evaluated, because the expression is read
  // for that script.
  if (CParserMgr::Exists()) state.bound_parser = CParserMgr::GetInstance().CurrentBinding();
  const std::optional<double> duration = EvalDuration(duration_expression, state.bound_parser);
  const bool error = !duration;
  TECORE_CHECK(!error);
  if (error) return nullptr;
  state.duration_ms = static_cast<float>(*duration);
  state.passed_ms = 0;
  state.exec_cmd = NHelper::RemoveQuotes(command_line);
  return timer;
}

void NTimer::Update() {
  if (!qor::LineTrackHelper::IsGameplayMode()) return;
  UpdateState();
  // The play state is read after UpdateState, so a change made there already counts in this
  // update.
  sTimer& state = ChangeStateInPlace();
  switch (state.GetComponent<CPlayable>().GetPlayState()) {
    case PlayState::stopped:
      // Stopping discards the time counted so far, while the default case below leaves it as it
      // is, so a timer that is neither stopped nor playing can go on from where it was.
      state.passed_ms = 0;
      return;
    case PlayState::playing:
      break;
    default:
      return;
  }
  const double delta = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaUpdateMs() : 0.0;
  state.passed_ms = static_cast<float>(static_cast<double>(state.passed_ms) + delta);
  // With a duration of 100 and updates of 40 ms the count goes 40, 80, 120 and fires on the third.
  // Fire sets it back to 0, so the extra 20 ms are not carried over, and one update fires at most
  // once however long it was.
  if (state.passed_ms >= state.duration_ms) Fire(state);
}

void NTimer::Fire(sTimer& state) {
  ParseHandler::ParseCmdLineFromCallbackForParser(BoundParserId(state.bound_parser),
                                                  ParseHandler::ParseInfo::CreateForObj(GetName(), state.exec_cmd));
  state.passed_ms = 0;
  if (!state.repeat) {
    // A timer that does not repeat ends here, before its expression would be evaluated again.
    Destroy();
    return;
  }
  // Evaluated at every repeat, so an expression that depends on variables can give each round a
  // different length.
  const std::optional<double> duration = EvalDuration(state.duration_ms_eval_expression, state.bound_parser);
  if (!duration) {
    LogOrConsole(kLogError, fmt::format(L"{} does not evaluate to duration for timer: {}",
                                        state.duration_ms_eval_expression, GetName()));
  }
  // A failed evaluation gives a duration of 0, which the next playing update reaches at once; the
  // timer then fires on each such update until the expression evaluates again.
  state.duration_ms = duration ? static_cast<float>(*duration) : 0.0f;
}

}  // namespace qor
