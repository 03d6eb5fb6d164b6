// Checks of the sound sprite: the image chosen for an amplitude, judging every interval, switching and
// cross-fading as a voice with a rising envelope gets louder (read back as pixels), waiting for a voice made
// later, the objects it refuses, and save and load.
#include "80.Obj/Sprite/SoundSprite/NSoundSprite.h"

#include <gtest/gtest.h>

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Media/Sounds/NSounds.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/TestData/CheckAudio.h"

namespace {

using namespace sprite_checks;
using namespace qor;
using Info = NSoundSprite::info;

const std::vector<Info> kMouth = {{0, L"closed.png"}, {40, L"half.png"}, {120, L"open.png"}};

// One second at 8 kHz: a 200 Hz square wave whose envelope rises evenly from silence to full scale, so the
// loudness at t ms is about 255 t / 1000 (25 at 100 ms, 76 at 300 ms, 178 at 700 ms).
std::string RisingTone() {
  std::vector<int64_t> samples;
  for (int i = 0; i < 8000; ++i) {
    const auto level = static_cast<int64_t>(32767.0 * i / 8000.0);
    samples.push_back((i / 20) % 2 == 0 ? level : -level);
  }
  return corvane_check::CheckAudio::MakeWav(1, 8000, 16, false, samples);
}

class NSoundSpriteTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
    CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
    CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
    CCameraMgr::GetInstance().RecalculateMatrices();
    AddPicture(CheckStreamLoadMgr(), L"closed.png", 2, 2, std::vector<Rgba>(4, kRed));
    AddPicture(CheckStreamLoadMgr(), L"half.png", 2, 2, std::vector<Rgba>(4, kGreen));
    AddPicture(CheckStreamLoadMgr(), L"open.png", 2, 2, std::vector<Rgba>(4, kBlue));
    const tstring path = L"Voices/rise.wav";
    CStreamLoadMgr::GetInstance().cache_stream_immediate(
        StreamLifetime::permanent, corvane_check::CheckAudio::Stream(path, RisingTone()), path, true);
    SetDelta(16);
  }
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }
  static void SetDelta(double ms) { static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms); }
  // The voice "tomas" in the scene, held still at the position.
  static std::shared_ptr<NVoice> Voice(float position_ms) {
    std::shared_ptr<NVoice> voice = NVoice::Create(L"tomas", L"rise.wav");
    EXPECT_TRUE(voice && CObjMgr::GetInstance().AddToEntities(voice));
    if (!voice) return nullptr;
    voice->GetPlayer()->pause();
    voice->GetPlayer()->setPlayingOffsetMs(position_ms);
    return voice;
  }
  static Rgba Shown(NSoundSprite& sprite) {
    GL::Framebuffer& target = PrepareTarget(kNone);
    sprite.Render();
    return corvane_check::ReadPixels(target).atFromTop(0, 0);
  }
  static tstring Image(NSoundSprite& sprite) {
    return sprite.GetState().GetComponent<CSpriteAnimationCtrl>().GetData().anim_name;
  }
  bool Reported(const char* condition) {
    bool found = false;
    for (const std::string& message : _app.TakeMessages())
      found = found || message.find(std::string("FAILED CHECK: ") + condition) != std::string::npos;
    return found;
  }
};

TEST_F(NSoundSpriteTest, ImageForAmplitude) {
  struct Case {
    const char* label;
    std::vector<Info> infos;
    std::vector<std::pair<int32_t, const wchar_t*>> amplitudes;
    const wchar_t* default_image;
  };
  const Case cases[] = {
      {"closed, half, open",
       kMouth,
       {{0, L"closed.png"},
        {39, L"closed.png"},
        {40, L"half.png"},
        {119, L"half.png"},
        {120, L"open.png"},
        {255, L"open.png"}},
       L"closed.png"},
      {"below every threshold",
       {{10, L"closed.png"}, {50, L"open.png"}},
       {{5, L"closed.png"}, {10, L"closed.png"}, {60, L"open.png"}},
       L"closed.png"},
      {"a negative threshold", {{-5, L"closed.png"}, {30, L"open.png"}}, {{0, L"closed.png"}}, L"open.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::shared_ptr<NSoundSprite> sprite = NSoundSprite::Create(L"mouth", L"nobody", 100, 0, c.infos, 0);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(Image(*sprite), c.default_image);
    for (const auto& [amplitude, image] : c.amplitudes) EXPECT_EQ(sprite->ImageForAmplitude(amplitude), image);
  }
}

// A 100 ms interval with 16 ms frames judges on every 8th frame: the mouth follows the voice's loudness at the
// play position, switching at once.
TEST_F(NSoundSpriteTest, SwitchesImageAsTheVoiceGetsLouder) {
  const std::shared_ptr<NVoice> voice = Voice(100);
  ASSERT_TRUE(voice);
  const std::shared_ptr<NSoundSprite> sprite = NSoundSprite::Create(L"mouth", L"tomas", 100, 0, kMouth, 0);
  ASSERT_TRUE(sprite);
  // Create judged at once.
  EXPECT_EQ(sprite->GetFollowed(), voice);
  EXPECT_NEAR(voice->GetPlayer()->getAmplitude(0), 25, 1);
  EXPECT_EQ(Shown(*sprite), kRed);

  struct Step {
    float position_ms;
    Rgba shown;
  };
  for (const Step& step : {Step{300, kGreen}, Step{700, kBlue}, Step{200, kGreen}, Step{50, kRed}}) {
    voice->GetPlayer()->setPlayingOffsetMs(step.position_ms);
    for (int frame = 1; frame <= 7; ++frame) sprite->Update();
    EXPECT_NE(Shown(*sprite), step.shown) << "judged early, at " << step.position_ms;
    sprite->Update();
    EXPECT_EQ(Shown(*sprite), step.shown) << "at " << step.position_ms;
  }
}

// With the transition type 1 the loudness is taken an interval (plus the offset) ahead and the new image fades
// in over the interval.
TEST_F(NSoundSpriteTest, CrossFadesOverTheInterval) {
  const std::shared_ptr<NVoice> voice = Voice(200);
  ASSERT_TRUE(voice);
  // Measured at 200 + 50 + 100 = 350 ms: half open.
  const std::shared_ptr<NSoundSprite> sprite = NSoundSprite::Create(L"mouth", L"tomas", 100, 50, kMouth, 1);
  ASSERT_TRUE(sprite);
  const CSpriteAnimationCtrl& animation = sprite->GetState().GetComponent<CSpriteAnimationCtrl>();
  EXPECT_TRUE(animation.IsImageTransition());
  EXPECT_EQ(animation.GetImageTransitionInfo().dest_texture_name_in_images, L"half.png");
  EXPECT_EQ(Shown(*sprite), kRed);
  // Half-way through the fade both images show; at its end only the new one.
  SetDelta(50);
  sprite->Update();
  const Rgba mid = Shown(*sprite);
  EXPECT_GT(mid.r, 60);
  EXPECT_GT(mid.g, 60);
  sprite->Update();
  sprite->Update();
  EXPECT_EQ(Shown(*sprite), kGreen);
}

// An interval below 0 judges at every frame; with the cross-fade the new image shows at once, without a refused
// transition at each frame.
TEST_F(NSoundSpriteTest, NegativeIntervalJudgesEveryFrame) {
  const std::shared_ptr<NVoice> voice = Voice(100);
  ASSERT_TRUE(voice);
  corvane_test::ConsoleLog log;
  const std::shared_ptr<NSoundSprite> sprite = NSoundSprite::Create(L"mouth", L"tomas", -20, 0, kMouth, 1);
  ASSERT_TRUE(sprite);
  EXPECT_EQ(Shown(*sprite), kRed);
  voice->GetPlayer()->setPlayingOffsetMs(700);
  sprite->Update();
  EXPECT_EQ(Shown(*sprite), kBlue);
  EXPECT_FALSE(log.Took("duration < 0"));
}

// A sprite made before its voice shows its default image and follows the voice once it is there; when the voice
// ends it looks for the name again.
TEST_F(NSoundSpriteTest, FollowsAVoiceMadeLater) {
  const std::shared_ptr<NSoundSprite> sprite = NSoundSprite::Create(L"mouth", L"tomas", 100, 0, kMouth, 0);
  ASSERT_TRUE(sprite);
  EXPECT_FALSE(sprite->GetFollowed());
  for (int frame = 0; frame < 8; ++frame) sprite->Update();
  EXPECT_EQ(Shown(*sprite), kRed);
  const std::shared_ptr<NVoice> voice = Voice(700);
  ASSERT_TRUE(voice);
  for (int frame = 0; frame < 8; ++frame) sprite->Update();
  EXPECT_EQ(sprite->GetFollowed(), voice);
  EXPECT_EQ(Shown(*sprite), kBlue);

  voice->Destroy();
  for (int frame = 0; frame < 8; ++frame) sprite->Update();
  EXPECT_FALSE(sprite->GetFollowed());
  sprite->Update();
  EXPECT_EQ(Shown(*sprite), kRed);
}

TEST_F(NSoundSpriteTest, RefusedObjects) {
  const std::shared_ptr<NSprite> cg = NSprite::Create(NType::cg, L"face", L"closed.png");
  ASSERT_TRUE(cg && CObjMgr::GetInstance().AddToEntities(cg));
  {
    corvane_test::ConsoleLog log;
    EXPECT_FALSE(NSoundSprite::Create(L"mouth", L"face", 100, 0, kMouth, 0));
    EXPECT_TRUE(log.Took("face is not an audio object"));
    EXPECT_FALSE(NSoundSprite::Create(L"mouth", L"", 100, 0, kMouth, 0));
    EXPECT_TRUE(log.Took(" is not an audio object"));
  }
  _app.TakeMessages();
  EXPECT_FALSE(NSoundSprite::Create(L"mouth", L"tomas", 100, 0, {}, 0));
  EXPECT_FALSE(NSoundSprite::Create(L"mouth", L"tomas", 100, 0, {{0, L"closed.png"}}, 0));
  EXPECT_TRUE(Reported("infos.size() >= 2"));
  EXPECT_FALSE(NSoundSprite::Create(L"mouth", L"tomas", 100, 0, {{-10, L"closed.png"}, {-5, L"open.png"}}, 0));
  EXPECT_TRUE(Reported("iter != _image_thresholds.end()"));
  corvane_test::ConsoleLog log;
  EXPECT_FALSE(NSoundSprite::Create(L"mouth", L"tomas", 100, 0, {{0, L"missing.png"}, {50, L"open.png"}}, 0));
  EXPECT_TRUE(log.Took("texture does not exist:missing.png"));
}

// A saved sound sprite comes back with its table, interval, offset and transition type, shows the image it
// showed, and finds its voice again at its first judgement.
TEST_F(NSoundSpriteTest, SaveAndLoad) {
  const std::shared_ptr<NVoice> voice = Voice(300);
  ASSERT_TRUE(voice);
  const std::shared_ptr<NSoundSprite> sprite = NSoundSprite::Create(L"mouth", L"tomas", 120, -20, kMouth, 2);
  ASSERT_TRUE(sprite && CObjMgr::GetInstance().AddToEntities(sprite));
  EXPECT_EQ(Shown(*sprite), kGreen);

  pugi::xml_document doc;
  ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
  const pugi::xml_node saved =
      doc.find_node([](pugi::xml_node node) { return std::string(node.attribute("name").value()) == "mouth"; });
  ASSERT_TRUE(saved);
  sprite->Destroy();
  CObjMgr::GetInstance().RemoveDead();
  const std::shared_ptr<NSoundSprite> loaded = NSoundSprite::CreateFromData(saved);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetSoundObjName(), L"tomas");
  EXPECT_EQ(loaded->GetJudgeInterval(), 120);
  EXPECT_EQ(loaded->GetRelativeOffsetMs(), -20);
  EXPECT_EQ(loaded->GetTransitionType(), 2);
  EXPECT_EQ(loaded->GetImageThresholds(),
            (std::map<int32_t, tstring>{{0, L"closed.png"}, {40, L"half.png"}, {120, L"open.png"}}));
  EXPECT_EQ(Shown(*loaded), kGreen);
  for (int frame = 0; frame < 9; ++frame) loaded->Update();
  EXPECT_EQ(loaded->GetFollowed(), voice);

  // A table entry of another name is refused.
  pugi::xml_document damaged;
  damaged.append_copy(saved).child("properties").child("_image_thresholds").append_child("entry");
  _app.TakeMessages();
  EXPECT_FALSE(NSoundSprite::CreateFromData(damaged.first_child()));
  EXPECT_TRUE(Reported("tstring(node_threshold.name()) == L\"info\""));
}

}  // namespace
