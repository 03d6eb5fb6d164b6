// Checks of synchronised sounds: following the target's play state, position and loudness through pause, seek
// and stop, the targets it accepts, its end with its target, and save and load with the target found again.
#include "80.Obj/Media/SyncSound/NSyncSound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <thread>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "81.Components/Volume/Volume.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "89.Misc/Helper.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/TestData/CheckAudio.h"

namespace {

using namespace qor;

// Target and follower mostly play this same file, so their offsets can be compared directly.
constexpr const wchar_t* kLongFile = L"/test_data/snowsnow.ogg";  // four seconds

// Sets the levels so that a target's gain is a plain 60 and a follower's is a simple share of it:
// own volume 50 gives 30.
class NSyncSoundTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
    // A sound effect at its volume 100 is heard at 60 %.
    Set(L"vn_sysMasterVolume", 100.0f);
    Set(L"vn_sysSfxVolume", 60.0f);
    Set(L"vn_sysVoiceVolume", 60.0f);
    for (const wchar_t* name : {L"vn_sysMasterVolumeOn", L"vn_sysSfxVolumeOn", L"vn_sysVoiceVolumeOn"}) Set(name, true);
  }
  template <class T>
  static void Set(const tstring& name, T value) {
    CoreHelper::SysVars().user_vars.getCurValToModify().el[name] = VNVar(value, VNVarRange::TEMP_LOCAL);
  }
  // The target must be registered before a follower is made, because NSyncSound::Create looks it
  // up by name. The && keeps a null sound from being added; it is reported and returned, so
  // callers assert on it.
  static std::shared_ptr<NSound> Target(const tstring& name, const tstring& file, bool repeat) {
    std::shared_ptr<NSound> sound = NSound::Create(name, file, repeat, 100);
    EXPECT_TRUE(sound && CObjMgr::GetInstance().AddToEntities(sound));
    return sound;
  }
  // Changes the object's state only. A follower reads that state at its own Update, so the tests
  // can pause a target without updating it first.
  static void SetState(NObj& obj, PlayState state) {
    obj.ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(state);
  }
  static bool Alive(NObj& obj) { return obj.GetRunState() == NRunState::running; }
};

// Runs one pair through its whole life. The follower does nothing between updates, so each change
// to the target is followed by sync->Update() before the result is read.
TEST_F(NSyncSoundTest, FollowsItsTargetThroughPauseSeekAndStop) {
  const std::shared_ptr<NSound> target = Target(L"rain", kLongFile, true);
  ASSERT_TRUE(target);
  const std::shared_ptr<NSyncSound> sync = NSyncSound::Create(L"echo", kLongFile, L"rain", 50);
  ASSERT_TRUE(sync);
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(sync));
  // Both references point into objects held by the shared pointers above and stay usable to the
  // end of the test, even after the target is destroyed.
  SoundPlayer& own = *sync->GetPlayer();
  SoundPlayer& followed = *target->GetPlayer();
  // Looping is the follower's own doing, as Create was given no such argument.
  EXPECT_TRUE(own.getLooping());
  EXPECT_EQ(sync->GetTarget(), target);

  sync->Update();
  EXPECT_EQ(own.getPlayState(), PlayState::playing);
  // The target's gain 60 % times its own 50 %.
  EXPECT_NEAR(own.getVolume(), 30, 1e-3);

  // Paused with its target; a seek of the paused target moves it along.
  SetState(*target, PlayState::paused);
  followed.setPlayingOffsetMs(1500);
  sync->Update();
  EXPECT_EQ(own.getPlayState(), PlayState::paused);
  EXPECT_NEAR(own.getPlayingOffsetMs(), 1500, 5);
  // A second seek with no change of state in between: the position is carried over at each update
  // while paused, not just at the moment of pausing.
  followed.setPlayingOffsetMs(2500);
  sync->Update();
  EXPECT_NEAR(own.getPlayingOffsetMs(), 2500, 5);

  // Playing again, both go on from where the target was.
  SetState(*target, PlayState::playing);
  sync->Update();
  EXPECT_EQ(own.getPlayState(), PlayState::playing);
  // Both players run in real time between the two readings, hence the wider tolerance than while
  // paused.
  EXPECT_NEAR(own.getPlayingOffsetMs(), followed.getPlayingOffsetMs(), 60);
  // The comparison above would also pass if both had started again from 0. This bound shows that
  // they went on from 2500 ms.
  EXPECT_GE(own.getPlayingOffsetMs(), 2490);

  // Silenced with its target.
  Set(L"vn_sysSfxVolumeOn", false);
  // The order matters: the target's player takes the new gain of 0 at its own update, and the
  // follower works from that gain.
  target->Update();
  sync->Update();
  EXPECT_EQ(own.getVolume(), 0);
  Set(L"vn_sysSfxVolumeOn", true);
  SetState(*target, PlayState::stopped);
  sync->Update();
  EXPECT_EQ(own.getPlayState(), PlayState::stopped);
  // A stopped target may play again, so stopping does not end the follower.
  EXPECT_TRUE(Alive(*sync));

  // It ends at its first update after the target's end.
  target->Destroy();
  // The target is still held by the local pointer and RemoveDead has not run, so the follower
  // reacts to the target's run state, not to its absence.
  sync->Update();
  EXPECT_FALSE(Alive(*sync));
}

TEST_F(NSyncSoundTest, SilentWhileEditing) {
  CoreHelper::CoreVars().gameplaymode = false;
  // The target has to loop: a single play would end in Create's update outside play mode and leave
  // nothing to follow.
  ASSERT_TRUE(Target(L"rain", kLongFile, true));
  const std::shared_ptr<NSyncSound> sync = NSyncSound::Create(L"echo", kLongFile, L"rain", 100);
  ASSERT_TRUE(sync && CObjMgr::GetInstance().AddToEntities(sync));
  sync->Update();
  EXPECT_EQ(sync->GetPlayer()->getVolume(), 0);
  EXPECT_TRUE(Alive(*sync));
}

// Any of the three sound classes will do as a target, even one without a player. A name that
// matches no object, or an empty one, makes Create return null and log the name.
TEST_F(NSyncSoundTest, TargetsItAccepts) {
  ASSERT_TRUE(Target(L"rain", kLongFile, true));
  const std::shared_ptr<NVoice> voice = NVoice::Create(L"line", kLongFile);
  ASSERT_TRUE(voice && CObjMgr::GetInstance().AddToEntities(voice));
  const std::shared_ptr<NBGVoice> crowd = NBGVoice::Create(L"crowd", kLongFile);
  ASSERT_TRUE(crowd && CObjMgr::GetInstance().AddToEntities(crowd));
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(NSound::Create(L"quiet", L"none", true, 100)));
  struct Case {
    const wchar_t* target;
    bool made;
  };
  const Case cases[] = {{L"rain", true},  {L"line", true},    {L"crowd", true},
                        {L"quiet", true}, {L"nobody", false}, {L"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.target));
    // Made anew for each case and before Create, so that the message found belongs to this target.
    corvane_test::ConsoleLog log;
    const std::shared_ptr<NSyncSound> sync = NSyncSound::Create(L"echo", kLongFile, c.target, 100);
    EXPECT_EQ(sync != nullptr, c.made);
    if (!c.made) {
      EXPECT_TRUE(log.Took("could not find proper target: " + NHelper::ws2s(c.target)));
    }
  }
  // A missing file makes nothing.
  EXPECT_FALSE(NSyncSound::Create(L"echo", L"/test_data/missing.ogg", L"rain", 100));

  // A target without a player (the file "none") counts as stopped.
  const std::shared_ptr<NSyncSound> on_quiet = NSyncSound::Create(L"echo", kLongFile, L"quiet", 100);
  ASSERT_TRUE(on_quiet);
  on_quiet->Update();
  EXPECT_EQ(on_quiet->GetPlayer()->getPlayState(), PlayState::stopped);
  EXPECT_TRUE(Alive(*on_quiet));
}

// The target plays a 200 ms tone once, while the follower's file is longer and loops, so only the
// target's end can end the follower.
TEST_F(NSyncSoundTest, EndsShortlyAfterAOneShotTarget) {
  CStreamLoadMgr::GetInstance().cache_stream_immediate(
      StreamLifetime::permanent,
      corvane_check::CheckAudio::Stream(L"SFX/tone.ogg", std::string(corvane_check::CheckAudio::Bytes("tone.ogg"))),
      L"SFX/tone.ogg", true);
  const std::shared_ptr<NSound> knock = Target(L"knock", L"tone.ogg", false);
  ASSERT_TRUE(knock);
  const std::shared_ptr<NSyncSound> sync = NSyncSound::Create(L"echo", kLongFile, L"knock", 100);
  ASSERT_TRUE(sync);
  // A time limit, so that a target that never ends fails the check after the loop instead of
  // hanging the test.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (Alive(*knock) && std::chrono::steady_clock::now() < until) {
    EXPECT_TRUE(Alive(*sync));
    // The target is updated before its follower, so the follower sees the end in the same pass.
    // The other way round it would live one pass longer and the last check would fail.
    knock->Update();
    sync->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Its own file loops, but it ends in the frame its target ended.
  ASSERT_FALSE(Alive(*knock));
  EXPECT_FALSE(Alive(*sync));
}

// Only the target's name goes into the save, so a loaded follower has to find its target again
// among the loaded objects.
TEST_F(NSyncSoundTest, SaveAndLoadFindTheTargetAgain) {
  ASSERT_TRUE(Target(L"rain", kLongFile, true));
  const std::shared_ptr<NVoice> voice = NVoice::Create(L"line", kLongFile);
  ASSERT_TRUE(voice && CObjMgr::GetInstance().AddToEntities(voice));
  // One target loops and is restored, the other is a single-play voice and is not, which gives
  // both outcomes after loading.
  for (const wchar_t* target : {L"rain", L"line"}) {
    const std::shared_ptr<NSyncSound> sync = NSyncSound::Create(tstring(L"on_") + target, kLongFile, target, 40);
    ASSERT_TRUE(sync && CObjMgr::GetInstance().AddToEntities(sync));
  }
  pugi::xml_document doc;
  ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
  pugi::xml_node saved;
  for (const pugi::xml_node obj : doc.child("Entities").child("obj").child("children").children("obj"))
    if (std::string(obj.attribute("name").value()) == "on_rain") saved = obj;
  const pugi::xml_node properties = saved.child("properties");
  EXPECT_STREQ(properties.attribute("m_filepath_from_root").value(), "/test_data/snowsnow.ogg");
  EXPECT_TRUE(properties.attribute("repeat").as_bool());
  EXPECT_STREQ(properties.attribute("_target_name").value(), "rain");

  // Without this the lookups below could return the old objects instead of the loaded ones.
  CObjMgr::GetInstance().RemoveEntities();
  CObjMgr::GetInstance().RemoveDead();
  CObjMgr::GetInstance().CreateFromData(doc);
  const auto on_rain = std::dynamic_pointer_cast<NSyncSound>(CObjHelper::getObjWithName(L"on_rain"));
  ASSERT_TRUE(on_rain);
  EXPECT_EQ(on_rain->GetState().GetComponent<CVolume>().val, 40);
  // The target takes its gain at its own update.
  CObjHelper::getObjWithName(L"rain")->Update();
  on_rain->Update();
  EXPECT_EQ(on_rain->GetTarget(), CObjHelper::getObjWithName(L"rain"));
  EXPECT_EQ(on_rain->GetPlayer()->getPlayState(), PlayState::playing);
  // The restored target's gain of 60 times the follower's own 40 % gives 24.
  EXPECT_NEAR(on_rain->GetPlayer()->getVolume(), 24, 1e-3);

  // A single-play voice is not restored: the sound that followed it ends at its first update.
  EXPECT_FALSE(CObjHelper::getObjWithName(L"line"));
  const auto on_line = std::dynamic_pointer_cast<NSyncSound>(CObjHelper::getObjWithName(L"on_line"));
  // The follower itself is restored although its target is not; the missing target shows only once
  // it is updated.
  ASSERT_TRUE(on_line);
  on_line->Update();
  EXPECT_FALSE(Alive(*on_line));
}

}  // namespace
