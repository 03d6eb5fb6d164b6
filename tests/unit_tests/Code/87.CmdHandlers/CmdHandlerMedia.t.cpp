// Checks of the music commands: the recorded bgm scenarios, then a table of command lines with the result and
// the music object they leave (replacement, silent start, repeat, a missing file, loop regions, the switches),
// the volume, pause and play commands on the music and on other objects, and the sample game's music script.
#include "87.CmdHandlers/CmdHandlerMedia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Media/Music/NMusic.h"
#include "80.Obj/Media/Sounds/NSounds.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "89.Misc/Helper.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/TestData/CheckAudio.h"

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
  SoundPlayer* player = obj->GetAbstractState().GetComponent<CSoundPlayer>().GetPlayer();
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
    bool new_music;     // the line left another music object than before
    float volume;       // the music's own volume afterwards (-1: no music)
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
  music->GetState(NStateGetMethod::PUSH).GetComponent<CTweenCtrl>().ClearTweenStack();
  music->Update();
  EXPECT_NEAR(music->GetMusic()->getVolume(), 0.4f * fading, 1e-3);

  // Written as a waiting line, the fade holds its parser.
  music->GetState(NStateGetMethod::PUSH).GetComponent<CTweenCtrl>().ClearTweenStack();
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
  const std::filesystem::path path = std::filesystem::path(__FILE__).parent_path() / "../../../../sample/Data" / relative;
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(CmdHandlerMediaTest, TheSampleMusicLoopsAndFadesIn) {
  const std::string theme = ReadSampleFile("BGM/theme.ogg");
  ASSERT_FALSE(theme.empty());
  CStreamLoadMgr::GetInstance().cache_stream_immediate(
      StreamLifetime::permanent, corvane_check::CheckAudio::Stream(L"/BGM/theme.ogg", theme), L"/BGM/theme.ogg",
      true);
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
  EXPECT_EQ(NCommands::Execute_loopRegion(Args({L"loopRegion", L"1000", L"5000"})), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("[Execute_loopRegion] no bgm currently playing"));
}

}  // namespace
