// Checks of the music commands: the recorded bgm scenarios, then a table of command lines with the result and
// the music object they leave (replacement, silent start, repeat, a missing file, loop regions, the switches).
#include "87.CmdHandlers/CmdHandlerMedia.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Media/Music/NMusic.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "81.Components/Volume/Volume.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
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

TEST_F(CmdHandlerMediaTest, LoopRegionWithoutMusic) {
  corvane_test::ConsoleLog log;
  EXPECT_EQ(NCommands::Execute_loopRegion(Args({L"loopRegion", L"1000", L"5000"})), CommandResult::failure_error_handled);
  EXPECT_TRUE(log.Took("[Execute_loopRegion] no bgm currently playing"));
}

}  // namespace
