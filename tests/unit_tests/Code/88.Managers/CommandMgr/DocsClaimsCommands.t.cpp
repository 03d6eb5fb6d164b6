// Claims of docs/commands.md held to what the engine does: for the entries whose words an author relies on (a
// default, a log line, a variable, where a letter lands), the entry's words, a script and the effect it shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Text/Face/Face.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "Code/88.Managers/CommandMgr/DocsClaims.h"
#include "Utilities/ConsoleLog.h"

namespace {

using docs_check::DocsClaim;
using docs_check::DocsClaims;

// Null comes back both when no object has the name and when the object found is not a textbox,
// because the cast fails in either case. A row therefore asserts the result before it reads the
// state.
std::shared_ptr<qor::NTextbox> Box(const wchar_t* name) {
  return std::dynamic_pointer_cast<qor::NTextbox>(qor::CObjHelper::getObjWithName(name));
}

// The pointer returned is a plain one into the object's own state, and the shared pointer taken
// here is gone once the function returns. Use it at once, and look the object up again after
// anything that could delete it.
const qor::CTransform* TransformOf(const wchar_t* name) {
  const std::shared_ptr<qor::NObj> obj = qor::CObjHelper::getObjWithName(name);
  return obj ? obj->GetAbstractState().FindComponent<qor::CTransform>() : nullptr;
}
// Works as TransformOf does, with the same limit on how long the pointer may be held.
const qor::CColour* ColourOf(const wchar_t* name) {
  const std::shared_ptr<qor::NObj> obj = qor::CObjHelper::getObjWithName(name);
  return obj ? obj->GetAbstractState().FindComponent<qor::CColour>() : nullptr;
}

// Where the first letter of each laid-out line of the box starts, in the box's own pixels.
std::vector<float> LineStarts(const wchar_t* name) {
  std::vector<float> starts;
  const std::shared_ptr<qor::NTextbox> box = Box(name);
  // A missing box gives an empty list, so a caller has to check the size before indexing. That
  // check then reports the failure.
  if (!box) return starts;
  // Empty lines are skipped because front() on an empty line is undefined. The index in the result
  // is thus a count of lines with letters, which differs from the box's own line number once a
  // blank line comes before.
  for (const qor::sTextbox::Line& line : box->GetState().lines)
    if (!line.empty()) starts.push_back(line.front()->GetBuffer().getBasePos().x);
  return starts;
}

// Each row quotes the reference, gives a script and checks the effect through objects, variables
// or the log. Rows with an empty script run their own lines through RunBlock, since they must set
// up a log capture, a file or a variable first. The lambdas capture nothing, so whatever passes
// from script to check goes through engine names, which start with claim_ to stay apart from
// others.
TEST_F(DocsClaims, CommandEntriesSayWhatTheEngineDoes) {
  const DocsClaim claims[] = {
      {"commands.md",
       "Each line takes 1.5 times the letter size, rounded down (42 pixels at size 28), so three lines at size 28 "
       "need a box of about 130 pixels, the last line's low strokes included; `textLineSize` sets another height "
       "for the lines.",
       "textbox claim_lines 100 60 10 600 130 sample_serif.otf 28\ntextbox claim_odd 100 260 10 600 130 "
       "sample_serif.otf 25\ntextbox claim_set 100 460 10 600 130 sample_serif.otf 28\ntextLineSize claim_set 44\n",
       [](DocsClaims&) {
         const std::shared_ptr<qor::NTextbox> lines = Box(L"claim_lines");
         const std::shared_ptr<qor::NTextbox> odd = Box(L"claim_odd");
         const std::shared_ptr<qor::NTextbox> set = Box(L"claim_set");
         // A failed ASSERT returns from the lambda at once, which keeps the lines below from
         // dereferencing a null box. This works only because the lambda returns void.
         ASSERT_TRUE(lines && odd && set);
         // Read from copies: working the height out keeps it in the state.
         const auto line_size = [](const qor::NTextbox& box) {
           return qor::sTextbox(box.GetState()).getTextLineSize();
         };
         // 28 x 1.5 = 42, and three such lines take 126 pixels, which is why the entry speaks of a
         // box of about 130.
         EXPECT_EQ(line_size(*lines), 42);
         // The odd size shows the rounding: 25 x 1.5 = 37.5, which becomes 37 and not 38.
         EXPECT_EQ(line_size(*odd), 37);
         // Same letter size as the first box, so 44 instead of 42 can only come from textLineSize.
         EXPECT_EQ(line_size(*set), 44);
       }},
      {"commands.md",
       "a picture of another size, or one that is missing, is refused with an error line that names it (and both "
       "sizes), at once or over a time alike, and the sprite keeps the picture it shows, so the next change to a "
       "picture of its size works.",
       "cg claim_image \"tomas.png\" 0 0 2\nimage claim_image \"petal.png\"\nimage claim_image \"petal.png\" 200\n"
       "image claim_image \"claim_gone.png\"\nimage claim_image \"mira.png\"\n",
       [](DocsClaims&) {
         // The change without a time reports from loadTextureFromFile and the one over 200 ms from
         // StartImageTransition. Both messages are looked for because each path has its own size
         // check.
         EXPECT_TRUE(Logged("loadTextureFromFile. texture sizes not equal. current:(96,192), new:(14,10)"));
         EXPECT_TRUE(Logged("StartImageTransition. texture sizes not equal. current:(96,192), new:(14,10)"));
         EXPECT_TRUE(Logged("claim_gone.png"));
         const std::shared_ptr<qor::NObj> sprite = qor::CObjHelper::getObjWithName(L"claim_image");
         ASSERT_TRUE(sprite);
         const auto* animation = sprite->GetAbstractState().FindComponent<qor::CSpriteAnimationCtrl>();
         ASSERT_TRUE(animation && animation->GetTexture());
         // The last script line succeeds only if the sprite still holds the 96 x 192 picture. Had
         // petal.png been taken over, mira.png would be measured against 14 x 10 and refused.
         EXPECT_TRUE(animation->GetTexture()->getFilepathFromQorRoot().ends_with(L"/mira.png"));
       }},
      {"commands.md",
       "The line also names the script line that asked and what to do: for a picture of another size, the rule (the "
       "pictures of one character must have one size) and the size to draw it at; for a missing one, the file to add.",
       "cg claim_image \"tomas.png\" 0 0 2\nimage claim_image \"petal.png\" 200\nimage claim_image "
       "\"claim_gone.png\"\n",
       [](DocsClaims&) {
         EXPECT_TRUE(
             Logged("new:(14,10) (Scripts/docs_claim.txt line 2: image claim_image \"petal.png\" 200): the "
                    "pictures of one character must have one size: draw petal.png at 96 x 192"))
             << DocsClaims::RowLog();
         EXPECT_TRUE(
             Logged("(Scripts/docs_claim.txt line 3: image claim_image \"claim_gone.png\"): the game's Data "
                    "folder has no file Images/claim_gone.png"))
             << DocsClaims::RowLog();
       },
       "docs_claim.txt"},
      {"commands.md", "Its letters start with a black outline 2 pixels wide (`textShadow box 0` takes it away).",
       "textbox claim_outline 108 578 10 1064 110 sample_serif.otf 36\n",
       [](DocsClaims&) {
         const std::shared_ptr<qor::NTextbox> box = Box(L"claim_outline");
         ASSERT_TRUE(box);
         // The script has no textShadow line, so this flag and the outline below are what a new
         // box starts with.
         EXPECT_EQ(box->GetState().textShadow, 1);
         EXPECT_EQ(box->GetState().faceStyle.getOutlineThickness(), 2.0f);
         EXPECT_EQ(box->GetState().faceStyle.getOutlineColor(), (CoreMath::Colour{0, 0, 0, 255}));
       }},
      {"commands.md",
       "The indent lasts only until the box's next new text (a `\"` line), whose first letter sets it again (to 0, or "
       "as `textAutoIndent` says), so it acts on text added to what is shown: after `\"` and `textIndent 40`, the "
       "lines that a `-\"` line wraps onto start 40 pixels in.",
       "textbox claim_indent 100 60 10 400 600 sample_serif.otf 32\ntextWordWrap claim_indent true\n"
       "useTextbox claim_indent\ntextIndent claim_indent 40\n"
       "\"One two three four five six seven eight nine ten eleven twelve.\n~textIndent claim_indent 40\n"
       "-\" More words that go on and on and on.\n~wait 1\n",
       [](DocsClaims&) {
         const std::vector<float> starts = LineStarts(L"claim_indent");
         // Guards the indexing below, which reads the first three entries and the last one. With
         // fewer lines the added text might not have wrapped, and the last start would say nothing
         // about the indent.
         ASSERT_GE(starts.size(), 5u) << "the lines do not wrap";
         // The first text's lines, laid out with the indent set before it: none is indented.
         for (size_t i = 0; i < 3; ++i) EXPECT_EQ(starts[i], 0.0f) << "line " << i;
         // The added text's wrapped lines are.
         EXPECT_EQ(starts.back(), 40.0f);
       }},
      {"commands.md",
       "Every parenthesised expression of the line is worked out first, in the part that does not run too (its value "
       "is thrown away)",
       "",
       [](DocsClaims& check) {
         // The warning goes to the log file, not to the error reports.
         corvane_test::ConsoleLog log;
         check.RunBlock({0, "var claim_saved = false\nif (claim_saved) var claim_shown = (claim_never_set)\n"});
         // Read together with the next check: the warning proves that the expression was worked
         // out, and the absent variable proves that the command behind the false condition did not
         // run.
         EXPECT_TRUE(log.Took("value:'claim_never_set' DOES NOT EXIST"));
         EXPECT_FALSE(Has(L"claim_shown"));
       }},
      {"commands.md",
       "`if (best == undefined) globalvar best = 0` warns `[getVariableValue] value:'best' DOES NOT EXIST` at each "
       "start until the file holds `best`",
       "",
       [](DocsClaims& check) {
         // Has to exist before RunBlock, so that the warning is written while the capture is in
         // place.
         corvane_test::ConsoleLog log;
         check.RunBlock({0, "if (claim_best == undefined) globalvar claim_best = 0\n"});
         EXPECT_TRUE(log.Took("value:'claim_best' DOES NOT EXIST"));
         // The missing variable compares equal to undefined, so the assignment runs in spite of
         // the warning.
         EXPECT_EQ(Number(L"claim_best"), 0.0);
       }},
      {"commands.md", "A system variable (`vn_sys...`) is never forgotten: the line stops there", "",
       [](DocsClaims& check) {
         // The engine's own variables, published as a frame publishes them.
         qor::CoreHelper::SysVars().SyncSystemVars();
         // Without this the check after the erase could fail merely because the variable was never
         // published.
         ASSERT_TRUE(Has(L"vn_sysTextReadMethod"));
         // The system variable is named first on purpose. claim_kept is an ordinary variable that
         // could be erased, so its survival shows that the command stops at the refusal and does
         // not just skip one name.
         check.RunBlock({0, "var claim_kept = 1\neraseVars vn_sysTextReadMethod claim_kept\n"});
         EXPECT_TRUE(Has(L"vn_sysTextReadMethod"));
         EXPECT_TRUE(Has(L"claim_kept"));
         EXPECT_TRUE(Logged("cannot delete var"));
       }},
      {"commands.md", "0 0 100 is white, the picture as it is; 0 0 50 darkens it to half and 0 0 0 makes it black.",
       "cg claim_hsl \"tomas.png\" 0 0 2\nhsl claim_hsl 0 0 50\nwait 1\n",
       [](DocsClaims&) {
         const qor::CColour* colour = ColourOf(L"claim_hsl");
         ASSERT_TRUE(colour);
         // Half of 255 is 127.5, and the tolerance of 1 accepts a channel rounded to 127 or 128.
         EXPECT_NEAR(colour->GetColour().r, 127.5f, 1.0f);
         EXPECT_NEAR(colour->GetColour().g, 127.5f, 1.0f);
         EXPECT_NEAR(colour->GetColour().b, 127.5f, 1.0f);
       }},
      {"commands.md",
       "so is an empty pattern or replacement (`stringMacro \"um, \" \"\"` removes nothing: the line is refused)",
       "stringMacro \"claim_um, \" \"\"\nstringMacro \"claim_a\" \"b\"\nstringMacro \"claim_a\" \"c\"\n",
       [](DocsClaims&) {
         const auto& macros = qor::CoreHelper::SysVars().stringMacros.getCurVal();
         // The key is the whole pattern, comma and trailing space included. A shortened key would
         // be absent in any case and the check would prove nothing.
         EXPECT_FALSE(macros.contains(L"claim_um, "));
         ASSERT_TRUE(macros.contains(L"claim_a"));
         // The second line for the same pattern replaces the first, so "b" is gone. The ASSERT
         // above matters because at() throws on a missing key.
         EXPECT_EQ(macros.at(L"claim_a"), L"c");
       }},
      {"commands.md",
       "x y is the text's top-left corner with `left`, its top-right corner with `right`, and its centre, across and "
       "up and down, with `middle`.",
       "text claim_left 640 110 20 sample_serif.otf 72 left \"The Meadow Path\"\n"
       "text claim_middle 640 110 20 sample_serif.otf 72 middle \"The Meadow Path\"\n"
       "text claim_right 640 110 20 sample_serif.otf 72 right \"The Meadow Path\"\n",
       [](DocsClaims&) {
         const std::shared_ptr<qor::NTextbox> left = Box(L"claim_left");
         ASSERT_TRUE(left && Box(L"claim_middle") && Box(L"claim_right"));
         // All three texts share string, font and size, so the bounds of the left one serve for
         // the others. With bounds of 400 x 80, for example, the right one would sit at (240, 110)
         // and the middle one at (440, 70).
         const qor::FloatRect bounds = left->GetState().textBounds;
         // With a width of zero the left and right positions would be the same, and the comparison
         // would pass without any alignment.
         ASSERT_GT(bounds.width, 0.0f);
         EXPECT_EQ(TransformOf(L"claim_left")->GetPositionXY(), (CoreMath::Vector2<float>{640, 110}));
         EXPECT_EQ(TransformOf(L"claim_right")->GetPositionXY(), (CoreMath::Vector2<float>{640 - bounds.width, 110}));
         EXPECT_EQ(TransformOf(L"claim_middle")->GetPositionXY(),
                   (CoreMath::Vector2<float>{640 - 0.5f * bounds.width, 110 - 0.5f * bounds.height}));
       }},
      {"commands.md", "`zoom2` adds to the scale (`zoom2 tomas 10%`: 100 % becomes 110 %).",
       "cg claim_zoom \"tomas.png\" 100 100 2\nzoom claim_zoom 100%\nzoom2 claim_zoom 10%\n",
       [](DocsClaims&) {
         ASSERT_TRUE(TransformOf(L"claim_zoom"));
         // Scale is held in percent, not as a factor: 100 + 10 gives 110, and the single number
         // given applies to both axes.
         EXPECT_EQ(TransformOf(L"claim_zoom")->GetScale().x, 110.0f);
         EXPECT_EQ(TransformOf(L"claim_zoom")->GetScale().y, 110.0f);
       }},
      {"commands.md", "`layer2` changes the layer by that much (`layer2 mira 1`: one layer to the front).",
       "cg claim_layer \"mira.png\" 100 100 3\nlayer claim_layer 5\nlayer2 claim_layer 1\n",
       [](DocsClaims&) {
         ASSERT_TRUE(TransformOf(L"claim_layer"));
         // The change counts from the current layer: cg puts the picture on 3, layer moves it to
         // 5, and 5 + 1 = 6. Counting from the first layer would give 4.
         EXPECT_EQ(TransformOf(L"claim_layer")->getQorR(), 6.0f);
       }},
      {"commands.md", "`alpha2` changes the opacity by that much (`alpha2 tomas -64`).",
       "cg claim_alpha \"tomas.png\" 100 100 2\nalpha claim_alpha 128\nalpha2 claim_alpha -64\n",
       [](DocsClaims&) {
         ASSERT_TRUE(ColourOf(L"claim_alpha"));
         // 128 - 64 = 64, on the 0 to 255 scale.
         EXPECT_EQ(ColourOf(L"claim_alpha")->GetColour().a, 64.0f);
       }},
      {"commands.md", "A running script is known by its path from the data folder: write it so (`/Scripts/say.txt`)",
       "",
       [](DocsClaims& check) {
         // Must be registered before RunBlock, whose script command asks for it. The file names
         // itself in unique_script with the full path from the data folder, then adds one to the
         // counter.
         CheckStreamLoadMgr().AddVirtualBinaryFile(
             L"/Scripts/claim_unique.txt", "unique_script /Scripts/claim_unique.txt\ndatavar claim_unique += 1\n");
         corvane_test::ConsoleLog log;
         check.RunBlock({0, "datavar claim_unique = 0\nscript claim_unique.txt\n"});
         EXPECT_TRUE(log.Took("preventing load of already existing script: /Scripts/claim_unique.txt"));
         // The counter starts at 0 and the script adds 1 per run, so exactly 1 means that the
         // refused request started no second copy.
         EXPECT_EQ(Number(L"claim_unique"), 1.0);
       }},
      {"commands.md",
       "as a fraction of their size from their top-left corner: 0.5 0.5 is the centre (where pictures start), 0 0 "
       "the top-left corner, 0.5 1 the middle of the bottom edge (a character that sways on its feet). The targets do "
       "not move when it is set.",
       "cg claim_origin \"tomas.png\" 100 100 2\nvar claim_y0 = qoPositionCenterY(\"claim_origin\")\n"
       "origin claim_origin 0.5 1\nvar claim_y1 = qoPositionCenterY(\"claim_origin\")\n"
       "rotate claim_origin 180\nvar claim_y2 = qoPositionCenterY(\"claim_origin\")\n",
       [](DocsClaims&) {
         ASSERT_TRUE(TransformOf(L"claim_origin"));
         // The expected shift, since half a turn carries the centre from half a height above the
         // pivot to half a height below. For the 96 x 192 picture at y 100 the centre goes from
         // 196, about a pivot at 292, to 388: a move of 192.
         const float height = TransformOf(L"claim_origin")->GetBounds().y;
         ASSERT_GT(height, 0.0f);
         EXPECT_EQ(Number(L"claim_y1"), Number(L"claim_y0"));
         // Half a turn about the middle of the bottom edge: the picture hangs below where it stood.
         EXPECT_NEAR(Number(L"claim_y2") - Number(L"claim_y0"), height, 0.5);
       }},
      {"commands.md",
       "The depth is 100 times the layer: `movez tomas 300` puts tomas on layer 3, as `layer tomas 3` does.",
       "cg claim_depth \"tomas.png\" 100 100 2\nmovez claim_depth 300\n",
       [](DocsClaims&) {
         ASSERT_TRUE(TransformOf(L"claim_depth"));
         // 300 / 100 = 3, while cg had put the picture on layer 2, so the value shows that movez
         // took effect.
         EXPECT_EQ(TransformOf(L"claim_depth")->getQorR(), 3.0f);
       }},
  };
  CheckClaims(claims);
}

}  // namespace
