// Checks of sound checkers: one run of the command line once the watched sound reaches the trigger, none while
// editing, the end with the watched sound, the targets refused, and save and load with the target found again.
#include "80.Obj/Media/SoundChecker/NSoundChecker.h"

#include <gtest/gtest.h>

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Empty/Empty.h"
#include "80.Obj/Media/Sounds/NSounds.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace qor;

// The file has to outlast the largest offset set in these tests, 3600 ms, and the largest trigger,
// 3500 ms.
constexpr const wchar_t* kLongFile = L"/test_data/snowsnow.ogg";  // four seconds

// The tests park a sound at a chosen offset, step the checker by hand with Frame, and read the
// outcome from the variable hits, which the checker's command line changes.
class NSoundCheckerTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // A fatal assertion in the base setup only returns from that function, so without this check
    // the lines below would run on a half-built environment.
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
    // Starting from 0 lets a command such as hits + 1 count its runs: a second run would show as
    // 2.
    CoreHelper::SysVars().user_vars.getCurValToModify().el[L"hits"] = VNVar(0.0f, VNVarRange::TEMP_LOCAL);
  }
  // Uses EXPECT because fatal assertions can't be used in a function that returns a value. The
  // result may be null after a failure, so callers assert it before use.
  static std::shared_ptr<NSound> Watched(const tstring& name) {
    std::shared_ptr<NSound> sound = NSound::Create(name, kLongFile, true, 100);
    EXPECT_TRUE(sound && CObjMgr::GetInstance().AddToEntities(sound));
    return sound;
  }
  static std::shared_ptr<NSoundChecker> Registered(std::shared_ptr<NSoundChecker> checker) {
    EXPECT_TRUE(checker && CObjMgr::GetInstance().AddToEntities(checker));
    return checker;
  }
  // One frame: the checker's update, then the queued event functions (where its command runs).
  static void Frame(NSoundChecker& checker) {
    checker.Update();
    CoreMgr::GetInstance().RunEventFunctions();
  }
  // Needs the variable created in SetUp, since the lookup result is used without a null test.
  static double Hits() { return CVarParserMgr::GetInstance().getVariableValue(L"hits", false)->GetNumber(); }
  // Looks at the run state, not at the manager's list: an ended checker can still be found by name
  // until RemoveDead runs.
  static bool Alive(NObj& obj) { return obj.GetRunState() == NRunState::running; }
};

TEST_F(NSoundCheckerTest, FiresOnceWhenThePositionReachesItsTrigger) {
  const std::shared_ptr<NSound> rain = Watched(L"rain");
  ASSERT_TRUE(rain);
  // Pausing before setting the offset holds the position still, so the comparison with the trigger
  // doesn't depend on how fast the test runs.
  rain->GetPlayer()->pause();
  rain->GetPlayer()->setPlayingOffsetMs(1000);
  const std::shared_ptr<NSoundChecker> checker =
      Registered(NSoundChecker::Create(L"cue", L"rain", 1500, L"var hits = hits + 1"));
  ASSERT_TRUE(checker);
  Frame(*checker);
  EXPECT_EQ(Hits(), 0);
  EXPECT_TRUE(Alive(*checker));

  // The offset now equals the trigger exactly, and that already counts as reached; at 1000 against
  // 1500 nothing ran.
  rain->GetPlayer()->setPlayingOffsetMs(1500);
  Frame(*checker);
  EXPECT_EQ(Hits(), 1);
  EXPECT_FALSE(Alive(*checker));
  CObjMgr::GetInstance().RemoveDead();
  EXPECT_FALSE(CObjHelper::getObjWithName(L"cue"));
  // Running the queue once more shows that no second copy of the command was left waiting.
  CoreMgr::GetInstance().RunEventFunctions();
  EXPECT_EQ(Hits(), 1);

  // A trigger of 0 fires at the first update during play.
  const std::shared_ptr<NSoundChecker> at_once = Registered(NSoundChecker::Create(L"cue", L"rain", 0, L"var hits = 7"));
  ASSERT_TRUE(at_once);
  Frame(*at_once);
  EXPECT_EQ(Hits(), 7);
}

TEST_F(NSoundCheckerTest, NeverFiresWhileEditing) {
  CoreHelper::CoreVars().gameplaymode = false;
  const std::shared_ptr<NSound> rain = Watched(L"rain");
  ASSERT_TRUE(rain);
  rain->GetPlayer()->pause();
  // Offset 2000 against a trigger of 0 would fire at once during play, so only the editing mode
  // holds the command back. The checker stays alive through both frames.
  rain->GetPlayer()->setPlayingOffsetMs(2000);
  const std::shared_ptr<NSoundChecker> checker = Registered(NSoundChecker::Create(L"cue", L"rain", 0, L"var hits = 1"));
  ASSERT_TRUE(checker);
  Frame(*checker);
  Frame(*checker);
  EXPECT_EQ(Hits(), 0);
  EXPECT_TRUE(Alive(*checker));
}

TEST_F(NSoundCheckerTest, EndsWithItsSoundAndRefusesOtherTargets) {
  const std::shared_ptr<NSound> rain = Watched(L"rain");
  ASSERT_TRUE(rain);
  rain->GetPlayer()->pause();
  // At 100 ms the trigger of 3000 is far off, so the checker's end below is due to the destroyed
  // sound and not to a command that ran.
  rain->GetPlayer()->setPlayingOffsetMs(100);
  const std::shared_ptr<NSoundChecker> checker =
      Registered(NSoundChecker::Create(L"cue", L"rain", 3000, L"var hits = 1"));
  ASSERT_TRUE(checker);
  rain->Destroy();
  Frame(*checker);
  EXPECT_FALSE(Alive(*checker));
  EXPECT_EQ(Hits(), 0);

  const std::shared_ptr<NEmpty> picture = NEmpty::Create(L"picture");
  ASSERT_TRUE(picture && CObjMgr::GetInstance().AddToEntities(picture));
  // One target exists but is no sound, the other doesn't exist at all. Both give a null checker
  // and the same message with the target's name.
  for (const wchar_t* target : {L"picture", L"nobody"}) {
    SCOPED_TRACE(NHelper::ws2s(target));
    corvane_test::ConsoleLog log;
    EXPECT_FALSE(NSoundChecker::Create(L"cue", target, 0, L"var hits = 1"));
    EXPECT_TRUE(log.Took("could not find proper target: " + NHelper::ws2s(target)));
  }
}

TEST_F(NSoundCheckerTest, SaveAndLoadKeepTheWatch) {
  const std::shared_ptr<NSound> rain = Watched(L"rain");
  ASSERT_TRUE(rain);
  ASSERT_TRUE(Registered(NSoundChecker::Create(L"cue", L"rain", 3500, L"var hits = hits + 1")));
  pugi::xml_document doc;
  ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
  pugi::xml_node saved;
  // The sound is saved beside the checker, so the node is picked by name and not by position.
  for (const pugi::xml_node obj : doc.child("Entities").child("obj").child("children").children("obj"))
    if (std::string(obj.attribute("name").value()) == "cue") saved = obj;
  const pugi::xml_node properties = saved.child("properties");
  // Also pins the order of the saved attributes: the trigger comes first.
  EXPECT_STREQ(properties.first_attribute().name(), "_command_trigger_ms");
  EXPECT_EQ(properties.attribute("_command_trigger_ms").as_float(), 3500);
  EXPECT_STREQ(properties.attribute("_command").value(), "var hits = hits + 1");
  EXPECT_STREQ(properties.attribute("_target_name").value(), "rain");

  CObjMgr::GetInstance().RemoveEntities();
  CObjMgr::GetInstance().RemoveDead();
  CObjMgr::GetInstance().CreateFromData(doc);
  const auto cue = std::dynamic_pointer_cast<NSoundChecker>(CObjHelper::getObjWithName(L"cue"));
  ASSERT_TRUE(cue);
  EXPECT_EQ(cue->GetTriggerMs(), 3500);
  const auto loaded_rain = std::dynamic_pointer_cast<NSound>(CObjHelper::getObjWithName(L"rain"));
  ASSERT_TRUE(loaded_rain);
  // The reloaded sound is near its start, well before 3500 ms, so this frame must leave the
  // checker waiting.
  Frame(*cue);
  EXPECT_TRUE(Alive(*cue));
  loaded_rain->GetPlayer()->pause();
  // 3600 lies beyond the trigger, which shows that passing it is enough and no exact match is
  // needed.
  loaded_rain->GetPlayer()->setPlayingOffsetMs(3600);
  Frame(*cue);
  EXPECT_EQ(Hits(), 1);
  EXPECT_FALSE(Alive(*cue));

  // Without its sound the loaded checker ends at its first update.
  CObjMgr::GetInstance().RemoveEntities();
  CObjMgr::GetInstance().RemoveDead();
  // The saved handle still points into doc, so this renames the target in the data about to be
  // loaded.
  saved.child("properties").attribute("_target_name").set_value("gone");
  CObjMgr::GetInstance().CreateFromData(doc);
  const auto orphan = std::dynamic_pointer_cast<NSoundChecker>(CObjHelper::getObjWithName(L"cue"));
  // Loading keeps a checker whose target is missing, whereas Create refuses one; it ends at its
  // first update instead.
  ASSERT_TRUE(orphan);
  Frame(*orphan);
  EXPECT_FALSE(Alive(*orphan));
}

}  // namespace
