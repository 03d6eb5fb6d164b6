// TweenHelper's token readers, value lists and the pending loop settings.
#include "88.Managers/TweenMgr/TweenHelper.h"

#include <fmt/xchar.h>

#include <cwchar>

#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "89.Misc/Helper.h"

namespace qor::TweenHelper {

namespace {

struct PendingLoopSettings {
  int play_type = 0;
  int reps = -1;
};
// Set by the loop command around its inner command; not saved.
PendingLoopSettings pending_loop_settings;

bool IsMarker(float value) { return value == TweenValueMarker::current || value == TweenValueMarker::untouched; }

}  // namespace

double clampToOne(double x) { return x >= 1 ? 1 : x; }

bool isSyncCmd() {
  return CParserMgr::Exists() && CParserMgr::GetInstance().CurParser().getParserState() == ParserState::TRY_WAIT_CMDFIN;
}

std::optional<TweenInfo::Duration> getDuration(Tokens tokens, int index) {
  TweenInfo::Duration duration;
  duration.one_frame_only = !tokens.empty() && CommandHelper::IsCmdOption(tokens.back(), L"oneFrameOnly");
  if (index < 0 || static_cast<size_t>(index) >= tokens.size()) return std::nullopt;

  const tstring& token = tokens[index];
  if (NHelper::checkStringIsNumber(token)) {
    // Read as an integer: "1.5" is 1 ms.
    duration.time = static_cast<double>(std::wcstol(token.c_str(), nullptr, 10));
  } else if (const size_t ups = token.find(L"ups"); token.size() >= 3 && ups != tstring::npos) {
    const tstring number = token.substr(0, ups);
    if (!NHelper::checkStringIsNumber(number)) return std::nullopt;
    duration.type = TweenInfo::DurationType::unit_per_sec;
    duration.time = std::wcstod(number.c_str(), nullptr);
  } else {
    return std::nullopt;
  }
  if (duration.time < 0) {
    LogOrConsole(2, fmt::format(L"duration: {} < 0", duration.time));
    duration.time = 0;
  }
  return duration;
}

int getSkipCondition(Tokens& tokens) {
  if (tokens.empty() || !CommandHelper::IsCmdOption(tokens.back(), L"skipNone")) return 0;
  tokens = tokens.first(tokens.size() - 1);
  return 2;
}

std::pair<bool, TweenMethod> getTweenMethod(const tstring& token) {
  if (token.size() < 2 || token[0] != L'a') return {false, TweenMethod::Linear};
  const tstring number = token.substr(1);
  if (!NHelper::checkStringIsNumber(number)) return {false, TweenMethod::Linear};
  const long value = std::wcstol(number.c_str(), nullptr, 10);
  return {true, static_cast<TweenMethod>(static_cast<uint8_t>(value))};
}

std::pair<bool, TweenMethod> getTweenMethodAt(Tokens tokens, int index) {
  if (index < 0 || static_cast<size_t>(index) >= tokens.size()) return {false, TweenMethod::Linear};
  return getTweenMethod(tokens[index]);
}

std::vector<float> setTweenDestVals(const std::vector<float>& initvals, const std::vector<float>& destvals_origin,
                                    bool relative) {
  if (initvals.size() != destvals_origin.size()) {
    TECORE_CHECK(initvals.size() == destvals_origin.size());
    return initvals;
  }
  std::vector<float> result = destvals_origin;
  if (relative)
    for (size_t i = 0; i < result.size(); ++i) result[i] += initvals[i];
  return result;
}

void setTweenInitDestVals(std::vector<float>& initVals, std::vector<float>& destVals, bool relative,
                          const std::vector<float>& curvals) {
  if (initVals.size() != destVals.size() || initVals.size() != curvals.size()) {
    TECORE_CHECK(initVals.size() == destVals.size() && initVals.size() == curvals.size());
    return;
  }
  std::vector<float> newInit = initVals;
  std::vector<float> newDest = destVals;
  for (size_t i = 0; i < curvals.size(); ++i) {
    if (newInit[i] == TweenValueMarker::current) newInit[i] = curvals[i];
    if (newDest[i] == TweenValueMarker::current) newDest[i] = curvals[i];
  }
  if (relative)
    for (size_t i = 0; i < destVals.size(); ++i)
      if (!IsMarker(destVals[i])) newDest[i] += newInit[i];
  initVals = std::move(newInit);
  destVals = std::move(newDest);
}

void setPendingLoopSettings(int play_type, int reps) { pending_loop_settings = {play_type, reps}; }

void applyPendingLoopSettings(TweenInfo& tween) {
  tween.tween_play_type = pending_loop_settings.play_type;
  tween.SetReps(pending_loop_settings.reps);
  tween.tween_loop_cmd = ParseHandler::GetCurParseLine();
}

float getAccelDistance(float a, float b, float t) { return (b - a) * 0.5f * t + a * t; }

}  // namespace qor::TweenHelper
