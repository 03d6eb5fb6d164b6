// The game-state snapshot: the check program's root-only entities, the scene root itself, and what a
// snapshot copy duplicates, shares and anchors.
#include "00.Core/VNState/VNState.h"

#include <gtest/gtest.h>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/Root.h"
#include "CoreTestHost.h"

namespace corvane_core_test {
namespace {

// Checks what a snapshot of the game state owns and what it shares, using objects whose values and
// per-line history can be read back. Probes are hung under the scene root, the parser's line is
// moved and the state is copied; system variables must then differ freely between the two, while
// the root's tree stays common to both. States and variables are recorded at the parser's current
// line, so a test has to set that line before the push or read it is meant for.
struct sProbe : qor::NState_Abstract {
  int value = 0;
};

// An object whose per-line history the test can see.
class NProbe : public qor::StateObj<sProbe> {
 public:
  explicit NProbe(const tstring& name) : StateObj<sProbe>(qor::NType::undefined, name) {}
  size_t StateEntries() const { return _states.getNumEntries(); }
  // Compares only the line the history reports as current; an older entry at that line does not
  // count.
  bool HasStateAtLine(int32_t line) { return _states.getCurLine() == line; }
};

// The link is stored in the parent's state for the parser's current line, so set that line before
// calling.
std::shared_ptr<NProbe> HangUnder(qor::NObj& parent, const tstring& name) {
  auto child = std::make_shared<NProbe>(name);
  parent.ChangeAbstractState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(child);
  return child;
}

class VNStateTest : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    ASSERT_TRUE(MakeCore(NConstants::kCheckRunMode).Init());
    // Records of lines past the parser's are dropped outside gameplay mode only, which the last
    // test here depends on.
    qor::CoreHelper::CoreVars().gameplaymode = false;
  }
};

TEST_F(VNStateTest, CheckModeEntitiesHoldOnlyTheRoot) {
  const qor::Entities& entities = qor::CoreHelper::Entities();
  ASSERT_NE(entities.pRoot, nullptr);
  EXPECT_EQ(entities.pMouseCursor, nullptr);
  EXPECT_EQ(entities.pCamera, nullptr);
  EXPECT_EQ(entities.pBacklog, nullptr);
  EXPECT_EQ(entities.pAxes, nullptr);
  EXPECT_EQ(entities.pGrid, nullptr);
}

TEST_F(VNStateTest, RootIsARunningSystemObjectThatCannotBeDestroyed) {
  TestParserLine() = 7;
  qor::NRoot root;
  TestParserLine() = 3;  // even before the line it was made at
  EXPECT_EQ(root.GetName(), L"vn_root");
  EXPECT_EQ(root.GetNType(), qor::NType::root);
  EXPECT_EQ(static_cast<int>(qor::NType::root), 2);
  EXPECT_EQ(root.GetRunState(), qor::NRunState::running);
  EXPECT_TRUE(root.GetState().HasComponent<qor::CNode>());
  EXPECT_TRUE(root.GetState().HasComponent<qor::CNonDestroyable>());
}

TEST_F(VNStateTest, CopyDuplicatesSystemVariablesAndSharesAnchoredObjects) {
  TestParserLine() = 2;
  qor::VNState& source = qor::CoreHelper::CurVNState();
  source.sysvars->sysMsgboxScript.PushNewVal(L"a.txt");
  const std::shared_ptr<NProbe> child = HangUnder(*source.entities->pRoot, L"child");
  const std::shared_ptr<NProbe> grandchild = HangUnder(*child, L"grandchild");
  ASSERT_EQ(child->StateEntries(), 1u);  // the line where it was hung under the root

  TestParserLine() = 5;
  const qor::VNState copy(source);
  EXPECT_TRUE(child->HasStateAtLine(5)) << "every object of the root's tree is anchored at the current line";
  EXPECT_TRUE(grandchild->HasStateAtLine(5));

  copy.sysvars->sysMsgboxScript.PushNewVal(L"b.txt");
  EXPECT_EQ(source.sysvars->sysMsgboxScript.getCurVal(), L"a.txt");
  child->ChangeState(qor::NStateGetMethod::PUSH).value = 9;
  const auto& shared_child = copy.entities->pRoot->GetState().GetComponent<qor::CNode>().GetChildren().front();
  EXPECT_EQ(static_cast<NProbe&>(*shared_child).GetState().value, 9) << "a change to an object shows in both";

  // Back at the line before the copy, the shared object is what it was there.
  TestParserLine() = 2;
  EXPECT_EQ(child->GetState().value, 0);
}

TEST_F(VNStateTest, CopyAssigningItselfChangesNothing) {
  qor::VNState& state = qor::CoreHelper::CurVNState();
  // Holding the old pointers keeps both objects alive, so equal addresses below prove that nothing
  // was rebuilt.
  const std::shared_ptr<qor::SysVars> sysvars = state.sysvars;
  const std::shared_ptr<qor::Entities> entities = state.entities;
  const qor::VNState& same = state;
  state = same;
  EXPECT_EQ(state.sysvars, sysvars);
  EXPECT_EQ(state.entities, entities);
}

TEST_F(VNStateTest, UpdateForgetsSystemVariablesRecordedAfterTheParsersLine) {
  qor::VNState& state = qor::CoreHelper::CurVNState();
  TestParserLine() = 10;
  state.sysvars->sysMsgboxScript.PushNewVal(L"later.txt");
  // 10 lies past 4, so the only entry goes and the history is left empty.
  TestParserLine() = 4;
  state.Update();
  EXPECT_EQ(state.sysvars->sysMsgboxScript.getNumEntries(), 0u);
}

}  // namespace
}  // namespace corvane_core_test
