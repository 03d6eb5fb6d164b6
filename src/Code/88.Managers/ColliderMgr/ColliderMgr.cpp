// CColliderMgr's groups and checks: group ids, adding, removing and clearing checks, and the type names.
#include "88.Managers/ColliderMgr/ColliderMgr.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <array>
#include <limits>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/Obj.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

tstring CurrentScreenSpaceName() {
  if (!CoreHelper::SysVars_Exists()) return {};
  const SysVars::ScreenSpaceStack& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
  return stack.empty() ? tstring{} : stack.back().name;
}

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
  if (InvalidCheckParameters(lhs, rhs, command)) return false;
  std::vector<CollisionCheck>& checks = _collision_checks.getCurValToModify();
  CollisionCheck check;
  check.obj_lhs_group_id = GetCollisionGroupId(lhs);
  check.obj_rhs_group_id = GetCollisionGroupId(rhs);
  check.type = type;
  std::erase_if(checks, [&](const CollisionCheck& old) {
    return old.obj_lhs_group_id == check.obj_lhs_group_id && old.obj_rhs_group_id == check.obj_rhs_group_id &&
           old.type == type;
  });
  check.command = NHelper::RemoveQuotes(command);
  check.trigger_condition = trigger_condition;
  check.screenspace_name = CurrentScreenSpaceName();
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
  std::erase_if(checks, [&](const CollisionCheck& old) {
    return old.obj_lhs_group_id == check.obj_lhs_group_id && old.obj_rhs_group_id == check.obj_rhs_group_id &&
           old.restrict_to_directions == directions;
  });
  check.command = NHelper::RemoveQuotes(command);
  check.trigger_condition = trigger_condition;
  check.restrict_to_directions = directions;
  check.screenspace_name = CurrentScreenSpaceName();
  checks.push_back(std::move(check));
  return true;
}

void CColliderMgr::RemoveCollisionChecks(const tstring& lhs, const tstring& rhs) {
  const int32_t lhs_id = GetCollisionGroupId(lhs);
  const int32_t rhs_id = GetCollisionGroupId(rhs);
  std::erase_if(_collision_checks.getCurValToModify(), [&](const CollisionCheck& check) {
    return check.obj_lhs_group_id == lhs_id && check.obj_rhs_group_id == rhs_id;
  });
  const size_t erased = std::erase_if(_collisions_this_frame, [&](const CollisionPair& pair) {
    return (pair.lhs_group == lhs_id && pair.rhs_group == rhs_id) ||
           (pair.lhs_group == rhs_id && pair.rhs_group == lhs_id);
  });
  // The next pass applies the pairs left from the start, as a pair that went may have been the last word on a state.
  if (erased > 0) ForgetAppliedPairs();
}

void CColliderMgr::ClearCollisionChecks() {
  _collision_checks.PushNewVal();
  _collision_states.PushNewVal();
  _collision_candidates.clear();
  _collisions_this_frame.clear();
  ForgetAppliedPairs();
}

void CColliderMgr::ClearCollisionGroups() {
  _collision_group_ids.PushNewVal();
  _collision_group_names.PushNewVal();
}

void CColliderMgr::ResetToNew() {
  _collision_checks = {};
  _collision_states = {};
  _collision_group_ids = {};
  _collision_group_names = {};
  _collisions_this_frame.clear();
  _collision_candidates.clear();
  _collision_filter_obj.reset();
  _collision_filter_obj_position = {0, 0, 0};
  ForgetAppliedPairs();
}

}  // namespace qor
