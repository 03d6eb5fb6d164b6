// The object base: run states per line with their hooks, destruction in both modes, the pass drivers over
// the tree, save targets and the creation line.
#include "80.Obj/00/Obj.h"

#include <gtest/gtest.h>

#include <functional>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "Code/80.Obj/00/ObjTestSupport.h"

namespace obj_checks {
namespace {

using qor::NRunState;

// Each check sets the current line, builds probes whose overridden passes and hooks append to the
// shared Calls() list, makes one change, then compares that list and the run states with what it
// expects. The line has to be set before an object is created or changed, because its history
// entries are filed under the line current at that moment. The fixture starts with gameplay mode
// off, so setting a smaller line rewinds those histories. Calls() is shared by all probes, so a
// check clears it after its setup, or hooks fired while preparing would count as results.
class ObjTest : public ObjFixture {};

TEST_F(ObjTest, RunStateTransitionsAndHooks) {
  struct Row {
    NRunState from;
    NRunState to;
    NRunState after;
    std::vector<std::string> hooks;
    bool failed_check;
  };
  // A request for the state already held is not always silent: running to running calls OnEnable
  // again, while killed to killed calls nothing. OnDisable is expected only when leaving running,
  // so dying to killed has no hook. Killed is final: the last two rows keep it and report a failed
  // check.
  const std::vector<Row> rows = {
      {NRunState::running, NRunState::running, NRunState::running, {"p.enable"}, false},
      {NRunState::dying, NRunState::running, NRunState::running, {"p.enable"}, false},
      {NRunState::not_created, NRunState::running, NRunState::running, {"p.enable"}, false},
      {NRunState::running, NRunState::dying, NRunState::dying, {"p.disable"}, false},
      {NRunState::running, NRunState::killed, NRunState::killed, {"p.disable"}, false},
      {NRunState::dying, NRunState::killed, NRunState::killed, {}, false},
      {NRunState::not_created, NRunState::dying, NRunState::dying, {}, false},
      {NRunState::killed, NRunState::killed, NRunState::killed, {}, false},
      {NRunState::killed, NRunState::running, NRunState::killed, {}, true},
      {NRunState::killed, NRunState::dying, NRunState::killed, {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(row.from) << " -> " << static_cast<int>(row.to));
    Line(1);
    NProbe probe(L"p");
    Line(2);
    if (row.from != NRunState::running) probe.setRunState(row.from);
    // Reaching the starting state can fire a hook itself, such as p.disable on the way to dying.
    Calls().clear();
    // The host's messages add up over the rows, so each row compares against the count before its
    // own change.
    const size_t checks_before = FailedChecks().size();
    Line(3);
    probe.setRunState(row.to);
    EXPECT_EQ(probe.GetRunState(), row.after);
    EXPECT_EQ(Calls(), row.hooks);
    const std::vector<std::string> checks = FailedChecks();
    if (row.failed_check) {
      // Has to be an ASSERT: it leaves the test before back() can be called on an empty list.
      ASSERT_EQ(checks.size(), checks_before + 1);
      // This is the text of the condition in the checked code, so rewording that condition means
      // changing it here too.
      EXPECT_EQ(checks.back(), "!(cur_state == NRunState::killed && state != NRunState::killed)");
    } else {
      EXPECT_EQ(checks.size(), checks_before);
    }
  }
}

TEST_F(ObjTest, SteppingBackBeforeCreationAndDestructionRestoresTheLife) {
  Line(10);
  auto probe = MakeProbe(L"p");
  EXPECT_EQ(probe->GetRunState(), NRunState::running);
  EXPECT_EQ(probe->getCreatedLineNo(), 10);

  Line(20);
  probe->Destroy();
  EXPECT_EQ(probe->GetRunState(), NRunState::dying);
  Calls().clear();
  probe->DoUpdate();
  EXPECT_TRUE(Calls().empty()) << "a dying object sits the pass out";

  Line(15);
  probe->DoUpdate();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"p.enable", "p.update"})) << "revived with OnEnable";

  Line(5);
  Calls().clear();
  probe->DoUpdate();
  EXPECT_EQ(probe->GetRunState(), NRunState::not_created);
  EXPECT_TRUE(Calls().empty()) << "not_created is what the line holds already: no hook";
  EXPECT_EQ(probe->getCreatedLineNo(), 5) << "the not_created entry recorded on the way back";
}

TEST_F(ObjTest, DestroyInGameplayKillsOnlyTheObjectAndIsFinal) {
  Gameplay(true);
  auto parent = MakeProbe(L"parent");
  auto child = MakeProbe(L"child");
  PushedNode(*parent).AddChild(child);
  parent->Destroy();
  // A repeated Destroy asks for killed on a killed object, which is allowed and must not add a
  // failed check.
  parent->Destroy();
  EXPECT_EQ(parent->GetRunState(), NRunState::killed);
  EXPECT_EQ(child->GetRunState(), NRunState::running) << "the manager buries the subtree";
  EXPECT_TRUE(parent->IsKilledOrPendingDestroy());
  EXPECT_FALSE(child->IsKilledOrPendingDestroy());
  EXPECT_TRUE(FailedChecks().empty());
}

TEST_F(ObjTest, DestroyWhileEditingMarksTheSubtreeButSparesUndestroyables) {
  Line(1);
  auto parent = MakeProbe(L"parent");
  auto keep = MakeProbe(L"keep");
  auto under_keep = MakeProbe(L"under_keep");
  auto plain = MakeProbe(L"plain");
  PushedNode(*parent).AddChild(keep);
  PushedNode(*parent).AddChild(plain);
  PushedNode(*keep).AddChild(under_keep);
  keep->ChangeState(qor::NStateGetMethod::PUSH).AddComponent<qor::CNonDestroyable>();

  Line(2);
  _log.Take();
  parent->Destroy();
  EXPECT_EQ(parent->GetRunState(), NRunState::dying);
  EXPECT_EQ(plain->GetRunState(), NRunState::dying);
  EXPECT_EQ(keep->GetRunState(), NRunState::running);
  // under_keep carries no marker of its own; it survives because the destruction does not go below
  // keep.
  EXPECT_EQ(under_keep->GetRunState(), NRunState::running);
  EXPECT_NE(_log.Take().find("attempting to destroy un-destroyable entity: 'keep'. skipping."), std::string::npos);

  qor::NRoot root;
  root.Destroy();
  EXPECT_EQ(root.GetRunState(), NRunState::running);
  EXPECT_NE(_log.Take().find("attempting to destroy un-destroyable entity: 'vn_root'. skipping."), std::string::npos);
  // The root has no run state entry to take a line from, so the answer is -1 and the query reports
  // the one failed check expected next.
  EXPECT_EQ(root.getCreatedLineNo(), -1);
  EXPECT_EQ(FailedChecks(), std::vector<std::string>{"!_runState.empty()"});
}

TEST_F(ObjTest, PassesWalkTheTreeInOrderAndSkipStoppedSubtrees) {
  Line(1);
  qor::NRoot root;
  auto a = MakeProbe(L"a");
  auto b = MakeProbe(L"b");
  auto a1 = MakeProbe(L"a1");
  auto b1 = MakeProbe(L"b1");
  PushedNode(root).AddChild(a);
  PushedNode(root).AddChild(b);
  PushedNode(*a).AddChild(a1);
  PushedNode(*b).AddChild(b1);
  // This also marks b1, so neither may appear in the pass below, while a still comes before its
  // child a1.
  b->Destroy();
  Calls().clear();
  root.DoUpdate_First();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"a.first", "a1.first"}));

  // A child added by its parent's own pass takes part in the same pass.
  class NAdder : public NProbe {
   public:
    using NProbe::NProbe;
    // The child is added before the walk over this object's children begins, which is why it still
    // gets its turn. The test for an empty list keeps a second pass from adding it again.
    void Update_Last() override {
      if (ChildrenOf(*this).empty()) PushedNode(*this).AddChild(late);
    }
    std::shared_ptr<NProbe> late = MakeProbe(L"late");
  };
  auto adder = std::make_shared<NAdder>(L"adder");
  PushedNode(root).AddChild(adder);
  class NLast : public NProbe {
   public:
    using NProbe::NProbe;
    void Update_Last() override { Calls().push_back("late.last"); }
  };
  // A plain probe records nothing in Update_Last, so the default child is replaced by one that
  // does. For the same reason a, a1 and adder leave no trace in the expected list.
  adder->late = std::make_shared<NLast>(L"late");
  Calls().clear();
  root.DoUpdate_Last();
  EXPECT_EQ(Calls(), std::vector<std::string>{"late.last"});
}

// A pass reaches every child present when the walk over its parent's list began, and each stays alive until it
// had its turn, whatever an earlier sibling's pass does to that list or to the state that holds it.
TEST_F(ObjTest, PassesReachEveryChildPresentAtTheStartWhateverASiblingChanges) {
  class NChanger : public NProbe {
   public:
    using NProbe::NProbe;
    void Update_Last() override {
      Calls().push_back("x.last");
      // Calling an empty std::function throws, so a changer without a change only records its
      // pass.
      if (change) change();
    }
    std::function<void()> change;
  };
  class NLast : public NProbe {
   public:
    using NProbe::NProbe;
    void Update_Last() override { Calls().push_back(NHelper::ws2s(GetName()) + ".last"); }
  };
  struct Case {
    const char* what;
    std::function<void(NProbe& parent)> change;
  };
  const std::vector<Case> cases = {
      {"the later siblings are taken off the list",
       [](NProbe& parent) {
         PushedNode(parent).PopLastChild();
         PushedNode(parent).PopLastChild();
       }},
      {"a sibling is added", [](NProbe& parent) { PushedNode(parent).AddChild(std::make_shared<NLast>(L"new")); }},
      {"the parent's state holding the list is dropped by stepping back",
       [](NProbe& parent) {
         Line(1);
         parent.GetAbstractState();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Line(1);
    auto parent = MakeProbe(L"parent");
    auto x = std::make_shared<NChanger>(L"x");
    {
      // The list is the only holder of y and z.
      auto y = std::make_shared<NLast>(L"y");
      auto z = std::make_shared<NLast>(L"z");
      Line(2);
      PushedNode(*parent).AddChild(x);
      PushedNode(*parent).AddChild(y);
      PushedNode(*parent).AddChild(z);
    }
    // A raw pointer, because a shared one held in x would close a cycle from parent through its
    // list to x and back, and none of them would be freed.
    NProbe* parent_ptr = parent.get();
    x->change = [&c, parent_ptr] { c.change(*parent_ptr); };
    Calls().clear();
    parent->DoUpdate_Last();
    // The added sibling is absent on purpose: new.last would mean that the walk picked up a child
    // added after it began.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"x.last", "y.last", "z.last"}));
  }
}

TEST_F(ObjTest, SaveAndScreenshotTargetsFollowTheNamePatterns) {
  Line(1);
  qor::SysVars& vars = qor::CoreHelper::SysVars();
  auto tmp = MakeProbe(L"tmp_a");
  auto xtmp = MakeProbe(L"xtmp_a");
  auto shot = MakeProbe(L"shot_a");
  auto kept = MakeProbe(L"tmp_kept");
  kept->ChangeState(qor::NStateGetMethod::PUSH).AddComponent<qor::CNonDestroyable>();

  EXPECT_TRUE(tmp->IsSaveTarget()) << "an empty pattern saves everything";
  vars.noSaveRange.PushNewVal(L"tmp_.*");
  vars.noSaveScreenshotRange.PushNewVal(L"shot_.*");
  EXPECT_FALSE(tmp->IsSaveTarget());
  EXPECT_TRUE(xtmp->IsSaveTarget()) << "the match covers the whole name";
  // tmp_kept matches the pattern too, but the undestroyable component overrides it.
  EXPECT_TRUE(kept->IsSaveTarget());
  // The name does not match shot_.*, yet an object left out of saves is left out of screenshots as
  // well. The reverse does not hold: shot_a is still saved.
  EXPECT_FALSE(tmp->IsScreenshotTarget());
  EXPECT_FALSE(shot->IsScreenshotTarget());
  EXPECT_TRUE(shot->IsSaveTarget());
  EXPECT_TRUE(xtmp->IsScreenshotTarget());

  // A pattern that is not a regular expression saves everything, with a log line. A compiled pattern is kept for
  // the whole process, and logged when first compiled: each run of the check takes a pattern of its own.
  static int run = 0;
  // The unclosed parenthesis, as in tmp_(1, makes the expression invalid.
  const tstring broken = L"tmp_(" + std::to_wstring(++run);
  vars.noSaveRange.PushNewVal(broken);
  EXPECT_TRUE(tmp->IsSaveTarget());
  EXPECT_NE(_log.Take().find(NHelper::ws2s(broken)), std::string::npos);
}

TEST_F(ObjTest, ObjectsTakeTheScreenSpaceOnTop) {
  Line(1);
  qor::CoreHelper::SysVars().screenSpaceStack.PushNewVal({{L"vn_screen_space_main", false}, {L"menu", true}});
  NProbe probe(L"p");
  // The last pair pushed is the top, so of the two entries menu is taken, at zero-based index 1.
  EXPECT_EQ(probe.GetScreenSpaceInfo().name, L"menu");
  EXPECT_EQ(probe.GetScreenSpaceInfo().index, 1);
}

// Objects whose state is not kept per line (the backlog among them) each hold a node of their own: a child given to
// one is not the other's, as a load that gives both children would otherwise mix them.
TEST_F(ObjTest, ObjectsWithoutLineStatesKeepChildrenApart) {
  Line(1);
  const auto first = std::make_shared<qor::NBacklog>();
  const auto second = std::make_shared<qor::NBacklog>();
  const auto child = MakeProbe(L"child");
  // Stops here if the child was refused, since the empty list of the second backlog would then
  // prove nothing.
  ASSERT_TRUE(first->ChangeAbstractStateInPlace().GetComponent<qor::CNode>().AddChild(child));
  EXPECT_EQ(ChildNames(*first), std::vector<tstring>{L"child"});
  EXPECT_TRUE(ChildNames(*second).empty());
}

}  // namespace
}  // namespace obj_checks
