// Start-up and close of the engine core: the check program's bare start, the managers' fixed order,
// a start that fails half-way and a second start, each followed by a clean close.
#include "00.Core/Core.h"

#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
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
  qor::CoreMgr& core = MakeCore(NConstants::kCheckRunMode);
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

// The place of a step in a table; the table's size when it has no such step.
size_t StepIndex(const std::vector<std::string>& steps, std::string_view name) {
  return static_cast<size_t>(std::find(steps.begin(), steps.end(), name) - steps.begin());
}

// What the order guarantees, not the tables restated: each manager starts after what it needs and closes before
// what it holds, every step runs once, and the close ends only what the start made (and the parser manager the
// layer manager made).
TEST_F(CoreMgrStartTest, StartAndCloseOrdersKeepDependenciesFirst) {
  const std::vector<std::string> start = StepNames(qor::CoreMgr::ManagerStartSteps());
  const std::vector<std::string> close = StepNames(qor::CoreMgr::ManagerCloseSteps());
  ASSERT_EQ(start.size(), 23u) << "23 start-up steps";
  ASSERT_EQ(close.size(), 14u) << "14 close steps";
  EXPECT_EQ(std::set<std::string>(start.begin(), start.end()).size(), start.size()) << "each step starts once";
  EXPECT_EQ(std::set<std::string>(close.begin(), close.end()).size(), close.size()) << "each step closes once";

  // Everything reads through the stream manager and logs through the log manager, which writes through it.
  EXPECT_EQ(start[0], "CStreamLoadMgr");
  EXPECT_EQ(start[1], "CLogMgr");
  EXPECT_EQ(start[2], "qor directories");
  EXPECT_EQ(close.back(), "CLogMgr") << "every close step may still log";

  struct Needs {
    const char* dependent;
    const char* dependency;
  };
  // Started before: the render manager sets the first GL state the GL resources are made under; the layer
  // manager's start makes the parser manager, which reads the command table; objects use the resource managers.
  const Needs start_needs[] = {
      {"CBufferMgr", "CRenderMgr"},        {"CTextureMgr", "CRenderMgr"}, {"CFontMgr", "CRenderMgr"},
      {"CTilemapBufferMgr", "CRenderMgr"}, {"CShaderMgr", "CRenderMgr"},  {"CVNLayerMgr", "CCommandMgr"},
      {"CObjMgr", "CTextureMgr"},          {"CObjMgr", "CFontMgr"},       {"CObjMgr", "CAudioMgr"},
      {"CObjMgr", "CShaderMgr"},           {"CObjMgr", "CBufferMgr"},
  };
  for (const Needs& needs : start_needs) {
    EXPECT_LT(StepIndex(start, needs.dependency), StepIndex(start, needs.dependent))
        << needs.dependency << " starts before " << needs.dependent;
  }
  // Closed first: objects hold textures, buffers, sounds, shaders and colliders; running fetch jobs fill
  // textures, fonts, tile-map buffers and sounds, so the stream workers stop before those managers go.
  const Needs close_first[] = {
      {"CObjMgr", "CTextureMgr"},
      {"CObjMgr", "CBufferMgr"},
      {"CObjMgr", "CAudioMgr"},
      {"CObjMgr", "CShaderMgr"},
      {"CObjMgr", "CColliderMgr"},
      {"CObjMgr", "CFontMgr"},
      {"CStreamLoadMgr workers", "CTextureMgr"},
      {"CStreamLoadMgr workers", "CFontMgr"},
      {"CStreamLoadMgr workers", "CTilemapBufferMgr"},
      {"CStreamLoadMgr workers", "CAudioMgr"},
  };
  for (const Needs& order : close_first) {
    EXPECT_LT(StepIndex(close, order.dependent), StepIndex(close, order.dependency))
        << order.dependent << " closes before " << order.dependency;
  }
  // The close ends only managers the start made, besides the parser manager and the stream workers.
  for (const std::string& step : close) {
    if (step == "CParserMgr" || step == "CStreamLoadMgr workers") continue;
    EXPECT_LT(StepIndex(start, step), start.size()) << step << " is closed but never started";
  }
  EXPECT_EQ(StepIndex(close, "CStreamLoadMgr"), close.size()) << "the stream manager outlives the close";
}

TEST_F(CoreMgrStartTest, PlayerStartCreatesEveryManagerAndCloseEndsItsShareOnce) {
  MakeStreamMgr();
  CStreamLoadMgr* const streams = &CStreamLoadMgr::GetInstance();
  qor::CoreMgr& core = MakeCore(NConstants::kPlayerRunMode);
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
  core.PushEventFunction({qor::kEventPlain, L"", [&ran] { ran += 'n'; }});
  core.PushEventFunction_Immediate({qor::kEventPlain, L"", [&ran] { ran += 'i'; }});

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

  ASSERT_TRUE(MakeCore(NConstants::kPlayerRunMode).Init());
  EXPECT_EQ(&CLogMgr::GetInstance(), log);
  EXPECT_EQ(&qor::CCommandMgr::GetInstance(), commands);
}

TEST_F(CoreMgrStartTest, FailedStartKeepsEarlierManagersAndClosesCleanly) {
  MakeStreamMgr();
  // A file where the save folder should be: the game-state manager cannot make its folder.
  std::filesystem::remove_all(WriteDir() / "SaveData");
  std::ofstream(WriteDir() / "SaveData") << "not a folder";

  qor::CoreMgr& core = MakeCore(NConstants::kPlayerRunMode);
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
  qor::CoreMgr& core = MakeCore(NConstants::kPlayerRunMode);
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

// The close runs the command lines the scripts queued for a bounded time on the engine's clock (driven here): a Lua
// loop without end in every pass of a forRun, in the main script and three side scripts, is cut off once the time
// is up and named in the log, and no event waits behind it; the saves queued behind them still run, every pass of a
// forRun of saves among them, however many passes they take.
TEST_F(CoreMgrStartTest, TheCloseRunsQueuedLinesForABoundedTimeAndEverySaveQueued) {
  MakeStreamMgr();
  WriteReadDirSettings(
      R"(<Ferrowin><Settings InitialScript="start.txt" CommandFile="commands.xml" Width="32" Height="18"/>)"
      R"(<GameSettings/></Ferrowin>)");
  qor::CoreMgr& core = MakeCore(NConstants::kPlayerRunMode);
  ASSERT_TRUE(core.Init());
  int64_t now_ns = 0;
  qor::CTimeMgr::DestroyInstance();
  qor::CTimeMgr::SetInstance(std::make_unique<qor::CTimeMgr>([&now_ns] { return now_ns; }));

  // What one Lua run without end takes before its own bound stops it.
  constexpr int64_t kLuaRunNs = 300'000'000;
  constexpr int kSavePasses = 100;
  int lua_runs = 0;
  int save_passes = 0;
  // Each queues its next pass again when it has run, as the passes of a forRun do.
  std::function<void(const tstring&, const tstring&, int)> queue_passes = [&](const tstring& name, const tstring& line,
                                                                              int left) {
    qor::EventFunction passes;
    passes.type = qor::kEventWaitedFor;
    passes.name = name;
    passes.line = line;
    passes.function = [&, name, line, left] {
      if (ParseHandler::LineNamesASave(line)) {
        ++save_passes;
      } else {
        now_ns += kLuaRunNs;
        ++lua_runs;
      }
      if (left > 1) queue_passes(name, line, left - 1);
    };
    core.PushEventFunction(passes);
  };
  for (const wchar_t* script : {L"main", L"side 1", L"side 2", L"side 3"})
    queue_passes(fmt::format(L"forRun {}", script), L"lua while true do end", 200);
  queue_passes(L"forRun saves", L"save {} 32 18", kSavePasses);
  // Saves timers handed on: a slot (this host draws no frame, so it runs to its screenshot's failure) and the global
  // variables.
  ASSERT_EQ(ParseHandler::ParseCmdLine(ParseHandler::ParseInfo::CreateWithLine(L"globalvar closing = 5")),
            CommandResult::success);
  ParseHandler::ParseCmdLineFromCallback(ParseHandler::ParseInfo::CreateWithLine(L"save 3 32 18"));
  ParseHandler::ParseCmdLineFromCallback(ParseHandler::ParseInfo::CreateWithLine(L"saveGlobalVars"));

  core.CloseEngine();
  EXPECT_EQ(_host->exit_calls, 1);
  EXPECT_LT(now_ns, 2'000'000'000) << "the close ran the lines without end for " << lua_runs << " passes";
  EXPECT_EQ(save_passes, kSavePasses);
  pugi::xml_document global;
  ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(global, NHelperXML::GetGlobalSaveFilepath()));
  EXPECT_TRUE(global.child("GlobalVars").find_child_by_attribute("vnvar", "name", "closing"));
  std::ifstream log_file(WriteDir() / "debug.txt");
  const std::string log{std::istreambuf_iterator<char>(log_file), {}};
  EXPECT_NE(log.find("failed to save screenshot. slot: SaveData/saveslot3"), std::string::npos) << log;
  EXPECT_NE(log.find(fmt::format("the game ended with {} queued command lines not run", 4)), std::string::npos) << log;
  EXPECT_NE(log.find("not run: 'lua while true do end' (4 times)"), std::string::npos) << log;
}

// The lines that may save the game, whatever else they hold.
TEST(CloseSaves, ALineNamesASaveByAnyOfItsWords) {
  const struct {
    const wchar_t* line;
    bool saves;
  } cases[] = {
      {L"save 1 32 18", true},
      {L"quickSave 32 18", true},
      {L"if (x == 2) save 1 32 18", true},
      {L"lua qoCmd(\"save 1 32 18\")", true},
      {L"lua qoCmd('saveGlobalVars')", true},
      {L"saveSystemVars", true},
      {L"lua while true do end", false},
      {L"var saved = 1", false},
      {L"savedelete 1", false},
      {L"SystemLog \"autosave\"", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHandler::LineNamesASave(c.line), c.saves) << NHelper::ws2s(c.line);
}

}  // namespace
}  // namespace corvane_core_test
