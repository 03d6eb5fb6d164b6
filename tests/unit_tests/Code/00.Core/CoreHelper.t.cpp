// The core accessors: run-variable defaults, the state stack's push and revert, the message-box script
// check and the host interface's own defaults.
#include "00.Core/CoreHelper.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "00.Core/Core.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "90.Utility/Platform/DebugStream.h"
#include "CoreTestHost.h"
#include "Utilities/ConsoleLog.h"

namespace corvane_core_test {
namespace {

// What the engine writes to the console on this thread.
using ConsoleLines = corvane_test::ConsoleLog;

using CoreHelperTest = CoreFixture;

TEST(CoreHelperDefaultsTest, RunVariablesStartWithTheirDefaults) {
  const qor::CoreVariables vars;
  EXPECT_EQ(vars.NovelTitle, L"");
  EXPECT_EQ(vars.window_mode, 1);
  EXPECT_EQ(vars.engineState, qor::EngineState::normal);
  EXPECT_EQ(vars.main_thread_id, 0u);
  EXPECT_EQ(vars.viewport_size, (CoreMath::Vector2<int>{0, 0}));
  EXPECT_EQ(vars.window_size, (CoreMath::Vector2<int>{0, 0}));
  EXPECT_EQ(vars.run_mode, 0);
  EXPECT_FALSE(vars.window_resizable);
  EXPECT_FALSE(vars.close_requested);
  EXPECT_FALSE(vars.displayFPS);
  EXPECT_FALSE(vars.copy_dialogue_to_clipboard);
  EXPECT_FALSE(vars.cap_update_dt_to_fixed_update_dt);
  // The one flag that starts true; a plain run counts as gameplay until something clears it.
  EXPECT_TRUE(vars.gameplaymode);
  EXPECT_EQ(vars.gamemode_triggerline, 0);
  EXPECT_EQ(vars.sysMemoryManagementType, 0);
  EXPECT_EQ(vars.sysProjectFolder, L"");
  EXPECT_EQ(vars.FixedUpdateMethod, 0);
}

TEST(CoreHelperDefaultsTest, BeforeTheCoreThereIsNoStateAndNoParserLine) {
  // A core left over from another test would supply a state and make the checks below meaningless,
  // so stop here if there is one.
  ASSERT_FALSE(qor::CoreMgr::Exists());
  EXPECT_FALSE(qor::CoreHelper::SysVars_Exists());
  EXPECT_EQ(qor::CoreHelper::SysVarsIfAny(), nullptr);
  // The fixture installs a line source in SetUp and clears it in TearDown; without one the line
  // reads as 0.
  EXPECT_EQ(qor::LineTrackHelper::GetMainParserLine(), 0);
}

// RecordingHost overrides neither setAppIcon nor copyToClipboard, so these calls reach the base
// class's own versions.
TEST(CoreHelperDefaultsTest, HostDefaultsTouchNothing) {
  RecordingHost host(1);
  EXPECT_TRUE(host.setAppIcon());
  host.copyToClipboard("text");
  EXPECT_EQ(host._run_mode, 1);
}

TEST_F(CoreHelperTest, PushACopyChangeItAndRevert) {
  ASSERT_TRUE(MakeCore(NConstants::kCheckRunMode).Init());
  ConsoleLines console;
  // Holding a shared pointer keeps the first state alive and lets the test tell later whether the
  // revert came back to this very object.
  const std::shared_ptr<qor::VNState> bottom = qor::CoreMgr::GetInstance().vnstates.front();
  qor::CoreHelper::SysVars().sysMsgboxScript.PushNewVal(L"before.txt");

  qor::CoreHelper::PushVNStateCopy();
  EXPECT_TRUE(console.Took("CoreMgr::PUSH NOVEL STATE COPY"));
  ASSERT_EQ(qor::CoreHelper::VNStateCount(), 2u);
  qor::VNState& copy = qor::CoreHelper::CurVNState();
  EXPECT_NE(&copy, bottom.get());
  EXPECT_NE(copy.sysvars, bottom->sysvars) << "the copy has system variables of its own";
  EXPECT_NE(copy.entities, bottom->entities) << "and an entities record of its own";
  // The copy is shallow here: the record is new, but its root pointer is shared, so a change to
  // the objects themselves shows in both states.
  EXPECT_EQ(copy.entities->pRoot, bottom->entities->pRoot) << "that points to the same objects";

  // SysVars() now means the copy's variables, so the bottom state must still read "before.txt".
  qor::CoreHelper::SysVars().sysMsgboxScript.PushNewVal(L"during.txt");
  EXPECT_EQ(bottom->sysvars->sysMsgboxScript.getCurVal(), L"before.txt");
  qor::CoreHelper::PushVNStateCopy();
  EXPECT_EQ(qor::CoreHelper::VNStateCount(), 3u);

  // One revert goes from three states straight to one: it returns to the bottom state and does not
  // undo just the last push.
  qor::CoreHelper::RevertVNState();
  EXPECT_TRUE(console.Took("CoreMgr::REVERT NOVEL STATE"));
  ASSERT_EQ(qor::CoreHelper::VNStateCount(), 1u);
  EXPECT_EQ(&qor::CoreHelper::CurVNState(), bottom.get());
  EXPECT_EQ(qor::CoreHelper::SysVars().sysMsgboxScript.getCurVal(), L"before.txt");
}

TEST_F(CoreHelperTest, TheSystemVariablesFoundAreTheTopStatesWhileItHoldsThem) {
  ASSERT_TRUE(MakeCore(NConstants::kCheckRunMode).Init());
  std::deque<std::shared_ptr<qor::VNState>>& states = qor::CoreMgr::GetInstance().vnstates;
  EXPECT_EQ(qor::CoreHelper::SysVarsIfAny(), states.back()->sysvars.get());
  qor::CoreHelper::PushVNStateCopy();
  ASSERT_NE(states.back()->sysvars, states.front()->sysvars);
  EXPECT_EQ(qor::CoreHelper::SysVarsIfAny(), states.back()->sysvars.get()) << "the copy's, not the bottom state's";
  EXPECT_EQ(&qor::CoreHelper::SysVars(), qor::CoreHelper::SysVarsIfAny());

  // Moving the pointer out leaves the top state with a null one while the bottom state still has
  // its own. The lookup must answer null and not fall back to the bottom state's variables. The
  // moved pointer is kept so that it can be put back below.
  const std::shared_ptr<qor::SysVars> kept = std::move(states.back()->sysvars);
  EXPECT_EQ(qor::CoreHelper::SysVarsIfAny(), nullptr) << "a top state without system variables has none";
  EXPECT_FALSE(qor::CoreHelper::SysVars_Exists());
  states.back()->sysvars = kept;
  // Writes through the top state as well, so the bottom state's read method stays normal.
  qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::read_skip);
  EXPECT_EQ(kept->sysTextReadMethod, qor::TextReadMethod::read_skip) << "the method is the top state's";
  EXPECT_EQ(states.front()->sysvars->sysTextReadMethod, qor::TextReadMethod::normal);
  qor::CoreHelper::RevertVNState();
  EXPECT_EQ(qor::CoreHelper::SysVarsIfAny(), states.front()->sysvars.get());
}

// With a single state there is nothing to go back to, so the state stays the same object, while
// the layer manager's updates are switched on again and the queued events are cleared.
TEST_F(CoreHelperTest, RevertWithOneStateOnlyCleansUp) {
  ASSERT_TRUE(MakeCore(NConstants::kCheckRunMode).Init());
  // Starts switched off so that the check after the revert can see it being switched on. Check
  // mode starts no managers, so the test makes the ones it needs itself.
  qor::CVNLayerMgr::CreateInstance()._update_enabled = false;
  qor::CRenderMgr::CreateInstance();
  qor::CInputMgr::CreateInstance();
  std::string ran;
  qor::CoreMgr& core = qor::CoreMgr::GetInstance();
  core.PushEventFunction({qor::kEventPlain, L"", [&ran] { ran += '0'; }});
  core.PushEventFunction({qor::kEventAlwaysKept, L"kept", [&ran] { ran += '1'; }});
  // Goes to the immediate queue, which the revert empties too, unlike CloseEngine, which leaves
  // that queue alone. Of the three events, each adding its own digit, the always-kept one remains,
  // so the text ends as "1".
  core.PushEventFunction_Immediate({qor::kEventKeyTrigger, L"key:a", [&ran] { ran += '7'; }});
  qor::VNState* const state = &qor::CoreHelper::CurVNState();

  qor::CoreHelper::RevertVNState();
  EXPECT_EQ(qor::CoreHelper::VNStateCount(), 1u);
  EXPECT_EQ(&qor::CoreHelper::CurVNState(), state);
  EXPECT_TRUE(qor::CVNLayerMgr::GetInstance()._update_enabled);
  core.RunEventFunctions();
  EXPECT_EQ(ran, "1") << "queued work other than type 1 is dropped";
}

TEST_F(CoreHelperTest, MessageBoxScriptExistsOnlyWhenItCanBeOpened) {
  // Must come before ReadDir() is used, because it picks the fresh root folder that the path is
  // built from.
  MakeStreamMgr();
  std::filesystem::create_directories(ReadDir() / "Data" / "Scripts");
  std::ofstream(ReadDir() / "Data" / "Scripts" / "msgbox.txt") << "// the message box\n";
  // Making the core does not yet make a state; Init does. The check has to cope with the time in
  // between, when there are no system variables to read the script name from.
  qor::CoreMgr& core = MakeCore(NConstants::kCheckRunMode);
  EXPECT_FALSE(core.SysMsgboxScriptExists()) << "no state yet";
  ASSERT_TRUE(core.Init());

  EXPECT_FALSE(core.SysMsgboxScriptExists()) << "no script named";
  // A name alone is not enough: this file was never written, so the answer stays false. The next
  // push makes the existing file the current value, and the answer turns true.
  qor::CoreHelper::SysVars().sysMsgboxScript.PushNewVal(L"missing.txt");
  EXPECT_FALSE(core.SysMsgboxScriptExists());
  qor::CoreHelper::SysVars().sysMsgboxScript.PushNewVal(L"msgbox.txt");
  EXPECT_TRUE(core.SysMsgboxScriptExists());
}

}  // namespace
}  // namespace corvane_core_test
