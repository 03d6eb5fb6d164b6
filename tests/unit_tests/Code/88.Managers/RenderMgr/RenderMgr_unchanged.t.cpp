// Checks of unchanged frames: a frame whose draw calls are the last frame's is not drawn again (the target and the
// window keep the last frame), and every kind of change to what is drawn shows at the latest one frame later,
// exactly as a full draw shows it: an object moved, its colour set or tweened, a text revealed letter by letter,
// the camera moved, a post effect, a new render size; a sprite moving wholly off the screen changes nothing. Read
// back pixel by pixel.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/StateObj.h"
#include "80.Obj/Camera/NCamera.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBatch.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Node.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerText.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "89.Misc/Helper.h"
#include "90.Utility/GL/DrawSignature.h"
#include "90.Utility/GL/Texture2D.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/RenderMgr/RenderMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"
#include "Utilities/UserShader.h"

namespace {

using namespace qor;
using namespace sprite_checks;

constexpr int64_t kNsPerMs = 1'000'000;
const tstring kFont = NConstants::test_data_absolute_directory + L"NotoSansCJKjp-Regular.ttf";

// A game's fragment stage that shows two of its variables: red is var0, green var2, where the picture is.
constexpr const char* kVarsShader = R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
uniform float var0;
uniform float var2;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
  vec4 p = v_colour * texture(texture_original, v_texCoords.xy);
  FragColor = vec4(var0, var2, 0.0, p.a);
}
)";

// How often `what` stands in `text`.
int Occurrences(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// A game's fragment stage: the picture with its green times the effect's time passed.
const std::string kTimeTintShader =
    corvane_check::UserFragmentShader("vec4(p.r, p.g * time_passed_fraction, p.b, p.a)");

// An effect that keeps the time it was given.
class AgeingShader : public NShader {
 public:
  AgeingShader() : NShader(L"ageing") {}
  bool Update(float ms) override {
    aged_ms += ms;
    return false;
  }
  float aged_ms = 0;
};

bool SamePixels(const Pixels& a, const Pixels& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (!(a.at(x, y) == b.at(x, y))) return false;
  return true;
}

// The checking mode's switch and its report, given back whatever happens to the check that changes them.
struct CheckingModeKept {
  bool was_on = CRenderMgr::check_unchanged_frames;
  std::function<void(const std::string&)> report = CRenderMgr::report_frame_difference;
  CheckingModeKept() = default;
  CheckingModeKept(const CheckingModeKept&) = delete;
  CheckingModeKept& operator=(const CheckingModeKept&) = delete;
  ~CheckingModeKept() {
    CRenderMgr::check_unchanged_frames = was_on;
    CRenderMgr::report_frame_difference = report;
  }
};

// The checking mode's reports go into `reports`.
void CollectFrameReports(std::vector<std::string>& reports) {
  CRenderMgr::report_frame_difference = [&reports](const std::string& report) { reports.push_back(report); };
}

// The ways a frame is drawn: in full every time, signed first and skipped when it repeats, and skipped frames
// drawn once more by the checking mode.
struct DrawMode {
  const char* name;
  bool skipping;
  bool checking;
};
constexpr DrawMode kDrawModes[] = {
    {"drawn in full", false, false}, {"signed first", true, false}, {"checked", true, true}};

// A scene of kWidth x kHeight presented into a window of its own, on a clock the checks move, with unchanged
// frames left undrawn.
class UnchangedFrameTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    CTimeMgr::SetInstance(std::make_unique<qortests::CTimeMgr>([this] { return _now; }));
    CoreHelper::CoreVars().gameplaymode = true;
    CoreHelper::CoreVars().viewport_size = {kWidth, kHeight};
    CoreHelper::SysVars().imageDefaultQuality.getCurValToModify() = 0;
    CCameraMgr::GetInstance().SetViewportSize({kWidth, kHeight});
    ASSERT_TRUE(Renderer().Init(kWidth, kHeight));
    Renderer().PresentInto(_window.framebuffer);
    AddPicture(CheckStreamLoadMgr(), L"white2.png", 2, 1, {kWhite, kWhite});
    AddPicture(CheckStreamLoadMgr(), L"wipe.png", 2, 1, {Rgba{0, 0, 0, 255}, Rgba{255, 255, 255, 255}});
    CRenderMgr::skip_unchanged_frames = true;
  }
  void TearDown() override {
    CRenderMgr::skip_unchanged_frames = false;
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }

  static qortests::CRenderMgr& Renderer() { return static_cast<qortests::CRenderMgr&>(CRenderMgr::GetInstance()); }
  static CommandResult Run(const tstring& line) {
    ParseInfo info;
    info.line = line;
    info.tokens = ParseHandler::Line2QorTokens(line);
    info.parse_type = 1;
    return CommandHelper::ExecuteCommand(info);
  }
  // A 2 x 1 white cg at (3, 2) (or of another picture).
  static std::shared_ptr<NSprite> PlaceSprite(const tstring& name, const tstring& picture = L"white2.png") {
    std::shared_ptr<NSprite> sprite = NSprite::Create(NType::cg, name, picture);
    EXPECT_TRUE(sprite);
    if (!sprite) return nullptr;
    sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetPosition({3, 2, 0});
    EXPECT_TRUE(CObjMgr::GetInstance().AddToEntities(sprite));
    return sprite;
  }

  // One frame as the core draws it, `ms` after the last; true when it was drawn and presented.
  bool Frame(int64_t ms = 10) {
    _now += ms * kNsPerMs;
    CCameraMgr::GetInstance().RecalculateMatrices();
    const uint32_t drawn_before = Renderer().FramesDrawn();
    Renderer().Render();
    const bool drawn = Renderer().FramesDrawn() != drawn_before;
    EXPECT_EQ(Renderer().FramePresented(), drawn);
    return drawn;
  }
  // One frame as the core runs it, `ms` after the last: the objects' update pass, then the draw.
  bool UpdatedFrame(int64_t ms) {
    _now += ms * kNsPerMs;
    CObjMgr::GetInstance().Update();
    return Frame(0);
  }
  // One frame as the core runs it, `ms` after the last: the frame's update of what it draws, then the frame pass.
  bool CoreFrame(int64_t ms) {
    static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaRenderMs(static_cast<double>(ms));
    _now += ms * kNsPerMs;
    CCameraMgr::GetInstance().RecalculateMatrices();
    Renderer().UpdateFrameObjects();
    const uint32_t drawn_before = Renderer().FramesDrawn();
    Renderer().Render();
    return Renderer().FramesDrawn() != drawn_before;
  }
  // One frame as the core runs it, `ms` after the last: the objects' passes (the last one fixes their world
  // matrices), then the frame's update of what it draws and the frame pass; true when drawn.
  bool LoopFrame(int64_t ms) {
    static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(static_cast<float>(ms));
    CObjMgr::GetInstance().Update_First();
    CObjMgr::GetInstance().Update();
    CObjMgr::GetInstance().Update_Last();
    return CoreFrame(ms);
  }
  // Frames until one is not drawn (at most 20): the scene stands still.
  void Settle() {
    for (int i = 0; i < 20 && Frame(); ++i) {
    }
  }
  Pixels Shown() const { return _window.read(); }
  // What a frame drawn in full shows now.
  Pixels FullFrame() {
    Renderer().RequestFullFrame();
    EXPECT_TRUE(Frame(0));
    return Shown();
  }

  int64_t _now = 1'000 * kNsPerMs;
  corvane_check::OffscreenTarget _window{kWidth, kHeight};
};

// The first frame sets up what later frames reuse; from the second on the calls repeat, and the third frame is the
// first one left undrawn.
TEST_F(UnchangedFrameTest, AStillSceneIsDrawnUntilTwoFramesAgreeAndThenLeftAsItIs) {
  ASSERT_TRUE(PlaceSprite(L"mira"));
  EXPECT_TRUE(Frame());
  EXPECT_TRUE(Frame());
  EXPECT_TRUE(Frame());
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Frame()) << "frame " << i;
  ExpectRect(
      Shown(), 3, 2, 5, 3, [](int, int) { return kWhite; }, Rgba{0, 0, 0, 255}, "shown");

  // Nothing touches the target or the window while the scene stands still: marks painted into both stay.
  for (GLuint framebuffer : {Renderer().GetFrameBuffer()->id(), _window.framebuffer->id()}) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  EXPECT_FALSE(Frame());
  const Rgba magenta{255, 0, 255, 255};
  EXPECT_EQ(corvane_check::ReadPixels(*Renderer().GetFrameBuffer()).at(0, 0), magenta);
  EXPECT_EQ(Shown().at(0, 0), magenta);

  // A frame asked for in full (the window was exposed) is drawn whatever its calls.
  const Pixels full = FullFrame();
  ExpectRect(
      full, 3, 2, 5, 3, [](int, int) { return kWhite; }, Rgba{0, 0, 0, 255}, "full");
  EXPECT_FALSE(Frame());
}

// Frames asked for after the window may have lost its picture are all drawn in full, however many are asked; a frame
// that leaves the window alone (a save's screenshot) does not count as one.
TEST_F(UnchangedFrameTest, FramesAskedForAfterAWindowChangeAreAllDrawn) {
  ASSERT_TRUE(PlaceSprite(L"mira"));
  Settle();
  EXPECT_FALSE(Frame());
  Renderer().RequestFullFrame(CRenderMgr::kFramesAfterWindowChange);
  const EngineState state = CoreHelper::CoreVars().engineState;
  CoreHelper::CoreVars().engineState = EngineState::screenshot;
  Renderer().Render();
  EXPECT_FALSE(Renderer().FramePresented());
  CoreHelper::CoreVars().engineState = state;
  for (int i = 0; i < CRenderMgr::kFramesAfterWindowChange; ++i) EXPECT_TRUE(Frame()) << "frame " << i;
  EXPECT_FALSE(Frame());
}

// In the checking mode every frame the rule leaves undrawn (or, with frames not skipped, would leave undrawn) is
// drawn anyway and compared with the frame on screen. A picture changed behind the draw calls' back is reported with
// the frame and the object drawn there, and the targets on screen are left as they are; a frame that only repeats
// the last one reports nothing.
TEST_F(UnchangedFrameTest, CheckingModeReportsAnUndrawnFrameThatDiffersFromTheScreen) {
  std::vector<std::string> reports;
  const CheckingModeKept restore;
  CRenderMgr::check_unchanged_frames = true;
  CollectFrameReports(reports);
  for (const bool skipping : {true, false}) {
    SCOPED_TRACE(skipping ? "frames skipped" : "frames drawn");
    CRenderMgr::skip_unchanged_frames = skipping;
    reports.clear();
    // Each pass changes a picture of its own behind the calls' back.
    const std::shared_ptr<NSprite> sprite =
        PlaceSprite(skipping ? L"mira" : L"sol", skipping ? L"white2.png" : L"wipe.png");
    ASSERT_TRUE(sprite);
    Settle();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame(), !skipping);
    EXPECT_TRUE(reports.empty()) << reports.front();
    const Pixels before = Shown();

    // The sprite's picture turns red (then green) without a call of the GL layer: the draw calls stay the same. The
    // texture bound before is bound again, as the layer left it.
    const std::shared_ptr<Texture>& texture = sprite->GetState().GetComponent<CSpriteAnimationCtrl>().GetTexture();
    ASSERT_TRUE(texture && texture->getTextureToRender());
    const uint8_t g = skipping ? 0 : 255;
    const uint8_t r = skipping ? 255 : 0;
    const uint8_t colour[8] = {r, g, 0, 255, r, g, 0, 255};
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture->getTextureToRender()->id());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, colour);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    EXPECT_EQ(Frame(), !skipping);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("frame check: frame "), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find(skipping ? "'mira'" : "'sol'"), std::string::npos) << reports[0];
    if (skipping) {
      EXPECT_TRUE(SamePixels(before, Shown()));
    }
    sprite->Destroy();
    CObjMgr::GetInstance().RemoveDead();
  }
}

// With drawing off (`allowRender false`) a frame shows the last scene drawn, whatever the lines after it change: the
// checking mode compares that frame, not a scene it drew for an earlier check, and says nothing of objects that the
// script made or destroyed meanwhile. A real difference is still reported, and the objects of the scene on screen
// that are gone since are counted, not read.
TEST_F(UnchangedFrameTest, WithDrawingOffTheCheckingModeComparesTheFrameOnScreen) {
  std::vector<std::string> reports;
  const CheckingModeKept restore;
  CRenderMgr::check_unchanged_frames = true;
  CollectFrameReports(reports);
  // Sprites drawn plainly, so that no check of a shortcut draws the scene into the check's own targets again (as
  // while a large picture still goes up band by band).
  struct PlainSprites {
    PlainSprites() { CSpriteBatch::take_shortcuts = false; }
    ~PlainSprites() { CSpriteBatch::take_shortcuts = true; }
    PlainSprites(const PlainSprites&) = delete;
    PlainSprites& operator=(const PlainSprites&) = delete;
  } const plain_sprites;
  std::shared_ptr<NSprite> mira = PlaceSprite(L"mira");
  ASSERT_TRUE(mira);
  Settle();
  EXPECT_FALSE(Frame());
  // A second picture drawn once, then drawing goes off before a frame is left undrawn: the check's own targets
  // still hold the scene without it.
  std::shared_ptr<NSprite> sol = PlaceSprite(L"sol", L"wipe.png");
  ASSERT_TRUE(sol);
  sol->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetPosition({0, 0, 0});
  EXPECT_TRUE(Frame());
  ASSERT_EQ(Run(L"allowRender false"), CommandResult::success);
  Settle();
  const Pixels shown = Shown();
  // The script replaces both pictures: the frame on screen keeps showing them, on purpose.
  mira->Destroy();
  sol->Destroy();
  mira.reset();
  sol.reset();
  CObjMgr::GetInstance().RemoveDead();
  ASSERT_TRUE(PlaceSprite(L"back2", L"wipe.png"));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Frame()) << "frame " << i;
  EXPECT_TRUE(reports.empty()) << reports.front();
  EXPECT_TRUE(SamePixels(shown, Shown()));

  // The frame on screen changed behind the draw calls' back: reported, with the two pictures that were drawn there.
  glBindFramebuffer(GL_FRAMEBUFFER, Renderer().GetFrameBuffer()->id());
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_FALSE(Frame());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("frame check: frame "), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("(2 drawn by the last pass are gone since)"), std::string::npos) << reports[0];
  EXPECT_EQ(reports[0].find("'back2'"), std::string::npos) << reports[0];
}

// A frame of the window's size whose picture is opaque throughout is copied into the window; one whose alpha a clear
// colour or a blend mode lets through, or a window of another size, is presented plainly, and so is every frame while
// the copy is off. Either way the window shows what the plain presentation shows, drawing on or off (then the target
// as it stands), and the checking mode, which presents each copied frame plainly as well, finds nothing.
TEST_F(UnchangedFrameTest, AnOpaqueFrameOfTheWindowsSizeIsCopiedIntoItAsThePlainPresentShowsIt) {
  std::vector<std::string> reports;
  const CheckingModeKept restore;
  CollectFrameReports(reports);
  CRenderMgr::check_unchanged_frames = true;
  CRenderMgr::skip_unchanged_frames = false;
  const Rgba half{200, 40, 90, 128};
  AddPicture(CheckStreamLoadMgr(), L"half2.png", 2, 1, {half, Rgba{10, 250, 30, 255}});
  corvane_check::OffscreenTarget larger{kWidth + 4, kHeight + 2};
  const CoreMath::Colour clear = CoreHelper::SysVars().clear.getCurVal();
  struct Case {
    const char* name;
    std::function<void(NSprite& glass)> change;
    bool copied;
  };
  const Case cases[] = {
      {"opaque clear colour, alpha blending", [](NSprite&) {}, true},
      {"added light", [](NSprite&) { ASSERT_EQ(Run(L"blendMode glass BlendAdd"), CommandResult::success); }, true},
      {"multiplied: the alpha comes through",
       [](NSprite&) { ASSERT_EQ(Run(L"blendMode glass BlendMultiply"), CommandResult::success); }, false},
      {"replaced: the alpha comes through",
       [](NSprite&) { ASSERT_EQ(Run(L"blendMode glass BlendNone"), CommandResult::success); }, false},
      {"a clear colour that is not opaque",
       [](NSprite&) {
         CoreHelper::SysVars().clear.getCurValToModify() = CoreMath::Colour{0, 0, 255, 100};
       },
       false},
      {"drawing off, the scene moved on",
       [](NSprite& glass) {
         ASSERT_EQ(Run(L"allowRender false"), CommandResult::success);
         glass.ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetPosition({0, 0, 0});
       },
       true},
      {"a window of another size", [&](NSprite&) { Renderer().PresentInto(larger.framebuffer); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    const std::shared_ptr<NSprite> mira = PlaceSprite(L"mira");
    const std::shared_ptr<NSprite> glass = PlaceSprite(L"glass", L"half2.png");
    ASSERT_TRUE(mira && glass);
    glass->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetPosition({4, 2, 1});
    EXPECT_TRUE(Frame());
    c.change(*glass);
    const auto shown = [&] {
      return Renderer().GetDefaultFramebuffer().id() == larger.framebuffer->id() ? larger.read() : Shown();
    };
    std::vector<Pixels> pictures;
    for (const bool by_copy : {true, false}) {
      CRenderMgr::present_by_copy = by_copy;
      EXPECT_TRUE(Frame(0));
      EXPECT_EQ(Renderer().FramePresentedByCopy(), by_copy && c.copied);
      pictures.push_back(shown());
    }
    CRenderMgr::present_by_copy = true;
    EXPECT_TRUE(SamePixels(pictures[0], pictures[1]));
    EXPECT_TRUE(reports.empty()) << reports.front();
    // The next case starts from the defaults.
    ASSERT_EQ(Run(L"allowRender true"), CommandResult::success);
    CoreHelper::SysVars().clear.getCurValToModify() = clear;
    Renderer().PresentInto(_window.framebuffer);
    mira->Destroy();
    glass->Destroy();
    CObjMgr::GetInstance().RemoveDead();
  }
}

// The checking mode's plain presentation of a copied frame finds a copy that would differ: a target whose alpha was
// lowered behind the draw calls' back, presented with drawing off, is copied as it stands and reported.
TEST_F(UnchangedFrameTest, TheCheckingModeReportsACopiedFrameThatAPlainPresentShowsOtherwise) {
  std::vector<std::string> reports;
  const CheckingModeKept restore;
  CollectFrameReports(reports);
  CRenderMgr::check_unchanged_frames = true;
  CRenderMgr::skip_unchanged_frames = false;
  ASSERT_TRUE(PlaceSprite(L"mira"));
  EXPECT_TRUE(Frame());
  ASSERT_EQ(Run(L"allowRender false"), CommandResult::success);
  EXPECT_TRUE(Frame());
  EXPECT_TRUE(Renderer().FramePresentedByCopy());
  EXPECT_TRUE(reports.empty()) << reports.front();
  glBindFramebuffer(GL_FRAMEBUFFER, Renderer().GetFrameBuffer()->id());
  glClearColor(1, 0, 1, 0.5f);
  glClear(GL_COLOR_BUFFER_BIT);
  Renderer().RequestFullFrame();
  EXPECT_TRUE(Frame(0));
  EXPECT_TRUE(Renderer().FramePresentedByCopy());
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports.back().find("was copied into the window, but presented plainly it differs"), std::string::npos)
      << reports.back();
  ASSERT_EQ(Run(L"allowRender true"), CommandResult::success);
}

// Each change is found by the first frame after it and drawn by the second at the latest; what is shown then is
// what a full draw shows, and unlike what was shown before. The changes add up: the post effect wipes the left half
// of the frame (and the sprite there) away, the clear colour then shows in the right half.
TEST_F(UnchangedFrameTest, EveryChangeToWhatIsDrawnShowsByTheNextFrame) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  struct Case {
    const char* name;
    std::function<void()> change;
    // A new render target shows the same scene again; it is drawn at once.
    bool shows_something_else = true;
  };
  auto transform = [&]() -> CTransform& {
    return sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>();
  };
  auto camera = []() -> CTransform& {
    return CoreHelper::Entities().pCamera->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>();
  };
  const CoreMath::Vector3 camera_home = camera().GetPosition();
  const Case cases[] = {
      {"camera moved",
       [&] {
         camera().SetPosition({camera_home.x - 2, camera_home.y - 1, camera_home.z});
       }},
      {"camera moved back", [&] { camera().SetPosition(camera_home); }},
      {"object moved",
       [&] {
         transform().SetPosition({5, 3, 0});
       }},
      {"colour set",
       [&] {
         sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<CColour>().SetColour({255, 0, 0, 255});
       }},
      {"colour tween",
       [&] {
         ASSERT_EQ(Run(L"fadeout mira 1000"), CommandResult::success);
         static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(500);
         sprite->DoUpdate();
       }},
      {"object moved to the left half",
       [&] {
         transform().SetPosition({2, 2, 0});
       }},
      {"post effect",
       [&] {
         CParserMgr::GetInstance().CurParser().setParserState(ParserState::PARSE_CONT);
         ASSERT_EQ(Run(L"screenOut 1000 wipe.png"), CommandResult::success);
         static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(499);
         EXPECT_TRUE(Renderer().UpdatePostShaders());
       }},
      {"render targets made again", [&] { ASSERT_TRUE(Renderer().Init(kWidth, kHeight)); }, false},
      {"clear colour",
       [&] {
         CoreHelper::SysVars().clear.PushNewVal(CoreMath::Colour{0, 0, 255, 255});
       }},
      {"window resized",
       [&] {
         _window.framebuffer->setViewport({{0, 0}, {kWidth / 2, kHeight / 2}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settle();
    EXPECT_FALSE(Frame());
    const Pixels before = Shown();
    c.change();
    const bool at_once = Frame();
    // A change found by an undrawn frame is drawn by the next one.
    if (!at_once) {
      EXPECT_TRUE(Frame());
    }
    const Pixels after = Shown();
    if (c.shows_something_else) {
      EXPECT_FALSE(SamePixels(before, after));
    } else {
      EXPECT_TRUE(at_once);
    }
    EXPECT_TRUE(SamePixels(after, FullFrame()));
  }
  CheckLogMgr()._error_logs.clear();
}

// Kinds of word the draw signature holds, changed alone: two sprites exchange the pictures they already have on the
// GPU (texture binds), one is tinted or moves along its row (the vertex data of the sprites drawn together), the two
// exchange effects whose programs are built (the programs used), one drawn through its effect is tinted (a uniform
// of that program), one changes only its blend state, or the frame goes to another window (the targets), so that
// the frame makes the same calls in all but that kind of word; a signature that left that word out would leave the
// frame as it was. A new effect changes its program with the rest (a user shader's program and the uniforms it is
// given change together). Each change is drawn by the next frame at the latest and shows what a full draw shows.
TEST_F(UnchangedFrameTest, AChangeOfOneKindOfSignedWordAloneIsDrawn) {
  AddPicture(CheckStreamLoadMgr(), L"red2.png", 2, 1, {kRed, kRed});
  AddPicture(CheckStreamLoadMgr(), L"blue2.png", 2, 1, {kBlue, kBlue});
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Shaders/keep.frag", corvane_check::UserFragmentShader("p"));
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Shaders/swap.frag",
                                            corvane_check::UserFragmentShader("vec4(p.b, p.g, p.r, p.a)"));
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Shaders/dim.frag",
                                            corvane_check::UserFragmentShader("vec4(p.rgb * 0.5, p.a)"));
  const std::shared_ptr<NSprite> left = PlaceSprite(L"left", L"red2.png");
  const std::shared_ptr<NSprite> right = PlaceSprite(L"right", L"blue2.png");
  ASSERT_TRUE(left && right);
  right->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetPosition({3, 4, 0});
  CoreHelper::SysVars().clear.PushNewVal(CoreMath::Colour{128, 128, 128, 255});
  const auto animation = [](NSprite& sprite) -> CSpriteAnimationCtrl& {
    return sprite.ChangeState(NStateGetMethod::PUSH).GetComponent<CSpriteAnimationCtrl>();
  };
  const auto exchange_pictures = [&] {
    const std::shared_ptr<Texture> a = animation(*left).GetTexture();
    const std::shared_ptr<Texture> b = animation(*right).GetTexture();
    const SubUV uv = animation(*left).GetSubUV();
    ASSERT_TRUE(animation(*left).SetTexture(b, uv));
    ASSERT_TRUE(animation(*right).SetTexture(a, uv));
  };
  // Each takes the other's effect, whose program is built and was drawn: only the programs used change. An effect
  // taken gives its program its own values again, the values it holds already; those calls belong to no frame, so
  // that the frame differs from the last in the programs alone.
  const auto exchange_effects = [&] {
    const uint64_t waiting = GL::DrawSignature::Detail::Hash();
    const auto effects = [](NSprite& sprite) -> CShaderCtrl& {
      return sprite.ChangeState(NStateGetMethod::PUSH).GetComponent<CShaderCtrl>();
    };
    ASSERT_EQ(effects(*left).GetShaderList().size(), 1u);
    ASSERT_EQ(effects(*right).GetShaderList().size(), 1u);
    const std::shared_ptr<NShader> a = effects(*left).GetShaderList().front();
    const std::shared_ptr<NShader> b = effects(*right).GetShaderList().front();
    ASSERT_TRUE(effects(*left).SetShader(b, nullptr));
    ASSERT_TRUE(effects(*right).SetShader(a, nullptr));
    GL::DrawSignature::Detail::Hash() = waiting;
  };
  // A second window, made before the frames settle: presenting into it changes no word but the window's target.
  const corvane_check::OffscreenTarget other_window{kWidth, kHeight};
  const auto present_into_the_other_window = [&] {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, other_window.framebuffer->id());
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    Renderer().PresentInto(other_window.framebuffer);
  };
  struct Case {
    const char* word;
    std::function<void()> change;
    // Where the frame shows after the change: the window, unless the change gives it another.
    const corvane_check::OffscreenTarget* shown_in = nullptr;
  };
  const Case cases[] = {
      {"buffer data: one is tinted (sprites drawn together carry their colours with their corners)",
       [&] {
         left->ChangeState(NStateGetMethod::PUSH).GetComponent<CColour>().SetColour({128, 128, 128, 255});
       }},
      {"texture binds: the two exchange their pictures", exchange_pictures},
      {"texture binds: and back", exchange_pictures},
      {"buffer data: one moves a pixel along its row",
       [&] {
         right->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetPosition({4, 4, 0});
       }},
      {"programs: one gets a user shader",
       [&] { ASSERT_EQ(Run(L"shaderEffect left swap.frag"), CommandResult::success); }},
      {"programs: it gets another", [&] { ASSERT_EQ(Run(L"shaderEffect left keep.frag"), CommandResult::success); }},
      {"programs: and the first one again",
       [&] { ASSERT_EQ(Run(L"shaderEffect left swap.frag"), CommandResult::success); }},
      {"programs: the other one gets an effect too",
       [&] { ASSERT_EQ(Run(L"shaderEffect right dim.frag"), CommandResult::success); }},
      {"programs: the two exchange their effects", exchange_effects},
      {"uniforms: one drawn through its effect is tinted",
       [&] {
         right->ChangeState(NStateGetMethod::PUSH).GetComponent<CColour>().SetColour({128, 128, 128, 255});
       }},
      {"blend state: one adds its light to what is behind",
       [&] { ASSERT_EQ(Run(L"blendMode left BlendAdd"), CommandResult::success); }},
      {"targets: the frame goes to another window", present_into_the_other_window, &other_window},
  };
  Settle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Settle();
    EXPECT_FALSE(Frame());
    const corvane_check::OffscreenTarget& window = c.shown_in ? *c.shown_in : _window;
    const Pixels before = window.read();
    c.change();
    if (!Frame()) {
      EXPECT_TRUE(Frame()) << "the change was never drawn";
    }
    const Pixels after = window.read();
    EXPECT_FALSE(SamePixels(before, after)) << "the frame shows what it showed before";
    Renderer().RequestFullFrame();
    EXPECT_TRUE(Frame(0));
    EXPECT_TRUE(SamePixels(after, window.read()));
  }
  Renderer().PresentInto(_window.framebuffer);
  CheckLogMgr()._error_logs.clear();
}

// A frame drawn while editing (the script stands before a line that changed the object) draws the object as the
// script's line has it and keeps what the later line recorded: drawn in full, signed first, or checked once more
// (the check reads each object's layer again), back at the later line the object stands where that line put it.
TEST_F(UnchangedFrameTest, FramesDrawnWhileEditingKeepTheLaterLinesOfWhatTheyDraw) {
  std::vector<std::string> reports;
  const CheckingModeKept restore;
  CollectFrameReports(reports);
  CoreHelper::CoreVars().gameplaymode = false;
  int32_t& line = CParserMgr::GetInstance().CurParser().GetData().readlineno;
  const int32_t line_before = line;
  line = 1;
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  line = 5;
  CTransform& later = sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>();
  later.SetPosition({5, 3, 0});
  later.setQorR(2);
  const auto white = [](int, int) { return kWhite; };
  for (const DrawMode& run : kDrawModes) {
    SCOPED_TRACE(run.name);
    CRenderMgr::skip_unchanged_frames = run.skipping;
    CRenderMgr::check_unchanged_frames = run.checking;
    line = 3;
    Renderer().RequestFullFrame();
    for (int frame = 0; frame < 5; ++frame) Frame();
    ExpectRect(Shown(), 3, 2, 5, 3, white, Rgba{0, 0, 0, 255}, "at line 3");
    EXPECT_TRUE(reports.empty()) << reports.front();
    line = 5;
    const CTransform& at_five = sprite->GetState().GetComponent<CTransform>();
    EXPECT_EQ(at_five.GetPositionXY(), (CoreMath::Vector2<float>{5, 3})) << "the line-5 state is gone";
    EXPECT_EQ(at_five.getQorR(), 2.0f);
    ExpectRect(FullFrame(), 5, 3, 7, 4, white, Rgba{0, 0, 0, 255}, "at line 5");
  }
  line = line_before;
}

// Nor does a frame drawn while editing forget what a later line recorded for an object's name and life or for the
// drawing settings it reads: a rename, a destruction and `allowRender` off at line 5 stand there after frames drawn
// at line 3 (which draw the object, under its first name, as line 3 has it).
TEST_F(UnchangedFrameTest, FramesDrawnWhileEditingKeepTheLaterNamesLivesAndSettings) {
  std::vector<std::string> reports;
  const CheckingModeKept restore;
  CollectFrameReports(reports);
  CoreHelper::CoreVars().gameplaymode = false;
  int32_t& line = CParserMgr::GetInstance().CurParser().GetData().readlineno;
  const int32_t line_before = line;
  line = 1;
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  line = 5;
  sprite->SetName(L"mira_later");
  sprite->Destroy();
  CoreHelper::SysVars().allow_render.PushNewVal(false);
  const auto white = [](int, int) { return kWhite; };
  for (const DrawMode& run : kDrawModes) {
    SCOPED_TRACE(run.name);
    CRenderMgr::skip_unchanged_frames = run.skipping;
    CRenderMgr::check_unchanged_frames = run.checking;
    line = 3;
    Renderer().RequestFullFrame();
    for (int frame = 0; frame < 5; ++frame) Frame();
    ExpectRect(Shown(), 3, 2, 5, 3, white, Rgba{0, 0, 0, 255}, "at line 3");
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_EQ(sprite->GetName(), L"mira");
    line = 5;
    EXPECT_EQ(sprite->GetName(), L"mira_later") << "the later name is gone";
    EXPECT_EQ(sprite->GetRunState(), qor::NRunState::dying) << "the later destruction is gone";
    EXPECT_FALSE(CoreHelper::SysVars().allow_render.ValueAtLine()) << "the later setting is gone";
  }
  line = line_before;
}

// While a text is revealed letter by letter every frame that shows more is drawn; once the whole text shows, the
// frames stand still, and the last one shows what a full draw shows.
TEST_F(UnchangedFrameTest, ARevealedTextIsDrawnUntilItsLastLetterShows) {
  constexpr int kBoxWidth = 160;
  constexpr int kBoxHeight = 80;
  CoreHelper::CoreVars().viewport_size = {kBoxWidth, kBoxHeight};
  CCameraMgr::GetInstance().SetViewportSize({kBoxWidth, kBoxHeight});
  ASSERT_TRUE(Renderer().Init(kBoxWidth, kBoxHeight));
  _window = corvane_check::OffscreenTarget(kBoxWidth, kBoxHeight);
  Renderer().PresentInto(_window.framebuffer);
  ParseInfo box;
  box.tokens = {L"textbox", L"box", L"10", L"8", L"0", L"140", L"60", kFont, L"20"};
  ASSERT_EQ(NCommands::Execute_textbox(box), CommandResult::success);
  ParseInfo use;
  use.tokens = {L"useTextbox", L"box"};
  ASSERT_EQ(NCommands::Execute_useTextbox(use), CommandResult::success);
  auto text_box =
      std::dynamic_pointer_cast<NTextbox>(CObjHelper::searchObjWithName(L"box", {NType::textbox}, false).foundEntity);
  ASSERT_TRUE(text_box);
  // A letter every 40 ms.
  text_box->ChangeState(NStateGetMethod::PUSH).textSpeed = 40;
  Settle();

  ParseInfo line;
  line.line = L"\"Hello there";
  ASSERT_EQ(NCommands::Execute_line(line), CommandResult::success);
  int changes = 0;
  int drawn_at_last = -1;
  Pixels last = Shown();
  // 20 ms a frame for 1.2 s: the eleven letters take under half a second.
  for (int frame = 0; frame < 60; ++frame) {
    if (!UpdatedFrame(20)) continue;
    drawn_at_last = frame;
    Pixels shown = Shown();
    if (!SamePixels(last, shown)) ++changes;
    last = std::move(shown);
  }
  // The letters appeared over several drawn frames; then the frames stood still.
  EXPECT_GE(changes, 3);
  EXPECT_LT(drawn_at_last, 50);
  EXPECT_TRUE(SamePixels(last, FullFrame()));
}

// What moves with time moves once a frame, however often the frame is drawn: frames drawn in full, frames signed
// before they are drawn (and then skipped once they repeat), and the checking mode that draws a skipped frame once
// more all age the automatic shader of a layer in view by the frame time, once per frame.
TEST_F(UnchangedFrameTest, TheAutomaticShaderAgesOnceAFrameHoweverOftenTheFrameIsDrawn) {
  std::vector<std::string> reports;
  const CheckingModeKept restore;
  CollectFrameReports(reports);
  ASSERT_TRUE(PlaceSprite(L"mira"));
  for (const DrawMode& run : kDrawModes) {
    SCOPED_TRACE(run.name);
    CRenderMgr::skip_unchanged_frames = run.skipping;
    CRenderMgr::check_unchanged_frames = run.checking;
    const auto shader = std::make_shared<AgeingShader>();
    CoreHelper::SysVars().shader_auto_applied.PushNewVal({-1, 1, shader});
    int drawn = 0;
    for (int frame = 1; frame <= 20; ++frame) {
      if (CoreFrame(20)) ++drawn;
      EXPECT_FLOAT_EQ(shader->aged_ms, 20.0f * static_cast<float>(frame)) << "frame " << frame;
    }
    if (run.skipping) {
      EXPECT_LT(drawn, 20) << "the layer stands still: frames are skipped";
    }
    EXPECT_TRUE(reports.empty()) << reports.front();
    // Out of range, the effect waits.
    CoreHelper::SysVars().shader_auto_applied.PushNewVal({5, 6, shader});
    CoreFrame(20);
    EXPECT_FLOAT_EQ(shader->aged_ms, 400.0f);
    CoreHelper::SysVars().shader_auto_applied.PushNewVal({});
  }
}

// Read back: the automatic shader's layer shows the effect's time (green at the time passed over one second, at
// 20 ms a frame) in every frame, drawn in full, signed first, or checked once more; once the effect has run its
// length the frames stand still.
TEST_F(UnchangedFrameTest, TheAutomaticShaderShowsItsTimeInEveryFrame) {
  std::vector<std::string> reports;
  const CheckingModeKept restore;
  CollectFrameReports(reports);
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Shaders/time_tint.frag", kTimeTintShader);
  ASSERT_TRUE(PlaceSprite(L"mira"));
  for (const DrawMode& run : kDrawModes) {
    SCOPED_TRACE(run.name);
    CRenderMgr::skip_unchanged_frames = run.skipping;
    CRenderMgr::check_unchanged_frames = run.checking;
    ASSERT_EQ(Run(L"shaderEffectAuto -1 1 time_tint.frag 1000"), CommandResult::success);
    for (int frame = 1; frame <= 60; ++frame) {
      const bool drawn = CoreFrame(20);
      if (frame > 50) continue;
      EXPECT_TRUE(drawn) << "frame " << frame;
      const Rgba shown = Shown().atFromTop(3, 2);
      const int green = static_cast<int>(std::lround(255.0 * frame * 20 / 1000));
      EXPECT_LE(std::abs(shown.g - green), 2) << "frame " << frame << ": " << shown;
      EXPECT_EQ(shown.r, 255) << "frame " << frame;
    }
    if (run.skipping) {
      EXPECT_FALSE(CoreFrame(20)) << "the effect has run its length";
    }
    EXPECT_TRUE(reports.empty()) << reports.front();
    ASSERT_EQ(Run(L"shaderEffectAuto none"), CommandResult::success);
  }
}

// The layers of the automatic shader's range show through it wherever they stand, layer 0 (where a picture goes
// by default) and those below it too: the objects are drawn into the range's own target, and that target onto the
// frame once the range ends.
TEST_F(UnchangedFrameTest, TheAutomaticShaderShowsItsLayersAtAnyLayer) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  const auto shader = std::make_shared<AgeingShader>();
  const struct {
    float layer;
    int32_t first, last;
  } cases[] = {{0, -1, 1}, {0, 0, 0}, {-2, -5, -1}, {0.5f, 0, 1}, {12, 10, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " in " << c.first << ".." << c.last);
    sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().setQorR(c.layer);
    CoreHelper::SysVars().shader_auto_applied.PushNewVal({c.first, c.last, shader});
    const Pixels through = FullFrame();
    CoreHelper::SysVars().shader_auto_applied.PushNewVal({});
    const Pixels plain = FullFrame();
    ExpectRect(
        plain, 3, 2, 5, 3, [](int, int) { return kWhite; }, Rgba{0, 0, 0, 255}, "without the shader");
    EXPECT_TRUE(SamePixels(through, plain)) << "an effect of no program shows the layers as they are";
  }
}

// The automatic shader's target is made by the first frame with such a shader, not by Init: a game without one
// never has it. Made again at the new size after an Init, it shows the layers as before.
TEST_F(UnchangedFrameTest, TheAutomaticShadersTargetIsMadeByTheFirstFrameThatHasOne) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  EXPECT_FALSE(Renderer().HasAutoShaderTarget()) << "made by Init";
  const Pixels plain = FullFrame();
  EXPECT_FALSE(Renderer().HasAutoShaderTarget()) << "made by a frame without an automatic shader";
  const auto shader = std::make_shared<AgeingShader>();
  for (const char* when : {"first", "after Init"}) {
    SCOPED_TRACE(when);
    CoreHelper::SysVars().shader_auto_applied.PushNewVal({-1, 1, shader});
    const Pixels through = FullFrame();
    EXPECT_TRUE(Renderer().HasAutoShaderTarget());
    EXPECT_TRUE(SamePixels(through, plain)) << "an effect of no program shows the layers as they are";
    CoreHelper::SysVars().shader_auto_applied.PushNewVal({});
    ASSERT_TRUE(Renderer().Init(kWidth, kHeight));
    EXPECT_FALSE(Renderer().HasAutoShaderTarget()) << "kept through Init";
  }
}

// A user shader's image that cannot be had is reported once, when the shader is made, however many frames its
// update and its draws run (signed first, drawn, or checked once more); the pass still stops at it, so the later
// variables stay unset: red is var0 = 0.5, green var2 = 0.25 only when the image is there.
TEST_F(UnchangedFrameTest, AUserShadersMissingImageIsReportedOnceWhenTheShaderIsMade) {
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Shaders/vars.frag", kVarsShader);
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  const struct {
    const char* name;
    const wchar_t* command;
    int reports;
    int green;
  } cases[] = {
      {"automatic, image missing", L"shaderEffectAuto -1 1 vars.frag 1000 0.5 gone.png 0.25", 1, 0},
      {"automatic, image there", L"shaderEffectAuto -1 1 vars.frag 1000 0.5 white2.png 0.25", 0, 64},
      {"the object's own, image missing", L"shaderEffect mira vars.frag 1000 0.5 gone.png 0.25", 1, 0},
  };
  for (const bool checking : {false, true}) {
    struct CheckingMode {
      bool was_on = CRenderMgr::check_unchanged_frames;
      ~CheckingMode() { CRenderMgr::check_unchanged_frames = was_on; }
    } const restore;
    CRenderMgr::check_unchanged_frames = checking;
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (checking ? ", checked" : ""));
      corvane_test::ConsoleLog log;
      ASSERT_EQ(Run(c.command), CommandResult::success);
      for (int frame = 0; frame < 6; ++frame) LoopFrame(20);
      const std::string logged = log.Take();
      EXPECT_EQ(Occurrences(logged, "(ApplyShaderVars) texture does not exist:gone.png"), c.reports) << logged;
      EXPECT_EQ(Occurrences(logged, "loadFromStream FAILED"), c.reports) << logged;
      const Rgba shown = FullFrame().atFromTop(3, 2);
      EXPECT_LE(std::abs(shown.r - 128), 2) << shown;
      EXPECT_LE(std::abs(shown.g - c.green), 2) << shown;
      ASSERT_EQ(Run(L"shaderEffectAuto none"), CommandResult::success);
      ASSERT_EQ(Run(L"shaderEffect mira none"), CommandResult::success);
    }
  }
}

// The frame an animation cross-fades into is read by its draws as the frame holds it: a frame that let its picture
// go gets it again in the frame's update, and one whose picture cannot be had is reported once however often the
// frame is drawn, and the picture shows without the cross-fade. Every frame shows what a full draw shows.
TEST_F(UnchangedFrameTest, TheNextFramesPictureIsFetchedInTheUpdateAndAMissingOneReportedOnce) {
  CoreHelper::SysVars().animationRes.getCurValToModify().el[L"cycle"] =
      SysVars::AnimRes{0, {L"1", L"white2.png", L"100", L"wipe.png", L"100"}};
  const struct {
    const char* name;
    bool let_go;
    const wchar_t* file;
    int reports;
  } cases[] = {
      {"held", false, L"wipe.png", 0},
      {"let go, its file there", true, L"wipe.png", 0},
      {"let go, its file gone", true, L"gone.png", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    corvane_test::ConsoleLog log;
    const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira", L"cycle");
    ASSERT_TRUE(sprite);
    AnimFrame& next = sprite->ChangeStateInPlace().GetComponent<CSpriteAnimationCtrl>().GetData().anim_vec.at(1);
    if (c.let_go) next.texture_cached.reset();
    next.texture_name = c.file;
    // Within the first frame's time: the cross-fade is on its way.
    for (int frame = 0; frame < 2; ++frame) LoopFrame(25);
    const Pixels shown = Shown();
    for (int frame = 0; frame < 4; ++frame) CoreFrame(10);
    const std::string logged = log.Take();
    EXPECT_EQ(Occurrences(logged, "animation texture does not exist: "), c.reports) << logged;
    EXPECT_EQ(Occurrences(logged, "loadFromStream FAILED"), c.reports) << logged;
    const uint8_t left = shown.atFromTop(3, 2).r;
    if (c.reports == 0) {
      EXPECT_LT(left, 255) << "cross-faded toward black";
    } else {
      EXPECT_EQ(left, 255) << "no cross-fade";
    }
    EXPECT_EQ(shown.atFromTop(4, 2), kWhite);
    EXPECT_TRUE(SamePixels(shown, FullFrame()));
    sprite->Destroy();
    CObjMgr::GetInstance().RemoveDead();
  }
}

// A frame that stands still leaves every cached parent link and world matrix as it is: its update and its draws
// (signed, drawn, checked; with the scene's layers through the automatic shader too) change nothing they depend
// on. A camera move still rebuilds the camera's matrix and shows on screen.
TEST_F(UnchangedFrameTest, AStillFramesPassesKeepTheCachedMatricesAndACameraMoveStillShows) {
  const std::shared_ptr<NSprite> sprite = PlaceSprite(L"mira");
  ASSERT_TRUE(sprite);
  std::shared_ptr<NSprite> child = NSprite::Create(NType::cg, L"sol", L"white2.png");
  ASSERT_TRUE(child);
  // Out of view: it is there for its link to the parent.
  child->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetPosition({40, 40, 0});
  ASSERT_TRUE(sprite->ChangeState(NStateGetMethod::PUSH).GetComponent<CNode>().AddChild(child));
  auto camera = []() -> CTransform& {
    return CoreHelper::Entities().pCamera->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>();
  };
  const struct {
    const char* name;
    bool checking;
    bool through_shader;
  } runs[] = {{"signed first", false, false}, {"checked", true, false}, {"through the automatic shader", false, true}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    struct CheckingMode {
      bool was_on = CRenderMgr::check_unchanged_frames;
      ~CheckingMode() { CRenderMgr::check_unchanged_frames = was_on; }
    } const restore;
    CRenderMgr::check_unchanged_frames = run.checking;
    CoreHelper::SysVars().shader_auto_applied.PushNewVal(
        run.through_shader ? SysVars::AutoShader{-1, 1, std::make_shared<AgeingShader>()} : SysVars::AutoShader{});
    for (int frame = 0; frame < 4; ++frame) LoopFrame(10);
    int drawn = 0;
    for (int frame = 0; frame < 4; ++frame) {
      LoopFrame(10);
      const uint64_t changes = LineTrackHelper::GetChangeCount();
      const uint64_t recomputed = CTransform::WorldRecomputations();
      drawn += CoreFrame(10) ? 1 : 0;
      CoreFrame(10);
      EXPECT_EQ(LineTrackHelper::GetChangeCount(), changes) << "frame " << frame;
      // The shader's layer is placed by a transform of the drawing's own, whose matrix each drawing builds.
      if (!run.through_shader) {
        EXPECT_EQ(CTransform::WorldRecomputations(), recomputed) << "frame " << frame;
      }
    }
    EXPECT_EQ(drawn, 0);

    const Pixels before = Shown();
    const CoreMath::Vector3 home = camera().GetPosition();
    camera().SetPosition({home.x - 1, home.y - 1, home.z});
    const uint64_t recomputed = CTransform::WorldRecomputations();
    EXPECT_TRUE(LoopFrame(10));
    EXPECT_GT(CTransform::WorldRecomputations(), recomputed) << "the camera's matrix is built again";
    ExpectRect(
        Shown(), 4, 3, 6, 4, [](int, int) { return kWhite; }, Rgba{0, 0, 0, 255}, "moved by the camera");
    EXPECT_FALSE(SamePixels(before, Shown()));
    EXPECT_TRUE(SamePixels(Shown(), FullFrame()));
    camera().SetPosition(home);
    for (int frame = 0; frame < 4; ++frame) LoopFrame(10);
  }
}

}  // namespace

// A sprite that moves while it lies wholly off the screen draws nothing, so the frames stay unchanged and are left
// undrawn, and the checking mode, drawing them plainly, finds them the same. Once a corner of it crosses onto the
// screen the frame is drawn again and shows it as a frame drawn in full does; moved off again, it is gone from the
// next frame.
TEST_F(UnchangedFrameTest, ASpriteMovingWhollyOffTheScreenLeavesTheFrameUnchanged) {
  std::vector<std::string> reports;
  const CheckingModeKept restore;
  CRenderMgr::check_unchanged_frames = true;
  CollectFrameReports(reports);
  ASSERT_TRUE(PlaceSprite(L"mira"));
  const std::shared_ptr<NSprite> sol = PlaceSprite(L"sol", L"wipe.png");
  ASSERT_TRUE(sol);
  const auto move = [&sol](float x, float y) {
    sol->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetPosition({x, y, 0});
  };
  move(kWidth + 1, 2);
  Settle();
  const Pixels still = Shown();
  const qor::CSpriteBatch& batch = Renderer().GetSpriteBatch();
  const uint32_t left_out = batch.GetQuadsLeftOut();
  struct Place {
    float x, y;
  };
  // Right, left, above and below, by a fraction of a pixel or far.
  for (const Place& place :
       {Place{kWidth + 3, 2}, Place{-2.25f, 1}, Place{2, -1.5f}, Place{1, kHeight + 0.5f}, Place{-900, 900}}) {
    move(place.x, place.y);
    EXPECT_FALSE(Frame()) << place.x << ", " << place.y;
    EXPECT_TRUE(SamePixels(Shown(), still)) << place.x << ", " << place.y;
  }
  EXPECT_GE(batch.GetQuadsLeftOut() - left_out, 5u);
  // One pixel column on the screen.
  move(-1, 0);
  EXPECT_TRUE(Frame());
  const Pixels crossing = Shown();
  EXPECT_FALSE(SamePixels(crossing, still));
  EXPECT_TRUE(SamePixels(FullFrame(), crossing));
  move(kWidth, 0);
  EXPECT_TRUE(Frame());
  EXPECT_TRUE(SamePixels(Shown(), still));
  EXPECT_TRUE(reports.empty()) << reports.front();
}
