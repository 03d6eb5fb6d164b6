// CColliderMgr: the collision groups, the collision checks scripts register between them and one collision state
// per touching pair of object names, all kept per script line; once per frame it finds touching colliders, runs the
// checks' command lines and the face checks of tile objects, and tells position tweens how far to back out of
// immovable colliders. States and pairs hold names by number (CollisionNames) and are read by name through
// GetCollisionStates and GetCollisionsThisFrame. Created by CoreMgr::InitManagers; saved by the game-state manager.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "81.Components/Collider/Collider.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "88.Managers/ParserMgr/ParserBinding.h"
#include "90.Utility/LineTrackVar/LineTrackVar.h"
#include "90.Utility/Math/Vector.h"
#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace pugi {
class xml_node;
}  // namespace pugi

namespace qor {

class CTransform;
class NObj;
class NState_Abstract;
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
  // The script that made the check: its condition is read and its command runs for it (the main script once that
  // one has ended).
  ParserBinding bound_parser;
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

// A list of named entries in a fixed order, looked up by name (the first entry of the name).
template <class Value>
class NamedList : public std::vector<std::pair<tstring, Value>> {
 public:
  // The entry of the name; std::out_of_range when there is none.
  const Value& at(const tstring& name) const {
    for (const auto& [entry_name, value] : *this)
      if (entry_name == name) return value;
    throw std::out_of_range("no entry of that name");
  }
};

// Text that collision records refer to by number: collider and screen-space names. Numbers are given in the order
// the texts are first seen and stay valid (with their texts) until Clear.
class CollisionNames {
 public:
  uint32_t Id(const tstring& text);
  const tstring& Text(uint32_t id) const { return _texts[id]; }
  size_t Count() const { return _texts.size(); }
  void Clear();

 private:
  std::unordered_map<tstring, uint32_t> _ids;
  // A deque, so that the texts handed out stay where they are.
  std::deque<tstring> _texts;
};

// The collision states, one per pair of names, in one flat table ordered by the first name's number (the pair's
// object of the smaller group id), then the second name's. The fields a frame walks (names, results, flags) are kept
// apart from those only a touching pair or a command reads.
struct CollisionStateTable {
  struct Key {
    uint32_t first = 0;
    uint32_t second = 0;
    CollisionResult result = CollisionResult::none;
    CollisionResult result_previous = CollisionResult::none;
    // kHandled, kCommandIssued, kTouched (a pair of this frame set the overlap).
    uint8_t flags = 0;
    // The pair of names as one number, in the table's order.
    uint64_t Names() const { return (uint64_t{first} << 32) | second; }
    bool operator==(const Key&) const = default;
  };
  struct Values {
    uint32_t screenspace = 0;
    int32_t lhs_group = 0;
    int32_t rhs_group = 0;
    CoreMath::Vector3 lhs_position{0, 0, 0};
    CoreMath::Vector3 rhs_position{0, 0, 0};
    CoreMath::Vector3 max_overlap{0, 0, 0};
    bool operator==(const Values&) const = default;
  };
  static constexpr uint8_t kHandled = 1;
  static constexpr uint8_t kCommandIssued = 2;
  static constexpr uint8_t kTouched = 4;

  // keys[i] and values[i] are one state.
  std::vector<Key> keys;
  std::vector<Values> values;
  size_t size() const { return keys.size(); }
  bool operator==(const CollisionStateTable&) const = default;
};

class CColliderMgr : public CoreUtility::Singleton<CColliderMgr> {
 public:
  // The states by name: first names, each with its second names and their states, in the table's order.
  using CollisionStates = NamedList<NamedList<CollisionState>>;
  using CollisionResults = std::unordered_set<CollisionResult>;

  CColliderMgr() = default;
  virtual ~CColliderMgr() = default;

  // ---- checking mode ----
  // The checking mode of the sweep and of the pairs and states taken again from the last pass or frame: every
  // detection also tests every pair of candidates plainly, every shortcut of the states also applies the pairs
  // plainly, and the two must agree. A difference is handed to `report_collision_difference` (or logged as an error)
  // as a line "collision check: ..." naming the frame, the pass and the first pair or state that differs.
  static constexpr const char* kCheckEnvironmentVariable = "CORVANE_CHECK_COLLISIONS";
  // True when the environment variable holds anything but empty or "0".
  static bool CheckRequestedByEnvironment();
  static inline bool check_collisions = false;
  static inline std::function<void(const std::string&)> report_collision_difference;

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

  // Formats the check's command with the pair (names quoted, positions, overlap) and queues it for the check's
  // script.
  virtual void ExecuteCollisionCommand(const tstring& command, const ParserBinding& binding, const tstring& lhs_name,
                                       const tstring& rhs_name, const CoreMath::Vector3& lhs_position,
                                       const CoreMath::Vector3& rhs_position, const CoreMath::Vector3& overlap);

  // ---- save data ----
  bool SaveToData(pugi::xml_node parent);
  bool CreateFromData(pugi::xml_node parent);
  // What a newly constructed manager holds, kept in this instance (a load keeps the installed class).
  void ResetToNew();

  // ---- read access for checks and tools ----
  const std::vector<CollisionCheck>& GetCollisionChecks() { return _collision_checks.getCurVal(); }
  // The states at the current line, by name (made afresh at each call).
  const CollisionStates& GetCollisionStates();
  // This frame's pairs with their names (made afresh at each call); their number alone costs nothing.
  const std::vector<CollisionPair>& GetCollisionsThisFrame();
  size_t GetCollisionCountThisFrame() const { return _pairs.size(); }
  const std::vector<std::shared_ptr<NObj>>& GetCollisionCandidates() const { return _collision_candidates; }
  // Pair tests made by the last detection (after the broad phase; none when it took the pairs of the last pass or
  // frame), for benchmarks.
  uint64_t GetPairTestsLastPass() const { return _pair_tests_last_pass; }

  // ---- the most pairs a pass takes ----
  // One detection takes the pairs of colliders whose boxes meet (the pairs that may touch) in the order a test of every
  // pair lists them: each candidate, in the candidates' order, with those after it. It tests at most
  // kMaxPairTestsPerPass of them and reports at most kMaxPairsPerPass touching pairs; the pairs after the last one it
  // took count as apart in that pass. debug.txt says so once when a pass first stops so, and again only after a pass
  // that took every pair and reported at most three quarters of kMaxPairsPerPass. Each touching pair may queue a line
  // of its own, which the frame then makes and queues: a quarter of a million keeps such a frame under a second.
  static constexpr size_t kMaxPairsPerPass = 262'144;
  static constexpr size_t kMaxPairTestsPerPass = 2 * kMaxPairsPerPass;
  // Whether the last detection stopped at a bound, leaving pairs that may touch untaken.
  bool PairBoundMetLastPass() const { return _pair_bound_met; }
  // Detection tests every pair of candidates instead of sweeping, and takes no shortcut when the colliders read as
  // they did in the last pass or frame: the reference the sweep and the shortcuts are checked against.
  void SetTestEveryPair(bool every_pair) { _test_every_pair = every_pair; }

  // How often the fixed pass ran.
  uint32_t UpdateFixedCalls() const { return _update_fixed_calls; }
  // Counts the frames whose passes have begun (Update_First); a tile walker keeps the tiles it passes per frame.
  uint64_t GetFrameNumber() const { return _frame_number; }

 protected:
  // What detection reads from one candidate in one pass.
  struct ColliderInfo {
    // Made per candidate and pass: the members take their defaults below, without the whole being zeroed first
    // (as a defaulted constructor would have value-initialisation do).
    ColliderInfo() {}  // NOLINT(modernize-use-equals-default)
    const tstring* name = nullptr;
    uint32_t name_id = 0;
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
    // The number of its screen-space name, and its side in this pass' pairs.
    uint32_t screenspace_id = 0;
    uint32_t side = 0;
    // The object and its naming stamp: while both and the two texts' addresses are those of the last detection's
    // info at the same place, so are the two numbers (see NObj::GetNamingStamp).
    const NObj* obj = nullptr;
    uint64_t naming_stamp = 0;
    bool numbers_known = false;
    // What the geometry was read from (see MakeColliderInfo).
    CTransform* transform = nullptr;
    uint64_t world_stamp = 0;
    uint64_t local_stamp = 0;
    float scale_multiplier = 1;
    CCollider::Data collider_data;
    bool geometry_stamped = false;
  };

  // One collider of a pair as this frame found it.
  struct PairSide {
    uint32_t name = 0;
    int32_t group = 0;
    CoreMath::Vector3 position{0, 0, 0};
    uint32_t screenspace = 0;
  };
  // A touching pair of this frame: its two sides (indices into _sides) and the overlap (along z always 0).
  struct FoundPair {
    uint32_t lhs = 0;
    uint32_t rhs = 0;
    float overlap_x = 0;
    float overlap_y = 0;
  };

  // What a detection found: new pairs, or (from colliders that read the same) the pairs of this frame's last
  // detection or those of the last frame.
  enum class Detection : uint8_t { fresh, same_as_last_pass, same_as_last_frame };

  void RunCollisionChecks(const CollisionResults& results);
  Detection DetectCollisions_ThisFrame();
  // The states as the last frame's pairs, found again, leave them.
  void RepeatLastFrame(CollisionStateTable& states);
  void UpdateCollisionStates(CollisionStateTable& states);
  // Appends a pair of this frame.
  void AddPair(const PairSide& lhs, const PairSide& rhs, const CoreMath::Vector3& overlap);
  // This frame's pairs are no longer all in the states (they were replaced, or pairs were dropped).
  void ForgetAppliedPairs();
  // The last frame's pairs no longer tell what a detection finds (the states were replaced, pairs dropped).
  void ForgetLastFrame();
  // No pairs in this frame so far.
  void ClearFramePairs();
  // One state as the read-out by name shows it.
  CollisionState StateByName(const CollisionStateTable::Key& key, const CollisionStateTable::Values& values) const;
  // Where each first name's states begin in the table: _first_starts[first] .. _first_starts[first + 1].
  void IndexFirstNames(const CollisionStateTable& states);
  // The state of the pair of names by that index; kNoState when there is none.
  static constexpr uint32_t kNoState = 0xffffffffu;
  uint32_t FindState(const CollisionStateTable& states, uint32_t first, uint32_t second) const;
  // A pair whose names have no state yet: the names (first, second) as one number and the pair's place among the
  // pairs applied.
  struct NewState {
    uint64_t names;
    uint32_t pair;
  };
  // Sorts _new_states by names, keeping the pairs' order among equal names.
  void SortNewStates();
  // Adds a state (touched by no pair yet) for each of the `distinct` pairs of names of `added` (sorted, none in the
  // table), in the table's order; added_at[k] is where the k-th of them went.
  static void AddStates(CollisionStateTable& states, const std::vector<NewState>& added, size_t distinct,
                        std::vector<uint32_t>& added_at);
  void IssueCollisionCommands(const CollisionResults& results, CollisionStateTable& states,
                              const std::vector<CollisionCheck>& checks);
  void CheckFaceCollisions(const CollisionCheck& check, const std::vector<NObj*>& tile_objs,
                           const tstring& screenspace_name);
  // Fills the candidate's info (an element of _infos) from its current state and the collider in it; false when
  // detection must end (a failed check).
  bool MakeColliderInfo(NObj& obj, NState_Abstract& state, const CCollider& collider, ColliderInfo& info);
  // The info's position, rect, radius and extent, read from the collider and its transform. With `owner_world`
  // (the transform is the collider's owner's, and that is its world matrix just had) a centred rectangle is read
  // under that matrix instead of asking for it again.
  static bool MakeColliderGeometry(NState_Abstract& state, const CCollider& collider, CTransform* transform,
                                   const glm::mat4* owner_world, ColliderInfo& info);
  // How an info's geometry was had other than plainly: from the last detection's info (stamps), or under the world
  // matrix asked for once.
  enum class GeometryShortcut : uint8_t { stamps, world_matrix_once };
  // The checking mode: the geometry an info had by a shortcut against the geometry read plainly.
  void CheckGeometryReadPlainly(NState_Abstract& state, const CCollider& collider, const ColliderInfo& info,
                                GeometryShortcut shortcut);
  // After the info of a tile walker: one more per other tile it walked over since the frame began.
  void AddPassedTileInfos(NObj& obj);
  // Whether two infos of the same shape touch, and by how much along x and y (rectangles only).
  static bool Touch(const ColliderInfo& a, const ColliderInfo& b, float& overlap_x, float& overlap_y);
  // The checking mode: the pairs _pairs[begin, end) the last detection gave against a test of every pair of _infos.
  void CheckPairsAgainstEveryPair(size_t begin, size_t end, Detection found);
  // Hands a difference the checking mode found on.
  static void ReportCollisionDifference(const std::string& report);
  // Whether the two infos can touch at all: same shape, different groups, same screen space.
  static bool MayTouch(const ColliderInfo& a, const ColliderInfo& b) {
    return a.shape == b.shape && a.group_id != b.group_id && a.screenspace_index == b.screenspace_index;
  }
  // Whether the boxes of two infos meet (each has an extent, and the two overlap along x and y, edges included):
  // a touching pair's always do.
  static bool BoxesMeet(const ColliderInfo& a, const ColliderInfo& b) {
    return a.min_x <= a.max_x && a.min_y <= a.max_y && b.min_x <= b.max_x && b.min_y <= b.max_y && a.min_x <= b.max_x &&
           b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
  }
  // Whether detection reads the same from the two infos (and so finds the same pairs with the same values).
  static bool SameForDetection(const ColliderInfo& a, const ColliderInfo& b);
  // Whether every candidate detection would make an info of reads as the last detection's info at the same place
  // by the stamps MakeColliderInfo checks (so the infos would come out the same), without making them.
  bool CandidatesReadAsLastInfos();
  // Takes the pairs of the last detection again: this frame's last pass' when there was one, else the last frame's.
  Detection RepeatLastDetection();
  // The infos of the last fresh detection (the check program spoils one as a faulty record would).
  std::vector<ColliderInfo>& LastInfos() { return _last_infos; }
  // Gives every info its name's number, taken from the last detection's info at the same place when that one was
  // made from the same object under the same naming stamp; the checking mode compares the texts then.
  void NumberNames();
  // Gives every info its screen-space index (and number).
  void IndexScreenSpaces();
  void SweepPairs();
  // Of the sweep's near pairs so far (first info << 32 | second), keeps those the pass can still take within its
  // bounds; returns the greatest of them (pairs after it are not taken).
  uint64_t KeepPairsWithinBounds();
  // Marks, for the sweep after a bound, where each entry's next entry of a candidate before `first_late` is.
  void MarkEarlyEntries(uint32_t first_late);
  // Takes the near pairs of _touching in candidate order within the pass' bounds (testing each); `dropped`: near pairs
  // after the kept ones were left out. Returns whether a bound stopped the pass.
  bool TakeNearPairsInOrder(bool dropped);
  // Lists the pairs as a test of every pair of _infos does within the pass' bounds, handing each touching pair to
  // `visit` (false stops the listing); counts the pairs that may touch in `tests`. Returns whether a bound stopped it.
  template <class Visit>
  bool ListEveryPair(Visit&& visit, uint64_t& tests) const;
  // Records whether the detection stopped at a bound and says so once when it first does.
  void NotePairBound(bool met, size_t reported);
  // Sorts the infos into the sweep's strips: _sweep[_strip_starts[s] .. _strip_starts[s + 1]) by x.
  void MakeStrips();
  // Sorts the entries with an extent along x into _x_order.
  void OrderAlongX();
  // The strip a height lies in (the first or last for heights beyond them).
  size_t StripOf(float y) const;
  void TestEveryPair();

  LineTrackVar<std::vector<CollisionCheck>> _collision_checks;
  // The states by name number (see _names); read by name through GetCollisionStates.
  LineTrackVar<CollisionStateTable> _collision_states;
  LineTrackVar<std::unordered_map<tstring, int32_t>> _collision_group_ids;
  LineTrackVar<std::unordered_map<int32_t, tstring>> _collision_group_names;
  // This frame's pairs: what they hold by number, and the sides they refer to.
  std::vector<FoundPair> _pairs;
  std::vector<PairSide> _sides;
  std::vector<std::shared_ptr<NObj>> _collision_candidates;
  std::shared_ptr<NObj> _collision_filter_obj;
  CoreMath::Vector3 _collision_filter_obj_position{0, 0, 0};

 private:
  uint32_t _update_fixed_calls = 0;
  // Per-pass scratch, kept between passes so that its storage is reused.
  std::vector<ColliderInfo> _infos;
  // The numbers of every name a state, a pair or a pass refers to, for the manager's life (states of earlier lines
  // refer to them too).
  CollisionNames _names;
  // The last detection of this frame: its colliders and the range of _pairs it found, for the next pass to see
  // whether it would find the same.
  std::vector<ColliderInfo> _last_infos;
  size_t _last_pairs_begin = 0;
  size_t _last_pairs_end = 0;
  bool _last_detection_valid = false;
  // Fresh detections in this frame, and whether every pair of the frame came from one.
  int _fresh_detections = 0;
  bool _pairs_only_detected = true;
  // The last frame: its pairs and sides, the range its detection found, and the states it left them in.
  struct LastFrame {
    std::vector<FoundPair> pairs;
    std::vector<PairSide> sides;
    size_t pairs_begin = 0;
    size_t pairs_end = 0;
    const CollisionStateTable* states = nullptr;
    bool valid = false;
  };
  LastFrame _last_frame;
  // The state update's scratch: the first-name index, each pair's state and the pairs of names not in the table yet.
  std::vector<uint32_t> _first_starts;
  std::vector<uint32_t> _pair_states;
  std::vector<NewState> _new_states;
  std::vector<NewState> _new_states_scratch;
  std::vector<uint32_t> _radix_counts;
  std::vector<uint32_t> _new_state_at;
  std::vector<uint32_t> _moved_to;
  // What the read-outs by name last made.
  CollisionStates _states_by_name;
  std::vector<CollisionPair> _pairs_by_name;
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
    // The strip its min_y lies in (set as it is placed): a pair counts in the later of its two entries' first strips.
    uint32_t first_strip;
    // The place after the run of entries of its group that begins at it, in its strip's order along x.
    uint32_t group_run_end = 0;
  };
  std::vector<SweepEntry> _sweep;
  // This pass' entries by info, and those with an extent by their least x (then index), kept from pass to pass as
  // the next sort's start: each as its sort key, the entry's index in the low 32 bits. With each, the first and last
  // strip it lies in.
  static constexpr uint32_t kNoEntry = 0xffffffffu;
  std::vector<SweepEntry> _sweep_entries;
  std::vector<uint64_t> _x_order;
  std::vector<std::pair<uint32_t, uint32_t>> _x_spans;
  std::vector<uint8_t> _x_seen;
  static constexpr size_t kMaxStrips = 4096;
  std::vector<uint32_t> _strip_starts;
  size_t _strip_count = 1;
  double _strip_base = 0;
  double _strip_height = 1;
  std::vector<uint32_t> _partner_fill;
  // The sweep's pairs counted by their second info: the first infos of second info i are
  // _by_second[_second_starts[i] .. _second_starts[i + 1]).
  std::vector<uint32_t> _second_starts;
  std::vector<uint32_t> _by_second;
  // The sweep's near pairs, each as first info << 32 | second info; the touching ones among them while bounds are
  // applied; and, once a bound leaves the later candidates out, each sweep entry's next entry of an earlier one.
  std::vector<uint64_t> _touching;
  std::vector<uint64_t> _touching_keys;
  std::vector<uint32_t> _early_next;
  // The sweep's pairs grouped by their first info: partners of info i are _partners[_partner_starts[i] ..
  // _partner_starts[i + 1]).
  std::vector<uint32_t> _partner_starts;
  std::vector<uint32_t> _partners;
  std::vector<const tstring*> _screenspaces;
  std::vector<uint32_t> _screenspace_ids;
  // A check that can run in the current pass: the pair of groups it joins, the result it answers and its index.
  struct RunnableCheck {
    uint64_t groups;
    uint8_t result;
    uint32_t index;
    // The check takes the 0 that a defaulted <=> compares its result with for a null pointer constant.
    auto operator<=>(const RunnableCheck&) const = default;  // NOLINT(modernize-use-nullptr)
  };
  std::vector<RunnableCheck> _runnable_checks;
  // With group ids below kDirectCheckGroups: per (lower group, higher group, result) the range of
  // _runnable_checks that answer it.
  static constexpr uint64_t kDirectCheckGroups = 32;
  std::vector<std::pair<uint32_t, uint32_t>> _runnable_slots;
  bool _test_every_pair = false;
  std::vector<NObj*> _tile_objs;
  uint64_t _pair_tests_last_pass = 0;
  // The last detection stopped at a bound; the line saying so was written and the detections since have not fallen
  // well below the bounds.
  bool _pair_bound_met = false;
  bool _pair_bound_reported = false;
  uint64_t _frame_number = 1;
  // The first _pairs_applied pairs of this frame are already in the states at _pairs_applied_to: applying a pair
  // again leaves its state as it is, so the fixed pass applies only the pairs found after them.
  size_t _pairs_applied = 0;
  const CollisionStateTable* _pairs_applied_to = nullptr;
};

}  // namespace qor
