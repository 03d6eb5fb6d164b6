// State objects: one state struct per line, PUSH copies, stepping back, UpdateState's double first pass.
#include "80.Obj/00/StateObj.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "00.Core/CoreHelper.h"
#include "81.Components/Colour/Colour.h"
#include "Code/80.Obj/00/ObjTestSupport.h"

namespace obj_checks {
namespace {

class StateObjTest : public ObjFixture {};

TEST_F(StateObjTest, StatesArePerLineCopies) {
  Line(7);
  NProbe probe(L"p");
  ASSERT_EQ(probe.StateEntries(), 1u);
  EXPECT_EQ(probe.GetStateCurLine(), 7);
  EXPECT_EQ(probe.GetState().GetOwnerObj(), &probe);

  probe.ChangeState(qor::NStateGetMethod::PUSH).AddComponent<CProbe<0>>("c").value = 1;
  Line(9);
  sProbe& at9 = probe.ChangeState(qor::NStateGetMethod::PUSH);
  EXPECT_EQ(probe.StateEntries(), 2u);
  at9.value = 3;
  at9.GetComponent<CProbe<0>>().value = 2;
  EXPECT_EQ(&probe.ChangeState(qor::NStateGetMethod::PUSH), &at9) << "a second PUSH at the line adds none";
  EXPECT_EQ(probe.StateEntries(), 2u);
  EXPECT_EQ(at9.GetOwnerObj(), &probe);

  Line(8);
  EXPECT_EQ(probe.GetState().value, 0);
  EXPECT_EQ(probe.GetState().GetComponent<CProbe<0>>().value, 1) << "line 7 kept its own component";
  EXPECT_EQ(probe.StateEntries(), 2u) << "reading drops nothing";
  EXPECT_EQ(probe.GetStateCurLine(), 7);
  EXPECT_EQ(probe.StateEntries(), 1u) << "the line-9 entry is gone";
}

// GetState only reads: a const reference, also from a const object.
static_assert(std::is_same_v<decltype(std::declval<const NProbe&>().GetState()), const sProbe&>);
static_assert(std::is_same_v<decltype(std::declval<NProbe&>().GetState()), const sProbe&>);
static_assert(std::is_same_v<decltype(std::declval<NProbe&>().ChangeStateInPlace()), sProbe&>);

TEST_F(StateObjTest, ReadingWhileEditingKeepsLaterStatesAndTheWriterDropsThem) {
  Line(3);
  NProbe probe(L"p");
  probe.ChangeState(qor::NStateGetMethod::PUSH).value = 1;
  Line(7);
  probe.ChangeState(qor::NStateGetMethod::PUSH).value = 7;
  Line(5);
  const NProbe& reader = probe;
  EXPECT_EQ(reader.GetState().value, 1) << "the state valid at line 5";
  EXPECT_EQ(reader.GetState().value, 1);
  EXPECT_EQ(&reader.GetState(), &reader.GetState());
  EXPECT_EQ(probe.StateEntries(), 2u) << "two reads dropped nothing";

  // The writer drops the later entries, then changes the line-3 state where it is kept.
  sProbe& current = probe.ChangeStateInPlace();
  EXPECT_EQ(&current, &reader.GetState());
  EXPECT_EQ(probe.StateEntries(), 1u);
  current.value = 2;
  EXPECT_EQ(reader.GetState().value, 2);
  EXPECT_EQ(probe.GetStateCurLine(), 3);

  // Before the first state: a read gives the default state and keeps the entry; the writer empties the history.
  Line(1);
  EXPECT_EQ(reader.GetState().value, 0);
  EXPECT_EQ(reader.GetState().GetOwnerObj(), &probe);
  EXPECT_EQ(probe.StateEntries(), 1u);
  probe.ChangeState(qor::NStateGetMethod::CURRENT);
  EXPECT_EQ(probe.StateEntries(), 0u);
  EXPECT_TRUE(FailedChecks().empty());
}

// The abstract getter only reads, through any object: a writer names its method.
static_assert(std::is_same_v<decltype(std::declval<qor::NObj&>().GetAbstractState()), const qor::NState_Abstract&>);
static_assert(std::is_same_v<decltype(std::declval<qor::NObj&>().ChangeAbstractStateInPlace()), qor::NState_Abstract&>);
// A read state hands out its components to read, and a component read so its container: a write through a read
// does not compile. The writers hand out components to change.
static_assert(std::is_same_v<decltype(std::declval<const qor::NState_Abstract&>().GetComponent<qor::CNode>()),
                             const qor::CNode&>);
static_assert(std::is_same_v<decltype(std::declval<const qor::NState_Abstract&>().FindComponent<qor::CNode>()),
                             const qor::CNode*>);
static_assert(
    std::is_same_v<decltype(std::declval<const qor::CNode&>().GetContainer()), const qor::CComponentContainer*>);
static_assert(std::is_same_v<decltype(std::declval<qor::NObj&>().GetAbstractState().GetComponent<qor::CNode>()),
                             const qor::CNode&>);
static_assert(
    std::is_same_v<decltype(std::declval<qor::NObj&>().ChangeAbstractStateInPlace().GetComponent<qor::CNode>()),
                   qor::CNode&>);

TEST_F(StateObjTest, AnAbstractReadWhileEditingKeepsTheLaterLines) {
  Line(1);
  NProbe probe(L"p");
  probe.ChangeState(qor::NStateGetMethod::PUSH).AddComponent<CProbe<0>>("c").value = 1;
  Line(5);
  probe.ChangeState(qor::NStateGetMethod::PUSH).GetComponent<CProbe<0>>().value = 5;
  ASSERT_EQ(probe.StateEntries(), 2u);

  Line(3);
  qor::NObj& obj = probe;
  const qor::NState_Abstract& read = obj.GetAbstractState();
  EXPECT_EQ(&read, static_cast<const qor::NState_Abstract*>(&probe.GetState())) << "the line-1 state";
  ASSERT_NE(read.FindComponent<CProbe<0>>(), nullptr);
  EXPECT_EQ(read.FindComponent<CProbe<0>>()->value, 1);
  EXPECT_EQ(probe.StateEntries(), 2u) << "the read dropped nothing";

  Line(5);
  EXPECT_EQ(obj.GetAbstractState().GetComponent<CProbe<0>>().value, 5) << "the line-5 entry is still there";
  EXPECT_EQ(probe.GetStateCurLine(), 5);

  // A writer in place still drops the later lines while editing.
  Line(3);
  obj.ChangeAbstractStateInPlace().GetComponent<CProbe<0>>().value = 3;
  EXPECT_EQ(probe.StateEntries(), 1u);
  Line(5);
  EXPECT_EQ(obj.GetAbstractState().GetComponent<CProbe<0>>().value, 3);
  EXPECT_TRUE(FailedChecks().empty());
}

// A component that takes something over from its parent (the colour's alpha) reads its owner's node to find it:
// reading that colour while editing keeps the owner's later lines as any other read does.
TEST_F(StateObjTest, AColourTakenFromTheParentIsReadWithoutDroppingTheOwnersLaterLines) {
  Line(1);
  const std::shared_ptr<NProbe> parent = MakeProbe(L"parent");
  const std::shared_ptr<NProbe> child = MakeProbe(L"child");
  parent->ChangeState(qor::NStateGetMethod::PUSH).AddComponent<qor::CColour>(CoreMath::Colour{255, 255, 255, 51});
  child->ChangeState(qor::NStateGetMethod::PUSH).AddComponent<qor::CColour>(CoreMath::Colour{10, 20, 30, 255});
  ASSERT_TRUE(PushedNode(*parent).AddChild(child));
  Line(5);
  child->ChangeState(qor::NStateGetMethod::PUSH).value = 5;
  ASSERT_EQ(child->StateEntries(), 2u);

  Line(3);
  const qor::NObj& reader = *child;
  EXPECT_EQ(reader.GetAbstractState().GetComponent<qor::CColour>().GetColour(), (CoreMath::Colour{10, 20, 30, 51}));
  EXPECT_EQ(child->StateEntries(), 2u) << "the read dropped nothing";
  Line(5);
  EXPECT_EQ(child->GetState().value, 5) << "the line-5 entry is still there";
  EXPECT_EQ(child->GetStateCurLine(), 5);
  EXPECT_TRUE(FailedChecks().empty());
}

TEST_F(StateObjTest, UpdateStateRunsFirstTwiceAndTellsAJumpBack) {
  Line(1);
  auto probe = MakeProbe(L"p");
  probe->ChangeState(qor::NStateGetMethod::PUSH).AddComponent<CProbe<0>>("c");
  Calls().clear();
  probe->DoUpdate_First();
  probe->DoUpdate();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"p.first", "c.first", "p.update", "c.first", "c.update", "c.input"}));

  EXPECT_FALSE(probe->UpdateState());
  Line(4);
  probe->ChangeState(qor::NStateGetMethod::PUSH).value = 4;
  EXPECT_FALSE(probe->UpdateState());
  Line(2);
  EXPECT_TRUE(probe->UpdateState()) << "the line-4 state was dropped";
  EXPECT_FALSE(probe->UpdateState());
  EXPECT_EQ(probe->GetState().value, 0);
  EXPECT_TRUE(FailedChecks().empty());
}

TEST_F(StateObjTest, GameplayKeepsOneFixedLine) {
  Gameplay(true);
  qor::CoreHelper::CoreVars().gamemode_triggerline = 30;
  Line(3);
  NProbe probe(L"p");
  probe.ChangeState(qor::NStateGetMethod::PUSH).value = 1;
  Line(50);
  probe.ChangeState(qor::NStateGetMethod::PUSH).value = 2;
  Line(1);
  EXPECT_EQ(probe.StateEntries(), 1u);
  EXPECT_EQ(probe.GetStateCurLine(), 31);
  EXPECT_EQ(probe.GetState().value, 2) << "nothing is dropped in gameplay";
}

TEST_F(StateObjTest, StateCopiesShareSharedFieldsButNotComponents) {
  sProbe a;
  a.shared = std::make_shared<int>(1);
  a.AddComponent<CProbe<0>>().value = 1;
  sProbe b(a);
  *b.shared = 2;
  b.GetComponent<CProbe<0>>().value = 2;
  EXPECT_EQ(*a.shared, 2);
  EXPECT_EQ(a.GetComponent<CProbe<0>>().value, 1);
  EXPECT_TRUE(b.HasComponent<qor::CNode>());
  EXPECT_EQ(b.GetComponents().size(), 2u) << "no second node";
}

}  // namespace
}  // namespace obj_checks
