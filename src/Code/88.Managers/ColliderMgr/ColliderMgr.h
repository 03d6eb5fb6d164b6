// CColliderMgr: the collision groups, the collision checks scripts register between them and one collision state
// per touching pair of objects, all kept per script line; once per frame it finds touching colliders, runs the
// checks' command lines and the face checks of tile objects, and tells position tweens how far to back out of
// immovable colliders. Created by CoreMgr::InitManagers; saved by the game-state manager.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "81.Components/Collider/Collider.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "90.Utility/LineTrackVar/LineTrackVar.h"
#include "90.Utility/Math/Vector.h"
#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace pugi {
class xml_node;
}  // namespace pugi

namespace qor {

class NObj;
enum class NType : uint8_t;

enum class CollisionType : uint8_t {
  collision_start = 0,
  collision_exit = 1,
  collision_continue = 2,
  face_collision = 3,
};

enum class CollisionResult : uint8_t {
  none = 0,
  started = 1,
  exited = 2,
  continuing = 3,
  apart = 5,
};

struct CollisionCheck {
  int32_t obj_lhs_group_id = 0;
  int32_t obj_rhs_group_id = 0;
  CollisionType type = CollisionType::collision_start;
  // A format pattern; its arguments are the pair's quoted names, positions and overlap.
  tstring command;
  // Empty, or an expression that must come out as "true".
  tstring trigger_condition;
  // Face checks: the target's sides that count.
  std::unordered_set<int32_t> restrict_to_directions;
  tstring screenspace_name;
  bool operator==(const CollisionCheck&) const = default;
};

struct CollisionState {
  int32_t lhs_group = 0;
  int32_t rhs_group = 0;
  CollisionResult result = CollisionResult::none;
  CollisionResult result_previous = CollisionResult::none;
  CoreMath::Vector3 lhs_position{0, 0, 0};
  CoreMath::Vector3 rhs_position{0, 0, 0};
  CoreMath::Vector3 max_overlap{0, 0, 0};
  tstring objects_and_check_screenspace;
  bool handled_this_frame = false;
  bool command_issued = false;
  bool operator==(const CollisionState&) const = default;
};

struct CollisionPair {
  tstring lhs_name;
  tstring rhs_name;
  int32_t lhs_group = 0;
  int32_t rhs_group = 0;
  CoreMath::Vector3 lhs_position{0, 0, 0};
  CoreMath::Vector3 rhs_position{0, 0, 0};
  CoreMath::Vector3 overlap{0, 0, 0};
  tstring screenspace_name;
};

// The reduction of an object's push-outs: the signed distance along one axis and that axis' direction
// (0 none, 1 toward -x, 2 toward +x, 3 toward -y, 4 toward +y, 5 toward -z, 6 toward +z).
struct ImmovableCollisionOffset {
  float offset = 0;
  int32_t direction = 0;
};

// The overlap width and height of two integer rectangles; empty when they are apart. Rectangles that only
// share an edge or a corner overlap by 0.
std::optional<std::pair<int32_t, int32_t>> GetRectOverlap(const ColliderRect& a, const ColliderRect& b);

// "collision_start", "colliision_exit", "collision_continue", "face_collision"; empty (a failed check) otherwise.
tstring GetCollisionTypeString(CollisionType type);

class CColliderMgr : public CoreUtility::Singleton<CColliderMgr> {
 public:
  using CollisionStates = std::unordered_map<tstring, std::unordered_map<tstring, CollisionState>>;
  using CollisionResults = std::unordered_set<CollisionResult>;

  CColliderMgr() = default;
  virtual ~CColliderMgr() = default;

  // ---- groups and checks ----
  // The id of a group name, made on first use (ids 1, 2, ...); 0 for an empty name or when ids ran out.
  int32_t GetCollisionGroupId(const tstring& collision_group_name);
  tstring GetCollisionGroupName(int32_t id);
  // Replaces a check of the same ordered group pair and type, and appends the new one.
  bool AddCollisionCheck(const tstring& lhs, const tstring& rhs, CollisionType type, const tstring& command,
                         const tstring& trigger_condition);
  // Replaces a check of the same ordered group pair and direction set.
  bool AddFaceCollisionCheck(const tstring& lhs, const tstring& rhs, const tstring& command,
                             const tstring& trigger_condition, const std::unordered_set<int32_t>& directions);
  // Every check of the ordered group pair, of any type; this frame's pairs of the two groups go as well.
  void RemoveCollisionChecks(const tstring& lhs, const tstring& rhs);
  // No checks and no states from the current line on; groups stay.
  void ClearCollisionChecks();
  // No groups from the current line on; ids start again at 1.
  void ClearCollisionGroups();

  // The object types that carry colliders: collider rectangles and tile objects.
  static const std::unordered_set<NType>& ColliderTypes();

  // ---- frame passes ----
  void Update_First();
  void Update();
  void Update_Fixed();

  // ---- immovable colliders ----
  // One push-out per prevent-entry collider of the same shape that the collider overlaps; every overlap is
  // recorded as a pair of this frame.
  std::vector<CoreMath::Vector3> CheckImmovableCollision(const tstring& name, const CCollider& collider,
                                                         const tstring& screenspace_name);
  // The deepest push-out reduced to its shallower axis, less the intersect allowance.
  ImmovableCollisionOffset GetImmovableCollisionOffset(const tstring& name, const CCollider& collider,
                                                       const tstring& screenspace_name);

  // Formats the check's command with the pair (names quoted, positions, overlap) and queues it.
  virtual void ExecuteCollisionCommand(const tstring& command, const tstring& lhs_name, const tstring& rhs_name,
                                       const CoreMath::Vector3& lhs_position, const CoreMath::Vector3& rhs_position,
                                       const CoreMath::Vector3& overlap);

  // ---- save data ----
  bool SaveToData(pugi::xml_node parent);
  bool CreateFromData(pugi::xml_node parent);
  // What a newly constructed manager holds, kept in this instance (a load keeps the installed class).
  void ResetToNew();

  // ---- read access for checks and tools ----
  const std::vector<CollisionCheck>& GetCollisionChecks() { return _collision_checks.getCurVal(); }
  const CollisionStates& GetCollisionStates() { return _collision_states.getCurVal(); }
  const std::vector<CollisionPair>& GetCollisionsThisFrame() const { return _collisions_this_frame; }
  const std::vector<std::shared_ptr<NObj>>& GetCollisionCandidates() const { return _collision_candidates; }
  // Pair tests made by the last detection (after the broad phase), for benchmarks.
  uint64_t GetPairTestsLastPass() const { return _pair_tests_last_pass; }
  // Detection tests every pair of candidates instead of sweeping: the reference the sweep is checked against.
  void SetTestEveryPair(bool every_pair) { _test_every_pair = every_pair; }

  // How often the fixed pass ran.
  uint32_t UpdateFixedCalls() const { return _update_fixed_calls; }
  // Counts the frames whose passes have begun (Update_First); a tile walker keeps the tiles it passes per frame.
  uint64_t GetFrameNumber() const { return _frame_number; }

 protected:
  // What detection reads from one candidate in one pass.
  struct ColliderInfo {
    const tstring* name = nullptr;
    const CCollider* collider = nullptr;
    JudgeCollisionType accept_collision_type = JudgeCollisionType::none;
    const tstring* screenspace_name = nullptr;
    ColliderType shape = ColliderType::rect;
    CoreMath::Vector3 position{0, 0, 0};
    ColliderRect rect;
    float radius = 0;
    // The extent along x and y used by the broad phase.
    float min_x = 0;
    float max_x = 0;
    float min_y = 0;
    float max_y = 0;
    // The collider's group, and its screen space as an index into this pass' distinct screen-space names.
    uint32_t group_id = 0;
    uint32_t screenspace_index = 0;
  };

  void RunCollisionChecks(const CollisionResults& results);
  void DetectCollisions_ThisFrame();
  void UpdateCollisionStates(CollisionStates& states);
  // This frame's pairs are no longer all in the states (they were replaced, or pairs were dropped).
  void ForgetAppliedPairs() { _pairs_applied = 0; }
  void IssueCollisionCommands(const CollisionResults& results, CollisionStates& states,
                              const std::vector<CollisionCheck>& checks);
  void CheckFaceCollisions(const CollisionCheck& check, const std::vector<NObj*>& tile_objs,
                           const tstring& screenspace_name);
  // Fills the candidate's info; false when detection must end (a failed check).
  bool MakeColliderInfo(NObj& obj, ColliderInfo& info);
  // After the info of a tile walker: one more per other tile it walked over since the frame began.
  void AddPassedTileInfos(NObj& obj);
  // Tests the pair and appends it when the two touch.
  void TestPair(const ColliderInfo& a, const ColliderInfo& b);
  // Whether the two infos can touch at all: same shape, different groups, same screen space.
  static bool MayTouch(const ColliderInfo& a, const ColliderInfo& b) {
    return a.shape == b.shape && a.group_id != b.group_id && a.screenspace_index == b.screenspace_index;
  }
  // Gives every info its screen-space index.
  void IndexScreenSpaces();
  void SweepPairs();
  void TestEveryPair();

  LineTrackVar<std::vector<CollisionCheck>> _collision_checks;
  LineTrackVar<CollisionStates> _collision_states;
  LineTrackVar<std::unordered_map<tstring, int32_t>> _collision_group_ids;
  LineTrackVar<std::unordered_map<int32_t, tstring>> _collision_group_names;
  std::vector<CollisionPair> _collisions_this_frame;
  std::vector<std::shared_ptr<NObj>> _collision_candidates;
  std::shared_ptr<NObj> _collision_filter_obj;
  CoreMath::Vector3 _collision_filter_obj_position{0, 0, 0};

 private:
  uint32_t _update_fixed_calls = 0;
  // Per-pass scratch, kept between passes so that its storage is reused.
  std::vector<ColliderInfo> _infos;
  // What the sweep reads of one info, packed close together.
  struct SweepEntry {
    float min_x;
    float max_x;
    float min_y;
    float max_y;
    uint32_t index;
    uint32_t group_id;
    uint32_t screenspace_index;
    ColliderType shape;
  };
  std::vector<SweepEntry> _sweep;
  std::vector<uint32_t> _partner_fill;
  std::vector<std::pair<uint32_t, uint32_t>> _touching;
  // The sweep's pairs grouped by their first info: partners of info i are _partners[_partner_starts[i] ..
  // _partner_starts[i + 1]).
  std::vector<uint32_t> _partner_starts;
  std::vector<uint32_t> _partners;
  std::vector<const tstring*> _screenspaces;
  std::vector<std::pair<uint64_t, uint32_t>> _checks_by_groups;
  bool _test_every_pair = false;
  std::vector<NObj*> _tile_objs;
  uint64_t _pair_tests_last_pass = 0;
  uint64_t _frame_number = 1;
  // The first _pairs_applied pairs of this frame are already in the states at _pairs_applied_to: applying a pair
  // again leaves its state as it is, so the fixed pass applies only the pairs found after them.
  size_t _pairs_applied = 0;
  const CollisionStates* _pairs_applied_to = nullptr;
};

}  // namespace qor
