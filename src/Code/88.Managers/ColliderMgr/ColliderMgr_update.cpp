// CColliderMgr's frame passes: the per-frame reset, the candidate list, detection of touching colliders (a sweep
// along x in strips along y keeps far pairs out of the exact tests; a tile walker meets every tile it walked over in
// the frame; a pass whose colliders read as in the last pass or the last frame takes its pairs again; a pass takes the
// pairs in candidate order up to its bounds), the collision states, the check commands and the face checks of tile
// objects.
#include <fmt/xchar.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <tuple>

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
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/SafeFormat.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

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
// The condition is read for the check's script.
bool TriggerConditionHolds(const CollisionCheck& check) {
  if (check.trigger_condition.empty()) return true;
  static const tstring true_text = Calc::Token::TrueToken().literal;
  const CParserMgr::CurParserScope bound(CParserMgr::ParserIdOfBinding(check.bound_parser));
  return CVarParserMgr::GetInstance().EvalToString(check.trigger_condition) == true_text;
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

// Scratch kept from pass to pass is given back once it grew past this: a scene with millions of touching pairs holds
// its pairs and states, not as much again in scratch besides.
constexpr size_t kLargeScratchBytes = size_t{8} << 20;

template <class T>
void ReleaseIfLarge(std::vector<T>& scratch) {
  if (scratch.capacity() * sizeof(T) > kLargeScratchBytes) std::vector<T>().swap(scratch);
}

// A float's place in the order of `<` as an unsigned number, both zeros at one place; not for NaN.
uint32_t OrderedBits(float value) {
  const auto bits = std::bit_cast<uint32_t>(value == 0.0f ? 0.0f : value);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// Candidates live apart in memory: a few steps ahead of a walk over them the object is fetched, then its run state
// and state, then the components its state points to.
void PrefetchAhead(const std::vector<std::shared_ptr<NObj>>& objs, size_t at) {
  const size_t count = objs.size();
  if (at + 4 < count) objs[at + 4]->PrefetchObject();
  if (at + 2 < count) objs[at + 2]->PrefetchEntries();
  if (at + 1 < count) objs[at + 1]->PrefetchComponents();
}

}  // namespace

// ---- passes ----

void CColliderMgr::Update_First() {
  ++_frame_number;
  // The last frame's states came from one detection alone: its pairs are kept for a first pass that finds the same.
  _last_frame.valid = _last_detection_valid && _fresh_detections == 1 && _pairs_only_detected &&
                      _pairs_applied == _pairs.size() && _pairs_applied_to != nullptr;
  _last_frame.states = _pairs_applied_to;
  _last_frame.pairs_begin = _last_pairs_begin;
  _last_frame.pairs_end = _last_pairs_end;
  _last_frame.pairs.swap(_pairs);
  _last_frame.sides.swap(_sides);
  ForgetAppliedPairs();
  _collision_checks.DiscardFutureEntries();
  _collision_states.DiscardFutureEntries();
  if (!qor::LineTrackHelper::IsGameplayMode()) {
    _collision_states.PushNewVal();
    ForgetLastFrame();
    return;
  }
  ClearFramePairs();
  if (_collision_states.getCurVal().size() == 0) return;
  CollisionStateTable& states = _collision_states.getCurValToModify();
  // One walk: the pairs that are apart go, the others begin the frame (no flag set, so no overlap yet either).
  std::vector<CollisionStateTable::Key>& keys = states.keys;
  size_t kept = 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    CollisionStateTable::Key key = keys[k];
    if (key.result == CollisionResult::none || key.result == CollisionResult::apart) continue;
    key.result_previous = key.result;
    key.flags = 0;
    if (kept != k) states.values[kept] = states.values[k];
    keys[kept++] = key;
  }
  keys.resize(kept);
  states.values.resize(kept);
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
    if (const CTransform* transform = _collision_filter_obj->GetAbstractState().FindComponent<CTransform>())
      _collision_filter_obj_position = transform->GetWorldCentreQor();
  }

  // The candidates: the collider objects that are not going, with an active collider, near the filter object when
  // there is one. Tested as the walk meets them, into the list's own storage.
  const auto kept = [this, filter](NObj& obj) {
    if (obj.IsKilledOrPendingDestroy()) return false;
    NState_Abstract& state = obj.ChangeAbstractStateInPlace();
    const CCollider* collider = state.FindComponent<CCollider>();
    if (collider == nullptr || !collider->GetData().active) return false;
    if (_collision_filter_obj == nullptr) return true;
    CTransform* transform = state.FindComponent<CTransform>();
    if (transform == nullptr) return true;
    const CoreMath::Vector3 centre = transform->GetWorldCentre();
    const double dx = static_cast<double>(centre.x) - _collision_filter_obj_position.x;
    const double dy = static_cast<double>(centre.y) - _collision_filter_obj_position.y;
    // (A distance that is not a number keeps the object.)
    return !(dx * dx + dy * dy > static_cast<double>(filter->distance_squared));
  };
  CObjHelper::collectObjsWithNTypes(ColliderTypes(), kept, _collision_candidates);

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
  if (!qor::LineTrackHelper::IsGameplayMode() || !CoreHelper::SysVars().run_physics.getCurVal()) return;
  const std::vector<CollisionCheck>& checks = _collision_checks.getCurVal();
  if (checks.empty()) return;

  const bool all_applied = _pairs_applied == _pairs.size();
  const Detection found = DetectCollisions_ThisFrame();
  CollisionStateTable& states = _collision_states.getCurValToModify();
  const bool repeat_last_frame = found == Detection::same_as_last_frame && _last_frame.states == &states;
  const bool same_as_last_pass =
      !repeat_last_frame && found == Detection::same_as_last_pass && all_applied && _pairs_applied_to == &states;
  // The checking mode applies every pair of the frame plainly to a copy of the states, for a shortcut to match.
  std::optional<CollisionStateTable> plain;
  if (check_collisions && (repeat_last_frame || same_as_last_pass)) {
    plain = states;
    const size_t applied = _pairs_applied;
    const CollisionStateTable* applied_to = _pairs_applied_to;
    UpdateCollisionStates(*plain);
    _pairs_applied = applied;
    _pairs_applied_to = applied_to;
  }
  if (repeat_last_frame) {
    RepeatLastFrame(states);
  } else if (same_as_last_pass) {
    // The same pairs once more leave every state as the pairs before them left it.
    _pairs_applied = _pairs.size();
  } else {
    UpdateCollisionStates(states);
  }
  if (plain && !(*plain == states))
    ReportCollisionDifference(
        fmt::format("collision check: frame {}: the states taken {} differ from the states the frame's {} pairs make "
                    "(applied plainly: {} states, taken: {} states)",
                    _frame_number, repeat_last_frame ? "from the last frame" : "from the last pass", _pairs.size(),
                    plain->size(), states.size()));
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

bool CColliderMgr::MakeColliderInfo(NObj& obj, NState_Abstract& state, const CCollider& collider, ColliderInfo& info) {
  const CCollider::Data& data = collider.GetData();
  info.name = &obj.GetName();
  info.obj = &obj;
  info.naming_stamp = obj.GetNamingStamp();
  info.collider = &collider;
  info.accept_collision_type = data.accept_collision_type;
  info.screenspace_name = &obj.GetScreenSpaceInfo().name;
  info.shape = data.shape;
  info.group_id = data.group_id;
  CTransform* transform = state.FindComponent<CTransform>();
  // A centred rectangle or a sphere of the object's own collider reads as in the last detection when its transform's
  // stamps, scale multiplier and collider data are those of the last detection's info at the same place.
  info.transform = transform;
  info.collider_data = data;
  info.geometry_stamped = transform != nullptr &&
                          ((data.shape == ColliderType::rect && data.rect_offset.x == 0 && data.rect_offset.y == 0) ||
                           data.shape == ColliderType::sphere) &&
                          collider.HasContainer() && collider.GetContainer()->GetOwnerObj() == &obj;
  if (info.geometry_stamped) {
    const glm::mat4& world = transform->GetTransformWorld();
    info.world_stamp = transform->GetWorldStamp();
    info.local_stamp = transform->GetData().GetStamp();
    info.scale_multiplier = transform->GetScaleMultiplier();
    const auto at = static_cast<size_t>(&info - _infos.data());
    const ColliderInfo* last = at < _last_infos.size() ? &_last_infos[at] : nullptr;
    if (last != nullptr && last->geometry_stamped && last->collider == &collider && last->transform == transform &&
        last->world_stamp == info.world_stamp && last->local_stamp == info.local_stamp &&
        last->scale_multiplier == info.scale_multiplier && last->collider_data == data) {
      info.position = last->position;
      info.rect = last->rect;
      info.radius = last->radius;
      info.min_x = last->min_x;
      info.max_x = last->max_x;
      info.min_y = last->min_y;
      info.max_y = last->max_y;
      if (check_collisions) CheckGeometryReadPlainly(state, collider, info, GeometryShortcut::stamps);
      return true;
    }
    // The transform is the owner's, its world matrix just had.
    if (!MakeColliderGeometry(state, collider, transform, &world, info)) return false;
    if (check_collisions) CheckGeometryReadPlainly(state, collider, info, GeometryShortcut::world_matrix_once);
    return true;
  }
  return MakeColliderGeometry(state, collider, transform, nullptr, info);
}

void CColliderMgr::CheckGeometryReadPlainly(NState_Abstract& state, const CCollider& collider, const ColliderInfo& info,
                                            GeometryShortcut shortcut) {
  ColliderInfo plain = info;
  MakeColliderGeometry(state, collider, info.transform, nullptr, plain);
  const auto same = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
  if (same(plain.position.x, info.position.x) && same(plain.position.y, info.position.y) &&
      same(plain.position.z, info.position.z) && plain.rect == info.rect && same(plain.radius, info.radius) &&
      same(plain.min_x, info.min_x) && same(plain.max_x, info.max_x) && same(plain.min_y, info.min_y) &&
      same(plain.max_y, info.max_y))
    return;
  ReportCollisionDifference(fmt::format(
      "collision check: frame {}: the collider of '{}' {}, but read plainly it is at ({} {} {}) rect ({} {} {} {}) "
      "radius {} where {} ({} {} {}) rect ({} {} {} {}) radius {}",
      _frame_number, NHelper::ws2s(*info.name),
      shortcut == GeometryShortcut::stamps ? "keeps the stamps of the last detection"
                                           : "is read under its world matrix asked for once",
      plain.position.x, plain.position.y, plain.position.z, plain.rect.x, plain.rect.y, plain.rect.w, plain.rect.h,
      plain.radius, shortcut == GeometryShortcut::stamps ? "the last detection had" : "that read gave", info.position.x,
      info.position.y, info.position.z, info.rect.x, info.rect.y, info.rect.w, info.rect.h, info.radius));
}

bool CColliderMgr::MakeColliderGeometry(NState_Abstract& state, const CCollider& collider, CTransform* transform,
                                        const glm::mat4* owner_world, ColliderInfo& info) {
  const CCollider::Data& data = collider.GetData();
  // A rectangle without an offset is centred where its transform is: its world centre is read once, with the rect.
  const bool centred_rect = data.shape == ColliderType::rect && data.rect_offset.x == 0 && data.rect_offset.y == 0;
  if (!centred_rect) info.position = transform ? transform->GetWorldCentre() : CoreMath::Vector3{0, 0, 0};
  info.rect = {};
  info.radius = 0;
  switch (data.shape) {
    case ColliderType::rect: {
      const CCollider::WorldRect world = centred_rect && owner_world != nullptr
                                             ? collider.CentredRectUnder(*transform, *owner_world)
                                             : collider.getCollisionRectWorld();
      if (centred_rect) info.position = transform ? world.centre : CoreMath::Vector3{0, 0, 0};
      info.rect = world.rect;
      info.min_x = static_cast<float>(info.rect.x);
      info.max_x = static_cast<float>(static_cast<int64_t>(info.rect.x) + info.rect.w);
      info.min_y = static_cast<float>(info.rect.y);
      info.max_y = static_cast<float>(static_cast<int64_t>(info.rect.y) + info.rect.h);
      break;
    }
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

bool CColliderMgr::SameForDetection(const ColliderInfo& a, const ColliderInfo& b) {
  return a.name_id == b.name_id && a.accept_collision_type == b.accept_collision_type &&
         a.screenspace_id == b.screenspace_id && a.shape == b.shape && a.position == b.position && a.rect == b.rect &&
         a.radius == b.radius && a.group_id == b.group_id;
}

CColliderMgr::Detection CColliderMgr::DetectCollisions_ThisFrame() {
  _infos.clear();
  const auto give_up = [this] {
    _last_detection_valid = false;
    _pair_bound_met = false;
    ForgetLastFrame();
    return Detection::fresh;
  };
  // Pairs found before can be taken again: colliders that all read as the last detection's infos did (by the same
  // stamps MakeColliderInfo takes their numbers and places by) take them without making the infos. The checking
  // mode makes the infos all the same and compares.
  const bool can_repeat =
      !_test_every_pair && (_last_detection_valid || (_last_frame.valid && _pairs.empty() && _sides.empty()));
  const bool read_as_last = can_repeat && CandidatesReadAsLastInfos();
  if (read_as_last && !check_collisions) return RepeatLastDetection();

  for (size_t i = 0; i < _collision_candidates.size(); ++i) {
    PrefetchAhead(_collision_candidates, i);
    NObj* obj = _collision_candidates[i].get();
    NState_Abstract& state = obj->ChangeAbstractStateInPlace();
    const CCollider* collider = state.FindComponent<CCollider>();
    if (collider == nullptr) {
      TECORE_REPORT_FAILED("collider_obj_state.HasComponent<CCollider>()");
      return give_up();
    }
    if (obj->GetRunState() != NRunState::running) continue;
    if (!collider->GetData().active) continue;
    ColliderInfo& info = _infos.emplace_back();
    if (!MakeColliderInfo(*obj, state, *collider, info)) return give_up();
    if (info.shape == ColliderType::rect_tile) AddPassedTileInfos(*obj);
  }
  NumberNames();
  IndexScreenSpaces();

  // The every-pair reference takes no shortcut.
  const bool same_infos = !_test_every_pair && _last_infos.size() == _infos.size() &&
                          std::equal(_infos.begin(), _infos.end(), _last_infos.begin(), SameForDetection);
  if (read_as_last && !same_infos)
    ReportCollisionDifference(
        fmt::format("collision check: frame {}: the {} colliders keep the stamps of the last detection, but read "
                    "plainly they differ from its infos",
                    _frame_number, _infos.size()));
  if (same_infos && can_repeat) return RepeatLastDetection();

  const auto side_base = static_cast<uint32_t>(_sides.size());
  for (size_t i = 0; i < _infos.size(); ++i) {
    ColliderInfo& info = _infos[i];
    info.side = side_base + static_cast<uint32_t>(i);
    _sides.push_back({info.name_id, static_cast<int32_t>(info.group_id), info.position, info.screenspace_id});
  }
  _last_pairs_begin = _pairs.size();
  if (_test_every_pair) {
    TestEveryPair();
  } else {
    SweepPairs();
    if (check_collisions) CheckPairsAgainstEveryPair(_last_pairs_begin, _pairs.size(), Detection::fresh);
  }
  _last_pairs_end = _pairs.size();
  // The next pass makes its infos afresh.
  _last_infos.swap(_infos);
  _last_detection_valid = true;
  ++_fresh_detections;
  return Detection::fresh;
}

bool CColliderMgr::CandidatesReadAsLastInfos() {
  // What MakeColliderInfo checks before it takes an info's name numbers and place from the last detection's info at
  // the same place, for every candidate it would make an info of.
  size_t at = 0;
  for (size_t i = 0; i < _collision_candidates.size(); ++i) {
    PrefetchAhead(_collision_candidates, i);
    NObj& obj = *_collision_candidates[i];
    NState_Abstract& state = obj.ChangeAbstractStateInPlace();
    const CCollider* collider = state.FindComponent<CCollider>();
    if (collider == nullptr) return false;
    if (obj.GetRunState() != NRunState::running) continue;
    const CCollider::Data& data = collider->GetData();
    if (!data.active) continue;
    if (at >= _last_infos.size()) return false;
    const ColliderInfo& last = _last_infos[at++];
    if (!last.geometry_stamped || last.obj != &obj || last.collider != collider || !(last.collider_data == data) ||
        last.naming_stamp != obj.GetNamingStamp() || last.name != &obj.GetName() ||
        last.screenspace_name != &obj.GetScreenSpaceInfo().name)
      return false;
    CTransform* transform = state.FindComponent<CTransform>();
    if (transform != last.transform || !collider->HasContainer() || collider->GetContainer()->GetOwnerObj() != &obj)
      return false;
    transform->GetTransformWorld();
    if (transform->GetWorldStamp() != last.world_stamp || transform->GetData().GetStamp() != last.local_stamp ||
        transform->GetScaleMultiplier() != last.scale_multiplier)
      return false;
  }
  return at == _last_infos.size();
}

CColliderMgr::Detection CColliderMgr::RepeatLastDetection() {
  // Nothing moved since the last pass of this frame: its pairs come again.
  if (_last_detection_valid) {
    const size_t begin = _pairs.size();
    _pairs.reserve(begin + (_last_pairs_end - _last_pairs_begin));
    for (size_t i = _last_pairs_begin; i < _last_pairs_end; ++i) _pairs.push_back(_pairs[i]);
    _pair_tests_last_pass = 0;
    if (check_collisions) CheckPairsAgainstEveryPair(begin, _pairs.size(), Detection::same_as_last_pass);
    return Detection::same_as_last_pass;
  }
  // Nothing moved since the last frame's detection, and this frame has no pairs yet: the last frame's come again.
  _pairs.swap(_last_frame.pairs);
  _sides.swap(_last_frame.sides);
  _pairs.resize(_last_frame.pairs_end);
  _pairs.erase(_pairs.begin(), _pairs.begin() + static_cast<ptrdiff_t>(_last_frame.pairs_begin));
  _last_pairs_begin = 0;
  _last_pairs_end = _pairs.size();
  _last_detection_valid = true;
  _fresh_detections = 1;
  _pair_tests_last_pass = 0;
  if (check_collisions) CheckPairsAgainstEveryPair(0, _pairs.size(), Detection::same_as_last_frame);
  return Detection::same_as_last_frame;
}

void CColliderMgr::NumberNames() {
  // A candidate in the same place as in the last detection is mostly the same object, named as it was then.
  size_t mismatches = 0;
  std::string first_mismatch;
  for (size_t i = 0; i < _infos.size(); ++i) {
    ColliderInfo& info = _infos[i];
    const ColliderInfo* last = i < _last_infos.size() ? &_last_infos[i] : nullptr;
    info.numbers_known = last != nullptr && last->obj == info.obj && last->naming_stamp == info.naming_stamp &&
                         last->name == info.name && last->screenspace_name == info.screenspace_name;
    if (!info.numbers_known) {
      info.name_id = _names.Id(*info.name);
      continue;
    }
    info.name_id = last->name_id;
    info.screenspace_id = last->screenspace_id;
    if (check_collisions &&
        (_names.Text(info.name_id) != *info.name || _names.Text(info.screenspace_id) != *info.screenspace_name)) {
      if (mismatches++ == 0)
        first_mismatch = fmt::format("'{}' on '{}' was '{}' on '{}'", NHelper::ws2s(*info.name),
                                     NHelper::ws2s(*info.screenspace_name), NHelper::ws2s(_names.Text(info.name_id)),
                                     NHelper::ws2s(_names.Text(info.screenspace_id)));
      info.numbers_known = false;
      info.name_id = _names.Id(*info.name);
    }
  }
  if (mismatches > 0)
    ReportCollisionDifference(
        fmt::format("collision check: frame {}: {} colliders keep the naming stamp of the last "
                    "detection but not its names, the first {}",
                    _frame_number, mismatches, first_mismatch));
}

void CColliderMgr::IndexScreenSpaces() {
  // Few distinct screen spaces exist at once, so a short list beats a hash of every name; an info whose number is
  // known is found by that number, the others by their text.
  _screenspaces.clear();
  _screenspace_ids.clear();
  for (size_t i = 0; i < _infos.size(); ++i) {
    ColliderInfo& info = _infos[i];
    size_t index = 0;
    if (info.numbers_known) {
      index = static_cast<size_t>(std::find(_screenspace_ids.begin(), _screenspace_ids.end(), info.screenspace_id) -
                                  _screenspace_ids.begin());
      if (index == _screenspace_ids.size()) {
        _screenspaces.push_back(info.screenspace_name);
        _screenspace_ids.push_back(info.screenspace_id);
      }
    } else {
      const tstring& name = *info.screenspace_name;
      index = static_cast<size_t>(std::find_if(_screenspaces.begin(), _screenspaces.end(),
                                               [&](const tstring* seen) { return seen == &name || *seen == name; }) -
                                  _screenspaces.begin());
      if (index == _screenspaces.size()) {
        _screenspaces.push_back(&name);
        _screenspace_ids.push_back(_names.Id(name));
      }
    }
    info.screenspace_index = static_cast<uint32_t>(index);
    info.screenspace_id = _screenspace_ids[index];
  }
}

template <class Visit>
bool CColliderMgr::ListEveryPair(Visit&& visit, uint64_t& tests) const {
  // The pairs that may touch are those whose boxes meet (a touching pair whose boxes do not meet is one too, so that a
  // fault of the broad phase shows as a pair the sweep lacks).
  size_t near = 0;
  size_t touching = 0;
  const size_t count = _infos.size();
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = i + 1; j < count; ++j) {
      const ColliderInfo& a = _infos[i];
      const ColliderInfo& b = _infos[j];
      if (!MayTouch(a, b)) continue;
      ++tests;
      float overlap_x = 0;
      float overlap_y = 0;
      const bool touch = Touch(a, b, overlap_x, overlap_y);
      if (!touch && !BoxesMeet(a, b)) continue;
      if (near == kMaxPairTestsPerPass) return true;
      ++near;
      if (!touch) continue;
      if (touching == kMaxPairsPerPass) return true;
      ++touching;
      visit(a, b, overlap_x, overlap_y);
    }
  }
  return false;
}

void CColliderMgr::TestEveryPair() {
  uint64_t tests = 0;
  const size_t begin = _pairs.size();
  const bool stopped = ListEveryPair(
      [this](const ColliderInfo& a, const ColliderInfo& b, float overlap_x, float overlap_y) {
        _pairs.push_back({a.side, b.side, overlap_x, overlap_y});
      },
      tests);
  _pair_tests_last_pass = tests;
  NotePairBound(stopped, _pairs.size() - begin);
}

void CColliderMgr::SweepPairs() {
  // Broad phase: the infos go into horizontal strips by their extent along y, and a sweep along x in each strip finds
  // the pairs whose extents meet in x and y (a pair counts in the strip where the lower of its two tops lies, so it
  // counts once). They are then taken in candidate order, as a test of every pair lists them, within the pass'
  // bounds. Once more near pairs are found than the bounds can take, those after the last the pass can still take
  // are left out as they are met, and candidates after that one's first pair only with those before.
  const auto count = static_cast<uint32_t>(_infos.size());
  MakeStrips();
  _touching.clear();
  uint64_t near_pairs = 0;
  uint64_t last_kept = ~uint64_t{0};
  uint32_t first_late = count;
  bool dropped = false;
  const size_t strips = _strip_starts.size() - 1;
  for (size_t strip = 0; strip < strips; ++strip) {
    const uint32_t strip_end = _strip_starts[strip + 1];
    for (uint32_t oi = _strip_starts[strip]; oi < strip_end; ++oi) {
      const SweepEntry& a = _sweep[oi];
      const bool late = a.index >= first_late;
      for (uint32_t oj = oi + 1; oj < strip_end;) {
        if (late) {
          oj = _early_next[oj];
          if (oj >= strip_end) break;
        }
        const SweepEntry& b = _sweep[oj];
        if (b.min_x > a.max_x) break;
        // Colliders of a's own group are passed over a run at a time (stacked ones of one group, say).
        if (b.group_id == a.group_id) {
          oj = b.group_run_end;
          continue;
        }
        ++oj;
        if (b.min_y > a.max_y || a.min_y > b.max_y) continue;
        if (a.shape != b.shape || a.screenspace_index != b.screenspace_index) continue;
        // StripOf never falls as y grows: the strip of the higher min_y is the later of the two first strips.
        if (std::max(a.first_strip, b.first_strip) != strip) continue;
        ++near_pairs;
        const uint64_t pair = (uint64_t{std::min(a.index, b.index)} << 32) | std::max(a.index, b.index);
        if (pair > last_kept) {
          dropped = true;
          continue;
        }
        _touching.push_back(pair);
        // (What is kept afterwards is within the bounds, so as many again come before the next time.)
        if (_touching.size() < 2 * kMaxPairTestsPerPass) continue;
        const size_t found = _touching.size();
        last_kept = KeepPairsWithinBounds();
        dropped = dropped || _touching.size() < found;
        const auto last_first = static_cast<uint32_t>(last_kept >> 32);
        if (last_first + 1 < first_late) MarkEarlyEntries(first_late = last_first + 1);
      }
    }
  }
  // Into candidate order without comparing pairs: counted into place by the second info, then (keeping that order)
  // by the first.
  _partner_starts.assign(count + 1, 0);
  _second_starts.assign(count + 1, 0);
  for (const uint64_t pair : _touching) {
    ++_partner_starts[(pair >> 32) + 1];
    ++_second_starts[(pair & 0xffffffffu) + 1];
  }
  for (uint32_t i = 0; i < count; ++i) {
    _partner_starts[i + 1] += _partner_starts[i];
    _second_starts[i + 1] += _second_starts[i];
  }
  _by_second.resize(_touching.size());
  _partner_fill.assign(_second_starts.begin(), _second_starts.end() - 1);
  for (const uint64_t pair : _touching)
    _by_second[_partner_fill[pair & 0xffffffffu]++] = static_cast<uint32_t>(pair >> 32);
  _partners.resize(_touching.size());
  _partner_fill.assign(_partner_starts.begin(), _partner_starts.end() - 1);
  for (uint32_t second = 0; second < count; ++second)
    for (uint32_t k = _second_starts[second]; k < _second_starts[second + 1]; ++k)
      _partners[_partner_fill[_by_second[k]]++] = second;
  _pair_tests_last_pass = near_pairs;
  ReleaseIfLarge(_touching);
  ReleaseIfLarge(_touching_keys);
  ReleaseIfLarge(_early_next);
  ReleaseIfLarge(_by_second);
  const size_t begin = _pairs.size();
  const bool stopped = TakeNearPairsInOrder(dropped);
  ReleaseIfLarge(_partners);
  NotePairBound(stopped, _pairs.size() - begin);
}

bool CColliderMgr::TakeNearPairsInOrder(bool dropped) {
  const size_t begin = _pairs.size();
  size_t tests = 0;
  const auto count = static_cast<uint32_t>(_infos.size());
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t k = _partner_starts[i]; k < _partner_starts[i + 1]; ++k) {
      if (tests == kMaxPairTestsPerPass) return true;
      ++tests;
      const ColliderInfo& a = _infos[i];
      const ColliderInfo& b = _infos[_partners[k]];
      float overlap_x = 0;
      float overlap_y = 0;
      if (!Touch(a, b, overlap_x, overlap_y)) continue;
      if (_pairs.size() - begin == kMaxPairsPerPass) return true;
      _pairs.push_back({a.side, b.side, overlap_x, overlap_y});
    }
  }
  // Every pair kept was taken: the pairs left out came after the last the bounds let the pass take.
  return dropped;
}

uint64_t CColliderMgr::KeepPairsWithinBounds() {
  // At most the tests a pass makes: the first of the near pairs.
  uint64_t last = ~uint64_t{0};
  if (_touching.size() > kMaxPairTestsPerPass) {
    const auto last_tested = _touching.begin() + static_cast<ptrdiff_t>(kMaxPairTestsPerPass - 1);
    std::nth_element(_touching.begin(), last_tested, _touching.end());
    last = *last_tested;
    _touching.resize(kMaxPairTestsPerPass);
  }
  // Among them, past the touching pairs a pass reports: up to the first touching pair after those.
  _touching_keys.clear();
  for (const uint64_t pair : _touching) {
    float overlap_x = 0;
    float overlap_y = 0;
    if (Touch(_infos[pair >> 32], _infos[pair & 0xffffffffu], overlap_x, overlap_y)) _touching_keys.push_back(pair);
  }
  if (_touching_keys.size() > kMaxPairsPerPass) {
    const auto first_past = _touching_keys.begin() + static_cast<ptrdiff_t>(kMaxPairsPerPass);
    std::nth_element(_touching_keys.begin(), first_past, _touching_keys.end());
    last = std::min(last, *first_past);
    _touching.erase(std::remove_if(_touching.begin(), _touching.end(), [last](uint64_t pair) { return pair > last; }),
                    _touching.end());
  }
  return last;
}

void CColliderMgr::MarkEarlyEntries(uint32_t first_late) {
  _early_next.resize(_sweep.size());
  const size_t strips = _strip_starts.size() - 1;
  for (size_t strip = 0; strip < strips; ++strip) {
    const uint32_t begin = _strip_starts[strip];
    const uint32_t end = _strip_starts[strip + 1];
    for (uint32_t at = end; at-- > begin;)
      _early_next[at] = _sweep[at].index < first_late ? at : (at + 1 < end ? _early_next[at + 1] : end);
  }
}

void CColliderMgr::NotePairBound(bool met, size_t reported) {
  _pair_bound_met = met;
  if (!met) {
    if (reported <= kMaxPairsPerPass - kMaxPairsPerPass / 4) _pair_bound_reported = false;
    return;
  }
  if (_pair_bound_reported) return;
  _pair_bound_reported = true;
  LogOrConsole(kLogWarning,
               fmt::format(L"collision detection: more than {} touching pairs or more than {} pairs to test in one "
                           L"pass, the most a pass takes; the pairs after those, in the order of the colliders in the "
                           L"scene, count as apart",
                           kMaxPairsPerPass, kMaxPairTestsPerPass));
}

size_t CColliderMgr::StripOf(float y) const {
  const double at = (static_cast<double>(y) - _strip_base) / _strip_height;
  if (!(at > 0)) return 0;
  return std::min(static_cast<size_t>(at), _strip_count - 1);
}

void CColliderMgr::MakeStrips() {
  const auto count = static_cast<uint32_t>(_infos.size());
  // The strips' height: twice the infos' mean extent along y, so that most infos lie in one or two strips. Infos with
  // no extent (never touching anything) take part in no strip.
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  double extents = 0;
  uint32_t placed = 0;
  // What the sweep reads of each info, packed close together in candidate order (no extent: index kNoEntry).
  _sweep_entries.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const ColliderInfo& info = _infos[i];
    const bool extent = info.min_x <= info.max_x && info.min_y <= info.max_y;
    _sweep_entries[i] = {
        info.min_x, info.max_x, info.min_y, info.max_y, extent ? i : kNoEntry, info.group_id, info.screenspace_index,
        info.shape, 0};
    if (!extent) continue;
    lowest = std::min(lowest, static_cast<double>(info.min_y));
    highest = std::max(highest, static_cast<double>(info.max_y));
    extents += static_cast<double>(info.max_y) - info.min_y;
    ++placed;
  }
  size_t strips = 1;
  _strip_base = placed > 0 ? lowest : 0;
  _strip_height = 1;
  if (placed > 1 && std::isfinite(highest - lowest) && highest > lowest) {
    _strip_height = std::max(2 * extents / placed, (highest - lowest) / kMaxStrips);
    if (!(_strip_height > 0)) _strip_height = highest - lowest;
    strips = std::clamp<size_t>(static_cast<size_t>((highest - lowest) / _strip_height) + 1, 1, kMaxStrips);
  }
  // Each info goes into every strip its extent reaches; when tall infos would go into many, one strip holds all.
  _strip_starts.assign(strips + 2, 0);
  // Counting finds each entry's strips (in the order along x), placing reuses them.
  const auto place_all = [&](bool count_only) {
    size_t placements = 0;
    _x_spans.resize(_x_order.size());
    // Filled in the order along x, so that each strip comes out sorted.
    for (size_t k = 0; k < _x_order.size(); ++k) {
      const SweepEntry& entry = _sweep_entries[static_cast<uint32_t>(_x_order[k])];
      if (count_only)
        _x_spans[k] = {static_cast<uint32_t>(StripOf(entry.min_y)), static_cast<uint32_t>(StripOf(entry.max_y))};
      const auto [from, to] = _x_spans[k];
      placements += size_t{to} - from + 1;
      for (size_t strip = from; strip <= to; ++strip) {
        if (count_only) {
          ++_strip_starts[strip + 2];
        } else {
          SweepEntry& placed = _sweep[_strip_starts[strip + 1]++];
          placed = entry;
          placed.first_strip = from;
        }
      }
    }
    return placements;
  };
  OrderAlongX();
  _strip_count = strips;
  if (strips > 1 && place_all(true) > size_t{4} * count) {
    strips = _strip_count = 1;
    _strip_starts.assign(strips + 2, 0);
  }
  if (strips == 1) place_all(true);
  for (size_t strip = 0; strip < strips; ++strip) _strip_starts[strip + 2] += _strip_starts[strip + 1];
  _sweep.resize(_strip_starts[strips + 1]);
  place_all(false);
  _strip_starts.pop_back();
  // Where each run of one group ends (no entry of it pairs with another of it).
  for (size_t strip = 0; strip < strips; ++strip) {
    const uint32_t begin = _strip_starts[strip];
    const uint32_t end = _strip_starts[strip + 1];
    for (uint32_t at = end; at-- > begin;) {
      const bool run_goes_on = at + 1 < end && _sweep[at + 1].group_id == _sweep[at].group_id;
      _sweep[at].group_run_end = run_goes_on ? _sweep[at + 1].group_run_end : at + 1;
    }
  }
}

void CColliderMgr::OrderAlongX() {
  // The infos with an extent by (min_x, index), begun from the last pass' order: colliders that moved a little leave
  // it nearly sorted, so an insertion sort moves few; past a budget of moves a full sort takes over. Each is sorted
  // as one number: min_x's place among floats above its index (min_x of an entry with an extent is no NaN).
  const auto count = static_cast<uint32_t>(_sweep_entries.size());
  const auto key_of = [this](uint32_t index) {
    return (uint64_t{OrderedBits(_sweep_entries[index].min_x)} << 32) | index;
  };
  _x_seen.assign(count, 0);
  size_t kept = 0;
  for (const uint64_t last : _x_order) {
    const auto index = static_cast<uint32_t>(last);
    if (index >= count || _x_seen[index] || _sweep_entries[index].index == kNoEntry) continue;
    _x_seen[index] = 1;
    _x_order[kept++] = key_of(index);
  }
  _x_order.resize(kept);
  for (uint32_t i = 0; i < count; ++i)
    if (!_x_seen[i] && _sweep_entries[i].index != kNoEntry) _x_order.push_back(key_of(i));
  const size_t budget = size_t{16} * _x_order.size() + 64;
  size_t moves = 0;
  for (size_t k = 1; k < _x_order.size() && moves <= budget; ++k) {
    const uint64_t key = _x_order[k];
    size_t at = k;
    for (; at > 0 && key < _x_order[at - 1]; --at) _x_order[at] = _x_order[at - 1];
    moves += k - at;
    _x_order[at] = key;
  }
  if (moves > budget) std::sort(_x_order.begin(), _x_order.end());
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

bool CColliderMgr::Touch(const ColliderInfo& a, const ColliderInfo& b, float& overlap_x, float& overlap_y) {
  overlap_x = overlap_y = 0;
  switch (a.shape) {
    case ColliderType::rect_tile:
      return a.position == b.position;
    case ColliderType::rect: {
      const int64_t ox = std::min<int64_t>(int64_t{a.rect.x} + a.rect.w, int64_t{b.rect.x} + b.rect.w) -
                         std::max<int64_t>(a.rect.x, b.rect.x);
      const int64_t oy = std::min<int64_t>(int64_t{a.rect.y} + a.rect.h, int64_t{b.rect.y} + b.rect.h) -
                         std::max<int64_t>(a.rect.y, b.rect.y);
      if (ox < 0 || oy < 0) return false;
      overlap_x = static_cast<float>(ox);
      overlap_y = static_cast<float>(oy);
      return true;
    }
    case ColliderType::sphere: {
      const float dx = a.position.x - b.position.x;
      const float dy = a.position.y - b.position.y;
      const float dz = a.position.z - b.position.z;
      return std::sqrt(dx * dx + dy * dy + dz * dz) <= a.radius + b.radius;
    }
    default:
      return false;
  }
}

// ---- checking mode ----

bool CColliderMgr::CheckRequestedByEnvironment() {
  const char* value = std::getenv(kCheckEnvironmentVariable);
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

void CColliderMgr::ReportCollisionDifference(const std::string& report) {
  if (report_collision_difference)
    report_collision_difference(report);
  else
    LogOrConsole(kLogError, report);
}

void CColliderMgr::CheckPairsAgainstEveryPair(size_t begin, size_t end, Detection found) {
  // A pair as both sides see it: the names, groups, positions and screen spaces of its two colliders and the overlap.
  const auto same_side = [](const PairSide& side, const ColliderInfo& info) {
    return side.name == info.name_id && side.group == static_cast<int32_t>(info.group_id) &&
           side.position == info.position && side.screenspace == info.screenspace_id;
  };
  const auto name_of = [this](uint32_t name_id) { return NHelper::ws2s(_names.Text(name_id)); };
  const char* how = found == Detection::fresh               ? "the sweep"
                    : found == Detection::same_as_last_pass ? "the pairs taken from the last pass"
                                                            : "the pairs taken from the last frame";
  size_t at = begin;
  size_t plain = 0;
  std::string difference;
  const size_t count = _infos.size();
  // Testing every pair, within the bounds of a pass.
  uint64_t tests = 0;
  const bool plain_stopped = ListEveryPair(
      [&](const ColliderInfo& a, const ColliderInfo& b, float overlap_x, float overlap_y) {
        ++plain;
        if (!difference.empty()) return;
        if (at >= end) {
          difference = fmt::format("it lacks '{}' and '{}'", name_of(a.name_id), name_of(b.name_id));
          return;
        }
        const FoundPair& pair = _pairs[at++];
        if (!same_side(_sides[pair.lhs], a) || !same_side(_sides[pair.rhs], b) || pair.overlap_x != overlap_x ||
            pair.overlap_y != overlap_y)
          difference = fmt::format(
              "pair {} is '{}' and '{}' (overlap {} {}) where testing every pair finds '{}' and "
              "'{}' (overlap {} {})",
              at - 1 - begin, name_of(_sides[pair.lhs].name), name_of(_sides[pair.rhs].name), pair.overlap_x,
              pair.overlap_y, name_of(a.name_id), name_of(b.name_id), overlap_x, overlap_y);
      },
      tests);
  if (difference.empty() && at != end)
    difference = fmt::format("it has {} pairs more, the first '{}' and '{}'", end - at,
                             name_of(_sides[_pairs[at].lhs].name), name_of(_sides[_pairs[at].rhs].name));
  if (difference.empty() && plain_stopped != _pair_bound_met)
    difference = fmt::format("it {} at the bounds of a pass, testing every pair {}",
                             _pair_bound_met ? "stopped" : "did not stop", plain_stopped ? "stops" : "does not");
  if (difference.empty()) return;
  ReportCollisionDifference(
      fmt::format("collision check: frame {}: {} found {} pairs among {} colliders, testing every "
                  "pair finds {}: {}",
                  _frame_number, how, end - begin, count, plain, difference));
}

void CColliderMgr::AddPair(const PairSide& lhs, const PairSide& rhs, const CoreMath::Vector3& overlap) {
  _pairs_only_detected = false;
  const auto lhs_side = static_cast<uint32_t>(_sides.size());
  _sides.push_back(lhs);
  _sides.push_back(rhs);
  _pairs.push_back({lhs_side, lhs_side + 1, overlap.x, overlap.y});
}

// ---- states and commands ----

void CColliderMgr::IndexFirstNames(const CollisionStateTable& states) {
  const uint32_t firsts = states.keys.empty() ? 0 : states.keys.back().first + 1;
  _first_starts.assign(size_t{firsts} + 1, 0);
  for (const CollisionStateTable::Key& key : states.keys) ++_first_starts[key.first + 1];
  for (uint32_t first = 0; first < firsts; ++first) _first_starts[first + 1] += _first_starts[first];
}

uint32_t CColliderMgr::FindState(const CollisionStateTable& states, uint32_t first, uint32_t second) const {
  if (size_t{first} + 1 >= _first_starts.size()) return kNoState;
  const auto begin = states.keys.begin() + _first_starts[first];
  const auto end = states.keys.begin() + _first_starts[first + 1];
  const auto found = std::lower_bound(
      begin, end, second, [](const CollisionStateTable::Key& key, uint32_t name) { return key.second < name; });
  if (found == end || found->second != second) return kNoState;
  return static_cast<uint32_t>(found - states.keys.begin());
}

void CColliderMgr::SortNewStates() {
  // By names, equal names kept in pair order: a byte at a time from the least significant, skipping the bytes in
  // which no two entries differ (so few passes for the few names a game has, and no comparisons at any count).
  uint64_t any_set = 0;
  uint64_t all_set = ~uint64_t{0};
  for (const NewState& state : _new_states) {
    any_set |= state.names;
    all_set &= state.names;
  }
  const uint64_t varying = any_set & ~all_set;
  _new_states_scratch.resize(_new_states.size());
  for (int shift = 0; shift < 64; shift += 8) {
    if (((varying >> shift) & 0xffu) == 0) continue;
    _radix_counts.assign(257, 0);
    for (const NewState& state : _new_states) ++_radix_counts[((state.names >> shift) & 0xffu) + 1];
    for (size_t digit = 0; digit < 256; ++digit) _radix_counts[digit + 1] += _radix_counts[digit];
    for (const NewState& state : _new_states)
      _new_states_scratch[_radix_counts[(state.names >> shift) & 0xffu]++] = state;
    _new_states.swap(_new_states_scratch);
  }
}

void CColliderMgr::AddStates(CollisionStateTable& states, const std::vector<NewState>& added, size_t distinct,
                             std::vector<uint32_t>& added_at) {
  // Merged in from the back, so that each state moves once.
  std::vector<CollisionStateTable::Key>& keys = states.keys;
  std::vector<CollisionStateTable::Values>& values = states.values;
  size_t from = keys.size();
  size_t to = keys.size() + distinct;
  keys.resize(to);
  values.resize(to);
  added_at.resize(distinct);
  size_t add = added.size();
  size_t name = distinct;
  while (add > 0) {
    --to;
    const uint64_t names = added[add - 1].names;
    if (from > 0 && keys[from - 1].Names() > names) {
      --from;
      keys[to] = keys[from];
      values[to] = values[from];
      continue;
    }
    while (add > 0 && added[add - 1].names == names) --add;
    CollisionStateTable::Key key;
    key.first = static_cast<uint32_t>(names >> 32);
    key.second = static_cast<uint32_t>(names);
    keys[to] = key;
    values[to] = CollisionStateTable::Values{};
    added_at[--name] = static_cast<uint32_t>(to);
  }
}

void CColliderMgr::RepeatLastFrame(CollisionStateTable& states) {
  using Table = CollisionStateTable;
  // As applying the last frame's pairs again does: the states they touched (still started or continuing at the
  // frame's start) continue with the values they left, the others were already exited and are now apart.
  for (Table::Key& key : states.keys) {
    const bool touched =
        key.result_previous == CollisionResult::started || key.result_previous == CollisionResult::continuing;
    key.flags |= touched ? Table::kTouched | Table::kHandled : Table::kHandled;
    key.result = touched ? CollisionResult::continuing : CollisionResult::apart;
  }
  _pairs_applied = _pairs.size();
  _pairs_applied_to = &states;
}

void CColliderMgr::UpdateCollisionStates(CollisionStateTable& states) {
  using Table = CollisionStateTable;
  // Other states than those the pairs went to: every pair goes to these.
  if (_pairs_applied_to != &states) _pairs_applied = 0;
  const size_t count = _pairs.size();
  const size_t first_new = std::min(_pairs_applied, count);
  const auto names_of = [this](const FoundPair& pair) {
    const PairSide& lhs = _sides[pair.lhs];
    const PairSide& rhs = _sides[pair.rhs];
    const bool lhs_first = static_cast<uint32_t>(lhs.group) <= static_cast<uint32_t>(rhs.group);
    return lhs_first ? std::pair{lhs.name, rhs.name} : std::pair{rhs.name, lhs.name};
  };
  if (first_new < count) {
    // Each pair's state; the pairs of names not in the table yet are sorted and added in one merge.
    IndexFirstNames(states);
    _pair_states.resize(count - first_new);
    _new_states.clear();
    for (size_t i = first_new; i < count; ++i) {
      const auto [first, second] = names_of(_pairs[i]);
      const uint32_t at = FindState(states, first, second);
      _pair_states[i - first_new] = at;
      if (at == kNoState)
        _new_states.push_back({(uint64_t{first} << 32) | second, static_cast<uint32_t>(i - first_new)});
    }
    if (!_new_states.empty()) {
      SortNewStates();
      ReleaseIfLarge(_new_states_scratch);
      size_t distinct = 1;
      for (size_t k = 1; k < _new_states.size(); ++k) distinct += _new_states[k].names != _new_states[k - 1].names;
      const size_t old_count = states.size();
      AddStates(states, _new_states, distinct, _new_state_at);
      // The states that were there move up by the added states before them (added state k went in before the old
      // state _new_state_at[k] - k); the added ones are where they went.
      _moved_to.resize(old_count);
      size_t added_before = 0;
      for (size_t old_at = 0; old_at < old_count; ++old_at) {
        while (added_before < _new_state_at.size() && _new_state_at[added_before] - added_before <= old_at)
          ++added_before;
        _moved_to[old_at] = static_cast<uint32_t>(old_at + added_before);
      }
      for (uint32_t& at : _pair_states)
        if (at != kNoState) at = _moved_to[at];
      size_t name = 0;
      for (size_t k = 0; k < _new_states.size(); ++k) {
        if (k > 0 && _new_states[k].names != _new_states[k - 1].names) ++name;
        _pair_states[_new_states[k].pair] = _new_state_at[name];
      }
      ReleaseIfLarge(_new_states);
      ReleaseIfLarge(_new_state_at);
      ReleaseIfLarge(_moved_to);
    }
  }
  const auto touched_before = [](const Table::Key& key) {
    return key.result_previous == CollisionResult::started || key.result_previous == CollisionResult::continuing;
  };
  for (size_t i = first_new; i < count; ++i) {
    const FoundPair& pair = _pairs[i];
    const PairSide& lhs = _sides[pair.lhs];
    const PairSide& rhs = _sides[pair.rhs];
    const bool lhs_first = static_cast<uint32_t>(lhs.group) <= static_cast<uint32_t>(rhs.group);
    const PairSide& first = lhs_first ? lhs : rhs;
    const PairSide& second = lhs_first ? rhs : lhs;
    const uint32_t at = _pair_states[i - first_new];
    Table::Key& key = states.keys[at];
    Table::Values& values = states.values[at];
    values.screenspace = lhs.screenspace;
    values.lhs_group = first.group;
    values.rhs_group = second.group;
    values.lhs_position = first.position;
    values.rhs_position = second.position;
    // The overlap began the frame at 0.
    const CoreMath::Vector3 before = (key.flags & Table::kTouched) ? values.max_overlap : CoreMath::Vector3{0, 0, 0};
    values.max_overlap = {std::max(before.x, pair.overlap_x), std::max(before.y, pair.overlap_y),
                          std::max(before.z, 0.0f)};
    key.flags |= Table::kTouched | Table::kHandled;
    key.result = touched_before(key) ? CollisionResult::continuing : CollisionResult::started;
  }
  ReleaseIfLarge(_pair_states);
  _pairs_applied = count;
  _pairs_applied_to = &states;
  for (Table::Key& key : states.keys) {
    if (key.flags & Table::kHandled) continue;
    key.flags |= Table::kHandled;
    key.result = touched_before(key) ? CollisionResult::exited : CollisionResult::apart;
  }
}

void CColliderMgr::IssueCollisionCommands(const CollisionResults& results, CollisionStateTable& states,
                                          const std::vector<CollisionCheck>& checks) {
  using Table = CollisionStateTable;
  const tstring& screenspace = CurrentScreenSpace();
  const uint32_t screenspace_id = _names.Id(screenspace);
  // The checks that can run a command in this pass: those of the current screen space whose type answers a result
  // of the pass, by the pair of groups they join (in either order) and that result, each list in the checks' order.
  _runnable_checks.clear();
  for (uint32_t i = 0; i < checks.size(); ++i) {
    const CollisionCheck& check = checks[i];
    if (check.screenspace_name != screenspace) continue;
    for (const CollisionResult result : results)
      if (CheckAnswers(check.type, result))
        _runnable_checks.push_back(
            {GroupPairKey(check.obj_lhs_group_id, check.obj_rhs_group_id), static_cast<uint8_t>(result), i});
  }
  if (_runnable_checks.empty()) return;
  std::sort(_runnable_checks.begin(), _runnable_checks.end());
  uint32_t wanted = 0;
  uint64_t largest_group = 0;
  for (const RunnableCheck& runnable : _runnable_checks) {
    wanted |= 1u << runnable.result;
    largest_group = std::max({largest_group, runnable.groups >> 32, runnable.groups & 0xffffffffu});
  }
  // Few groups (as scripts make them): a list per group pair and result, looked up directly.
  const bool direct = largest_group < kDirectCheckGroups;
  const auto groups = static_cast<uint32_t>(largest_group + 1);
  const auto slot_of = [groups](uint64_t group_key, uint32_t result) {
    return ((static_cast<uint32_t>(group_key >> 32) * groups) + static_cast<uint32_t>(group_key)) * 4 + result;
  };
  if (direct) {
    _runnable_slots.assign(size_t{groups} * groups * 4, {0, 0});
    for (uint32_t i = 0; i < _runnable_checks.size(); ++i) {
      auto& [begin, end] = _runnable_slots[slot_of(_runnable_checks[i].groups, _runnable_checks[i].result)];
      if (begin == end) begin = i;
      end = i + 1;
    }
  }
  for (size_t k = 0; k < states.keys.size(); ++k) {
    Table::Key& key = states.keys[k];
    const auto result = static_cast<uint32_t>(key.result);
    if ((key.flags & Table::kCommandIssued) || result >= 32 || (wanted >> result & 1u) == 0) continue;
    const Table::Values& values = states.values[k];
    if (values.screenspace != screenspace_id) continue;
    const uint64_t group_key = GroupPairKey(values.lhs_group, values.rhs_group);
    uint32_t begin = 0;
    uint32_t end = 0;
    if (direct) {
      // Groups beyond every check's run nothing.
      if (group_key >> 32 >= groups || (group_key & 0xffffffffu) >= groups) continue;
      std::tie(begin, end) = _runnable_slots[slot_of(group_key, result)];
    } else {
      const RunnableCheck from{group_key, static_cast<uint8_t>(result), 0};
      begin = static_cast<uint32_t>(std::lower_bound(_runnable_checks.begin(), _runnable_checks.end(), from) -
                                    _runnable_checks.begin());
      end = begin;
      while (end < _runnable_checks.size() && _runnable_checks[end].groups == group_key &&
             _runnable_checks[end].result == result)
        ++end;
    }
    for (uint32_t at = begin; at < end; ++at) {
      const CollisionCheck& check = checks[_runnable_checks[at].index];
      if (!TriggerConditionHolds(check)) continue;
      const tstring& first_name = _names.Text(key.first);
      const tstring& second_name = _names.Text(key.second);
      // The overlap of this frame's pairs; 0 while none touched.
      const CoreMath::Vector3 overlap = (key.flags & Table::kTouched) ? values.max_overlap : CoreMath::Vector3{0, 0, 0};
      if (values.lhs_group == check.obj_lhs_group_id) {
        ExecuteCollisionCommand(check.command, check.bound_parser, first_name, second_name, values.lhs_position,
                                values.rhs_position, overlap);
      } else {
        ExecuteCollisionCommand(check.command, check.bound_parser, second_name, first_name, values.rhs_position,
                                values.lhs_position, overlap);
      }
      key.flags |= Table::kCommandIssued;
    }
  }
}

void CColliderMgr::ExecuteCollisionCommand(const tstring& command, const ParserBinding& binding,
                                           const tstring& lhs_name, const tstring& rhs_name,
                                           const CoreMath::Vector3& lhs_position, const CoreMath::Vector3& rhs_position,
                                           const CoreMath::Vector3& overlap) {
  if (command.empty()) return;
  ParseHandler::ParseInfo info;
  info.source = fmt::format(L"collision. lhs: '{}' rhs: '{}'", lhs_name, rhs_name);
  info.line = SafeFormat(command, Quoted(lhs_name), Quoted(rhs_name), lhs_position.x, lhs_position.y, lhs_position.z,
                         rhs_position.x, rhs_position.y, rhs_position.z, overlap.x, overlap.y, overlap.z);
  ParseHandler::ParseCmdLineFromCallbackForBinding(binding, std::move(info));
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
      if (TriggerConditionHolds(check)) {
        ParseHandler::ParseInfo info;
        info.source = fmt::format(L"collision. target: '{}' viewer: '{}'", target->GetName(), viewer->GetName());
        info.line = SafeFormat(check.command, Quoted(target->GetName()), Quoted(viewer->GetName()));
        ParseHandler::ParseCmdLineFromCallbackForBinding(check.bound_parser, std::move(info));
      }
      break;
    }
  }
}

}  // namespace qor
