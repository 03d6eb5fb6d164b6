// The player's quick-save keys: F5 saves into the quick-save slot and F9 loads it back, with the frame's queued
// work; after the load the game is shown unless it registered a "load" event of its own.
#include "SDL/QuickSaveKeys.h"

#include <gtest/gtest.h>

#include <memory>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "87.CmdHandlers/CmdHandlerSystem.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::CGameStateMgr;

class QuickSaveKeysTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().gameplaymode = true;
    qor::CParserMgr::DestroyInstance();
    qor::CParserMgr::SetInstance(std::make_unique<qor::CParserMgr>());
    ASSERT_TRUE(qor::CParserMgr::GetInstance().Init(L"/test_data/random_script.txt"));
    RemoveQuickSave();
  }
  void TearDown() override {
    RemoveQuickSave();
    ObjCreationFixture::TearDown();
  }
  static void RemoveQuickSave() {
    const tstring stem = NHelper::s2ws(CGameStateMgr::SlotStem(0));
    CStreamLoadMgr::GetInstance().remove(stem + L".png", CStreamLoadMgr::GetPath::write_dir);
    CStreamLoadMgr::GetInstance().remove(NHelperXML::GetSaveFilepath(stem + L".xml"),
                                         CStreamLoadMgr::GetPath::write_dir);
  }
  static void MakeEmpty(const tstring& name) {
    ParseInfo info;
    info.tokens = {L"", name, L"1", L"0", L"5"};
    ASSERT_EQ(NCommands::Execute_empty(info), CommandResult::success);
  }
  static bool Exists(const tstring& name) { return qor::CObjHelper::getObjWithName(name) != nullptr; }
  static bool Press(SDL_Keycode key) {
    CoreApp::QueueQuickSaveKey(key);
    return qor::CoreMgr::GetInstance().RunEventFunctions();
  }
  static bool DrawingAndInputOn() {
    qor::SysVars& sys = qor::CoreHelper::SysVars();
    return sys.allow_render.getCurVal() && sys.input_locked_screenspaces.getCurVal().empty();
  }
};

TEST_F(QuickSaveKeysTest, F5SavesF9LoadsBackAndShowsTheLoadedGame) {
  EXPECT_TRUE(Press(CoreApp::kQuickLoadKey)) << "its work runs";
  MakeEmpty(L"saved");
  EXPECT_TRUE(Exists(L"saved")) << "a quick load without a quick save changes nothing";
  EXPECT_FALSE(Press(SDLK_a)) << "other keys queue nothing";

  EXPECT_TRUE(Press(CoreApp::kQuickSaveKey));
  ASSERT_TRUE(CGameStateMgr::GetInstance().SaveSlotExists(0));
  MakeEmpty(L"after_save");
  EXPECT_TRUE(Press(CoreApp::kQuickLoadKey));
  EXPECT_TRUE(Exists(L"saved"));
  EXPECT_FALSE(Exists(L"after_save"));
  EXPECT_TRUE(DrawingAndInputOn());
  EXPECT_EQ(qor::CoreHelper::CoreVars().engineState, qor::EngineState::normal);
}

TEST_F(QuickSaveKeysTest, AGameWithItsOwnLoadEventDecidesWhenItIsShown) {
  ParseInfo info;
  info.tokens = {L"", L"load", L"after", L"SystemLog \"loaded\""};
  ASSERT_EQ(NCommands::Execute_event(info), CommandResult::success);
  Press(CoreApp::kQuickSaveKey);
  Press(CoreApp::kQuickLoadKey);
  EXPECT_FALSE(DrawingAndInputOn());
}

// The keys' work goes where every key's work goes: the immediate queue, which runs whole in its frame, so a quick save
// is not put off to a later frame (and a later game state) when the frame's other work used its budget.
TEST_F(QuickSaveKeysTest, TheKeysWorkRunsInItsFrameWhenTheBudgetIsUsed) {
  ASSERT_TRUE(qor::CTimeMgr::Exists());
  ASSERT_TRUE(qor::CTimeMgr::GetInstance().IsUpdateOverBudget()) << "no update frame has begun in the check";
  bool other_ran = false;
  qor::CoreMgr::GetInstance().PushEventFunction({qor::kEventPlain, L"", [&other_ran] { other_ran = true; }});
  CoreApp::QueueQuickSaveKey(CoreApp::kQuickSaveKey);
  CoreApp::QueueQuickSaveKey(CoreApp::kQuickSaveKey);
  EXPECT_TRUE(qor::CoreMgr::GetInstance().RunEventFunctions());
  EXPECT_TRUE(other_ran);
  EXPECT_TRUE(CGameStateMgr::GetInstance().SaveSlotExists(0)) << "the save ran in the same frame";
  RemoveQuickSave();
  qor::CoreMgr::GetInstance().RunEventFunctions();
  EXPECT_FALSE(CGameStateMgr::GetInstance().SaveSlotExists(0)) << "two presses in one frame save once";
}

}  // namespace
