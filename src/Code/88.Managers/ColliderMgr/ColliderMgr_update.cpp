// CColliderMgr's frame passes: the per-frame reset, the candidate list, detection of touching colliders (a sweep
// along x keeps far pairs out of the exact tests; a tile walker meets every tile it walked over in the frame), the
// collision states, the check commands and the face checks of tile objects.
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/ColliderMgr/ColliderMgr_tile.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/SafeFormat.h"

namespace qor {

namespace {

const CColliderMgr::CollisionResults& FirstPassResults() {
  static const CColliderMgr::CollisionResults results{CollisionResult::started, CollisionResult::exited};
  return results;
}

const CColliderMgr::CollisionResults& FixedPassResults() {
  static const CColliderMgr::CollisionResults results{CollisionResult::started, CollisionResult::continuing,
                                                      CollisionResult::exited};
  return results;
}

const tstring& CurrentScreenSpace() {
  static const tstring none;
  const SysVars::ScreenSpaceStack& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
  return stack.empty() ? none : stack.back().name;
}

// A name as one quoted script word; a quote inside it is escaped so that it cannot end the word.
tstring Quoted(const tstring& name) {
  tstring quoted;
  quoted.reserve(name.size() + 2);
  quoted.push_back(L'"');
  for (const wchar_t c : name) {
    if (c == L'"') quoted.push_back(L'\\');
    quoted.push_back(c);
  }
  quoted.push_back(L'"');
  return quoted;
}

// An empty condition always holds; any other must come out as exactly "true".
bool TriggerConditionHolds(const tstring& condition) {
  if (condition.empty()) return true;
  static const tstring true_text = Calc::Token::TrueToken().literal;
  return CVarParserMgr::GetInstance().EvalToString(condition) == true_text;
}

bool CheckAnswers(CollisionType type, CollisionResult result) {
  switch (result) {
    case CollisionResult::started:
      return type == CollisionType::collision_start;
    case CollisionResult::continuing:
      return type == CollisionType::collision_continue;
    case CollisionResult::exited:
      return type == CollisionType::collision_exit;
    default:
      return false;
  }
}

// One key for two groups, whichever comes first.
uint64_t GroupPairKey(int32_t a, int32_t b) {
  const auto lo = static_cast<uint32_t>(std::min(a, b));
  const auto hi = static_cast<uint32_t>(std::max(a, b));
  return (uint64_t{lo} << 32) | hi;
}

float Finite(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

// ---- passes ----

void CColliderMgr::Update_First() {
  ++_frame_number;
  ForgetAppliedPairs();
  _collision_checks.DiscardFutureEntries();
  _collision_states.DiscardFutureEntries();
  if (!CoreHelper::CoreVars().gameplaymode) {
    _collision_states.PushNewVal();
    return;
  }
  _collisions_this_frame.clear();
  if (_collision_states.getCurVal().empty()) return;
  CollisionStates& states = _collision_states.getCurValToModify();
  // One walk: the pairs that are apart go, the others begin the frame.
  for (auto outer = states.begin(); outer != states.end();) {
    std::erase_if(outer->second, [](const auto& entry) {
      return entry.second.result == CollisionResult::none || entry.second.result == CollisionResult::apart;
    });
    if (outer->second.empty()) {
      outer = states.erase(outer);
      continue;
    }
    for (auto& [inner_name, state] : outer->second) {
      state.result_previous = state.result;
      state.handled_this_frame = false;
      state.command_issued = false;
      state.max_overlap = {0, 0, 0};
    }
    ++outer;
  }
}

const std::unordered_set<NType>& CColliderMgr::ColliderTypes() {
  static const NTypeSet types{NType::collider_rect, NType::tilemap_cg, NType::tilemap_char};
  return types;
}

void CColliderMgr::Update() {
  LineTrackVar<SysVars::DistanceFilterObj>& filter_setting = CoreHelper::SysVars().collision_filter_from_obj;
  filter_setting.DiscardFutureEntries();
  const SysVars::DistanceFilterObj* filter = &filter_setting.getCurVal();
  if (!CObjHelper::RefreshObjRefByName(_collision_filter_obj, filter->name) && !filter->name.empty()) {
    filter = &filter_setting.PushNewVal();
  }
  if (_collision_filter_obj) {
    if (CTransform* transform = _collision_filter_obj->GetAbstractState().FindComponent<CTransform>())
      _collision_filter_obj_position = transform->GetWorldCentreQor();
  }

  _collision_candidates = CObjHelper::getObjsWithNTypes(ColliderTypes());
  const bool filtered = _collision_filter_obj != nullptr;
  std::erase_if(_collision_candidates, [&](const std::shared_ptr<NObj>& obj) {
    if (obj->IsKilledOrPendingDestroy()) return true;
    NState_Abstract& state = obj->GetAbstractState();
    const CCollider* collider = state.FindComponent<CCollider>();
    if (collider == nullptr || !collider->GetData().active) return true;
    if (!filtered) return false;
    CTransform* transform = state.FindComponent<CTransform>();
    if (transform == nullptr) return false;
    const CoreMath::Vector3 centre = transform->GetWorldCentre();
    const double dx = static_cast<double>(centre.x) - _collision_filter_obj_position.x;
    const double dy = static_cast<double>(centre.y) - _collision_filter_obj_position.y;
    return dx * dx + dy * dy > static_cast<double>(filter->distance_squared);
  });

  _collision_checks.DiscardFutureEntries();
  _collision_states.DiscardFutureEntries();
  _collision_group_ids.DiscardFutureEntries();
  _collision_group_names.DiscardFutureEntries();
  RunCollisionChecks(FirstPassResults());
}

void CColliderMgr::Update_Fixed() {
  ++_update_fixed_calls;
  RunCollisionChecks(FixedPassResults());
}

void CColliderMgr::RunCollisionChecks(const CollisionResults& results) {
  if (!CoreHelper::CoreVars().gameplaymode || !CoreHelper::SysVars().run_physics.getCurVal()) return;
  const std::vector<CollisionCheck>& checks = _collision_checks.getCurVal();
  if (checks.empty()) return;

  DetectCollisions_ThisFrame();
  CollisionStates& states = _collision_states.getCurValToModify();
  UpdateCollisionStates(states);
  IssueCollisionCommands(results, states, checks);

  // Face checks, between the tile objects of the current screen space.
  const tstring& screenspace = CurrentScreenSpace();
  const bool any_face_check = std::any_of(checks.begin(), checks.end(), [&](const CollisionCheck& check) {
    return check.type == CollisionType::face_collision && check.screenspace_name == screenspace;
  });
  if (!any_face_check) return;
  _tile_objs.clear();
  for (const std::shared_ptr<NObj>& obj : _collision_candidates)
    if (TilePlacementOf(obj->GetAbstractState()) && obj->GetScreenSpaceInfo().name == screenspace)
      _tile_objs.push_back(obj.get());
  for (const CollisionCheck& check : checks)
    if (check.type == CollisionType::face_collision && check.screenspace_name == screenspace)
      CheckFaceCollisions(check, _tile_objs, screenspace);
}

// ---- detection ----

bool CColliderMgr::MakeColliderInfo(NObj& obj, ColliderInfo& info) {
  NState_Abstract& state = obj.GetAbstractState();
  const CCollider& collider = *state.FindComponent<CCollider>();
  const CCollider::Data& data = collider.GetData();
  info.name = &obj.GetName();
  info.collider = &collider;
  info.accept_collision_type = data.accept_collision_type;
  info.screenspace_name = &obj.GetScreenSpaceInfo().name;
  info.shape = data.shape;
  info.group_id = data.group_id;
  CTransform* transform = state.FindComponent<CTransform>();
  info.position = transform ? transform->GetWorldCentre() : CoreMath::Vector3{0, 0, 0};
  info.rect = {};
  info.radius = 0;
  switch (data.shape) {
    case ColliderType::rect:
      info.rect = collider.getCollisionRectWorld().rect;
      info.min_x = static_cast<float>(info.rect.x);
      info.max_x = static_cast<float>(static_cast<int64_t>(info.rect.x) + info.rect.w);
      info.min_y = static_cast<float>(info.rect.y);
      info.max_y = static_cast<float>(static_cast<int64_t>(info.rect.y) + info.rect.h);
      break;
    case ColliderType::rect_tile: {
      if (data.accept_collision_type != JudgeCollisionType::tile_overlap) {
        TECORE_REPORT_FAILED("info.accept_collision_type == JudgeCollisionType::tile_overlap");
        return false;
      }
      const std::optional<TilePlacement> placement = TilePlacementOf(state);
      if (!placement) {
        TECORE_REPORT_FAILED("collider.GetContainer()->HasComponent<CTileConfiguration>()");
        return false;
      }
      info.position = {static_cast<float>(placement->tile.x), static_cast<float>(placement->tile.y), 0};
      info.min_x = info.max_x = info.position.x;
      info.min_y = info.max_y = info.position.y;
      break;
    }
    case ColliderType::sphere: {
      const CCollider::WorldSphere sphere = collider.getCollisionRadiusWorld();
      info.position = sphere.centre;
      info.radius = sphere.radius;
      // Widened a little so that rounding never keeps a touching pair from the exact test.
      const float reach = std::fabs(sphere.radius) * 1.001f + 1.0f;
      info.min_x = Finite(sphere.centre.x - reach, std::numeric_limits<float>::infinity());
      info.max_x = Finite(sphere.centre.x + reach, -std::numeric_limits<float>::infinity());
      info.min_y = Finite(sphere.centre.y - reach, std::numeric_limits<float>::infinity());
      info.max_y = Finite(sphere.centre.y + reach, -std::numeric_limits<float>::infinity());
      break;
    }
    default:
      // Another shape never touches anything.
      info.min_x = info.min_y = std::numeric_limits<float>::infinity();
      info.max_x = info.max_y = -std::numeric_limits<float>::infinity();
      break;
  }
  return true;
}

void CColliderMgr::DetectCollisions_ThisFrame() {
  _infos.clear();
  for (const std::shared_ptr<NObj>& obj : _collision_candidates) {
    if (!obj->GetAbstractState().HasComponent<CCollider>()) {
      TECORE_REPORT_FAILED("collider_obj_state.HasComponent<CCollider>()");
      return;
    }
    if (obj->GetRunState() != NRunState::running) continue;
    if (!obj->GetAbstractState().FindComponent<CCollider>()->GetData().active) continue;
    ColliderInfo& info = _infos.emplace_back();
    if (!MakeColliderInfo(*obj, info)) return;
    if (info.shape == ColliderType::rect_tile) AddPassedTileInfos(*obj);
  }

  IndexScreenSpaces();
  if (_test_every_pair) {
    TestEveryPair();
  } else {
    SweepPairs();
  }
}

void CColliderMgr::IndexScreenSpaces() {
  // Few distinct screen spaces exist at once, so a short list beats a hash of every name.
  _screenspaces.clear();
  for (ColliderInfo& info : _infos) {
    const tstring& name = *info.screenspace_name;
    auto known = std::find_if(_screenspaces.begin(), _screenspaces.end(),
                              [&](const tstring* seen) { return seen == &name || *seen == name; });
    if (known == _screenspaces.end()) known = _screenspaces.insert(known, &name);
    info.screenspace_index = static_cast<uint32_t>(known - _screenspaces.begin());
  }
}

void CColliderMgr::TestEveryPair() {
  uint64_t tests = 0;
  const size_t count = _infos.size();
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = i + 1; j < count; ++j) {
      if (!MayTouch(_infos[i], _infos[j])) continue;
      ++tests;
      TestPair(_infos[i], _infos[j]);
    }
  }
  _pair_tests_last_pass = tests;
}

void CColliderMgr::SweepPairs() {
  // Broad phase: a sweep along x finds the pairs whose extents meet in x and y; each is then tested exactly, in
  // candidate order, so the pairs come out as a test of every pair would list them.
  const auto count = static_cast<uint32_t>(_infos.size());
  _sweep.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const ColliderInfo& info = _infos[i];
    _sweep[i] = {info.min_x, info.max_x, info.min_y, info.max_y, i, info.group_id, info.screenspace_index, info.shape};
  }
  std::sort(_sweep.begin(), _sweep.end(), [](const SweepEntry& l, const SweepEntry& r) {
    return l.min_x < r.min_x || (l.min_x == r.min_x && l.index < r.index);
  });
  _touching.clear();
  _partner_starts.assign(count + 1, 0);
  for (uint32_t oi = 0; oi < count; ++oi) {
    const SweepEntry& a = _sweep[oi];
    for (uint32_t oj = oi + 1; oj < count; ++oj) {
      const SweepEntry& b = _sweep[oj];
      if (b.min_x > a.max_x) break;
      if (b.min_y > a.max_y || a.min_y > b.max_y) continue;
      if (a.shape != b.shape || a.group_id == b.group_id || a.screenspace_index != b.screenspace_index) continue;
      const uint32_t first = std::min(a.index, b.index);
      _touching.emplace_back(first, std::max(a.index, b.index));
      ++_partner_starts[first + 1];
    }
  }
  // Into candidate order without sorting every pair: group the pairs by their first info, then order each
  // (short) group by the second.
  for (uint32_t i = 0; i < count; ++i) _partner_starts[i + 1] += _partner_starts[i];
  _partners.resize(_touching.size());
  _partner_fill.assign(_partner_starts.begin(), _partner_starts.end() - 1);
  for (const auto& [first, second] : _touching) _partners[_partner_fill[first]++] = second;
  _pair_tests_last_pass = _touching.size();
  for (uint32_t i = 0; i < count; ++i) {
    const auto begin = _partners.begin() + _partner_starts[i];
    const auto end = _partners.begin() + _partner_starts[i + 1];
    std::sort(begin, end);
    for (auto j = begin; j != end; ++j) TestPair(_infos[i], _infos[*j]);
  }
}

void CColliderMgr::AddPassedTileInfos(NObj& obj) {
  const CTileConfiguration* tile = obj.GetAbstractState().FindComponent<CTileConfiguration>();
  if (tile == nullptr || tile->tiles_passed_frame != _frame_number) return;
  // The info just made stands on the current tile; each other tile walked over this frame gets one of its own.
  const size_t made = _infos.size() - 1;
  for (const CoreMath::Vector2<int>& passed : tile->tiles_passed) {
    if (passed == tile->current_tile_x_y) continue;
    ColliderInfo info = _infos[made];
    info.position = {static_cast<float>(passed.x), static_cast<float>(passed.y), 0};
    info.min_x = info.max_x = info.position.x;
    info.min_y = info.max_y = info.position.y;
    _infos.push_back(info);
  }
}

void CColliderMgr::TestPair(const ColliderInfo& a, const ColliderInfo& b) {
  CoreMath::Vector3 overlap{0, 0, 0};
  switch (a.shape) {
    case ColliderType::rect_tile:
      if (!(a.position == b.position)) return;
      break;
    case ColliderType::rect: {
      const int64_t ox = std::min<int64_t>(int64_t{a.rect.x} + a.rect.w, int64_t{b.rect.x} + b.rect.w) -
                         std::max<int64_t>(a.rect.x, b.rect.x);
      const int64_t oy = std::min<int64_t>(int64_t{a.rect.y} + a.rect.h, int64_t{b.rect.y} + b.rect.h) -
                         std::max<int64_t>(a.rect.y, b.rect.y);
      if (ox < 0 || oy < 0) return;
      overlap = {static_cast<float>(ox), static_cast<float>(oy), 0};
      break;
    }
    case ColliderType::sphere: {
      const float dx = a.position.x - b.position.x;
      const float dy = a.position.y - b.position.y;
      const float dz = a.position.z - b.position.z;
      if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= a.radius + b.radius)) return;
      break;
    }
    default:
      return;
  }
  CollisionPair& pair = _collisions_this_frame.emplace_back();
  pair.lhs_name = *a.name;
  pair.rhs_name = *b.name;
  pair.lhs_group = static_cast<int32_t>(a.collider->GetData().group_id);
  pair.rhs_group = static_cast<int32_t>(b.collider->GetData().group_id);
  pair.lhs_position = a.position;
  pair.rhs_position = b.position;
  pair.overlap = overlap;
  pair.screenspace_name = *a.screenspace_name;
}

// ---- states and commands ----

void CColliderMgr::UpdateCollisionStates(CollisionStates& states) {
  if (_pairs_applied_to != &states) ForgetAppliedPairs();
  const size_t count = _collisions_this_frame.size();
  // The pairs of one collider come one after another: its table is looked up once for them.
  const tstring* table_name = nullptr;
  std::unordered_map<tstring, CollisionState>* table = nullptr;
  for (size_t i = std::min(_pairs_applied, count); i < count; ++i) {
    const CollisionPair& pair = _collisions_this_frame[i];
    const bool lhs_first = static_cast<uint32_t>(pair.lhs_group) <= static_cast<uint32_t>(pair.rhs_group);
    const tstring& first = lhs_first ? pair.lhs_name : pair.rhs_name;
    const tstring& second = lhs_first ? pair.rhs_name : pair.lhs_name;
    if (table == nullptr || *table_name != first) {
      table = &states[first];
      table_name = &first;
    }
    CollisionState& state = (*table)[second];
    state.objects_and_check_screenspace = pair.screenspace_name;
    state.lhs_group = lhs_first ? pair.lhs_group : pair.rhs_group;
    state.rhs_group = lhs_first ? pair.rhs_group : pair.lhs_group;
    state.lhs_position = lhs_first ? pair.lhs_position : pair.rhs_position;
    state.rhs_position = lhs_first ? pair.rhs_position : pair.lhs_position;
    state.max_overlap = {std::max(state.max_overlap.x, pair.overlap.x), std::max(state.max_overlap.y, pair.overlap.y),
                         std::max(state.max_overlap.z, pair.overlap.z)};
    state.handled_this_frame = true;
    const bool touched_before =
        state.result_previous == CollisionResult::started || state.result_previous == CollisionResult::continuing;
    state.result = touched_before ? CollisionResult::continuing : CollisionResult::started;
  }
  _pairs_applied = count;
  _pairs_applied_to = &states;
  for (auto& [outer_name, inner] : states) {
    for (auto& [inner_name, state] : inner) {
      if (state.handled_this_frame) continue;
      state.handled_this_frame = true;
      const bool touched_before =
          state.result_previous == CollisionResult::started || state.result_previous == CollisionResult::continuing;
      state.result = touched_before ? CollisionResult::exited : CollisionResult::apart;
    }
  }
}

void CColliderMgr::IssueCollisionCommands(const CollisionResults& results, CollisionStates& states,
                                          const std::vector<CollisionCheck>& checks) {
  const tstring& screenspace = CurrentScreenSpace();
  // The checks by the pair of groups they join (in either order), each pair's checks in their own order.
  _checks_by_groups.clear();
  for (uint32_t i = 0; i < checks.size(); ++i)
    _checks_by_groups.emplace_back(GroupPairKey(checks[i].obj_lhs_group_id, checks[i].obj_rhs_group_id), i);
  std::sort(_checks_by_groups.begin(), _checks_by_groups.end());
  // The results that run commands, as bits: asked once per state.
  uint32_t wanted = 0;
  for (const CollisionResult result : results)
    if (static_cast<uint32_t>(result) < 32) wanted |= 1u << static_cast<uint32_t>(result);
  const auto is_wanted = [wanted](CollisionResult result) {
    return static_cast<uint32_t>(result) < 32 && (wanted >> static_cast<uint32_t>(result) & 1u) != 0;
  };
  for (auto& [outer_name, inner] : states) {
    for (auto& [inner_name, state] : inner) {
      if (state.command_issued || !is_wanted(state.result)) continue;
      if (state.objects_and_check_screenspace != screenspace) continue;
      const uint64_t key = GroupPairKey(state.lhs_group, state.rhs_group);
      auto entry = std::lower_bound(_checks_by_groups.begin(), _checks_by_groups.end(), std::make_pair(key, 0u));
      for (; entry != _checks_by_groups.end() && entry->first == key; ++entry) {
        const CollisionCheck& check = checks[entry->second];
        if (!CheckAnswers(check.type, state.result)) continue;
        if (check.screenspace_name != state.objects_and_check_screenspace) continue;
        if (!TriggerConditionHolds(check.trigger_condition)) continue;
        if (state.lhs_group == check.obj_lhs_group_id) {
          ExecuteCollisionCommand(check.command, outer_name, inner_name, state.lhs_position, state.rhs_position,
                                  state.max_overlap);
        } else {
          ExecuteCollisionCommand(check.command, inner_name, outer_name, state.rhs_position, state.lhs_position,
                                  state.max_overlap);
        }
        state.command_issued = true;
      }
    }
  }
}

void CColliderMgr::ExecuteCollisionCommand(const tstring& command, const tstring& lhs_name, const tstring& rhs_name,
                                           const CoreMath::Vector3& lhs_position, const CoreMath::Vector3& rhs_position,
                                           const CoreMath::Vector3& overlap) {
  if (command.empty()) return;
  ParseHandler::ParseInfo info;
  info.source = fmt::format(L"collision. lhs: '{}' rhs: '{}'", lhs_name, rhs_name);
  info.line = SafeFormat(command, Quoted(lhs_name), Quoted(rhs_name), lhs_position.x, lhs_position.y, lhs_position.z,
                         rhs_position.x, rhs_position.y, rhs_position.z, overlap.x, overlap.y, overlap.z);
  ParseHandler::ParseCmdLineFromCallback(std::move(info));
}

// ---- face checks ----

void CColliderMgr::CheckFaceCollisions(const CollisionCheck& check, const std::vector<NObj*>& tile_objs,
                                       const tstring& screenspace_name) {
  (void)screenspace_name;
  struct Side {
    TileDirection side;
    int32_t dx;
    int32_t dy;
    TileDirection viewer_facing;
  };
  static constexpr Side kSides[] = {
      {kTileDirectionLeft, -1, 0, kTileDirectionRight},
      {kTileDirectionRight, 1, 0, kTileDirectionLeft},
      {kTileDirectionDown, 0, 1, kTileDirectionUp},
      {kTileDirectionUp, 0, -1, kTileDirectionDown},
  };
  const auto group_of = [](NObj& obj) {
    const CCollider* collider = obj.GetAbstractState().FindComponent<CCollider>();
    return collider ? static_cast<int32_t>(collider->GetData().group_id) : 0;
  };
  for (NObj* target : tile_objs) {
    if (group_of(*target) != check.obj_lhs_group_id) continue;
    const std::optional<TilePlacement> at = TilePlacementOf(target->GetAbstractState());
    if (!at) continue;
    for (NObj* viewer : tile_objs) {
      if (group_of(*viewer) != check.obj_rhs_group_id) continue;
      const std::optional<TilePlacement> from = TilePlacementOf(viewer->GetAbstractState());
      if (!from) continue;
      const bool faces = std::any_of(std::begin(kSides), std::end(kSides), [&](const Side& side) {
        return check.restrict_to_directions.contains(static_cast<int32_t>(side.side)) &&
               from->tile.x == at->tile.x + side.dx && from->tile.y == at->tile.y + side.dy &&
               from->direction == static_cast<int32_t>(side.viewer_facing);
      });
      if (!faces) continue;
      if (TriggerConditionHolds(check.trigger_condition)) {
        ParseHandler::ParseInfo info;
        info.source = fmt::format(L"collision. target: '{}' viewer: '{}'", target->GetName(), viewer->GetName());
        info.line = SafeFormat(check.command, Quoted(target->GetName()), Quoted(viewer->GetName()));
        ParseHandler::ParseCmdLineFromCallback(std::move(info));
      }
      break;
    }
  }
}

}  // namespace qor
