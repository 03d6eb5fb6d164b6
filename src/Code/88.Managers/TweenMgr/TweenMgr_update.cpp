// CTweenMgr's appliers: the dispatch by tween type, and the property appliers (colour, HSL, volume, script
// variables, shader value, delayed destruction). Each sets its property for the tween time and says whether
// the tween goes on.
#include <fmt/xchar.h>

#include <cmath>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"

namespace qor {

namespace {

// A script variable by name: the current parser's local variables first, then the game's user variables.
Calc::Token* FindVariableToken(const tstring& name) {
  if (CParserMgr::Exists()) {
    const Parser::Vars& locals = CParserMgr::GetInstance().CurParser()._vars.getCurVal();
    if (const auto found = locals.find(name); found != locals.end() && found->second.value)
      return found->second.value.get();
  }
  if (CoreHelper::SysVars_Exists()) {
    const VNVarTable& user = CoreHelper::SysVars().user_vars.getCurVal().el;
    if (const auto found = user.find(name); found != user.end() && found->second.value)
      return found->second.value.get();
  }
  return nullptr;
}

}  // namespace

TweenStepResult CTweenMgr::applyTween(TweenInfo& tweenInfo, double t, double step) {
  if (tweenInfo.initVals.size() != tweenInfo.destVals.size()) {
    TECORE_CHECK(tweenInfo.initVals.size() == tweenInfo.destVals.size());
    return TweenStepResult::finished;
  }
  (void)step;
  // TODO(object components): the colour, HSL, volume, shader and transform appliers once objects carry
  // CColour, CVolume and CTransform.
  switch (tweenInfo.tweenType) {
    case TweenType::VarChange:
      return applyTween_VarChange(tweenInfo, t);
    case TweenType::DelayedDestroy:
      return applyTween_DelayedDestroy(tweenInfo, t);
    default:
      TECORE_CHECK(false);
      return TweenStepResult::running;
  }
}

TweenStepResult CTweenMgr::applyTween_VarChange(TweenInfo& tweenInfo, double t) {
  if (!std::holds_alternative<tstring>(tweenInfo.target)) {
    TECORE_CHECK(std::holds_alternative<tstring>(tweenInfo.target));
    return TweenStepResult::finished;
  }
  const tstring& name = std::get<tstring>(tweenInfo.target);
  Calc::Token* token = FindVariableToken(name);
  if (!token) {
    LogOrConsole(2, fmt::format(L"var: '{}' does not exist", name));
    return TweenStepResult::finished;
  }
  if (!token->IsNumber()) {
    LogOrConsole(2, fmt::format(L"var: '{}' type is not a number", name));
    return TweenStepResult::finished;
  }
  const std::vector<float>& initVals = tweenInfo.initVals;
  if (initVals.size() != 1) {
    TECORE_CHECK(initVals.size() == 1);
    return TweenStepResult::finished;
  }
  // The type stays: an INTEGER variable holds fractions while it moves.
  token->number = getTweenValue(tweenInfo, t, static_cast<float>(token->number), tweenInfo.initVals[0],
                                tweenInfo.destVals[0], tweenInfo._duration_ms);
  return TweenStepResult::running;
}

TweenStepResult CTweenMgr::applyTween_DelayedDestroy(TweenInfo& tweenInfo, double t) {
  if (tweenInfo.duration.type != TweenInfo::DurationType::total_time_ms) {
    TECORE_CHECK(tweenInfo.duration.type == TweenInfo::DurationType::total_time_ms);
    return TweenStepResult::finished;
  }
  return t >= tweenInfo.duration.time ? TweenStepResult::finished_destroy : TweenStepResult::running;
}

}  // namespace qor
