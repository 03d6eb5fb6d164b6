// The scene tree: adding, moving, refusing self, same-name and cyclic links, removal, and the per-line
// copies of the links.
#include "81.Components/Node.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Code/80.Obj/00/ObjTestSupport.h"

namespace obj_checks {
namespace {

class NodeTest : public ObjFixture {};

// Objects a, b, c, d; each row acts on them and states the children of each afterwards.
struct TreeCase {
  const char* label;
  std::function<void(std::vector<std::shared_ptr<NProbe>>&)> act;
  std::vector<std::vector<tstring>> children;  // of a, b, c, d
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
         EXPECT_TRUE(add(*o[1], o[2]));
       },
       {{L"b", L"d"}, {L"c"}, {}, {}},
       ""},
      {"itself", [&](auto& o) { EXPECT_FALSE(add(*o[0], o[0])); }, {{}, {}, {}, {}}, "cannot make a a child of a."},
      {"same name as the parent",
       [&](auto& o) {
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
         EXPECT_FALSE(add(*o[2], o[0]));
       },
       {{L"b"}, {L"c"}, {}, {}},
       "cannot make a a child of c"},
      {"remove the middle one",
       [&](auto& o) {
         add(*o[0], o[1]);
         add(*o[0], o[2]);
         add(*o[0], o[3]);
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
      for (const auto& child : ChildrenOf(*objs[i]))
        EXPECT_EQ(PushedNode(*child).GetStoredParent(), objs[i].get()) << "parent link of a child of " << i;
    }
  }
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
  PushedNode(*parent).AddChild(child);
  EXPECT_EQ(PushedNode(*parent).PopLastChild(), child);
  EXPECT_TRUE(ChildNames(*parent).empty());
  EXPECT_EQ(PushedNode(*child).GetStoredParent(), parent.get()) << "popping keeps the link";
}

}  // namespace
}  // namespace obj_checks
