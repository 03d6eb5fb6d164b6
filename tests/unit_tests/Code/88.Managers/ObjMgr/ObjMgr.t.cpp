// The object manager: the name rules and duplicates of AddToEntities, the automatic mask, the location lock,
// the passes, RemoveDead in both modes and the scene clears.
#include "88.Managers/ObjMgr/ObjMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Empty/Empty.h"
#include "81.Components/FixedStepWork.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/ObjMgr/ObjTypesSeen.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "Code/88.Managers/ObjMgr/ObjMgrTestSupport.h"

namespace objmgr_checks {
namespace {

using qor::NRunState;
using qor::NType;

class ObjMgrTest : public ObjMgrFixture {};

TEST_F(ObjMgrTest, NamesAreCheckedBeforeAnObjectJoinsTheRoot) {
  Gameplay(false);
  Line(5);
  ASSERT_TRUE(Add(L"hero"));
  Logged();
  struct Row {
    tstring name;
    bool added;
    std::string log;
  };
  const std::vector<Row> rows = {
      {L"9lives", false, "(AddToEntities) name:9lives is not a valid object name"},
      {L"true", false, "(AddToEntities) name:true is not a valid object name"},
      {L"false", false, "(AddToEntities) name:false is not a valid object name"},
      {L"a.b", false, "(AddToEntities) name:a.b is not a valid object name"},
      {L"a/b", false, "(AddToEntities) name:a/b is not a valid object name"},
      {L"cg", false, "(AddToEntities) name:cg is not a valid object name"},
      {L"vn_sysTextSkipOn", false, "is an already existing user var name."},
      {L"hero", false, "(AddToEntities) name:hero already exists at line:5"},
      {L"True", true, ""},
      {L"villain", true, ""},
      {L"_9", true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NHelper::ws2s(row.name));
    const std::vector<tstring> before = RootChildren();
    Line(7);
    const bool added = Add(row.name) != nullptr;
    const std::string log = Logged();
    EXPECT_EQ(added, row.added);
    if (!row.log.empty()) {
      EXPECT_NE(log.find(row.log), std::string::npos) << log;
    }
    if (added) {
      EXPECT_EQ(RootChildren().back(), row.name);
    } else {
      EXPECT_EQ(RootChildren(), before) << "a refused object leaves the tree as it was";
    }
  }
  EXPECT_TRUE(FailedChecks().empty());
}

TEST_F(ObjMgrTest, EmptyNameAndNoObjectAreFailedChecks) {
  EXPECT_FALSE(Mgr().AddToEntities(nullptr));
  EXPECT_FALSE(Add(L""));
  EXPECT_EQ(FailedChecks(), (std::vector<std::string>{"add_entity", "!name.empty()"}));
  EXPECT_TRUE(RootChildren().empty());
  EXPECT_TRUE(qor::CObjMgr::IsLockFree()) << "every path gives the lock back";
}

TEST_F(ObjMgrTest, ADestroyedNameIsFreeForItsSuccessorInTheSameFrame) {
  // Gameplay: the old object is killed and stays in the tree until RemoveDead.
  Gameplay(true);
  auto old_obj = Add(L"sprite");
  ASSERT_TRUE(old_obj);
  old_obj->Destroy();
  auto successor = Add(L"sprite");
  ASSERT_TRUE(successor) << Logged();
  EXPECT_EQ(RootChildren(), (std::vector<tstring>{L"sprite", L"sprite"}));
  EXPECT_TRUE(Mgr().RemoveDead());
  ASSERT_EQ(obj_checks::ChildrenOf(Root()).size(), 1u);
  EXPECT_EQ(obj_checks::ChildrenOf(Root())[0], successor);

  // Editing: a dying object does not hold its name either.
  Gameplay(false);
  Line(10);
  auto first = Add(L"cgA");
  ASSERT_TRUE(first);
  Line(11);
  first->Destroy();
  EXPECT_EQ(first->GetRunState(), NRunState::dying);
  EXPECT_TRUE(Add(L"cgA")) << Logged();
}

// A probe that asks the manager things from inside its own update pass.
class NReentrantProbe : public NProbe {
 public:
  using NProbe::NProbe;
  void Update() override {
    lock_free_inside = qor::CObjMgr::IsLockFree();
    added_inside = qor::CObjMgr::GetInstance().AddToEntities(std::make_shared<NProbe>(L"late"));
    NProbe::Update();
  }
  bool lock_free_inside = true;
  bool added_inside = true;
};

TEST_F(ObjMgrTest, AnEntryPointReachedFromInsideAPassFailsAtOnce) {
  auto probe = std::make_shared<NReentrantProbe>(L"host");
  // Its one update during registration already runs under the lock.
  ASSERT_TRUE(Mgr().AddToEntities(probe));
  EXPECT_FALSE(probe->added_inside);
  FailedChecks();

  probe->lock_free_inside = true;
  probe->added_inside = true;
  Mgr().Update();
  EXPECT_FALSE(probe->lock_free_inside);
  EXPECT_FALSE(probe->added_inside);
  const std::vector<tstring> expected{L"host"};
  EXPECT_EQ(RootChildren(), expected);
  EXPECT_EQ(FailedChecks(), (std::vector<std::string>{"lock.owns_lock() && message.c_str()"}));
  EXPECT_TRUE(qor::CObjMgr::IsLockFree()) << "free again between passes";
  EXPECT_TRUE(qor::LocationLock::HolderLocation().empty());
}

TEST_F(ObjMgrTest, TheLockNamesItsHolder) {
  const qor::LocationLock outer = qor::LocationLock::Create(L"outer place");
  ASSERT_TRUE(outer.owns_lock());
  EXPECT_EQ(qor::LocationLock::HolderLocation(), L"outer place");
  _app.TakeMessages();
  {
    const qor::LocationLock inner = qor::LocationLock::Create(L"inner place");
    EXPECT_FALSE(inner.owns_lock());
  }
  const std::vector<std::string> messages = _app.TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Could not acquire lock for location: 'inner place'. possbly already locked at : "
                             "'outer place'"),
            std::string::npos)
      << messages[0];
  EXPECT_NE(messages[0].find("FUNCTION:Create"), std::string::npos);
  EXPECT_FALSE(Mgr().RemoveDead());
  EXPECT_EQ(qor::LocationLock::HolderLocation(), L"outer place") << "a refused handle releases nothing";
}

// A probe that records whether its mask was set when it first ran.
class NMaskedProbe : public NProbe {
 public:
  explicit NMaskedProbe(const tstring& name) : NProbe(name) {
    ChangeState(qor::NStateGetMethod::PUSH).AddComponent<qor::CMask>();
  }
  void Update() override {
    if (!first_update_seen) {
      first_update_seen = true;
      masked_at_first_update = GetState().GetComponent<qor::CMask>().mask_obj != nullptr;
    }
    NProbe::Update();
  }
  bool first_update_seen = false;
  bool masked_at_first_update = false;
};

TEST_F(ObjMgrTest, TheAutomaticMaskIsSetBeforeTheFirstUpdate) {
  qor::SysVars::AutoApplyMask& auto_mask = qor::CoreHelper::SysVars().autoApplyMask.getCurValToModify();
  auto_mask = {true, L"frame", true};

  // No mask object of that name: added without a mask.
  auto plain = std::make_shared<NMaskedProbe>(L"first");
  ASSERT_TRUE(Mgr().AddToEntities(plain));
  EXPECT_FALSE(plain->masked_at_first_update);

  // The name belongs to an object of another type: reported, added without a mask.
  auto wrong = Add(L"frame", NType::cg);
  ASSERT_TRUE(wrong);
  Logged();
  auto second = std::make_shared<NMaskedProbe>(L"second");
  ASSERT_TRUE(Mgr().AddToEntities(second));
  EXPECT_FALSE(second->masked_at_first_update);
  EXPECT_NE(Logged().find("name:'frame' is being used by different ntype! (actual: cg) (search_range: mask)"),
            std::string::npos);
  wrong->Destroy();
  Mgr().RemoveDead();

  auto mask = Add(L"frame", NType::mask);
  ASSERT_TRUE(mask);
  auto third = std::make_shared<NMaskedProbe>(L"third");
  ASSERT_TRUE(Mgr().AddToEntities(third));
  EXPECT_TRUE(third->masked_at_first_update);
  const qor::CMask& cmask = third->GetState().GetComponent<qor::CMask>();
  EXPECT_EQ(cmask.mask_obj, mask);
  EXPECT_EQ(cmask.mask_name, L"frame");
  EXPECT_EQ(cmask.apply_type, 1) << "inverse";

  // An object without CMask is added as it is.
  EXPECT_TRUE(Add(L"fourth"));
}

TEST_F(ObjMgrTest, PassesWalkTheRootsTreeInChildOrder) {
  Gameplay(true);
  auto a = Add(L"a");
  auto b = Add(L"b");
  ASSERT_TRUE(a && b);
  Hang(*a, L"a1");
  Calls().clear();
  Mgr().Update_First();
  Mgr().Update();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"a.first", "a1.first", "b.first", "a.update", "a1.update", "b.update"}));
  a->Destroy();
  Calls().clear();
  Mgr().Update();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"b.update"})) << "a killed object and its subtree sit the pass out";
  Mgr().Update_Fixed();
  Mgr().Update_Last();
  EXPECT_EQ(Mgr().UpdateCalls(), 2u);
  EXPECT_EQ(Mgr().UpdateFixedCalls(), 1u);
  EXPECT_EQ(Mgr().UpdateLastCalls(), 1u);
}

TEST_F(ObjMgrTest, AFixedStepTweenStartedDeepInAStillTreeStepsInTheNextFixedPass) {
  Gameplay(true);
  qor::CTimeMgr::GetInstance().SetFixedUpdateFPS(50);
  ASSERT_GT(qor::CTimeMgr::GetInstance().GetFixedUpdateLapseMs(), 0);
  auto top = qor::NEmpty::Create(L"top");
  ASSERT_TRUE(Mgr().AddToEntities(top));
  auto middle = qor::NEmpty::Create(L"middle");
  ASSERT_TRUE(obj_checks::PushedNode(*top).AddChild(middle));
  auto leaf = qor::NEmpty::Create(L"leaf");
  ASSERT_TRUE(obj_checks::PushedNode(*middle).AddChild(leaf));
  qor::sEmpty& state = leaf->ChangeState(qor::NStateGetMethod::PUSH);
  qor::CTransform& transform = state.GetComponent<qor::CTransform>();
  qor::CTweenCtrl& tweens = state.GetComponent<qor::CTweenCtrl>();
  const long holding = qor::FixedStepWork::TweenListsHolding();
  for (int i = 0; i < 3; ++i) Mgr().Update_Fixed();
  EXPECT_EQ(transform.GetPosition().y, 0);

  // An endless eased speed steps only in the fixed pass, by the fixed step.
  using DurationType = qor::TweenInfo::DurationType;
  qor::TweenInfo speed(leaf.get(), qor::TweenType::SpeedY, qor::TweenMethod::QuadIn,
                       {DurationType::total_time_ms_endless, 0, false}, {0}, {50}, false, false);
  speed.extra_data = {0};
  ASSERT_TRUE(tweens.PushTween(speed));
  EXPECT_EQ(qor::FixedStepWork::TweenListsHolding(), holding + 1);
  Mgr().Update_Fixed();
  const float first = transform.GetPosition().y;
  EXPECT_NEAR(first, 50 * qor::CTimeMgr::GetInstance().GetFixedUpdateLapseMs() / 1000, 1e-4);
  Mgr().Update_Fixed();
  const float second = transform.GetPosition().y;
  EXPECT_GT(second, first);

  // Once the list is empty again nothing moves, and a new tween is seen by the next pass.
  tweens.ClearTweenStack();
  EXPECT_EQ(qor::FixedStepWork::TweenListsHolding(), holding);
  Mgr().Update_Fixed();
  EXPECT_EQ(transform.GetPosition().y, second);
  ASSERT_TRUE(tweens.PushTween(speed));
  Mgr().Update_Fixed();
  EXPECT_GT(transform.GetPosition().y, second);
  EXPECT_EQ(Mgr().UpdateFixedCalls(), 7u);
}

// A list of per-frame tweens only gives the fixed-step walk nothing to do, so the walk is left out. The frame
// checking mode walks all the same and reports a tween the walk steps: a list whose part in the count was lost
// shows there.
TEST_F(ObjMgrTest, TheFixedStepWalkIsLeftOutWhileTweenListsHoldOnlyPerFrameTweens) {
  Gameplay(true);
  qor::CTimeMgr::GetInstance().SetFixedUpdateFPS(50);
  auto leaf = qor::NEmpty::Create(L"leaf");
  ASSERT_TRUE(Mgr().AddToEntities(leaf));
  qor::sEmpty& state = leaf->ChangeState(qor::NStateGetMethod::PUSH);
  qor::CTransform& transform = state.GetComponent<qor::CTransform>();
  qor::CTweenCtrl& tweens = state.GetComponent<qor::CTweenCtrl>();
  // An earlier check of this process may have placed a component with a fixed-step hook of its own or made a
  // variable checker or a state loop, which are never forgotten; their objects are gone, so this check starts as a
  // process that made none, and puts back what it found.
  struct NeverForgottenKept {
    bool hook = qor::FixedStepWork::ExchangeComponentHookSeenForCheck(false);
    bool checker = qor::ObjTypesSeen::ExchangeSeenForCheck(NType::var_checker, false);
    bool loop = qor::ObjTypesSeen::ExchangeSeenForCheck(NType::state_loop, false);
    ~NeverForgottenKept() {
      qor::FixedStepWork::ExchangeComponentHookSeenForCheck(hook);
      qor::ObjTypesSeen::ExchangeSeenForCheck(NType::var_checker, checker);
      qor::ObjTypesSeen::ExchangeSeenForCheck(NType::state_loop, loop);
    }
  } never_forgotten_kept;
  ASSERT_FALSE(qor::FixedStepWork::MayExist()) << "nothing else in this process has fixed-step work";
  const long holding = qor::FixedStepWork::TweenListsHolding();
  const long fixed_holding = qor::FixedStepWork::FixedStepTweenListsHolding();

  using DurationType = qor::TweenInfo::DurationType;
  qor::TweenInfo move(leaf.get(), qor::TweenType::MoveX, qor::TweenMethod::Linear,
                      {DurationType::total_time_ms, 1000, false}, {0}, {100}, false, false);
  ASSERT_TRUE(tweens.PushTween(move));
  EXPECT_EQ(qor::FixedStepWork::TweenListsHolding(), holding + 1);
  EXPECT_EQ(qor::FixedStepWork::FixedStepTweenListsHolding(), fixed_holding) << "a timed move steps per frame";
  EXPECT_FALSE(qor::FixedStepWork::MayExist());

  // An eased endless speed beside it steps in the fixed pass; replaced by a linear one of its kind it no longer does.
  qor::TweenInfo speed(leaf.get(), qor::TweenType::SpeedY, qor::TweenMethod::QuadIn,
                       {DurationType::total_time_ms_endless, 0, false}, {0}, {50}, false, false);
  speed.extra_data = {0};
  ASSERT_TRUE(tweens.PushTween(speed));
  EXPECT_EQ(qor::FixedStepWork::FixedStepTweenListsHolding(), fixed_holding + 1);
  EXPECT_TRUE(qor::FixedStepWork::MayExist());
  Mgr().Update_Fixed();
  const float stepped = transform.GetPosition().y;
  EXPECT_GT(stepped, 0);
  qor::TweenInfo linear_speed = speed;
  linear_speed.method = qor::TweenMethod::Linear;
  ASSERT_TRUE(tweens.PushTween(linear_speed));
  EXPECT_EQ(tweens.GetTweens().size(), 2u);
  EXPECT_EQ(qor::FixedStepWork::FixedStepTweenListsHolding(), fixed_holding);
  EXPECT_FALSE(qor::FixedStepWork::MayExist());

  // The list's part lost: the walk is left out and the eased speed stands still, unless the checking mode walks.
  ASSERT_TRUE(tweens.PushTween(speed));
  qor::FixedStepWork::AddFixedStepTweenList(-1);
  ASSERT_FALSE(qor::FixedStepWork::MayExist());
  const bool check_before = qor::CRenderMgr::check_unchanged_frames;
  const auto report_before = qor::CRenderMgr::report_frame_difference;
  std::vector<std::string> reports;
  qor::CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
  qor::CRenderMgr::check_unchanged_frames = false;
  const float before = transform.GetPosition().y;
  Mgr().Update_Fixed();
  EXPECT_EQ(transform.GetPosition().y, before);
  EXPECT_TRUE(reports.empty());
  qor::CRenderMgr::check_unchanged_frames = true;
  Mgr().Update_Fixed();
  EXPECT_GT(transform.GetPosition().y, before);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0],
            "frame check: the fixed-step walk was left out as no tween list held a fixed-step tween, but walked it "
            "stepped tweens: 1");
  qor::CRenderMgr::check_unchanged_frames = check_before;
  qor::CRenderMgr::report_frame_difference = report_before;
  qor::FixedStepWork::AddFixedStepTweenList(1);
  tweens.ClearTweenStack();
  EXPECT_EQ(qor::FixedStepWork::TweenListsHolding(), holding);
  EXPECT_EQ(qor::FixedStepWork::FixedStepTweenListsHolding(), fixed_holding);
}

TEST_F(ObjMgrTest, RemoveDeadInGameplayBuriesWhatNoLongerRuns) {
  Gameplay(true);
  EXPECT_FALSE(Mgr().RemoveDead()) << "nothing changed";
  auto sprite = Add(L"sprite", NType::cg);
  auto spark = Add(L"spark", NType::particle);
  auto entry = Hang(Root(), L"~vn_backlog_3", NType::text);
  auto group = Add(L"group");
  ASSERT_TRUE(sprite && spark && group);
  auto inner = Hang(*group, L"inner", NType::cg);
  EXPECT_FALSE(Mgr().RemoveDead());
  Logged();

  sprite->Destroy();
  spark->Destroy();
  entry->setRunState(NRunState::killed);
  inner->Destroy();
  EXPECT_TRUE(Mgr().RemoveDead());
  const std::string log = Logged();
  EXPECT_NE(log.find("burying: sprite (type: cg)"), std::string::npos) << log;
  EXPECT_NE(log.find("burying: inner (type: cg)"), std::string::npos) << "children are visited too";
  EXPECT_EQ(log.find("burying: spark"), std::string::npos) << "killed particles go quietly";
  EXPECT_EQ(RootChildren(), (std::vector<tstring>{L"~vn_backlog_3", L"group"}));
  EXPECT_TRUE(obj_checks::ChildrenOf(*group).empty());
  EXPECT_FALSE(Mgr().RemoveDead());

  // A walk over a still tree changes no list, so look-ups cached from the links stay valid; a kill deep inside
  // the tree is still found by the next walk.
  auto middle = Hang(*group, L"middle");
  auto leaf = Hang(*middle, L"leaf", NType::cg);
  EXPECT_FALSE(Mgr().RemoveDead());
  const uint64_t changes = qor::LineTrackHelper::GetChangeCount();
  EXPECT_FALSE(Mgr().RemoveDead());
  EXPECT_EQ(qor::LineTrackHelper::GetChangeCount(), changes);
  leaf->Destroy();
  EXPECT_TRUE(Mgr().RemoveDead());
  EXPECT_NE(Logged().find("burying: leaf (type: cg)"), std::string::npos);
  EXPECT_TRUE(obj_checks::ChildrenOf(*middle).empty());
  EXPECT_EQ(obj_checks::ChildNames(*group), std::vector<tstring>{L"middle"});
}

TEST_F(ObjMgrTest, RemoveDeadWhileEditingDropsObjectsNotYetCreated) {
  Gameplay(false);
  Line(3);
  auto early = Add(L"early");
  Line(8);
  auto late = Add(L"late");
  ASSERT_TRUE(early && late);
  Line(9);
  early->Destroy();
  EXPECT_FALSE(Mgr().RemoveDead()) << "a dying object keeps its place while editing";
  EXPECT_EQ(RootChildren().size(), 2u);

  // The script steps back before `late` was created: the pass and RemoveDead leave only `early`, revived.
  Line(5);
  Mgr().Update();
  Mgr().RemoveDead();
  EXPECT_EQ(RootChildren(), (std::vector<tstring>{L"early"}));
  EXPECT_EQ(early->GetRunState(), NRunState::running);

  // A child the root held before the child's own creation line is removed with it, and reported.
  Line(30);
  auto future = std::make_shared<NProbe>(L"future");
  Line(6);
  Hang(Root(), L"holder");
  ASSERT_TRUE(obj_checks::PushedNode(Root()).AddChild(future));
  EXPECT_EQ(future->GetRunState(), NRunState::not_created);
  EXPECT_TRUE(Mgr().RemoveDead());
  EXPECT_EQ(RootChildren(), (std::vector<tstring>{L"early", L"holder"}));
  EXPECT_FALSE(Mgr().RemoveDead());
}

// RemoveDead leaves a still tree unwalked; what decides the walk besides the objects' own state (the mode, the
// script's line) sends it over the tree again.
TEST_F(ObjMgrTest, RemoveDeadWalksAgainWhenTheModeOrTheLineMoves) {
  Gameplay(false);
  // The root holds `future` from line 6 on, but `future` exists only from line 30.
  Line(30);
  auto future = std::make_shared<NProbe>(L"future");
  Line(6);
  auto holder = Hang(Root(), L"holder");
  ASSERT_TRUE(obj_checks::PushedNode(Root()).AddChild(future));
  Line(30);
  EXPECT_FALSE(Mgr().RemoveDead());
  EXPECT_FALSE(Mgr().RemoveDead()) << "a still tree";

  // Only the line moves: at line 10 `future` does not exist.
  Line(10);
  EXPECT_TRUE(Mgr().RemoveDead());
  EXPECT_EQ(RootChildren(), (std::vector<tstring>{L"holder"}));
  EXPECT_FALSE(Mgr().RemoveDead());

  // Only the mode changes: the dying object is buried once play starts.
  holder->Destroy();
  EXPECT_FALSE(Mgr().RemoveDead()) << "a dying object keeps its place while editing";
  EXPECT_FALSE(Mgr().RemoveDead());
  ASSERT_EQ(holder->GetRunState(), NRunState::dying);
  Gameplay(true);
  EXPECT_TRUE(Mgr().RemoveDead());
  EXPECT_TRUE(RootChildren().empty());
  EXPECT_FALSE(Mgr().RemoveDead());
}

TEST_F(ObjMgrTest, RemoveEntitiesClearsTheScene) {
  Gameplay(true);
  Mgr().RemoveEntities();
  EXPECT_NE(Logged().find("[RemoveEntities] COMPLETE"), std::string::npos) << "logged on an empty scene too";
  auto a = Add(L"a");
  auto b = Add(L"b");
  Hang(*a, L"a1");
  Mgr().RemoveEntities();
  EXPECT_TRUE(RootChildren().empty());
  EXPECT_EQ(a->GetRunState(), NRunState::killed);
  EXPECT_EQ(b->GetRunState(), NRunState::killed);
}

TEST_F(ObjMgrTest, RemoveEntitiesFromLineSwitchesOffLaterObjects) {
  Gameplay(false);
  Line(4);
  ASSERT_TRUE(Add(L"before"));
  Line(12);
  ASSERT_TRUE(Add(L"after"));
  Line(20);
  Logged();
  Mgr().RemoveEntitiesFromLine(10);
  EXPECT_EQ(CurLine(), 20) << "the main parser's line is given back";
  EXPECT_NE(Logged().find("(Core::RemoveEntitiesFromLine) complete. line: 10"), std::string::npos);
  Mgr().RemoveDead();
  EXPECT_EQ(RootChildren(), (std::vector<tstring>{L"before"}));

  qor::CoreHelper::CoreVars().engineState = qor::EngineState::paused;
  Mgr().RemoveEntitiesFromLine(1);
  EXPECT_EQ(FailedChecks(), (std::vector<std::string>{"CoreHelper::CoreVars().engineState == EngineState::normal"}));
  qor::CoreHelper::CoreVars().engineState = qor::EngineState::normal;
  EXPECT_EQ(RootChildren(), (std::vector<tstring>{L"before"}));
}

}  // namespace
}  // namespace objmgr_checks
