// CColliderMgr's groups and checks: group ids, adding, removing and clearing checks, the type names, the numbered
// names of states and pairs, and their read-outs by name.
#include "88.Managers/ColliderMgr/ColliderMgr.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <array>
#include <limits>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/Obj.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

// Gives the name at the back of the screen-space stack. It is empty when the system variables do
// not exist yet or the stack holds nothing, so a check can also be registered outside any screen
// space.
tstring CurrentScreenSpaceName() {
  if (!CoreHelper::SysVars_Exists()) return {};
  const SysVars::ScreenSpaceStack& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
  return stack.empty() ? tstring{} : stack.back().name;
}

// Returns true when the parameters are bad, so callers leave on true. A group paired with itself
// is refused as well; MayTouch likewise only lets colliders of different groups touch.
bool InvalidCheckParameters(const tstring& lhs, const tstring& rhs, const tstring& command) {
  if (lhs.empty() || rhs.empty() || command.empty() || lhs == rhs) {
    LogOrConsole(kLogError, tstring(L"invalid parameters"));
    return true;
  }
  return false;
}

}  // namespace

tstring GetCollisionTypeString(CollisionType type) {
  static const std::array<std::pair<CollisionType, const wchar_t*>, 4> kNames = {{
      {CollisionType::collision_start, L"collision_start"},
      {CollisionType::collision_exit, L"colliision_exit"},
      {CollisionType::collision_continue, L"collision_continue"},
      {CollisionType::face_collision, L"face_collision"},
  }};
  const auto iter = std::find_if(kNames.begin(), kNames.end(), [type](const auto& row) { return row.first == type; });
  TECORE_CHECK(iter != kNames.end());
  return iter != kNames.end() ? tstring(iter->second) : tstring{};
}

// Ids are made on demand, so merely asking for an unknown name registers it. 0 is never stored in
// either map and serves as the "no group" result.
int32_t CColliderMgr::GetCollisionGroupId(const tstring& collision_group_name) {
  if (collision_group_name.empty()) {
    LogOrConsole(kLogError, tstring(L"collision_group_name is empty"));
    return 0;
  }
  _collision_group_ids.DiscardFutureEntries();
  const auto& ids = _collision_group_ids.getCurVal();
  if (const auto found = ids.find(collision_group_name); found != ids.end()) return found->second;

  // Counted in 64 bits so that running out is seen instead of wrapping.
  const int64_t next = static_cast<int64_t>(ids.size()) + 1;
  if (next > std::numeric_limits<int32_t>::max()) {
    LogOrConsole(kLogError, fmt::format(L"collision id has reached max: {}. ", static_cast<int32_t>(next)));
    return 0;
  }
  const auto id = static_cast<int32_t>(next);
  // The two maps mirror each other and must change together, or GetCollisionGroupName would fail
  // for an id handed out here.
  _collision_group_ids.getCurValToModify()[collision_group_name] = id;
  _collision_group_names.getCurValToModify()[id] = collision_group_name;
  return id;
}

tstring CColliderMgr::GetCollisionGroupName(int32_t id) {
  _collision_group_names.DiscardFutureEntries();
  const auto& names = _collision_group_names.getCurVal();
  if (const auto found = names.find(id); found != names.end()) return found->second;
  LogOrConsole(kLogError, fmt::format(L"collision id: {} does not exist.", id));
  return {};
}

bool CColliderMgr::AddCollisionCheck(const tstring& lhs, const tstring& rhs, CollisionType type, const tstring& command,
                                     const tstring& trigger_condition) {
  // Tested before any group id is asked for, so a refused call neither registers a group nor
  // removes an existing check.
  if (InvalidCheckParameters(lhs, rhs, command)) return false;
  std::vector<CollisionCheck>& checks = _collision_checks.getCurValToModify();
  CollisionCheck check;
  check.obj_lhs_group_id = GetCollisionGroupId(lhs);
  check.obj_rhs_group_id = GetCollisionGroupId(rhs);
  check.type = type;
  // The group pair is ordered: a check for groups (1, 2) leaves one for (2, 1) alone. A replaced
  // check loses its place, as the new one goes to the end of the list.
  std::erase_if(checks, [&](const CollisionCheck& old) {
    return old.obj_lhs_group_id == check.obj_lhs_group_id && old.obj_rhs_group_id == check.obj_rhs_group_id &&
           old.type == type;
  });
  check.command = NHelper::RemoveQuotes(command);
  check.trigger_condition = trigger_condition;
  check.screenspace_name = CurrentScreenSpaceName();
  check.bound_parser = CParserMgr::BindingOfCurrentScript();
  checks.push_back(std::move(check));
  return true;
}

bool CColliderMgr::AddFaceCollisionCheck(const tstring& lhs, const tstring& rhs, const tstring& command,
                                         const tstring& trigger_condition,
                                         const std::unordered_set<int32_t>& directions) {
  if (InvalidCheckParameters(lhs, rhs, command)) return false;
  std::vector<CollisionCheck>& checks = _collision_checks.getCurValToModify();
  CollisionCheck check;
  check.obj_lhs_group_id = GetCollisionGroupId(lhs);
  check.obj_rhs_group_id = GetCollisionGroupId(rhs);
  check.type = CollisionType::face_collision;
  // Sets compare without regard to order, so {1, 2} replaces {2, 1}, while {1} and {1, 2} stay
  // side by side as two checks.
  std::erase_if(checks, [&](const CollisionCheck& old) {
    return old.obj_lhs_group_id == check.obj_lhs_group_id && old.obj_rhs_group_id == check.obj_rhs_group_id &&
           old.restrict_to_directions == directions;
  });
  check.command = NHelper::RemoveQuotes(command);
  check.trigger_condition = trigger_condition;
  check.restrict_to_directions = directions;
  check.screenspace_name = CurrentScreenSpaceName();
  check.bound_parser = CParserMgr::BindingOfCurrentScript();
  checks.push_back(std::move(check));
  return true;
}

void CColliderMgr::RemoveCollisionChecks(const tstring& lhs, const tstring& rhs) {
  const int32_t lhs_id = GetCollisionGroupId(lhs);
  const int32_t rhs_id = GetCollisionGroupId(rhs);
  std::erase_if(_collision_checks.getCurValToModify(), [&](const CollisionCheck& check) {
    return check.obj_lhs_group_id == lhs_id && check.obj_rhs_group_id == rhs_id;
  });
  // Unlike the checks, pairs go in either order, since a found pair may hold the groups either way
  // round: for groups 1 and 2, both (1, 2) and (2, 1) are dropped. _sides is left whole because
  // the remaining pairs index into it.
  const size_t erased = std::erase_if(_pairs, [&](const FoundPair& pair) {
    const int32_t a = _sides[pair.lhs].group;
    const int32_t b = _sides[pair.rhs].group;
    return (a == lhs_id && b == rhs_id) || (a == rhs_id && b == lhs_id);
  });
  // The next pass applies the pairs left from the start, as a pair that went may have been the last word on a state.
  if (erased > 0) {
    ForgetAppliedPairs();
    _pairs_only_detected = false;
  }
}

// With the count at 0, the next state update starts from the frame's first pair. The last
// detection is invalidated too, because its remembered range of _pairs no longer fits once pairs
// have been removed.
void CColliderMgr::ForgetAppliedPairs() {
  _pairs_applied = 0;
  _last_detection_valid = false;
}

void CColliderMgr::ForgetLastFrame() { _last_frame.valid = false; }

// Pairs and sides are emptied together, as a pair is only two indices into _sides. With no pairs
// left, it holds again that every pair came from a detection.
void CColliderMgr::ClearFramePairs() {
  _pairs.clear();
  _sides.clear();
  _fresh_detections = 0;
  _pairs_only_detected = true;
  ForgetAppliedPairs();
}

// The numbered names are kept, because states of earlier lines still refer to them by number.
void CColliderMgr::ClearCollisionChecks() {
  _collision_checks.PushNewVal();
  _collision_states.PushNewVal();
  _collision_candidates.clear();
  ClearFramePairs();
  ForgetLastFrame();
  // Collisions begin anew: a pass past the bound of pairs says so again.
  _pair_bound_met = _pair_bound_reported = false;
}

void CColliderMgr::ClearCollisionGroups() {
  _collision_group_ids.PushNewVal();
  _collision_group_names.PushNewVal();
}

// Assigns fresh tracked variables instead of pushing new values, so the states kept for earlier
// lines go as well. That is what allows _names to be cleared here; _last_infos must go with it,
// since its records carry name numbers.
void CColliderMgr::ResetToNew() {
  _collision_checks = {};
  _collision_states = {};
  _collision_group_ids = {};
  _collision_group_names = {};
  _collision_candidates.clear();
  _collision_filter_obj.reset();
  _collision_filter_obj_position = {0, 0, 0};
  ClearFramePairs();
  ForgetLastFrame();
  _last_infos.clear();
  _names.Clear();
  _pair_bound_met = _pair_bound_reported = false;
}

// ---- numbered names and the read-outs by name ----

uint32_t CollisionNames::Id(const tstring& text) {
  // A new text gets the current count as its number, so numbers run 0, 1, 2 and double as indices
  // into _texts. For a known text try_emplace changes nothing and the old number comes back.
  const auto [found, added] = _ids.try_emplace(text, static_cast<uint32_t>(_texts.size()));
  if (added) _texts.push_back(text);
  return found->second;
}

void CollisionNames::Clear() {
  _ids.clear();
  _texts.clear();
}

// Turns name numbers back into texts and flag bits into booleans: flags of 5 (kHandled 1 +
// kTouched 4) read as handled, no command issued, overlap taken from the values.
CollisionState CColliderMgr::StateByName(const CollisionStateTable::Key& key,
                                         const CollisionStateTable::Values& values) const {
  CollisionState state;
  state.lhs_group = values.lhs_group;
  state.rhs_group = values.rhs_group;
  state.result = key.result;
  state.result_previous = key.result_previous;
  state.lhs_position = values.lhs_position;
  state.rhs_position = values.rhs_position;
  // The overlap begins every frame at 0; only a pair of this frame has set it.
  if (key.flags & CollisionStateTable::kTouched) state.max_overlap = values.max_overlap;
  state.objects_and_check_screenspace = _names.Text(values.screenspace);
  state.handled_this_frame = (key.flags & CollisionStateTable::kHandled) != 0;
  state.command_issued = (key.flags & CollisionStateTable::kCommandIssued) != 0;
  return state;
}

const CColliderMgr::CollisionStates& CColliderMgr::GetCollisionStates() {
  _states_by_name.clear();
  const CollisionStateTable& table = _collision_states.getCurVal();
  for (size_t k = 0; k < table.keys.size(); ++k) {
    const CollisionStateTable::Key& key = table.keys[k];
    // The table is sorted by first name number, so equal first names are neighbours and a change
    // of number starts a new group: firsts 2, 2, 5 give two entries, holding two states and one.
    // An unsorted table would split a name over several entries.
    if (k == 0 || table.keys[k - 1].first != key.first)
      _states_by_name.emplace_back(_names.Text(key.first), NamedList<CollisionState>{});
    _states_by_name.back().second.emplace_back(_names.Text(key.second), StateByName(key, table.values[k]));
  }
  return _states_by_name;
}

// The result lives in a member that the next call refills, so a caller must copy what it wants to
// keep longer.
const std::vector<CollisionPair>& CColliderMgr::GetCollisionsThisFrame() {
  _pairs_by_name.clear();
  _pairs_by_name.reserve(_pairs.size());
  for (const FoundPair& found : _pairs) {
    const PairSide& lhs = _sides[found.lhs];
    const PairSide& rhs = _sides[found.rhs];
    CollisionPair& pair = _pairs_by_name.emplace_back();
    pair.lhs_name = _names.Text(lhs.name);
    pair.rhs_name = _names.Text(rhs.name);
    pair.lhs_group = lhs.group;
    pair.rhs_group = rhs.group;
    pair.lhs_position = lhs.position;
    pair.rhs_position = rhs.position;
    pair.overlap = {found.overlap_x, found.overlap_y, 0};
    // The left side's screen space stands for the pair, since detection only matches colliders of
    // the same one.
    pair.screenspace_name = _names.Text(lhs.screenspace);
  }
  return _pairs_by_name;
}

}  // namespace qor
