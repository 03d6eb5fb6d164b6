// Checks of the collider manager: groups and checks, which shape pairs touch, the commands of starting,
// continuing and ending collisions over frames, trigger conditions and broken patterns, the distance filter,
// saving mid-collision, and objects stopped by immovable colliders.
#include "88.Managers/ColliderMgr/ColliderMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Empty/Empty.h"
#include "80.Obj/Physics/NColliderRect.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "87.CmdHandlers/CmdHandlerTween.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "Utilities/88.ManagersOverride/ColliderMgr/ColliderMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace qor;
using Cmds = std::vector<tstring>;

// Collects the checking mode's reports while it lives; on leaving, the mode is off and reports go nowhere again.
struct CheckingReports {
  CheckingReports() {
    CColliderMgr::report_collision_difference = [this](const std::string& report) { lines.push_back(report); };
  }
  ~CheckingReports() {
    CColliderMgr::check_collisions = false;
    CColliderMgr::report_collision_difference = nullptr;
  }
  CheckingReports(const CheckingReports&) = delete;
  CheckingReports& operator=(const CheckingReports&) = delete;
  std::vector<std::string> lines;
};

class ColliderMgrTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    CoreHelper::CoreVars().gameplaymode = true;
  }

  static qortests::CColliderMgr& Mgr() { return static_cast<qortests::CColliderMgr&>(CColliderMgr::GetInstance()); }
  // The commands recorded since the last call.
  static Cmds TakeCmds() { return std::exchange(Mgr()._collision_cmds, {}); }

  static CCollider& ColliderOf(NObj& obj) {
    return obj.ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CCollider>();
  }
  static CTransform& TransformOf(NObj& obj) {
    return obj.ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CTransform>();
  }
  static std::shared_ptr<NObj> Obj(const tstring& name) { return CObjHelper::getObjWithName(name); }

  // A free collider object centred at (x, y) in the group.
  static std::shared_ptr<NColliderRect> FreeRect(const tstring& name, const tstring& group, float x, float y, int w,
                                                 int h, bool prevent_entry = false) {
    auto obj = NColliderRect::CreateRect(name, w, h);
    Place(*obj, group, x, y, prevent_entry);
    EXPECT_TRUE(CObjMgr::GetInstance().AddToEntities(obj));
    return obj;
  }
  static std::shared_ptr<NColliderRect> FreeSphere(const tstring& name, const tstring& group, float x, float y,
                                                   float radius) {
    auto obj = NColliderRect::CreateSphere(name, radius);
    Place(*obj, group, x, y, false);
    EXPECT_TRUE(CObjMgr::GetInstance().AddToEntities(obj));
    return obj;
  }
  // An empty object at (x, y) with a rectangle collider child "<name>_collider" in the group.
  static std::shared_ptr<NObj> WithCollider(const tstring& name, const tstring& group, float x, float y, int w, int h,
                                            bool prevent_entry = false) {
    ParseInfo info;
    info.tokens = {L"empty", name, std::to_wstring(x), std::to_wstring(y), L"0"};
    EXPECT_EQ(NCommands::Execute_empty(info), CommandResult::success);
    std::shared_ptr<NObj> parent = Obj(name);
    auto collider = NColliderRect::CreateRect(name + L"_collider", w, h);
    Place(*collider, group, 0, 0, prevent_entry);
    EXPECT_TRUE(parent->ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CNode>().AddChild(collider));
    return parent;
  }
  static void Place(NObj& obj, const tstring& group, float x, float y, bool prevent_entry) {
    TransformOf(obj).SetPositionXY({x, y});
    CCollider::Data& data = ColliderOf(obj).GetData();
    data.group_id = group.empty() ? 0u : static_cast<uint32_t>(Mgr().GetCollisionGroupId(group));
    data.prevent_entry = prevent_entry;
  }

  // One frame of the collider passes; the fixed pass only when a fixed step ran.
  static void Frame(bool fixed_step = true) {
    Mgr().Update_First();
    Mgr().Update();
    if (fixed_step) Mgr().Update_Fixed();
  }
  static bool Touching(const tstring& a, const tstring& b) {
    const std::vector<CollisionPair>& pairs = Mgr().GetCollisionsThisFrame();
    return std::any_of(pairs.begin(), pairs.end(), [&](const CollisionPair& pair) {
      return (pair.lhs_name == a && pair.rhs_name == b) || (pair.lhs_name == b && pair.rhs_name == a);
    });
  }
};

TEST_F(ColliderMgrTest, GroupsAndChecks) {
  corvane_test::ConsoleLog _log;
  CColliderMgr& mgr = Mgr();
  EXPECT_EQ(mgr.GetCollisionGroupId(L"A"), 1);
  EXPECT_EQ(mgr.GetCollisionGroupId(L"B"), 2);
  EXPECT_EQ(mgr.GetCollisionGroupId(L"A"), 1);
  EXPECT_EQ(mgr.GetCollisionGroupName(2), L"B");
  EXPECT_EQ(mgr.GetCollisionGroupId(L""), 0);
  EXPECT_TRUE(_log.Took("collision_group_name is empty"));
  EXPECT_EQ(mgr.GetCollisionGroupName(9), L"");
  EXPECT_TRUE(_log.Took("collision id: 9 does not exist."));

  // A check of the same ordered pair and type replaces the old one at the end; the reverse pair is another.
  ASSERT_TRUE(mgr.AddCollisionCheck(L"A", L"B", CollisionType::collision_start, L"first", L""));
  ASSERT_TRUE(mgr.AddCollisionCheck(L"A", L"B", CollisionType::collision_exit, L"exit", L""));
  ASSERT_TRUE(mgr.AddCollisionCheck(L"A", L"B", CollisionType::collision_start, L"\"second\"", L""));
  ASSERT_TRUE(mgr.AddCollisionCheck(L"B", L"A", CollisionType::collision_start, L"reverse", L""));
  ASSERT_TRUE(mgr.AddFaceCollisionCheck(L"A", L"B", L"face", L"", {1, 3}));
  ASSERT_TRUE(mgr.AddFaceCollisionCheck(L"A", L"B", L"face2", L"", {3, 1}));
  std::vector<tstring> commands;
  for (const CollisionCheck& check : mgr.GetCollisionChecks()) commands.push_back(check.command);
  EXPECT_EQ(commands, (std::vector<tstring>{L"exit", L"second", L"reverse", L"face2"}));
  EXPECT_EQ(mgr.GetCollisionChecks()[1].screenspace_name, L"vn_screen_space_main");

  // Refused: the same group twice, an empty command, an empty name.
  for (const auto& [lhs, rhs, command] : {std::tuple{L"A", L"A", L"x"}, {L"A", L"B", L""}, {L"", L"B", L"x"}}) {
    EXPECT_FALSE(mgr.AddCollisionCheck(lhs, rhs, CollisionType::collision_start, command, L""));
    EXPECT_TRUE(_log.Took("invalid parameters"));
  }
  EXPECT_EQ(mgr.GetCollisionChecks().size(), 4u);

  mgr.RemoveCollisionChecks(L"A", L"B");
  ASSERT_EQ(mgr.GetCollisionChecks().size(), 1u) << "every type of (A, B) goes, face checks included";
  EXPECT_EQ(mgr.GetCollisionChecks()[0].command, L"reverse");

  mgr.ClearCollisionChecks();
  EXPECT_TRUE(mgr.GetCollisionChecks().empty());
  EXPECT_EQ(mgr.GetCollisionGroupId(L"B"), 2) << "groups stay";
  mgr.ClearCollisionGroups();
  EXPECT_EQ(mgr.GetCollisionGroupId(L"C"), 1);

  EXPECT_EQ(GetCollisionTypeString(CollisionType::collision_exit), L"colliision_exit");
  EXPECT_EQ(GetCollisionTypeString(CollisionType::collision_continue), L"collision_continue");
  EXPECT_EQ(GetCollisionTypeString(static_cast<CollisionType>(9)), L"");
}

TEST_F(ColliderMgrTest, ShapePairs) {
  struct Row {
    const char* what;
    bool sphere_a, sphere_b;
    float ax, ay, bx, by;
    int size;  // rectangle side or sphere radius
    const wchar_t* group_b;
    bool touch;
  };
  // Rectangles are 20 x 20 centred at the point; spheres have radius 10.
  const Row rows[] = {
      {"overlapping rectangles", false, false, 0, 0, 15, 5, 20, L"b", true},
      {"shared edge", false, false, 0, 0, 20, 0, 20, L"b", true},
      {"one unit apart", false, false, 0, 0, 21, 0, 20, L"b", false},
      {"shared corner", false, false, 0, 0, 20, 20, 20, L"b", true},
      {"contained", false, false, 0, 0, 1, 1, 20, L"b", true},
      {"same group", false, false, 0, 0, 5, 5, 20, L"a", false},
      {"spheres at the sum of radii", true, true, 0, 0, 20, 0, 10, L"b", true},
      {"spheres apart", true, true, 0, 0, 20.5f, 0, 10, L"b", false},
      {"rectangle and sphere", false, true, 0, 0, 0, 0, 10, L"b", false},
  };
  ASSERT_TRUE(Mgr().AddCollisionCheck(L"a", L"b", CollisionType::collision_start, L"x", L""));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto a = row.sphere_a ? std::shared_ptr<NObj>(FreeSphere(L"ca", L"a", row.ax, row.ay, float(row.size)))
                                : FreeRect(L"ca", L"a", row.ax, row.ay, row.size, row.size);
    const auto b = row.sphere_b ? std::shared_ptr<NObj>(FreeSphere(L"cb", row.group_b, row.bx, row.by, float(row.size)))
                                : FreeRect(L"cb", row.group_b, row.bx, row.by, row.size, row.size);
    Frame();
    EXPECT_EQ(Touching(L"ca", L"cb"), row.touch);
    a->Destroy();
    b->Destroy();
    CObjMgr::GetInstance().RemoveDead();
  }
}

// The sweep that keeps far pairs out of the exact tests, and the shortcuts for colliders that read as in the last
// pass or the last frame, find the same pairs in the same order, and so leave the same states and issue the same
// commands, as testing every pair afresh: scattered, stacked and mixed scenes (shared edges and corners, spheres at
// the sum of their radii, tile colliders on equal tiles, another screen space, inactive and empty colliders, names
// that two colliders share), some frames moving and some still.
TEST_F(ColliderMgrTest, SweepFindsWhatTestingEveryPairFinds) {
  enum class Scene { scattered, stacked, mixed };
  const tstring groups[] = {L"g0", L"g1", L"g2", L"g3", L""};
  struct Run {
    std::vector<std::vector<CollisionPair>> pairs;
    std::vector<std::vector<std::string>> states;
    Cmds cmds;
    uint64_t tests = 0;
  };
  // Each state with everything it holds, in the order the read-out lists them.
  const auto states_text = [] {
    std::vector<std::string> lines;
    for (const auto& [first, seconds] : Mgr().GetCollisionStates())
      for (const auto& [second, state] : seconds)
        lines.push_back(NHelper::ws2s(first + L" " + second + L" " + state.objects_and_check_screenspace) + " " +
                        std::to_string(state.lhs_group) + " " + std::to_string(state.rhs_group) + " " +
                        std::to_string(static_cast<int>(state.result)) + " " +
                        std::to_string(static_cast<int>(state.result_previous)) + " " +
                        std::to_string(state.lhs_position.x) + " " + std::to_string(state.lhs_position.y) + " " +
                        std::to_string(state.rhs_position.x) + " " + std::to_string(state.rhs_position.y) + " " +
                        std::to_string(state.max_overlap.x) + " " + std::to_string(state.max_overlap.y) + " " +
                        std::to_string(state.handled_this_frame) + std::to_string(state.command_issued));
    return lines;
  };
  const auto build = [&](Scene scene) {
    std::mt19937 random(11);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<std::shared_ptr<NObj>> objs;
    const auto group = [&] { return groups[pick(0, 4)]; };
    const auto name = [&] { return L"c" + std::to_wstring(objs.size()); };
    switch (scene) {
      case Scene::scattered:
        for (int i = 0; i < 300; ++i)
          objs.push_back(
              FreeRect(name(), group(), float(pick(-50, 1330)), float(pick(-50, 770)), pick(2, 40), pick(2, 40)));
        break;
      case Scene::stacked:
        for (int i = 0; i < 60; ++i) objs.push_back(FreeRect(name(), group(), 100, 100, pick(1, 20), pick(1, 20)));
        for (int i = 0; i < 30; ++i) objs.push_back(FreeSphere(name(), group(), 100, 100, float(pick(0, 10))));
        break;
      case Scene::mixed:
        for (int i = 0; i < 120; ++i) {
          // On a coarse grid, so that many rectangles share an edge or a corner exactly.
          auto obj = FreeRect(name(), group(), float(pick(0, 12) * 10), float(pick(0, 12) * 10), pick(0, 3) * 10,
                              pick(0, 3) * 10);
          if (i % 17 == 0) ColliderOf(*obj).GetData().active = false;
          if (i % 5 == 0) obj->SetScreenSpaceInfo({L"menu", 1});
          // Two colliders of one name share their states.
          if (i % 23 == 1) obj->SetName(L"twin");
          objs.push_back(obj);
        }
        for (int i = 0; i < 60; ++i)
          objs.push_back(
              FreeSphere(name(), group(), float(pick(0, 8) * 10), float(pick(0, 8) * 10), float(pick(0, 2) * 5)));
        for (int i = 0; i < 40; ++i) {
          auto obj = FreeRect(name(), group(), 0, 0, 16, 16);
          CCollider::Data& data = ColliderOf(*obj).GetData();
          data.shape = ColliderType::rect_tile;
          data.accept_collision_type = JudgeCollisionType::tile_overlap;
          obj->ChangeAbstractState(NStateGetMethod::PUSH)
              .AddComponent<CTileConfiguration>()
              .SetCurrentTileXY({pick(0, 3), pick(0, 3)});
          objs.push_back(obj);
        }
        objs.push_back(FreeRect(name(), group(), 60, 60, 5000, 5000));
        break;
    }
    return objs;
  };
  const auto run = [&](Scene scene, bool every_pair) {
    Mgr().SetTestEveryPair(every_pair);
    std::vector<std::shared_ptr<NObj>> objs = build(scene);
    for (size_t a = 0; a < std::size(groups); ++a) {
      for (size_t b = 0; b < std::size(groups); ++b) {
        if (groups[a].empty() || groups[b].empty() || a == b) continue;
        Mgr().AddCollisionCheck(groups[a], groups[b], CollisionType::collision_start, L"start {} {}", L"");
        Mgr().AddCollisionCheck(groups[a], groups[b], CollisionType::collision_continue, L"cont {} {}", L"");
        Mgr().AddCollisionCheck(groups[a], groups[b], CollisionType::collision_exit, L"exit {} {}", L"");
      }
    }
    Run result;
    for (int frame = 0; frame < 7; ++frame) {
      Frame();
      result.pairs.push_back(Mgr().GetCollisionsThisFrame());
      result.states.push_back(states_text());
      result.tests += Mgr().GetPairTestsLastPass();
      // Every third object moves, by whole steps so that edges keep meeting exactly; some frames stay still.
      if (frame % 3 == 1) continue;
      for (size_t i = 0; i < objs.size(); i += 3) {
        const CoreMath::Vector3 at = TransformOf(*objs[i]).GetPosition();
        TransformOf(*objs[i]).SetPositionXY({at.x + 10, at.y - 5});
      }
    }
    result.cmds = TakeCmds();
    for (const std::shared_ptr<NObj>& obj : objs) obj->Destroy();
    CObjMgr::GetInstance().RemoveDead();
    Mgr().ClearCollisionChecks();
    Mgr().SetTestEveryPair(false);
    return result;
  };
  for (const Scene scene : {Scene::scattered, Scene::stacked, Scene::mixed}) {
    SCOPED_TRACE(static_cast<int>(scene));
    const Run reference = run(scene, true);
    const Run swept = run(scene, false);
    ASSERT_EQ(swept.pairs.size(), reference.pairs.size());
    for (size_t frame = 0; frame < reference.pairs.size(); ++frame) {
      const std::vector<CollisionPair>& want = reference.pairs[frame];
      const std::vector<CollisionPair>& got = swept.pairs[frame];
      ASSERT_EQ(got.size(), want.size()) << "frame " << frame;
      EXPECT_FALSE(want.empty());
      for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(NHelper::ws2s(want[i].lhs_name + L" " + want[i].rhs_name));
        EXPECT_EQ(got[i].lhs_name, want[i].lhs_name);
        EXPECT_EQ(got[i].rhs_name, want[i].rhs_name);
        EXPECT_EQ(got[i].lhs_group, want[i].lhs_group);
        EXPECT_EQ(got[i].rhs_group, want[i].rhs_group);
        EXPECT_EQ(got[i].lhs_position, want[i].lhs_position);
        EXPECT_EQ(got[i].rhs_position, want[i].rhs_position);
        EXPECT_EQ(got[i].overlap, want[i].overlap);
        EXPECT_EQ(got[i].screenspace_name, want[i].screenspace_name);
      }
    }
    EXPECT_EQ(swept.states, reference.states);
    EXPECT_EQ(swept.cmds, reference.cmds);
    EXPECT_FALSE(reference.cmds.empty());
    if (scene == Scene::scattered) {
      EXPECT_LT(swept.tests * 10, reference.tests) << "far pairs are never tested";
    }
  }
}

// The checking mode: every detection, swept or taken again from the last pass or frame, is compared with testing
// every pair; the scenes here agree, and a pair altered after its frame is reported when the next frame takes it.
TEST_F(ColliderMgrTest, CheckingModeComparesEveryDetectionWithTestingEveryPair) {
  CheckingReports mode;
  std::vector<std::string>& reports = mode.lines;
  CColliderMgr::check_collisions = true;
  std::vector<std::shared_ptr<NColliderRect>> objs;
  for (int i = 0; i < 40; ++i)
    objs.push_back(FreeRect(L"r" + std::to_wstring(i), i % 2 ? L"A" : L"B", float(i % 7) * 6, float(i % 5) * 6, 10, 8));
  ASSERT_TRUE(Mgr().AddCollisionCheck(L"A", L"B", CollisionType::collision_start, L"s {} {}", L""));
  ASSERT_TRUE(Mgr().AddCollisionCheck(L"A", L"B", CollisionType::collision_continue, L"c {} {}", L""));
  for (int frame = 0; frame < 6; ++frame) {
    Frame();
    ASSERT_GT(Mgr().GetCollisionCountThisFrame(), 0u);
    // Frames 2 and 5 keep still: their pairs come from the frame before.
    if (frame % 3 != 1) TransformOf(*objs[static_cast<size_t>(frame)]).SetPositionXY({float(frame) * 5, 3});
  }
  EXPECT_FALSE(TakeCmds().empty());
  EXPECT_EQ(reports, std::vector<std::string>{});

  Frame();
  Mgr().AlterFoundPair(0);
  Frame();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0].rfind("collision check: frame ", 0), 0u) << reports[0];
  EXPECT_NE(reports[0].find("the pairs taken from the last frame"), std::string::npos) << reports[0];
}

// However many colliders are stacked, up to the most pairs a pass takes (510 x 510 is just under it), every pair
// between the two groups starts, and continues in the fixed pass of the next frame, whatever the sweep and the pairs
// taken again do (in the collision checking mode the plain test of every pair is made beside them).
TEST_F(ColliderMgrTest, StackedGroupsReportEveryPairAtAnyCount) {
  static_assert(510 * 510 <= CColliderMgr::kMaxPairsPerPass);
  for (const int n : {1, 10, 100, 400, 510}) {
    SCOPED_TRACE(n);
    std::vector<std::shared_ptr<NObj>> objs;
    for (int i = 0; i < n; ++i) {
      objs.push_back(WithCollider(L"a" + std::to_wstring(i), L"A", 100, 100, 10, 10));
      objs.push_back(WithCollider(L"b" + std::to_wstring(i), L"B", 100, 100, 10, 10));
    }
    ASSERT_TRUE(Mgr().AddCollisionCheck(L"A", L"B", CollisionType::collision_start, L"s", L""));
    ASSERT_TRUE(Mgr().AddCollisionCheck(L"A", L"B", CollisionType::collision_continue, L"c", L""));
    const auto pairs = static_cast<size_t>(n) * static_cast<size_t>(n);
    Frame();
    Cmds cmds = TakeCmds();
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), L"s"), static_cast<std::ptrdiff_t>(pairs));
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), L"c"), 0);
    Frame();
    cmds = TakeCmds();
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), L"c"), static_cast<std::ptrdiff_t>(pairs));
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), L"s"), 0);
    for (const std::shared_ptr<NObj>& obj : objs) obj->Destroy();
    CObjMgr::GetInstance().RemoveDead();
    Mgr().ClearCollisionChecks();
  }
}

// The pairs a test of every pair lists among colliders made in turns of the two groups (a0 b0 a1 b1 ...), after
// `before` colliders that touch nothing: the first `count` of them as (first, second) places in the candidates.
std::vector<std::pair<size_t, size_t>> ListedPairs(size_t before, size_t per_group, size_t count) {
  std::vector<std::pair<size_t, size_t>> listed;
  listed.reserve(count);
  const size_t total = before + 2 * per_group;
  for (size_t i = before; i < total && listed.size() < count; ++i)
    for (size_t j = i + 1; j < total && listed.size() < count; j += 2) listed.emplace_back(i, j);
  return listed;
}

// Which places the pairs of this frame's first pass join (the colliders' names are "<letter><place>").
std::vector<std::pair<size_t, size_t>> FirstPassPlaces(const std::vector<CollisionPair>& pairs, size_t count) {
  std::vector<std::pair<size_t, size_t>> places;
  places.reserve(count);
  for (size_t k = 0; k < count && k < pairs.size(); ++k)
    places.emplace_back(std::stoul(pairs[k].lhs_name.substr(1)), std::stoul(pairs[k].rhs_name.substr(1)));
  return places;
}

// A pass reports at most kMaxPairsPerPass touching pairs: with more stacked, the first of them in the order a test of
// every pair lists them start and continue, the others count as apart (no command), whether the pass sweeps or tests
// every pair, and the checking mode agrees. debug.txt says so once while the bound stays met, again only after a pass
// found at most three quarters of it.
TEST_F(ColliderMgrTest, APassReportsAtMostTheBoundOfPairs) {
  corvane_test::ConsoleLog log;
  CheckingReports mode;
  const size_t bound = CColliderMgr::kMaxPairsPerPass;
  const char* said =
      "collision detection: more than 262144 touching pairs or more than 524288 pairs to test in one "
      "pass";
  // 513 x 513 = 263,169 pairs; named by their place among the candidates.
  constexpr size_t kPerGroup = 513;
  std::vector<std::shared_ptr<NColliderRect>> b_side;
  for (size_t i = 0; i < kPerGroup; ++i) {
    FreeRect(L"p" + std::to_wstring(2 * i), L"A", 100, 100, 10, 10);
    b_side.push_back(FreeRect(L"p" + std::to_wstring(2 * i + 1), L"B", 100, 100, 10, 10));
  }
  const auto count = [](const Cmds& cmds, const wchar_t* command) {
    return static_cast<size_t>(std::count(cmds.begin(), cmds.end(), command));
  };
  const std::vector<std::pair<size_t, size_t>> listed = ListedPairs(0, kPerGroup, bound);
  for (const bool every_pair : {true, false}) {
    SCOPED_TRACE(every_pair ? "every pair" : "sweep");
    // From no checks and no states (a clear lets the bound be said again).
    Mgr().ClearCollisionChecks();
    ASSERT_TRUE(Mgr().AddCollisionCheck(L"A", L"B", CollisionType::collision_start, L"s", L""));
    ASSERT_TRUE(Mgr().AddCollisionCheck(L"A", L"B", CollisionType::collision_continue, L"c", L""));
    ASSERT_TRUE(Mgr().AddCollisionCheck(L"A", L"B", CollisionType::collision_exit, L"e", L""));
    // The sweep beside the test of every pair in the checking mode.
    CColliderMgr::check_collisions = !every_pair;
    Mgr().SetTestEveryPair(every_pair);
    Frame();
    EXPECT_TRUE(Mgr().PairBoundMetLastPass());
    EXPECT_EQ(Mgr().GetCollisionCountThisFrame(), 2 * bound) << "the update's pairs and the fixed pass' again";
    EXPECT_TRUE(FirstPassPlaces(Mgr().GetCollisionsThisFrame(), bound) == listed);
    Cmds cmds = TakeCmds();
    EXPECT_EQ(count(cmds, L"s"), bound);
    EXPECT_EQ(cmds.size(), bound);
    EXPECT_TRUE(log.Took(said));
    Frame();
    cmds = TakeCmds();
    EXPECT_EQ(count(cmds, L"c"), bound) << "the same pairs continue, the others never start";
    EXPECT_EQ(cmds.size(), bound);
    EXPECT_FALSE(log.Took(said)) << "said once while the bound stays met";
  }
  Mgr().SetTestEveryPair(false);
  EXPECT_EQ(mode.lines, std::vector<std::string>{});
  CColliderMgr::check_collisions = CColliderMgr::CheckRequestedByEnvironment();

  // Pairs fall under the bound and rise past it again: said again only when they fell to three quarters of it.
  const auto only_first_b_stay = [&](size_t staying) {
    for (size_t i = 0; i < kPerGroup; ++i)
      TransformOf(*b_side[i])
          .SetPositionXY(i < staying ? CoreMath::Vector2<float>{100, 100} : CoreMath::Vector2<float>{900, 900});
    Frame();
  };
  const struct {
    size_t staying;
    bool met;
    bool said_again;
  } steps[] = {{450, false, false}, {513, true, false}, {150, false, false}, {513, true, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.staying);
    only_first_b_stay(step.staying);
    EXPECT_EQ(Mgr().PairBoundMetLastPass(), step.met);
    EXPECT_EQ(log.Took(said), step.said_again);
    if (!step.met) {
      EXPECT_EQ(Mgr().GetCollisionCountThisFrame(), 2 * kPerGroup * step.staying);
    }
  }
  TakeCmds();
  EXPECT_EQ(mode.lines, std::vector<std::string>{});
}

// A pass tests at most kMaxPairTestsPerPass pairs whose boxes meet, and reports at most kMaxPairsPerPass touching ones,
// taking them as a test of every pair lists them, however many more the sweep meets: stacked rectangles, and spheres
// 21.2 apart with radii of 10 (their boxes meet, they do not touch), before or after them among the candidates.
TEST_F(ColliderMgrTest, APassTakesThePairsOfTheListWithinItsBounds) {
  CheckingReports mode;
  CColliderMgr::check_collisions = true;
  const size_t bound = CColliderMgr::kMaxPairsPerPass;
  const size_t tests = CColliderMgr::kMaxPairTestsPerPass;
  const struct {
    const char* what;
    size_t rects;    // a group
    size_t spheres;  // a group
    bool rects_first;
    size_t reported;
  } scenes[] = {
      {"touching pairs past twice the tests", 1025, 0, true, bound},
      {"spheres past the tests after the rectangles", 300, 1025, true, 300 * 300},
      {"spheres before the rectangles", 513, 550, false, tests - 550 * 550},
  };
  for (const auto& scene : scenes) {
    SCOPED_TRACE(scene.what);
    std::vector<std::shared_ptr<NObj>> objs;
    const auto add_spheres = [&] {
      for (size_t i = 0; i < 2 * scene.spheres; ++i) {
        const float at = i % 2 ? 515.0f : 500.0f;
        objs.push_back(FreeSphere(L"s" + std::to_wstring(objs.size()), i % 2 ? L"B" : L"A", at, at, 10));
      }
    };
    if (!scene.rects_first) add_spheres();
    const size_t rects_from = objs.size();
    for (size_t i = 0; i < 2 * scene.rects; ++i)
      objs.push_back(FreeRect(L"r" + std::to_wstring(objs.size()), i % 2 ? L"B" : L"A", 100, 100, 10, 10));
    if (scene.rects_first) add_spheres();
    ASSERT_TRUE(Mgr().AddCollisionCheck(L"A", L"B", CollisionType::collision_start, L"s", L""));
    Mgr().Update();
    EXPECT_TRUE(Mgr().PairBoundMetLastPass());
    ASSERT_EQ(Mgr().GetCollisionCountThisFrame(), scene.reported);
    EXPECT_TRUE(FirstPassPlaces(Mgr().GetCollisionsThisFrame(), scene.reported) ==
                ListedPairs(rects_from, scene.rects, scene.reported));
    EXPECT_EQ(TakeCmds().size(), scene.reported);
    for (const std::shared_ptr<NObj>& obj : objs) obj->Destroy();
    CObjMgr::GetInstance().RemoveDead();
    Mgr().ClearCollisionChecks();
  }
  EXPECT_EQ(mode.lines, std::vector<std::string>{});
}

// Colliders stacked on one spot, every pair of different groups touching: each pair's start command runs once, in
// the frame the pair starts touching (the fixed pass adds none), in the order of the collision states; later frames
// run none, until a collider that left comes back, and then only its own pairs start again.
TEST_F(ColliderMgrTest, StackedCollidersStartEachPairOnceInTheStatesOrder) {
  const tstring groups[] = {L"g0", L"g1", L"g2"};
  std::vector<std::shared_ptr<NColliderRect>> stacked;
  for (int i = 0; i < 30; ++i)
    stacked.push_back(FreeRect(L"s" + std::to_wstring(i), groups[i % 3], 50, 50, 10 + i % 4, 10 + i % 3));
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
      ASSERT_TRUE(Mgr().AddCollisionCheck(groups[a], groups[b], CollisionType::collision_start, L"hit {} {}", L""));
  // What the states ask for: one command per started pair, the pair's first name of the lower group first.
  const auto started_in_state_order = [] {
    Cmds expected;
    for (const auto& [first, inner] : Mgr().GetCollisionStates())
      for (const auto& [second, state] : inner)
        if (state.result == CollisionResult::started) expected.push_back(L"hit \"" + first + L"\" \"" + second + L"\"");
    return expected;
  };

  Frame();
  const Cmds first_frame = TakeCmds();
  EXPECT_EQ(first_frame.size(), 300u) << "30 colliders in 3 groups: 435 pairs, 135 of them in one group";
  EXPECT_EQ(first_frame, started_in_state_order());
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    EXPECT_EQ(TakeCmds(), Cmds{}) << "frame " << frame;
  }

  TransformOf(*stacked[4]).SetPositionXY({900, 900});
  Frame();
  Frame();
  TransformOf(*stacked[4]).SetPositionXY({50, 50});
  Frame();
  const Cmds back = TakeCmds();
  EXPECT_EQ(back.size(), 20u) << "s4 touches the 20 colliders of the other two groups again";
  EXPECT_EQ(back, started_in_state_order());
  for (const tstring& command : back) EXPECT_NE(command.find(L"\"s4\""), tstring::npos) << NHelper::ws2s(command);
  Frame();
  EXPECT_EQ(TakeCmds(), Cmds{});
}

TEST_F(ColliderMgrTest, CommandsFollowTheCheckGroupOrder) {
  WithCollider(L"objA", L"objA", 0, 0, 270, 270);
  WithCollider(L"objB", L"objB", 0, 0, 270, 270);
  ASSERT_TRUE(Mgr().AddCollisionCheck(L"objA", L"objB", CollisionType::collision_start, L"random_command {} {}", L""));
  Mgr().Update();
  EXPECT_EQ(TakeCmds(), (Cmds{L"random_command \"objA_collider\" \"objB_collider\""}));

  Mgr().ClearCollisionChecks();
  ASSERT_TRUE(Mgr().AddCollisionCheck(L"objB", L"objA", CollisionType::collision_start, L"random_command {} {}", L""));
  Mgr().Update();
  EXPECT_EQ(TakeCmds(), (Cmds{L"random_command \"objB_collider\" \"objA_collider\""}));
}

// Every check that answers a pair runs, in the order the checks were made, whichever way round each names the groups.
TEST_F(ColliderMgrTest, ChecksOfAPairRunInTheirOrder) {
  WithCollider(L"objA", L"objA", 0, 0, 10, 10);
  WithCollider(L"objB", L"objB", 0, 0, 10, 10);
  WithCollider(L"objC", L"objC", 500, 500, 10, 10);
  ASSERT_TRUE(Mgr().AddCollisionCheck(L"objB", L"objA", CollisionType::collision_start, L"one {} {}", L""));
  ASSERT_TRUE(Mgr().AddCollisionCheck(L"objA", L"objC", CollisionType::collision_start, L"never {} {}", L""));
  ASSERT_TRUE(Mgr().AddCollisionCheck(L"objA", L"objB", CollisionType::collision_exit, L"later {} {}", L""));
  ASSERT_TRUE(Mgr().AddCollisionCheck(L"objA", L"objB", CollisionType::collision_start, L"two {} {}", L""));
  Frame();
  EXPECT_EQ(TakeCmds(), (Cmds{L"one \"objB_collider\" \"objA_collider\"", L"two \"objA_collider\" \"objB_collider\""}));
}

TEST_F(ColliderMgrTest, StartContinueExitOverFrames) {
  auto objA = WithCollider(L"objA", L"objA", 0, 0, 270, 270);
  WithCollider(L"objB", L"objB", 0, 0, 270, 270);
  CColliderMgr& mgr = Mgr();
  ASSERT_TRUE(mgr.AddCollisionCheck(L"objA", L"objB", CollisionType::collision_start, L"onCollisionStart {} {}", L""));
  ASSERT_TRUE(
      mgr.AddCollisionCheck(L"objB", L"objA", CollisionType::collision_continue, L"onCollisionCont {} {}", L""));
  ASSERT_TRUE(mgr.AddCollisionCheck(L"objA", L"objB", CollisionType::collision_exit, L"onCollisionExit {} {}", L""));

  mgr.Update();
  mgr.Update_Fixed();
  EXPECT_EQ(TakeCmds(), (Cmds{L"onCollisionStart \"objA_collider\" \"objB_collider\""}));
  Frame(false);
  EXPECT_EQ(TakeCmds(), Cmds{}) << "continuing is only reported by a fixed pass";
  Frame();
  EXPECT_EQ(TakeCmds(), (Cmds{L"onCollisionCont \"objB_collider\" \"objA_collider\""}));
  const CollisionState& state = mgr.GetCollisionStates().at(L"objA_collider").at(L"objB_collider");
  EXPECT_EQ(state.max_overlap, (CoreMath::Vector3{270, 270, 0}));

  TransformOf(*objA).SetPositionXY({-3000, 0});
  Frame();
  EXPECT_EQ(TakeCmds(), (Cmds{L"onCollisionExit \"objA_collider\" \"objB_collider\""}));
  Frame();
  EXPECT_EQ(TakeCmds(), Cmds{});
  Frame();
  EXPECT_TRUE(mgr.GetCollisionStates().empty()) << "an apart pair is dropped";

  // Switched off, nothing is found and nothing runs.
  TransformOf(*objA).SetPositionXY({0, 0});
  CoreHelper::SysVars().run_physics.PushNewVal(false);
  Frame();
  EXPECT_TRUE(mgr.GetCollisionsThisFrame().empty());
  EXPECT_EQ(TakeCmds(), Cmds{});
}

// A pass takes a collider's name numbers and geometry from the last detection while the object's naming stamp and its
// transform's stamps hold: a rename in place, a move to another screen space, a parent moved, a collider resized or
// rescaled between two passes is still seen, and the checking mode (which reads everything plainly beside) agrees.
TEST_F(ColliderMgrTest, PassesSeeEveryChangeTheirShortcutsCouldMiss) {
  CheckingReports mode;
  std::vector<std::string>& reports = mode.lines;
  // As players run it, then in the checking mode.
  for (const bool checking : {false, true}) {
    SCOPED_TRACE(checking ? "checking mode" : "plain");
    CColliderMgr::check_collisions = checking;
    CObjMgr::GetInstance().RemoveEntities();
    Mgr().ClearCollisionChecks();
    Frame();
    TakeCmds();
    auto objA = WithCollider(L"objA", L"objA", 0, 0, 20, 20);
    auto objB = WithCollider(L"objB", L"objB", 0, 0, 20, 20);
    ASSERT_TRUE(Mgr().AddCollisionCheck(L"objA", L"objB", CollisionType::collision_start, L"start {} {}", L""));
    ASSERT_TRUE(Mgr().AddCollisionCheck(L"objA", L"objB", CollisionType::collision_exit, L"exit {} {}", L""));
    std::shared_ptr<NObj> colliderA = Obj(L"objA_collider");
    ASSERT_NE(colliderA, nullptr);
    Frame();
    EXPECT_EQ(TakeCmds(), (Cmds{L"start \"objA_collider\" \"objB_collider\""}));

    // Renamed twice at the play line: the second rename changes the text where the first put it.
    colliderA->SetName(L"first_name");
    Frame();
    const tstring* kept_at = &colliderA->GetName();
    colliderA->SetName(L"renamed");
    ASSERT_EQ(&colliderA->GetName(), kept_at) << "the rename is meant to keep the text's address";
    Frame();
    const CColliderMgr::CollisionStates& states = Mgr().GetCollisionStates();
    ASSERT_EQ(states.size(), 3u) << "the old names' pairs end over the next frames";
    EXPECT_EQ(states.at(L"renamed").at(L"objB_collider").result, CollisionResult::started);
    EXPECT_EQ(states.at(L"first_name").at(L"objB_collider").result, CollisionResult::exited);
    // In the table's order of first names: each frame the older name's pair exits before the newer one's starts.
    EXPECT_EQ(TakeCmds(), (Cmds{L"exit \"objA_collider\" \"objB_collider\"", L"start \"first_name\" \"objB_collider\"",
                                L"exit \"first_name\" \"objB_collider\"", L"start \"renamed\" \"objB_collider\""}));

    // Into another screen space: no pair with objB any more.
    ScreenSpaceInfo menu = colliderA->GetScreenSpaceInfo();
    const ScreenSpaceInfo main_space = menu;
    menu.name = L"menu_space_x";
    colliderA->SetScreenSpaceInfo(menu);
    Frame();
    EXPECT_FALSE(Touching(L"renamed", L"objB_collider"));
    colliderA->SetScreenSpaceInfo(main_space);
    Frame();
    EXPECT_TRUE(Touching(L"renamed", L"objB_collider"));

    // Between the update and the fixed pass of one frame: the parent moves apart, then the collider grows back into
    // touch, then the parent's scale multiplier shrinks it out of reach again.
    TakeCmds();
    Mgr().Update_First();
    TransformOf(*objA).SetPositionXY({100, 0});
    Mgr().Update();
    EXPECT_FALSE(Touching(L"renamed", L"objB_collider"));
    ColliderOf(*colliderA).GetData().size = {200, 200};
    Mgr().Update_Fixed();
    EXPECT_TRUE(Touching(L"renamed", L"objB_collider"));
    Mgr().Update_First();
    Mgr().Update();
    EXPECT_TRUE(Touching(L"renamed", L"objB_collider"));
    TransformOf(*objA).SetScaleMultiplier(0.25f);
    Mgr().Update_Fixed();
    Mgr().Update_First();
    Mgr().Update();
    EXPECT_FALSE(Touching(L"renamed", L"objB_collider"));
  }
  EXPECT_EQ(reports, std::vector<std::string>{});
}

// A rectangle read under its transform's world matrix asked for once is the rectangle read plainly, turned and
// scaled by a parent too; the checking mode's comparison of the two reports a collider read otherwise, for both of
// the shortcuts detection takes.
TEST_F(ColliderMgrTest, CheckingModeComparesGeometryReadByAShortcutWithThePlainRead) {
  CheckingReports mode;
  std::vector<std::string>& reports = mode.lines;
  auto parent = WithCollider(L"parent", L"A", 40, 30, 16, 10);
  TransformOf(*parent).SetRotation({0, 0, 30});
  TransformOf(*parent).SetScale({150, 50, 100});
  std::shared_ptr<NObj> collider = Obj(L"parent_collider");
  ASSERT_NE(collider, nullptr);
  ColliderOf(*collider).GetData().size = {13, 7};
  using Shortcut = qortests::CColliderMgr::GeometryShortcut;
  for (const Shortcut shortcut : {Shortcut::stamps, Shortcut::world_matrix_once}) {
    Mgr().CheckShortcutGeometry(*collider, shortcut, 0);
    EXPECT_EQ(reports, std::vector<std::string>{});
    Mgr().CheckShortcutGeometry(*collider, shortcut, 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("collision check: frame ", 0), 0u) << reports[0];
    EXPECT_NE(reports[0].find(shortcut == Shortcut::stamps ? "keeps the stamps of the last detection"
                                                           : "is read under its world matrix asked for once"),
              std::string::npos)
        << reports[0];
    reports.clear();
  }
}

// A pass whose colliders all keep the stamps of the last detection takes its pairs without reading them again; in
// the checking mode they are read all the same, and a record that does not hold what its stamps say is reported.
TEST_F(ColliderMgrTest, CheckingModeReadsCollidersAPassTookForTheLastDetections) {
  CheckingReports mode;
  std::vector<std::string>& reports = mode.lines;
  WithCollider(L"objA", L"A", 0, 0, 20, 20);
  WithCollider(L"objB", L"B", 5, 5, 20, 20);
  ASSERT_TRUE(Mgr().AddCollisionCheck(L"A", L"B", CollisionType::collision_continue, L"stay {} {}", L""));
  const Cmds stay{L"stay \"objA_collider\" \"objB_collider\""};
  Frame();
  EXPECT_EQ(TakeCmds(), Cmds{});
  for (const bool checking : {false, true}) {
    SCOPED_TRACE(checking ? "checking mode" : "plain");
    CColliderMgr::check_collisions = checking;
    Frame();
    EXPECT_EQ(TakeCmds(), stay);
  }
  EXPECT_EQ(reports, std::vector<std::string>{});

  Mgr().Update_First();
  Mgr().Update();
  Mgr().SpoilLastInfo(0);
  Mgr().Update_Fixed();
  EXPECT_EQ(TakeCmds(), stay);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("collision check: frame ", 0), 0u) << reports[0];
  EXPECT_NE(reports[0].find("keep the stamps of the last detection, but read plainly they differ"), std::string::npos)
      << reports[0];
}

TEST_F(ColliderMgrTest, TriggerConditionsAndScreenSpaces) {
  WithCollider(L"objA", L"objA", 0, 0, 10, 10);
  WithCollider(L"objB", L"objB", 0, 0, 10, 10);
  struct Row {
    const wchar_t* condition;
    bool runs;
  };
  for (const Row& row : {Row{L"1", false}, Row{L"1 == 1", true}, Row{L"\"true\"", true}, Row{L"false", false}}) {
    SCOPED_TRACE(NHelper::ws2s(row.condition));
    Mgr().ClearCollisionChecks();
    ASSERT_TRUE(Mgr().AddCollisionCheck(L"objA", L"objB", CollisionType::collision_start, L"hit", row.condition));
    Frame();
    EXPECT_EQ(TakeCmds().size(), row.runs ? 1u : 0u);
  }

  // A check made in another screen space does not answer pairs of this one.
  Mgr().ClearCollisionChecks();
  CoreHelper::SysVars().screenSpaceStack.getCurValToModify().push_back({L"menu", false});
  ASSERT_TRUE(Mgr().AddCollisionCheck(L"objA", L"objB", CollisionType::collision_start, L"hit", L""));
  CoreHelper::SysVars().screenSpaceStack.getCurValToModify().pop_back();
  Frame();
  EXPECT_EQ(TakeCmds(), Cmds{});
}

TEST_F(ColliderMgrTest, CommandLinesAreFormattedSafely) {
  corvane_test::ConsoleLog _log;
  CColliderMgr& base = Mgr();
  // The manager's own runner: a pattern that cannot be formatted is logged and runs as written.
  base.CColliderMgr::ExecuteCollisionCommand(L"var brace = \"{\"", {}, L"a", L"b", {}, {}, {});
  EXPECT_TRUE(_log.Took("could not format"));
  // A quote in a name cannot end its word.
  base.CColliderMgr::ExecuteCollisionCommand(L"var who = {1}", {}, L"a", L"b\"c", {1, 2, 3}, {}, {});
  base.CColliderMgr::ExecuteCollisionCommand(L"var at = {2}", {}, L"a", L"b", {1.5f, 2, 3}, {}, {});
  for (int i = 0; i < 5 && CoreMgr::GetInstance().RunEventFunctions(); ++i) {
  }
  CVarParserMgr& vars = CVarParserMgr::GetInstance();
  EXPECT_EQ(vars.EvalToString(L"brace"), L"{");
  EXPECT_EQ(vars.EvalToString(L"who"), L"b\"c");
  EXPECT_EQ(vars.EvalToString(L"at"), L"1.500000");
}

TEST_F(ColliderMgrTest, DistanceFilter) {
  WithCollider(L"centre", L"", 0, 0, 1, 1);
  FreeRect(L"near", L"n", 60, 80, 1, 1);           // 100 away
  FreeRect(L"far", L"f", 60.006f, 80.006f, 1, 1);  // a little more than 100
  CoreHelper::SysVars().collision_filter_from_obj.PushNewVal({L"centre", 10000, false});
  Mgr().Update();
  std::vector<tstring> names;
  for (const auto& obj : Mgr().GetCollisionCandidates()) names.push_back(obj->GetName());
  EXPECT_NE(std::find(names.begin(), names.end(), L"near"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), L"far"), names.end());

  // A filter object that does not exist resets the setting and filters nothing.
  CoreHelper::SysVars().collision_filter_from_obj.PushNewVal({L"nobody", 1, false});
  Mgr().Update();
  EXPECT_EQ(CoreHelper::SysVars().collision_filter_from_obj.getCurVal().name, L"");
  EXPECT_EQ(Mgr().GetCollisionCandidates().size(), 3u);
}

TEST_F(ColliderMgrTest, OutsideGameplayNothingLasts) {
  WithCollider(L"objA", L"objA", 0, 0, 10, 10);
  WithCollider(L"objB", L"objB", 0, 0, 10, 10);
  ASSERT_TRUE(Mgr().AddCollisionCheck(L"objA", L"objB", CollisionType::collision_start, L"hit", L""));
  CoreHelper::CoreVars().gameplaymode = false;
  Frame();
  Frame();
  EXPECT_EQ(TakeCmds(), Cmds{});
  EXPECT_TRUE(Mgr().GetCollisionStates().empty());
}

TEST_F(ColliderMgrTest, SaveAndLoadMidCollision) {
  WithCollider(L"objA", L"objA", 0, 0, 270, 270);
  WithCollider(L"objB", L"objB", 0, 0, 270, 270);
  ASSERT_TRUE(Mgr().AddCollisionCheck(L"objA", L"objB", CollisionType::collision_exit, L"bye {} {}", L"1 == 1"));
  ASSERT_TRUE(Mgr().AddFaceCollisionCheck(L"objA", L"objB", L"face", L"", {1, 3}));
  Frame();
  pugi::xml_document doc;
  ASSERT_TRUE(Mgr().SaveToData(doc));
  const pugi::xml_node state = doc.child("CColliderMgr").child("CollisionState");
  EXPECT_STREQ(state.attribute("lhs_group_id").value(), "objA_collider");
  EXPECT_STREQ(state.attribute("rhs_group_id").value(), "objB_collider");

  // Into a new manager: the checks, states and groups come back; the next new group gets the next id.
  qortests::CColliderMgr loaded;
  ASSERT_TRUE(loaded.CreateFromData(doc));
  EXPECT_EQ(loaded.GetCollisionChecks(), Mgr().GetCollisionChecks());
  const CollisionState& restored = loaded.GetCollisionStates().at(L"objA_collider").at(L"objB_collider");
  EXPECT_EQ(restored.result, CollisionResult::started);
  EXPECT_EQ(restored.objects_and_check_screenspace, L"vn_screen_space_main");
  EXPECT_EQ(loaded.GetCollisionGroupId(L"objB"), 2);
  EXPECT_EQ(loaded.GetCollisionGroupId(L"new"), 3);

  // An empty manager round-trips; broken direction names and unknown elements fail the load.
  qortests::CColliderMgr empty;
  pugi::xml_document empty_doc;
  ASSERT_TRUE(empty.SaveToData(empty_doc));
  EXPECT_TRUE(qortests::CColliderMgr().CreateFromData(empty_doc));
  const char* broken[] = {
      "<CColliderMgr><CollisionCheck><restrict_to_directions><_/></restrict_to_directions></CollisionCheck>"
      "</CColliderMgr>",
      "<CColliderMgr><Other/></CColliderMgr>",
      "<Nothing/>",
  };
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    pugi::xml_document bad;
    ASSERT_TRUE(bad.load_string(text));
    EXPECT_FALSE(qortests::CColliderMgr().CreateFromData(bad));
  }
  pugi::xml_document x7;
  ASSERT_TRUE(
      x7.load_string("<CColliderMgr><CollisionCheck type=\"3\"><restrict_to_directions><x7/>"
                     "</restrict_to_directions></CollisionCheck></CColliderMgr>"));
  qortests::CColliderMgr seven;
  ASSERT_TRUE(seven.CreateFromData(x7));
  EXPECT_EQ(seven.GetCollisionChecks().at(0).restrict_to_directions, (std::unordered_set<int32_t>{7}));
}

TEST_F(ColliderMgrTest, ImmovableOffsets) {
  struct Row {
    const char* what;
    ColliderRect obstacle;
    int allowance;
    ImmovableCollisionOffset expected;
  };
  // The mover is (0, 0, 20, 20).
  const Row rows[] = {
      {"shallower y", {12, 15, 20, 20}, 0, {-5, 3}},
      {"shallower y with allowance", {12, 15, 20, 20}, 2, {-3, 3}},
      {"equal depths take x", {10, 10, 20, 20}, 0, {-10, 1}},
      {"same left edge pushes toward +x", {0, 0, 5, 20}, 0, {5, 2}},
      {"from the left, allowance 2", {-14, 0, 20, 40}, 2, {4, 2}},
      {"shared edge: contact only", {20, 0, 20, 20}, 0, {0, 0}},
      {"apart", {25, 0, 20, 20}, 0, {0, 0}},
  };
  auto mover = FreeRect(L"mover", L"g", 10, 10, 20, 20, true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ColliderRect& o = row.obstacle;
    auto obstacle = FreeRect(L"wall", L"g", float(o.x + o.w / 2), float(o.y + o.h / 2), o.w, o.h, true);
    CoreHelper::SysVars().physics_intersect_allowance.PushNewVal(row.allowance);
    Frame();
    const ImmovableCollisionOffset got =
        Mgr().GetImmovableCollisionOffset(L"mover", ColliderOf(*mover), L"vn_screen_space_main");
    EXPECT_FLOAT_EQ(got.offset, row.expected.offset);
    EXPECT_EQ(got.direction, row.expected.direction);
    EXPECT_EQ(Touching(L"mover", L"wall"), row.what != std::string("apart")) << "every overlap is a pair";
    obstacle->Destroy();
    CObjMgr::GetInstance().RemoveDead();
  }
  EXPECT_EQ(GetRectOverlap({0, 0, 20, 20}, {12, 15, 20, 20}), (std::pair<int32_t, int32_t>{8, 5}));
  EXPECT_FALSE(GetRectOverlap({0, 0, 20, 20}, {21, 0, 5, 5}));
}

TEST_F(ColliderMgrTest, SpheresAndOtherShapesNeverPushOut) {
  auto ball = FreeSphere(L"ball", L"g", 0, 0, 10);
  ColliderOf(*ball).GetData().prevent_entry = true;
  auto other = FreeSphere(L"other", L"g", 15, 0, 10);
  ColliderOf(*other).GetData().prevent_entry = true;
  auto box = FreeRect(L"box", L"g", 0, 0, 40, 40, true);
  Frame();
  const ImmovableCollisionOffset got = Mgr().GetImmovableCollisionOffset(L"ball", ColliderOf(*ball), L"s");
  EXPECT_EQ(got.direction, 0);
  EXPECT_TRUE(Touching(L"ball", L"other")) << "a contact is recorded";
  EXPECT_FALSE(Touching(L"ball", L"box"));
  EXPECT_EQ(Mgr().GetImmovableCollisionOffset(L"box", ColliderOf(*box), L"s").direction, 0);
}

TEST_F(ColliderMgrTest, MovingObjectsStopAtAWall) {
  WithCollider(L"wall", L"g", 0, 0, 270, 270, true);
  struct Mover {
    const wchar_t* name;
    float x, y;
    bool horizontal;
    const wchar_t* speed;
  };
  // Each reaches the wall within one 500 ms step at 200 units a second, 40 units deep.
  const Mover movers[] = {
      {L"fromLeft", -345, 0, true, L"200"},
      {L"fromRight", 345, 0, true, L"-200"},
      {L"fromAbove", 0, -228, false, L"200"},
      {L"fromBelow", 0, 227, false, L"-200"},
  };
  for (const Mover& m : movers) {
    WithCollider(m.name, L"g", m.x, m.y, 300, 65, true);
    ParseInfo info;
    info.tokens = {m.horizontal ? L"speedx" : L"speedy", m.name, m.speed};
    ASSERT_EQ(m.horizontal ? NCommands::Execute_speedx(info) : NCommands::Execute_speedy(info), CommandResult::success);
  }
  auto& time = static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance());
  const auto step = [&] {
    Frame(false);
    time.SetDeltaUpdateMs(500);
    CObjMgr::GetInstance().Update();
  };
  step();
  std::vector<CoreMath::Vector3> stopped;
  for (const Mover& m : movers) {
    SCOPED_TRACE(NHelper::ws2s(m.name));
    NObj& obj = *Obj(m.name);
    EXPECT_FALSE(obj.GetAbstractState().GetComponent<CTweenCtrl>().IsTweening());
    stopped.push_back(obj.GetAbstractState().GetComponent<CTransform>().GetPosition());
  }
  // Each stands exactly at the wall's face.
  EXPECT_FLOAT_EQ(stopped[0].x, -285);
  EXPECT_FLOAT_EQ(stopped[1].x, 285);
  EXPECT_FLOAT_EQ(stopped[2].y, -168);
  EXPECT_FLOAT_EQ(stopped[3].y, 167);
  step();
  for (size_t i = 0; i < std::size(movers); ++i)
    EXPECT_EQ(Obj(movers[i].name)->GetAbstractState().GetComponent<CTransform>().GetPosition(), stopped[i]);
}

}  // namespace
