// Claims of docs/from-other-engines.md, held on the starter game's files alone (examples/starter/, the folder the
// page names): its small scripts for what another engine writes in a line (a narrator's line, a fade that keeps
// the dialogue box, a menu of N choices, a flash, a shake), the text rules the page states, and its table: every
// row names a section, and each line the row gives is written in that section, whose blocks the examples' check
// runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/Obj.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/CommandMgr/DocsClaims.h"
#include "Code/88.Managers/CommandMgr/MarkdownTable.h"

namespace {

namespace fs = std::filesystem;

using corvane_check::Pixels;
using corvane_check::Rgba;
using docs_check::DocsClaim;
using docs_check::DocsClaims;

// Both tests and the table test hang on this one name: the fixture picks its game folder by it,
// the rows name it as the page their sentence is quoted from, and the table test reads docs/ plus
// this name.
constexpr const char* kPage = "from-other-engines.md";

// The folder is chosen in the constructor, which gtest runs before the test's body, so it is set
// before the first RunBlock of either test.
class StarterClaims : public DocsClaims {
 protected:
  StarterClaims() { UseGameFolder(docs_check::GameFolderOfPage(kPage)); }
};

// Gives null when no object has the name or when it has no transform. The pointer does not own
// anything, since the shared_ptr ends with this call, so read it before the next PlayFor or Click,
// which may destroy the object, and look it up again afterwards.
const qor::CTransform* TransformOf(const wchar_t* name) {
  const std::shared_ptr<qor::NObj> obj = qor::CObjHelper::getObjWithName(name);
  return obj ? obj->GetAbstractState().FindComponent<qor::CTransform>() : nullptr;
}
// A missing object reads as (-1, -1) and raises no failure by itself. Comparisons with (0, 0), as
// for the camera or the background, still fail then. Where absence has to be told apart from a
// position, the rows ask Exists or TransformOf as well.
CoreMath::Vector2<float> XYOf(const wchar_t* name) {
  const qor::CTransform* transform = TransformOf(name);
  return transform ? transform->GetPositionXY() : CoreMath::Vector2<float>{-1.0f, -1.0f};
}
bool Exists(const wchar_t* name) { return qor::CObjHelper::getObjWithName(name) != nullptr; }
// The sum of the three colour channels, without alpha. The rows' limits are on this scale: below
// 30 means under ten per channel on average, which the rows take as black.
int Brightness(const Rgba& c) { return c.r + c.g + c.b; }
// The brightest pixel of a row from x0 to x1.
int BrightestOf(const Pixels& frame, int x0, int x1, int y) {
  // Both ends belong to the range, so 55 to 75 reads 21 pixels. A thin bright line is found
  // without knowing its exact column. An empty range gives 0.
  int brightest = 0;
  for (int x = x0; x <= x1; ++x) brightest = std::max(brightest, Brightness(frame.atFromTop(x, y)));
  return brightest;
}
// No line of the row's log says that a command failed or was not understood (a played row's log is the console's).
// (The side scripts' own start, which finds them running, is no line of the row's.)
void ExpectNoCommandFailed() {
  // Goes through the log line by line, so that a failure prints the very line that holds the bad
  // words. The checks are EXPECT, so one call reports all such lines. An empty log passes.
  std::istringstream log(DocsClaims::RowLog());
  for (std::string line; std::getline(log, line);) {
    // Any line that names parallel_script is passed over whole, whatever else it says. The test
    // with side scripts running needs this, and a row about parallel_script itself gets no check
    // of those lines here.
    if (line.find("parallel_script") != std::string::npos) continue;
    for (const char* words :
         {"failed. assuming handled", "unmatched line", "invalid calc expression", "invalid tokens"})
      EXPECT_EQ(line.find(words), std::string::npos) << line;
  }
}

// A click on the middle of the object (its top-left corner and its size).
void ClickOn(DocsClaims& check, const wchar_t* name) {
  const qor::CTransform* transform = TransformOf(name);
  // ASSERT leaves only this helper, not the row that called it. With a missing object no click is
  // made and the row runs on, so its later checks of the pick fail too.
  ASSERT_TRUE(transform) << NHelper::ws2s(name);
  const CoreMath::Vector2<float> corner = transform->GetPositionXY();
  const CoreMath::Vector3 size = transform->GetBounds();
  // Half the size added to the corner gives the middle. A button 240 wide whose corner is at x 520
  // is clicked at 520 + 120 = 640.
  check.Click(corner.x + size.x / 2, corner.y + size.y / 2);
}

// How often a pixel of the frame's column differs from the one below it: a picture in blocks changes seldom.
int ChangesDownColumn(const Pixels& frame, int x) {
  // The loop stops one row early because it reads y + 1, so a frame of one row or none gives 0. A
  // column of 720 pixels in blocks of 40 from the top has 18 blocks and at most 17 changes, while
  // a detailed picture has many more.
  int changes = 0;
  for (int y = 0; y + 1 < frame.height(); ++y) changes += frame.atFromTop(x, y) == frame.atFromTop(x, y + 1) ? 0 : 1;
  return changes;
}

// The frame a background alone shows, drawn at once on the stage: the picture a change ends at.
Pixels SceneOf(DocsClaims& check, const std::string& picture) {
  // The object is called meadow whatever the picture, because the rows' later commands act on that
  // name. The picture stays on the stage afterwards, so the last call before a change also decides
  // what the change starts from.
  check.Play("bg meadow \"" + picture + "\"\n");
  check.PlayFor(50);
  return DocsClaims::Frame();
}

// The player reads on with a click on the picture, away from every button (main.txt binds the click to
// `continueRead`).
void ReadOn(DocsClaims& check) { check.Click(640, 300); }

// The dialogue line the text-mark rows show, with the marks the lines before it set, once its letters are out.
Pixels StyledLine(DocsClaims& check, const std::string& marks) {
  // The marks must end in a newline, or the dialogue line would not start on a line of its own.
  // They stay set on the box after the call, so the caller has to take them back. The 22 letters
  // at 10 ms each take 220 ms, well inside the 400 played here.
  check.Play(marks + "\"Words in a plain line.\n");
  check.PlayFor(400);
  return DocsClaims::Frame();
}

// What the starter's scripts need that main.txt sets up: the buttons' pictures, the dialog script, the keys.
constexpr const char* kStarterSetUp =
    "touchableRes choice_idle.png choice_hover.png choice_press.png\nsetDialogScript dialog.txt\n"
    "keyDown l.click continueRead\nscript box.txt\n";

// A row holds the page, the words quoted from it, the script to run and the check of its result.
// Rows marked Run::played move the game's time on themselves with PlayFor and click where the
// story waits. The others use neither: their checks expect the text after the script's last line,
// even where a `\w` stands before it.
std::vector<DocsClaim> StarterRows() {
  using Run = DocsClaim::Run;
  return {
      {kPage,
       "Each block below runs as it is in the check program, on the starter game's files (`examples/starter/`, and "
       "no others)",
       kStarterSetUp,
       [](DocsClaims&) {
         // The check program's loader holds its files in a map from path to bytes, so the files
         // the rows can use are listed here without touching the disk. The disk is asked only
         // whether the starter has a file of that name.
         const qortests::CStreamLoadMgr& streams = DocsClaims::CheckStreamLoadMgr();
         size_t files = 0;
         for (const auto& [path, bytes] : streams._virtual_binary_files) {
           // The scripts that run beside the rows are the check's own.
           if (path.starts_with(L"/Scripts/side_")) continue;
           // The leading slash has to go: joined to a path that starts at the root, fs::path would
           // drop everything before it. So /SFX/bell.wav becomes
           // examples/starter/Data/SFX/bell.wav.
           const fs::path file = docs_check::SourceTop() / "examples/starter/Data" / NHelper::ws2s(path.substr(1));
           EXPECT_TRUE(fs::is_regular_file(file)) << NHelper::ws2s(path) << " is no file of the starter";
           files += 1;
         }
         // The loop above passes when the map is empty, as there is nothing to compare. This floor
         // makes sure that files were really checked; the side scripts are not counted in it.
         EXPECT_GE(files, 30u);
         // The page's sound and scripts are the starter's own.
         for (const wchar_t* path :
              {L"/SFX/bell.wav", L"/Scripts/box.txt", L"/Scripts/fade.txt", L"/Scripts/menu.txt", L"/Scripts/flash.txt",
               L"/Scripts/shake.txt", L"/Scripts/narrate.txt", L"/Scripts/slide.txt", L"/Scripts/spotlight.txt",
               L"/Scripts/pixellate.txt", L"/Shaders/pixellate.frag", L"/Images/wipe.png", L"/Images/blinds.png",
               L"/Images/squares.png", L"/Images/iris.png", L"/Images/spot.png", L"/Images/menu_720_idle.png"})
           EXPECT_TRUE(streams._virtual_binary_files.contains(path)) << NHelper::ws2s(path);
         EXPECT_FALSE(streams._virtual_binary_files.contains(L"/Images/petal.png")) << "a file of the sample only";
       }},
      {kPage,
       "Narration is dialogue without a name. `narrate.txt` says one line of the narrator and waits for the player:",
       "script say.txt say \"Mira\"\nscript narrate.txt narrate \"The sun hangs low over the meadow.\"\n"
       "var claim_after = 1\n",
       [](DocsClaims&) {
         EXPECT_EQ(DocsClaims::BoxText(L"dialogue_box"), L"The sun hangs low over the meadow.");
         // The script lets Mira speak first so that there is a name to clear. Without that line an
         // empty speaker box would show nothing about narrate.txt. The trim lets a box holding
         // only blanks count as empty.
         EXPECT_EQ(NHelper::trim(DocsClaims::BoxText(L"speaker")), L"") << "no name";
         ExpectNoCommandFailed();
       }},
      {kPage, "waits for the player:", "script narrate.txt narrate \"One.\"\nvar claim_read_on = 1\n",
       [](DocsClaims& check) {
         // A full second is far more than the four letters need, so what still holds the story
         // afterwards is the wait for the player and not the text coming out. Only then does the
         // click count as the cause of going on.
         check.PlayFor(1000);
         EXPECT_EQ(DocsClaims::BoxText(L"dialogue_box"), L"One.");
         EXPECT_FALSE(DocsClaims::Has(L"claim_read_on")) << "the story waits";
         ReadOn(check);
         check.PlayFor(100);
         EXPECT_TRUE(DocsClaims::Has(L"claim_read_on"))
             << qor::CParserMgr::GetInstance().GetParsers().size() << " parsers, main state "
             << static_cast<int>(qor::CParserMgr::GetInstance().MainParser().getParserState()) << " at "
             << qor::CParserMgr::GetInstance().MainParser().GetData().readlineno;
       },
       nullptr, Run::played},
      {kPage,
       "`fade.txt` fades the scene through black while the dialogue box, its frame and the name stay: a black sheet "
       "fades in below the box, the background becomes the new picture, the characters go, and the sheet fades "
       "away; the story waits for the whole fade.",
       "bg meadow \"meadow.png\"\ncg mira \"mira.png\" 380 420 3\nscript say.txt say \"Mira\"\n\"Before the fade.\\w\n"
       "~script fade.txt fade \"river.png\"\nvar claim_faded = 1\n\"After the fade.\n",
       [](DocsClaims& check) {
         // The line ends in `\w`, so the story stands here with its letters out and the fade has
         // not begun. This is the picture to compare with at the end.
         check.PlayFor(1500);
         const Pixels before = DocsClaims::Frame();
         // Makes sure the probe pixel is clearly lit before the fade. Otherwise finding it below
         // 30 later could come from a dark spot of the picture and not from the black sheet.
         ASSERT_GT(Brightness(before.atFromTop(640, 200)), 60) << "the meadow shows";
         ReadOn(check);
         // The frame in which the characters go: the sheet is black then, the box's light border drawn over it.
         for (int ms = 0; ms < 1000 && Exists(L"mira"); ms += DocsClaims::kFrameMs) check.PlayFor(DocsClaims::kFrameMs);
         // The loop above also ends after 1000 ms, and this tells the two ends apart. It goes on
         // one frame at a time because the sheet is fully black only around the moment the
         // characters go; a longer step could land in the fade back and read a lit pixel.
         ASSERT_FALSE(Exists(L"mira")) << "the characters go";
         const Pixels black = DocsClaims::Frame();
         EXPECT_LT(Brightness(black.atFromTop(640, 200)), 30) << black.atFromTop(640, 200);
         // The frame's light border, drawn over the sheet.
         EXPECT_GT(BrightestOf(black, 55, 75, 600), 500) << "the frame is drawn over the sheet";
         EXPECT_EQ(DocsClaims::BoxText(L"dialogue_box"), L"Before the fade.") << "the box keeps its line";
         EXPECT_FALSE(DocsClaims::Has(L"claim_faded")) << "the story waits for the fade";
         // The rest of the fade fits into this time, so the variable on the line after it and the
         // next dialogue line must both be there now, and the sheet must be gone.
         check.PlayFor(600);
         EXPECT_TRUE(DocsClaims::Has(L"claim_faded"));
         EXPECT_EQ(DocsClaims::BoxText(L"dialogue_box"), L"After the fade.");
         EXPECT_FALSE(Exists(L"fade_sheet"));
         ASSERT_TRUE(Exists(L"meadow"));
         const Pixels after = DocsClaims::Frame();
         // Two checks are needed for the new picture: the pixel is lit again, so the sheet is
         // gone, and it differs from the first frame, so it is not the meadow coming back.
         EXPECT_GT(Brightness(after.atFromTop(640, 200)), 30) << "the river shows";
         EXPECT_FALSE(after.atFromTop(640, 200) == before.atFromTop(640, 200)) << "a new picture";
         EXPECT_FALSE(DocsClaims::Logged("no textbox exists"));
       },
       nullptr, Run::played},
      {kPage, "Make the new characters after the line, or build the scene between the two halves of the fade:",
       "script fade.txt fade_out\nbg meadow \"hill.png\"\ncg tomas \"tomas.png\" 820 400 2\nvar claim_built = 1\n"
       "script fade.txt fade_in\nvar claim_shown = 1\n",
       [](DocsClaims& check) {
         // claim_built is set after the new scene is made and before fade_in is called, so
         // stopping at it gives a moment when the scene exists and the sheet still covers it.
         for (int ms = 0; ms < 1000 && !DocsClaims::Has(L"claim_built"); ms += DocsClaims::kFrameMs)
           check.PlayFor(DocsClaims::kFrameMs);
         ASSERT_TRUE(Exists(L"tomas"));
         // Tomas is placed at 820, 400, so this pixel lies 40 to the right of and 50 below that
         // point. The same pixel is read again after fade_in: dark now and lit then shows that it
         // was covered and not empty.
         EXPECT_LT(Brightness(DocsClaims::Frame().atFromTop(860, 450)), 30) << "built while black";
         EXPECT_FALSE(DocsClaims::Has(L"claim_shown"));
         check.PlayFor(600);
         EXPECT_TRUE(DocsClaims::Has(L"claim_shown"));
         EXPECT_GT(Brightness(DocsClaims::Frame().atFromTop(860, 450)), 30) << "tomas shows";
       },
       nullptr, Run::played},
      {kPage,
       "Without the box again, every dialogue line after such a fade fails: `debug.txt` says \"no textbox exists with "
       "name: '', cannot display line\" and, on the next line, that no text box is in use.",
       "\"Before the fade.\n~screenOut 800\nbg meadow \"river.png\"\ncg mira \"mira.png\" 380 420 3\nscreenIn 800\n"
       "\"After the fade.\n",
       [](DocsClaims& check) {
         // The line must have been shown before the fade, or the errors looked for below could
         // come from a box that never worked in this row.
         check.PlayFor(200);
         EXPECT_EQ(DocsClaims::BoxText(L"dialogue_box"), L"Before the fade.") << DocsClaims::RowLog();
         // The two fades of 800 ms take 1600 ms, which leaves 300 ms for the dialogue line after
         // them to be tried and to write its errors into the log.
         check.PlayFor(1900);
         EXPECT_TRUE(DocsClaims::Logged("no textbox exists with name: '', cannot display line"));
         EXPECT_TRUE(DocsClaims::Logged("no text box is in use"));
       },
       nullptr, Run::played},
      {kPage, "Then build the next scene, the box included (`script box.txt` again), and fade it in with `screenIn`:",
       "screenOut 800\nbg meadow \"river.png\"\nscript box.txt\nbgm theme.ogg repeat\nscreenIn 800\n"
       "\"After the fade.\n",
       [](DocsClaims& check) {
         // The same two fades of 800 ms as in the row before, with the same 300 ms to spare. The
         // one difference that matters is `script box.txt` between them, and with it the line is
         // shown and the error stays away.
         check.PlayFor(1900);
         EXPECT_EQ(DocsClaims::BoxText(L"dialogue_box"), L"After the fade.");
         EXPECT_FALSE(DocsClaims::Logged("no textbox exists"));
       },
       nullptr, Run::played},
      {kPage,
       "`menu.txt` shows two to nine choices as buttons, one under the other, waits for the player's pick and sets the "
       "`datavar choice` to its number (1 for the first); the buttons then fade away.",
       "\"Where would you like to go?\n~script menu.txt menu \"To the river\" \"Up the hill\" \"Stay home\"\n"
       "var claim_picked = choice\n",
       [](DocsClaims& check) {
         check.PlayFor(300);
         for (const wchar_t* name : {L"choice_1", L"choice_2", L"choice_3"}) EXPECT_TRUE(Exists(name));
         EXPECT_FALSE(Exists(L"choice_4"));
         // Positions count downwards from the top, so the smaller y is the higher button.
         EXPECT_LT(XYOf(L"choice_1").y, XYOf(L"choice_2").y) << "one under the other";
         EXPECT_LT(XYOf(L"choice_2").y, XYOf(L"choice_3").y);
         EXPECT_EQ(DocsClaims::BoxText(L"dialogue_box"), L"Where would you like to go?") << "the question stays";
         EXPECT_FALSE(DocsClaims::Has(L"claim_picked")) << "the story waits";
         ClickOn(check, L"choice_2");
         check.PlayFor(500);
         // choice is what the menu sets. claim_picked is copied from it on the line after the
         // menu, so a 2 there also shows that the story went on after the pick and found the
         // number already set.
         EXPECT_EQ(DocsClaims::Number(L"choice"), 2.0);
         EXPECT_EQ(DocsClaims::Number(L"claim_picked"), 2.0);
         EXPECT_FALSE(Exists(L"choice_1")) << "the buttons fade away";
       },
       nullptr, Run::played},
      {kPage,
       "`menu.txt` shows two to nine choices as buttons, one under the other, waits for the player's pick and sets the "
       "`datavar choice` to its number (1 for the first); the buttons then fade away. The buttons are as wide as the "
       "longest caption needs, from 240 to 720 pixels",
       "script menu.txt menu \"One\" \"Two\" \"Three\" \"Four\" \"Five\" \"Six\" \"Seven\" \"Eight\" "
       "\"Across the old stone bridge to the far bank\"\n",
       [](DocsClaims& check) {
         check.PlayFor(300);
         // Both start at -1, which stands for "nothing yet": any button on the screen starts below
         // that bottom, and the first button's width becomes the measure for the other eight.
         float last_bottom = -1;
         float width = -1;
         for (int i = 1; i <= 9; ++i) {
           const std::wstring name = L"choice_" + std::to_wstring(i);
           SCOPED_TRACE(NHelper::ws2s(name));
           const qor::CTransform* button = TransformOf(name.c_str());
           ASSERT_TRUE(button) << "every choice has its button";
           const float top = XYOf(name.c_str()).y;
           // The bottom of the button before is kept from the last turn, so a button that overlaps
           // it by even a part of a pixel fails. Equal values pass, for buttons that touch.
           EXPECT_GE(top, last_bottom) << "one under the other, apart";
           last_bottom = top + button->GetBounds().y;
           if (width < 0) width = button->GetBounds().x;
           EXPECT_EQ(button->GetBounds().x, width) << "all as wide";
         }
         EXPECT_LE(last_bottom, 520.0f) << "all above the dialogue box's frame";
         EXPECT_GE(XYOf(L"choice_1").y, 0.0f);
         // The longest caption (44 letters) lies inside its button, which is wider than the 240 of a short one.
         const qor::CTransform* caption = TransformOf(L"choice_9_text");
         ASSERT_TRUE(caption);
         EXPECT_GT(width, 240.0f);
         // The 16 is the least room the caption must leave in its button, both sides together.
         // Captions sit in objects of their own, named after the button with _text added.
         EXPECT_LE(caption->GetBounds().x + 16, width) << "the caption fits its button";
         EXPECT_FALSE(Exists(L"menu_measure")) << "the measuring text goes";
         ClickOn(check, L"choice_9");
         check.PlayFor(500);
         EXPECT_EQ(DocsClaims::Number(L"choice"), 9.0);
         ExpectNoCommandFailed();
       },
       nullptr, Run::played},
      {kPage, "The buttons are as wide as the longest caption needs, from 240 to 720 pixels",
       "script menu.txt menu \"Yes\" \"No\"\n",
       [](DocsClaims& check) {
         check.PlayFor(300);
         const qor::CTransform* button = TransformOf(L"choice_1");
         ASSERT_TRUE(button);
         EXPECT_EQ(button->GetBounds().x, 240.0f) << "short captions, the narrowest buttons";
         // Half of the 240 checked just above is 120, so the left edge must be at 520 for the
         // middle to fall on 640, half of a screen 1280 wide.
         EXPECT_EQ(XYOf(L"choice_1").x + 120, 640.0f) << "in the middle";
         ClickOn(check, L"choice_1");
         check.PlayFor(500);
         EXPECT_EQ(DocsClaims::Number(L"choice"), 1.0);
       },
       nullptr, Run::played},
      {kPage,
       "a caption too long even for the widest is written smaller. A tenth choice is left out, with a line in "
       "`debug.txt`.",
       "script menu.txt menu \"1\" \"2\" \"3\" \"4\" \"5\" \"6\" \"7\" \"8\" "
       "\"A caption so long that even the widest of the buttons could not hold it at the size of the others\" "
       "\"10\"\n",
       [](DocsClaims& check) {
         check.PlayFor(300);
         EXPECT_TRUE(Exists(L"choice_9"));
         EXPECT_FALSE(Exists(L"choice_10"));
         // The ninth choice must be there and the tenth not, and the log line must name the
         // caption left out. Here the captions are numbers, so '10' is the tenth caption itself.
         EXPECT_TRUE(DocsClaims::Logged("menu.txt shows at most nine choices: '10' and any after it are left out"));
         const qor::CTransform* button = TransformOf(L"choice_9");
         const qor::CTransform* caption = TransformOf(L"choice_9_text");
         ASSERT_TRUE(button && caption);
         // Exactly 720 shows that the width stops at the upper limit and does not grow with the
         // caption. With 16 pixels of room kept, the caption may then be at most 704 wide, which
         // it can only meet by being written smaller.
         EXPECT_EQ(button->GetBounds().x, 720.0f);
         EXPECT_LE(caption->GetBounds().x, 720.0f - 16) << "written smaller, it fits";
         ClickOn(check, L"choice_3");
         check.PlayFor(500);
         EXPECT_EQ(DocsClaims::Number(L"choice"), 3.0);
       },
       nullptr, Run::played},
      {kPage,
       "`flash.txt` turns the whole screen white and clears it again (100 ms in, 500 ms out); `shake.txt` swings the "
       "view side to side (`shake`) or up and down (`shake_up`), three times in a quarter of a second. The story "
       "waits for each.",
       "bg meadow \"meadow.png\"\nscript flash.txt flash\nvar claim_flashed = 1\n",
       [](DocsClaims& check) {
         // The white comes in over 100 ms and goes over 500, so 120 ms is just 20 ms into the
         // clearing, about 4 per cent of it. The limit of 690 leaves room for that loss and does
         // not ask for pure white.
         check.PlayFor(120);
         const Pixels white = DocsClaims::Frame();
         // One point lies in the scene and one at the height of the dialogue box, so a sheet drawn
         // below the box would fail the second.
         for (const int y : {100, 620}) EXPECT_GE(Brightness(white.atFromTop(640, y)), 690) << "white, the box too";
         EXPECT_FALSE(DocsClaims::Has(L"claim_flashed"));
         // 120 + 600 = 720 ms is past the 600 that the whole flash takes, so the story must have
         // gone on and the sheet must be gone.
         check.PlayFor(600);
         EXPECT_TRUE(DocsClaims::Has(L"claim_flashed"));
         EXPECT_FALSE(Exists(L"flash_sheet"));
         EXPECT_LT(Brightness(DocsClaims::Frame().atFromTop(640, 100)), 700) << "cleared";
       },
       nullptr, Run::played},
      {kPage, "`shake.txt` swings the view side to side (`shake`) or up and down (`shake_up`)",
       "script shake.txt shake\nvar claim_shaken = 1\nscript shake.txt shake_up\nvar claim_shaken_up = 1\n",
       [](DocsClaims& check) {
         float widest = 0;
         // The camera is read on every frame, since a single reading could fall on the moment it
         // passes through the middle. The limit of 200 ms stays within the quarter of a second
         // that the first shake lasts, so y has to stay 0 all through the loop.
         for (int ms = 0; ms < 200 && !DocsClaims::Has(L"claim_shaken"); ms += DocsClaims::kFrameMs) {
           check.PlayFor(DocsClaims::kFrameMs);
           widest = std::max(widest, std::abs(XYOf(L"vn_sys_camera").x));
           EXPECT_EQ(XYOf(L"vn_sys_camera").y, 0.0f);
         }
         EXPECT_GT(widest, 6.0f) << "the camera swings";
         // What is left of the first shake and the whole of the second take about 300 ms, so 500
         // is enough for both to end and for the camera to be back at the origin.
         check.PlayFor(500);
         EXPECT_TRUE(DocsClaims::Has(L"claim_shaken_up"));
         EXPECT_EQ(XYOf(L"vn_sys_camera"), (CoreMath::Vector2<float>{0, 0})) << "back where it was";
       },
       nullptr, Run::played},
      {kPage,
       "A background changes in the order of a grey picture's levels, dark first, when the picture comes after the "
       "time of `image`: the starter's `wipe.png` runs from black at the left to white at the right, a wipe from "
       "left to right.",
       "bg meadow \"meadow.png\"\nvar claim_start = 1\n",
       [](DocsClaims& check) {
         check.PlayFor(50);
         const Pixels meadow = DocsClaims::Frame();
         // The change is started from the check and not in the row's script, because the frame of
         // the untouched meadow has to be taken first.
         check.Play("image meadow \"river.png\" 800 \"wipe.png\"\n");
         check.PlayFor(400);
         const Pixels half = DocsClaims::Frame();
         // Column 60 is about 5 per cent of the way across and column 1220 about 95. Halfway
         // through the wipe its edge is near the middle, so the two points lie well away from it
         // on either side.
         EXPECT_FALSE(half.atFromTop(60, 200) == meadow.atFromTop(60, 200)) << "the left is the river already";
         EXPECT_TRUE(half.atFromTop(1220, 200) == meadow.atFromTop(1220, 200)) << "the right is the meadow still";
         EXPECT_TRUE(Exists(L"dialogue_box")) << "the box stays";
         // 400 + 600 = 1000 ms is past the 800 of the change, so the right side must have turned
         // as well.
         check.PlayFor(600);
         EXPECT_FALSE(DocsClaims::Frame().atFromTop(1220, 200) == meadow.atFromTop(1220, 200));
       },
       nullptr, Run::played},
      {kPage,
       "Its `blinds.png` closes eight blinds across the screen from their tops, `squares.png` grows a square from the "
       "middle of each of 16 x 9 squares, and `iris.png` opens a circle from the middle of the screen",
       "bg meadow \"meadow.png\"\n",
       [](DocsClaims& check) {
         // Halfway through, where each picture is dark the new scene shows already, where it is light the old.
         struct Wipe {
           const char* picture;
           // The first point lies where the grey picture is dark, so it must already show the new
           // scene at half time. The second lies where it is light and must still show the old
           // one.
           int new_x, new_y, old_x, old_y;
         };
         // Both whole scenes are drawn first, so the points can be compared with exact pixels of
         // the scene they should show, and not merely be found different.
         const Pixels meadow = SceneOf(check, "meadow.png");
         const Pixels river = SceneOf(check, "river.png");
         // Eight blinds on 720 rows are 90 high: row 95 is 5 below the top of the second, row 85
         // is near the end of the first. 16 x 9 squares are 80 wide and high: 440, 200 is the
         // middle of the one from 400, 160, and 401, 161 is at its corner. For the iris, 640, 300
         // is 60 above the middle of the screen and 40, 40 is near a corner.
         for (const Wipe& wipe : {Wipe{"blinds.png", 640, 95, 640, 85}, Wipe{"squares.png", 440, 200, 401, 161},
                                  Wipe{"iris.png", 640, 300, 40, 40}}) {
           SCOPED_TRACE(wipe.picture);
           (void)SceneOf(check, "meadow.png");
           // The meadow is put back just before this, since the change before left the river on
           // the stage and a wipe from river to river would show nothing.
           check.Play(std::string("image meadow \"river.png\" 800 \"") + wipe.picture + "\"\n");
           check.PlayFor(400);
           const Pixels half = DocsClaims::Frame();
           EXPECT_EQ(half.atFromTop(wipe.new_x, wipe.new_y), river.atFromTop(wipe.new_x, wipe.new_y)) << "the new";
           EXPECT_EQ(half.atFromTop(wipe.old_x, wipe.old_y), meadow.atFromTop(wipe.old_x, wipe.old_y)) << "the old";
           check.PlayFor(600);
           EXPECT_TRUE(DocsClaims::SameFrame(DocsClaims::Frame(), river)) << "the new scene whole";
         }
         ExpectNoCommandFailed();
       },
       nullptr, Run::played},
      {kPage,
       "`slide.txt` brings a new background in from a side of the screen: `slide` slides it in over the old one, "
       "`push` "
       "pushes the old one out on the other side as the new one comes in. The side is where the new picture comes "
       "from: `\"left\"`, `\"right\"`, `\"top\"` or `\"bottom\"`; a time in milliseconds may follow (800 unless "
       "given), and the story waits for the move.",
       "bg meadow \"meadow.png\"\n",
       [](DocsClaims& check) {
         struct Side {
           const char* word;
           float x, y;  // where the new picture starts
         };
         // Taken once, before the loops: all eight moves must end at this very frame.
         const Pixels river = SceneOf(check, "river.png");
         for (const char* kind : {"slide", "push"}) {
           for (const Side& side :
                {Side{"left", -1280, 0}, Side{"right", 1280, 0}, Side{"top", 0, -720}, Side{"bottom", 0, 720}}) {
             SCOPED_TRACE(std::string(kind) + " " + side.word);
             (void)SceneOf(check, "meadow.png");
             check.Play(std::string("script slide.txt ") + kind + " \"river.png\" \"" + side.word +
                        "\"\nvar claim_slid = 1\n");
             check.PlayFor(400);
             // The checks below multiply this position with the starting one, so one test serves
             // all four sides. From the left the start is x -1280; at -640 the product is 640 *
             // 1280, above 0, and on arrival it is 0. A picture coming from the wrong side gives a
             // product below 0.
             const CoreMath::Vector2<float> coming = XYOf(L"scene_next");
             // Halfway: on its way, from its side.
             EXPECT_GT(coming.x * side.x + coming.y * side.y, 0.0f) << coming.x << " " << coming.y;
             EXPECT_LT(std::abs(coming.x) + std::abs(coming.y), 1280.0f);
             // The old picture is judged by the same product. A push from the left has it at a
             // positive x while the start is -1280, so the product is below 0. For a slide it has
             // to stay at the origin.
             const CoreMath::Vector2<float> going = XYOf(L"meadow");
             if (std::string(kind) == "slide")
               EXPECT_EQ(going, (CoreMath::Vector2<float>{0, 0})) << "the old one stays";
             else
               EXPECT_LT(going.x * side.x + going.y * side.y, 0.0f) << "the old one goes out on the other side";
             EXPECT_FALSE(DocsClaims::Has(L"claim_slid")) << "the story waits";
             check.PlayFor(600);
             EXPECT_TRUE(DocsClaims::Has(L"claim_slid"));
             EXPECT_FALSE(Exists(L"scene_next"));
             // The new picture moves in under the name scene_next and ends up as meadow, at the
             // origin. This matters to the story, whose later commands go on using the
             // background's own name.
             EXPECT_EQ(XYOf(L"meadow"), (CoreMath::Vector2<float>{0, 0})) << "the new one, named meadow";
             EXPECT_TRUE(DocsClaims::SameFrame(DocsClaims::Frame(), river)) << "the new scene whole";
           }
         }
         // A time of its own.
         (void)SceneOf(check, "meadow.png");
         // The time of 1200 ms is chosen so that the default would be noticed: after 1000 ms a
         // move of 800 would be over and the variable set. After 1400 ms the move asked for is
         // over too.
         check.Play("script slide.txt push \"river.png\" \"bottom\" 1200\nvar claim_slow = 1\n");
         check.PlayFor(1000);
         EXPECT_FALSE(DocsClaims::Has(L"claim_slow"));
         check.PlayFor(400);
         EXPECT_TRUE(DocsClaims::Has(L"claim_slow"));
         ExpectNoCommandFailed();
       },
       nullptr, Run::played},
      {kPage,
       "`spotlight.txt` shows the scene only through a round light, the mask `spot.png` applied to the background and "
       "the characters; the rest of the screen is dark and the dialogue box stays lit. `spotlight_move` moves the "
       "light "
       "while the story goes on, and `spotlight_off` shows the whole scene again:",
       "bg meadow \"meadow.png\"\n",
       [](DocsClaims& check) {
         // Taken without the light, this frame gives the exact colours that points inside the
         // light must show.
         const Pixels meadow = SceneOf(check, "meadow.png");
         check.Play(
             "script spotlight.txt spotlight 400 300\nscript spotlight.txt spotlight_move 900 300 1000\n"
             "var claim_moving = 1\n");
         // claim_moving stands after the move of 1000 ms. Seeing it within 500 ms shows that the
         // story did not wait, and the frame is then taken while the light is still near its
         // start.
         for (int ms = 0; ms < 500 && !DocsClaims::Has(L"claim_moving"); ms += DocsClaims::kFrameMs)
           check.PlayFor(DocsClaims::kFrameMs);
         EXPECT_TRUE(DocsClaims::Has(L"claim_moving")) << "the story goes on while the light moves";
         Pixels lit = DocsClaims::Frame();
         // 420, 300 is 20 to the right of where the light was set, so it stays lit although the
         // move has just begun. 900, 300 is where the move ends, and has to be dark now. After the
         // move the lit point and the dark one change places.
         EXPECT_EQ(lit.atFromTop(420, 300), meadow.atFromTop(420, 300)) << "seen through the light";
         EXPECT_LT(Brightness(lit.atFromTop(1200, 100)), 30) << "dark around it";
         EXPECT_LT(Brightness(lit.atFromTop(900, 300)), 30);
         EXPECT_GT(BrightestOf(lit, 55, 75, 600), 500) << "the box's frame stays lit";
         // The light needs 1000 ms for its way, so it has arrived by now.
         check.PlayFor(1100);
         lit = DocsClaims::Frame();
         EXPECT_EQ(lit.atFromTop(900, 300), meadow.atFromTop(900, 300)) << "the light has moved";
         EXPECT_LT(Brightness(lit.atFromTop(400, 300)), 30);
         check.Play("script spotlight.txt spotlight_off\n");
         check.PlayFor(50);
         lit = DocsClaims::Frame();
         EXPECT_EQ(lit.atFromTop(1200, 100), meadow.atFromTop(1200, 100)) << "the whole scene again";
         ExpectNoCommandFailed();
       },
       nullptr, Run::played},
      {kPage,
       "`pixellate.txt` turns the background into ever bigger blocks, changes it to the new picture and lets the "
       "blocks "
       "shrink away again (400 ms each way, or the time given after the picture), drawn by the starter's user shader "
       "`Data/Shaders/pixellate.frag`; the story waits for it:",
       "bg meadow \"meadow.png\"\n",
       [](DocsClaims& check) {
         // The hill is drawn first and the meadow second, because the meadow must be what stands
         // on the stage when the script starts.
         const Pixels hill = SceneOf(check, "hill.png");
         const Pixels meadow = SceneOf(check, "meadow.png");
         check.Play("script pixellate.txt pixellate \"hill.png\"\nvar claim_pixellated = 1\n");
         // The blocks grow for 400 ms and then the picture changes. 380 ms is just before that,
         // when they are almost at their biggest and still made of the meadow.
         check.PlayFor(380);
         const Pixels blocks = DocsClaims::Frame();
         // In blocks the column must have less than a third of the changes of the plain picture:
         // with 300 changes in the meadow, 99 would pass and 100 would not.
         EXPECT_LT(ChangesDownColumn(blocks, 640) * 3, ChangesDownColumn(meadow, 640)) << "the meadow in big blocks";
         EXPECT_FALSE(DocsClaims::Has(L"claim_pixellated")) << "the story waits";
         // Both ways take 800 ms, and 380 + 1000 = 1380 is well past that, so the blocks must be
         // gone altogether.
         check.PlayFor(1000);
         EXPECT_TRUE(DocsClaims::Has(L"claim_pixellated"));
         EXPECT_TRUE(DocsClaims::SameFrame(DocsClaims::Frame(), hill)) << "the hill, without blocks";
         EXPECT_FALSE(DocsClaims::Logged("user shader")) << DocsClaims::RowLog();
         ExpectNoCommandFailed();
       },
       nullptr, Run::played},
      {kPage, "`bgm0` starts it silent, to fade in with `volume`.",
       "bgm0 theme.ogg repeat\nvolume vn_sysBGM 100% 1000\n",
       [](DocsClaims& check) {
         const auto volume = [] {
           const std::shared_ptr<qor::NObj> music = qor::CObjHelper::getObjWithName(L"vn_sysBGM");
           const qor::CVolume* v = music ? music->GetAbstractState().FindComponent<qor::CVolume>() : nullptr;
           return v ? v->val : -1.0f;
         };
         check.PlayFor(20);
         // After 20 of the 1000 ms an even rise would be at about 2 of 100. The limit of 10 allows
         // for a frame more or less, but not for music that starts at its full volume.
         EXPECT_LT(volume(), 10.0f);
         check.PlayFor(1100);
         EXPECT_EQ(volume(), 100.0f);
         // Ends the music within this row, so that it does not play on into the rows after it.
         check.Play("fadeout bgm 0\n");
         check.PlayFor(20);
       },
       nullptr, Run::played},
      // Text.
      {kPage,
       "The letters are drawn plain or bold and nothing else: strike-through and underline cannot be drawn "
       "(`textItalic`, `textUnderline` and `textStrike` are kept but draw nothing different)",
       "textbox claim_style 100 40 10 1000 80 sample_serif.otf 36\ntextSpeed claim_style 10\nuseTextbox claim_style\n"
       "\"Words in a plain line.\n",
       [](DocsClaims& check) {
         check.PlayFor(400);
         const Pixels plain = DocsClaims::Frame();
         for (const char* mark : {"textStrike", "textUnderline", "textItalic"}) {
           SCOPED_TRACE(mark);
           // Each mark is taken back on the next line before the next one is set, so the marks are
           // tried one at a time and a difference can be laid to the mark that SCOPED_TRACE names.
           EXPECT_TRUE(DocsClaims::SameFrame(StyledLine(check, std::string(mark) + " claim_style true\n"), plain));
           (void)StyledLine(check, std::string(mark) + " claim_style false\n");
         }
         // The counterpart to the loop above: bold has to change the frame, which shows that the
         // comparison would notice a mark that is drawn. The call after it takes bold back,
         // returns to the dialogue box and removes this row's own box.
         EXPECT_FALSE(DocsClaims::SameFrame(StyledLine(check, "textBold claim_style true\n"), plain));
         (void)StyledLine(check, "textBold claim_style false\nuseTextbox dialogue_box\ndelayedDestroy claim_style 0\n");
       },
       nullptr, Run::played},
      {kPage,
       "A variable's value is shown as it is (`{{gold}}`), never quoted or translated. `\\<` and `\\>` show `<` "
       "and `>`.",
       "var gold = 12\n\"You have {{gold}} gold.\n\"She said \"yes\".\n~var claim_quoted = 1\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::BoxText(L"dialogue_box"), L"She said \"yes\"."); }},
      {kPage, "`\\<` and `\\>` show `<` and `>`.", "var gold = 12\n\"You have {{gold}} gold. \\<quiet\\>\n~\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::BoxText(L"dialogue_box"), L"You have 12 gold. <quiet>"); }},
      {kPage, "(a `\\n` first starts a new paragraph in the box)",
       "\"A paragraph.\\w\n-\"\\nAnother paragraph.\\w\n~\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::BoxText(L"dialogue_box"), L"A paragraph.\nAnother paragraph."); }},
      {kPage,
       "Vertical writing is `textDir box vertical`; it needs a font with vertical forms, which the starter's font has.",
       "textbox claim_column 100 60 10 300 600 sample_serif.otf 32\ntextDir claim_column vertical\n",
       [](DocsClaims&) {
         const auto box = std::dynamic_pointer_cast<qor::NTextbox>(qor::CObjHelper::getObjWithName(L"claim_column"));
         // The cast gives null both when there is no such object and when it is no text box, so
         // this one check covers both before the state is read.
         ASSERT_TRUE(box);
         EXPECT_TRUE(box->GetState().textVertical);
         EXPECT_FALSE(DocsClaims::Logged("doesn't support vertical layouts"));
       }},
      {kPage,
       "With `textAutoNewline true` each line that starts with `-\"` goes on under the lines before it on the page",
       "textbox claim_page 100 60 10 1080 600 sample_serif.otf 32\nuseTextbox claim_page\ntextAutoNewline true\n"
       "\"One.\\w\n-\"Two.\\w\n~textAutoNewline false\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::BoxText(L"claim_page"), L"One.\nTwo."); }},
      {kPage, "a line that starts with `\"` again starts a new page.",
       "textbox claim_page 100 60 10 1080 600 sample_serif.otf 32\nuseTextbox claim_page\ntextAutoNewline true\n"
       "\"One.\\w\n-\"Two.\\w\n\"Three.\\w\n~textAutoNewline false\nuseTextbox dialogue_box\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::BoxText(L"claim_page"), L"Three."); }},
      {kPage,
       "Written out, it takes three lines, the fewest there are (no tag changes the speed): end the first part "
       "without `\\w`, wait for its letters (`~wait textDisplayFin`, on a line of its own: a wait holds the lines "
       "after it, not the commands after it on its line), then set the speed and go on with `-\"` in one line "
       "(`textSpeed dialogue_box 120 | -\" and this part slowly.\\w`): `-\"` adds the rest to the same line at the "
       "new speed.",
       "textSpeed dialogue_box 20\n\"This part comes at the usual speed,\n~wait textDisplayFin\n"
       "textSpeed dialogue_box 120 | -\" and this part slowly.\\w\n~var claim_spoken = 1\n"
       "textSpeed dialogue_box followSystem\n",
       [](DocsClaims& check) {
         // Looks the box up anew at each call, so the loops below ask the box that has the name at
         // that moment.
         const auto box = [] {
           return std::dynamic_pointer_cast<qor::NTextbox>(qor::CObjHelper::getObjWithName(L"dialogue_box"));
         };
         const std::wstring whole = L"This part comes at the usual speed, and this part slowly.";
         // The first part's 35 letters at 20 ms each; the rest is added once they are out.
         int ms = 0;
         // The box's text becomes the whole line as soon as the second part is added, before its
         // letters are out, so ms measures how long the first part was waited for.
         for (; ms < 3000 && DocsClaims::BoxText(L"dialogue_box") != whole; ms += DocsClaims::kFrameMs)
           check.PlayFor(DocsClaims::kFrameMs);
         EXPECT_EQ(DocsClaims::BoxText(L"dialogue_box"), whole) << "one line";
         EXPECT_LT(ms, 1500) << "the first part at its speed";
         // 35 letters at 20 ms take 700 ms, which lies between the two limits. If the second part
         // did not wait, the time would be close to 0; at the slow speed the first part alone
         // would take 4200.
         EXPECT_GT(ms, 500) << "the rest waits for the first part's letters";
         // The rest's 22 letters at 120 ms each (2640 ms), the first part's staying shown.
         ASSERT_TRUE(box());
         int rest_ms = 0;
         for (; rest_ms < 8000 && box()->IsDisplayingText(); rest_ms += DocsClaims::kFrameMs)
           check.PlayFor(DocsClaims::kFrameMs);
         EXPECT_GT(rest_ms, 2000) << "the rest comes slowly";
         // The upper limit shows that the first part is not written again: all 57 letters at 120
         // ms would take 6840 ms, while the 22 of the rest take 2640.
         EXPECT_LT(rest_ms, 3500) << "only the rest";
         EXPECT_FALSE(box()->IsDisplayingText());
         EXPECT_FALSE(DocsClaims::Has(L"claim_spoken")) << "the line waits for the player";
         ReadOn(check);
         check.PlayFor(100);
         EXPECT_TRUE(DocsClaims::Has(L"claim_spoken"));
         ExpectNoCommandFailed();
       },
       nullptr, Run::played},
      {kPage,
       "The starter's `page.txt` makes the page's box and turns to it in one line, `script page.txt page`, and goes "
       "back to the dialogue box in one, `script page.txt page_end`:",
       "script page.txt page\n\"One.\\w\n-\"Two.\\w\n~script page.txt page_end\nvar claim_paged = 1\n",
       [](DocsClaims& check) {
         // Plays until the page shows the text, for at most 3000 ms, then 600 more to see that
         // nothing goes on without a click. claim_paged comes after the whole page, so it has to
         // be missing at both stops.
         const auto waits_with = [&check](const wchar_t* text) {
           for (int ms = 0; ms < 3000 && DocsClaims::BoxText(L"page_box") != text; ms += DocsClaims::kFrameMs)
             check.PlayFor(DocsClaims::kFrameMs);
           EXPECT_EQ(DocsClaims::BoxText(L"page_box"), text);
           check.PlayFor(600);
           EXPECT_FALSE(DocsClaims::Has(L"claim_paged")) << "the page waits for the player";
         };
         waits_with(L"One.");
         // The name of the box in use is read as well as its text, since making a box and turning
         // to it are two things. At the end the same variable must be back at the dialogue box,
         // even though the page's box is gone.
         EXPECT_EQ(qor::CoreHelper::SysVars().curUseTextboxName.getCurVal(), L"page_box");
         ReadOn(check);
         waits_with(L"One.\nTwo.");
         ReadOn(check);
         check.PlayFor(200);
         EXPECT_TRUE(DocsClaims::Has(L"claim_paged"));
         EXPECT_FALSE(Exists(L"page_box")) << "the page's box goes";
         EXPECT_EQ(qor::CoreHelper::SysVars().curUseTextboxName.getCurVal(), L"dialogue_box");
         ExpectNoCommandFailed();
       },
       nullptr, Run::played},
      {kPage,
       "The starter's `sounds.txt` is such a script: run beside the story, it plays the first sound and the second "
       "once the first has played out, in one line, and the story goes on meanwhile:",
       "parallel_script sounds.txt one_after_another \"claim_door\" \"bell.wav\" \"bell.wav\"\nvar claim_went_on = 1\n",
       [](DocsClaims& check) {
         check.PlayFor(100);
         EXPECT_TRUE(DocsClaims::Has(L"claim_went_on")) << "the story goes on";
         // This shared_ptr keeps the first sound's object until the row ends. Its run state can be
         // read after it was removed, and the second object, which has the same name, cannot be at
         // the same address and be taken for it.
         const std::shared_ptr<qor::NObj> first = qor::CObjHelper::getObjWithName(L"claim_door");
         ASSERT_TRUE(first) << "the first sound plays";
         // The second waits for the first to end: by playing out (a device that plays in real time ends it within
         // its 0.8 s on the wall clock, which a slow run passes) or, on a device that plays nothing out, by its
         // removal here after 300 ms of the game's time, as a sound that has played out is removed. The player's own
         // run of the script is StarterPlayThrough's.
         std::shared_ptr<qor::NObj> second;
         for (int ms = 0; ms < 3300 && !second; ms += DocsClaims::kFrameMs) {
           // The state is asked first, so a sound that has already ended by playing out is not
           // destroyed a second time.
           if (ms >= 300 && first->GetRunState() == qor::NRunState::running) first->Destroy();
           check.PlayFor(DocsClaims::kFrameMs);
           const std::shared_ptr<qor::NObj> now = qor::CObjHelper::getObjWithName(L"claim_door");
           // Both sounds go by the name claim_door, one after the other, so the second is known
           // only by being another object. At the moment it is found the first must no longer be
           // running.
           if (now && now != first) {
             second = now;
             EXPECT_NE(first->GetRunState(), qor::NRunState::running) << "the second began while the first played";
           }
         }
         ASSERT_TRUE(second) << "the second sound after the first";
         ExpectNoCommandFailed();
       },
       nullptr, Run::played},
      {kPage, "(no tag changes the speed)",
       "textSpeed dialogue_box 20\n\"<textSpeed 400>Tagged</> letters come at the box's speed.\n~var claim_tagged = "
       "1\n",
       [](DocsClaims&) {
         EXPECT_EQ(DocsClaims::BoxText(L"dialogue_box"), L"Tagged letters come at the box's speed.");
         const auto box = std::dynamic_pointer_cast<qor::NTextbox>(qor::CObjHelper::getObjWithName(L"dialogue_box"));
         ASSERT_TRUE(box);
         // Still the 20 set by the row's first line, and not the 400 in the tag. The tag's words
         // are also gone from the text above, so it is dropped without being shown, and the log
         // says so.
         EXPECT_EQ(box->GetState().textSpeed, std::optional<int>(20)) << "the tag changes no speed";
         EXPECT_TRUE(DocsClaims::Logged("markup '<textSpeed 400>' names no style and is ignored"));
       }},
      {kPage, "a wait holds the lines after it, not the commands after it on its line",
       "textSpeed dialogue_box 20\n\"Some letters that are still coming.\n~wait textDisplayFin | var claim_chained = "
       "1\n"
       "var claim_after_wait = 1\ntextSpeed dialogue_box followSystem\n",
       [](DocsClaims& check) {
         // The 35 letters at 20 ms take 700 ms, so after 100 most of them are still to come and
         // the wait is really holding. The 1000 ms played at the end are more than what is left.
         check.PlayFor(100);
         const auto box = std::dynamic_pointer_cast<qor::NTextbox>(qor::CObjHelper::getObjWithName(L"dialogue_box"));
         ASSERT_TRUE(box);
         EXPECT_TRUE(box->IsDisplayingText());
         EXPECT_TRUE(DocsClaims::Has(L"claim_chained")) << "the command after the wait on its line has run";
         EXPECT_FALSE(DocsClaims::Has(L"claim_after_wait")) << "the next line waits for the letters";
         check.PlayFor(1000);
         EXPECT_TRUE(DocsClaims::Has(L"claim_after_wait"));
       },
       nullptr, Run::played},
      {kPage, "so end the line there and go on with `-\"`, which adds to the text in the box",
       "\"Wait for it...\\w\n-\" there it is.\\w\n~var claim_read = 1\n",
       [](DocsClaims&) { EXPECT_EQ(DocsClaims::BoxText(L"dialogue_box"), L"Wait for it... there it is."); }},
  };
}

TEST_F(StarterClaims, EntriesSayWhatTheStarterDoes) {
  // The set-up has to run before any row, since the rows count on its dialogue box, its button
  // pictures and the click bound to `continueRead`.
  RunBlock({0, kStarterSetUp});
  CheckClaims(StarterRows());
}

// The same rows again with scripts running beside the story, to show that the claims do not depend
// on the main script being alone. The side scripts start after the set-up and before the first
// row. Because of them the first row passes over the side_ files and ExpectNoCommandFailed over
// the parallel_script lines.
TEST_F(StarterClaims, EntriesHoldWithScriptsBeside) {
  RunBlock({0, kStarterSetUp});
  RunSideBySide();
  CheckClaims(StarterRows());
}

// ---- the table ----

// The page's lines, and the text of each section (its heading's words) up to the next heading.
std::map<std::string, std::string> Sections(const std::string& page) {
  // Only lines that start with "## " part the page; "### " does not match and stays in the text of
  // its section. Lines before the first heading are kept under the empty name. A heading with no
  // line before the next one gets no entry, and two headings with the same words share one.
  std::map<std::string, std::string> sections;
  std::string current;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("## ")) {
      current = line.substr(3);
      continue;
    }
    sections[current] += line + "\n";
  }
  return sections;
}

// Every row of the table names a section of the page, and every line the row gives (in backticks) is written in
// that section, where the examples' check runs it; the table holds every construct the page promises, the
// impossible ones saying so.
TEST(StarterTable, EveryRowsLinesAreInItsSection) {
  const std::string page = docs_check::ReadAll(docs_check::SourceTop() / "docs" / kPage);
  const std::map<std::string, std::string> sections = Sections(page);
  // Has to stop the test here, as at() below would throw if the section were missing.
  ASSERT_TRUE(sections.contains("At a glance"));
  std::istringstream table(sections.at("At a glance"));
  size_t rows = 0;
  size_t impossible = 0;
  for (std::string line; std::getline(table, line);) {
    // What is left after this are the table's data rows: prose, the line of dashes and the heading
    // row are passed over. The heading row is known by its first words, so changing them on the
    // page means changing them here.
    if (!line.starts_with("| ") || line.starts_with("| ---") || line.starts_with("| The other engine")) continue;
    const std::vector<std::string> cells = docs_check::TableCells(line);
    // The three cells are read by number below: what the other engine has, the line to write here,
    // and the section's name. With fewer cells that would read past the end, so the test stops.
    ASSERT_EQ(cells.size(), 3u) << line;
    SCOPED_TRACE(cells[0]);
    ++rows;
    impossible += cells[1].starts_with("impossible") ? 1 : 0;
    // The third cell must be the heading word for word, without the "## ". A heading that is
    // reworded on the page needs the same change in its rows.
    const auto section = sections.find(cells[2]);
    ASSERT_NE(section, sections.end()) << "no section " << cells[2];
    // Code is looked up as plain text, so blanks and quotes must match exactly. A row without
    // backticks, as one that only says something is impossible may be, is held to its section's
    // name alone.
    for (const std::string& code : docs_check::CodeSpans(cells[1]))
      EXPECT_NE(section->second.find(code), std::string::npos) << "`" << code << "` is not in " << cells[2];
  }
  // If the table's form changed so that the filter above let nothing through, the loop would check
  // nothing and pass; this floor catches that. Further rows are welcome, while the impossible ones
  // are counted exactly, so adding one means changing the number below.
  EXPECT_GE(rows, 45u);
  EXPECT_EQ(impossible, 3u) << "strike-through and underline, kerning, quoting or translating";
}

}  // namespace
