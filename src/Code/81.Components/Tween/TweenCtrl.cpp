// CTweenCtrl's admission of tweens, its passes through the tween manager, the timed commands, the exclusions
// and the release of a waiting parser.
#include "81.Components/Tween/TweenCtrl.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <utility>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/FixedStepWork.h"
#include "81.Components/Playable/Playable.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace {

// Holds the running tweens of one object and a queue of script lines that wait their turn.
// PushTween checks a tween against the exclusions, may replace running ones of its type, gives it
// a first step of 0 ms and stores it if it is still running. Update and Update_Fixed share
// runTweens, which steps the tweens of the matching kind through the tween manager and drops the
// finished ones; Update also runs the timed lines. NoteTweenCount must follow a change of the
// list, or the counts in FixedStepWork go wrong. A sync tween can keep a parser waiting, and
// Release lets it go on.
bool IsEndless(const TweenInfo& tween) {
  switch (tween.tween_play_type) {
    case TweenInfo::kPlayEndless:
      return true;
    case TweenInfo::kPlayRepeat:
    case TweenInfo::kPlayBackAndForth:
      return tween.tween_reps_dest < 0;
    default:
      return tween.duration.type != TweenInfo::DurationType::total_time_ms;
  }
}

bool AllValuesEqual(const TweenInfo& tween) { return tween.initVals == tween.destVals; }

}  // namespace

CTweenCtrl::CTweenCtrl(const CTweenCtrl& other)
    : CComponent(other),
      _tweens(other._tweens),
      _excluded_tween_types_forced(other._excluded_tween_types_forced),
      _excluded_tween_types_requests(other._excluded_tween_types_requests),
      _tween_stack(other._tween_stack),
      _tween_stack_elapsed_ms(other._tween_stack_elapsed_ms) {
  // The two counted flags are left out of the copying above, because the copy has not been added
  // to the counts yet. This call adds it on its own account, so that its destructor takes back
  // just what it added.
  NoteTweenCount();
}

CTweenCtrl::~CTweenCtrl() {
  // Comes first because it looks for the sync tween in the list, which is still intact here.
  Release();
  if (_counted_with_tweens) FixedStepWork::AddTweenList(-1);
  if (_counted_with_fixed_step_tweens) FixedStepWork::AddFixedStepTweenList(-1);
}

// A tween's kind of step (its duration type and method) is fixed for its life, so the list's part changes only
// where the list does.
void CTweenCtrl::NoteTweenCount() {
  // The counts are of lists, not tweens, and move only when a flag flips. Going from 0 to 3 tweens
  // adds 1, from 3 to 2 adds nothing, and from 2 to 0 takes 1 away, so repeated calls do no harm.
  const bool holds = !_tweens.empty();
  if (holds != _counted_with_tweens) {
    _counted_with_tweens = holds;
    FixedStepWork::AddTweenList(holds ? 1 : -1);
  }
  const bool holds_fixed_step = holds && std::any_of(_tweens.begin(), _tweens.end(),
                                                     [](const TweenInfo& tween) { return tween.IsFixedStepTween(); });
  if (holds_fixed_step != _counted_with_fixed_step_tweens) {
    _counted_with_fixed_step_tweens = holds_fixed_step;
    FixedStepWork::AddFixedStepTweenList(holds_fixed_step ? 1 : -1);
  }
}

std::unique_ptr<CComponent> CTweenCtrl::Clone() const {
  // In player run mode a clone gets the forced exclusions alone; running tweens, requested
  // exclusions and timed commands stay with the original. In other modes it is a full copy.
  if (CoreHelper::CoreVars().run_mode != NConstants::kPlayerRunMode) return std::make_unique<CTweenCtrl>(*this);
  auto fresh = std::make_unique<CTweenCtrl>();
  fresh->_excluded_tween_types_forced = _excluded_tween_types_forced;
  return fresh;
}

NObj* CTweenCtrl::Owner() const { return HasContainer() ? GetContainer()->GetOwnerObj() : nullptr; }

// An object without a container or a CPlayable counts as not paused, so its tweens run.
bool CTweenCtrl::OwnerIsPaused() const {
  if (!HasContainer()) return false;
  const CPlayable* playable = GetContainer()->FindComponent<CPlayable>();
  return playable != nullptr && playable->GetPlayState() == PlayState::paused;
}

// ---- queries ----

bool CTweenCtrl::HasSyncTween() const {
  return std::any_of(_tweens.begin(), _tweens.end(), [](const TweenInfo& tween) { return tween.isSyncCmd; });
}

// Searches depth first and stops at the first hit. The descent goes through the children's own
// CTweenCtrl, so a child that has none is passed over with its subtree.
bool CTweenCtrl::HasSyncTweenRecursive() const {
  if (HasSyncTween()) return true;
  NObj* owner = Owner();
  if (owner == nullptr) return false;
  for (const std::shared_ptr<NObj>& child : owner->GetAbstractState().GetComponent<CNode>().GetChildren()) {
    if (!child) continue;
    const CTweenCtrl* tweens = child->GetAbstractState().FindComponent<CTweenCtrl>();
    if (tweens != nullptr && tweens->HasSyncTweenRecursive()) return true;
  }
  return false;
}

// Gives a copy of the first match in list order, which stays valid when the list changes
// afterwards.
std::optional<TweenInfo> CTweenCtrl::GetSyncTween() const {
  for (const TweenInfo& tween : _tweens)
    if (tween.isSyncCmd) return tween;
  return std::nullopt;
}

std::optional<TweenInfo> CTweenCtrl::GetTweenOfType(TweenType type) const {
  for (const TweenInfo& tween : _tweens)
    if (tween.tweenType == type) return tween;
  return std::nullopt;
}

bool CTweenCtrl::HasTweenOfTypes(const TweenTypes& types) const {
  return std::any_of(_tweens.begin(), _tweens.end(),
                     [&types](const TweenInfo& tween) { return types.contains(tween.tweenType); });
}

bool CTweenCtrl::HasKillEntityTween() const {
  return std::any_of(_tweens.begin(), _tweens.end(), [](const TweenInfo& tween) { return tween.killEntityWhenDone; });
}

bool CTweenCtrl::HasTweenInCurScreenSpace() const {
  if (!CoreHelper::SysVars_Exists()) return false;
  const SysVars::ScreenSpaceStack& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
  if (stack.empty()) return false;
  const tstring& current = stack.back().name;
  return std::any_of(_tweens.begin(), _tweens.end(),
                     [&current](const TweenInfo& tween) { return tween.screenspace_name == current; });
}

bool CTweenCtrl::HasOnlyEndlessTweens() const {
  // A waiting timed command is finite work, so it rules the answer out. With no tweens and no
  // commands the result is true, since all_of holds for an empty list. A repeat with a negative
  // number of repetitions counts as endless.
  if (!_tween_stack.empty()) return false;
  return std::all_of(_tweens.begin(), _tweens.end(), IsEndless);
}

bool CTweenCtrl::IsTypeExcludedByRequest(TweenType type) const {
  const auto found = _excluded_tween_types_requests.find(type);
  // Withdrawing a request leaves the type's entry in the map with no requesters, so finding the
  // entry is not enough.
  return found != _excluded_tween_types_requests.end() && !found->second.empty();
}

// ---- changes ----

bool CTweenCtrl::PushTween(TweenInfo tween) {
  // False means the tween was refused. True does not promise that it runs: it is also returned
  // when a tween is dropped quietly, changes nothing or finishes at once.
  const bool has_object = std::holds_alternative<NObj*>(tween.target) && std::get<NObj*>(tween.target) != nullptr;
  if (!has_object) {
    TECORE_CHECK(std::holds_alternative<NObj*>(tween.target) && std::get<NObj*>(tween.target) != nullptr);
    return false;
  }
  NObj* target = std::get<NObj*>(tween.target);
  const int type_number = static_cast<int>(tween.tweenType);

  if (_excluded_tween_types_forced.contains(tween.tweenType)) {
    LogOrConsole(kLogError, fmt::format(L"cannot apply tween type: {} to this object", type_number));
    return false;
  }
  if (IsTypeExcludedByRequest(tween.tweenType)) {
    // An ordinary tween of a type excluded for now is skipped as if it had been accepted; a sync
    // tween is refused with an error. Either way this happens before any parser is made to wait.
    if (!tween.isSyncCmd) return true;
    LogOrConsole(kLogError, fmt::format(L"cannot apply tween type: {} to this object. requested excluded right now.",
                                        type_number));
    return false;
  }
  // A new move replaces a running move of its axis; colour tweens add up; a fade-out is never cut short.
  if (tween.tweenType != TweenType::Colour && tween.tweenType != TweenType::HSL) {
    // Runs before the test for equal values below, so a move to where the object already stands
    // still stops the running move of that type.
    std::erase_if(_tweens, [&tween](const TweenInfo& running) {
      return running.tweenType == tween.tweenType && !running.killEntityWhenDone;
    });
    NoteTweenCount();
  }
  if (tween.initVals.size() != tween.destVals.size()) {
    TECORE_CHECK(tween.initVals.size() == tween.destVals.size());
    return false;
  }
  // A tween that would change nothing never starts (and never makes a parser wait).
  if (!tween.killEntityWhenDone && tween.tweenType != TweenType::DelayedDestroy && AllValuesEqual(tween)) return true;

  // runTweens skips a paused object, so the new tween would stand still, and a parser waiting for
  // it would too. Playing is therefore resumed.
  if (HasContainer()) {
    if (CPlayable* playable = GetContainer()->FindComponent<CPlayable>();
        playable != nullptr && playable->GetPlayState() == PlayState::paused) {
      LogOrConsole(kLogWarning,
                   fmt::format(L"push tween on a CPlayable::paused. re-running. name:'{}'", target->GetName()));
      playable->SetPlayState(PlayState::playing);
    }
  }
  // The tween stays a sync tween only if the current parser was asking to wait. Otherwise the flag
  // is cleared, so that HasSyncTween and Release do not take it for one that holds up a script.
  if (tween.isSyncCmd) {
    Parser* parser = CParserMgr::Exists() ? &CParserMgr::GetInstance().CurParser() : nullptr;
    if (parser != nullptr && parser->getParserState() == ParserState::TRY_WAIT_CMDFIN) {
      LogOrConsole(kLogInfo, fmt::format(L"sync tween on obj: '{}'", target->GetName()));
      parser->setParserState(ParserState::WAIT_CMDFIN);
    } else {
      tween.isSyncCmd = false;
    }
  }

  if (!CTweenMgr::Exists()) return true;
  // The step of 0 ms tells whether the tween has anything left to do; one that reports itself
  // finished here never enters the list.
  switch (CTweenMgr::GetInstance().execTween(tween, 0)) {
    case TweenStepResult::running:
      _tweens.push_back(std::move(tween));
      NoteTweenCount();
      break;
    case TweenStepResult::finished:
      break;
    case TweenStepResult::finished_destroy: {
      NObj* owner = Owner();
      (owner != nullptr ? owner : target)->Destroy();
      break;
    }
  }
  return true;
}

void CTweenCtrl::FinishAllTweens() {
  for (TweenInfo& tween : _tweens) {
    // A finite back-and-forth ends where its last leg would end, not where the current one does: what is left
    // of it is one leg there.
    if (tween.tween_play_type == TweenInfo::kPlayBackAndForth && tween.GetRepsDest() >= 0) {
      TweenHelper::turnTowardsLastLeg(tween);
      tween.tween_play_type = TweenInfo::kPlayOnce;
    }
    // The tween stays in the list with no time left, and ending it is left to the next pass that
    // steps it.
    tween._duration_ms = 0;
  }
}

bool CTweenCtrl::PushTimedCommand(TimedCommand command) {
  if (command.wait_ms < 0) {
    LogOrConsole(kLogError, L"cannot add duration < 0 to tween stack.");
    return false;
  }
  // Commands are taken from the front, and each wait starts when the one before has been taken.
  // Waits of 500 and 300 ms make the second line due about 800 ms after the start.
  _tween_stack.push_back(std::move(command));
  return true;
}

void CTweenCtrl::AddTweenTypeExclusion(const TweenTypes& types, const tstring& requester) {
  // Requests are kept by requester: if A and B both exclude a type and A withdraws, it stays
  // excluded until B does too. Running tweens of the type are cut to a duration of 0 instead of
  // being erased, so they still end through a normal step.
  for (const TweenType type : types) _excluded_tween_types_requests[type].insert(requester);
  for (TweenInfo& tween : _tweens)
    if (types.contains(tween.tweenType)) tween._duration_ms = 0;
}

void CTweenCtrl::RemoveTweenTypeExclusion(const TweenTypes& types, const tstring& requester) {
  for (auto& [type, requesters] : _excluded_tween_types_requests)
    if (types.contains(type)) requesters.erase(requester);
}

// ---- passes ----

void CTweenCtrl::runTweens(bool fixed, double delta_ms) {
  if (_tweens.empty()) return;
  if (OwnerIsPaused() || !CTweenMgr::Exists()) return;
  CTweenMgr& manager = CTweenMgr::GetInstance();
  NObj* owner = Owner();
  bool destroy_owner = false;
  // The list is stepped out of place: a line that a finishing tween runs may push tweens onto this object.
  std::vector<TweenInfo> stepping;
  stepping.swap(_tweens);
  // A line run during the loop may call PushTween, whose NoteTweenCount sees the swapped-out list
  // and can flip the flags. The values from before the loop show afterwards whether that happened.
  const bool counted = _counted_with_tweens;
  const bool counted_fixed_step = _counted_with_fixed_step_tweens;
  size_t kept = 0;
  for (size_t i = 0; i < stepping.size(); ++i) {
    TweenInfo& tween = stepping[i];
    // A tween acts on the object that holds it now (a restored tween has no target; a copied state's tweens
    // still name the object they were copied from).
    if (owner != nullptr) {
      tween.target = owner;
    } else if (!std::holds_alternative<NObj*>(tween.target)) {
      tween.target = static_cast<NObj*>(nullptr);
    }
    // A tween of the other kind keeps this result, so it is carried over unstepped and waits for
    // its own pass.
    TweenStepResult result = TweenStepResult::running;
    if (tween.IsFixedStepTween() == fixed) {
      result = manager.execTween(tween, delta_ms);
      if (fixed) FixedStepWork::NoteFixedStepTweenStepped();
    }
    // Only noted here, because destroying the owner now would happen while its tweens are still in
    // the local list.
    if (result == TweenStepResult::finished_destroy) destroy_owner = true;
    if (result != TweenStepResult::running) continue;
    // Closes the gaps in place: if B of A, B, C finishes, C moves from index 2 to 1, kept ends at
    // 2 and the tail is erased below. The index test avoids moving a tween onto itself.
    if (kept != i) stepping[kept] = std::move(tween);
    ++kept;
  }
  // The finished tweens leave in list order; tweens pushed meanwhile follow the ones kept. The list's part in the
  // counts is noted again when the list changed or a line run meanwhile noted it for the list being stepped.
  const bool list_changed = kept != stepping.size() || !_tweens.empty() || _counted_with_tweens != counted ||
                            _counted_with_fixed_step_tweens != counted_fixed_step;
  stepping.erase(stepping.begin() + static_cast<std::ptrdiff_t>(kept), stepping.end());
  for (TweenInfo& pushed : _tweens) stepping.push_back(std::move(pushed));
  _tweens.swap(stepping);
  if (list_changed) NoteTweenCount();
  // Left until the list and counts are whole again, as nothing here may depend on the object
  // afterwards. An owner with CNonDestroyable stays even though its tween asked for destruction.
  if (destroy_owner && owner != nullptr && !owner->GetAbstractState().HasComponent<CNonDestroyable>()) owner->Destroy();
}

void CTweenCtrl::Update() {
  if (_tweens.empty() && _tween_stack.empty()) return;
  const double delta_ms = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaUpdateMs() : 0.0;
  runTweens(false, delta_ms);
  if (_tween_stack.empty()) return;

  _tween_stack_elapsed_ms += static_cast<float>(delta_ms);
  // Instant tween mode drops the wait, but still one command at most is taken per call.
  if (_tween_stack_elapsed_ms < _tween_stack.front().wait_ms && !CoreHelper::IsInstantTweenMode()) return;
  // Time beyond the wait is not carried over: with steps of 16 ms a wait of 100 ends at 112, and
  // the next one counts from 0.
  _tween_stack_elapsed_ms = 0;
  NObj* owner = Owner();
  if (owner == nullptr) {
    TECORE_CHECK(GetContainer() && GetContainer()->GetOwnerObj());
    return;
  }
  // Taken out of the queue before it runs, because the line may push further commands or remove
  // this object, and a reference into the vector would not survive that.
  TimedCommand due = std::move(_tween_stack.front());
  _tween_stack.erase(_tween_stack.begin());
  // Last: the line may change this object's state.
  ParseHandler::ParseCmdLineFromCallbackForBinding(
      due.bound_parser, ParseHandler::ParseInfo::CreateForObj(owner->GetName(), std::move(due.command)));
}

void CTweenCtrl::Update_Fixed() {
  if (_tweens.empty()) return;
  // Uses the fixed lapse instead of the frame's delta. Timed commands are not touched here; their
  // waits advance in Update alone.
  runTweens(true, CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetFixedUpdateLapseMs() : 0.0);
}

void CTweenCtrl::Release() {
  const CoreVariables& vars = CoreHelper::CoreVars();
  // Parsers are released only in gameplay mode with the engine in its normal state; otherwise
  // their states are left as they are.
  if (!qor::LineTrackHelper::IsGameplayMode() || vars.engineState != EngineState::normal) return;
  const std::optional<TweenInfo> sync = GetSyncTween();
  if (!sync || !CanInterruptSyncTween() || !CParserMgr::Exists()) return;
  // Looks up the parser that started the tween, which need not be the current one. It may be gone
  // or no longer waiting, so only one still in WAIT_CMDFIN is told to continue; without that it
  // would wait for a tween that is going away.
  const std::shared_ptr<Parser> parser = CParserMgr::GetInstance().FindParserByUniqueId(sync->source_script_id);
  if (!parser || parser->getParserState() != ParserState::WAIT_CMDFIN) return;
  NObj* owner = Owner();
  LogOrConsole(kLogInfo,
               fmt::format(L"[CTweenCtrl::Release] obj: {} releasing paser sync wait state. script id: {}",
                           owner != nullptr ? owner->GetName() : tstring(L"_no_object_"), parser->GetCustomId()));
  parser->setParserState(ParserState::PARSE_CONT);
}

}  // namespace qor
