// TweenHelper's token readers, value lists and the pending loop settings.
#include "88.Managers/TweenMgr/TweenHelper.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cwchar>
#include <utility>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "89.Misc/Helper.h"

namespace qor::TweenHelper {

namespace {

// Both fields are replaced together by setPendingLoopSettings and stay until its next call. A
// caller that sets them for one command has to put the defaults back, or later tweens that pass
// through applyPendingLoopSettings would loop as well.
struct PendingLoopSettings {
  int play_type = TweenInfo::kPlayOnce;
  int reps = -1;
};
// Set by the loop command around its inner command; not saved.
PendingLoopSettings pending_loop_settings;

// Exact float equality works because markers are copied, not calculated. Once an offset is added
// to a marker it is an ordinary number, so the test has to come before any arithmetic.
bool IsMarker(float value) { return value == TweenValueMarker::current || value == TweenValueMarker::untouched; }

// Drops a trailing "," or ideographic comma; true when there was one.
bool TakeTrailingComma(tstring& token) {
  // The empty test must come first, since back() needs at least one character. One comma is taken
  // per call, so "a,," becomes "a,".
  if (token.empty() || (token.back() != L',' && token.back() != L'\u3001')) return false;
  token.pop_back();
  return true;
}

// The objects one target token names.
// A target written as one object's name: no type word, no "!on_camera" and nothing a pattern reads specially.
bool IsPlainName(const tstring& token) {
  if (CommandHelper::GetTypeFromString(token) != NType::undefined) return false;
  const tstring text = CommandHelper::StringArg(token);
  // The dot counts as a pattern character, so "bob" is a plain name while "bob.png" is not.
  return !text.empty() && text[0] != L'!' && text.find_first_of(L".*+?[](){}|^$\\") == tstring::npos;
}

// The tests run in a fixed order: a type word wins over "!on_camera", and only what is neither is
// searched for as a name pattern.
ObjList ObjectsOfTargetToken(const tstring& token) {
  if (const NType type = CommandHelper::GetTypeFromString(token); type != NType::undefined)
    return CObjHelper::getObjsWithNType(type);
  const tstring text = CommandHelper::StringArg(token);
  if (!text.empty() && text[0] == L'!' && CommandHelper::IsCmdOption(text.substr(1), L"on_camera")) {
    return CObjHelper::getObjsWithCondition([](NObj& obj) {
      const CRenderable* renderable = obj.GetAbstractState().FindComponent<CRenderable>();
      // An object without a CRenderable is matched too, as it has no camera relationship to rule
      // it out.
      return renderable == nullptr || renderable->GetCameraRelationship() != CameraRelationship::on_camera;
    });
  }
  return CObjHelper::getObjsWithNameRegex(token, true);
}

}  // namespace

double clampToOne(double x) { return x >= 1 ? 1 : x; }

// TRY_WAIT_CMDFIN is the state before the wait itself: pushExternalTween moves the parser from
// there to WAIT_CMDFIN. The answer is therefore true only until the first waiting tween has
// claimed the parser.
bool isSyncCmd() {
  return CParserMgr::Exists() && CParserMgr::GetInstance().CurParser().getParserState() == ParserState::TRY_WAIT_CMDFIN;
}

std::optional<TweenInfo::Duration> getDuration(Tokens tokens, int index) {
  TweenInfo::Duration duration;
  // The option is looked for at the end of the whole command, not next to the duration, so index
  // plays no part in it.
  duration.one_frame_only = !tokens.empty() && CommandHelper::IsCmdOption(tokens.back(), L"oneFrameOnly");
  if (index < 0 || static_cast<size_t>(index) >= tokens.size()) return std::nullopt;

  const tstring& token = tokens[index];
  if (NHelper::checkStringIsNumber(token)) {
    // Read as an integer: "1.5" is 1 ms.
    duration.time = static_cast<double>(CommandHelper::LeadingIntArg(token));
  } else if (const size_t ups = token.find(L"ups"); token.size() >= 3 && ups != tstring::npos) {
    // Only the text before the first "ups" is read as the speed: "250ups" has it at position 3 and
    // gives 250 units per second.
    const tstring number = token.substr(0, ups);
    if (!NHelper::checkStringIsNumber(number)) return std::nullopt;
    duration.type = TweenInfo::DurationType::unit_per_sec;
    duration.time = CommandHelper::NumberArg(number);
  } else {
    return std::nullopt;
  }
  if (duration.time < 0) {
    LogOrConsole(kLogError, fmt::format(L"duration: {} < 0", duration.time));
    duration.time = 0;
  }
  return duration;
}

// The view is shortened so that the next reader finds its own option at the end. Trailing options
// must therefore be read from the last one backwards. CompletesNow lets skipped text finish a
// tween only when this value is 0, so the 2 keeps it running.
int getSkipCondition(Tokens& tokens) {
  if (tokens.empty() || !CommandHelper::IsCmdOption(tokens.back(), L"skipNone")) return 0;
  tokens = tokens.first(tokens.size() - 1);
  return 2;
}

std::pair<bool, TweenMethod> getTweenMethod(const tstring& token) {
  // Two characters are the least that leave something after the "a"; the size test also guards
  // token[0].
  if (token.size() < 2 || token[0] != L'a') return {false, TweenMethod::Linear};
  const tstring number = token.substr(1);
  if (!NHelper::checkStringIsNumber(number)) return {false, TweenMethod::Linear};
  const int32_t value = CommandHelper::LeadingIntArg(number);
  // The cast keeps the low 8 bits, so "a258" gives 258 - 256 = 2, the same curve as "a2".
  const auto method = static_cast<TweenMethod>(static_cast<uint8_t>(value));
  // The number that marks a record without a method is no curve a script can ask for: it eases linearly, as every
  // other number without a curve does, instead of failing the tween's own check.
  if (method == TweenMethod::unknown) {
    LogOrConsole(kLogWarning, fmt::format(L"easing {} names no curve: the tween eases linearly", token));
    return {true, TweenMethod::Linear};
  }
  return {true, method};
}

std::pair<bool, TweenMethod> getTweenMethodAt(Tokens tokens, int index) {
  // A missing token is reported like one that is no easing: the false flag tells the caller that
  // nothing was read at this index.
  if (index < 0 || static_cast<size_t>(index) >= tokens.size()) return {false, TweenMethod::Linear};
  return getTweenMethod(tokens[index]);
}

std::vector<float> setTweenDestVals(const std::vector<float>& initvals, const std::vector<float>& destvals_origin,
                                    bool relative) {
  if (initvals.size() != destvals_origin.size()) {
    TECORE_CHECK(initvals.size() == destvals_origin.size());
    return initvals;
  }
  // Markers are not looked for here: with relative, a start of 10 and an offset of 5 give 15, and
  // a marker would be added to in the same way. Lists that may hold markers belong in
  // setTweenInitDestVals.
  std::vector<float> result = destvals_origin;
  if (relative)
    for (size_t i = 0; i < result.size(); ++i) result[i] += initvals[i];
  return result;
}

void setTweenInitDestVals(std::vector<float>& initVals, std::vector<float>& destVals, bool relative,
                          const std::vector<float>& curvals) {
  // The three lists describe the same channels index by index. When their sizes differ, both lists
  // are left as they were.
  if (initVals.size() != destVals.size() || initVals.size() != curvals.size()) {
    TECORE_CHECK(initVals.size() == destVals.size() && initVals.size() == curvals.size());
    return;
  }
  // The work is done on copies because the relative pass below still needs the markers in
  // destVals.
  std::vector<float> newInit = initVals;
  std::vector<float> newDest = destVals;
  for (size_t i = 0; i < curvals.size(); ++i) {
    if (newInit[i] == TweenValueMarker::current) newInit[i] = curvals[i];
    if (newDest[i] == TweenValueMarker::current) newDest[i] = curvals[i];
  }
  // The test reads the original destVals: in newDest a current marker is already a real value and
  // would wrongly get the start added. With curvals {10}, a start of current and a destination of
  // 5, the tween runs from 10 to 15; a destination of current stays 10.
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
  // checkFinishOrLoop later reads the first word of this line to choose between the two forms of
  // repeat, so this must run while the parser is still on the command's line.
  tween.tween_loop_cmd = ParseHandler::GetCurParseLine();
}

void turnTowardsLastLeg(TweenInfo& tween) {
  // With 4 legs and none finished, 3 follow, so the values swap: a tween from A to B ends at A on
  // its fourth leg. With 3 legs, 2 follow and B is already right. A negative leg count gives a
  // negative result and no swap.
  const int legs_after = tween.tween_reps_dest - 1 - std::max(tween.tween_reps_cur, 0);
  if (legs_after > 0 && legs_after % 2 == 1) std::swap(tween.initVals, tween.destVals);
}

// This is the mean speed times the time: from 2 to 6 over 3 gives 4 * 0.5 * 3 + 2 * 3 = 12, which
// is 4 * 3.
float getAccelDistance(float a, float b, float t) { return (b - a) * 0.5f * t + a * t; }

TweenTargets collectTargetObjs(Tokens tokens) {
  TweenTargets targets;
  // The index is recorded before the comma test, so it ends on the last target read. For "cmd a, b
  // 500" the loop stops at "b" with index 2, and the caller finds its next argument at 3.
  for (size_t i = 1; i < tokens.size(); ++i) {
    targets.last_token_index = static_cast<int>(i);
    tstring token = tokens[i];
    const bool more = TakeTrailingComma(token);
    for (std::shared_ptr<NObj>& obj : ObjectsOfTargetToken(token)) targets.objs.push_back(std::move(obj));
    if (!more) break;
  }
  return targets;
}

bool isOutsideTargetScope(const std::shared_ptr<NObj>& obj, TargetScope scope, bool keep_pending_destroy) {
  if (!obj || !obj->GetAbstractState().HasComponent<CTweenCtrl>()) return true;
  // With keep_pending_destroy only objects already killed are refused; those merely waiting for
  // destruction still count.
  if (keep_pending_destroy ? obj->GetRunState() == NRunState::killed : obj->IsKilledOrPendingDestroy()) return true;
  if (scope == TargetScope::all_screen_spaces || !CoreHelper::SysVars_Exists()) return false;
  const SysVars::ScreenSpaceStack& spaces = CoreHelper::SysVars().screenSpaceStack.getCurVal();
  // An index counts from 0, so with 3 spaces on the stack only objects with index 2 are at the
  // current level.
  if (scope == TargetScope::current_level)
    return obj->GetScreenSpaceInfo().index + 1 != static_cast<int32_t>(spaces.size());
  // The comparison is by name, not by depth. With an empty stack no object is in scope.
  return spaces.empty() || obj->GetScreenSpaceInfo().name != spaces.back().name;
}

namespace {
// The scope option is taken off first, which also shortens the caller's view. Then the targets are
// collected and filtered, and an empty result may be logged. Only one scope option is read, the
// one in last place.
TweenTargets TargetObjsInScope(Tokens& tokens, bool keep_pending_destroy) {
  TargetScope scope = TargetScope::current_screen_space;
  if (!tokens.empty() && CommandHelper::IsCmdOption(tokens.back(), L"allScreenSpaces")) {
    scope = TargetScope::all_screen_spaces;
    tokens = tokens.first(tokens.size() - 1);
  } else if (!tokens.empty() && CommandHelper::IsCmdOption(tokens.back(), L"sameLevelScreenSpaces")) {
    scope = TargetScope::current_level;
    tokens = tokens.first(tokens.size() - 1);
  }
  TweenTargets targets = collectTargetObjs(tokens);
  std::vector<std::shared_ptr<NObj>> kept;
  kept.reserve(targets.objs.size());
  for (std::shared_ptr<NObj>& obj : targets.objs) {
    // The first mention of an object wins, so the result follows the order of the tokens. Null
    // entries are dropped by the scope test, which lets callers dereference what is kept.
    if (std::find(kept.begin(), kept.end(), obj) != kept.end() ||
        isOutsideTargetScope(obj, scope, keep_pending_destroy))
      continue;
    kept.push_back(std::move(obj));
  }
  targets.objs = std::move(kept);
  // Names that match nothing are most often a typo: the line says so rather than doing nothing unseen. Type words
  // and patterns may match nothing at times (no choice buttons left, an empty screen) and say nothing.
  if (targets.objs.empty() && targets.last_token_index > 0) {
    // The index counts from the command word, so it equals the number of target tokens: index 2
    // means tokens 1 and 2.
    const Tokens names = tokens.subspan(1, static_cast<size_t>(targets.last_token_index));
    std::vector<tstring> words;
    for (tstring name : names) {
      TakeTrailingComma(name);
      words.push_back(name);
    }
    // One type word or pattern among the targets is enough to silence the warning. It also appears
    // when the names match only objects that the scope filter dropped.
    if (std::all_of(words.begin(), words.end(), IsPlainName))
      LogOrConsole(kLogWarning,
                   fmt::format(L"{}: no object to change matches {}", tokens[0], NHelper::joinWithSpaces(words)));
  }
  return targets;
}
}  // namespace

TweenTargets getTargetObjs(Tokens& tokens) { return TargetObjsInScope(tokens, false); }

TweenTargets getTweeningTargetObjs(Tokens& tokens) { return TargetObjsInScope(tokens, true); }

TweenTargets getDestroyableTargetObjs(Tokens& tokens) {
  TweenTargets targets = getTargetObjs(tokens);
  // The warning for an empty result was decided before this step, so a target list emptied here
  // stays silent.
  std::erase_if(targets.objs, [](const std::shared_ptr<NObj>& obj) {
    return obj->GetAbstractState().HasComponent<CNonDestroyable>();
  });
  return targets;
}

std::vector<float> getInitVals(NObj& obj, TweenType type) {
  const NState_Abstract& state = obj.GetAbstractState();
  switch (type) {
    case TweenType::Colour: {
      const CoreMath::Colour colour = state.GetComponent<CColour>().GetColour();
      return {colour.r, colour.g, colour.b, colour.a};
    }
    case TweenType::HSL: {
      // Only three channels come from the conversion; the marker fills the fourth place, so that
      // the list has as many entries as the one for Colour.
      const CoreMath::ColourHSL hsl = CoreMath::ColourToHSL(state.GetComponent<CColour>().GetColour());
      return {static_cast<float>(hsl.hue), static_cast<float>(hsl.saturation), static_cast<float>(hsl.lightness),
              TweenValueMarker::current};
    }
    case TweenType::MoveX:
      return {state.GetComponent<CTransform>().GetPositionXY().x};
    case TweenType::MoveY:
      return {state.GetComponent<CTransform>().GetPositionXY().y};
    case TweenType::MoveZ:
      // MoveZ and MoveR start from the same stored layer value; only MoveZ converts it to z units.
      return {state.GetComponent<CTransform>().getQorR() * CTransform::get_layer_to_z_multiplier()};
    case TweenType::MoveR:
      return {state.GetComponent<CTransform>().getQorR()};
    case TweenType::RotateX:
      return {state.GetComponent<CTransform>().GetRotation().x};
    case TweenType::RotateY:
      return {state.GetComponent<CTransform>().GetRotation().y};
    case TweenType::RotateZ:
      return {state.GetComponent<CTransform>().GetRotation().z};
    case TweenType::ZoomX:
      return {state.GetComponent<CTransform>().GetScale().x};
    case TweenType::ZoomY:
      return {state.GetComponent<CTransform>().GetScale().y};
    case TweenType::ZoomZ:
      return {state.GetComponent<CTransform>().GetScale().z};
    case TweenType::Volume:
      return {state.GetComponent<CVolume>().val};
    default:
      // The empty list does not go unnoticed later: its size differs from a filled destination
      // list, so both value helpers refuse the pair.
      TECORE_REPORT_FAILED("false");
      return {};
  }
}

}  // namespace qor::TweenHelper
