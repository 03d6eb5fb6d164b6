// Checks of the sound effect, voice and background voice objects: the play state of a bare sound, the rules
// that end a sound's life, the switches, levels and variables that set its gain, background voices under
// playing voices, the silent "none" file, save and load of looping sounds, and the voices' hold on reading
// (continueRead ends them, auto reading waits for them).
#include "80.Obj/Media/Sounds/NSounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "87.CmdHandlers/CmdHandlerScript.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/TestData/CheckAudio.h"

namespace {

using namespace qor;

// The leading slash makes the path count from the root. A bare name such as tone.ogg is looked up
// in the folder of the sound's class instead, so a background voice made from it is saved as
// /Voices/tone.ogg.
constexpr const wchar_t* kLongFile = L"/test_data/snowsnow.ogg";  // four seconds

// Built by the constructor alone, with no fixture, no file and no player. The stopped state is
// also what loadSoundFromFile demands before it loads anything.
TEST(NSounds, Basic) {
  NSound obj(L"obj", NType::sound_effect);
  const CPlayable& playable = obj.GetAbstractState().GetComponent<CPlayable>();
  ASSERT_EQ(playable.GetPlayState(), PlayState::stopped);
}

// The order matters: SwitchesAndLevelsPerClass casts its loop index to Kind, so it must match the
// order of the sounds built there.
enum class Kind { sfx, voice, bgvoice };

const char* KindName(Kind kind) {
  return kind == Kind::sfx ? "sound effect" : kind == Kind::voice ? "voice" : "background voice";
}

// Shared ground for the sound checks. A sound from Make is known only to the test; it has to go
// through Registered before the object manager can save it, find it by name or show it to other
// sounds.
class NSoundObjectsTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so without this line the set-up
    // would go on with a broken fixture.
    if (HasFatalFailure()) return;
    // Every check here plays through the device: without one they fail here, not on a sound that was never made.
    ASSERT_TRUE(CAudioMgr::Exists() && CAudioMgr::GetInstance().IsAudioReady()) << "run with ALSOFT_DRIVERS=null";
    // Outside play mode a single-play sound effect ends during Create's own update, so play mode
    // has to be on before any sound is made.
    CoreHelper::CoreVars().gameplaymode = true;
    SetLevels();
  }

  // The levels at the current line: master 50, sound effects 80, voices 60, music 30; every switch on.
  static void SetLevels() {
    // Levels multiply as percentages: a sound effect at own volume 100 gets 80 x 50 % = 40, a
    // voice 60 x 50 % = 30. The music level would give 15, so a background voice that used it by
    // mistake would show.
    Set(L"vn_sysMasterVolume", 50.0f);
    Set(L"vn_sysSfxVolume", 80.0f);
    Set(L"vn_sysVoiceVolume", 60.0f);
    Set(L"vn_sysBgmVolume", 30.0f);
    for (const wchar_t* name :
         {L"vn_sysMasterVolumeOn", L"vn_sysBgmVolumeOn", L"vn_sysSfxVolumeOn", L"vn_sysVoiceVolumeOn"})
      Set(name, true);
  }

  // The type of the argument becomes the type of the variable, and the sounds tell a boolean from
  // a number: pass true for a switch, 50.0f for a level and a tstring for text.
  template <class T>
  static void Set(const tstring& name, T value) {
    CoreHelper::SysVars().user_vars.getCurValToModify().el[name] = VNVar(value, VNVarRange::TEMP_LOCAL);
  }
  static void Unset(const tstring& name) { CoreHelper::SysVars().user_vars.getCurValToModify().el.erase(name); }

  // A sound of the kind at its own volume 100 (a sound effect after Create's update, the voices before their
  // first one), or null.
  static std::shared_ptr<NSound> Make(Kind kind, const tstring& name, const tstring& path, bool repeat = false) {
    // The repeat argument reaches sound effects only. The other two Create functions take none: a
    // voice plays once and a background voice loops.
    std::shared_ptr<NSound> sound;
    if (kind == Kind::sfx) return NSound::Create(name, path, repeat, 100);
    if (kind == Kind::voice) sound = NVoice::Create(name, path);
    if (kind == Kind::bgvoice) sound = NBGVoice::Create(name, path);
    // Voices leave Create with volume 0, so without this step each gain expected of them would
    // come out as 0. It changes only the object's state; the player takes the new gain at the next
    // Update.
    if (sound) sound->ChangeState(NStateGetMethod::PUSH).GetComponent<CVolume>().val = 100;
    return sound;
  }
  // Puts the sound under the object manager and hands it back. A null sound is reported and
  // returned as null, so callers still have to assert before they use it.
  static std::shared_ptr<NSound> Registered(std::shared_ptr<NSound> sound) {
    EXPECT_TRUE(sound);
    if (sound) {
      EXPECT_TRUE(CObjMgr::GetInstance().AddToEntities(sound));
    }
    return sound;
  }
  // The -1 for a sound without a player lies outside the range of gains, so a missing player can't
  // pass for a silent one, whose gain is 0.
  static float Gain(NSound& sound) { return sound.GetPlayer() != nullptr ? sound.GetPlayer()->getVolume() : -1; }
  // Reads the state kept by the object, not that of its player. The two are set apart: a test
  // changes the object's state and Update carries the change to the player.
  static PlayState StateOf(NSound& sound) { return sound.GetState().GetComponent<CPlayable>().GetPlayState(); }
  static bool Alive(NSound& sound) { return sound.GetRunState() == NRunState::running; }
  static Parser& CurParser() { return CParserMgr::GetInstance().CurParser(); }
  // A failed check of the condition was reported since the last call.
  bool Reported(const char* condition) {
    // Taking the messages also empties the list, so a call whose result is dropped serves to clear
    // old reports before the step under test. The space and line break after the condition make it
    // match as a whole, not as the start of a longer one.
    bool found = false;
    for (const std::string& message : _app.TakeMessages())
      found = found || message.find(std::string("FAILED CHECK: ") + condition + " \n") != std::string::npos;
    return found;
  }

  // The 200 ms check tone under the sound folders.
  static void CacheTone() {
    // Fills the stream cache under both folders, so that the bare name tone.ogg resolves for sound
    // effects and for voices alike. It has to run before the first Create that uses the name.
    for (const tstring path : {L"SFX/tone.ogg", L"Voices/tone.ogg"}) {
      CStreamLoadMgr::GetInstance().cache_stream_immediate(
          StreamLifetime::permanent,
          corvane_check::CheckAudio::Stream(path, std::string(corvane_check::CheckAudio::Bytes("tone.ogg"))), path,
          true);
    }
  }
  // Polls the player without updating the sound, so the object's life rules have not yet acted
  // when this returns. The limit of 3 s is far above the 200 ms tone. A failed ASSERT here leaves
  // only this helper, and the calling test goes on.
  static void WaitUntilFinished(NSound& sound) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (sound.GetPlayer()->getPlayState() != PlayState::finished && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(sound.GetPlayer()->getPlayState(), PlayState::finished);
  }
};

TEST_F(NSoundObjectsTest, CreationPicksFolderLoopingAndVolume) {
  // Without the cached tone the Create calls below would have no file to find under the short
  // name.
  CacheTone();
  const std::shared_ptr<NSound> sfx = NSound::Create(L"se", L"tone.ogg", false, 70);
  ASSERT_TRUE(sfx);
  EXPECT_EQ(sfx->GetNType(), NType::sound_effect);
  EXPECT_EQ(StateOf(*sfx), PlayState::playing);
  EXPECT_FALSE(sfx->GetPlayer()->getLooping());
  // Create has run one update: sfx 80 x master 50 x 70 %.
  EXPECT_NEAR(Gain(*sfx), 28, 1e-3);
  EXPECT_TRUE(NSound::Create(L"se", L"tone.ogg", true, 70)->GetPlayer()->getLooping());

  const std::shared_ptr<NVoice> voice = NVoice::Create(L"v", L"tone.ogg");
  ASSERT_TRUE(voice);
  EXPECT_EQ(voice->GetNType(), NType::sound_voice);
  EXPECT_FALSE(voice->GetPlayer()->getLooping());
  // Silent until the voice command sets its volume and updates it.
  EXPECT_EQ(Gain(*voice), 0);
  EXPECT_EQ(voice->GetState().GetComponent<CVolume>().val, 0);

  const std::shared_ptr<NBGVoice> bgvoice = NBGVoice::Create(L"bg", L"tone.ogg");
  ASSERT_TRUE(bgvoice);
  EXPECT_EQ(bgvoice->GetNType(), NType::sound_bgvoice);
  // Looping comes from the class here, as Create was given no such argument.
  EXPECT_TRUE(bgvoice->GetPlayer()->getLooping());

  // The sound effect folder is not the voices' one; a missing file gives nothing.
  EXPECT_FALSE(NVoice::Create(L"v", L"/SFX/missing.ogg"));
  EXPECT_FALSE(NSound::Create(L"se", L"missing.ogg", false, 100));
  // Only a stopped object loads.
  Reported("");
  // The sound has been playing since Create, and the same file loaded well then, so the refusal
  // comes from the play state and not from the path.
  EXPECT_FALSE(sfx->loadSoundFromFile(L"/SFX/tone.ogg", false, StreamLifetime::temporary));
  EXPECT_TRUE(Reported("playable.GetPlayState() == PlayState::stopped"));
}

// Single plays end where they should not be heard, while looping sounds live on at gain 0. Each
// case makes a fresh sound under normal reading, then sets the reading method and the parser state
// and looks at the result of one Update.
TEST_F(NSoundObjectsTest, LifeRulesAndGainPerClass) {
  struct Case {
    const char* label;
    Kind kind;
    // Used for sound effects only. In the voice rows it merely states what the class does by
    // itself, since Make does not pass it on.
    bool repeat;
    bool gameplay;
    bool skipping;
    // Decides what skipping does to a single play: with a busy parser the sound ends, with one
    // that waits for the reader it lives and keeps its gain.
    ParserState parser;
    bool alive;
    float gain;  // percent after the update; -1: not looked at
  };
  constexpr ParserState kBusy = ParserState::WAIT_TIME;
  // PARSE_FIN is the state in which the parser waits for the reader and from which continueRead
  // releases it.
  constexpr ParserState kReading = ParserState::PARSE_FIN;
  const Case cases[] = {
      {"single play in play mode", Kind::sfx, false, true, false, kBusy, true, 40},
      {"single play outside play mode", Kind::sfx, false, false, false, kBusy, false, -1},
      {"looping outside play mode is silent", Kind::sfx, true, false, false, kBusy, true, 0},
      {"single play skipped over", Kind::sfx, false, true, true, kBusy, false, -1},
      {"single play while skipping reads", Kind::sfx, false, true, true, kReading, true, 40},
      {"looping skipped over is silent", Kind::sfx, true, true, true, kBusy, true, 0},
      {"voice in play mode", Kind::voice, false, true, false, kBusy, true, 30},
      {"voice outside play mode", Kind::voice, false, false, false, kBusy, false, -1},
      {"voice skipped over", Kind::voice, false, true, true, kBusy, false, -1},
      {"voice while skipping reads", Kind::voice, false, true, true, kReading, true, 30},
      {"background voice in play mode", Kind::bgvoice, true, true, false, kBusy, true, 30},
      {"background voice outside play mode", Kind::bgvoice, true, false, false, kBusy, true, 0},
      {"background voice plays on while skipping", Kind::bgvoice, true, true, true, kBusy, true, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KindName(c.kind)) + ": " + c.label);
    CoreHelper::CoreVars().gameplaymode = c.gameplay;
    // Reading the history while editing forgets what play mode recorded after the editing line.
    SetLevels();
    // The method and parser state of the previous case are still in force here. After a row that
    // skipped with a busy parser, Create's own update would end the new sound effect before the
    // case had begun.
    CoreHelper::SetTextReadMethod(TextReadMethod::normal);
    // A sound effect takes its first update in Create: outside play mode a single play ends there.
    const std::shared_ptr<NSound> sound = Make(c.kind, L"s", kLongFile, c.repeat);
    ASSERT_TRUE(sound);
    // From here on the conditions of the case hold, so the Update below is the first one to see
    // them.
    CoreHelper::SetTextReadMethod(c.skipping ? TextReadMethod::read_skip : TextReadMethod::normal);
    CurParser().setParserState(c.parser);
    sound->Update();
    EXPECT_EQ(Alive(*sound), c.alive);
    // An ended sound has no gain worth checking, so those rows carry -1 and only their life is
    // compared.
    if (c.gain >= 0) {
      EXPECT_NEAR(Gain(*sound), c.gain, 1e-3);
    }
  }
  // The last case leaves skipping on, and the method is held outside the sounds, so it has to be
  // put back by hand.
  CoreHelper::SetTextReadMethod(TextReadMethod::normal);
}

// Changes one switch or one level at a time and updates one sound of each class, so each row shows
// which variables a class listens to.
TEST_F(NSoundObjectsTest, SwitchesAndLevelsPerClass) {
  struct Case {
    const char* label;
    const wchar_t* switch_off;  // nullptr: all on
    const wchar_t* level;       // set to 100 for this case; nullptr: none
    float sfx, voice, bgvoice;  // gains
  };
  // With the voice level at 100 both voice classes rise to 100 x 50 % = 50. Raising the music
  // level leaves the background voice at 30, though the music switch silences it.
  const Case cases[] = {
      {"all on", nullptr, nullptr, 40, 30, 30},
      {"master off", L"vn_sysMasterVolumeOn", nullptr, 0, 0, 0},
      {"sound effects off", L"vn_sysSfxVolumeOn", nullptr, 0, 30, 30},
      {"voices off", L"vn_sysVoiceVolumeOn", nullptr, 40, 0, 30},
      // Background voices follow the music switch but the voice level.
      {"music off", L"vn_sysBgmVolumeOn", nullptr, 40, 30, 0},
      {"voice level up", nullptr, L"vn_sysVoiceVolume", 40, 50, 50},
      {"music level up", nullptr, L"vn_sysBgmVolume", 40, 30, 30},
      {"sound effect level up", nullptr, L"vn_sysSfxVolume", 50, 30, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // All three are made while everything is on, so the later Update has to pick the change up in
    // a running sound. They are left unregistered on purpose of the numbers below: a registered
    // playing voice would silence the background voice and turn its 30 into 0.
    const std::shared_ptr<NSound> sounds[] = {Make(Kind::sfx, L"a", kLongFile, true),
                                              Make(Kind::voice, L"b", kLongFile), Make(Kind::bgvoice, L"c", kLongFile)};
    const float expected[] = {c.sfx, c.voice, c.bgvoice};
    if (c.switch_off != nullptr) Set(c.switch_off, false);
    float saved_level = 0;
    if (c.level != nullptr) {
      // The levels differ from each other, so the old value is kept for putting back. The at call
      // throws for an unknown name, so a level named in the table must be one that SetLevels
      // writes.
      saved_level = static_cast<float>(CoreHelper::SysVars().user_vars.getCurVal().el.at(c.level).GetNumber());
      Set(c.level, 100.0f);
    }
    // An update is needed before each reading, since a changed variable reaches the player's gain
    // only there.
    for (size_t i = 0; i < 3; ++i) {
      ASSERT_TRUE(sounds[i]);
      sounds[i]->Update();
      EXPECT_NEAR(Gain(*sounds[i]), expected[i], 1e-3) << KindName(static_cast<Kind>(i));
      EXPECT_TRUE(Alive(*sounds[i]));
    }
    // Undone in each round, otherwise one row's change would add up with the next: master off
    // would leave every later row at 0.
    if (c.switch_off != nullptr) Set(c.switch_off, true);
    if (c.level != nullptr) Set(c.level, saved_level);
  }
  // A paused sound keeps its gain.
  const std::shared_ptr<NSound> sfx = Make(Kind::sfx, L"a", kLongFile, true);
  sfx->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::paused);
  // At the new level a fresh calculation would give 100 x 50 % = 50. The expected 40 is the gain
  // from Create's update, which shows that a paused sound is not recalculated.
  Set(L"vn_sysSfxVolume", 100.0f);
  sfx->Update();
  EXPECT_EQ(sfx->GetPlayer()->getPlayState(), PlayState::paused);
  EXPECT_NEAR(Gain(*sfx), 40, 1e-3);
}

// A voice can name two variables: one that must be true for it to be heard and one that scales its
// gain. An empty name means that the variable plays no part.
TEST_F(NSoundObjectsTest, VoiceVariables) {
  Set(L"flag_on", true);
  Set(L"flag_off", false);
  // A number, not a boolean: although it is 1, a voice that names it as its switch stays silent.
  Set(L"flag_number", 1.0f);
  Set(L"half", 50.0f);
  Set(L"words", tstring(L"loud"));
  struct Case {
    const wchar_t* on_var;
    const wchar_t* volume_var;
    float gain;
  };
  // With the variable half at 50 the gain is 60 x 50 % x 50 % = 15. The two variables fail in
  // opposite ways: a switch that can't be used silences the voice, a level that can't be used
  // leaves it at its full 30.
  const Case cases[] = {
      {L"", L"", 30},
      {L"flag_on", L"", 30},
      {L"flag_off", L"", 0},
      // Only the boolean true lets it be heard; a missing variable silences it.
      {L"flag_number", L"", 0},
      {L"no_such_flag", L"", 0},
      {L"", L"half", 15},
      {L"flag_on", L"half", 15},
      // Anything but a number counts as 100 %.
      {L"", L"words", 30},
      {L"", L"no_such_level", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(tstring(c.on_var) + L" / " + c.volume_var));
    // Make returns the common base type, while the setters for the variables belong to the voice
    // classes, hence the cast.
    const std::shared_ptr<NVoice> voice = std::dynamic_pointer_cast<NVoice>(Make(Kind::voice, L"v", kLongFile));
    ASSERT_TRUE(voice);
    voice->SetVolumeOnVar(c.on_var);
    voice->SetVolumeVar(c.volume_var);
    voice->Update();
    EXPECT_NEAR(Gain(*voice), c.gain, 1e-3);
  }
  // A background voice reads its volume variable the same way.
  const std::shared_ptr<NBGVoice> bgvoice = std::dynamic_pointer_cast<NBGVoice>(Make(Kind::bgvoice, L"b", kLongFile));
  bgvoice->SetVolumeVar(L"half");
  bgvoice->Update();
  EXPECT_NEAR(Gain(*bgvoice), 15, 1e-3);
}

// A background voice looks for voices among the registered objects at its own Update, so both
// sounds go through Registered here. Only a playing voice counts, and its name has to begin with
// the prefix.
TEST_F(NSoundObjectsTest, BackgroundVoicesFallSilentUnderPlayingVoices) {
  struct Case {
    const char* label;
    // An empty prefix fits any voice name. Otherwise the match is at the start and by exact case:
    // hero_ fits hero_01 but neither old_hero_01 nor Hero_01.
    const wchar_t* prefix;
    const wchar_t* voice_name;  // nullptr: no voice
    bool voice_paused;
    float gain;
  };
  const Case cases[] = {
      {"no voice", L"", nullptr, false, 30},
      {"any voice silences without a prefix", L"", L"hero_01", false, 0},
      {"a paused voice does not", L"", L"hero_01", true, 30},
      {"a voice the prefix names", L"hero_", L"hero_01", false, 0},
      {"the prefix further on in the name", L"hero_", L"old_hero_01", false, 30},
      {"another speaker", L"hero_", L"villain_01", false, 30},
      {"the prefix is case-sensitive", L"hero_", L"Hero_01", false, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::shared_ptr<NBGVoice> bgvoice =
        std::dynamic_pointer_cast<NBGVoice>(Registered(Make(Kind::bgvoice, L"crowd", kLongFile)));
    ASSERT_TRUE(bgvoice);
    bgvoice->SetTabooVoicePrefix(c.prefix);
    std::shared_ptr<NSound> voice;
    if (c.voice_name != nullptr) {
      // This voice gets no Update, so its player is still at gain 0, yet it silences the
      // background voice: what counts is its play state, not how loud it is.
      voice = Registered(Make(Kind::voice, c.voice_name, kLongFile));
      ASSERT_TRUE(voice);
      if (c.voice_paused)
        voice->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::paused);
    }
    bgvoice->Update();
    EXPECT_NEAR(Gain(*bgvoice), c.gain, 1e-3);
    // Back to its volume once the voice is gone.
    if (voice) {
      // Destroy ends the voice and RemoveDead drops it from the manager. The local pointer still
      // holds the object, so the gain returns because the voice left the manager, not because it
      // was freed.
      voice->Destroy();
      CObjMgr::GetInstance().RemoveDead();
      bgvoice->Update();
      EXPECT_NEAR(Gain(*bgvoice), 30, 1e-3);
    }
    // Clears both sounds, or a voice left from one case would go on silencing the background voice
    // of the next.
    CObjMgr::GetInstance().RemoveEntities();
    CObjMgr::GetInstance().RemoveDead();
  }
}

// The end of the file alone does not end the object: a tween still in its stack holds it, in the
// finished state, until an Update finds the stack empty.
TEST_F(NSoundObjectsTest, ASinglePlayEndsAfterItsLastSoundUnlessATweenRuns) {
  CacheTone();
  for (const Kind kind : {Kind::sfx, Kind::voice}) {
    SCOPED_TRACE(KindName(kind));
    const std::shared_ptr<NSound> sound = Make(kind, L"s", L"tone.ogg");
    ASSERT_TRUE(sound);
    sound->Update();
    ASSERT_TRUE(Alive(*sound));
    WaitUntilFinished(*sound);
    // At 10 s the fade runs far longer than the rest of the round, so it is sure to be unfinished
    // at the next Update.
    TweenInfo fade(sound.get(), TweenType::Volume, TweenMethod::Linear,
                   {TweenInfo::DurationType::total_time_ms, 10000, false}, {100}, {0}, false, false);
    ASSERT_TRUE(sound->ChangeStateInPlace().GetComponent<CTweenCtrl>().PushTween(fade));
    sound->Update();
    EXPECT_TRUE(Alive(*sound));
    EXPECT_EQ(StateOf(*sound), PlayState::finished);
    // Takes away the one thing that held the sound. The player finished long ago, so the next
    // Update ends the object.
    sound->ChangeStateInPlace().GetComponent<CTweenCtrl>().ClearTweenStack();
    sound->Update();
    EXPECT_FALSE(Alive(*sound));
  }
}

// The name none gives a valid object with no player behind it, so code that uses a sound has to
// reckon with GetPlayer returning null.
TEST_F(NSoundObjectsTest, TheFileNoneIsASilentSoundWithoutPlayer) {
  const std::shared_ptr<NSound> sound = NSound::Create(L"quiet", L"none", true, 100);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->GetPlayer(), nullptr);
  EXPECT_EQ(StateOf(*sound), PlayState::stopped);
  ASSERT_TRUE(Registered(sound));
  // Create has already run one update on this sound. Dropping the reports so far makes sure that
  // the one found below comes from the Update that follows.
  Reported("");
  sound->Update();
  EXPECT_TRUE(Alive(*sound));
  // The missing player is reported as a failed check, but the update returns and the sound lives
  // on.
  EXPECT_TRUE(Reported("player"));
  EXPECT_EQ(sound->GetCurAmplitude(0), 0);
  ASSERT_TRUE(NVoice::Create(L"v", L"/Voices/none.ogg"));
  EXPECT_EQ(NVoice::Create(L"v", L"/Voices/none.ogg")->GetPlayer(), nullptr);

  // Saved without a file, and not restored.
  pugi::xml_document doc;
  ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
  // The outer obj holds the registered objects as its children. The quiet sound is the only one
  // registered, so the first child is the right one.
  const pugi::xml_node obj = doc.child("Entities").child("obj").child("children").child("obj");
  ASSERT_TRUE(obj.child("properties"));
  EXPECT_FALSE(obj.child("properties").first_attribute());
  // The old object has to go first, or the lookup by name after loading would find it instead of a
  // restored one.
  CObjMgr::GetInstance().RemoveEntities();
  CObjMgr::GetInstance().RemoveDead();
  CObjMgr::GetInstance().CreateFromData(doc);
  EXPECT_FALSE(CObjHelper::getObjWithName(L"quiet"));
}

// Registers looping and single-play sounds of all three classes, saves them, empties the manager
// and loads the data again. What is found by name afterwards can only come from the document.
TEST_F(NSoundObjectsTest, SaveAndLoadKeepLoopingSoundsOnly) {
  CacheTone();
  ASSERT_TRUE(Registered(Make(Kind::sfx, L"rain", kLongFile, true)));
  const std::shared_ptr<NSound> paused = Registered(Make(Kind::sfx, L"wind", kLongFile, true));
  ASSERT_TRUE(paused);
  paused->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::paused);
  ASSERT_TRUE(Registered(Make(Kind::sfx, L"knock", kLongFile, false)));
  ASSERT_TRUE(Registered(Make(Kind::voice, L"line_01", kLongFile)));
  const auto crowd = std::dynamic_pointer_cast<NBGVoice>(Registered(Make(Kind::bgvoice, L"crowd", L"tone.ogg")));
  ASSERT_TRUE(crowd);
  // No variable of this name is set: the save holds the name itself, not a value read from it.
  crowd->SetVolumeVar(L"crowd_level");
  crowd->SetTabooVoicePrefix(L"hero_");

  pugi::xml_document doc;
  ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
  // Looked up by name, so the check does not depend on the order in which the objects were saved.
  pugi::xml_node crowd_node;
  for (const pugi::xml_node obj : doc.child("Entities").child("obj").child("children").children("obj"))
    if (std::string(obj.attribute("name").value()) == "crowd") crowd_node = obj;
  const pugi::xml_node properties = crowd_node.child("properties");
  EXPECT_STREQ(properties.attribute("m_filepath_from_root").value(), "/Voices/tone.ogg");
  EXPECT_TRUE(properties.attribute("repeat").as_bool());
  EXPECT_STREQ(properties.attribute("volume-var").value(), "crowd_level");
  EXPECT_STREQ(properties.attribute("taboo-voice-prefix").value(), "hero_");

  CObjMgr::GetInstance().RemoveEntities();
  CObjMgr::GetInstance().RemoveDead();
  CObjMgr::GetInstance().CreateFromData(doc);

  const auto rain = std::dynamic_pointer_cast<NSound>(CObjHelper::getObjWithName(L"rain"));
  ASSERT_TRUE(rain);
  EXPECT_EQ(rain->GetNType(), NType::sound_effect);
  EXPECT_EQ(StateOf(*rain), PlayState::playing);
  ASSERT_TRUE(rain->GetPlayer());
  EXPECT_EQ(rain->GetPlayer()->getPlayState(), PlayState::playing);
  EXPECT_TRUE(rain->GetPlayer()->getLooping());
  EXPECT_EQ(rain->GetState().GetComponent<CVolume>().val, 100);
  const auto wind = std::dynamic_pointer_cast<NSound>(CObjHelper::getObjWithName(L"wind"));
  ASSERT_TRUE(wind);
  // The pause is not kept: a paused looping sound comes back stopped, with its player loaded but
  // not running.
  EXPECT_EQ(StateOf(*wind), PlayState::stopped);
  ASSERT_TRUE(wind->GetPlayer());
  EXPECT_EQ(wind->GetPlayer()->getPlayState(), PlayState::stopped);
  EXPECT_FALSE(CObjHelper::getObjWithName(L"knock"));
  EXPECT_FALSE(CObjHelper::getObjWithName(L"line_01"));
  const auto loaded_crowd = std::dynamic_pointer_cast<NBGVoice>(CObjHelper::getObjWithName(L"crowd"));
  ASSERT_TRUE(loaded_crowd);
  EXPECT_EQ(loaded_crowd->GetNType(), NType::sound_bgvoice);
  EXPECT_EQ(loaded_crowd->GetVolumeVar(), L"crowd_level");
  EXPECT_EQ(loaded_crowd->GetTabooVoicePrefix(), L"hero_");
  EXPECT_EQ(StateOf(*loaded_crowd), PlayState::playing);

  // A file outside the game, named by a save, is refused.
  CObjMgr::GetInstance().RemoveEntities();
  CObjMgr::GetInstance().RemoveDead();
  // The node is a handle into doc, so this edits the data that is loaded next. The first step up
  // cancels Voices and the other two climb above the root.
  crowd_node.child("properties").attribute("m_filepath_from_root").set_value("/Voices/../../../secret.ogg");
  corvane_test::ConsoleLog log;
  CObjMgr::GetInstance().CreateFromData(doc);
  EXPECT_FALSE(CObjHelper::getObjWithName(L"crowd"));
  // One refused object does not stop the load: the others from the same data are still made.
  EXPECT_TRUE(CObjHelper::getObjWithName(L"rain"));
  EXPECT_TRUE(log.Took("refused path outside its directory"));
}

TEST_F(NSoundObjectsTest, ContinueReadEndsVoicesByPlayType) {
  // The value 0 makes continueRead end a voice that is playing, the value 1 lets it play on into
  // the next line.
  for (const int play_type : {0, 1}) {
    SCOPED_TRACE(play_type);
    CoreHelper::SysVars().sysVoicePlayType.PushNewVal(static_cast<VoicePlayMethod>(play_type));
    const std::shared_ptr<NSound> voice = Registered(Make(Kind::voice, L"line", kLongFile));
    const std::shared_ptr<NSound> sfx = Registered(Make(Kind::sfx, L"steps", kLongFile));
    // A parser that is not waiting releases nothing and keeps the voice.
    CurParser().setParserState(ParserState::PARSE_CONT);
    ParseInfo info;
    info.tokens = {L"continueRead"};
    EXPECT_EQ(NCommands::Execute_continueRead(info), CommandResult::success);
    EXPECT_TRUE(Alive(*voice));
    // Now the parser waits for the reader, so the same command releases it to PARSE_CONT and
    // applies the play type to the voice.
    CurParser().setParserState(ParserState::PARSE_FIN);
    EXPECT_EQ(NCommands::Execute_continueRead(info), CommandResult::success);
    EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_CONT);
    EXPECT_EQ(Alive(*voice), play_type != 0);
    // The command ends voices only: a single-play sound effect goes on under both play types.
    EXPECT_TRUE(Alive(*sfx));
    CObjMgr::GetInstance().RemoveEntities();
    CObjMgr::GetInstance().RemoveDead();
  }
}

TEST_F(NSoundObjectsTest, AutoReadingWaitsWhileAVoiceExists) {
  // Auto reading as the player switches it on: the read tracker sets the method from the switch on every line.
  CoreHelper::SysVars().user_vars.getCurValToModify().el[L"vn_sysTextAutoOn"] = VNVar(true, VNVarRange::SYSTEM);
  CoreHelper::SetTextReadMethod(TextReadMethod::read_continue);
  const std::shared_ptr<NSound> voice = Registered(Make(Kind::voice, L"line", kLongFile));
  CurParser().setParserState(ParserState::PARSE_FIN);
  // Auto reading would release the waiting parser here. The registered voice prevents it, so the
  // state stays PARSE_FIN.
  CVNLayerMgr::GetInstance().ApplyTextreadMethod();
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_FIN);
  // A paused voice holds reading too.
  voice->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::paused);
  CVNLayerMgr::GetInstance().ApplyTextreadMethod();
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_FIN);
  // Holding depends on the voice being there at all, not on its play state, so only its removal
  // lets the next call move the parser on.
  voice->Destroy();
  CObjMgr::GetInstance().RemoveDead();
  CVNLayerMgr::GetInstance().ApplyTextreadMethod();
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_CONT);
  CoreHelper::SetTextReadMethod(TextReadMethod::normal);
}

}  // namespace
