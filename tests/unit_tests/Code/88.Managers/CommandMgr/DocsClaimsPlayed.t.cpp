// Claims of the reference that only frames show, played on the docs stage as the player runs them: a mask's
// placement and alpha, the text marks that draw nothing, clicks on a button's transparent half and on a faded
// button, a collider that stops a move, a screenshot during a wipe, the scripts that kept lines run for, and the camera
// following along the axes named.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "80.Obj/00/Obj.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Code/88.Managers/CommandMgr/DocsClaims.h"

namespace {

using corvane_check::Pixels;
using corvane_check::Rgba;
using docs_check::DocsClaim;
using docs_check::DocsClaims;
using sprite_checks::AddPicture;

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kClearWhite{255, 255, 255, 0};
constexpr Rgba kBlack{0, 0, 0, 255};

// A picture of w x h whose left half is `left` and right half `right`.
void AddHalves(const tstring& name, int w, int h, Rgba left, Rgba right) {
  std::vector<Rgba> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(x < w / 2 ? left : right);
  AddPicture(static_cast<qortests::CStreamLoadMgr&>(::CStreamLoadMgr::GetInstance()), name, w, h, pixels);
}

CoreMath::Vector2<float> XYOf(const wchar_t* name) {
  const std::shared_ptr<qor::NObj> obj = qor::CObjHelper::getObjWithName(name);
  const qor::CTransform* transform = obj ? obj->GetAbstractState().FindComponent<qor::CTransform>() : nullptr;
  return transform ? transform->GetPositionXY() : CoreMath::Vector2<float>{-1.0f, -1.0f};
}
float XOf(const wchar_t* name) { return XYOf(name).x; }

bool Lit(const Rgba& c) { return c.r + c.g + c.b > 0; }

// The files of the screenshot folder of the write directory, which is emptied first when `empty` is set.
std::vector<std::filesystem::path> Screenshots(bool empty) {
  const std::filesystem::path folder =
      *CStreamLoadMgr::GetInstance().get_full_path(L"Screenshots/", CStreamLoadMgr::GetPath::write_dir);
  std::filesystem::create_directories(folder);
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (empty)
      std::filesystem::remove(entry.path());
    else
      found.push_back(entry.path());
  }
  return found;
}

// The dialogue line of the text-mark rows, shown with the marks the lines before it set, once its letters are out.
Pixels StyledLine(DocsClaims& check, const std::string& marks) {
  check.Play(marks + "\"Words in a plain line.\n");
  check.PlayFor(400);
  return DocsClaims::Frame();
}
// The style lines that give the box the mark, and then take it away again.
Pixels MarkedAndPlain(DocsClaims& check, const char* mark) {
  const std::string word = mark;
  const Pixels marked = StyledLine(check, word + " claim_style true\n");
  (void)StyledLine(check, word + " claim_style false\n");
  return marked;
}
constexpr const char* kStyleBox =
    "textbox claim_style 100 40 10 1000 80 sample_serif.otf 36\ntextSpeed claim_style 10\nuseTextbox claim_style\n"
    "\"Words in a plain line.\n";

// The pictures and the script the rows play.
void AddPlayedFiles() {
  qortests::CStreamLoadMgr& streams = static_cast<qortests::CStreamLoadMgr&>(::CStreamLoadMgr::GetInstance());
  // A button's picture, opaque on the left and transparent on the right; a mask opaque black on the left and
  // transparent white on the right; a white sheet; a wipe turning its left half first.
  AddHalves(L"claim_half.png", 100, 60, kWhite, Rgba{0, 0, 0, 0});
  AddHalves(L"claim_mask.png", 100, 100, kBlack, kClearWhite);
  AddHalves(L"claim_sheet.png", 400, 300, kWhite, kWhite);
  AddHalves(L"claim_screen.png", 1280, 720, kWhite, kWhite);
  AddPicture(streams, L"claim_wipe.png", 2, 1, {Rgba{64, 64, 64, 255}, Rgba{192, 192, 192, 255}});
  // The screenshot 400 ms into the wipe, counted in frames: a timed wait follows the wall clock, which the stage's
  // frames outrun on a fast machine (a wait of 0 ms ends at the next frame).
  std::string shot;
  for (int frame = 0; frame < 400 / DocsClaims::kFrameMs; ++frame) shot += "wait 0\n";
  streams.AddVirtualBinaryFile(L"/Scripts/claim_shot.txt", shot + "screenshot\n");
  // A called script that hands lines on and ends in the same frame.
  streams.AddVirtualBinaryFile(L"/Scripts/claim_ends.txt",
                               "lua qoCmd(\"var q += 1\")\ntimer claim_t0 0 var q2 += 1\n"
                               "varChecker claim_vcq vv var q3 += 1\nscript_fin\n");
}

std::vector<DocsClaim> PlayedClaims() {
  using Run = DocsClaim::Run;
  return {
      {"commands.md",
       "`mask name image x y layer [overlay] [camera]`: a mask object: the alpha of its picture decides how much of "
       "the "
       "objects it is applied to shows (opaque: all, transparent: nothing; its colours do not count).",
       "cg claim_masked \"claim_sheet.png\" 200 100 2\nmask claim_cut \"claim_mask.png\" 320 150 1\n"
       "applyMask claim_masked claim_cut\n",
       [](DocsClaims& check) {
         check.PlayFor(50);
         const Pixels frame = DocsClaims::Frame();
         // The mask's opaque (black) half lets the sheet show, its transparent (white) half does not.
         EXPECT_EQ(frame.atFromTop(340, 200), kWhite);
         EXPECT_FALSE(Lit(frame.atFromTop(400, 200))) << frame.atFromTop(400, 200);
         // Outside the mask the sheet does not show either.
         EXPECT_FALSE(Lit(frame.atFromTop(250, 200))) << frame.atFromTop(250, 200);
       },
       nullptr, Run::played},
      {"commands.md",
       "The mask is placed by its top-left corner, as `cg` places a picture: a 100-pixel-wide mask at x 320 has its "
       "centre at 370.",
       "",
       [](DocsClaims&) {
         // The mask of the row before, at x 320: its opaque half ends, and its transparent half starts, at 370.
         const Pixels frame = DocsClaims::Frame();
         EXPECT_FALSE(Lit(frame.atFromTop(318, 200))) << "left of the mask";
         EXPECT_EQ(frame.atFromTop(322, 200), kWhite) << "the mask's left edge";
         EXPECT_EQ(frame.atFromTop(368, 200), kWhite) << "left of the centre";
         EXPECT_FALSE(Lit(frame.atFromTop(372, 200))) << "right of the centre";
       },
       nullptr, Run::played},
      {"commands.md",
       "`textItalic [box] true|false`: sets or clears the italic mark of the letters that follow (with a box: all of "
       "its letters). The mark is kept and saved, but letters are drawn the same with it or without it: only "
       "`textBold` changes how they look.",
       kStyleBox,
       [](DocsClaims& check) {
         check.PlayFor(400);
         const Pixels plain = DocsClaims::Frame();
         ASSERT_GT(DocsClaims::LitPixels(plain), 500) << "the line is not drawn";
         EXPECT_TRUE(DocsClaims::SameFrame(MarkedAndPlain(check, "textItalic"), plain));
         const Pixels bold = MarkedAndPlain(check, "textBold");
         EXPECT_FALSE(DocsClaims::SameFrame(bold, plain));
         EXPECT_GT(DocsClaims::LitPixels(bold), DocsClaims::LitPixels(plain)) << "bold letters are thicker";
         EXPECT_TRUE(DocsClaims::SameFrame(StyledLine(check, ""), plain)) << "the line is plain again";
       },
       nullptr, Run::played},
      {"commands.md",
       "`textUnderline [box] true|false`: sets or clears the underline mark, as `textItalic` does: kept and saved, no "
       "line is drawn.",
       "",
       [](DocsClaims& check) {
         const Pixels plain = StyledLine(check, "");
         EXPECT_TRUE(DocsClaims::SameFrame(MarkedAndPlain(check, "textUnderline"), plain));
       },
       nullptr, Run::played},
      {"commands.md",
       "`textStrike [box] true|false`: sets or clears the strike-through mark, as `textItalic` does: kept and saved, "
       "no line is drawn.",
       "",
       [](DocsClaims& check) {
         const Pixels plain = StyledLine(check, "");
         EXPECT_TRUE(DocsClaims::SameFrame(MarkedAndPlain(check, "textStrike"), plain));
       },
       nullptr, Run::played},
      {"commands.md",
       "It does not look at the picture's pixels: for clicks only on the visible pixels, give `button` its "
       "`ignoreTrans` option.",
       "datavar claim_alpha_clicks = 0\ndatavar claim_trans_clicks = 0\n"
       "button claim_by_alpha claim_half.png claim_half.png claim_half.png 200 400 50 datavar claim_alpha_clicks += 1\n"
       "touchAlpha claim_by_alpha 10\n"
       "button claim_by_pixel claim_half.png claim_half.png claim_half.png 600 400 50 ignoreTrans datavar "
       "claim_trans_clicks += 1\n",
       [](DocsClaims& check) {
         check.PlayFor(50);
         // Each button's opaque half, then its transparent half.
         check.Click(225, 430);
         check.Click(275, 430);
         check.Click(625, 430);
         check.Click(675, 430);
         EXPECT_EQ(DocsClaims::Value(L"claim_alpha_clicks"), "2") << "touchAlpha: both halves click";
         EXPECT_EQ(DocsClaims::Value(L"claim_trans_clicks"), "1") << "ignoreTrans: the opaque half only";
       },
       nullptr, Run::played},
      {"commands.md",
       "the targets take clicks only while their own alpha (their parents' fades included) is at least `alpha` (0 to "
       "255; buttons start at 255, so a button faded even a little takes no clicks until this is lowered).",
       "datavar claim_faded_clicks = 0\n"
       "button claim_faded claim_half.png claim_half.png claim_half.png 200 550 50 datavar claim_faded_clicks += 1\n"
       "alpha claim_faded 250\n",
       [](DocsClaims& check) {
         check.PlayFor(50);
         check.Click(225, 580);
         EXPECT_EQ(DocsClaims::Value(L"claim_faded_clicks"), "0") << "faded to 250: no click";
         check.Play("touchAlpha claim_faded 10\n");
         check.PlayFor(50);
         check.Click(225, 580);
         EXPECT_EQ(DocsClaims::Value(L"claim_faded_clicks"), "1") << "touchAlpha 10: it clicks";
       },
       nullptr, Run::played},
      {"commands.md", "the moving object's own collider must be made with `preventEntry` too, or it passes through.",
       "colliderRect claim_wall claim_walls 700 400 20 600 preventEntry\n"
       "cg claim_stopper \"petal.png\" 100 200 5\naddColliderRect claim_stopper 0 0 20 20 preventEntry\n"
       "cg claim_passer \"petal.png\" 100 500 5\naddColliderRect claim_passer 0 0 20 20\n"
       "speedx claim_stopper 600 0 stopOnCollisionX\nspeedx claim_passer 600 0 stopOnCollisionX\n",
       [](DocsClaims& check) {
         check.PlayFor(2000);
         // The wall stands from 690 to 710; 2 s at 600 pixels a second take a mover from 100 to 1300.
         EXPECT_GT(XOf(L"claim_stopper"), 500.0f) << "it moved";
         EXPECT_LT(XOf(L"claim_stopper"), 700.0f) << "stopped at the wall";
         EXPECT_GT(XOf(L"claim_passer"), 1000.0f) << "passed through";
       },
       nullptr, Run::played},
      {"commands.md",
       "It is the game's own picture: the wipe of a `screenIn` or `screenOut` given a wipe picture, which lies over "
       "the picture only on its way to the window, is not in it while it runs",
       "cg claim_shot_sheet \"claim_screen.png\" 0 0 60\nparallel_script claim_shot.txt\n"
       "screenOut 800 \"claim_wipe.png\"\n",
       [](DocsClaims& check) {
         (void)Screenshots(true);
         check.PlayFor(450);
         // The window half-way: the wipe has taken its left half away.
         const Pixels window = check.Window();
         EXPECT_FALSE(Lit(window.atFromTop(100, 360))) << window.atFromTop(100, 360);
         EXPECT_EQ(window.atFromTop(1180, 360), kWhite);
         CStreamLoadMgr::GetInstance().wait_for_background_writes();
         const std::vector<std::filesystem::path> shots = Screenshots(false);
         ASSERT_EQ(shots.size(), 1u) << "the parallel script's screenshot";
         int w = 0, h = 0, channels = 0;
         stbi_uc* picture = stbi_load(shots[0].string().c_str(), &w, &h, &channels, 4);
         ASSERT_TRUE(picture);
         ASSERT_EQ(w, 1280);
         ASSERT_EQ(h, 720);
         // Rows top first: both halves show the sheet.
         for (const int x : {100, 1180}) {
           const stbi_uc* p = picture + (360 * 1280 + x) * 4;
           EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), kWhite) << "x " << x;
         }
         stbi_image_free(picture);
         (void)Screenshots(true);
         check.PlayFor(1000);
       },
       nullptr, Run::played},
      // Kept lines run for the script that made them, whatever script reads on top (the side script's own total
      // stays 100, as the rows with scripts beside check).
      {"script-language.md", "| `button`, `trackbar`: the command line | made the button or the track bar |",
       "var total = 0\n"
       "button claim_bound choice_idle.png choice_hover.png choice_press.png 900 100 50 var total += 1\n",
       [](DocsClaims& check) {
         check.PlayFor(50);
         check.Click(1020, 130);
         EXPECT_EQ(DocsClaims::Number(L"total"), 1) << DocsClaims::RowLog();
       },
       nullptr, Run::played},
      {"script-language.md", "| `varChange`, `varChange2` on a `var` | asked for the change: its `var` moves |",
       "var total = 0\nvarChange total 50 300\n",
       [](DocsClaims& check) {
         check.PlayFor(500);
         EXPECT_EQ(DocsClaims::Number(L"total"), 50) << DocsClaims::RowLog();
       },
       nullptr, Run::played},
      {"script-language.md",
       "So does a line handed on in the frame its script ends: a `qoCmd`, a `timer` of 0 ms or a `varChecker`'s "
       "first run just before `script_fin` runs for the main script, and that first run reads the checker's "
       "expression again for the main script, so it sees the main script's value and no second run follows for it.",
       "var q = 0\nvar q2 = 0\nvar q3 = 0\nvar vv = 0\nscript claim_ends.txt\nwait\n",
       [](DocsClaims& check) {
         check.PlayFor(100);
         EXPECT_EQ(DocsClaims::Number(L"q"), 1) << DocsClaims::RowLog();
         EXPECT_EQ(DocsClaims::Number(L"q2"), 1);
         EXPECT_EQ(DocsClaims::Number(L"q3"), 1) << "one run, with the main script's vv";
         EXPECT_FALSE(DocsClaims::Logged("invalid operation"));
       },
       nullptr, Run::played},
      // Last: the camera moves.
      {"commands.md",
       "`cameraFollow tomas x y 0 -100 300` follows along both axes, 100 pixels above him (`cameraFollow tomas x 0 "
       "y 0 300` follows along x only: a letter after an offset is not read).",
       "cg claim_lead \"tomas.png\" 1100 600 2\ncameraFollow claim_lead x 0 y 0 300\n",
       [](DocsClaims& check) {
         const auto camera = [] { return XYOf(L"vn_sys_camera"); };
         const CoreMath::Vector2<float> start = camera();
         check.PlayFor(1500);
         const CoreMath::Vector2<float> along_x = camera();
         EXPECT_GT(along_x.x, start.x + 100) << "the camera follows along x";
         // The unfollowed axis goes through the same smoothing step with its target where it stands; the one
         // smoothing velocity every follow shares may still hold a trace of an earlier follow along y, which moves
         // it by thousandths of a pixel at most.
         EXPECT_NEAR(along_x.y, start.y, 0.05) << "but not along y";
         check.Play("cameraFollow claim_lead x y 0 -100 300\n");
         check.PlayFor(1500);
         EXPECT_GT(camera().y, start.y + 100) << "both axes";
         check.Play("cameraFollow false\n");
         check.PlayFor(20);
       },
       nullptr, Run::played},
  };
}

TEST_F(DocsClaims, PlayedEntriesSayWhatTheEngineDoes) {
  AddPlayedFiles();
  CheckClaims(PlayedClaims());
}

// The same rows with a side script and a state loop running beside each: the rows' effects are the same, and the
// side script goes on a step a frame.
TEST_F(DocsClaims, PlayedEntriesHoldWithScriptsBeside) {
  AddPlayedFiles();
  RunSideBySide();
  CheckClaims(PlayedClaims());
}

}  // namespace
