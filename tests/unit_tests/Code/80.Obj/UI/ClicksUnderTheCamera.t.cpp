// Clicks played as the player's window hands them on, under a camera that is moved, zoomed, turned or made to
// follow: buttons and slider knobs are hit where the frame shows them, a drag keeps the knob under the pointer, and
// objects fixed on the screen are hit where they stand whatever the camera does. Plain and with a side script and
// a state loop beside.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Code/88.Managers/CommandMgr/DocsClaims.h"

namespace {

using corvane_check::Pixels;
using corvane_check::Rgba;
using docs_check::DocsClaim;
using docs_check::DocsClaims;
using Point = CoreMath::Vector2<float>;

bool Yellow(const Rgba& c) { return c.r > 200 && c.g > 200 && c.b < 60; }
bool Red(const Rgba& c) { return c.r > 200 && c.g < 60 && c.b < 60; }

// The centre of the pixels of the frame that pass the test; (-1, -1) when none does.
Point CentreOf(const Pixels& frame, bool (*test)(const Rgba&)) {
  double x = 0, y = 0;
  int count = 0;
  for (int row = 0; row < frame.height(); ++row)
    for (int column = 0; column < frame.width(); ++column)
      if (test(frame.atFromTop(column, row))) {
        x += column + 0.5;
        y += row + 0.5;
        ++count;
      }
  if (count == 0) return {-1, -1};
  return {static_cast<float>(x / count), static_cast<float>(y / count)};
}

void AddPictures() {
  auto& streams = static_cast<qortests::CStreamLoadMgr&>(::CStreamLoadMgr::GetInstance());
  // A button's face of 100 x 100, a slider's knob of 20 x 20.
  sprite_checks::AddPicture(streams, L"claim_yellow.png", 100, 100, std::vector<Rgba>(100 * 100, {255, 255, 0, 255}));
  sprite_checks::AddPicture(streams, L"claim_knob.png", 20, 20, std::vector<Rgba>(20 * 20, {255, 0, 0, 255}));
}

// A press at one point, the pointer moved to the other with the button held, and the release there, as the
// window hands them on: two frames each.
void Drag(DocsClaims& check, Point from, Point to) {
  qor::CInputMgr& input = qor::CInputMgr::GetInstance();
  input.UpdateMouseQorPosition(from);
  input.UpdateQorKeyState(L"l.click", false);
  check.PlayFor(2 * DocsClaims::kFrameMs);
  input.UpdateMouseQorPosition(to);
  check.PlayFor(2 * DocsClaims::kFrameMs);
  input.UpdateQorKeyState(L"l.click", true);
  check.PlayFor(2 * DocsClaims::kFrameMs);
}

// How many lines of the row's log are the words alone (what SystemLog writes; the stack after it names the line).
int Count(const std::string& words) {
  std::istringstream log(DocsClaims::RowLog());
  int count = 0;
  for (std::string line; std::getline(log, line);) count += line == words;
  return count;
}

// Clicks where the button would stand without the camera, which the frame shows empty, reach nothing; a click on
// the middle of what the frame shows of it reaches it.
void ExpectHitWhereDrawn(DocsClaims& check, Point unmoved) {
  const Pixels frame = DocsClaims::Frame();
  const Point drawn = CentreOf(frame, Yellow);
  ASSERT_GE(drawn.x, 0) << "the button is not drawn";
  ASSERT_FALSE(Yellow(frame.atFromTop(static_cast<int>(unmoved.x), static_cast<int>(unmoved.y))))
      << "the camera left the button where it was";
  check.Click(unmoved.x, unmoved.y);
  EXPECT_EQ(Count("click U"), 0) << "a click on the empty place where the button would be without the camera";
  check.Click(drawn.x, drawn.y);
  EXPECT_EQ(Count("click U"), 1) << "a click on the button as drawn, at " << drawn.x << ", " << drawn.y;
}

// Every row starts on an empty scene with the camera at rest, and leaves it so.
#define CLAIM_SCENE "clear\ncameraReset\n"
#define CLAIM_BUTTON_U \
  "button claim_u claim_yellow.png claim_yellow.png claim_yellow.png 1000 500 10 SystemLog \"click U\"\n"
#define CLAIM_SLIDER                                                                                        \
  "datavar claim_level = 0\ntrackbar claim_slider claim_knob.png claim_knob.png claim_knob.png 200 300 10 " \
  "horizontal 400 claim_level 0 100\n"

void RestCamera(DocsClaims& check) {
  check.Play("cameraFollow false\ncameraReset\n");
  check.PlayFor(20);
}

std::vector<DocsClaim> CameraClaims() {
  using Run = DocsClaim::Run;
  constexpr const char* kButtonEntry =
      "A click hits the button where it is drawn: turned, zoomed, and moved, turned or zoomed with a parent or with "
      "the camera.";
  constexpr const char* kKnobEntry =
      "Under a moved, zoomed or turned camera the knob is pressed where it is drawn, and a drag keeps it under the "
      "pointer.";
  return {
      {"commands.md",
       "Under a camera moved to 100 50, a button placed at 1000 500 is drawn and clicked at 900 450; with the camera "
       "word `on_camera` it stays fixed on the screen whatever the camera does.",
       CLAIM_SCENE CLAIM_BUTTON_U
       "button claim_f claim_yellow.png claim_yellow.png claim_yellow.png 100 100 10 on_camera SystemLog \"click F\"\n"
       "move vn_sys_camera 100 50\n",
       [](DocsClaims& check) {
         check.PlayFor(50);
         const Pixels frame = DocsClaims::Frame();
         // U from 900 to 999 and from 450 to 549; F where it was placed.
         for (const Point& at : {Point{900, 450}, Point{999, 549}, Point{950, 500}, Point{100, 100}, Point{199, 199}})
           EXPECT_TRUE(Yellow(frame.atFromTop(static_cast<int>(at.x), static_cast<int>(at.y))))
               << at.x << ", " << at.y << ": " << frame.atFromTop(static_cast<int>(at.x), static_cast<int>(at.y));
         for (const Point& at : {Point{899, 500}, Point{1000, 500}, Point{950, 449}, Point{950, 550}, Point{1050, 560}})
           EXPECT_FALSE(Yellow(frame.atFromTop(static_cast<int>(at.x), static_cast<int>(at.y))))
               << at.x << ", " << at.y;
         check.Click(1050, 560);
         EXPECT_EQ(Count("click U"), 0) << "the empty background where U would be without the camera";
         check.Click(950, 500);
         EXPECT_EQ(Count("click U"), 1) << "U as drawn";
         check.Click(150, 150);
         EXPECT_EQ(Count("click F"), 1) << "the button fixed on the screen, where it stands";
         check.Click(250, 200);
         EXPECT_EQ(Count("click F"), 1) << "nor where the camera would have moved it";
         RestCamera(check);
       },
       nullptr, Run::played},
      {"commands.md", kButtonEntry, CLAIM_SCENE CLAIM_BUTTON_U "move vn_sys_camera 100 50\nzoom vn_sys_camera 200%\n",
       [](DocsClaims& check) {
         check.PlayFor(50);
         // Zoomed about the screen's centre: U's top-left corner at 640 + 2 x (1000 - 640 - 100), 360 + 2 x (500 -
         // 360 - 50).
         const Pixels frame = DocsClaims::Frame();
         EXPECT_TRUE(Yellow(frame.atFromTop(1160, 540)));
         EXPECT_FALSE(Yellow(frame.atFromTop(1159, 600)));
         EXPECT_FALSE(Yellow(frame.atFromTop(1200, 539)));
         ExpectHitWhereDrawn(check, {1050, 560});
         RestCamera(check);
       },
       nullptr, Run::played},
      {"commands.md", kButtonEntry,
       CLAIM_SCENE "button claim_u claim_yellow.png claim_yellow.png claim_yellow.png 700 400 10 SystemLog "
                   "\"click U\"\nrotate vn_sys_camera 90\n",
       [](DocsClaims& check) {
         check.PlayFor(50);
         ExpectHitWhereDrawn(check, {750, 450});
         RestCamera(check);
       },
       nullptr, Run::played},
      {"commands.md", kButtonEntry,
       CLAIM_SCENE CLAIM_BUTTON_U "cg claim_lead claim_knob.png 1200 700 2\ncameraFollow claim_lead x y 0 0 300\n",
       [](DocsClaims& check) {
         check.PlayFor(1500);
         ExpectHitWhereDrawn(check, {1050, 550});
         RestCamera(check);
       },
       nullptr, Run::played},
      {"commands.md", kKnobEntry, CLAIM_SCENE CLAIM_SLIDER "move vn_sys_camera 100 50\n",
       [](DocsClaims& check) {
         check.PlayFor(50);
         // The knob at the value 0 is centred on 200 300, drawn at 100 250.
         Point knob = CentreOf(DocsClaims::Frame(), Red);
         EXPECT_NEAR(knob.x, 100, 1);
         EXPECT_NEAR(knob.y, 250, 1);
         Drag(check, {200, 300}, {300, 300});
         EXPECT_EQ(DocsClaims::Number(L"claim_level"), 0) << "pressed beside the knob as drawn";
         Drag(check, {100, 250}, {200, 250});
         // Let go at 200, which shows the world's 300: a quarter of the way.
         EXPECT_EQ(DocsClaims::Number(L"claim_level"), 25);
         knob = CentreOf(DocsClaims::Frame(), Red);
         EXPECT_NEAR(knob.x, 200, 1) << "the knob under the pointer";
         EXPECT_NEAR(knob.y, 250, 1);

         // Zoomed in about the screen's centre, the value at the end: the knob at the world's 600 300 is drawn at
         // 640 + 2 x (600 - 640), 360 + 2 x (300 - 360). Dragged 100 pixels back, it goes 50 along the travel.
         check.Play("move vn_sys_camera 0 0\nzoom vn_sys_camera 200%\ndatavar claim_level = 100\n");
         check.PlayFor(20);
         knob = CentreOf(DocsClaims::Frame(), Red);
         EXPECT_NEAR(knob.x, 560, 1);
         EXPECT_NEAR(knob.y, 240, 1);
         Drag(check, {560, 240}, {460, 240});
         EXPECT_NEAR(DocsClaims::Number(L"claim_level"), 87.5, 1e-3);
         EXPECT_NEAR(CentreOf(DocsClaims::Frame(), Red).x, 460, 1) << "the knob under the pointer";
         RestCamera(check);
       },
       nullptr, Run::played},
      {"commands.md", kKnobEntry,
       CLAIM_SCENE "datavar claim_level = 0\ntrackbar claim_slider claim_knob.png claim_knob.png claim_knob.png 540 "
                   "360 10 horizontal 200 claim_level 0 100\nrotate vn_sys_camera 90\n",
       [](DocsClaims& check) {
         check.PlayFor(50);
         // A quarter turn about the screen's centre shows the world's 540 360 at 640 460, and the travel runs up
         // the screen.
         const Point knob = CentreOf(DocsClaims::Frame(), Red);
         EXPECT_NEAR(knob.x, 640, 1);
         EXPECT_NEAR(knob.y, 460, 1);
         Drag(check, {540, 360}, {640, 360});
         EXPECT_EQ(DocsClaims::Number(L"claim_level"), 0) << "pressed beside the knob as drawn";
         Drag(check, {640, 460}, {640, 410});
         EXPECT_NEAR(DocsClaims::Number(L"claim_level"), 25, 1e-3);
         const Point moved = CentreOf(DocsClaims::Frame(), Red);
         EXPECT_NEAR(moved.x, 640, 1);
         EXPECT_NEAR(moved.y, 410, 1) << "the knob under the pointer";
         RestCamera(check);
       },
       nullptr, Run::played},
      {"commands.md",
       "`trackbar name [idle [hover [pressed]]] x y layer horizontal|vertical length variable start end [ignoreTrans] "
       "[camera] [command-line]`",
       CLAIM_SCENE
       "datavar claim_level = 0\ntrackbar claim_fixed claim_knob.png claim_knob.png claim_knob.png 200 300 "
       "10 horizontal 400 claim_level 0 100 on_camera\nmove vn_sys_camera 100 50\nzoom vn_sys_camera 150%\n",
       [](DocsClaims& check) {
         check.PlayFor(50);
         EXPECT_NEAR(CentreOf(DocsClaims::Frame(), Red).x, 200, 1) << "fixed on the screen";
         Drag(check, {200, 300}, {400, 300});
         EXPECT_EQ(DocsClaims::Number(L"claim_level"), 50);
         EXPECT_NEAR(CentreOf(DocsClaims::Frame(), Red).x, 400, 1);
         RestCamera(check);
       },
       nullptr, Run::played},
  };
}

class CameraClicks : public DocsClaims {};

TEST_F(CameraClicks, ButtonsAndKnobsAreHitWhereTheFrameShowsThem) {
  AddPictures();
  CheckClaims(CameraClaims());
}

TEST_F(CameraClicks, ButtonsAndKnobsAreHitWhereTheFrameShowsThemWithScriptsBeside) {
  AddPictures();
  RunSideBySide();
  CheckClaims(CameraClaims());
}

}  // namespace
