// A model walk area played frame by frame and read back: ledges.glb (made by assimp from a text model, see
// tests/data/make_test_models.py) holds a thin shelf high up, a thin floor low down and a box standing on the
// ground, none of them alike upside down. A ball attached over each stands on the top that the frame shows, also
// when it starts inside or under the box. steps.glb (tests/data/make_test_models.py) holds a tall box between two low
// ones, each touching the next: over, inside or under any of them a ball stands on that box's top, and a ball
// walked across them climbs onto the tall one and down again. Plain and with a side script and a state loop beside.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Code/88.Managers/CommandMgr/DocsClaims.h"

namespace {

using corvane_check::Pixels;
using corvane_check::Rgba;
using docs_check::DocsClaim;
using docs_check::DocsClaims;

bool Blue(const Rgba& c) { return c.b > 200 && c.r < 60 && c.g < 60; }
bool Green(const Rgba& c) { return c.g > 200 && c.r < 60 && c.b < 60; }
bool Red(const Rgba& c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool White(const Rgba& c) { return c.r > 200 && c.g > 200 && c.b > 200; }

// The rectangle the pixels that pass the test cover, from the top; empty (right < left) when none does.
struct Span {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  int middle() const { return (left + right) / 2; }
};
Span SpanOf(const Pixels& frame, bool (*test)(const Rgba&)) {
  Span span;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      if (test(frame.atFromTop(x, y))) {
        span.left = std::min(span.left, x);
        span.right = std::max(span.right, x);
        span.top = std::min(span.top, y);
        span.bottom = std::max(span.bottom, y);
      }
  return span;
}

// The model, and the ball's picture: 20 x 20 white.
void AddFiles() {
  auto& streams = static_cast<qortests::CStreamLoadMgr&>(::CStreamLoadMgr::GetInstance());
  const std::string model = docs_check::ReadAll(docs_check::SourceTop() / "tests/data/models/ledges.glb");
  ASSERT_FALSE(model.empty());
  streams.AddVirtualBinaryFile(L"/Models/ledges.glb", model);
  const std::string steps = docs_check::ReadAll(docs_check::SourceTop() / "tests/data/test_data/steps.glb");
  ASSERT_FALSE(steps.empty());
  streams.AddVirtualBinaryFile(L"/Models/steps.glb", steps);
  sprite_checks::AddPicture(streams, L"claim_ball.png", 20, 20, std::vector<Rgba>(20 * 20, {255, 255, 255, 255}));
}

// The model alone on an empty scene; what the frame shows of its part of that colour.
Span ShowLedges(DocsClaims& check, bool (*part)(const Rgba&)) {
  check.Play("clear\ncameraReset\nmodel claim_ledges ledges.glb 100 600 0\n");
  check.PlayFor(30);
  return SpanOf(DocsClaims::Frame(), part);
}

// The three boxes of steps.glb alone on an empty scene: the tall red one and the low green ones left and right of it.
struct Steps {
  Span tall, low_left, low_right;
};
Steps ShowSteps(DocsClaims& check) {
  check.Play("clear\ncameraReset\nmodel claim_steps steps.glb 100 600 0\n");
  check.PlayFor(30);
  const Pixels frame = DocsClaims::Frame();
  Steps steps;
  steps.tall = SpanOf(frame, Red);
  const Span green = SpanOf(frame, Green);
  // The low boxes' columns: green left and right of the tall box.
  steps.low_left = steps.low_right = green;
  steps.low_left.right = steps.tall.left - 1;
  steps.low_right.left = steps.tall.right + 1;
  return steps;
}

// The ball put with its top-left corner at x y (its centre 10 further on), attached to the model 10 above the
// surface: it stands on it with its lowest row. Gives the rows the frame shows it in.
Span DropBallOn(DocsClaims& check, const char* model, int centre_x, int centre_y) {
  check.Play(
      fmt::format("cg claim_ball claim_ball.png {} {} 1\nsetWalkArea_Model {}\n"
                  "attachToWalkArea claim_ball 10\n",
                  centre_x - 10, centre_y - 10, model));
  check.PlayFor(50);
  return SpanOf(DocsClaims::Frame(), White);
}

Span DropBall(DocsClaims& check, int centre_x, int centre_y) {
  return DropBallOn(check, "claim_ledges", centre_x, centre_y);
}

constexpr const char* kEntry =
    "those of its faces turned up, as the frame shows the model, so that an object over, inside or under a box "
    "stands on its top";

std::vector<DocsClaim> WalkAreaClaims() {
  using Run = DocsClaim::Run;
  return {
      {"commands.md", kEntry, "",
       [](DocsClaims& check) {
         // The shelf is drawn high up, the floor low down: the ball lands on each where it is drawn.
         const Span shelf = ShowLedges(check, Blue);
         ASSERT_FALSE(shelf.empty()) << "the shelf is not drawn";
         const Span floor = SpanOf(DocsClaims::Frame(), Green);
         ASSERT_FALSE(floor.empty()) << "the floor is not drawn";
         EXPECT_LT(shelf.bottom, 360) << "the shelf in the upper half";
         EXPECT_GT(floor.top, 360) << "the floor in the lower half";
         Span ball = DropBall(check, shelf.middle(), 50);
         EXPECT_NEAR(ball.bottom + 1, shelf.top, 1) << "on the shelf";
         ball = DropBall(check, floor.middle(), 50);
         EXPECT_NEAR(ball.bottom + 1, floor.top, 1) << "on the floor";
       },
       nullptr, Run::played},
      {"commands.md", kEntry, "",
       [](DocsClaims& check) {
         const Span box = ShowLedges(check, Red);
         ASSERT_FALSE(box.empty()) << "the box is not drawn";
         ASSERT_GT(box.bottom - box.top, 100);
         // Over it, inside it, and under it: always on its top.
         for (const int start : {box.top - 200, (box.top + box.bottom) / 2, box.bottom + 80}) {
           SCOPED_TRACE(start);
           const Span ball = DropBall(check, box.middle(), start);
           EXPECT_NEAR(ball.bottom + 1, box.top, 1);
         }
       },
       nullptr, Run::played},
      {"commands.md", kEntry, "",
       [](DocsClaims& check) {
         const Steps steps = ShowSteps(check);
         ASSERT_FALSE(steps.tall.empty()) << "the tall box is not drawn";
         ASSERT_GT(steps.low_left.right - steps.low_left.left, 40) << "the low box on the left is not drawn";
         ASSERT_GT(steps.low_right.right - steps.low_right.left, 40) << "the low box on the right is not drawn";
         ASSERT_LT(steps.tall.top + 40, steps.low_left.top) << "the tall box stands higher";
         // Over, inside (high and low down) and under each box, in the middle of its column and near the seams: on
         // that box's top.
         struct Column {
           const char* box;
           Span span;
         };
         for (const Column& column :
              {Column{"low left", steps.low_left}, Column{"tall", steps.tall}, Column{"low right", steps.low_right}}) {
           const Span& box = column.span;
           for (const int x : {box.left + 14, box.middle(), box.right - 14})
             for (const int start : {box.top - 200, (box.top + box.bottom) / 2, box.bottom - 20, box.bottom + 80}) {
               SCOPED_TRACE(fmt::format("{} box, x {}, from y {}", column.box, x, start));
               const Span ball = DropBallOn(check, "claim_steps", x, start);
               EXPECT_NEAR(ball.bottom + 1, box.top, 1);
             }
         }
       },
       nullptr, Run::played},
      {"commands.md", kEntry, "",
       [](DocsClaims& check) {
         const Steps steps = ShowSteps(check);
         ASSERT_FALSE(steps.tall.empty()) << "the tall box is not drawn";
         // Walked right from the left low box over the tall one onto the right low one, and back: wherever the
         // ball stands wholly over a box, it stands on that box's top.
         for (const int direction : {1, -1}) {
           SCOPED_TRACE(direction);
           const Span& from = direction > 0 ? steps.low_left : steps.low_right;
           const Span& to = direction > 0 ? steps.low_right : steps.low_left;
           (void)DropBallOn(check, "claim_steps", from.middle(), from.top - 100);
           check.Play(fmt::format("speedx claim_ball {}\n", 300 * direction));
           std::vector<const char*> seen;
           for (int frame = 0; frame < 400; ++frame) {
             check.PlayFor(DocsClaims::kFrameMs);
             const Span ball = SpanOf(DocsClaims::Frame(), White);
             if (ball.empty()) break;
             const auto wholly_over = [&ball](const Span& box) {
               return ball.left >= box.left + 2 && ball.right <= box.right - 2;
             };
             for (const auto& [name, box] : {std::pair{"low left", steps.low_left}, std::pair{"tall", steps.tall},
                                             std::pair{"low right", steps.low_right}}) {
               if (!wholly_over(box)) continue;
               SCOPED_TRACE(fmt::format("over the {} box at x {}", name, ball.left));
               EXPECT_NEAR(ball.bottom + 1, box.top, 1);
               if (seen.empty() || seen.back() != name) seen.push_back(name);
             }
             if (direction > 0 ? ball.left > to.middle() : ball.right < to.middle()) break;
           }
           EXPECT_EQ(seen.size(), 3u) << "the walk passed over every box";
         }
       },
       nullptr, Run::played},
  };
}

class ModelWalkArea : public DocsClaims {};

TEST_F(ModelWalkArea, ObjectsStandOnTheTopsTheFrameShows) {
  AddFiles();
  CheckClaims(WalkAreaClaims());
}

TEST_F(ModelWalkArea, ObjectsStandOnTheTopsTheFrameShowsWithScriptsBeside) {
  AddFiles();
  RunSideBySide();
  CheckClaims(WalkAreaClaims());
}

}  // namespace
