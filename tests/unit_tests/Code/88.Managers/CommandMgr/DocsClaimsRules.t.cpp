// Claims of the rules that bite an author, each stated where the author looks (docs/script-language.md,
// docs/commands.md, docs/functions.md) and held to what the engine does: numbers that stop, a variable that keeps
// its kind, comment blocks, blanks and dots in dialogue, bookmark arguments, `let`, a function that does not
// exist, Lua's limits, the window modes, colliders and their groups, a dialog across a save, `loop`'s passes,
// letter case in file names, taking a mask off, a text cut at its box's edge, the camera's place and `flow_cg`'s
// last word.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "80.Obj/00/Obj.h"
#include "80.Obj/Effects/FlowCG/NFlowCG.h"
#include "80.Obj/System/Dialog/NDialog.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ResourceMgrs/00/EntryScramble.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Code/88.Managers/CommandMgr/DocsClaims.h"
#include "Code/88.Managers/ResourceMgrs/00/ZipTestFiles.h"

namespace {

namespace fs = std::filesystem;

using corvane_check::Pixels;
using corvane_check::Rgba;
using docs_check::DocsClaim;
using docs_check::DocsClaims;

// Pixel checks compare with EXPECT_EQ against these, so white must match in alpha too; black is
// mostly checked through Lit instead.
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};

// Alpha is left out of the sum, so opaque black and a place where nothing was drawn both count as
// unlit. Use it where a check must accept either, and compare with kWhite where the exact colour
// matters.
bool Lit(const Rgba& c) { return c.r + c.g + c.b > 0; }

// The row's log holds no warning and no line that says a command failed or was not understood.
void ExpectNoComplaint() {
  // Looks at the current row's log only, so it must be called from that row's check. An empty log
  // passes.
  const std::string& log = DocsClaims::RowLog();
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // (The side scripts' own start, which finds them running, is no line of the row's.)
    if (line.find("parallel_script") != std::string::npos || line.find("already exists + running") != std::string::npos)
      continue;
    // The search is case-sensitive and finds the words anywhere in a line. A row that expects a
    // refusal must not call this function, since its own expected warning would fail here.
    for (const char* words : {"(warning)", "failed", "unmatched line", "invalid", "FAILED CHECK"})
      EXPECT_EQ(line.find(words), std::string::npos) << line;
  }
}

// An object that does not exist, or that has no transform, gives (-1, -1) instead of a crash. A
// one-sided check such as x < 30 accepts that value, so pair it with one that does not, such as y
// == 0.
CoreMath::Vector2<float> XYOf(const wchar_t* name) {
  const std::shared_ptr<qor::NObj> obj = qor::CObjHelper::getObjWithName(name);
  const qor::CTransform* transform = obj ? obj->GetAbstractState().FindComponent<qor::CTransform>() : nullptr;
  return transform ? transform->GetPositionXY() : CoreMath::Vector2<float>{-1.0f, -1.0f};
}

// False means either that the tweens have ended or that there is no such object or no tween
// component. A row that waits for stillness should therefore first see this return true, as the
// loop row does.
bool Tweening(const wchar_t* name) {
  const std::shared_ptr<qor::NObj> obj = qor::CObjHelper::getObjWithName(name);
  const qor::CTweenCtrl* tweens = obj ? obj->GetAbstractState().FindComponent<qor::CTweenCtrl>() : nullptr;
  return tweens && tweens->IsTweening();
}

// A picture of w x h whose left half is `left` and right half `right`.
void AddHalves(const tstring& name, int w, int h, Rgba left, Rgba right) {
  // Pixels are pushed row by row from x = 0, w * h of them. With w = 400, columns 0 to 199 take
  // `left` and 200 to 399 take `right`; an odd width gives the extra column to the right half, so
  // w = 5 splits into 2 and 3.
  std::vector<Rgba> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(x < w / 2 ? left : right);
  sprite_checks::AddPicture(DocsClaims::CheckStreamLoadMgr(), name, w, h, pixels);
}

// Must run before CheckClaims: the rows' scripts name these pictures and scripts, which exist only
// as virtual files in the fixture's stream manager.
void AddRuleFiles() {
  qortests::CStreamLoadMgr& streams = DocsClaims::CheckStreamLoadMgr();
  // Both halves are white, so an unlit pixel inside this picture can come only from the mask.
  AddHalves(L"claim_rule_sheet.png", 400, 300, kWhite, kWhite);
  // Colour and alpha are set against each other: the left half is black but opaque, the right half
  // white but with alpha 0. A probe in the right half thus tells whether alpha, not brightness, is
  // what cuts the masked picture.
  AddHalves(L"claim_rule_mask.png", 100, 100, kBlack, Rgba{255, 255, 255, 0});
  // As wide as the 1280 x 720 game area, with the edge between black and white at x = 640, which
  // is exactly how far the camera row pans.
  AddHalves(L"claim_rule_view.png", 1280, 720, kBlack, kWhite);
  // A called script whose bookmark takes one argument and keeps what it was given.
  streams.AddVirtualBinaryFile(L"/Scripts/claim_param.txt",
                               "bookmark keep who\ntemp_globalvar claim_who = \"{{who}}\"\nscript_fin\n");
  // A dialog script that saves while its question is open, then answers yes.
  streams.AddVirtualBinaryFile(L"/Scripts/claim_ask.txt", "save 6 32 18\ndialogResult yes\nscript_fin\n");
}

// Frames until the object's tweens have ended, for at most the time.
void PlayUntilStill(DocsClaims& check, const wchar_t* name, int ms) {
  // Stillness is tested before each frame, so an object already at rest costs no time. The
  // function also returns when the time runs out, so the caller has to check Tweening again to
  // know which of the two ended it.
  for (int passed = 0; passed < ms && Tweening(name); passed += DocsClaims::kFrameMs)
    check.PlayFor(DocsClaims::kFrameMs);
}

// A row gives the document, the words claimed, a script and the check that follows it; where the
// script is empty, the check does the whole work itself. Order matters: the rows share one engine,
// the third row uses objects the second one makes, and the rows that load a save or change the
// window mode stand last. A check that changes shared state puts it back before it returns.
std::vector<DocsClaim> RuleClaims() {
  using Run = DocsClaim::Run;
  return {
      // Played first: what only frames show.
      {"commands.md",
       "No command takes a mask off one object: destroy the mask (`delayedDestroy vignette 0`), and every object it "
       "was applied to is drawn whole again from the next frame. A new mask of the same name is not applied to them "
       "again until `applyMask` says so.",
       "cg claim_masked \"claim_rule_sheet.png\" 200 100 2\nmask claim_cut \"claim_rule_mask.png\" 320 150 1\n"
       "applyMask claim_masked claim_cut\n",
       [](DocsClaims& check) {
         check.PlayFor(50);
         // With the mask at 320 150, this point is 80 across and 50 down inside it, in the right
         // half with alpha 0.
         EXPECT_FALSE(Lit(DocsClaims::Frame().atFromTop(400, 200))) << "masked";
         check.Play("delayedDestroy claim_cut 0\n");
         check.PlayFor(50);
         Pixels frame = DocsClaims::Frame();
         EXPECT_EQ(frame.atFromTop(400, 200), kWhite) << "whole again";
         // This point lies left of the mask, which begins at x = 320, and inside the picture,
         // which begins at x = 200: it shows that the picture itself is still drawn.
         EXPECT_EQ(frame.atFromTop(250, 200), kWhite);
         check.Play("mask claim_cut \"claim_rule_mask.png\" 320 150 1\n");
         check.PlayFor(50);
         frame = DocsClaims::Frame();
         // Name, file and place are the same as before, so a link kept by name would darken this
         // pixel again.
         EXPECT_EQ(frame.atFromTop(400, 200), kWhite) << "the new mask is not applied";
         check.Play("applyMask claim_masked claim_cut\n");
         check.PlayFor(50);
         EXPECT_FALSE(Lit(DocsClaims::Frame().atFromTop(400, 200))) << "applied again";
         // Both names are freed so that nothing of this row is drawn in the later rows that read
         // pixels.
         check.Play("delayedDestroy claim_masked 0 | delayedDestroy claim_cut 0\n");
         check.PlayFor(20);
       },
       nullptr, Run::played},
      {"commands.md",
       "`addColliderRect tomas 0 0 96 192` makes `tomas_collider` in the group `tomas`, so the collision commands "
       "name `tomas`, not `tomas_collider`.",
       "datavar claim_by_parent = 0\ndatavar claim_by_collider = 0\ncg claim_walker \"petal.png\" 600 300 5\n"
       "addColliderRect claim_walker 0 0 40 40\ncolliderRect claim_zone claim_zones 620 320 200 200\n"
       "onCollisionStart claim_walker claim_zones \"datavar claim_by_parent += 1\"\n"
       "onCollisionStart claim_walker_collider claim_zones \"datavar claim_by_collider += 1\"\n",
       [](DocsClaims& check) {
         // The two touch from the start: the walker's collider spans 600 to 640 across and 300 to
         // 340 down, the zone begins at 620 320, and they share a 20 x 20 corner. Nothing has to
         // move for the collision to begin.
         check.PlayFor(200);
         EXPECT_TRUE(qor::CObjHelper::getObjWithName(L"claim_walker_collider"));
         // Exactly 1 although they keep touching for the whole 200 ms: a start is reported once,
         // not once a frame.
         EXPECT_EQ(DocsClaims::Number(L"claim_by_parent"), 1.0) << DocsClaims::RowLog();
         // Naming a group that has no collider draws no complaint either, so the counter that
         // stays at 0 below is the only sign an author would get.
         ExpectNoComplaint();
         EXPECT_EQ(DocsClaims::Number(L"claim_by_collider"), 0.0);
       },
       nullptr, Run::played},
      {"commands.md",
       "`onCollisionCont group group \"command-line\"`: like `onCollisionStart`, but runs the command line while the "
       "two touch, once in each frame in which a fixed step falls due: 50 times a second while the game draws 50 "
       "frames a second or more, and once a frame when frames come slower (25 times a second at 25 frames a second).",
       "datavar claim_cont = 0\nonCollisionCont claim_walker claim_zones \"datavar claim_cont += 1\"\n",
       [](DocsClaims& check) {
         // The stage draws 100 frames a second, with the player's 50 fixed steps.
         check.PlayFor(1000);
         // 1000 ms at 50 fixed steps a second gives 50 runs, not the 100 that one run for each
         // drawn frame would give. The tolerance of 3 allows for steps falling just outside the
         // span.
         EXPECT_NEAR(DocsClaims::Number(L"claim_cont"), 50.0, 3.0) << DocsClaims::RowLog();
         // 25 frames a second.
         check.Play("datavar claim_cont = 0\n");
         // The second argument is the length of a frame in milliseconds. A 40 ms frame holds two
         // 20 ms steps, yet the command runs once in it: 1000 / 40 = 25 runs, where counting steps
         // would give 50.
         check.PlayFor(1000, 40);
         EXPECT_NEAR(DocsClaims::Number(L"claim_cont"), 25.0, 2.0) << DocsClaims::RowLog();
         // The walker and the zone come from the row before and are destroyed only here, so these
         // two rows must stay together and in this order.
         check.Play(
             "removeCollisionChecks claim_walker claim_zones\ndelayedDestroy claim_walker 0\n"
             "delayedDestroy claim_zone 0\n");
         check.PlayFor(20);
       },
       nullptr, Run::played},
      {"commands.md",
       "`x3` stops after three passes, and with type 2 a pass is a round trip: `loop 2 x3 movey tomas 380 400` goes "
       "down and back up three times (2.4 seconds) and ends where it started.",
       "cg claim_looper \"petal.png\" 100 380 5\nloop 2 x3 movey claim_looper 400 400\n",
       [](DocsClaims& check) {
         // Three legs take 1.2 s; the loop is then in its fourth, on the way down again.
         check.PlayFor(1400);
         // A leg lasts 400 ms, so 1400 ms is 200 ms into the fourth. Had `x3` meant three legs,
         // the object would have come to rest at 1200 ms and this would fail.
         EXPECT_TRUE(Tweening(L"claim_looper"));
         // Together with the next check this places the object strictly between its two ends, 380
         // and 400, and so really on its way rather than resting at either.
         EXPECT_GT(XYOf(L"claim_looper").y, 381.0f);
         EXPECT_LT(XYOf(L"claim_looper").y, 399.0f);
         // Six legs of 400 ms make 2400 ms, of which about 1000 are left; 1500 leaves some room
         // while still ending the wait if the loop went on without end.
         PlayUntilStill(check, L"claim_looper", 1500);
         EXPECT_FALSE(Tweening(L"claim_looper"));
         // Compared exactly, since the last leg must land on its end value. An odd number of legs
         // would leave the object at 400.
         EXPECT_EQ(XYOf(L"claim_looper").y, 380.0f) << "back where it started";
         check.Play("delayedDestroy claim_looper 0\n");
         check.PlayFor(20);
       },
       nullptr, Run::played},
      // The camera moves, and is reset at the end.
      {"commands.md",
       "Its place is the top-left corner of what it shows, 0 0 at the start, where it shows the game area as it is; "
       "its centre (which the ranges below hold) is half the game's size further on. So `move camera 640 0 1000` pans "
       "the view half a screen of 1280 to the right over a second, and `move camera 0 0 1000` brings it back.",
       "bg claim_view \"claim_rule_view.png\"\nvar claim_cx = qoPositionCenterX(\"vn_sys_camera\")\n"
       "move camera 640 0 1000\n",
       [](DocsClaims& check) {
         // Kept short on purpose: the pan covers 0.64 pixels a millisecond at an even speed, so
         // the limit of 30 below is reached after about 47 ms.
         check.PlayFor(20);
         // The script's first frame: the move has only begun.
         EXPECT_LT(XYOf(L"vn_sys_camera").x, 30.0f) << "0 0 at the start";
         // Also tells a real camera from an object that was not found, for which XYOf gives -1.
         EXPECT_EQ(XYOf(L"vn_sys_camera").y, 0.0f);
         // The script reads the centre before its move line, with the camera still at 0: 0 + 1280
         // / 2 = 640. That this equals the target of the pan is a coincidence of the numbers.
         EXPECT_NEAR(DocsClaims::Number(L"claim_cx"), 640.0, 0.01) << "the centre, half the game's width on";
         EXPECT_FALSE(Lit(DocsClaims::Frame().atFromTop(100, 360))) << "the picture's left, black half";
         // 100 ms more than the pan takes, so the place can be compared exactly afterwards.
         check.PlayFor(1100);
         EXPECT_EQ(XYOf(L"vn_sys_camera"), (CoreMath::Vector2<float>{640, 0}));
         // Window x 100 now shows picture x 100 + 640 = 740, past the edge at 640 and so in the
         // white half.
         Pixels frame = DocsClaims::Frame();
         // The window's left half shows the picture's right half; right of the picture is nothing.
         EXPECT_EQ(frame.atFromTop(100, 360), kWhite);
         // Window x 1000 shows 1000 + 640 = 1640, beyond the picture's width of 1280.
         EXPECT_FALSE(Lit(frame.atFromTop(1000, 360)));
         check.Play("move camera 0 0 1000\n");
         check.PlayFor(1100);
         frame = DocsClaims::Frame();
         EXPECT_FALSE(Lit(frame.atFromTop(100, 360))) << "back";
         EXPECT_EQ(frame.atFromTop(1000, 360), kWhite);
         // The camera is shared by the whole stage: left displaced, it would shift what later rows
         // draw and the place they start from.
         check.Play("cameraReset\ndelayedDestroy claim_view 0\n");
         check.PlayFor(20);
       },
       nullptr, Run::played},
      {"script-language.md",
       "| `camera` | the camera: its place is the top-left corner of what it shows, 0 0 at the start (`move camera "
       "640 0 1000` pans half a screen of 1280 to the right) |",
       "move camera 640 0\n",
       [](DocsClaims& check) {
         // The pan itself is the commands.md row's, played; here the place the line gives.
         EXPECT_EQ(XYOf(L"vn_sys_camera"), (CoreMath::Vector2<float>{640, 0}));
         // The move has no duration and so takes effect within the block; this takes the camera
         // back to 0 0 for the rows that follow.
         check.RunBlock({0, "move camera 0 0\n"});
       }},
      // ---- numbers and variables ----
      {"script-language.md",
       "Whole numbers stop at 2147483647 and -2147483648, without a word in `debug.txt`: `2147483647 + 1` is "
       "2147483647, `3000000000` is read as 2147483647 and `-2147483647 - 5` is -2147483648.",
       "var claim_up = 2147483647 + 1\nvar claim_read = 3000000000\nvar claim_down = -2147483647 - 5\n"
       "var claim_step = 2147483647\nvar claim_step += 1\n",
       [](DocsClaims&) {
         // The four values reach a limit by different ways: a sum, a literal too large to read, a
         // difference, and `+=` on a stored value. Wrapping round would give -2147483648 here
         // instead of the upper limit.
         EXPECT_EQ(DocsClaims::Value(L"claim_up"), "2147483647");
         EXPECT_EQ(DocsClaims::Value(L"claim_read"), "2147483647");
         // The true result would be -2147483652, four below the lowest whole number.
         EXPECT_EQ(DocsClaims::Value(L"claim_down"), "-2147483648");
         EXPECT_EQ(DocsClaims::Value(L"claim_step"), "2147483647");
         // The "without a word" half of the claim: the values alone would not show whether a
         // warning was written.
         ExpectNoComplaint();
       }},
      {"script-language.md",
       "`if (last_slot == undefined) globalvar last_slot = -1` gives `last_slot` its first value. Its look-up, the "
       "comparison's too, writes a warning to `debug.txt` (`[getVariableValue] value:'last_slot' DOES NOT EXIST`); "
       "the line works all the same, and the warning stops once the name holds a value",
       "if (claim_last_slot == undefined) globalvar claim_last_slot = -1\n",
       [](DocsClaims& check) {
         EXPECT_TRUE(DocsClaims::Logged("[getVariableValue] value:'claim_last_slot' DOES NOT EXIST"));
         EXPECT_EQ(DocsClaims::Value(L"claim_last_slot"), "-1");
         // The warning comes from the look-up only; the comparison itself is a valid expression,
         // so the command after the `if` still runs.
         EXPECT_FALSE(DocsClaims::Logged("invalid calc expression"));
         // Once set, the same line neither warns nor sets it again.
         corvane_test::ConsoleLog log;
         check.RunBlock({0,
                         "globalvar claim_last_slot = 4\nif (claim_last_slot == undefined) globalvar "
                         "claim_last_slot = -1\n"});
         EXPECT_FALSE(log.Took("DOES NOT EXIST"));
         // The block sets 4 first because it differs from -1: had the `if` line assigned again,
         // the value would show it.
         EXPECT_EQ(DocsClaims::Value(L"claim_last_slot"), "4");
       }},
      {"script-language.md",
       "| `undefined` | the value of a variable never set: `(last_slot == undefined)` is true then, and the look-up of "
       "`last_slot` writes its warning to `debug.txt` |",
       "var claim_never_set_is = (claim_never_set == undefined)\nvar claim_set_is = (claim_never_set_is == "
       "undefined)\n",
       [](DocsClaims&) {
         EXPECT_EQ(DocsClaims::Value(L"claim_never_set_is"), "true");
         EXPECT_EQ(DocsClaims::Value(L"claim_set_is"), "false");
         // The closing quote belongs to the search text. Without it, a warning about
         // `claim_never_set_is`, which begins with the same letters, would match as well.
         EXPECT_TRUE(DocsClaims::Logged("value:'claim_never_set' DOES NOT EXIST"));
         EXPECT_FALSE(DocsClaims::Logged("value:'claim_never_set_is' DOES NOT EXIST"));
       }},
      {"commands.md", "Whole numbers stop at 2147483647 and -2147483648 without a word.",
       "var claim_coins = 2147483647\nvar claim_coins *= 2\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::Value(L"claim_coins"), "2147483647"); }},
      {"script-language.md",
       "A variable keeps the kind of its first value: after `var mood = 1`, `var mood = \"happy\"` is refused "
       "(`[ExecuteVarSet] lhs type:'NUMBER (INTEGER)' != rhs type:'STRING'` in `debug.txt`) and `mood` stays 1; whole "
       "numbers and fractions mix, and so do `true` and `false`. To give a name a value of another kind, forget it "
       "first (`eraseVars mood`).",
       "var mood = 1\nvar mood = \"happy\"\nvar claim_refused = mood\nvar mood = 2.5\nvar claim_mixed = mood\n"
       "var claim_flag = true\nvar claim_flag = false\neraseVars mood\nvar mood = \"happy\"\n",
       [](DocsClaims&) {
         EXPECT_TRUE(DocsClaims::Logged("[ExecuteVarSet] lhs type:'NUMBER (INTEGER)' != rhs type:'STRING'"));
         // `claim_refused` is a copy the script takes straight after the refusal. `mood` itself
         // cannot be checked for 1 here, since later lines of the same script give it 2.5 and then
         // a text.
         EXPECT_EQ(DocsClaims::Value(L"claim_refused"), "1");
         // The fraction is kept whole: a variable that began as the whole number 1 takes 2.5
         // without rounding it to 2 or 3.
         EXPECT_EQ(DocsClaims::Number(L"claim_mixed"), 2.5);
         EXPECT_EQ(DocsClaims::Value(L"claim_flag"), "false");
         EXPECT_EQ(DocsClaims::Value(L"mood"), "happy") << "forgotten, the name takes a text";
       }},
      {"commands.md",
       "Every variable keeps the kind of its first value (a number, a text, a truth value, a list, a map): `var gold = "
       "\"none\"` after `var gold = 100` is refused with `[ExecuteVarSet] lhs type:... != rhs type:...` and `gold` "
       "stays 100 (`eraseVars gold` first frees the name).",
       "var gold = 100\nvar gold = \"none\"\nvar claim_gold = gold\neraseVars gold\nvar gold = \"none\"\n",
       [](DocsClaims&) {
         EXPECT_TRUE(DocsClaims::Logged("[ExecuteVarSet] lhs type:'NUMBER (INTEGER)' != rhs type:'STRING'"));
         // The copy was made before `eraseVars`, so it shows what the refused line left behind,
         // while `gold` below shows the value given after the name was freed.
         EXPECT_EQ(DocsClaims::Value(L"claim_gold"), "100");
         EXPECT_EQ(DocsClaims::Value(L"gold"), "none");
       }},
      {"script-language.md",
       "| `let` | reserved: an expression reads it as a word of its own, never as a variable. `var let = 1` is still "
       "accepted, but `(let + 1)` is then an invalid expression: do not name a variable `let` |",
       "var let = 1\nvar claim_let = (let + 1)\n",
       [](DocsClaims&) {
         EXPECT_TRUE(DocsClaims::Has(L"let")) << "the name is accepted";
         // An expression that cannot be worked out leaves its variable unset rather than giving it
         // 0 or an empty value.
         EXPECT_FALSE(DocsClaims::Has(L"claim_let"));
         EXPECT_TRUE(DocsClaims::Logged("invalid calc expression"));
       }},
      {"functions.md",
       "A name that is no function fails the same way: `debug.txt` says `function does not exist: '...'` before "
       "`invalid calc expression: ...`, and the line is not run (`var n = qoMinimum(3, 1)` sets nothing).",
       "var n = qoMinimum(3, 1)\n",
       [](DocsClaims&) {
         EXPECT_FALSE(DocsClaims::Has(L"n"));
         const std::string& log = DocsClaims::RowLog();
         const size_t missing = log.find("function does not exist: 'qoMinimum'");
         // An ASSERT because the position found is used as the start of the next search, which
         // would mean nothing without it. It returns from this lambda alone.
         ASSERT_NE(missing, std::string::npos) << log;
         // Searching from the first message onwards checks the order of the two as well as their
         // presence.
         EXPECT_NE(log.find("invalid calc expression", missing), std::string::npos) << log;
       }},
      // ---- lines ----
      {"script-language.md",
       "A line starting with `/*` opens a comment block that ends only at a line that ends with `*/`. A `/* ... */` "
       "on one line does not close it: the block stays open and hides every line after it, up to the next line that "
       "ends with `*/`",
       "/* a note on one line: the block is still open */\nvar claim_hidden = 1\n*/\nvar claim_after = 1\n",
       [](DocsClaims&) {
         EXPECT_FALSE(DocsClaims::Has(L"claim_hidden"));
         EXPECT_TRUE(DocsClaims::Has(L"claim_after"));
       }},
      {"commands.md",
       "The line that opens it never closes it, even when it ends with `*/`: after `/* a note */` every line is "
       "hidden up to the next line that ends with `*/`.",
       "/* a note */\nvar claim_hidden = 1\nvar claim_still = 1 */ var claim_no = 1\nvar claim_also = 1\n*/ \n"
       "var claim_after = 1\n",
       [](DocsClaims&) {
         EXPECT_FALSE(DocsClaims::Has(L"claim_hidden"));
         EXPECT_FALSE(DocsClaims::Has(L"claim_also")) << "a */ inside a line closes nothing";
         EXPECT_TRUE(DocsClaims::Has(L"claim_after"));
       }},
      {"script-language.md",
       "A `~` line outside text mode is an ordinary command line: the `~` is dropped, so `~wait 500` after a command "
       "waits as `wait 500` does.",
       "var claim_before = 1\n~var claim_tilde = 1\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::Number(L"claim_tilde"), 1.0); }},
      {"script-language.md",
       "Blanks at the end of a dialogue line are dropped, so the blank between a line and the `-\"` line that goes on "
       "after it belongs at the start of the `-\"` line: `\"Wait for it...` and `-\" there it is.` show `Wait for "
       "it... there it is.`, while a blank left at the end of the first line gives `Wait for it...there it is.`",
       "textbox claim_blank 108 300 10 1064 110 sample_serif.otf 36\nuseTextbox claim_blank\n"
       "\"Wait for it...\n-\" there it is.\n~var claim_first = qoText(\"claim_blank\")\n"
       "\"Wait for it... \n-\"there it is.\n~useTextbox dialogue_box\n",
       [](DocsClaims&) {
         // The script reads the box with a `~` line between the two texts, because the next line
         // starting with a quote replaces what the box shows. The first pair has its blank at the
         // start of the second part, where it is kept.
         EXPECT_EQ(DocsClaims::Value(L"claim_first"), "Wait for it... there it is.");
         // Here the blank stands at the end of the first part and is lost, so the two parts meet
         // without one.
         EXPECT_EQ(DocsClaims::BoxText(L"claim_blank"), L"Wait for it...there it is.");
       }},
      {"commands.md",
       "`-\"text`: more text after what the dialogue box shows. Blanks at the end of the line before are dropped, so "
       "start this text with its blank: `-\" And good evening.`",
       "textbox claim_blank 108 300 10 1064 110 sample_serif.otf 36\nuseTextbox claim_blank\n"
       "\"Good morning. \n-\"And good evening.\n-\" And good night.\n~useTextbox dialogue_box\n",
       [](DocsClaims&) {
         // One text shows both cases: the blank after "morning." is dropped and nothing replaces
         // it, while "And good night." brings its own.
         EXPECT_EQ(DocsClaims::BoxText(L"claim_blank"), L"Good morning.And good evening. And good night.");
       }},
      {"script-language.md",
       "and `\"...` alone is three blank lines. To start a line with dots, put a backslash before the first: "
       "`\"\\...and then` shows `...and then`.",
       "textbox claim_dots 108 100 10 1064 400 sample_serif.otf 36\nuseTextbox claim_dots\n"
       "\"...\n~var claim_alone = qoText(\"claim_dots\")\n"
       "\"\\...and then\n~useTextbox dialogue_box\n",
       [](DocsClaims&) {
         // The blank lines do not appear in what `qoText` gives, so an empty text means that the
         // dots were taken as a command for spacing and not as letters.
         EXPECT_EQ(DocsClaims::Value(L"claim_alone"), "") << "no dot is shown";
         EXPECT_EQ(DocsClaims::BoxText(L"claim_dots"), L"...and then");
       }},
      {"commands.md",
       "Dots at the start are blank lines above the text (`\"...` is three of them): write `\"\\...` to show the "
       "dots.",
       "textbox claim_dots 108 100 10 1064 400 sample_serif.otf 36\nuseTextbox claim_dots\n"
       "\"...Well.\n~var claim_dotted = qoText(\"claim_dots\")\n\"\\...Well.\n~useTextbox dialogue_box\n",
       [](DocsClaims&) {
         // The same dots with and without the backslash: plain ones leave only "Well." in the
         // text, escaped ones stay in it. The first result is kept in a variable because the
         // second line replaces the box's text.
         EXPECT_EQ(DocsClaims::Value(L"claim_dotted"), "Well.");
         EXPECT_EQ(DocsClaims::BoxText(L"claim_dots"), L"...Well.");
       }},
      {"commands.md",
       "Text that does not fit the box is cut where the box is full, and only `debug.txt` says so (`text box "
       "'dialogue_box' (1064 x 110) is full: the rest of its text is cut: '...'`): the player just sees the line "
       "stop.",
       "textbox claim_full 100 100 10 200 100 sample_serif.otf 30\ntextWordWrap claim_full true\n"
       "useTextbox claim_full\n\"A very long line that goes on well past the edge of the little box.\n"
       "~useTextbox dialogue_box\n",
       [](DocsClaims& check) {
         EXPECT_TRUE(DocsClaims::Logged("text box 'claim_full' (200 x 100) is full: the rest of its text is cut"));
         const std::wstring shown = DocsClaims::BoxText(L"claim_full");
         // The two size checks go together: some text must be shown, yet less than was given.
         // Where exactly the cut falls depends on the font's measures and is left open.
         EXPECT_FALSE(shown.empty());
         EXPECT_LT(shown.size(),
                   std::wstring(L"A very long line that goes on well past the edge of the little box.").size());
         EXPECT_EQ(check.Shown(""), 0u) << "no message window";
       }},
      // ---- scripts ----
      {"script-language.md",
       "The arguments are expressions: a text is written in double quotes, and a bare word is a variable's name, so "
       "`script say.txt say Tomas` passes the value of a variable `Tomas` (`undefined`, with a warning in `debug.txt`, "
       "when there is none), not the text:",
       "script claim_param.txt keep Tomas\nvar claim_bare = claim_who\nscript claim_param.txt keep \"Tomas\"\n",
       [](DocsClaims&) {
         // `claim_param.txt` writes what it is given to `claim_who`, and the second call
         // overwrites that, so the script copies the first result to `claim_bare` in between. The
         // value is the text "undefined" because the called script puts its argument between
         // quotes.
         EXPECT_EQ(DocsClaims::Value(L"claim_bare"), "undefined");
         EXPECT_TRUE(DocsClaims::Logged("[getVariableValue] value:'Tomas' DOES NOT EXIST"));
         EXPECT_EQ(DocsClaims::Value(L"claim_who"), "Tomas");
       }},
      {"functions.md",
       "A Lua error, or code that runs more than 100,000,000 Lua instructions (`script stopped: it ran more than "
       "100000 thousand instructions`), longer than half a second or takes more than 256 MB, is stopped",
       "",
       [](DocsClaims& check) {
         qor::CExternScriptMgr& lua = qor::CExternScriptMgr::GetInstance();
         // Without the half second, on any machine: only the instruction count stops the loop.
         lua.SetLimits(qor::CExternScriptMgr::kDefaultInstructionLimit, qor::CExternScriptMgr::kDefaultMemoryLimit,
                       std::chrono::hours(1));
         lua.Init();
         check.RunBlock({0, "lua for i = 1, 200000000 do end\nlua qoSetVar(\"claim_lua_after\", \"1\")\n"});
         EXPECT_TRUE(DocsClaims::Logged("script stopped: it ran more than 100000 thousand instructions"));
         // The second Lua line belongs to the same block as the stopped one: the error ends that
         // one run, not the script or the use of Lua after it.
         EXPECT_EQ(DocsClaims::Value(L"claim_lua_after"), "1") << "Lua starts afresh";
         // The Lua manager is a single shared instance, so the limit of an hour would otherwise
         // last into the rows after this one.
         lua.SetLimits(qor::CExternScriptMgr::kDefaultInstructionLimit, qor::CExternScriptMgr::kDefaultMemoryLimit);
         lua.Init();
       }},
      {"commands.md", "A run is stopped after 100,000,000 Lua instructions as well as after half a second", "",
       [](DocsClaims&) {
         // Only the constants are held to the documented numbers here; the row before runs into
         // the instruction limit for real.
         EXPECT_EQ(qor::CExternScriptMgr::kDefaultInstructionLimit, 100'000'000u);
         EXPECT_EQ(qor::CExternScriptMgr::kDefaultTimeLimit, std::chrono::milliseconds(500));
       }},
      {"script-language.md",
       "A file name in a script must match the file's letter case exactly: `\"Mira.png\"` does not find `mira.png` "
       "(`failed to load: Images/Mira.png` in `debug.txt`); only a game packed into `.vndat` archives finds its "
       "entries whatever their case",
       "",
       [](DocsClaims&) {
         // Loads one path through a new stream manager rooted in the given folder, apart from the
         // fixture's virtual files. A file that is not found gives nullopt, which differs from an
         // empty file's empty string.
         const auto load = [](const fs::path& game, const std::string& path) -> std::optional<std::string> {
           CStreamLoadMgr streams(0);
           fs::create_directories(game / "write");
           EXPECT_TRUE(streams.Init(NHelper::s2ws((game / "read").string() + "/"),
                                    NHelper::s2ws((game / "write").string() + "/")));
           const std::shared_ptr<NStream> stream =
               streams.load_stream(NHelper::s2ws(path), CStreamLoadMgr::GetPath::read_data_dir);
           return stream ? std::optional<std::string>(stream->getData()) : std::nullopt;
         };
         const ziptest::TempDir loose;
         ziptest::WriteFile(loose.path() / "read" / "Data" / "Images" / "mira.png", "loose");
         // The exact name is tried first: it proves that the folder is set up rightly, so the
         // failure of the next load can only come from the letter case.
         EXPECT_EQ(load(loose.path(), "Images/mira.png"), std::optional<std::string>("loose"));
         EXPECT_EQ(load(loose.path(), "Images/Mira.png"), std::nullopt) << "a loose name must match its case";

         // A second folder, so that no loose `mira.png` can answer for the archived one.
         const ziptest::TempDir packed;
         std::vector<ziptest::Entry> entries{{"Images/mira.png", "archived"}};
         // The entries are scrambled before they are zipped, as the loader expects of an archive;
         // the load below gets the plain "archived" back.
         for (ziptest::Entry& entry : entries) ScrambleArchiveEntry(entry.bytes);
         ASSERT_TRUE(ziptest::WriteZip(packed.path() / "read" / "Data" / "data003.vndat", entries));
         // The first archive marks a packed game.
         std::vector<ziptest::Entry> music{{"BGM/theme.ogg", "music"}};
         for (ziptest::Entry& entry : music) ScrambleArchiveEntry(entry.bytes);
         ASSERT_TRUE(ziptest::WriteZip(packed.path() / "read" / "Data" / "data001.vndat", music));
         EXPECT_EQ(load(packed.path(), "Images/Mira.png"), std::optional<std::string>("archived"));
       }},
      {"script-language.md", "`\"Mira.png\"` does not find `mira.png` (`failed to load: Images/Mira.png` in",
       "cg claim_case \"Mira.png\" 0 0 1\n",
       [](DocsClaims&) {
         EXPECT_TRUE(DocsClaims::Logged("Mira.png")) << DocsClaims::RowLog();
         // A picture that cannot be loaded leaves no object behind, not even an empty one under
         // that name.
         EXPECT_FALSE(qor::CObjHelper::getObjWithName(L"claim_case"));
       }},
      // ---- objects ----
      {"commands.md",
       "One word may follow the speed, not two: `vertical` scrolls it along its height, a number `offset` starts it "
       "that many pixels along (scrolling across), or a camera word places it; `flow_cg clouds \"sky.png\" 0 0 0 20 "
       "vertical 300` is refused (`'flow_cg' takes 5 to 7 arguments, this line gives 8`).",
       "flow_cg claim_both \"sky.png\" 0 0 0 20 vertical 300\nflow_cg claim_up \"sky.png\" 0 0 0 20 vertical\n"
       "flow_cg claim_on \"sky.png\" 0 0 0 20 300\n",
       [](DocsClaims&) {
         // Counted after the command's name: the object, the picture, 0 0 0 20, `vertical` and 300
         // make 8. The two accepted lines have one word less each, which gives 7.
         EXPECT_TRUE(DocsClaims::Logged("'flow_cg' takes 5 to 7 arguments, this line gives 8"));
         EXPECT_FALSE(qor::CObjHelper::getObjWithName(L"claim_both"));
         const auto up = std::dynamic_pointer_cast<qor::NFlowCG>(qor::CObjHelper::getObjWithName(L"claim_up"));
         const auto on = std::dynamic_pointer_cast<qor::NFlowCG>(qor::CObjHelper::getObjWithName(L"claim_on"));
         // The casts give null both when there is no such object and when it is of another kind,
         // so this must come before the two are used.
         ASSERT_TRUE(up && on);
         EXPECT_NE(up->GetState().direction, 0) << "vertical";
         EXPECT_EQ(on->GetState().direction, 0) << "across";
         // Only checked against zero, because the start is held as a texture offset and not as the
         // 300 pixels written in the script.
         EXPECT_NE(on->GetUvOffset().x, 0.0f) << "started 300 pixels along";
       }},
      // Last: a load, and the player's window.
      {"commands.md",
       "A save does not keep the command line: a game saved while the question is open comes back with the dialog "
       "script asking it, but in a new start of the player a yes then runs nothing.",
       "datavar claim_answer = 0\nsetDialogScript claim_ask.txt\ndialog \"Really?\" datavar claim_answer = 1\n",
       [](DocsClaims& check) {
         // The question was answered yes after the save in its script: the command ran.
         EXPECT_EQ(DocsClaims::Number(L"claim_answer"), 1.0);
         // A new start of the player holds no question; the load brings back the dialog script, which answers yes.
         qor::NDialog::DestroyInstance();
         // Slot 6 was saved while the question was open, with `claim_answer` still 0. The load
         // therefore takes the 1 back to 0, and the script goes on after its `save` line and
         // answers yes; had the command survived, the value would be 1 again.
         check.RunBlock({0, "load 6\n"});
         EXPECT_EQ(DocsClaims::Number(L"claim_answer"), 0.0) << "the yes after the load ran nothing";
         // The dialog script is a lasting setting, so later questions would otherwise run
         // `claim_ask.txt` and save over the slot.
         check.RunBlock({0, "setDialogScript dialog.txt\n"});
       },
       "claim_dialog.txt"},
      // ---- the player ----
      {"script-language.md",
       "| `vn_sysWindowMode` | the window mode (see `screen`): 1 a window of the size kept, 0, 2, 3 or 4 a window "
       "that covers the desktop |",
       "",
       [](DocsClaims& check) {
         pugi::xml_document kept;
         // The settings file is read before any `screen` command runs and written back at the end,
         // so the modes tried here do not outlive the row.
         ASSERT_TRUE(NHelperXML::LoadConfigFile(kept));
         qor::CoreVariables& core = qor::CoreHelper::CoreVars();
         // `core` is a reference to the live settings, so the size and mode need copies of their
         // own before the loop changes them.
         const auto window_size = core.window_size;
         const auto window_mode = core.window_mode;
         // The window modes are tried as the player would run them; the mode of the checks is set
         // again after the loop.
         core.run_mode = NConstants::kPlayerRunMode;
         for (const int mode : {1, 0, 2, 3, 4}) {
           SCOPED_TRACE(mode);
           // Emptied for each mode so that the count below covers this command alone.
           check.AppWindowRequests().clear();
           check.RunBlock({0, "screen " + std::to_string(mode) + " 800 600\n"});
           // Brings the script's `vn_sys` variables up to date with the engine; the next check
           // reads one of them.
           qor::CoreHelper::SysVars().SyncSystemVars();
           EXPECT_EQ(DocsClaims::Number(L"vn_sysWindowMode"), mode);
           // An ASSERT because the next check reads the first request, which must exist.
           ASSERT_EQ(check.AppWindowRequests().size(), 1u);
           // The host's mode 1 is a window of the size given; every other mode covers the desktop.
           EXPECT_EQ(check.AppWindowRequests()[0].first == 1, mode == 1);
         }
         core.run_mode = NConstants::kCheckRunMode;
         core.window_size = window_size;
         core.window_mode = window_mode;
         EXPECT_TRUE(NHelperXML::SaveConfigFile(kept));
         check.RunBlock({0, "wait 0\n"});
       }},
  };
}

// The files have to be in place before the first row runs; after that the rows are played in the
// order of the list.
TEST_F(DocsClaims, RulesSayWhatTheEngineDoes) {
  AddRuleFiles();
  CheckClaims(RuleClaims());
}

// The same rows with a side script and a state loop running beside each.
TEST_F(DocsClaims, RulesHoldWithScriptsBeside) {
  AddRuleFiles();
  // Started before the rows so that the other scripts run from the first one on. The expectations
  // do not change: the row checks must hold whatever runs beside them, and ExpectNoComplaint
  // passes over the lines that starting those scripts writes.
  RunSideBySide();
  CheckClaims(RuleClaims());
}

}  // namespace
