// Checks of the media commands: the recorded bgm, sound effect, voice and background voice scenarios, a table
// of music command lines with the result and the music object they leave (replacement, silent start, repeat, a
// missing file, loop regions, the switches), the volume, pause and play commands on the music and on other
// objects, the sample game's music script; then the sound and voice command lines, the backlog's voice queue,
// voiceReplay, numbered voices, and a voiced line under auto and skip reading; the movie scenario and the movie
// command lines (movie, movieFinishType, movieChromakey, setMovie).
#include "87.CmdHandlers/CmdHandlerMedia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Media/Movie/NMovie.h"
#include "80.Obj/Media/Music/NMusic.h"
#include "80.Obj/Media/SoundChecker/NSoundChecker.h"
#include "80.Obj/Media/Sounds/NSounds.h"
#include "80.Obj/Media/SyncSound/NSyncSound.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/Command.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioData.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/SourceTree.h"
#include "Utilities/TestData/CheckAudio.h"
#include "Utilities/TestData/TestDataGroup.h"

namespace {

using namespace qor;

class CmdHandlerMediaTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    CoreHelper::CoreVars().gameplaymode = true;
  }

  // The handler's argument as the scenarios give it: an empty command word, the arguments, parse type 0.
  static ParseInfo Args(std::vector<tstring> tokens) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    return info;
  }
  static std::shared_ptr<NMusic> Music() {
    return std::dynamic_pointer_cast<NMusic>(CObjHelper::getObjWithNType(NType::sysBackgroundMusic));
  }
  // Runs one script line through the command table, as a line run at once.
  static CommandResult Run(const tstring& line) {
    ParseInfo info;
    info.line = line;
    info.tokens = ParseHandler::Line2QorTokens(line);
    info.parse_type = 1;
    return CommandHelper::ExecuteCommand(info);
  }
};

// An object with a tween controller and nothing to play.
struct sSilent : NState_Abstract {
  sSilent() { AddComponent<CTweenCtrl>(); }
};
class NSilent : public StateObj<sSilent> {
 public:
  explicit NSilent(const tstring& name) : StateObj<sSilent>(NType::empty, name) {}
};

TEST_F(CmdHandlerMediaTest, Execute_bgm) {
  ASSERT_EQ(NCommands::Execute_bgm(Args({L"", L"/test_data/snowsnow.ogg", CommandHelper::GetCmdOption(L"repeat")})),
            CommandResult::success);
  const std::shared_ptr<NObj> obj = CObjHelper::getObjWithNType(NType::sysBackgroundMusic);
  ASSERT_TRUE(obj);
  SoundPlayer* player = obj->ChangeAbstractStateInPlace().GetComponent<CSoundPlayer>().GetPlayer();
  ASSERT_TRUE(player);
  ASSERT_TRUE(player->getLooping());
}

TEST_F(CmdHandlerMediaTest, Execute_bgm_with_auto_continue) {
  ASSERT_EQ(NCommands::Execute_bgm(Args({L"", L"/test_data/snowsnow.ogg", CommandHelper::GetCmdOption(L"repeat")})),
            CommandResult::success);
  ASSERT_TRUE(CObjHelper::getObjWithNType(NType::sysBackgroundMusic));
  CoreHelper::SysVars().bgmAutoContinue.PushNewVal(true);
  ASSERT_EQ(NCommands::Execute_bgm(Args({L"", L"/test_data/snowsnow.ogg", CommandHelper::GetCmdOption(L"repeat")})),
            CommandResult::success_unhandled_as_repeating);
}

TEST_F(CmdHandlerMediaTest, MusicCommandLines) {
  struct Case {
    const wchar_t* line;
    CommandResult result;
    bool new_music;  // the line left another music object than before
    float volume;    // the music's own volume afterwards (-1: no music)
    bool looping;
  };
  const Case cases[] = {
      {L"bgm /test_data/snowsnow.ogg repeat", CommandResult::success, true, 100, true},
      // The same file again restarts the music as a new object while bgmAutoContinue is off.
      {L"bgm /test_data/snowsnow.ogg", CommandResult::success, true, 100, false},
      {L"bgm0 /test_data/snowsnow.ogg repeat", CommandResult::success, true, 0, true},
      // A third token that is not the option plays once.
      {L"bgm /test_data/snowsnow.ogg once", CommandResult::success, true, 100, false},
      // A missing file leaves the music as it is.
      {L"bgm /test_data/none.ogg repeat", CommandResult::failure_error_handled, false, 100, false},
      {L"bgmAutoContinue True", CommandResult::failure_invalid_tokens, false, 100, false},
      {L"bgmAutoContinue true", CommandResult::success, false, 100, false},
      {L"bgm /test_data/snowsnow.ogg repeat", CommandResult::success_unhandled_as_repeating, false, 100, false},
      {L"loopRegion 1.5 x", CommandResult::failure_invalid_tokens, false, 100, false},
      {L"loopRegion 100.9 300", CommandResult::success, false, 100, false},
      {L"logAmplitude maybe", CommandResult::failure_invalid_tokens, false, 100, false},
      {L"logAmplitude true", CommandResult::success, false, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    const std::shared_ptr<NMusic> before = Music();
    ParseInfo info;
    info.line = c.line;
    info.tokens = ParseHandler::Line2QorTokens(c.line);
    info.parse_type = 1;
    EXPECT_EQ(CommandHelper::ExecuteCommand(info), c.result);
    const std::shared_ptr<NMusic> after = Music();
    ASSERT_TRUE(after);
    EXPECT_EQ(after != before, c.new_music);
    EXPECT_EQ(after->GetState().GetComponent<CVolume>().val, c.volume);
    if (c.new_music) {
      EXPECT_EQ(after->GetMusic()->getLooping(), c.looping);
    }
    // One background music at a time.
    EXPECT_EQ(CObjHelper::getObjsWithNType(NType::sysBackgroundMusic).size(), 1u);
  }
  EXPECT_EQ(Music()->GetState()._loop_region, (CoreMath::Vector2<int>{100, 300}));
  EXPECT_TRUE(CoreHelper::SysVars().bgmAutoContinue.getCurVal());
  EXPECT_TRUE(CoreHelper::SysVars().logAmplitude.getCurVal());

  // Another file replaces the music even while bgmAutoContinue is on.
  CStreamLoadMgr::GetInstance().cache_stream_immediate(
      StreamLifetime::permanent,
      corvane_check::CheckAudio::Stream(L"BGM/tone.ogg", std::string(corvane_check::CheckAudio::Bytes("tone.ogg"))),
      L"BGM/tone.ogg", true);
  const std::shared_ptr<NMusic> before = Music();
  EXPECT_EQ(NCommands::Execute_bgm(Args({L"bgm", L"tone.ogg"})), CommandResult::success);
  ASSERT_TRUE(Music());
  EXPECT_NE(Music(), before);
  EXPECT_EQ(Music()->GetState().GetPlayFilename(), L"/BGM/tone.ogg");
}

TEST_F(CmdHandlerMediaTest, VolumePauseAndPlayLines) {
  VNVarTable& vars = CoreHelper::SysVars().user_vars.getCurValToModify().el;
  vars[L"vn_sysMasterVolume"] = VNVar(50.0f, VNVarRange::TEMP_LOCAL);
  vars[L"vn_sysBgmVolume"] = VNVar(80.0f, VNVarRange::TEMP_LOCAL);
  ASSERT_EQ(Run(L"bgm /test_data/snowsnow.ogg repeat"), CommandResult::success);
  const std::shared_ptr<NMusic> music = Music();
  ASSERT_TRUE(music);
  auto silent = std::make_shared<NSilent>(L"silent");
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(silent));

  struct Case {
    const wchar_t* line;
    CommandResult result;
    float volume;      // the music's own volume right after the line
    bool tweening;     // a volume tween still runs on the music
    PlayState player;  // the music player's state
  };
  const Case cases[] = {
      {L"volume vn_sysBGM 50%", CommandResult::success, 50, false, PlayState::playing},
      {L"volume vn_sysBGM 50", CommandResult::failure_invalid_tokens, 50, false, PlayState::playing},
      {L"volume vn_sysBGM", CommandResult::failure_unmatched_line, 50, false, PlayState::playing},
      {L"volume2 vn_sysBGM 10%", CommandResult::success, 60, false, PlayState::playing},
      {L"volume2 vn_sysBGM -20% 0 a3", CommandResult::success, 40, false, PlayState::playing},
      // A target that names nothing is no error.
      {L"volume nobody 10%", CommandResult::success, 40, false, PlayState::playing},
      {L"pause vn_sysBGM", CommandResult::success, 40, false, PlayState::paused},
      {L"pause vn_sysBGM", CommandResult::success, 40, false, PlayState::paused},
      {L"play vn_sysBGM", CommandResult::success, 40, false, PlayState::playing},
      // Playing on: the music is not restarted.
      {L"play vn_sysBGM", CommandResult::success, 40, false, PlayState::playing},
      // Nothing to pause on an object without a play state.
      {L"pause silent", CommandResult::success, 40, false, PlayState::playing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    EXPECT_EQ(Run(c.line), c.result);
    ASSERT_EQ(Music(), music);
    EXPECT_NEAR(music->GetState().GetComponent<CVolume>().val, c.volume, 1e-3);
    EXPECT_EQ(music->GetState().GetComponent<CTweenCtrl>().IsTweening(), c.tweening);
    EXPECT_EQ(music->GetMusic()->getPlayState(), c.player);
  }
  // The gain follows the music's own volume: master 50 x music 80 x 40 %.
  music->Update();
  EXPECT_NEAR(music->GetMusic()->getVolume(), 16, 1e-3);

  // A fade with a duration runs on (its first step is taken at once, in whole percent).
  EXPECT_EQ(Run(L"volume vn_sysBGM 0% 60000"), CommandResult::success);
  const float fading = music->GetState().GetComponent<CVolume>().val;
  EXPECT_GE(fading, 39);
  EXPECT_LE(fading, 40);
  EXPECT_TRUE(music->GetState().GetComponent<CTweenCtrl>().IsTweening());
  music->ChangeState(NStateGetMethod::PUSH).GetComponent<CTweenCtrl>().ClearTweenStack();
  music->Update();
  EXPECT_NEAR(music->GetMusic()->getVolume(), 0.4f * fading, 1e-3);

  // Written as a waiting line, the fade holds its parser.
  music->ChangeState(NStateGetMethod::PUSH).GetComponent<CTweenCtrl>().ClearTweenStack();
  CParserMgr::GetInstance().CurParser().setParserState(ParserState::TRY_WAIT_CMDFIN);
  EXPECT_EQ(Run(L"volume vn_sysBGM 0% 60000"), CommandResult::success);
  ASSERT_EQ(music->GetState().GetComponent<CTweenCtrl>().GetTweens().size(), 1u);
  EXPECT_TRUE(music->GetState().GetComponent<CTweenCtrl>().GetTweens()[0].isSyncCmd);
  CParserMgr::GetInstance().CurParser().setParserState(ParserState::PARSE_CONT);

  // Sound effects answer the same commands; several targets are separated by commas.
  const std::shared_ptr<NSound> rain = NSound::Create(L"rain", L"/test_data/snowsnow.ogg", true, 100);
  ASSERT_TRUE(rain);
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(rain));
  EXPECT_EQ(Run(L"pause rain, vn_sysBGM"), CommandResult::success);
  EXPECT_EQ(rain->GetPlayer()->getPlayState(), PlayState::paused);
  EXPECT_EQ(music->GetMusic()->getPlayState(), PlayState::paused);
  EXPECT_EQ(Run(L"play rain"), CommandResult::success);
  EXPECT_EQ(rain->GetPlayer()->getPlayState(), PlayState::playing);
  EXPECT_EQ(music->GetMusic()->getPlayState(), PlayState::paused);
  EXPECT_EQ(Run(L"volume rain 25%"), CommandResult::success);
  EXPECT_EQ(rain->GetState().GetComponent<CVolume>().val, 25);
  EXPECT_EQ(silent->GetRunState(), NRunState::running);
}

// The sample game sits at the top of the source tree, beside tests/.
std::string ReadSampleFile(const char* relative) {
  const std::filesystem::path path = corvane_check::SourceTreePath("sample/Data") / relative;
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(CmdHandlerMediaTest, TheSampleMusicLoopsAndFadesIn) {
  const std::string theme = ReadSampleFile("BGM/theme.ogg");
  ASSERT_FALSE(theme.empty());
  CStreamLoadMgr::GetInstance().cache_stream_immediate(
      StreamLifetime::permanent, corvane_check::CheckAudio::Stream(L"/BGM/theme.ogg", theme), L"/BGM/theme.ogg", true);
  std::istringstream script(ReadSampleFile("Scripts/music.txt"));
  for (std::string line; std::getline(script, line);) {
    if (line.empty() || line.starts_with("//") || line == "script_fin") continue;
    EXPECT_EQ(Run(NHelper::s2ws(line)), CommandResult::success) << line;
  }
  const std::shared_ptr<NMusic> music = Music();
  ASSERT_TRUE(music);
  EXPECT_EQ(music->GetState().GetPlayFilename(), L"/BGM/theme.ogg");
  EXPECT_TRUE(music->GetMusic()->getLooping());
  EXPECT_EQ(music->GetMusic()->getPlayState(), PlayState::playing);
  // Silent at first, fading in.
  EXPECT_LT(music->GetState().GetComponent<CVolume>().val, 100);
  EXPECT_TRUE(music->GetState().GetComponent<CTweenCtrl>().IsTweening());
}

TEST_F(CmdHandlerMediaTest, LoopRegionWithoutMusic) {
  corvane_test::ConsoleLog log;
  EXPECT_EQ(NCommands::Execute_loopRegion(Args({L"loopRegion", L"1000", L"5000"})),
            CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("[Execute_loopRegion] no bgm currently playing"));
}

// ---- sound effects, voices, background voices ----

template <class T>
std::shared_ptr<T> Found(const tstring& name, NType type) {
  const ObjSearchResult result = CObjHelper::searchObjWithName(name, {type}, true);
  return result.is_valid_search ? std::dynamic_pointer_cast<T>(result.foundEntity) : nullptr;
}

tstring FileOf(NSound& sound) {
  return sound.GetPlayer() != nullptr && sound.GetPlayer()->getAudioData() != nullptr
             ? sound.GetPlayer()->getAudioData()->getFilepath()
             : tstring();
}

// The 200 ms check tone under the given project paths.
void CacheTone(std::initializer_list<const wchar_t*> paths) {
  for (const wchar_t* path : paths)
    CStreamLoadMgr::GetInstance().cache_stream_immediate(
        StreamLifetime::permanent,
        corvane_check::CheckAudio::Stream(path, std::string(corvane_check::CheckAudio::Bytes("tone.ogg"))), path, true);
}

void RemoveDead() { CObjMgr::GetInstance().RemoveDead(); }

TEST_F(CmdHandlerMediaTest, Execute_soundEffect) {
  ASSERT_EQ(NCommands::Execute_soundEffect(
                Args({L"", L"obj", L"/test_data/snowsnow.ogg", CommandHelper::GetCmdOption(L"repeat")})),
            CommandResult::success);
  const ObjSearchResult result = CObjHelper::searchObjWithName(L"obj", {NType::sound_effect}, true);
  ASSERT_TRUE(result.is_valid_search && result.foundEntity);
  SoundPlayer* player = result.foundEntity->ChangeAbstractStateInPlace().GetComponent<CSoundPlayer>().GetPlayer();
  ASSERT_TRUE(player);
  ASSERT_TRUE(player->getLooping());
}

TEST_F(CmdHandlerMediaTest, Execute_voice) {
  ASSERT_EQ(NCommands::Execute_voice(Args({L"", L"obj", L"/test_data/snowsnow.ogg"})), CommandResult::success);
  const ObjSearchResult result = CObjHelper::searchObjWithName(L"obj", {NType::sound_voice}, true);
  ASSERT_TRUE(result.is_valid_search && result.foundEntity);
}

TEST_F(CmdHandlerMediaTest, Execute_bgvoice) {
  ASSERT_EQ(NCommands::Execute_bgvoice(Args({L"", L"obj", L"/test_data/snowsnow.ogg"})), CommandResult::success);
  const ObjSearchResult result = CObjHelper::searchObjWithName(L"obj", {NType::sound_bgvoice}, true);
  ASSERT_TRUE(result.is_valid_search && result.foundEntity);
}

TEST_F(CmdHandlerMediaTest, Execute_movie) {
  ASSERT_EQ(NCommands::Execute_movie(Args({L"", L"obj", L"/test_data/walk.mpg", L"0", L"0", L"89"})),
            CommandResult::success);
  const ObjSearchResult result = CObjHelper::searchObjWithName(L"obj", {NType::movie}, true);
  ASSERT_TRUE(result.is_valid_search && result.foundEntity);
}

TEST_F(CmdHandlerMediaTest, SoundCommandLines) {
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(std::make_shared<NSilent>(L"silent")));
  CacheTone({L"SFX/tone.ogg"});
  struct Case {
    const wchar_t* line;
    CommandResult result;
    const wchar_t* name;  // the object the line leaves (nullptr: none looked at)
    NType type;
    float volume;  // its own volume
    bool looping;
    const wchar_t* file;  // its file
  };
  const Case cases[] = {
      {L"soundEffect se /test_data/snowsnow.ogg repeat", CommandResult::success, L"se", NType::sound_effect, 100, true,
       L"/test_data/snowsnow.ogg"},
      {L"soundEffect0 se tone.ogg", CommandResult::success, L"se", NType::sound_effect, 0, false, L"/SFX/tone.ogg"},
      // The option is only read as the fourth token.
      {L"soundEffect se tone.ogg once", CommandResult::success, L"se", NType::sound_effect, 100, false,
       L"/SFX/tone.ogg"},
      // A missing file or a name of another type leaves everything as it was.
      {L"soundEffect se missing.ogg repeat", CommandResult::failure_error_handled, L"se", NType::sound_effect, 100,
       false, L"/SFX/tone.ogg"},
      {L"soundEffect silent tone.ogg", CommandResult::failure_error_handled, nullptr, NType::sound_effect, 0, false,
       nullptr},
      {L"bgvoice crowd /test_data/snowsnow.ogg", CommandResult::success, L"crowd", NType::sound_bgvoice, 100, true,
       L"/test_data/snowsnow.ogg"},
      {L"bgvoice0 crowd /test_data/snowsnow.ogg", CommandResult::success, L"crowd", NType::sound_bgvoice, 0, true,
       L"/test_data/snowsnow.ogg"},
      {L"syncSound echo /test_data/snowsnow.ogg se", CommandResult::success, L"echo", NType::sound_sync, 100, true,
       L"/test_data/snowsnow.ogg"},
      {L"syncSound0 echo /test_data/snowsnow.ogg crowd", CommandResult::success, L"echo", NType::sound_sync, 0, true,
       L"/test_data/snowsnow.ogg"},
      // Only music and sounds are followed; the old synchronised sound stays.
      {L"syncSound echo /test_data/snowsnow.ogg silent", CommandResult::failure_error_handled, L"echo",
       NType::sound_sync, 0, true, L"/test_data/snowsnow.ogg"},
      {L"syncSound echo /test_data/snowsnow.ogg nobody", CommandResult::failure_error_handled, L"echo",
       NType::sound_sync, 0, true, L"/test_data/snowsnow.ogg"},
      {L"syncSound echo /test_data/missing.ogg se", CommandResult::failure_error_handled, L"echo", NType::sound_sync, 0,
       true, L"/test_data/snowsnow.ogg"},
      {L"setAutoVoice hero hero_{:03}.ogg x", CommandResult::failure_invalid_tokens, nullptr, NType::sound_voice, 0,
       false, nullptr},
      {L"soundChecker cue se soon var a = 1", CommandResult::failure_invalid_tokens, nullptr, NType::sound_checker, 0,
       false, nullptr},
      {L"soundChecker cue silent 100 var a = 1", CommandResult::failure_error_handled, nullptr, NType::sound_checker, 0,
       false, nullptr},
      // A point the 200 ms tone never reaches: the checker must not fire (and go) on its first update, however
      // slowly the lines before it ran while the tone played.
      {L"soundChecker cue se 60000 var a = 1", CommandResult::success, nullptr, NType::sound_checker, 0, false,
       nullptr},
      {L"voiceReplay", CommandResult::failure_no_error, nullptr, NType::sound_voice, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    EXPECT_EQ(Run(c.line), c.result);
    if (c.name == nullptr) continue;
    const std::shared_ptr<NObj> obj = Found<NObj>(c.name, c.type);
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->GetAbstractState().GetComponent<CVolume>().val, c.volume);
    SoundPlayer* player = obj->ChangeAbstractStateInPlace().GetComponent<CSoundPlayer>().GetPlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->getLooping(), c.looping);
    EXPECT_EQ(player->getAudioData()->getFilepath(), c.file);
  }
  const std::shared_ptr<NSoundChecker> cue = Found<NSoundChecker>(L"cue", NType::sound_checker);
  ASSERT_TRUE(cue);
  EXPECT_EQ(cue->GetTargetName(), L"se");
  EXPECT_EQ(cue->GetTriggerMs(), 60000);
  EXPECT_EQ(cue->GetCommand(), L"var a = 1");
  EXPECT_EQ(Found<NSyncSound>(L"echo", NType::sound_sync)->GetTargetName(), L"crowd");
  // Replacing keeps one object per name.
  EXPECT_EQ(CObjHelper::getObjsWithNType(NType::sound_effect).size(), 1u);
  EXPECT_EQ(CObjHelper::getObjsWithNType(NType::sound_sync).size(), 1u);

  corvane_test::ConsoleLog log;
  EXPECT_EQ(Run(L"syncSound echo /test_data/snowsnow.ogg nobody"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("could not find proper target: nobody"));
}

// A media command's name and file arguments lose one level of quotes more than their string value has: the name
// the command gives its object is the one its search for the object to replace reads (the search unquotes the
// name once more), so the same line run twice still leaves one object.
TEST_F(CmdHandlerMediaTest, DoublyQuotedNamesAndFilesLoseBothLevels) {
  CacheTone({L"SFX/tone.ogg"});
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(Run(LR"(soundEffect "\"se\"" "\"tone.ogg\"")"), CommandResult::success);
    ASSERT_EQ(Run(LR"(soundChecker "\"cue\"" "\"se\"" 60000 var a = 1)"), CommandResult::success);
    const auto effects = CObjHelper::getObjsWithNType(NType::sound_effect);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects.front()->GetName(), L"se");
    EXPECT_EQ(
        effects.front()->GetAbstractState().GetComponent<CSoundPlayer>().GetPlayer()->getAudioData()->getFilepath(),
        L"/SFX/tone.ogg");
    const auto checkers = CObjHelper::getObjsWithNType(NType::sound_checker);
    ASSERT_EQ(checkers.size(), 1u);
    EXPECT_EQ(checkers.front()->GetName(), L"cue");
    EXPECT_EQ(std::dynamic_pointer_cast<NSoundChecker>(checkers.front())->GetTargetName(), L"se");
  }
}

// A file argument's brackets are replaced when the line is read and once more when its token is read, and no more:
// a value that still holds "{{...}}" then names that file, it is not expanded a third time on the way to the loader.
TEST_F(CmdHandlerMediaTest, AFileArgumentIsNotExpandedAThirdTime) {
  CacheTone({L"SFX/tone.ogg", L"Voices/tone.ogg", L"BGM/tone.ogg"});
  // Whole script lines, as the parser reads them.
  const auto line = [](const tstring& text) { return ParseHandler::ParseScriptLine(text, 1, CommandResult::success); };
  // Three names, each holding brackets around the next: {{v}} -> {{w}} -> {{x}} -> tone.ogg.
  ASSERT_EQ(line(LR"(var x = "tone.ogg")"), CommandResult::success);
  ASSERT_EQ(line(LR"(var w = "{" + "{x}" + "}")"), CommandResult::success);
  ASSERT_EQ(line(LR"(var v = "{" + "{w}" + "}")"), CommandResult::success);
  ASSERT_EQ(NHelper::RemoveQuotes(CVarParserMgr::GetInstance().getVariableValue(L"v", false)->literal), L"{{w}}");
  const auto files = [](NType type) {
    std::vector<tstring> out;
    for (const auto& obj : CObjHelper::getObjsWithNType(type))
      out.push_back(obj->GetAbstractState().GetComponent<CSoundPlayer>().GetPlayer()->getAudioData()->getFilepath());
    return out;
  };
  corvane_test::ConsoleLog log;
  for (const wchar_t* media : {L"soundEffect se {{v}}", L"voice vo {{v}}", L"bgvoice bv {{v}}", L"bgm {{v}}"}) {
    SCOPED_TRACE(media);
    line(media);
  }
  EXPECT_TRUE(files(NType::sound_effect).empty());
  EXPECT_TRUE(files(NType::sound_voice).empty());
  EXPECT_TRUE(files(NType::sound_bgvoice).empty());
  EXPECT_FALSE(Music());
  // Two replacements still reach the file.
  for (const wchar_t* media : {L"soundEffect se {{w}}", L"voice vo {{w}}", L"bgvoice bv {{w}}", L"bgm {{w}}"}) {
    SCOPED_TRACE(media);
    EXPECT_EQ(line(media), CommandResult::success);
  }
  EXPECT_EQ(files(NType::sound_effect), std::vector<tstring>{L"/SFX/tone.ogg"});
  EXPECT_EQ(files(NType::sound_voice), std::vector<tstring>{L"/Voices/tone.ogg"});
  EXPECT_EQ(files(NType::sound_bgvoice), std::vector<tstring>{L"/Voices/tone.ogg"});
  EXPECT_TRUE(Music());
}

TEST_F(CmdHandlerMediaTest, VoiceAndBackgroundVoiceArguments) {
  struct Case {
    const wchar_t* line;
    const wchar_t* volume_var;
    const wchar_t* second;  // the voice's on variable, the background voice's taboo prefix
  };
  const Case cases[] = {
      {L"voice v /test_data/snowsnow.ogg", L"", L""},
      {L"voice v /test_data/snowsnow.ogg level", L"level", L""},
      {L"voice v /test_data/snowsnow.ogg level voices_on", L"level", L"voices_on"},
      {L"bgvoice b /test_data/snowsnow.ogg level", L"level", L""},
      // "none" leaves the volume variable empty and still reads the prefix.
      {L"bgvoice b /test_data/snowsnow.ogg none hero_", L"", L"hero_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    ASSERT_EQ(Run(c.line), CommandResult::success);
    if (const auto voice = Found<NVoice>(L"v", NType::sound_voice); voice && tstring(c.line).starts_with(L"voice")) {
      EXPECT_EQ(voice->GetVolumeVar(), c.volume_var);
      EXPECT_EQ(voice->GetVolumeOnVar(), c.second);
    } else {
      const auto bgvoice = Found<NBGVoice>(L"b", NType::sound_bgvoice);
      ASSERT_TRUE(bgvoice);
      EXPECT_EQ(bgvoice->GetVolumeVar(), c.volume_var);
      EXPECT_EQ(bgvoice->GetTabooVoicePrefix(), c.second);
    }
  }
  // Voices play while a game is played only; nothing is made then.
  CoreHelper::CoreVars().gameplaymode = false;
  EXPECT_EQ(Run(L"voice w /test_data/snowsnow.ogg"), CommandResult::failure_play_mode_only);
  EXPECT_EQ(Run(L"bgvoice c /test_data/snowsnow.ogg"), CommandResult::failure_play_mode_only);
  CoreHelper::CoreVars().gameplaymode = true;
  EXPECT_FALSE(CObjHelper::getObjWithName(L"w"));
  EXPECT_FALSE(CObjHelper::getObjWithName(L"c"));
}

TEST_F(CmdHandlerMediaTest, VoicesGoToTheBacklogAndReplay) {
  CoreHelper::Entities().pBacklog = std::make_shared<NBacklog>();
  const NBacklog& backlog = *CoreHelper::Entities().pBacklog;
  const SysVars::LastVoice& last = CoreHelper::SysVars().lastVoice;
  ASSERT_EQ(Run(L"voice hero_1 /test_data/snowsnow.ogg level on"), CommandResult::success);
  ASSERT_EQ(Run(L"voice hero_2 /test_data/snowsnow.ogg"), CommandResult::success);
  // Two voices at once.
  EXPECT_EQ(CObjHelper::getObjsWithNType(NType::sound_voice).size(), 2u);
  EXPECT_EQ(backlog.GetPendingVoices(), (std::deque<tstring>{L"/test_data/snowsnow.ogg", L"/test_data/snowsnow.ogg"}));
  EXPECT_EQ(last, (SysVars::LastVoice{L"/test_data/snowsnow.ogg", L"", L""}));

  // A "*" stops every other voice; the backlog and the record get the file without it.
  ASSERT_EQ(Run(L"voice hero_3 */test_data/snowsnow.ogg level on"), CommandResult::success);
  RemoveDead();
  ASSERT_EQ(CObjHelper::getObjsWithNType(NType::sound_voice).size(), 1u);
  EXPECT_EQ(CObjHelper::getObjsWithNType(NType::sound_voice)[0]->GetName(), L"hero_3");
  EXPECT_EQ(backlog.GetPendingVoices().back(), L"/test_data/snowsnow.ogg");
  EXPECT_EQ(last, (SysVars::LastVoice{L"/test_data/snowsnow.ogg", L"level", L"on"}));

  // noBacklogAddition as the last token: played, not queued, the record kept.
  CacheTone({L"Voices/tone.ogg"});
  ASSERT_EQ(Run(L"voice aside tone.ogg noBacklogAddition"), CommandResult::success);
  ASSERT_TRUE(Found<NVoice>(L"aside", NType::sound_voice));
  EXPECT_EQ(Found<NVoice>(L"aside", NType::sound_voice)->GetVolumeVar(), L"");
  EXPECT_EQ(backlog.GetPendingVoices().size(), 3u);
  EXPECT_EQ(last.volumeVar, L"level");
  // Anywhere else it is a variable name.
  ASSERT_EQ(Run(L"voice aside tone.ogg noBacklogAddition on"), CommandResult::success);
  EXPECT_EQ(Found<NVoice>(L"aside", NType::sound_voice)->GetVolumeVar(), L"noBacklogAddition");
  EXPECT_EQ(backlog.GetPendingVoices().size(), 4u);
  EXPECT_EQ(last, (SysVars::LastVoice{L"tone.ogg", L"noBacklogAddition", L"on"}));

  // voiceReplay plays the last backlog voice on its own object, with its variables, adding nothing.
  ASSERT_EQ(Run(L"voiceReplay"), CommandResult::success);
  const auto replay = Found<NVoice>(L"vn_replay_voice", NType::sound_voice);
  ASSERT_TRUE(replay);
  EXPECT_EQ(FileOf(*replay), L"/Voices/tone.ogg");
  EXPECT_EQ(replay->GetVolumeVar(), L"noBacklogAddition");
  EXPECT_EQ(replay->GetVolumeOnVar(), L"on");
  EXPECT_EQ(replay->GetState().GetComponent<CVolume>().val, 100);
  EXPECT_EQ(backlog.GetPendingVoices().size(), 4u);
  ASSERT_EQ(Run(L"voiceReplay"), CommandResult::success);
  RemoveDead();
  EXPECT_NE(Found<NVoice>(L"vn_replay_voice", NType::sound_voice), replay);

  // The backlog's replay voice: it stops every other voice, and any other voice stops it.
  const std::shared_ptr<NCommand>& voice_command = CCommandMgr::GetInstance().Commands().voice;
  ParseInfo button = Args({voice_command->GetTokenCommand(), L"vn_sysVoice_backlogReplay", L"tone.ogg"});
  button.parse_type = 1;
  ASSERT_EQ(NCommands::Handle_voice(button, false), CommandResult::success);
  RemoveDead();
  ASSERT_EQ(CObjHelper::getObjsWithNType(NType::sound_voice).size(), 1u);
  const auto backlog_replay = Found<NVoice>(L"vn_sysVoice_backlogReplay", NType::sound_voice);
  ASSERT_TRUE(backlog_replay);
  EXPECT_EQ(backlog.GetPendingVoices().size(), 4u);
  ASSERT_EQ(Run(L"voice hero_4 tone.ogg"), CommandResult::success);
  EXPECT_EQ(backlog_replay->GetPlayer()->getPlayState(), PlayState::stopped);
  CoreHelper::Entities().pBacklog.reset();
}

TEST_F(CmdHandlerMediaTest, AutoVoicesCountTheirFiles) {
  CacheTone({L"Voices/hero_007.ogg", L"Voices/hero_008.ogg"});
  const auto next_number = [] { return CoreHelper::SysVars().voiceAutoRes.getCurVal().at(L"hero").next_number; };
  ASSERT_EQ(Run(L"setAutoVoice hero hero_{:03}.ogg 7 hero_level"), CommandResult::success);
  const SysVars::VoiceAuto entry = CoreHelper::SysVars().voiceAutoRes.getCurVal().at(L"hero");
  EXPECT_EQ(entry, (SysVars::VoiceAuto{L"hero_{:03}.ogg", 7, L"hero_level"}));

  // Two lines in a row play the files of 7 and 8 on the voice named after the type.
  for (const wchar_t* file : {L"/Voices/hero_007.ogg", L"/Voices/hero_008.ogg"}) {
    ASSERT_EQ(Run(L"autoVoice any hero"), CommandResult::success);
    const auto voice = Found<NVoice>(L"hero", NType::sound_voice);
    ASSERT_TRUE(voice);
    EXPECT_EQ(FileOf(*voice), file);
    EXPECT_EQ(voice->GetVolumeVar(), L"hero_level");
    EXPECT_EQ(voice->GetState().GetComponent<CVolume>().val, 100);
  }
  EXPECT_EQ(next_number(), 9);
  // A file that cannot be played still moves the counter on.
  EXPECT_EQ(Run(L"autoVoice0 any hero"), CommandResult::success);
  EXPECT_EQ(next_number(), 10);

  corvane_test::ConsoleLog log;
  EXPECT_EQ(Run(L"autoVoice any villain"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("voice auto play type:'villain', does not exist"));
  // A pattern that cannot be formatted is used as the file.
  ASSERT_EQ(Run(L"setAutoVoice broken hero_{.ogg 1"), CommandResult::success);
  CacheTone({L"Voices/hero_{.ogg"});
  EXPECT_EQ(Run(L"autoVoice0 any broken"), CommandResult::success);
  EXPECT_TRUE(log.Took("could not format: 'hero_{.ogg'"));
  const auto broken = Found<NVoice>(L"broken", NType::sound_voice);
  ASSERT_TRUE(broken);
  EXPECT_EQ(FileOf(*broken), L"/Voices/hero_{.ogg");
  EXPECT_EQ(broken->GetState().GetComponent<CVolume>().val, 0);
}

TEST_F(CmdHandlerMediaTest, AVoicedLineHoldsAutoReadingUntilItsVoiceEnds) {
  CacheTone({L"Voices/tone.ogg"});
  CoreHelper::SysVars().user_vars.getCurValToModify().el[L"vn_sysTextAutoOn"] = VNVar(true, VNVarRange::SYSTEM);
  CoreHelper::SetTextReadMethod(TextReadMethod::read_continue);
  Parser& parser = CParserMgr::GetInstance().CurParser();
  ASSERT_EQ(Run(L"voice line tone.ogg"), CommandResult::success);
  const auto voice = Found<NVoice>(L"line", NType::sound_voice);
  ASSERT_TRUE(voice);
  parser.setParserState(ParserState::PARSE_FIN);
  CVNLayerMgr::GetInstance().ApplyTextreadMethod();
  EXPECT_EQ(parser.getParserState(), ParserState::PARSE_FIN);
  // Frames until the voice has played out and removed itself; then reading goes on.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (voice->GetRunState() == NRunState::running && std::chrono::steady_clock::now() < until) {
    voice->Update();
    if (voice->GetRunState() != NRunState::running) break;
    CVNLayerMgr::GetInstance().ApplyTextreadMethod();
    EXPECT_EQ(parser.getParserState(), ParserState::PARSE_FIN);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(voice->GetRunState(), NRunState::running);
  CVNLayerMgr::GetInstance().ApplyTextreadMethod();
  EXPECT_EQ(parser.getParserState(), ParserState::PARSE_CONT);
  RemoveDead();

  // A voice of the file "none" has nothing to wait for.
  ASSERT_EQ(Run(L"voice line none"), CommandResult::success);
  RemoveDead();
  parser.setParserState(ParserState::PARSE_FIN);
  CVNLayerMgr::GetInstance().ApplyTextreadMethod();
  EXPECT_EQ(parser.getParserState(), ParserState::PARSE_CONT);

  // Skipping past a voiced line ends its voice at the next frame.
  CoreHelper::SetTextReadMethod(TextReadMethod::read_skip);
  ASSERT_EQ(Run(L"voice line /test_data/snowsnow.ogg"), CommandResult::success);
  const auto skipped = Found<NVoice>(L"line", NType::sound_voice);
  ASSERT_TRUE(skipped);
  parser.setParserState(ParserState::WAIT_TIME);
  skipped->Update();
  EXPECT_NE(skipped->GetRunState(), NRunState::running);
  parser.setParserState(ParserState::PARSE_CONT);
  CoreHelper::SetTextReadMethod(TextReadMethod::normal);
}

}  // namespace

namespace {

using namespace qor;

std::shared_ptr<NMovie> MovieNamed(const tstring& name) {
  return std::dynamic_pointer_cast<NMovie>(CObjHelper::getObjWithName(name));
}

// The check movie's bytes with the picture width in every sequence header changed from 160 to 176.
std::string WiderWalk() {
  std::string bytes(*corvane_check::TestDataGroup::Find("walk.mpg"));
  const std::string header("\x00\x00\x01\xB3", 4);
  for (size_t at = bytes.find(header); at != std::string::npos; at = bytes.find(header, at + 4)) bytes[at + 4] = '\x0B';
  return bytes;
}

TEST_F(CmdHandlerMediaTest, MovieCommandLines) {
  corvane_test::ConsoleLog log;
  ASSERT_EQ(Run(L"movie m /test_data/walk.mpg 10 20 89"), CommandResult::success);
  const std::shared_ptr<NMovie> first = MovieNamed(L"m");
  ASSERT_TRUE(first);
  const sMovie& state = first->GetState();
  EXPECT_EQ(state.GetComponent<CColour>().GetColour().a, 255);
  EXPECT_EQ(state.GetComponent<CVolume>().val, 100);
  EXPECT_EQ(state.GetComponent<CTransform>().GetPosition(), (CoreMath::Vector3{10, 20, 8900}));
  EXPECT_EQ(state.GetComponent<CRenderable>().GetCameraRelationship(), CameraRelationship::none);
  EXPECT_EQ(state.GetComponent<CPlayable>().GetPlayState(), PlayState::playing);
  EXPECT_FALSE(first->GetRepeat());

  // movie0 replaces it, transparent and silent.
  ASSERT_EQ(Run(L"movie0 m /test_data/walk.mpg 0 0 1 repeat on_camera"), CommandResult::success);
  const std::shared_ptr<NMovie> second = MovieNamed(L"m");
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(first->GetRunState(), NRunState::killed);
  EXPECT_EQ(second->GetState().GetComponent<CColour>().GetColour().a, 0);
  EXPECT_EQ(second->GetState().GetComponent<CVolume>().val, 0);
  EXPECT_TRUE(second->GetRepeat());
  EXPECT_EQ(second->GetState().GetComponent<CRenderable>().GetCameraRelationship(), CameraRelationship::on_camera);

  struct Case {
    const wchar_t* line;
    CommandResult result;
    bool made;  // a movie named "x" exists afterwards
  };
  const Case cases[] = {
      {L"movie x /test_data/walk.mpg left 0 89", CommandResult::failure_invalid_tokens, false},
      {L"movie x /test_data/walk.mpg 0 0 89", CommandResult::success, true},
      {L"movie x /Movies/none.mpg 0 0 89", CommandResult::failure_error_handled, true},  // the old one stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    EXPECT_EQ(Run(c.line), c.result);
    EXPECT_EQ(static_cast<bool>(MovieNamed(L"x")), c.made);
  }
  EXPECT_TRUE(log.Took("[NMovie::loadMovieFromFile] getstream FAILED. filepath: /Movies/none.mpg"));

  // While text is skipped, a movie that plays once is passed over; a looping one plays.
  CoreHelper::SetTextReadMethod(TextReadMethod::read_skip);
  EXPECT_EQ(Run(L"movie s /test_data/walk.mpg 0 0 1"), CommandResult::failure_no_error);
  EXPECT_FALSE(MovieNamed(L"s"));
  EXPECT_EQ(Run(L"movie s /test_data/walk.mpg 0 0 1 repeat"), CommandResult::success);
  EXPECT_TRUE(MovieNamed(L"s"));
  CoreHelper::SetTextReadMethod(TextReadMethod::normal);
}

TEST_F(CmdHandlerMediaTest, MovieFinishTypeAndChromakey) {
  ASSERT_EQ(Run(L"movie m /test_data/walk.mpg 0 0 1"), CommandResult::success);
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(std::make_shared<NSilent>(L"silent")));
  const sMovie& state = MovieNamed(L"m")->GetState();
  corvane_test::ConsoleLog log;
  EXPECT_EQ(Run(L"movieFinishType m 1.5"), CommandResult::success);
  EXPECT_EQ(state.on_finish_display_type, 1);
  EXPECT_EQ(Run(L"movieFinishType m one"), CommandResult::failure_invalid_tokens);
  EXPECT_EQ(Run(L"movieFinishType silent 1"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("no movie exists with name: 'silent'"));

  struct Case {
    const wchar_t* line;
    CommandResult result;
    bool use;
    bool debug;
    float r, g, b;
    float similarity, smoothness, spill;
  };
  const Case cases[] = {
      // Switched on with what was stored before (the defaults).
      {L"movieChromakey m true", CommandResult::success, true, false, 255, 255, 255, 0, 0, 0},
      {L"movieChromakey m #00FF00 0.1 0.2 0.3 true", CommandResult::success, true, true, 0, 255, 0, 0.1f, 0.2f, 0.3f},
      // Without a debug word the debug view goes off.
      {L"movieChromakey m 10 20 30 0.4 0.5 0.6", CommandResult::success, true, false, 10, 20, 30, 0.4f, 0.5f, 0.6f},
      {L"movieChromakey m false", CommandResult::success, false, false, 10, 20, 30, 0.4f, 0.5f, 0.6f},
      // A word that is not true or false after the numbers: refused, though key and numbers are stored.
      {L"movieChromakey m #0000FF 0.7 0.8 0.9 maybe", CommandResult::failure_invalid_tokens, true, false, 0, 0, 255,
       0.7f, 0.8f, 0.9f},
      // Numbers that are not numbers, or no colour: nothing changes.
      {L"movieChromakey m #FF0000 a b c", CommandResult::failure_invalid_tokens, true, false, 0, 0, 255, 0.7f, 0.8f,
       0.9f},
      {L"movieChromakey m green 0.1 0.1 0.1", CommandResult::failure_invalid_tokens, true, false, 0, 0, 255, 0.7f, 0.8f,
       0.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    EXPECT_EQ(Run(c.line), c.result);
    EXPECT_EQ(state.chromakey_use, c.use);
    EXPECT_EQ(state.chromakey_debug, c.debug);
    EXPECT_EQ(state.chromakey.r, c.r);
    EXPECT_EQ(state.chromakey.g, c.g);
    EXPECT_EQ(state.chromakey.b, c.b);
    EXPECT_FLOAT_EQ(state.similarity, c.similarity);
    EXPECT_FLOAT_EQ(state.smoothness, c.smoothness);
    EXPECT_FLOAT_EQ(state.spill, c.spill);
  }
  EXPECT_EQ(Run(L"movieChromakey silent true"), CommandResult::failure_error_handled);
}

TEST_F(CmdHandlerMediaTest, SetMovieSwitchesTargetsInOrderUntilOneFails) {
  const std::string walk(*corvane_check::TestDataGroup::Find("walk.mpg"));
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Movies/walk_b.mpg", walk);
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Movies/wide.mpg", WiderWalk());
  ASSERT_EQ(Run(L"movie a /test_data/walk.mpg 0 0 1"), CommandResult::success);
  ASSERT_EQ(Run(L"movie b /test_data/walk.mpg 0 0 1"), CommandResult::success);
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(std::make_shared<NSilent>(L"silent")));
  corvane_test::ConsoleLog log;

  EXPECT_EQ(Run(L"setMovie a, b walk_b.mpg"), CommandResult::success);
  EXPECT_EQ(MovieNamed(L"a")->GetStateFilepath(), L"/Movies/walk_b.mpg");
  EXPECT_EQ(MovieNamed(L"b")->GetStateFilepath(), L"/Movies/walk_b.mpg");
  // The file already shown: nothing to do.
  EXPECT_EQ(Run(L"setMovie a walk_b.mpg"), CommandResult::success);

  // Another picture size is refused and the movie plays on.
  EXPECT_EQ(Run(L"setMovie a wide.mpg"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("new movie size != current movie size."));
  EXPECT_EQ(MovieNamed(L"a")->GetStateFilepath(), L"/Movies/walk_b.mpg");

  // The first target keeps its new file when the second is no movie.
  EXPECT_EQ(Run(L"setMovie a, silent /test_data/walk.mpg"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("obj: 'silent' is not a movie."));
  EXPECT_EQ(MovieNamed(L"a")->GetStateFilepath(), L"/test_data/walk.mpg");
  EXPECT_EQ(Run(L"setMovie a /Movies/none.mpg"), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("getstream FAILED. filepath: /Movies/none.mpg"));
}

}  // namespace
