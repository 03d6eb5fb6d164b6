// The state push that anchors an object tree (and the camera) at the current line when a game state is copied,
// and the system variables' current text box names.
#include <gtest/gtest.h>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Camera/NCamera.h"
#include "Code/80.Obj/00/ObjTestSupport.h"

namespace obj_checks {
namespace {

class PushAbstractStateTest : public ObjFixture {};

// root -> (a -> c), b: every object gets its own entry at the push line, depth first; going back to the earlier
// line finds the earlier entries untouched by changes made after the push.
TEST_F(PushAbstractStateTest, EveryObjectOfAThreeDeepTreeGetsAnEntryAtTheLine) {
  Line(5);
  auto root = MakeProbe(L"root");
  auto a = MakeProbe(L"a");
  auto b = MakeProbe(L"b");
  auto c = MakeProbe(L"c");
  ASSERT_TRUE(PushedNode(*root).AddChild(a));
  ASSERT_TRUE(PushedNode(*root).AddChild(b));
  ASSERT_TRUE(PushedNode(*a).AddChild(c));
  const std::shared_ptr<NProbe> all[] = {root, a, b, c};
  for (const auto& probe : all) probe->ChangeState(qor::NStateGetMethod::PUSH).value = 1;

  Line(9);
  qor::PushAbstractStateDFS(*root);
  for (const auto& probe : all) {
    EXPECT_EQ(probe->GetStateCurLine(), 9) << NHelper::ws2s(probe->GetName());
    EXPECT_EQ(probe->StateEntries(), 2u);
    EXPECT_EQ(probe->GetState().value, 1) << "the push copies the state valid at the line";
    probe->ChangeState(qor::NStateGetMethod::PUSH).value = 2;
    EXPECT_EQ(probe->StateEntries(), 2u) << "later changes at the line go into the pushed entry";
  }
  EXPECT_EQ(ChildNames(*a), (std::vector<tstring>{L"c"}));

  Line(5);
  for (const auto& probe : all) EXPECT_EQ(probe->GetState().value, 1) << NHelper::ws2s(probe->GetName());
  EXPECT_TRUE(FailedChecks().empty());
}

// A game-state copy anchors the camera at the line too (without its subtree).
TEST_F(PushAbstractStateTest, AStateCopyAnchorsTheCamera) {
  Line(3);
  qor::CoreHelper::Entities().pCamera = std::make_shared<qor::NCamera>();
  Line(8);
  const qor::VNState copy(qor::CoreHelper::CurVNState());
  EXPECT_EQ(copy.entities->pCamera, qor::CoreHelper::Entities().pCamera) << "the copy shares the camera";
  EXPECT_EQ(copy.entities->pCamera->GetStateCurLine(), 8);
  qor::CoreHelper::Entities().pCamera.reset();
}

// The text box names drop later entries first, then give the newest value, or the initial one.
TEST_F(PushAbstractStateTest, CurrentTextBoxNamesFollowTheLine) {
  qor::SysVars& vars = qor::CoreHelper::SysVars();
  EXPECT_EQ(vars.GetCurUseTextareaName(), L"");
  EXPECT_EQ(vars.GetCurBacklogUseTextboxName(), L"");
  Line(2);
  vars.curUseTextboxName.PushNewVal(L"box_a");
  vars.curBacklogUseTextboxName.PushNewVal(L"log_a");
  Line(6);
  vars.curUseTextboxName.PushNewVal(L"box_b");
  vars.curBacklogUseTextboxName.PushNewVal(L"log_b");
  EXPECT_EQ(vars.GetCurUseTextareaName(), L"box_b");
  EXPECT_EQ(vars.GetCurBacklogUseTextboxName(), L"log_b");

  Line(4);
  EXPECT_EQ(vars.GetCurUseTextareaName(), L"box_a");
  EXPECT_EQ(vars.GetCurBacklogUseTextboxName(), L"log_a");
  EXPECT_EQ(vars.curUseTextboxName.getNumEntries(), 1u) << "the later entry is gone";
  Line(1);
  EXPECT_EQ(vars.GetCurUseTextareaName(), L"");
}

}  // namespace
}  // namespace obj_checks
