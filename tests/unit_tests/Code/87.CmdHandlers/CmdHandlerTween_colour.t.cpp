// Checks of the appearance commands. The fades: a sprite drawn part-way through a fade-out and gone after it, a
// wipe through an alpha texture read back pixel by pixel, music fading its volume in and out, targets that are
// missing, cannot be faded or cannot be destroyed, the backlog keyword, and the waiting form holding its script.
// The colour commands alpha, rgb and hsl with their token forms; picture, filtering, mirroring, blend mode and
// delayed destruction.
#include <gtest/gtest.h>

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/StateObj.h"
#include "80.Obj/Camera/NCamera.h"
#include "80.Obj/Media/Music/NMusic.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "87.CmdHandlers/CmdHandlerTween.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/BlendMode.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FadeAlphaTex/Shader_FadeAlphaTex.h"
#include "88.Managers/TweenMgr/Tween/TweenInfo.h"
#include "89.Misc/Helper.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/RenderMgr/RenderMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace sprite_checks;
using namespace qor;

// An object with a tween controller and nothing to fade.
struct sSilent : NState_Abstract {
  sSilent() { AddComponent<CTweenCtrl>(); }
};
class NSilent : public StateObj<sSilent> {
 public:
  explicit NSilent(const tstring& name) : StateObj<sSilent>(NType::empty, name) {}
};

class FadeCommandsTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
    CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
    CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
    CCameraMgr::GetInstance().RecalculateMatrices();
    AddPicture(CheckStreamLoadMgr(), L"white2.png", 2, 1, {kWhite, kWhite});
    // Left texel turns first (red 0), the right one last (red 255).
    AddPicture(CheckStreamLoadMgr(), L"wipe.png", 2, 1, {Rgba{0, 0, 0, 255}, Rgba{255, 255, 255, 255}});
  }
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }

  // A command line as a chained line runs it: at once, without fetching pictures in the background first.
  static CommandResult Run(const tstring& line) {
    ParseInfo info;
    info.line = line;
    info.tokens = ParseHandler::Line2QorTokens(line);
    info.parse_type = 1;
    return CommandHelper::ExecuteCommand(info);
  }
  // A 2 x 1 white cg at (3, 2), in the scene.
  static std::shared_ptr<NSprite> PlaceSprite(const tstring& name) {
    std::shared_ptr<NSprite> sprite = NSprite::Create(NType::cg, name, L"white2.png");
    EXPECT_TRUE(sprite);
    if (!sprite) return nullptr;
    sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetPosition({3, 2, 0});
    EXPECT_TRUE(CObjMgr::GetInstance().AddToEntities(sprite));
    return sprite;
  }
  // One update frame of `ms` for the object.
  static void Step(NObj& obj, float ms) {
    static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms);
    obj.DoUpdate();
  }
  static Pixels Draw(NSprite& sprite) {
    GL::Framebuffer& target = PrepareTarget(kNone);
    sprite.Render();
    return corvane_check::ReadPixels(target);
  }
  static bool Alive(const tstring& name) {
    const std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(name);
    return obj && obj->GetRunState() == NRunState::running;
  }
  static Parser& CurParser() { return CParserMgr::GetInstance().CurParser(); }
  static const std::vector<TweenInfo>& Tweens(NObj& obj) {
    return obj.GetAbstractState().GetComponent<CTweenCtrl>().GetTweens();
  }
  // Frames of 100 ms until the object's tweens ended (at most 5 s).
  static void Settle(NObj& obj) {
    for (int frame = 0; frame < 50 && !Tweens(obj).empty(); ++frame) Step(obj, 100);
  }
  static CoreMath::Colour ColourOf(NObj& obj) {
    return obj.GetAbstractState().GetComponent<CColour>().GetLocalColour();
  }
};

// A 1000 ms fade-out: half-way the sprite draws at alpha 127 (channels are whole numbers); at the end it is
// destroyed.
TEST_F(FadeCommandsTest, SpriteFadesOutAndIsDestroyed) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  ASSERT_EQ(Run(L"fadeout mira 1000"), CommandResult::success);
  const std::vector<TweenInfo>& tweens = sprite->GetState().GetComponent<CTweenCtrl>().GetTweens();
  ASSERT_EQ(tweens.size(), 1u);
  EXPECT_EQ(tweens[0].tweenType, TweenType::Colour);
  EXPECT_TRUE(tweens[0].killEntityWhenDone);

  Step(*sprite, 500);
  EXPECT_FLOAT_EQ(sprite->GetState().GetComponent<CColour>().GetLocalColour().a, 127.0f);
  const Rgba faded{127, 127, 127, 127};
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 3, [&](int, int) { return faded; }, kNone, "half-way");
  EXPECT_TRUE(Alive(L"mira"));

  Step(*sprite, 500);
  EXPECT_FALSE(Alive(L"mira"));
}

// `fadein` brings the alpha up from where it stands; an easing token is read after the duration.
TEST_F(FadeCommandsTest, FadeInRaisesAlphaWithTheGivenEasing) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<CColour>().SetColour({255, 255, 255, 51});
  ASSERT_EQ(Run(L"fadein mira 1000 a2"), CommandResult::success);
  const std::vector<TweenInfo>& tweens = sprite->GetState().GetComponent<CTweenCtrl>().GetTweens();
  ASSERT_EQ(tweens.size(), 1u);
  EXPECT_EQ(tweens[0].method, static_cast<TweenMethod>(2));
  EXPECT_FALSE(tweens[0].killEntityWhenDone);
  EXPECT_FLOAT_EQ(tweens[0].initVals[3], 51.0f);
  EXPECT_FLOAT_EQ(tweens[0].destVals[3], 255.0f);
  Step(*sprite, 1000);
  EXPECT_FLOAT_EQ(sprite->GetState().GetComponent<CColour>().GetLocalColour().a, 255.0f);
  EXPECT_TRUE(Alive(L"mira"));
}

// Music fades its volume: down to 0 and gone with `fadeout`, up to 100 with `fadein`.
TEST_F(FadeCommandsTest, MusicFadesItsVolume) {
  ASSERT_EQ(Run(L"bgm /test_data/snowsnow.ogg repeat"), CommandResult::success);
  std::shared_ptr<NMusic> music =
      std::dynamic_pointer_cast<NMusic>(CObjHelper::getObjWithNType(NType::sysBackgroundMusic));
  ASSERT_TRUE(music);
  ASSERT_EQ(Run(L"volume bgm 40%"), CommandResult::success);
  ASSERT_EQ(Run(L"fadein bgm 1000"), CommandResult::success);
  Step(*music, 500);
  EXPECT_NEAR(music->GetState().GetComponent<CVolume>().val, 70, 1);
  Step(*music, 500);
  EXPECT_FLOAT_EQ(music->GetState().GetComponent<CVolume>().val, 100);

  ASSERT_EQ(Run(L"fadeout bgm 1000"), CommandResult::success);
  Step(*music, 500);
  EXPECT_NEAR(music->GetState().GetComponent<CVolume>().val, 50, 1);
  EXPECT_TRUE(CObjHelper::getObjWithNType(NType::sysBackgroundMusic));
  Step(*music, 500);
  const std::shared_ptr<NObj> after = CObjHelper::getObjWithNType(NType::sysBackgroundMusic);
  EXPECT_TRUE(!after || after->GetRunState() != NRunState::running);
}

// Targets that name nothing, that have nothing to fade, or that scripts may not destroy.
TEST_F(FadeCommandsTest, TargetsWithoutAppearance) {
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(std::make_shared<NSilent>(L"marker")));
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  struct Case {
    const wchar_t* line;
    CommandResult result;
    bool marker_alive;
    bool sprite_alive;
  };
  const Case cases[] = {
      {L"fadeout nobody 500", CommandResult::success, true, true},
      {L"fadein nobody", CommandResult::success, true, true},
      {L"fadeout", CommandResult::failure_unmatched_line, true, true},
      // Nothing to fade: destroyed at once.
      {L"fadeout marker 500", CommandResult::success, false, true},
      // No duration: the fade ends at once.
      {L"fadeout mira", CommandResult::success, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    EXPECT_EQ(Run(c.line), c.result);
    EXPECT_EQ(Alive(L"marker"), c.marker_alive);
    EXPECT_EQ(Alive(L"mira"), c.sprite_alive);
  }
  // The camera cannot be destroyed: a fade-out leaves it alone.
  const std::shared_ptr<NCamera> camera = CoreHelper::Entities().pCamera;
  if (camera) {
    EXPECT_EQ(Run(L"fadeout " + camera->GetName() + L" 100"), CommandResult::success);
    EXPECT_FALSE(camera->IsKilledOrPendingDestroy());
  }
}

// The backlog keyword opens and closes the backlog view and makes no tween.
TEST_F(FadeCommandsTest, BacklogKeywordOpensAndClosesTheBacklog) {
  const tstring keyword = CommandHelper::GetTypeString(NType::sysBacklog);
  ASSERT_FALSE(keyword.empty());
  corvane_test::ConsoleLog log;
  CoreHelper::SysVars().backlogShowing.PushNewVal(true);
  EXPECT_EQ(Run(L"fadeout " + keyword), CommandResult::success);
  EXPECT_FALSE(CoreHelper::SysVars().backlogShowing.getCurVal());
  EXPECT_TRUE(log.Took("dismiss backlog"));
  EXPECT_EQ(Run(L"fadein " + keyword), CommandResult::success);
  EXPECT_TRUE(log.Took("display backlog"));
}

// Written as a waiting line, a fade holds its script until it ends.
TEST_F(FadeCommandsTest, WaitingFadeHoldsItsScript) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  CurParser().setParserState(ParserState::TRY_WAIT_CMDFIN);
  ASSERT_EQ(Run(L"fadeout mira 1000"), CommandResult::success);
  EXPECT_EQ(CurParser().getParserState(), ParserState::WAIT_CMDFIN);
  Step(*sprite, 600);
  EXPECT_EQ(CurParser().getParserState(), ParserState::WAIT_CMDFIN);
  Step(*sprite, 400);
  EXPECT_NE(CurParser().getParserState(), ParserState::WAIT_CMDFIN);
  EXPECT_FALSE(Alive(L"mira"));
}

// With an alpha texture the sprite wipes out in the texture's pattern: half-way the low texel is gone and the
// high one still drawn whole; at the end the sprite is destroyed.
TEST_F(FadeCommandsTest, AlphaTextureWipesTheSpriteOut) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  // Made with a 1 ms frame: the shader's first step at creation counts that 1 ms.
  static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(1);
  ASSERT_EQ(Run(L"fadeout mira 1000 \"wipe.png\" 0.1"), CommandResult::success);
  const CShaderCtrl& shaders = sprite->GetState().GetComponent<CShaderCtrl>();
  ASSERT_EQ(shaders.GetShaderList().size(), 1u);
  const auto* fade = dynamic_cast<const NShader_FadeAlphaTex*>(shaders.GetShaderList()[0].get());
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->GetName(), L"vn_fadeout_alpha");
  EXPECT_EQ(fade->GetAlphaTextureName(), L"wipe.png");
  EXPECT_FLOAT_EQ(fade->GetVague(), 0.1f);
  EXPECT_FLOAT_EQ(fade->GetDurationMs(), 1000.0f);
  // The sprite's own alpha is not tweened: the wipe alone hides it.
  EXPECT_TRUE(sprite->GetState().GetComponent<CTweenCtrl>().GetTweens().empty());

  Step(*sprite, 499);  // 500 ms in
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 3, [](int dx, int) { return dx == 0 ? kNone : kWhite; }, kNone, "half-way");
  EXPECT_TRUE(Alive(L"mira"));
  Step(*sprite, 500);
  EXPECT_FALSE(Alive(L"mira"));
}

// A fade-in through an alpha texture: the sprite gets the wipe and an alpha tween from 254 to 255; half-way the
// low texel shows and the high one does not (a linear tween never lowers the alpha of a sprite already at 255);
// at the end both show.
TEST_F(FadeCommandsTest, AlphaTextureWipesTheSpriteIn) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(1);
  ASSERT_EQ(Run(L"fadein mira 1000 wipe.png"), CommandResult::success);
  const auto* fade = dynamic_cast<const NShader_FadeAlphaTex*>(
      sprite->GetState().GetComponent<CShaderCtrl>().GetShaderList().at(0).get());
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->GetName(), L"vn_fadein_alpha");
  EXPECT_FLOAT_EQ(fade->GetVague(), 0.1f);
  const std::vector<TweenInfo>& tweens = sprite->GetState().GetComponent<CTweenCtrl>().GetTweens();
  ASSERT_EQ(tweens.size(), 1u);
  EXPECT_FLOAT_EQ(tweens[0].initVals[3], 254.0f);
  EXPECT_FLOAT_EQ(tweens[0].destVals[3], 255.0f);

  Step(*sprite, 499);
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 3, [](int dx, int) { return dx == 0 ? kWhite : kNone; }, kNone, "half-way");
  Step(*sprite, 501);
  EXPECT_FLOAT_EQ(sprite->GetState().GetComponent<CColour>().GetLocalColour().a, 255.0f);
  EXPECT_TRUE(sprite->GetState().GetComponent<CShaderCtrl>().GetShaderList().empty());
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 3, [](int, int) { return kWhite; }, kNone, "shown");
}

// How many updates a 1000 ms wipe lasts with 16 ms frames: the first counts 1 ms, so 1 + 63 x 16 reaches the end
// on the 64th. Outside play mode it ends at once, and while text is skipped an object's wipe ends at once too.
TEST_F(FadeCommandsTest, WipeLastsItsTimeUnlessEditingOrSkipping) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  struct Case {
    const char* label;
    bool gameplay;
    bool skipping;
    bool with_target;
    int updates;
  };
  const Case cases[] = {
      {"playing", true, false, true, 64},
      {"whole frame", true, false, false, 64},
      {"editing", false, false, true, 1},
      {"skipping text", true, true, true, 1},
      {"skipping text, whole frame", true, true, false, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CoreHelper::CoreVars().gameplaymode = c.gameplay;
    CoreHelper::SetTextReadMethod(c.skipping ? TextReadMethod::read_skip : TextReadMethod::normal);
    const std::shared_ptr<NShader_FadeAlphaTex> fade =
        NShader_FadeAlphaTex::CreateFadein(c.with_target ? sprite.get() : nullptr, L"wipe.png", 0.1f, 1000, false);
    ASSERT_TRUE(fade);
    int updates = 1;
    while (!fade->Update(16) && updates < 100) ++updates;
    EXPECT_EQ(updates, c.updates);
  }
  CoreHelper::SetTextReadMethod(TextReadMethod::normal);
  EXPECT_TRUE(Alive(L"mira"));
}

// A missing alpha texture makes no shader; the fade-in then declines and the fade-out reports its failure.
TEST_F(FadeCommandsTest, MissingAlphaTexture) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  ParseInfo info;
  info.parse_type = 1;  // as from a chained line: no background fetch first
  info.tokens = {L"fadein", L"mira", L"500", L"nowhere.png"};
  EXPECT_EQ(NCommands::Execute_fadein(info), CommandResult::failure_no_error);
  info.tokens[0] = L"fadeout";
  EXPECT_EQ(NCommands::Execute_fadeout(info), CommandResult::failure_error_handled);
  EXPECT_TRUE(sprite->GetState().GetComponent<CShaderCtrl>().GetShaderList().empty());
  EXPECT_TRUE(Alive(L"mira"));
}

// A saved wipe comes back with its time passed and finishes the rest of the way.
TEST_F(FadeCommandsTest, SavedWipeResumes) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(1);
  ASSERT_EQ(Run(L"fadeout mira 1000 wipe.png 0.25"), CommandResult::success);
  Step(*sprite, 299);
  pugi::xml_document doc;
  sprite->GetState().GetComponent<CShaderCtrl>().GetShaderList().at(0)->SaveToData(doc);
  const std::unique_ptr<NShader> loaded = NShader::CreateFromData(doc.first_child());
  const auto* fade = dynamic_cast<const NShader_FadeAlphaTex*>(loaded.get());
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->GetName(), L"vn_fadeout_alpha");
  EXPECT_EQ(fade->GetTargetName(), L"mira");
  EXPECT_EQ(fade->GetAlphaTextureName(), L"wipe.png");
  EXPECT_FLOAT_EQ(fade->GetVague(), 0.25f);
  EXPECT_FLOAT_EQ(fade->GetDurationMs(), 1000.0f);
  EXPECT_FLOAT_EQ(fade->GetPassedMs(), 300.0f);

  // Damaged: an unknown name gives no shader.
  doc.first_child().attribute("_name").set_value("vn_unknown");
  EXPECT_FALSE(NShader::CreateFromData(doc.first_child()));
}

// Each colour command line: its result, then the sprite's colour once its tweens ran. The sprite starts white and
// opaque before every line.
TEST_F(FadeCommandsTest, ColourCommandLines) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  struct Case {
    const wchar_t* line;
    CommandResult result;
    CoreMath::Colour colour;
  };
  const Case cases[] = {
      {L"alpha mira 128 500", CommandResult::success, {255, 255, 255, 128}},
      {L"alpha2 mira -20 500", CommandResult::success, {255, 255, 255, 235}},
      {L"alpha mira 12.7", CommandResult::success, {255, 255, 255, 12}},
      {L"alpha mira half", CommandResult::failure_invalid_tokens, {255, 255, 255, 255}},
      {L"alpha mira", CommandResult::failure_unmatched_line, {255, 255, 255, 255}},
      {L"rgb mira #FF8000 300", CommandResult::success, {255, 128, 0, 255}},
      {L"rgb mira #FF800010 300", CommandResult::success, {255, 128, 0, 255}},
      {L"rgb mira 255 128 0 300", CommandResult::success, {255, 128, 0, 255}},
      {L"rgb2 mira -55 -128 -255", CommandResult::success, {200, 127, 0, 255}},
      {L"rgb mira #XYZ", CommandResult::failure_invalid_tokens, {255, 255, 255, 255}},
      {L"hsl mira 0 100 50 200", CommandResult::success, {255, 0, 0, 255}},
      {L"hsl mira 0 100", CommandResult::failure_unmatched_line, {255, 255, 255, 255}},
      {L"hsl mira 0 x 50", CommandResult::failure_invalid_tokens, {255, 255, 255, 255}},
      {L"alpha nobody 10", CommandResult::success, {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<CColour>().SetColour({255, 255, 255, 255});
    EXPECT_EQ(Run(c.line), c.result);
    Settle(*sprite);
    EXPECT_EQ(ColourOf(*sprite), c.colour);
  }
}

// The tween records the colour commands build: channels, type, easing at its fixed place, duration, relative form.
TEST_F(FadeCommandsTest, ColourTweenRecords) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  constexpr float u = TweenValueMarker::untouched;
  struct Case {
    const wchar_t* line;
    TweenType type;
    TweenMethod method;
    double duration_ms;
    std::vector<float> init;
    std::vector<float> dest;
  };
  const Case cases[] = {
      {L"alpha mira 128 500", TweenType::Colour, TweenMethod::Linear, 500, {u, u, u, 255}, {u, u, u, 128}},
      {L"alpha mira 128 500 a2", TweenType::Colour, static_cast<TweenMethod>(2), 500, {u, u, u, 255}, {u, u, u, 128}},
      // The easing token sits at its fixed place only.
      {L"alpha mira 128 a2", TweenType::Colour, TweenMethod::Linear, 0, {u, u, u, 255}, {u, u, u, 128}},
      {L"alpha2 mira -55 400", TweenType::Colour, TweenMethod::Linear, 400, {u, u, u, 255}, {u, u, u, 200}},
      {L"rgb mira #FF8000 300 a3",
       TweenType::Colour,
       static_cast<TweenMethod>(3),
       300,
       {255, 255, 255, u},
       {255, 128, 0, u}},
      {L"hsl mira 120 50 40 250", TweenType::HSL, TweenMethod::Linear, 250, {0, 0, 100, u}, {120, 50, 40, u}},
      {L"hsl2 mira 120 0 -50 250", TweenType::HSL, TweenMethod::Linear, 250, {0, 0, 100, u}, {120, 0, 50, u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    NState_Abstract& state = sprite->ChangeState(NStateGetMethod::PUSH);
    state.GetComponent<CTweenCtrl>().ClearTweenStack();
    state.GetComponent<CColour>().SetColour({255, 255, 255, 255});
    static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(0);
    ASSERT_EQ(Run(c.line), CommandResult::success);
    if (c.duration_ms == 0) {
      EXPECT_TRUE(Tweens(*sprite).empty());
      continue;
    }
    ASSERT_EQ(Tweens(*sprite).size(), 1u);
    const TweenInfo& tween = Tweens(*sprite)[0];
    EXPECT_EQ(tween.tweenType, c.type);
    EXPECT_EQ(tween.method, c.method);
    EXPECT_NEAR(tween._duration_ms, c.duration_ms, 1e-6);
    EXPECT_EQ(tween.initVals, c.init);
    EXPECT_EQ(tween.destVals, c.dest);
    EXPECT_FALSE(tween.killEntityWhenDone);
    Settle(*sprite);
  }
}

// Blend modes: the presets, custom factor and equation words (unknown words give Zero and Add), and a line that
// names no mode.
TEST_F(FadeCommandsTest, BlendModeLines) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  struct Case {
    const wchar_t* line;
    CommandResult result;
    BlendMode mode;
  };
  const Case cases[] = {
      {L"blendMode mira BlendAdd", CommandResult::success, BlendAdd},
      {L"blendMode mira BlendMultiply", CommandResult::success, BlendMultiply},
      {L"blendMode mira BlendNone", CommandResult::success, BlendNone},
      {L"blendMode mira SrcColor One", CommandResult::success, BlendMode(0x0300, 1, 0x8006)},
      {L"blendMode mira DstAlpha OneMinusDstColor ReverseSubtract", CommandResult::success,
       BlendMode(0x0304, 0x0307, 0x800B)},
      {L"blendMode mira SrcAlpha One Subtract One Zero Add", CommandResult::success,
       BlendMode(0x0302, 1, 0x800A, 1, 0, 0x8006)},
      {L"blendMode mira Nonsense One Other", CommandResult::success, BlendMode(0, 1, 0x8006)},
      {L"blendMode mira Unknown", CommandResult::success, BlendAlpha},
      {L"blendMode mira BlendAdd", CommandResult::success, BlendAdd},
      {L"blendMode mira, nobody", CommandResult::failure_invalid_tokens, BlendAdd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    EXPECT_EQ(Run(c.line), c.result);
    EXPECT_EQ(sprite->GetState().GetComponent<CSpriteAnimationCtrl>().GetData().blendMode, c.mode);
  }
}

// Mirroring turns by 180 degrees at once and twice brings the sprite back; filtering per sprite and by default.
TEST_F(FadeCommandsTest, MirroringAndFiltering) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  const auto rotation = [&] { return sprite->GetState().GetComponent<CTransform>().GetRotation(); };
  EXPECT_EQ(Run(L"inverse mira up.down"), CommandResult::success);
  EXPECT_EQ(rotation(), (CoreMath::Vector3{180, 0, 0}));
  EXPECT_EQ(Run(L"inverse mira left.right"), CommandResult::success);
  EXPECT_EQ(rotation(), (CoreMath::Vector3{180, 180, 0}));
  EXPECT_EQ(Run(L"inverse mira up.down"), CommandResult::success);
  EXPECT_EQ(Run(L"inverse mira sideways"), CommandResult::success);
  EXPECT_EQ(rotation(), (CoreMath::Vector3{0, 180, 0}));

  const auto smooth = [&] { return sprite->GetState().GetComponent<CSpriteAnimationCtrl>().GetData().texture_smooth; };
  EXPECT_EQ(Run(L"imageQuality mira -1"), CommandResult::success);
  EXPECT_EQ(smooth(), std::optional<bool>(true));
  EXPECT_EQ(Run(L"imageQuality mira 0"), CommandResult::success);
  EXPECT_EQ(smooth(), std::optional<bool>(false));
  EXPECT_EQ(Run(L"imageQuality mira fine"), CommandResult::failure_invalid_tokens);

  SysVars& vars = CoreHelper::SysVars();
  EXPECT_EQ(Run(L"imageDefaultQuality 1"), CommandResult::success);
  EXPECT_EQ(vars.imageDefaultQuality.getCurVal(), 1);
  EXPECT_EQ(Run(L"imageDefaultQuality -1"), CommandResult::success);
  EXPECT_EQ(vars.imageDefaultQuality.getCurVal(), 0);
  EXPECT_EQ(Run(L"imageDefaultQuality 2"), CommandResult::success);
  EXPECT_EQ(Run(L"imageDefaultQuality high"), CommandResult::failure_invalid_tokens);
  EXPECT_EQ(vars.imageDefaultQuality.getCurVal(), 1);
}

// `delayedDestroy` destroys after its time in milliseconds; a speed is no time.
TEST_F(FadeCommandsTest, DelayedDestroy) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(Run(L"delayedDestroy mira 2ups"), CommandResult::failure_invalid_tokens);
  EXPECT_EQ(Run(L"delayedDestroy mira 2000 skipNone"), CommandResult::success);
  ASSERT_EQ(Tweens(*sprite).size(), 1u);
  EXPECT_EQ(Tweens(*sprite)[0].tweenType, TweenType::DelayedDestroy);
  EXPECT_EQ(Tweens(*sprite)[0].skip_condition, 2);
  Step(*sprite, 1900);
  EXPECT_TRUE(Alive(L"mira"));
  Step(*sprite, 100);
  EXPECT_FALSE(Alive(L"mira"));
}

// `image` changes a sprite's picture over its time; a missing picture fails the line.
TEST_F(FadeCommandsTest, ImageLines) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  AddPicture(CheckStreamLoadMgr(), L"red2.png", 2, 1, {kRed, kRed});
  EXPECT_EQ(Run(L"image mira red2.png"), CommandResult::success);
  Step(*sprite, 16);
  ExpectRect(
      Draw(*sprite), 3, 2, 5, 3, [](int, int) { return kRed; }, kNone, "new picture");
  EXPECT_EQ(Run(L"image mira nowhere.png 100"), CommandResult::failure_error_handled);
  EXPECT_EQ(Run(L"image mira"), CommandResult::failure_unmatched_line);
  CheckLogMgr()._error_logs.clear();
}

// A script waiting for `image` reads on when its sprite goes first: destroyed after a delay, or replaced.
TEST_F(FadeCommandsTest, AWaitedImageChangeEndsWhenItsSpriteGoes) {
  AddPicture(CheckStreamLoadMgr(), L"red2.png", 2, 1, {kRed, kRed});
  for (const wchar_t* ending : {L"delayedDestroy mira 100", L"cg mira white2.png 0 0 0"}) {
    SCOPED_TRACE(NHelper::ws2s(ending));
    std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
    ASSERT_TRUE(sprite);
    CurParser().setParserState(ParserState::TRY_WAIT_CMDFIN);
    ASSERT_EQ(Run(L"image mira red2.png 1000"), CommandResult::success);
    ASSERT_EQ(CurParser().getParserState(), ParserState::WAIT_CMDFIN);
    ASSERT_EQ(Run(ending), CommandResult::success);
    Step(*sprite, 100);
    EXPECT_NE(sprite->GetRunState(), NRunState::running);
    sprite.reset();
    CObjMgr::GetInstance().RemoveDead();
    EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_CONT);
    CObjMgr::GetInstance().RemoveEntities();
  }
}

// A sprite replaced while a script waits for its tween is reported once, not again when the tree lets it go.
TEST_F(FadeCommandsTest, AReplacedSpriteWithASyncTweenIsReportedOnce) {
  std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  CurParser().setParserState(ParserState::TRY_WAIT_CMDFIN);
  ASSERT_EQ(Run(L"alpha mira 128 1000"), CommandResult::success);
  ASSERT_TRUE(Tweens(*sprite).size() == 1u && Tweens(*sprite)[0].isSyncCmd);
  std::string log;
  {
    corvane_test::ConsoleLog console;
    ASSERT_EQ(Run(L"cg mira white2.png 0 0 0"), CommandResult::success);
    CObjMgr::GetInstance().RemoveDead();
    sprite->Destroy();
    log = console.Take();
  }
  size_t reports = 0;
  for (size_t at = log.find("with sync tween"); at != std::string::npos; at = log.find("with sync tween", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u) << log;
  EXPECT_NE(log.find("attempting to destroy obj:mira with sync tween"), std::string::npos) << log;
}

// `screenOut` fades every object of the screen space and destroys those it may, holding the script until the end;
// outside play mode all at once.
TEST_F(FadeCommandsTest, ScreenFadesOutEveryObject) {
  for (const bool gameplay : {true, false}) {
    SCOPED_TRACE(gameplay);
    CoreHelper::CoreVars().gameplaymode = gameplay;
    const std::shared_ptr<NSprite> mira = PlaceSprite(L"mira");
    const std::shared_ptr<NSprite> tomas = PlaceSprite(L"tomas");
    ASSERT_TRUE(mira && tomas);
    CurParser().setParserState(ParserState::PARSE_CONT);
    ASSERT_EQ(Run(L"screenOut 1000"), CommandResult::success);
    if (gameplay) {
      EXPECT_EQ(CurParser().getParserState(), ParserState::WAIT_CMDFIN);
      ASSERT_EQ(Tweens(*mira).size(), 1u);
      EXPECT_TRUE(Tweens(*mira)[0].killEntityWhenDone);
      EXPECT_TRUE(Tweens(*mira)[0].isSyncCmd);
      Step(*mira, 1000);
      Step(*tomas, 1000);
    }
    EXPECT_FALSE(Alive(L"mira"));
    EXPECT_FALSE(Alive(L"tomas"));
    EXPECT_NE(CurParser().getParserState(), ParserState::WAIT_CMDFIN);
    CObjMgr::GetInstance().RemoveDead();
  }
  const std::shared_ptr<NCamera> camera = CoreHelper::Entities().pCamera;
  if (camera) {
    EXPECT_FALSE(camera->IsKilledOrPendingDestroy());
  }
}

// With an alpha texture `screenOut` leaves the objects alone and wipes the presented frame out through the post
// shader: half-way the low half of the frame shows the clear colour beneath, the high half the scene. At the end
// the post shader is gone, the scene is cleared (the background fades out in 0 ms and goes at its next step, the
// camera stays) and the script reads on.
TEST_F(FadeCommandsTest, ScreenWipesOutThroughThePostShader) {
  auto& render = static_cast<qortests::CRenderMgr&>(CRenderMgr::GetInstance());
  CoreHelper::CoreVars().viewport_size = {kWidth, kHeight};
  ASSERT_TRUE(render.Init(kWidth, kHeight));
  corvane_check::OffscreenTarget window(kWidth, kHeight);
  render.PresentInto(window.framebuffer);
  CoreHelper::SysVars().clear.PushNewVal(CoreMath::Colour{0, 0, 255, 255});
  AddPicture(CheckStreamLoadMgr(), L"red2.png", 2, 1, {kRed, kRed});
  const std::shared_ptr<NSprite> back = NSprite::Create(NType::bg, L"back", L"red2.png");
  ASSERT_TRUE(back && CObjMgr::GetInstance().AddToEntities(back));

  static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(1);
  CurParser().setParserState(ParserState::PARSE_CONT);
  ASSERT_EQ(Run(L"screenOut 1000 wipe.png"), CommandResult::success);
  EXPECT_TRUE(render.HasPostShaders());
  EXPECT_TRUE(Tweens(*back).empty());
  EXPECT_EQ(CurParser().getParserState(), ParserState::WAIT_CMDFIN);

  static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(499);
  EXPECT_TRUE(render.UpdatePostShaders());
  render.Render();
  const Pixels pixels = window.read();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(pixels.atFromTop(x, y), x < kWidth / 2 ? kBlue : kRed) << x << "," << y;

  static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(500);
  EXPECT_FALSE(render.UpdatePostShaders());
  EXPECT_NE(CurParser().getParserState(), ParserState::WAIT_CMDFIN);
  if (!Tweens(*back).empty()) Step(*back, 1);
  EXPECT_FALSE(Alive(L"back"));
  if (const std::shared_ptr<NCamera> camera = CoreHelper::Entities().pCamera) {
    EXPECT_FALSE(camera->IsKilledOrPendingDestroy());
  }
  CObjMgr::GetInstance().RemoveDead();
  render.Render();
  const Pixels cleared = window.read();
  EXPECT_EQ(cleared.atFromTop(kWidth - 1, 0), kBlue);
  CheckLogMgr()._error_logs.clear();
}

// `screenIn` with an alpha texture sets every object's alpha to 255 at once and wipes the frame in.
TEST_F(FadeCommandsTest, ScreenWipesIn) {
  const std::shared_ptr<NSprite> mira = PlaceSprite(L"mira");
  ASSERT_TRUE(mira);
  mira->ChangeState(NStateGetMethod::PUSH).GetComponent<CColour>().SetColour({255, 255, 255, 40});
  ASSERT_EQ(Run(L"screenIn 1000 wipe.png 0.3"), CommandResult::success);
  EXPECT_FLOAT_EQ(ColourOf(*mira).a, 255.0f);
  EXPECT_TRUE(CRenderMgr::GetInstance().HasPostShaders());
  EXPECT_EQ(CurParser().getParserState(), ParserState::WAIT_CMDFIN);
  CRenderMgr::GetInstance().ClearPostShaders();
  EXPECT_FALSE(CRenderMgr::GetInstance().HasPostShaders());
}

}  // namespace
