// Checks of the sound player on OpenAL's null device: play states, pause and resume, seeking, volume, loop
// regions and the amplitude of known samples.
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"

#include <gtest/gtest.h>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "Code/88.Managers/ResourceMgrs/AudioMgr/AudioTestSupport.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using corvane_check::CheckAudio::FloatBits;
using corvane_check::CheckAudio::MakeWav;
using corvane_test::AudioCheck;
using qor::PlayState;
using namespace std::chrono_literals;

// Players are locals of the test body, so they are destroyed before the fixture's audio member
// swaps the manager again. Keep that order when adding a check: a player should not outlive the
// manager it was made under.
class SoundPlayerTest : public AudioCheck {
 protected:
  // tone.wav lasts 200 ms; snowsnow.ogg four seconds.
  std::unique_ptr<qor::SoundPlayer> ShortPlayer() { return std::make_unique<qor::SoundPlayer>(LoadTone("tone.wav")); }
  // The checks that wait for offsets of 100 or 600 ms and then go on need a sound that cannot run
  // out meanwhile, which the 200 ms tone would.
  std::unique_ptr<qor::SoundPlayer> LongPlayer() {
    return std::make_unique<qor::SoundPlayer>(
        audio.Mgr().GetResource(L"/test_data/snowsnow.ogg", StreamLifetime::temporary));
  }
};

TEST_F(SoundPlayerTest, SoundThatRunsOutReportsFinishedUntilStopped) {
  const auto player = ShortPlayer();
  EXPECT_EQ(player->getPlayState(), PlayState::not_started);
  player->play();
  EXPECT_EQ(player->getPlayState(), PlayState::playing);
  // Waits for any state other than playing, so a wrong end state shows up at once in the next
  // expectation instead of as a timeout.
  ASSERT_TRUE(WaitFor([&] { return player->getPlayState() != PlayState::playing; }, 3s));
  EXPECT_EQ(player->getPlayState(), PlayState::finished);
  // Asked twice because reading the state must not use it up: finished stays until stop().
  EXPECT_EQ(player->getPlayState(), PlayState::finished);
  // Pausing an ended sound changes nothing.
  player->pause();
  EXPECT_EQ(player->getPlayState(), PlayState::finished);
  player->stop();
  EXPECT_EQ(player->getPlayState(), PlayState::stopped);
}

TEST_F(SoundPlayerTest, LoopingStartKeepsPlayingAndIsReadOnTheFirstPoll) {
  const auto player = ShortPlayer();
  player->setVolume(0);
  player->play(true);
  EXPECT_TRUE(player->getLooping());
  // Twice the tone's 200 ms: a start that ignored the loop flag would have finished by now.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(player->getPlayState(), PlayState::playing);
  player->stop();
  EXPECT_EQ(player->getPlayState(), PlayState::stopped);
}

TEST_F(SoundPlayerTest, PauseHoldsThePositionAndPlayResumesThere) {
  const auto player = LongPlayer();
  // A pause before the first play must not turn not_started into paused.
  player->pause();
  EXPECT_EQ(player->getPlayState(), PlayState::not_started);

  player->play();
  // Moving well away from 0 first lets the later checks tell a resume from a restart, whose offset
  // would be below paused_at.
  ASSERT_TRUE(WaitFor([&] { return player->getPlayingOffsetMs() > 100.0f; }, 3s));
  player->pause();
  EXPECT_EQ(player->getPlayState(), PlayState::paused);
  const float paused_at = player->getPlayingOffsetMs();
  std::this_thread::sleep_for(50ms);
  // Exact equality is intended: a source still running would have moved on by about 50 ms.
  EXPECT_EQ(player->getPlayingOffsetMs(), paused_at);

  player->play();
  EXPECT_EQ(player->getPlayState(), PlayState::playing);
  EXPECT_GE(player->getPlayingOffsetMs(), paused_at);
  // The upper bound leaves a second for a slow machine, as the sound is running again while it is
  // read.
  EXPECT_LT(player->getPlayingOffsetMs(), paused_at + 1000.0f);
}

TEST_F(SoundPlayerTest, SeekVolumeAndMaximumGain) {
  const auto player = LongPlayer();
  player->play();
  // Paused, so the offset does not advance between the seek and the reading compared with it.
  player->pause();
  player->setPlayingOffsetMs(1500.0f);
  EXPECT_NEAR(player->getPlayingOffsetMs(), 1500.0f, 0.1f);

  // Values above 100 come back unchanged: a cap at 100 would fail for 300 and 1000. The 0 in
  // between shows that muting does not stick.
  for (const float percent : {50.0f, 300.0f, 0.0f, 1000.0f}) {
    player->setVolume(percent);
    EXPECT_NEAR(player->getVolume(), percent, 1e-3f);
  }
}

TEST_F(SoundPlayerTest, LoopPointsRestartAPlayingPlayerAndItRepeatsTheRegion) {
  const auto player = LongPlayer();
  player->setVolume(0);
  player->play();
  // 600 ms lies past both the region's end (300) and the bound below (550), so an offset under 550
  // can only come from jumping back.
  ASSERT_TRUE(WaitFor([&] { return player->getPlayingOffsetMs() > 600.0f; }, 3s));
  player->setLoopPoints(100, 300);
  EXPECT_EQ(player->getPlayState(), PlayState::playing);
  EXPECT_LT(player->getPlayingOffsetMs(), 550.0f);

  player->play(true);
  // Counted from offset 0, 700 ms is 300 ms up to the region's end plus two rounds of the 200 ms
  // from 100 to 300. Without the region the offset would be near 700, far over the limit of 300.5.
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(player->getPlayState(), PlayState::playing);
  EXPECT_LE(player->getPlayingOffsetMs(), 300.5f);
}

// Unlike a playing player, a paused one is not started again by new loop points, and its held
// position is lost: the state becomes stopped and the offset 0.
TEST_F(SoundPlayerTest, LoopPointsLeaveAPausedPlayerStoppedAtTheBeginning) {
  const auto player = LongPlayer();
  player->setVolume(0);
  player->play();
  ASSERT_TRUE(WaitFor([&] { return player->getPlayingOffsetMs() > 100.0f; }, 3s));
  player->pause();
  player->setLoopPoints(100, 300);
  EXPECT_EQ(player->getPlayState(), PlayState::stopped);
  EXPECT_EQ(player->getPlayingOffsetMs(), 0.0f);
}

// Samples at 8000 Hz: 8 sample frames per millisecond.
std::vector<int64_t> Repeat(std::initializer_list<int64_t> frame, size_t frames) {
  // One value per channel in the frame, so {0, 16384} gives interleaved stereo; 800 frames make
  // 100 ms.
  std::vector<int64_t> out;
  for (size_t i = 0; i < frames; ++i) out.insert(out.end(), frame);
  return out;
}

TEST_F(SoundPlayerTest, AmplitudeOfKnownSamples) {
  // A full-scale 16-bit square wave: 8 frames low, 8 frames high.
  std::vector<int64_t> square;
  // Each half lasts exactly one millisecond, so offset 0 reads -32768 and offset 1 reads 32767.
  for (int i = 0; i < 800; ++i) square.push_back((i / 8) % 2 == 0 ? -32768 : 32767);
  struct Case {
    const char* what;
    std::string wav;
    int32_t relative_ms;
    int32_t expected;
  };
  // Expected values are the sample's magnitude relative to full scale, times 255, with the
  // fraction dropped: 32767 / 32768 * 255 = 254.99 gives 254, and 16384 / 32768 * 255 = 127.5
  // gives 127. 8-bit samples are centred on 128, so 192 is half scale and 0 full scale. Stereo
  // takes the louder channel, and float samples are not clamped: 1.5 gives 382. Times outside the
  // 100 ms give 0.
  const Case cases[] = {
      {"silent 16-bit", MakeWav(1, 8000, 16, false, Repeat({0}, 800)), 0, 0},
      {"square low half", MakeWav(1, 8000, 16, false, square), 0, 255},
      {"square high half", MakeWav(1, 8000, 16, false, square), 1, 254},
      {"stereo: silent left, loud right", MakeWav(2, 8000, 16, false, Repeat({0, 16384}, 800)), 10, 127},
      {"stereo: loud left, silent right", MakeWav(2, 8000, 16, false, Repeat({-16384, 0}, 800)), 10, 127},
      {"8-bit floor", MakeWav(1, 8000, 8, false, Repeat({0}, 800)), 5, 255},
      {"8-bit silence", MakeWav(1, 8000, 8, false, Repeat({128}, 800)), 5, 0},
      {"8-bit half", MakeWav(1, 8000, 8, false, Repeat({192}, 800)), 5, 127},
      {"float half", MakeWav(1, 8000, 32, true, Repeat({FloatBits(0.5f)}, 800)), 5, 127},
      {"float full scale", MakeWav(1, 8000, 32, true, Repeat({FloatBits(-1.0f)}, 800)), 5, 255},
      {"float beyond full scale", MakeWav(1, 8000, 32, true, Repeat({FloatBits(1.5f)}, 800)), 5, 382},
      {"past the end", MakeWav(1, 8000, 16, false, Repeat({-32768}, 800)), 100, 0},
      {"last frame", MakeWav(1, 8000, 16, false, Repeat({-32768}, 800)), 99, 255},
      {"before the start", MakeWav(1, 8000, 16, false, Repeat({-32768}, 800)), -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qor::SoundPlayer player(Load(L"/check/amplitude.wav", c.wav));
    ASSERT_NE(player.getAudioData(), nullptr);
    // Drops whatever loading logged, so the check after the call covers getAmplitude alone,
    // including that times out of range are not reported.
    log.Take();
    EXPECT_EQ(player.getAmplitude(c.relative_ms), c.expected);
    EXPECT_EQ(log.Take(), "");
  }
}

TEST_F(SoundPlayerTest, AmplitudeIsMeasuredFromThePlayPosition) {
  // 50 ms of silence, then 50 ms at full scale.
  std::vector<int64_t> samples(400, 0);
  samples.resize(800, -32768);
  qor::SoundPlayer player(Load(L"/check/step.wav", MakeWav(1, 8000, 16, false, samples)));
  player.setVolume(0);
  EXPECT_EQ(player.getAmplitude(0), 0);
  // The player has not started, so its position is 0 and 60 ms ahead is frame 480, in the loud
  // half.
  EXPECT_EQ(player.getAmplitude(60), 255);
  player.play();
  player.pause();
  player.setPlayingOffsetMs(60.0f);
  EXPECT_EQ(player.getAmplitude(0), 255);
  // 60 - 20 = 40 ms is frame 320, back in the silent half: a negative offset is valid while the
  // sum stays inside the sound.
  EXPECT_EQ(player.getAmplitude(-20), 0);
  // The samples stay in memory after the first request.
  EXPECT_EQ(player.getAudioData()->getSamples().size(), 1600u);
}

TEST_F(SoundPlayerTest, ComponentCopiesShareOnePlayer) {
  qor::CSoundPlayer component;
  EXPECT_EQ(component.GetPlayer(), nullptr);
  // Cloning a component without a player must not create one.
  EXPECT_EQ(dynamic_cast<qor::CSoundPlayer&>(*component.Clone()).GetPlayer(), nullptr);

  component._player = std::make_shared<qor::SoundPlayer>(LoadTone("tone.wav"));
  std::unique_ptr<qor::CComponent> copy = component.Clone();
  qor::SoundPlayer* shared = dynamic_cast<qor::CSoundPlayer&>(*copy).GetPlayer();
  EXPECT_EQ(shared, component.GetPlayer());
  // Whichever copy goes last stops the sound; the others leave it playing.
  shared->setVolume(0);
  shared->play();
  copy.reset();
  // The component still owns the player, so the raw pointer stays valid too. The tone lasts 200
  // ms, so nothing slow may come between play() and this reading.
  EXPECT_EQ(component.GetPlayer()->getPlayState(), PlayState::playing);
}

// The system variables exist only with the engine core.
class SoundPlayerCoreTest : public SysVarsFixture {};

TEST_F(SoundPlayerCoreTest, AmplitudeIsLoggedWhileLogAmplitudeIsOn) {
  corvane_test::ConsoleLog log;
  auto data = std::make_shared<qor::AudioData>();
  ASSERT_TRUE(data->loadFromStream(corvane_check::CheckAudio::Stream(
      L"/check/half.wav", MakeWav(1, 8000, 16, false, std::vector<int64_t>(80, 16384)))));
  qor::SoundPlayer player(data);
  log.Take();
  EXPECT_EQ(player.getAmplitude(0), 127);
  // Shows that the variable is off by default, and empties the log before the same request is
  // repeated with it on.
  EXPECT_EQ(log.Take(), "");
  qor::CoreHelper::SysVars().logAmplitude.PushNewVal(true);
  EXPECT_EQ(player.getAmplitude(0), 127);
  // The log carries the value before the fraction is dropped: 127.5, where the call returns 127.
  EXPECT_TRUE(log.Took("amplitude: 127.5"));
}

}  // namespace
