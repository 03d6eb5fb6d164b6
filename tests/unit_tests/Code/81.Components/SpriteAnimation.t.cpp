// Checks of CSpriteAnimationCtrl on a driven frame clock: loading images and the three kinds of animation
// definition, playback across loop ends, repeat counts, pausing and the read-skip pace, image transitions with
// their blend fraction and waiting script, and the save node.
#include "81.Components/SpriteAnimation/SpriteAnimation.h"

#include <gtest/gtest.h>

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/Container.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "Code/88.Managers/ResourceMgrs/TextureMgr/ImageFiles.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::AnimLoopType;
using qor::CSpriteAnimationCtrl;
using qor::SubUV;
using qor::SysVars;

// Fixture shared by the checks below. Pictures are generated PNGs in the virtual file store,
// definitions go straight into the system variables, and time passes by the amount given to
// SetDelta, so a test decides how far each Update moves an animation. What is on screen is read
// back as a single letter, which lets a whole playback be compared with one string.
class SpriteAnimationCtrlTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before the file store is used.
    if (HasFatalFailure()) return;
    for (const wchar_t* name : {L"a.png", L"b.png", L"c.png"}) AddImage(name, 4, 4);
    // Every line goes to the console capture while the check runs (the fixture needs the log manager back).
    log.emplace();
  }
  // The capture may never have started if SetUp returned early. Resetting an empty optional does
  // nothing, so both cases end the same way.
  void TearDown() override {
    log.reset();
    ObjCreationFixture::TearDown();
  }
  // Puts a generated picture under /Images/, the folder in which the short names used by
  // definitions and loads are found. Letter counts on this prefix.
  static void AddImage(const tstring& name, int w, int h) {
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Images/" + name, texture_checks::PatternPng(w, h, 4));
  }
  // Writes a definition under the name, replacing one already there. In these tests kind 0 lists
  // files with their times, kind 1 builds numbered file names from a pattern, and kind 2 cuts
  // cells out of a sheet. The tokens start with the loop type in each kind.
  static void Define(const tstring& name, int32_t kind, std::vector<tstring> tokens) {
    qor::CoreHelper::SysVars().animationRes.getCurValToModify().el[name] = SysVars::AnimRes{kind, std::move(tokens)};
  }
  // The cast holds because the tests link their own time manager as the singleton. The value stays
  // in force until the next call, so a test that changes the pace must set it again before it
  // counts on another one.
  static void SetDelta(float ms) {
    static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms);
  }
  static tstring Shown(const CSpriteAnimationCtrl& ctrl) {
    return ctrl.GetTexture() ? ctrl.GetTexture()->getFilepathFromQorRoot() : L"-";
  }
  // The image shown after each update, as its letter ("a" for "/Images/a.png").
  static std::string Play(CSpriteAnimationCtrl& ctrl, int updates) {
    // The string begins with the picture shown before the first update, so it is one letter longer
    // than the number of updates: 7 updates give 8 letters.
    std::string shown = Letter(ctrl);
    for (int i = 0; i < updates; ++i) {
      ctrl.Update();
      shown += Letter(ctrl);
    }
    return shown;
  }
  // A log line or a failed check (shown by the host) since the last call.
  bool Reported(const std::string& text) {
    bool found = log->Took(text);
    // The host's messages are taken even when the log already matched, since only the search is
    // cut short. Messages of one case therefore don't linger into the next.
    for (const std::string& message : _app.TakeMessages()) found = found || message.find(text) != std::string::npos;
    return found;
  }
  // "/Images/" has 8 characters, so index 8 is the first letter of the file name. Without a
  // texture the path is "-", too short for that, and the result is "-" as well. Names that share a
  // first letter, such as small.png and square.png, can't be told apart here and need Shown.
  static std::string Letter(const CSpriteAnimationCtrl& ctrl) {
    const tstring path = Shown(ctrl);
    return path.size() > 8 ? std::string(1, static_cast<char>(path[8])) : "-";
  }

  // Optional so that the capture can begin after the base SetUp and end before the base TearDown,
  // instead of living as long as the fixture.
  std::optional<corvane_test::ConsoleLog> log;
};

// Each loop type across its ends, with and without repeat counts, on frames that each last 100 ms.
TEST_F(SpriteAnimationCtrlTest, PlaybackAcrossLoopEnds) {
  struct Case {
    const char* label;
    std::vector<tstring> head;  // loop type and repeat argument
    float delta_ms;
    int updates;
    std::string shown;
    // The index runs one past the end when playback finishes: 3 after the last of three frames
    // going forward, -1 after frame 0 going back. The last picture stays shown meanwhile.
    int32_t final_idx;
    bool finished;
  };
  // One repeat of back and forth is the way there and back, and the turning frames are not shown
  // twice: x2 gives abcb abcb a. A repeat count does not make a once animation play again. In the
  // 40 ms case a frame ends at 120 ms and the 20 ms too many are dropped, so each frame takes
  // three updates; carrying them over would show "aaabbc" and reach c an update earlier.
  const Case cases[] = {
      {"repeat endless", {L"1"}, 100, 7, "abcabcab", 1, false},
      {"repeat x2", {L"1", L"x2"}, 100, 7, "abcabccc", 3, true},
      {"once", {L"0"}, 100, 4, "abccc", 3, true},
      {"once x2", {L"0", L"x2"}, 100, 4, "abccc", 3, true},
      {"back and forth x2", {L"2", L"x2"}, 100, 10, "abcbabcbaaa", -1, true},
      {"back and forth endless", {L"2"}, 100, 8, "abcbabcba", 0, false},
      {"first update at which 100 ms passed", {L"1"}, 40, 6, "aaabbbc", 2, false},
  };
  for (const Case& c : cases) {
    // The optional repeat argument sits between the loop type and the first file, so the pairs of
    // file and time are appended behind whatever head the case has.
    std::vector<tstring> tokens = c.head;
    for (const wchar_t* file : {L"a.png", L"100", L"b.png", L"100", L"c.png", L"100"}) tokens.push_back(file);
    Define(L"anim", 0, tokens);
    CSpriteAnimationCtrl ctrl;
    ASSERT_TRUE(ctrl.loadTextureFromFile(L"anim")) << c.label;
    SetDelta(c.delta_ms);
    // The playback has to come first, as the index and the finished flag checked after it are
    // those it leaves behind.
    EXPECT_EQ(Play(ctrl, c.updates), c.shown) << c.label;
    EXPECT_EQ(ctrl.GetData().frame_idx, c.final_idx) << c.label;
    EXPECT_EQ(ctrl.IsFinished(), c.finished) << c.label;
  }
  // "xy" is no repeat argument: it is the first frame's file, and "a.png" its time, which is no number.
  AddImage(L"xy", 4, 4);
  Define(L"anim", 0, {L"1", L"xy", L"a.png", L"100", L"b.png", L"100"});
  CSpriteAnimationCtrl ctrl;
  EXPECT_FALSE(ctrl.loadTextureFromFile(L"anim"));
  // -1 is the count left when the tokens give no repeat argument, which shows that "xy" was not
  // taken for one.
  EXPECT_EQ(ctrl.GetData().repeat_count, -1);
  // The failed load leaves the frames read so far in the data, which is how the name of the first
  // one can be looked at. The assertion guards the index below.
  ASSERT_FALSE(ctrl.GetData().anim_vec.empty());
  EXPECT_EQ(ctrl.GetData().anim_vec[0].texture_name, L"xy");
}

// With a single frame there is no neighbour to move to, in either direction, so the picture must
// hold for every loop type, and a time of 100 ms ends the frame at each update.
TEST_F(SpriteAnimationCtrlTest, OneFrameAnimationsAndTotalDuration) {
  SetDelta(100);
  for (const wchar_t* loop : {L"0", L"1", L"2"}) {
    Define(L"single", 0, {loop, L"a.png", L"100"});
    CSpriteAnimationCtrl ctrl;
    ASSERT_TRUE(ctrl.loadTextureFromFile(L"single"));
    EXPECT_EQ(Play(ctrl, 4), "aaaaa") << loop;
    // Only the once type, "0", comes to an end; the other two have no repeat count here and go on
    // for ever on the same picture.
    EXPECT_EQ(ctrl.IsFinished(), std::wstring(loop) == L"0") << loop;
  }
  // The whole list lasts 900 ms: 300 ms per frame whatever their own times.
  Define(L"anim", 0, {L"1", L"a.png", L"10", L"b.png", L"20", L"c.png", L"5000"});
  CSpriteAnimationCtrl ctrl;
  ASSERT_TRUE(ctrl.loadTextureFromFile(L"anim"));
  // Set after the load, the total is shared out evenly: 900 ms over 3 frames is 300 ms, or three
  // updates at the 100 ms still set from above. The ninth update is back at a.
  ctrl.GetData().frames_total_duration_ms_override = 900;
  EXPECT_EQ(Play(ctrl, 9), "aaabbbccca");
}

TEST_F(SpriteAnimationCtrlTest, PauseFrameAndReadSkipPace) {
  Define(L"anim", 0, {L"1", L"a.png", L"100", L"b.png", L"100", L"c.png", L"100"});
  SetDelta(100);
  CSpriteAnimationCtrl ctrl;
  ASSERT_TRUE(ctrl.loadTextureFromFile(L"anim"));
  // With play_animation off and no pause index set, updates leave the frame alone although 100 ms
  // pass in each.
  ctrl.GetData().play_animation = false;
  EXPECT_EQ(Play(ctrl, 3), "aaaa");
  // A pause index lets the animation run although play_animation is still off, until it reaches
  // that frame: a, b, c, and then it holds at index 2.
  ctrl.GetData().pause_animation_at_idx = 2;
  EXPECT_EQ(Play(ctrl, 4), "abccc");
  EXPECT_EQ(ctrl.GetData().frame_idx, 2);

  // While text is skipped every update ends the frame, even without time passing.
  ctrl.GetData().play_animation = true;
  SetDelta(0);
  // Skipping makes the frame times irrelevant: the delta is 0, yet four updates go from c through
  // a, b and c to a.
  qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::read_skip);
  EXPECT_EQ(Play(ctrl, 4), "cabca");
  qor::CoreHelper::SetTextReadMethod(qor::TextReadMethod::normal);
  // Back at the normal pace the delta of 0 counts again, so no frame ends and a stays.
  EXPECT_EQ(Play(ctrl, 2), "aaa");
}

TEST_F(SpriteAnimationCtrlTest, JumpToFrame) {
  Define(L"anim", 0, {L"1", L"a.png", L"100", L"b.png", L"250", L"c.png", L"100"});
  CSpriteAnimationCtrl ctrl;
  ASSERT_TRUE(ctrl.loadTextureFromFile(L"anim"));
  EXPECT_TRUE(ctrl.UpdateAnimationToIdx(1));
  EXPECT_EQ(Letter(ctrl), "b");
  // The jump takes over the time of the frame it lands on, here 250 ms and not the 100 ms of the
  // first, so the frame runs for its own length.
  EXPECT_EQ(ctrl.GetData().frame_duration_ms, 250);
  // The two indices just outside the valid range 0 to 2. Both are refused with a log line.
  for (int idx : {-1, 3}) {
    EXPECT_FALSE(ctrl.UpdateAnimationToIdx(idx));
    EXPECT_TRUE(log->Took("cannot update animation to idx: " + std::to_string(idx)));
  }
  EXPECT_TRUE(ctrl.ResetAnimation());
  EXPECT_EQ(Letter(ctrl), "a");
}

TEST_F(SpriteAnimationCtrlTest, FrameListDefinitions) {
  CSpriteAnimationCtrl two;
  // Behind the loop type come two pairs and one token left over. That last "0" becomes the
  // transition type and makes no third frame.
  Define(L"with_type", 0, {L"1", L"a.png", L"100", L"b.png", L"100", L"0"});
  ASSERT_TRUE(two.loadTextureFromFile(L"with_type"));
  EXPECT_EQ(two.GetData().anim_vec.size(), 2u);
  EXPECT_EQ(two.GetData().transition_type, 0);
  // Frames given as files show their whole picture, unlike the cells of a sheet.
  EXPECT_EQ(two.GetData().anim_vec[1].sub_uv, qor::kWholeTexture);
  // Loading the animation already shown changes nothing.
  two.UpdateAnimationToIdx(1);
  EXPECT_TRUE(two.loadTextureFromFile(L"with_type"));
  // Still at index 1: a second load of the same name does not start the animation over, so it can
  // be repeated without a jump on screen.
  EXPECT_EQ(two.GetData().frame_idx, 1);

  struct Failing {
    const char* label;
    std::vector<tstring> tokens;
    const char* logged;
  };
  // A lone last token is read as a number, so a file whose time was forgotten is reported as "not
  // a number" and not as a missing time. The text of the last case is the condition of a failed
  // check.
  const Failing failing[] = {
      {"last file without time", {L"1", L"a.png", L"100", L"b.png"}, "'b.png' is not a number"},
      {"time 0", {L"1", L"a.png", L"0"}, "invalid animation time: '0' evaluates to <= 0"},
      {"negative time", {L"1", L"a.png", L"-5"}, "invalid animation time: '-5' evaluates to <= 0"},
      {"missing frame image",
       {L"1", L"a.png", L"100", L"gone.png", L"100"},
       "animation texture does not exist: /Images/gone.png"},
      {"no frames", {L"1"}, "data.anim_vec.size() > 0"},
  };
  for (const Failing& f : failing) {
    Define(L"bad", 0, f.tokens);
    CSpriteAnimationCtrl ctrl;
    EXPECT_FALSE(ctrl.loadTextureFromFile(L"bad")) << f.label;
    // Reported and not log->Took, because the case without frames may come as a message to the
    // host instead of a log line.
    EXPECT_TRUE(Reported(f.logged)) << f.label;
    // Nothing is shown after a failure, even where the first frame by itself is fine, as a.png is
    // in the case of the missing image.
    EXPECT_FALSE(ctrl.GetTexture()) << f.label;
  }
}

TEST_F(SpriteAnimationCtrlTest, NumberedFileDefinitions) {
  // Files n01.png to n08.png, so both patterns, which pad to two digits, find each number from 1
  // to 8.
  for (int k = 1; k <= 8; ++k) AddImage(L"n0" + std::to_wstring(k) + L".png", 4, 4);
  struct Case {
    // The tokens after the pattern are the lowest and highest number there are, then these three,
    // then the time.
    const wchar_t *first, *last, *step;
    std::vector<int> numbers;
  };
  // A first number above the last runs over the end of the range: from 6 to 2 within 1 to 8 gives
  // 6, 7, 8, 1, 2. With step 2 the row stops at 7, as 9 lies beyond 8. First equal to last gives
  // one frame, whatever the step.
  const Case cases[] = {
      {L"6", L"2", L"1", {6, 7, 8, 1, 2}},
      {L"2", L"5", L"1", {2, 3, 4, 5}},
      {L"1", L"8", L"2", {1, 3, 5, 7}},
      {L"7", L"7", L"3", {7}},
  };
  for (const Case& c : cases) {
    // The same frames from a printf-style pattern as from a {fmt} one.
    Define(L"printf", 1, {L"1", L"n%02d.png", L"1", L"8", c.first, c.last, c.step, L"100"});
    CSpriteAnimationCtrl printf_ctrl;
    ASSERT_TRUE(printf_ctrl.loadTextureFromFile(L"printf"));
    Define(L"numbered", 1, {L"1", L"n{:02}.png", L"1", L"8", c.first, c.last, c.step, L"100"});
    CSpriteAnimationCtrl ctrl;
    ASSERT_TRUE(ctrl.loadTextureFromFile(L"numbered"));
    std::vector<int> numbers;
    for (const qor::AnimFrame& frame : ctrl.GetData().anim_vec) {
      // After a successful load the names hold the folder too. In "/Images/n06.png" index 10 is
      // the second digit, which is enough as the numbers stay below 10.
      numbers.push_back(frame.texture_name[10] - L'0');
      // The step is also the factor on the frame's time, so leaving out pictures does not speed
      // the animation up: at step 2 a frame lasts 2 * 100 = 200 ms, as long as the two it stands
      // for.
      EXPECT_EQ(frame.time_multiplier, std::stoi(c.step));
    }
    EXPECT_EQ(numbers, c.numbers) << c.first << "-" << c.last << " step " << c.step;
    EXPECT_EQ(ctrl.GetData().frame_duration_ms, 100 * std::stoi(c.step));
    // The loop below indexes both lists by the length of one, so the lengths have to match before
    // it runs.
    ASSERT_EQ(printf_ctrl.GetData().anim_vec.size(), ctrl.GetData().anim_vec.size());
    for (size_t i = 0; i < ctrl.GetData().anim_vec.size(); ++i)
      EXPECT_EQ(printf_ctrl.GetData().anim_vec[i].texture_name, ctrl.GetData().anim_vec[i].texture_name);
  }
  // A step that never moves on, numbers out of range and an unformattable pattern fail with a line.
  const std::pair<std::vector<tstring>, const char*> failing[] = {
      {{L"1", L"n{:02}.png", L"1", L"8", L"1", L"8", L"0", L"100"}, "step must be above 0"},
      {{L"1", L"n{:02}.png", L"3", L"8", L"1", L"8", L"1", L"100"}, "numbers out of order"},
      {{L"1", L"n{:q}.png", L"1", L"8", L"1", L"8", L"1", L"100"}, "could not format: 'n{:q}.png'"},
      {{L"1", L"n%s.png", L"1", L"8", L"1", L"8", L"1", L"100"}, "could not format: 'n%s.png'"},
  };
  // These definitions must fail with their own message. In the second case the first number, 1,
  // lies below the lowest, 3; in the last two the pattern can't take a number.
  for (const auto& [tokens, logged] : failing) {
    Define(L"numbered", 1, tokens);
    CSpriteAnimationCtrl ctrl;
    EXPECT_FALSE(ctrl.loadTextureFromFile(L"numbered")) << logged;
    EXPECT_TRUE(log->Took(logged)) << logged;
  }
}

TEST_F(SpriteAnimationCtrlTest, SheetSubRectangles) {
  AddImage(L"sheet.png", 100, 60);
  AddImage(L"big.png", 569, 500);
  struct Case {
    const wchar_t* sheet;
    std::vector<tstring> cell;  // width, height, column, row, direction, count
    std::vector<SubUV> frames;
    CoreMath::Vector2<int> render_size;
  };
  // The part of the sheet one cell covers, written as one over the number of cells. 569 / 20 is
  // 28.45 cells, no whole number, so these values differ from what a rounded count of 28 would
  // give.
  const float u = 1.0f / (569.0f / 20.0f), v = 1.0f / (500.0f / 30.0f);
  // A cell of 20x30 in a sheet of 100x60 covers 0.2 by 0.5, so column 1, row 1 starts at (0.2,
  // 0.5) and the next columns at 0.4 and 0.6. In the vertical case the sheet has only two rows:
  // from row 1 the second frame is row 0, in the same column.
  const Case cases[] = {
      {L"sheet.png",
       {L"20", L"30", L"1", L"1", L"horizontal", L"3"},
       {{0.2f, 0.5f, 0.2f, 0.5f}, {0.4f, 0.5f, 0.2f, 0.5f}, {0.6f, 0.5f, 0.2f, 0.5f}},
       {20, 30}},
      {L"sheet.png",
       {L"50", L"30", L"0", L"1", L"vertical", L"2"},
       {{0, 0.5f, 0.5f, 0.5f}, {0, 0, 0.5f, 0.5f}},
       {50, 30}},
      {L"big.png", {L"20", L"30", L"0", L"0", L"horizontal", L"2"}, {{0, 0, u, v}, {u, 0, u, v}}, {20, 30}},
  };
  // The tokens of a sheet are the loop type, the file, the six values of the cell and then the
  // time.
  for (const Case& c : cases) {
    std::vector<tstring> tokens{L"1", c.sheet};
    tokens.insert(tokens.end(), c.cell.begin(), c.cell.end());
    tokens.push_back(L"300");
    Define(L"sheet", 2, tokens);
    CSpriteAnimationCtrl ctrl;
    ASSERT_TRUE(ctrl.loadTextureFromFile(L"sheet")) << c.sheet;
    ASSERT_EQ(ctrl.GetData().anim_vec.size(), c.frames.size());
    // Compared value by value with a tolerance for rounding, since the parts come from float
    // divisions.
    for (size_t i = 0; i < c.frames.size(); ++i)
      for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(ctrl.GetData().anim_vec[i].sub_uv[k], c.frames[i][k]) << i;
    // The size to draw is that of one cell, not of the sheet, so the size check compares cells
    // too.
    EXPECT_EQ(ctrl.GetCurrentTextureInfo().render_size, c.render_size);
    // These definitions end with the time and name no transition type, which then is 1.
    EXPECT_EQ(ctrl.GetData().transition_type, 1);
  }
  // A width of 0 has no number of cells to divide the sheet into, so it is refused with a line of
  // its own.
  Define(L"sheet", 2, {L"1", L"sheet.png", L"0", L"30", L"0", L"0", L"horizontal", L"2", L"300"});
  CSpriteAnimationCtrl ctrl;
  EXPECT_FALSE(ctrl.loadTextureFromFile(L"sheet"));
  EXPECT_TRUE(log->Took("cell size must be above 0"));
}

TEST_F(SpriteAnimationCtrlTest, PlainImagesAndTheSizeCheck) {
  AddImage(L"square.png", 100, 100);
  AddImage(L"small.png", 50, 50);
  CSpriteAnimationCtrl ctrl;
  EXPECT_FALSE(ctrl.loadTextureFromFile(L""));
  // Asking for the optional info is the way to find out that nothing is shown, here after an empty
  // name has loaded nothing.
  EXPECT_FALSE(ctrl.GetCurrentTextureInfo_Optional());
  ASSERT_TRUE(ctrl.loadTextureFromFile(L"square.png"));
  const qor::TextureInfo info = ctrl.GetCurrentTextureInfo();
  EXPECT_EQ(info.render_size, (CoreMath::Vector2<int>{100, 100}));
  EXPECT_EQ(info.sub_uv, qor::kWholeTexture);
  EXPECT_EQ(ctrl.GetAnimName(), L"square.png");
  ctrl.GetData().texture_render_size_override = CoreMath::Vector2<int>{800, 600};
  EXPECT_EQ(ctrl.GetCurrentTextureInfo().render_size, (CoreMath::Vector2<int>{800, 600}));
  // Taken back so that the size compared below is the picture's own 100x100, which the expected
  // line names.
  ctrl.GetData().texture_render_size_override.reset();

  // Another size: logged and refused, yet the new picture is shown.
  EXPECT_FALSE(ctrl.loadTextureFromFile(L"small.png"));
  EXPECT_TRUE(
      log->Took("CSpriteAnimationCtrl::loadTextureFromFile. texture sizes not equal. current:(100,100), new:(50,50)"));
  // A result of false does not mean that nothing changed here, and a caller that needs the old
  // picture has to bring it back itself. The full path is compared because both names start with
  // s.
  EXPECT_EQ(Shown(ctrl), L"/Images/small.png");
  CSpriteAnimationCtrl fresh;
  // A controller that shows nothing has no size to compare with, so the same picture is accepted.
  EXPECT_TRUE(fresh.loadTextureFromFile(L"small.png"));

  // A missing image keeps the picture shown.
  EXPECT_FALSE(fresh.loadTextureFromFile(L"gone.png"));
  EXPECT_TRUE(log->Took("texture does not exist:gone.png"));
  EXPECT_EQ(Shown(fresh), L"/Images/small.png");
  // Default image quality 1: smooth.
  ASSERT_TRUE(fresh.GetData().texture_smooth.has_value());
  EXPECT_TRUE(*fresh.GetData().texture_smooth);
}

// An image already shown, loaded by the same name from the same file, is not loaded again: the load answers true
// and changes nothing (here the quarter of the picture shown since). Another name, or the same name while an
// animation or another picture is shown, loads as before (and the quarter's render size fails the size check).
TEST_F(SpriteAnimationCtrlTest, TheImageShownIsNotLoadedAgain) {
  Define(L"anim", 0, {L"1", L"a.png", L"100", L"b.png", L"100"});
  const SubUV quarter{0, 0, 0.5f, 0.5f};
  // A quarter of a 4x4 picture is drawn at 2x2. Loading a full 4x4 picture over it therefore
  // returns false and logs the sizes although the picture is shown, and that tells a real load
  // from one that was skipped.
  const struct {
    const char* label;
    const wchar_t* shown_before;  // loaded, then shown with a quarter of the picture
    bool other_picture;           // the quarter is one of another picture
    const wchar_t* loaded;
    bool kept;  // the load changed nothing
    std::string letter;
  } cases[] = {
      {"the same image", L"a.png", false, L"a.png", true, "a"},
      {"another image", L"a.png", false, L"b.png", false, "b"},
      {"after an animation", L"anim", false, L"a.png", false, "a"},
      {"another picture under the name", L"a.png", true, L"a.png", false, "a"},
  };
  for (const auto& c : cases) {
    CSpriteAnimationCtrl ctrl;
    ASSERT_TRUE(ctrl.loadTextureFromFile(c.shown_before)) << c.label;
    CSpriteAnimationCtrl other;
    ASSERT_TRUE(other.loadTextureFromFile(L"c.png")) << c.label;
    // Shows the quarter without changing the name the controller goes by, and ends an animation
    // that was playing. In the last case the name stays a.png while the picture is that of c.png,
    // so name and picture no longer agree.
    ctrl.SetTexture(c.other_picture ? other.GetTexture() : ctrl.GetTexture(), quarter);
    EXPECT_EQ(ctrl.loadTextureFromFile(c.loaded), c.kept) << c.label;
    EXPECT_EQ(ctrl.GetSubUV(), c.kept ? quarter : qor::kWholeTexture) << c.label;
    EXPECT_EQ(Letter(ctrl), c.letter) << c.label;
    EXPECT_TRUE(ctrl.GetData().anim_vec.empty()) << c.label;
    EXPECT_EQ(ctrl.GetData().frame_idx, -1) << c.label;
    EXPECT_EQ(Reported("texture sizes not equal"), !c.kept) << c.label;
  }
  EXPECT_FALSE(Reported("texture does not exist"));
}

TEST_F(SpriteAnimationCtrlTest, BoundsFollowTheTexture) {
  AddImage(L"square.png", 100, 100);
  Define(L"sheet", 2, {L"1", L"square.png", L"25", L"50", L"0", L"0", L"horizontal", L"2", L"300"});
  qor::CComponentContainer container;
  // The transform sits in the same container as the controller, which passes the size of its
  // picture on to it.
  qor::CTransform& transform = container.AddComponent<qor::CTransform>();
  CSpriteAnimationCtrl& ctrl = container.AddComponent<CSpriteAnimationCtrl>();
  ASSERT_TRUE(ctrl.loadTextureFromFile(L"sheet"));
  ctrl.Update();
  // The cell's 25x50, not the 100x100 of the whole picture.
  EXPECT_EQ(transform.GetBounds(), (CoreMath::Vector3{25, 50, 0}));
  // Bounds set by someone else stay.
  transform.SetBounds({7, 8, 0});
  // An update with the picture unchanged does not write the bounds again, so a size set by hand
  // survives it.
  ctrl.Update();
  EXPECT_EQ(transform.GetBounds(), (CoreMath::Vector3{7, 8, 0}));
  ctrl.SetTexture(ctrl.GetTexture(), {0, 0, 0.5f, 1});
  // SetTexture passes the bounds on at once, with no update between: half of 100 wide and all of
  // 100 high.
  EXPECT_EQ(transform.GetBounds(), (CoreMath::Vector3{50, 100, 0}));
  EXPECT_TRUE(ctrl.GetData().anim_vec.empty());
  ctrl.SetTexture(nullptr, qor::kWholeTexture);
  // Without a texture the bounds shrink to nothing, and the name is emptied with them.
  EXPECT_EQ(transform.GetBounds(), (CoreMath::Vector3{0, 0, 0}));
  EXPECT_EQ(ctrl.GetAnimName(), L"");
}

TEST_F(SpriteAnimationCtrlTest, ImageTransitionBlendsOverTime) {
  // Outside gameplay mode a transition would switch at once, and there would be no fraction to
  // follow.
  qor::CoreHelper::CoreVars().gameplaymode = true;
  CSpriteAnimationCtrl ctrl;
  // With nothing loaded, and below with a picture but no transition, the fraction is 0, so it can
  // be read at any time.
  EXPECT_EQ(ctrl.GetImageTransitionFraction(), 0.0f);
  ASSERT_TRUE(ctrl.loadTextureFromFile(L"a.png"));
  EXPECT_EQ(ctrl.GetImageTransitionFraction(), 0.0f);
  ASSERT_TRUE(ctrl.StartImageTransition(L"b.png", L"", 200, false));
  EXPECT_TRUE(ctrl.IsImageTransition());
  // The old picture stays the current one until the transition ends; the new one is reached
  // through the info of the next texture.
  EXPECT_EQ(Letter(ctrl), "a");
  const qor::TextureInfo next = ctrl.GetNextTransitionTextureInfo();
  EXPECT_EQ(next.texture->getFilepathFromQorRoot(), L"/Images/b.png");
  EXPECT_EQ(next.render_size, (CoreMath::Vector2<int>{0, 0}));
  // Starting it again to the same destination changes nothing.
  EXPECT_TRUE(ctrl.StartImageTransition(L"b.png", L"", 900, false));
  // Still 200, not 900: a repeated start neither restarts nor stretches the running transition,
  // whose time is kept as that of a frame.
  EXPECT_EQ(ctrl.GetData().frame_duration_ms, 200);

  SetDelta(50);
  // 50 ms of 200 ms each time. The fourth update reaches the full 200 ms and ends the transition
  // instead of showing a fraction of 1.
  const float expected[] = {0.25f, 0.5f, 0.75f};
  for (float fraction : expected) {
    ctrl.Update();
    EXPECT_FLOAT_EQ(ctrl.GetImageTransitionFraction(), fraction);
  }
  ctrl.Update();
  EXPECT_FALSE(ctrl.IsImageTransition());
  EXPECT_EQ(Letter(ctrl), "b");
  EXPECT_EQ(ctrl.GetAnimName(), L"b.png");
  // A transition runs through the frame list like an animation. Once it ends on a plain picture
  // the list is emptied, so no animation seems to be playing.
  EXPECT_TRUE(ctrl.GetData().anim_vec.empty());

  // Duration 0 and play outside gameplay mode switch at once; the name shown already does nothing.
  EXPECT_TRUE(ctrl.StartImageTransition(L"c.png", L"", 0, false));
  EXPECT_EQ(Letter(ctrl), "c");
  qor::CoreHelper::CoreVars().gameplaymode = false;
  EXPECT_TRUE(ctrl.StartImageTransition(L"a.png", L"", 500, false));
  EXPECT_EQ(Letter(ctrl), "a");
  EXPECT_FALSE(ctrl.IsImageTransition());
  // Switched back on so that the next start does nothing because of the name, and not because of
  // the mode.
  qor::CoreHelper::CoreVars().gameplaymode = true;
  EXPECT_TRUE(ctrl.StartImageTransition(L"a.png", L"", 500, false));
  EXPECT_FALSE(ctrl.IsImageTransition());
}

TEST_F(SpriteAnimationCtrlTest, RefusedImageTransitionsChangeNothing) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  AddImage(L"small.png", 2, 2);
  AddImage(L"mask.png", 4, 4);
  // Cells of 1x2, a size that does not match the 4x4 of a.png. It is used further down for a
  // change at once.
  Define(L"small_sheet", 2, {L"1", L"small.png", L"1", L"2", L"0", L"0", L"horizontal", L"2", L"100"});
  // The definition is there but its files n01.png and n02.png are not, so a transition into it is
  // refused under the name of the definition.
  Define(L"numbered", 1, {L"1", L"n{:02}.png", L"1", L"2", L"1", L"2", L"1", L"100"});
  CSpriteAnimationCtrl ctrl;
  ASSERT_TRUE(ctrl.loadTextureFromFile(L"a.png"));
  // Each entry holds the destination, the mask and the duration as text. The mask is looked for as
  // well, so a good destination does not save a start with a missing mask.
  const std::pair<std::vector<tstring>, const char*> cases[] = {
      {{L"b.png", L"", L"-1"}, "CSpriteAnimationCtrl::StartImageTransition. duration < 0"},
      {{L"gone.png", L"", L"100"}, "CSpriteAnimationCtrl::StartImageTransition. 'gone.png' doesn't exist."},
      {{L"numbered", L"", L"100"}, "CSpriteAnimationCtrl::StartImageTransition. 'numbered' doesn't exist."},
      {{L"small.png", L"", L"100"},
       "CSpriteAnimationCtrl::StartImageTransition. texture sizes not equal. current:(4,4), new:(2,2)"},
      {{L"b.png", L"nomask.png", L"100"}, "CSpriteAnimationCtrl::StartImageTransition. 'nomask.png' doesn't exist."},
  };
  for (const auto& [args, logged] : cases) {
    EXPECT_FALSE(ctrl.StartImageTransition(args[0], args[1], std::stoi(args[2]), false)) << logged;
    EXPECT_TRUE(log->Took(logged)) << logged;
    EXPECT_FALSE(ctrl.IsImageTransition());
    // One controller goes through all the cases, so anything a refused start left behind would
    // also spoil the next one.
    EXPECT_TRUE(ctrl.GetData().anim_vec.empty()) << logged;
    EXPECT_EQ(Letter(ctrl), "a");
  }
  // A change at once (no time, or outside gameplay mode) that is refused leaves the picture and the mask held
  // since the last transition as they were, and the next change to a picture of the same size works.
  ASSERT_TRUE(ctrl.StartImageTransition(L"b.png", L"mask.png", 100, false));
  // A single update of 200 ms takes the 100 ms transition past its end. This pace stays set for
  // the update near the end of the test.
  SetDelta(200);
  ctrl.Update();
  ASSERT_EQ(Letter(ctrl), "b");
  ASSERT_TRUE(ctrl.GetTransitionAlphaTexture());
  struct AtOnce {
    const wchar_t* destination;
    bool gameplay;
    const char* logged;
  };
  const AtOnce at_once[] = {
      {L"small_sheet", true, "CSpriteAnimationCtrl::loadTextureFromFile. texture sizes not equal. current:(4,4)"},
      {L"small.png", true,
       "CSpriteAnimationCtrl::loadTextureFromFile. texture sizes not equal. current:(4,4), new:(2,2)"},
      {L"small.png", false,
       "CSpriteAnimationCtrl::loadTextureFromFile. texture sizes not equal. current:(4,4), new:(2,2)"},
      {L"gone.png", true, "texture does not exist:gone.png"},
  };
  for (const AtOnce& c : at_once) {
    qor::CoreHelper::CoreVars().gameplaymode = c.gameplay;
    // The two ways to a change at once: a duration of 0 in gameplay mode, or any duration outside
    // it, here 100.
    EXPECT_FALSE(ctrl.StartImageTransition(c.destination, L"", c.gameplay ? 0 : 100, false)) << c.logged;
    // The whole log is taken in one go so that a failure can print what was written instead of the
    // expected line.
    const std::string logged = log->Take();
    EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    // A plain load of another size shows the new picture although it returns false. A refused
    // change at once has to end with the old picture, name, part and mask in place.
    EXPECT_EQ(Letter(ctrl), "b") << c.logged;
    EXPECT_EQ(ctrl.GetAnimName(), L"b.png") << c.logged;
    EXPECT_EQ(ctrl.GetSubUV(), qor::kWholeTexture) << c.logged;
    EXPECT_TRUE(ctrl.GetData().anim_vec.empty()) << c.logged;
    EXPECT_TRUE(ctrl.GetTransitionAlphaTexture()) << c.logged << ": the mask went";
  }
  qor::CoreHelper::CoreVars().gameplaymode = true;
  EXPECT_TRUE(ctrl.StartImageTransition(L"c.png", L"", 0, false));
  EXPECT_EQ(Letter(ctrl), "c");
  EXPECT_TRUE(ctrl.StartImageTransition(L"a.png", L"", 100, false));
  EXPECT_TRUE(ctrl.IsImageTransition());
  ctrl.Update();
  EXPECT_EQ(Letter(ctrl), "a");

  // Waiting needs the script to be in its try-wait state.
  EXPECT_FALSE(ctrl.StartImageTransition(L"b.png", L"", 100, true));
  // The text is the condition of a check, which may reach the host and not the log, hence
  // Reported.
  EXPECT_TRUE(Reported("curparser.getParserState() == ParserState::TRY_WAIT_CMDFIN"));
  EXPECT_FALSE(ctrl.IsImageTransition());
}

TEST_F(SpriteAnimationCtrlTest, WaitedTransitionHoldsTheScript) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  AddImage(L"mask.png", 4, 4);
  CSpriteAnimationCtrl ctrl;
  ASSERT_TRUE(ctrl.loadTextureFromFile(L"a.png"));
  qor::Parser& parser = qor::CParserMgr::GetInstance().CurParser();
  // A waited start expects this state and moves the script on to WAIT_CMDFIN, where it stays until
  // the transition lets it go.
  parser.setParserState(qor::ParserState::TRY_WAIT_CMDFIN);
  ASSERT_TRUE(ctrl.StartImageTransition(L"b.png", L"mask.png", 500, true));
  EXPECT_EQ(parser.getParserState(), qor::ParserState::WAIT_CMDFIN);
  ASSERT_TRUE(ctrl.GetTransitionAlphaTexture());
  EXPECT_EQ(ctrl.GetTransitionAlphaTexture()->getFilepathFromQorRoot(), L"/Images/mask.png");
  SetDelta(250);
  ctrl.Update();
  // At 250 of 500 ms the script must still be held.
  EXPECT_EQ(parser.getParserState(), qor::ParserState::WAIT_CMDFIN);
  // Empties the log, so that the line looked for below can only come from the update that ends the
  // transition.
  log->Take();
  ctrl.Update();
  EXPECT_EQ(parser.getParserState(), qor::ParserState::PARSE_CONT);
  EXPECT_TRUE(log->Took("[CTweenCtrl::Release] releasing unfinished parser state sync"));
  EXPECT_EQ(Letter(ctrl), "b");
  // The mask stays held until the next transition.
  EXPECT_TRUE(ctrl.GetTransitionAlphaTexture());
}

TEST_F(SpriteAnimationCtrlTest, TransitionIntoASheetPlaysItAfterwards) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  AddImage(L"sheet.png", 8, 4);
  // The sheet is 8x4 with cells of 4x4, so column 1 starts at 4 / 8 = 0.5 and is half as wide as
  // the sheet. The cell is as large as a.png, which lets the transition pass the size check.
  Define(L"sheet", 2, {L"1", L"x3", L"sheet.png", L"4", L"4", L"1", L"0", L"horizontal", L"1", L"100"});
  CSpriteAnimationCtrl ctrl;
  ASSERT_TRUE(ctrl.loadTextureFromFile(L"a.png"));
  ASSERT_TRUE(ctrl.StartImageTransition(L"sheet", L"", 100, false));
  const qor::TextureInfo next = ctrl.GetNextTransitionTextureInfo();
  EXPECT_EQ(next.sub_uv, (SubUV{0.5f, 0, 0.5f, 1}));
  SetDelta(100);
  ctrl.Update();
  EXPECT_FALSE(ctrl.IsImageTransition());
  EXPECT_EQ(ctrl.GetAnimName(), L"sheet");
  // The count comes from the definition of the sheet, so after the transition the controller has
  // taken over the whole animation and not just its picture.
  EXPECT_EQ(ctrl.GetData().repeat_count, 3);
  EXPECT_EQ(ctrl.GetSubUV(), (SubUV{0.5f, 0, 0.5f, 1}));
}

TEST_F(SpriteAnimationCtrlTest, SaveNodeRestoresTheAnimation) {
  Define(L"anim", 0, {L"1", L"a.png", L"100", L"b.png", L"100", L"c.png", L"100", L"0"});
  CSpriteAnimationCtrl ctrl;
  ASSERT_TRUE(ctrl.loadTextureFromFile(L"anim"));
  ctrl.UpdateAnimationToIdx(1);
  ctrl.GetData().invertedHor = true;
  ctrl.GetData().texture_render_size_override = CoreMath::Vector2<int>{9, 7};
  ctrl.GetData().blendMode = BlendAdd;
  pugi::xml_document doc;
  pugi::xml_node components = doc.append_child("components");
  // The controller appends its own element to the node it is given, and that element, not the
  // parent, is what CreateFromData reads.
  ctrl.SaveToData(components);
  const pugi::xml_node node = components.child("CSpriteAnimationCtrl");
  EXPECT_STREQ(node.attribute("anim_name").as_string(), "anim");
  EXPECT_STREQ(node.attribute("invertedHor").as_string(), "true");
  // The parts of the blend mode are saved as attributes of their own, with dotted names.
  EXPECT_EQ(node.attribute("blendMode.rgbDstFactor").as_int(), 1);

  const std::unique_ptr<CSpriteAnimationCtrl> loaded = CSpriteAnimationCtrl::CreateFromData(node);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetData().frame_idx, 1);
  EXPECT_EQ(Letter(*loaded), "b");
  EXPECT_TRUE(loaded->GetData().invertedHor);
  EXPECT_EQ(loaded->GetData().blendMode, BlendAdd);
  // The 0 at the end of the definition, still there after the load.
  EXPECT_EQ(loaded->GetData().transition_type, 0);
  EXPECT_EQ(loaded->GetCurrentTextureInfo().render_size, (CoreMath::Vector2<int>{9, 7}));
  EXPECT_FALSE(loaded->IsImageTransition());

  // A save made half way through a transition comes back half way through it, and it ends when the rest of
  // its time has passed; an older save, without the frames, comes back with the transition finished.
  qor::CoreHelper::CoreVars().gameplaymode = true;
  CSpriteAnimationCtrl moving;
  ASSERT_TRUE(moving.loadTextureFromFile(L"a.png"));
  ASSERT_TRUE(moving.StartImageTransition(L"b.png", L"", 100, false));
  SetDelta(50);
  // Half of the 100 ms has passed at the time of the save.
  moving.Update();
  pugi::xml_document doc2;
  moving.SaveToData(doc2.append_child("components"));
  pugi::xml_node moving_node = doc2.first_child().first_child();
  const auto reloaded = CSpriteAnimationCtrl::CreateFromData(moving_node);
  ASSERT_TRUE(reloaded);
  EXPECT_TRUE(reloaded->IsImageTransition());
  EXPECT_FLOAT_EQ(reloaded->GetImageTransitionFraction(), 0.5f);
  EXPECT_EQ(Letter(*reloaded), "a");
  EXPECT_EQ(reloaded->GetNextTransitionTextureInfo().texture->getFilepathFromQorRoot(), L"/Images/b.png");
  SetDelta(30);
  reloaded->Update();
  // The 50 ms from before the save count on: 50 + 30 = 80 of 100 ms. The 20 ms after that complete
  // the transition.
  EXPECT_FLOAT_EQ(reloaded->GetImageTransitionFraction(), 0.8f);
  SetDelta(20);
  reloaded->Update();
  EXPECT_FALSE(reloaded->IsImageTransition());
  EXPECT_EQ(Letter(*reloaded), "b");
  // Without this node the blend can't be taken up where it was, and the destination is shown as if
  // the transition were over.
  moving_node.remove_child("anim_frames");
  const auto old_save = CSpriteAnimationCtrl::CreateFromData(moving_node);
  ASSERT_TRUE(old_save);
  EXPECT_FALSE(old_save->IsImageTransition());
  EXPECT_EQ(Letter(*old_save), "b");

  // Another element, or one without its transition node, gives nothing.
  EXPECT_FALSE(CSpriteAnimationCtrl::CreateFromData(components.append_child("CTransform")));
  // An element with the right name and a picture is still not enough, as the transition node is
  // missing.
  pugi::xml_node bare = components.append_child("CSpriteAnimationCtrl");
  bare.append_attribute("anim_name").set_value("a.png");
  EXPECT_FALSE(CSpriteAnimationCtrl::CreateFromData(bare));
}

// A waited transition saved midway goes on after the load, and its script reads on when it ends; from an older
// save, without the frames, it comes back finished and the script reads on at the first update.
TEST_F(SpriteAnimationCtrlTest, AWaitedTransitionSavedMidwayHoldsItsScriptUntilItEndsAfterALoad) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  AddImage(L"mask.png", 4, 4);
  qor::Parser& parser = qor::CParserMgr::GetInstance().CurParser();
  pugi::xml_document doc;
  {
    // The inner scope destroys the controller while the engine state is loading. Normally the end
    // of a waited transition releases the script, and the state set last in the scope keeps that
    // from happening here.
    CSpriteAnimationCtrl moving;
    ASSERT_TRUE(moving.loadTextureFromFile(L"a.png"));
    parser.setParserState(qor::ParserState::TRY_WAIT_CMDFIN);
    ASSERT_TRUE(moving.StartImageTransition(L"b.png", L"mask.png", 500, true));
    SetDelta(250);
    moving.Update();
    moving.SaveToData(doc.append_child("components"));
    // A load replaces every object: their going lets no script read on.
    qor::CoreHelper::CoreVars().engineState = qor::EngineState::loading;
  }
  // The script is still held, and the loaded controller has to release it.
  ASSERT_EQ(parser.getParserState(), qor::ParserState::WAIT_CMDFIN);
  log->Take();
  pugi::xml_node node = doc.first_child().first_child();
  const auto loaded = CSpriteAnimationCtrl::CreateFromData(node);
  // The controller is created while the engine is still loading, as in a real load, and normal
  // play resumes before its first update.
  qor::CoreHelper::CoreVars().engineState = qor::EngineState::normal;
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->IsImageTransition());
  ASSERT_TRUE(loaded->GetTransitionAlphaTexture()) << "through its mask, as before the save";
  EXPECT_EQ(loaded->GetTransitionAlphaTexture()->getFilepathFromQorRoot(), L"/Images/mask.png");
  // 250 ms before the save and 200 ms now are 450 of 500, the 0.9 checked below. The last 50 ms
  // release the script.
  SetDelta(200);
  loaded->Update();
  EXPECT_EQ(parser.getParserState(), qor::ParserState::WAIT_CMDFIN);
  EXPECT_FLOAT_EQ(loaded->GetImageTransitionFraction(), 0.9f);
  SetDelta(50);
  loaded->Update();
  EXPECT_EQ(parser.getParserState(), qor::ParserState::PARSE_CONT);
  EXPECT_TRUE(log->Took("[CTweenCtrl::Release] releasing unfinished parser state sync"));
  EXPECT_EQ(Letter(*loaded), "b");
  EXPECT_FALSE(loaded->IsImageTransition());

  // The transition above let the script go, so it is put back on hold for the second load.
  parser.setParserState(qor::ParserState::WAIT_CMDFIN);
  node.remove_child("anim_frames");
  const auto old_save = CSpriteAnimationCtrl::CreateFromData(node);
  ASSERT_TRUE(old_save);
  EXPECT_FALSE(old_save->IsImageTransition());
  EXPECT_EQ(Letter(*old_save), "b");
  // Creating the controller does not release the script by itself; that is left to the first
  // update, which needs no time to pass, as the delta of 0 shows.
  EXPECT_EQ(parser.getParserState(), qor::ParserState::WAIT_CMDFIN);
  SetDelta(0);
  old_save->Update();
  EXPECT_EQ(parser.getParserState(), qor::ParserState::PARSE_CONT);
}

// An object keeps the frames it plays across a save: a definition made later under the same name (which the slot
// brings back) does not change them. An older save, without the frames, builds them from the definition.
TEST_F(SpriteAnimationCtrlTest, ALaterDefinitionOfTheNameLeavesTheSavedFramesAsTheyWere) {
  Define(L"anim", 0, {L"1", L"a.png", L"100", L"b.png", L"100", L"0"});
  CSpriteAnimationCtrl ctrl;
  ASSERT_TRUE(ctrl.loadTextureFromFile(L"anim"));
  SetDelta(100);
  EXPECT_EQ(Play(ctrl, 1), "ab");
  // Leaves b 40 ms into its 100 ms, a position that has to survive the save.
  SetDelta(40);
  ctrl.Update();
  // Replaces the definition while the controller still plays the frames it was built from.
  Define(L"anim", 0, {L"1", L"c.png", L"50", L"0"});
  pugi::xml_document doc;
  ctrl.SaveToData(doc.append_child("components"));
  pugi::xml_node node = doc.first_child().first_child();

  const auto loaded = CSpriteAnimationCtrl::CreateFromData(node);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetAnimName(), L"anim");
  EXPECT_EQ(loaded->GetData().anim_vec.size(), 2u);
  EXPECT_EQ(loaded->GetData().anim_type, AnimLoopType::REPEAT);
  EXPECT_EQ(loaded->GetData().frame_idx, 1);
  // The shown frame goes on from the 40 ms it had run.
  SetDelta(60);
  // 40 + 60 = 100 ms end the frame at the first update. Had the time started anew, b would still
  // be shown.
  EXPECT_EQ(Play(*loaded, 1), "ba");
  SetDelta(100);
  EXPECT_EQ(Play(*loaded, 3), "abab");

  node.remove_child("anim_frames");
  const auto old_save = CSpriteAnimationCtrl::CreateFromData(node);
  ASSERT_TRUE(old_save);
  // Now the frames come from the definition in force, which has just the one frame of c.png.
  EXPECT_EQ(old_save->GetData().anim_vec.size(), 1u);
  EXPECT_EQ(Letter(*old_save), "c");
}

// A finished one-shot animation stays finished on its last frame after a load; older saves without the
// counters replay it from frame 0 (with the log line).
TEST_F(SpriteAnimationCtrlTest, FinishedAnimationStaysFinishedAfterLoad) {
  Define(L"once", 0, {L"0", L"a.png", L"100", L"b.png", L"100"});
  CSpriteAnimationCtrl ctrl;
  ASSERT_TRUE(ctrl.loadTextureFromFile(L"once"));
  SetDelta(100);
  // The first update shows b, the second runs past it to index 2 and finishes, and the third
  // changes nothing.
  Play(ctrl, 3);
  ASSERT_TRUE(ctrl.IsFinished());
  pugi::xml_document doc;
  ctrl.SaveToData(doc.append_child("components"));
  pugi::xml_node node = doc.first_child().first_child();
  const auto loaded = CSpriteAnimationCtrl::CreateFromData(node);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->IsFinished());
  EXPECT_EQ(Letter(*loaded), "b");
  // Further updates neither replay the animation nor take the picture away.
  EXPECT_EQ(Play(*loaded, 2), "bbb");

  // Without the counters nothing tells that the animation had finished. The saved index 2 lies
  // past the last frame, 1, so the jump to it fails and playback starts over at a.
  node.remove_attribute("repeat_count");
  node.remove_attribute("repeat_done");
  const auto old_save = CSpriteAnimationCtrl::CreateFromData(node);
  ASSERT_TRUE(old_save);
  EXPECT_TRUE(log->Took("cannot update animation to idx: 2"));
  EXPECT_FALSE(old_save->IsFinished());
  EXPECT_EQ(Letter(*old_save), "a");
}

}  // namespace
