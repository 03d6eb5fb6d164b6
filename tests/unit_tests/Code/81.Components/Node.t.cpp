// The scene tree: adding, moving, refusing self, same-name and cyclic links, removal, and the per-line
// copies of the links.
#include "81.Components/Node.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "Code/80.Obj/00/ObjTestSupport.h"

namespace obj_checks {
namespace {

class NodeTest : public ObjFixture {};

// Objects a, b, c, d; each row acts on them and states the children of each afterwards.
struct TreeCase {
  const char* label;
  std::function<void(std::vector<std::shared_ptr<NProbe>>&)> act;
  // One list for each of the four objects, in list order, so a row also pins where an added child
  // ends up.
  std::vector<std::vector<tstring>> children;  // of a, b, c, d
  // An empty text is a demand too: the loop then checks that no refusal was logged.
  const char* logged;                          // an error line the action logged, or ""
};

TEST_F(NodeTest, TreeOperations) {
  auto add = [](NProbe& parent, const std::shared_ptr<NProbe>& child) { return PushedNode(parent).AddChild(child); };
  const std::vector<TreeCase> cases = {
      {"add two",
       [&](auto& o) {
         EXPECT_TRUE(add(*o[0], o[1]));
         EXPECT_TRUE(add(*o[0], o[2]));
       },
       {{L"b", L"c"}, {}, {}, {}},
       ""},
      {"add twice",
       [&](auto& o) {
         EXPECT_TRUE(add(*o[0], o[1]));
         EXPECT_TRUE(add(*o[0], o[1]));
       },
       {{L"b"}, {}, {}, {}},
       ""},
      {"move between parents",
       [&](auto& o) {
         add(*o[0], o[1]);
         add(*o[0], o[2]);
         add(*o[0], o[3]);
         // Nothing takes c away from a by hand: AddChild itself removes the child from its old
         // parent's list, and b and d keep their order.
         EXPECT_TRUE(add(*o[1], o[2]));
       },
       {{L"b", L"d"}, {L"c"}, {}, {}},
       ""},
      {"itself", [&](auto& o) { EXPECT_FALSE(add(*o[0], o[0])); }, {{}, {}, {}, {}}, "cannot make a a child of a."},
      {"same name as the parent",
       [&](auto& o) {
         // A different object that shares the name a. The refusal goes by name as well as by
         // identity, and the logged line reads the same as for the object itself.
         auto twin = MakeProbe(L"a");
         EXPECT_FALSE(add(*o[0], twin));
       },
       {{}, {}, {}, {}},
       "cannot make a a child of a."},
      {"parent under its child",
       [&](auto& o) {
         add(*o[0], o[1]);
         EXPECT_FALSE(add(*o[1], o[0]));
       },
       {{L"b"}, {}, {}, {}},
       "cannot make a a child of b"},
      {"grandparent under its grandchild",
       [&](auto& o) {
         add(*o[0], o[1]);
         add(*o[1], o[2]);
         // The search for a cycle climbs past the direct parent: from c it has to pass b to find
         // a.
         EXPECT_FALSE(add(*o[2], o[0]));
       },
       {{L"b"}, {L"c"}, {}, {}},
       "cannot make a a child of c"},
      {"remove the middle one",
       [&](auto& o) {
         add(*o[0], o[1]);
         add(*o[0], o[2]);
         add(*o[0], o[3]);
         // Returns true when at least one child was taken. A removed child is also destroyed and
         // its stored parent cleared, unlike one taken by PopLastChild, which keeps the link.
         EXPECT_TRUE(PushedNode(*o[0]).RemoveChildrenIf([&](const auto& child) { return child == o[2]; }));
         EXPECT_FALSE(PushedNode(*o[0]).RemoveChildrenIf([](const auto&) { return false; }));
         EXPECT_EQ(o[2]->GetRunState(), qor::NRunState::dying);
         EXPECT_EQ(PushedNode(*o[2]).GetStoredParent(), nullptr);
       },
       {{L"b", L"d"}, {}, {}, {}},
       ""},
      {"remove all",
       [&](auto& o) {
         add(*o[0], o[1]);
         add(*o[1], o[2]);
         // Destruction runs on down the tree, but b's own child list is left as it was, which is
         // why the row still expects c under b.
         PushedNode(*o[0]).RemoveAllChildren();
         EXPECT_EQ(o[1]->GetRunState(), qor::NRunState::dying);
         EXPECT_EQ(o[2]->GetRunState(), qor::NRunState::dying) << "destroyed with its parent";
       },
       {{}, {L"c"}, {}, {}},
       ""},
  };

  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.label);
    Line(1);
    // Fresh objects for each row, so links and run states of one row cannot reach the next.
    std::vector<std::shared_ptr<NProbe>> objs = {MakeProbe(L"a"), MakeProbe(L"b"), MakeProbe(L"c"), MakeProbe(L"d")};
    _log.Take();
    c.act(objs);
    const std::string logged = _log.Take();
    if (*c.logged)
      EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    else
      EXPECT_EQ(logged.find("cannot make"), std::string::npos) << logged;
    for (size_t i = 0; i < objs.size(); ++i) {
      EXPECT_EQ(ChildNames(*objs[i]), c.children[i]) << "children of " << i;
      // Checks the link from the other end: a child in a list must name that list's object as its
      // stored parent.
      for (const auto& child : ChildrenOf(*objs[i]))
        EXPECT_EQ(PushedNode(*child).GetStoredParent(), objs[i].get()) << "parent link of a child of " << i;
    }
  }
  // A refused link is a logged error and a false result, not a failed check.
  EXPECT_TRUE(FailedChecks().empty());
}

TEST_F(NodeTest, MovingRecordsBothParentsAndTheChildAtTheLine) {
  Line(1);
  auto a = MakeProbe(L"a");
  auto b = MakeProbe(L"b");
  auto child = MakeProbe(L"child");
  PushedNode(*a).AddChild(child);
  Line(4);
  PushedNode(*b).AddChild(child);
  EXPECT_EQ(a->GetStateCurLine(), 4);
  EXPECT_EQ(child->GetStateCurLine(), 4);
  EXPECT_EQ(PushedNode(*child).GetParent(), b.get());

  // Back at line 2 the tree of line 1 is there again.
  Line(2);
  EXPECT_EQ(ChildNames(*a), std::vector<tstring>{L"child"});
  EXPECT_TRUE(ChildNames(*b).empty());
  EXPECT_EQ(child->GetAbstractState().GetComponent<qor::CNode>().GetParent(), a.get());
}

TEST_F(NodeTest, ParentIsHiddenWhileTheObjectDoesNotRun) {
  Line(1);
  auto parent = MakeProbe(L"parent");
  auto child = MakeProbe(L"child");
  PushedNode(*parent).AddChild(child);
  Line(3);
  child->Destroy();
  const qor::CNode& node = child->GetAbstractState().GetComponent<qor::CNode>();
  // Destroying keeps the stored link and only hides it from GetParent, so code that must find the
  // parent of a dying object has to use GetStoredParent.
  EXPECT_EQ(node.GetStoredParent(), parent.get());
  EXPECT_EQ(node.GetParent(), nullptr);
  qor::CNode loose;
  EXPECT_EQ(loose.GetParent(), nullptr) << "a node in no container";
}

TEST_F(NodeTest, AStateCopyHasItsOwnChildList) {
  Line(1);
  auto parent = MakeProbe(L"parent");
  auto child = MakeProbe(L"child");
  PushedNode(*parent).AddChild(child);
  Line(5);
  const qor::CNode::Children& later = PushedNode(*parent).GetChildren();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later.front(), child) << "the same object, shared";
  EXPECT_EQ(PushedNode(*parent).PopLastChild(), child);
  EXPECT_TRUE(later.empty());
  Line(2);
  EXPECT_EQ(ChildNames(*parent), std::vector<tstring>{L"child"});

  Line(5);
  // After the pop the child still names this parent though the list lacks it, so AddChild must
  // look in the list and not trust the link; the next pop proves the child was really added.
  PushedNode(*parent).AddChild(child);
  EXPECT_EQ(PushedNode(*parent).PopLastChild(), child);
  EXPECT_TRUE(ChildNames(*parent).empty());
  EXPECT_EQ(PushedNode(*child).GetStoredParent(), parent.get()) << "popping keeps the link";
}

// Lists long enough to be looked up through their index answer as short ones do: order kept, a child already
// there added again changes nothing, and every way a child leaves or comes back is seen.
TEST_F(NodeTest, LongChildListsKeepOrderAndRefuseDuplicates) {
  Line(1);
  auto parent = MakeProbe(L"parent");
  auto other = MakeProbe(L"other");
  std::vector<std::shared_ptr<NProbe>> kids;
  std::vector<tstring> expected;
  std::vector<tstring> at_line_1;
  for (int i = 0; i < 100; ++i) {
    kids.push_back(MakeProbe(L"k" + std::to_wstring(i)));
    ASSERT_TRUE(PushedNode(*parent).AddChild(kids.back()));
    expected.push_back(kids.back()->GetName());
  }
  // Mirrors what the list does with a child that leaves and comes back: it loses its place and
  // goes to the end. The index equals the number in the name.
  const auto moved_to_end = [&](int i) {
    std::erase(expected, kids[i]->GetName());
    expected.push_back(kids[i]->GetName());
  };
  struct Step {
    const char* label;
    std::function<void()> act;
  };
  // The steps run in this order on one shared tree and build on each other: the pop expects k10
  // last because the step before moved it there.
  const std::vector<Step> steps = {
      {"added again", [&] { EXPECT_TRUE(PushedNode(*parent).AddChild(kids[50])); }},
      {"first and last added again",
       [&] {
         EXPECT_TRUE(PushedNode(*parent).AddChild(kids[0]));
         EXPECT_TRUE(PushedNode(*parent).AddChild(kids[99]));
       }},
      {"moved away and back",
       [&] {
         EXPECT_TRUE(PushedNode(*other).AddChild(kids[10]));
         EXPECT_EQ(ChildNames(*other), std::vector<tstring>{L"k10"});
         EXPECT_TRUE(PushedNode(*parent).AddChild(kids[10]));
         EXPECT_TRUE(ChildNames(*other).empty());
         moved_to_end(10);
       }},
      {"popped and added back",
       [&] {
         EXPECT_EQ(PushedNode(*parent).PopLastChild(), kids[10]);
         EXPECT_TRUE(PushedNode(*parent).AddChild(kids[10]));
         EXPECT_TRUE(PushedNode(*parent).AddChild(kids[10]));
       }},
      {"one removed, its neighbours added again",
       [&] {
         EXPECT_TRUE(PushedNode(*parent).RemoveChildrenIf([&](const auto& child) { return child == kids[20]; }));
         std::erase(expected, L"k20");
         // With k20 gone the children after it move up one place, so k19 and k21, on either side
         // of the gap, must still be found and not added twice.
         EXPECT_TRUE(PushedNode(*parent).AddChild(kids[19]));
         EXPECT_TRUE(PushedNode(*parent).AddChild(kids[21]));
       }},
      {"a new line's copy of the list",
       [&] {
         at_line_1 = expected;
         Line(2);
         EXPECT_TRUE(PushedNode(*parent).AddChild(kids[30]));
         EXPECT_TRUE(PushedNode(*other).AddChild(kids[31]));
         EXPECT_TRUE(PushedNode(*parent).AddChild(kids[31]));
         moved_to_end(31);
       }},
      {"a new child",
       [&] {
         kids.push_back(MakeProbe(L"k100"));
         EXPECT_TRUE(PushedNode(*parent).AddChild(kids.back()));
         EXPECT_TRUE(PushedNode(*parent).AddChild(kids.back()));
         expected.push_back(L"k100");
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    step.act();
    EXPECT_EQ(ChildNames(*parent), expected);
  }
  Line(1);
  EXPECT_EQ(ChildNames(*parent), at_line_1) << "line 1's list as it was there";
  EXPECT_TRUE(FailedChecks().empty());
}

// A removal that takes nothing leaves the list and the cached links alone; each child is asked once either way.
TEST_F(NodeTest, RemovingNothingChangesNothing) {
  Line(1);
  auto parent = MakeProbe(L"parent");
  for (int i = 0; i < 5; ++i) PushedNode(*parent).AddChild(MakeProbe(L"k" + std::to_wstring(i)));
  qor::CNode& node = PushedNode(*parent);
  const qor::NObj* first = node.GetChildren().front().get();
  int asked = 0;
  // The counter goes up when tracked state changes, so an equal value afterwards shows that the
  // empty removal noted nothing.
  const uint64_t changes = qor::LineTrackHelper::GetChangeCount();
  EXPECT_FALSE(node.RemoveChildrenIf([&](const auto&) {
    ++asked;
    return false;
  }));
  EXPECT_EQ(asked, 5);
  EXPECT_EQ(qor::LineTrackHelper::GetChangeCount(), changes) << "no change noted";
  EXPECT_EQ(node.GetChildren().front().get(), first);

  asked = 0;
  EXPECT_TRUE(node.RemoveChildrenIf([&](const auto& child) {
    ++asked;
    return child->GetName() == L"k2";
  }));
  // The scan does not stop at the match: k3 and k4 are asked after k2 has been chosen, each once,
  // so a predicate may count its calls.
  EXPECT_EQ(asked, 5);
  EXPECT_NE(qor::LineTrackHelper::GetChangeCount(), changes);
  EXPECT_EQ(ChildNames(*parent), (std::vector<tstring>{L"k0", L"k1", L"k3", L"k4"}));
}

}  // namespace
}  // namespace obj_checks
