// Checks of the background music object: its play state before and after loading, the gain it takes from the
// system volumes, pausing and resuming, loop regions, a missing file, removing itself after a single play, and
// its save and load (playing, paused, and a save naming a file outside the game), and the editor going back to a
// line before the music's fade-out.
#include "80.Obj/Media/Music/NMusic.h"

#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <chrono>
#include <pugixml.hpp>
#include <thread>

#include "00.Core/Core.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "98.CoreConnector/CoreConnector.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/TestData/CheckAudio.h"

namespace {

using namespace qor;

// Each test gets a fresh object environment from the base fixture and then works on the shared
// managers and system variables. The helpers write volume settings as user variables and read the
// play state kept in the object's own state, which the tests compare with what the sound player
// itself reports.
class NMusicTest : public ObjCreationFixture {
 protected:
  // The base setup runs first, then play mode is switched on, since music made outside play mode
  // has a gain of 0 and the volume checks would fail. Tests about the editor turn the flag off
  // themselves.
  void SetUp() override {
    ObjCreationFixture::SetUp();
    CoreHelper::CoreVars().gameplaymode = true;
  }

  // Writes straight into the current user variables, replacing an earlier value of the same name.
  // Nothing is pushed to existing music here, so a test calls Update before it expects a new gain.
  static void SetSetting(const tstring& name, float value) {
    CoreHelper::SysVars().user_vars.getCurValToModify().el[name] = VNVar(value, VNVarRange::TEMP_LOCAL);
  }
  static void SetSwitch(const tstring& name, bool on) {
    CoreHelper::SysVars().user_vars.getCurValToModify().el[name] = VNVar(on, VNVarRange::TEMP_LOCAL);
  }
  // Reads the state's component and not the player, so a test can catch the two drifting apart.
  static PlayState StateOf(NMusic& music) { return music.GetState().GetComponent<CPlayable>().GetPlayState(); }
};

TEST_F(NMusicTest, Basic) {
  NMusic obj(L"obj");
  const CPlayable& playable = obj.GetState().GetComponent<CPlayable>();
  ASSERT_EQ(playable.GetPlayState(), PlayState::stopped);
}

TEST_F(NMusicTest, Overwrite_reload) {
  // Counted from one, the script's empty first line is 1, bgm is 2, wait is 3 and fadeout bgm is
  // 4. Stopping at 3 therefore leaves the music started and not yet faded out.
  constexpr int edit_mode_destination_line = 3;
  CoreHelper::CoreVars().gameplaymode = false;
  const tstring script = fmt::format(L"\n        bgm {}\n        wait\n        fadeout bgm\n        ",
                                     NConstants::test_data_absolute_directory + L"snowsnow.ogg");
  auto& parsers = static_cast<qortests::CParserMgr&>(CParserMgr::GetInstance());
  ASSERT_TRUE(parsers.ResetWithParser(Parser::CreateWithContent(L"test", script, ScriptType::MAIN_STACK_SCRIPT)));
  Parser& parser = CParserMgr::GetInstance().CurParser();
  parser.ReadScript(edit_mode_destination_line);
  ASSERT_EQ(parser.GetData().readlineno, edit_mode_destination_line);
  std::shared_ptr<NObj> obj = CObjHelper::getObjWithNType(NType::sysBackgroundMusic);
  ASSERT_TRUE(obj);
  ASSERT_TRUE(std::dynamic_pointer_cast<NMusic>(obj));

  // Switching to play keeps the music that the editor had already created; it goes away only once
  // the script runs on.
  ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(QorEditor::EditorState::playing));
  ASSERT_TRUE(CObjHelper::getObjWithNType(NType::sysBackgroundMusic));

  CoreMgr::GetInstance().Update();
  ASSERT_EQ(CParserMgr::GetInstance().CurParser().GetData().readlineno, 5);
  ASSERT_FALSE(CObjHelper::getObjWithNType(NType::sysBackgroundMusic));

  ASSERT_TRUE(QorCoreConnector::TogglePlay_Internal(QorEditor::EditorState::editing));
  ASSERT_EQ(CParserMgr::GetInstance().CurParser().GetData().readlineno, edit_mode_destination_line);
  // The lookup is repeated because obj still holds the music found before playing, and checking
  // that pointer would say nothing about what the return to editing restored.
  obj = CObjHelper::getObjWithNType(NType::sysBackgroundMusic);
  ASSERT_TRUE(obj);
  const CPlayable& playable = obj->GetAbstractState().GetComponent<CPlayable>();
  ASSERT_EQ(playable.GetPlayState(), PlayState::playing);
}

TEST_F(NMusicTest, GainFollowsTheSystemVolumes) {
  SetSetting(L"vn_sysMasterVolume", 50);
  SetSetting(L"vn_sysBgmVolume", 80);
  // With a master volume of 50, a music volume of 80 and an own volume of 100, the expected gain
  // is 0.5 * 0.8 * 100 = 40.
  const std::shared_ptr<NMusic> music = NMusic::Create(L"vn_sysBGM", L"/test_data/snowsnow.ogg", true, 100);
  ASSERT_TRUE(music);
  ASSERT_TRUE(music->GetMusic());
  EXPECT_EQ(StateOf(*music), PlayState::playing);
  EXPECT_TRUE(music->GetMusic()->getLooping());
  EXPECT_EQ(music->GetState().GetPlayFilename(), L"/test_data/snowsnow.ogg");
  // Create has run one update: the gain is there at once.
  EXPECT_NEAR(music->GetMusic()->getVolume(), 40, 1e-3);

  struct Case {
    const char* label;
    bool master_on;
    bool bgm_on;
    float own_volume;
    float gain_percent;
  };
  // Master 50 and music 80 stay set for all the cases, so the first gives 0.5 * 0.8 * 50 = 20.
  // Each of the others sets just one factor to zero or off, which must silence the music by
  // itself.
  const Case cases[] = {
      {"all on, half the own volume", true, true, 50, 20},
      {"music switched off", true, false, 100, 0},
      {"master switched off", false, true, 100, 0},
      {"own volume 0", true, true, 0, 0},
  };
  // All cases share one music object, so each sets both switches and the own volume and inherits
  // nothing from the case before.
  for (const Case& c : cases) {
    SetSwitch(L"vn_sysMasterVolumeOn", c.master_on);
    SetSwitch(L"vn_sysBgmVolumeOn", c.bgm_on);
    music->ChangeState(NStateGetMethod::PUSH).GetComponent<CVolume>().val = c.own_volume;
    music->Update();
    EXPECT_NEAR(music->GetMusic()->getVolume(), c.gain_percent, 1e-3) << c.label;
  }

  // A paused music keeps its last gain; the play state reaches the player both ways.
  SetSwitch(L"vn_sysMasterVolumeOn", true);
  SetSwitch(L"vn_sysBgmVolumeOn", true);
  // The last case left the own volume at 0. Going back to 100 and updating brings the gain to 40
  // again, the value the pause must hold.
  music->ChangeState(NStateGetMethod::PUSH).GetComponent<CVolume>().val = 100;
  music->Update();
  music->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::paused);
  // No Update runs between the state change and this check, so the pause has to reach the player
  // through the state change itself.
  EXPECT_EQ(music->GetMusic()->getPlayState(), PlayState::paused);
  // Doubling the master volume during the pause would give 80. The gain must stay 40 after this
  // Update and move to 80 only at the Update after playing resumes.
  SetSetting(L"vn_sysMasterVolume", 100);
  music->Update();
  EXPECT_NEAR(music->GetMusic()->getVolume(), 40, 1e-3);
  music->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::playing);
  EXPECT_EQ(music->GetMusic()->getPlayState(), PlayState::playing);
  music->Update();
  EXPECT_NEAR(music->GetMusic()->getVolume(), 80, 1e-3);

  // One object plays one file.
  EXPECT_FALSE(music->loadBgmStreamFromFile(L"/test_data/snowsnow.ogg", false));

  // While editing the music is silent whatever the settings.
  CoreHelper::CoreVars().gameplaymode = false;
  // The settings left from above would give a gain of 80, so the 0 checked below can come only
  // from the editing mode. The play state still says playing.
  const std::shared_ptr<NMusic> editing = NMusic::Create(L"vn_sysBGM", L"/test_data/snowsnow.ogg", true, 100);
  ASSERT_TRUE(editing);
  EXPECT_EQ(StateOf(*editing), PlayState::playing);
  EXPECT_EQ(editing->GetMusic()->getVolume(), 0);
}

TEST_F(NMusicTest, LoopRegionsAndMissingFiles) {
  const std::shared_ptr<NMusic> music = NMusic::Create(L"vn_sysBGM", L"/test_data/snowsnow.ogg", false, 100);
  ASSERT_TRUE(music);
  music->SetLoopRegion(100, 300);
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // comma inside the braces.
  EXPECT_EQ(music->GetState()._loop_region, (CoreMath::Vector2<int>{100, 300}));
  EXPECT_EQ(music->GetMusic()->getPlayState(), PlayState::playing);
  music->SetLoopRegion(-1, -1);
  EXPECT_EQ(music->GetState()._loop_region, (CoreMath::Vector2<int>{-1, -1}));

  // A file that can't be found makes Create return a null pointer, so callers must test the result
  // before using it.
  EXPECT_FALSE(NMusic::Create(L"vn_sysBGM", L"/test_data/none.ogg", true, 100));
  // Without a player the update has nothing to steer.
  NMusic empty(L"empty");
  empty.Update();
  EXPECT_EQ(empty.GetRunState(), NRunState::running);
}

TEST_F(NMusicTest, ASinglePlayRemovesItselfUnlessATweenRuns) {
  // The check tone lasts 200 ms.
  CStreamLoadMgr::GetInstance().cache_stream_immediate(
      StreamLifetime::permanent,
      corvane_check::CheckAudio::Stream(L"BGM/tone.ogg", std::string(corvane_check::CheckAudio::Bytes("tone.ogg"))),
      L"BGM/tone.ogg", true);
  const std::shared_ptr<NMusic> music = NMusic::Create(L"vn_sysBGM", L"BGM/tone.ogg", false, 100);
  ASSERT_TRUE(music);
  // The deadline bounds the wait: if the tone never finishes, the loop ends after three seconds
  // and the assertion below fails, where an open loop would hang the test run.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // The player is polled directly and the object is not updated meanwhile, so it can't remove
  // itself before the fade is added.
  while (music->GetMusic()->getPlayState() != PlayState::finished && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(music->GetMusic()->getPlayState(), PlayState::finished);

  // A fade still running keeps it.
  TweenInfo fade(music.get(), TweenType::Volume, TweenMethod::Linear,
                 {TweenInfo::DurationType::total_time_ms, 10000, false}, {100}, {0}, false, false);
  // The fade takes 10000 ms, far longer than the single update that follows, so it is certain to
  // be still running when the object decides whether to end.
  ASSERT_TRUE(music->ChangeStateInPlace().GetComponent<CTweenCtrl>().PushTween(fade));
  music->DoUpdate();
  EXPECT_EQ(music->GetRunState(), NRunState::running);
  // With the fade gone, nothing but the finished player is left, and the very next update marks
  // the object as killed.
  music->ChangeStateInPlace().GetComponent<CTweenCtrl>().ClearTweenStack();
  music->DoUpdate();
  EXPECT_EQ(music->GetRunState(), NRunState::killed);
}

TEST_F(NMusicTest, SaveAndLoadRestoresTheMusic) {
  SetSetting(L"vn_sysMasterVolume", 100);
  SetSetting(L"vn_sysBgmVolume", 100);
  struct Case {
    const char* label;
    bool repeat;
    bool paused;
    PlayState restored;
  };
  // A paused music is expected back as stopped, not paused, in both the object's state and its
  // player. The other two cases differ in the repeat flag, which must survive the round trip
  // either way.
  const Case cases[] = {
      {"playing, repeated", true, false, PlayState::playing},
      {"playing once", false, false, PlayState::playing},
      {"paused: comes back stopped", true, true, PlayState::stopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::shared_ptr<NMusic> music = NMusic::Create(L"vn_sysBGM", L"/test_data/snowsnow.ogg", c.repeat, 60);
    ASSERT_TRUE(music);
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(music));
    music->SetLoopRegion(500, 1500);
    if (c.paused) music->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::paused);

    pugi::xml_document doc;
    ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
    // The music is the only object added, so taking the first obj child is enough. A missing node
    // yields an empty pugixml handle, which makes the checks below fail without a crash.
    const pugi::xml_node properties =
        doc.child("Entities").child("obj").child("children").child("obj").child("properties");
    EXPECT_STREQ(properties.attribute("playFilename").value(), "/test_data/snowsnow.ogg");
    EXPECT_EQ(properties.attribute("repeat").as_bool(), c.repeat);
    EXPECT_EQ(properties.child("_loop_region").attribute("x").as_int(), 500);
    EXPECT_EQ(properties.child("_loop_region").attribute("y").as_int(), 1500);

    // The old music must be out of the manager before loading, or the lookup by type could find it
    // and pass without anything being restored.
    CObjMgr::GetInstance().RemoveEntities();
    CObjMgr::GetInstance().RemoveDead();
    music.reset();
    CObjMgr::GetInstance().CreateFromData(doc);
    const auto loaded = std::dynamic_pointer_cast<NMusic>(CObjHelper::getObjWithNType(NType::sysBackgroundMusic));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetName(), L"vn_sysBGM");
    ASSERT_TRUE(loaded->GetMusic());
    EXPECT_EQ(StateOf(*loaded), c.restored);
    EXPECT_EQ(loaded->GetMusic()->getPlayState(), c.restored);
    EXPECT_EQ(loaded->GetMusic()->getLooping(), c.repeat);
    EXPECT_EQ(loaded->GetState()._loop_region, (CoreMath::Vector2<int>{500, 1500}));
    EXPECT_EQ(loaded->GetState().GetComponent<CVolume>().val, 60);
    // With both system volumes at 100 the gain equals the own volume, 60. It is checked only for
    // music that comes back playing.
    if (c.restored == PlayState::playing) {
      EXPECT_NEAR(loaded->GetMusic()->getVolume(), 60, 1e-3);
    }
    // Clears the loaded music so that the next case saves and finds only its own object.
    CObjMgr::GetInstance().RemoveEntities();
    CObjMgr::GetInstance().RemoveDead();
  }
}

TEST_F(NMusicTest, ASavedFileOutsideTheGameIsNotLoaded) {
  const std::shared_ptr<NMusic> music = NMusic::Create(L"vn_sysBGM", L"/test_data/snowsnow.ogg", true, 100);
  ASSERT_TRUE(music);
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(music));
  pugi::xml_document doc;
  ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
  // This handle points into doc, so the edits made through it below change what CreateFromData
  // reads. It stays valid because doc outlives it.
  pugi::xml_node properties = doc.child("Entities").child("obj").child("children").child("obj").child("properties");
  CObjMgr::GetInstance().RemoveEntities();
  CObjMgr::GetInstance().RemoveDead();

  // The paths cover three forms: climbing from a leading slash, climbing out through a subfolder,
  // and an absolute path with a drive letter.
  for (const char* path : {"/../../outside.ogg", "BGM/../../../outside.ogg", "C:/outside.ogg"}) {
    SCOPED_TRACE(path);
    properties.attribute("playFilename").set_value(path);
    // A new log in each pass ties the expected message to the path being tried.
    corvane_test::ConsoleLog log;
    CObjMgr::GetInstance().CreateFromData(doc);
    EXPECT_FALSE(CObjHelper::getObjWithNType(NType::sysBackgroundMusic));
    EXPECT_TRUE(log.Took("refused path outside its directory")) << path;
  }
  // Damaged or empty properties load nothing either.
  properties.remove_attribute("playFilename");
  CObjMgr::GetInstance().CreateFromData(doc);
  EXPECT_FALSE(CObjHelper::getObjWithNType(NType::sysBackgroundMusic));
  // An empty node handle must give a null result as well, so the loader can't assume that
  // properties exist.
  EXPECT_FALSE(NMusic::CreateFromData(pugi::xml_node()));
}

}  // namespace
