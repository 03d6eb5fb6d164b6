// Start-up and close of the engine core: the check program's bare start, the managers' fixed order,
// a start that fails half-way and a second start, each followed by a clean close.
#include "00.Core/Core.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "CoreTestHost.h"

namespace corvane_core_test {
namespace {

std::vector<std::string> StepNames(std::span<const qor::CoreMgr::ManagerStep> steps) {
  std::vector<std::string> names;
  for (const qor::CoreMgr::ManagerStep& step : steps) names.emplace_back(step.name);
  return names;
}

// The managers that exist now, in start-up order.
std::vector<std::string> PresentManagers() {
  std::vector<std::string> names;
  for (const ManagerPresence& manager : StartedManagers())
    if (manager.exists()) names.emplace_back(manager.name);
  return names;
}

// The first `count` managers of the start-up order.
std::vector<std::string> FirstManagers(size_t count) {
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) names.emplace_back(StartedManagers()[i].name);
  return names;
}

using CoreMgrStartTest = CoreFixture;

TEST_F(CoreMgrStartTest, CheckModeStartsWithOneStateAndNoManagers) {
  qor::CoreMgr& core = MakeCore(3);
  ASSERT_TRUE(core.Init());

  EXPECT_EQ(qor::CoreHelper::VNStateCount(), 1u);
  EXPECT_TRUE(qor::CoreHelper::SysVars_Exists());
  EXPECT_EQ(qor::CoreHelper::CoreVars().run_mode, 3);
  EXPECT_FALSE(qor::CoreHelper::CoreVars().gameplaymode);
  EXPECT_FALSE(qor::CoreHelper::CoreVars().close_requested);
  EXPECT_NE(qor::CoreHelper::CoreVars().main_thread_id, 0u);
  EXPECT_TRUE(PresentManagers().empty());
  EXPECT_EQ(&qor::CoreHelper::App(), _host.get());

  // Closing is the check program's own business: nothing happens.
  core.CloseEngine();
  EXPECT_EQ(_host->exit_calls, 0);
  EXPECT_EQ(qor::CoreHelper::VNStateCount(), 1u);
}

TEST_F(CoreMgrStartTest, StartOrderAndCloseOrderAreFixed) {
  EXPECT_EQ(
      StepNames(qor::CoreMgr::ManagerStartSteps()),
      (std::vector<std::string>{
          "CStreamLoadMgr", "CLogMgr",        "qor directories",   "CTimeMgr",  "CRenderMgr",      "CBufferMgr",
          "CTextureMgr",    "CFontMgr",       "CTilemapBufferMgr", "CAudioMgr", "CShaderMgr",      "CCSVMgr",
          "CCommandMgr",    "CVNLayerMgr",    "CObjMgr",           "CInputMgr", "CPickingMgr",     "CGameStateMgr",
          "CColliderMgr",   "CPathfinderMgr", "CVarParserMgr",     "CTweenMgr", "CExternScriptMgr"}));
  EXPECT_EQ(StepNames(qor::CoreMgr::ManagerCloseSteps()),
            (std::vector<std::string>{"CObjMgr", "CCommandMgr", "CParserMgr", "CRenderMgr", "CStreamLoadMgr workers",
                                      "CTextureMgr", "CTilemapBufferMgr", "CFontMgr", "CAudioMgr", "CShaderMgr",
                                      "CBufferMgr", "CColliderMgr", "CPathfinderMgr", "CLogMgr"}));
}

TEST_F(CoreMgrStartTest, PlayerStartCreatesEveryManagerAndCloseEndsItsShareOnce) {
  MakeStreamMgr();
  CStreamLoadMgr* const streams = &CStreamLoadMgr::GetInstance();
  qor::CoreMgr& core = MakeCore(1);
  ASSERT_TRUE(core.Init());

  EXPECT_EQ(PresentManagers(), FirstManagers(StartedManagers().size()));
  EXPECT_EQ(&CStreamLoadMgr::GetInstance(), streams) << "an existing stream manager is used as it is";
  EXPECT_TRUE(qor::CParserMgr::Exists()) << "the layer manager's start-up makes the parser manager";
  EXPECT_TRUE(std::filesystem::is_directory(WriteDir() / "SaveData"));
  EXPECT_TRUE(std::filesystem::is_directory(WriteDir() / "Screenshots"));
  EXPECT_EQ(qor::CoreHelper::VNStateCount(), 1u);
  EXPECT_TRUE(qor::CoreHelper::CoreVars().gameplaymode);
  EXPECT_EQ(qor::CoreHelper::CoreVars().run_mode, 1);

  std::string ran;
  core.PushEventFunction({0, L"", [&ran] { ran += 'n'; }});
  core.PushEventFunction_Immediate({0, L"", [&ran] { ran += 'i'; }});

  core.CloseEngine();
  EXPECT_EQ(_host->exit_calls, 1);
  EXPECT_EQ(qor::CoreHelper::VNStateCount(), 0u);
  EXPECT_FALSE(qor::CParserMgr::Exists());
  core.RunEventFunctions();
  EXPECT_EQ(ran, "i") << "closing empties the normal queue only";
  EXPECT_EQ(PresentManagers(), (std::vector<std::string>{"CStreamLoadMgr", "CTimeMgr", "CCSVMgr", "CVNLayerMgr",
                                                         "CInputMgr", "CPickingMgr", "CGameStateMgr", "CVarParserMgr",
                                                         "CTweenMgr", "CExternScriptMgr"}));

  core.CloseEngine();
  EXPECT_EQ(_host->exit_calls, 1) << "a second close does nothing";
}

TEST_F(CoreMgrStartTest, ManagersMadeBeforeStartAreKept) {
  MakeStreamMgr();
  CLogMgr::CreateInstance();
  qor::CCommandMgr::CreateInstance();
  CLogMgr* const log = &CLogMgr::GetInstance();
  qor::CCommandMgr* const commands = &qor::CCommandMgr::GetInstance();

  ASSERT_TRUE(MakeCore(1).Init());
  EXPECT_EQ(&CLogMgr::GetInstance(), log);
  EXPECT_EQ(&qor::CCommandMgr::GetInstance(), commands);
}

TEST_F(CoreMgrStartTest, FailedStartKeepsEarlierManagersAndClosesCleanly) {
  MakeStreamMgr();
  // A file where the save folder should be: the game-state manager cannot make its folder.
  std::filesystem::remove_all(WriteDir() / "SaveData");
  std::ofstream(WriteDir() / "SaveData") << "not a folder";

  qor::CoreMgr& core = MakeCore(1);
  EXPECT_FALSE(core.Init());
  EXPECT_EQ(PresentManagers(), FirstManagers(17)) << "every manager up to the game-state manager, none after";
  EXPECT_EQ(qor::CoreHelper::VNStateCount(), 0u);

  // The player's exit after a failed start closes the engine.
  core.CloseEngine();
  EXPECT_EQ(_host->exit_calls, 1);
  EXPECT_FALSE(qor::CShaderMgr::Exists());
  EXPECT_FALSE(CLogMgr::Exists());
  EXPECT_TRUE(qor::CGameStateMgr::Exists());
}

TEST_F(CoreMgrStartTest, SecondStartClosesCleanly) {
  MakeStreamMgr();
  qor::CoreMgr& core = MakeCore(1);
  ASSERT_TRUE(core.Init());
  qor::CCommandMgr* const commands = &qor::CCommandMgr::GetInstance();
  ASSERT_TRUE(core.Init());

  EXPECT_EQ(&qor::CCommandMgr::GetInstance(), commands);
  EXPECT_EQ(PresentManagers(), FirstManagers(StartedManagers().size()));

  core.CloseEngine();
  EXPECT_EQ(_host->exit_calls, 1);
  EXPECT_EQ(qor::CoreHelper::VNStateCount(), 0u);
  EXPECT_FALSE(qor::CObjMgr::Exists());
  EXPECT_FALSE(CLogMgr::Exists());
}

}  // namespace
}  // namespace corvane_core_test
