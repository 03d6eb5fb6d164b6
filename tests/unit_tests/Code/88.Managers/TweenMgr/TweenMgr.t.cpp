// Checks of the tween manager: the recorded save/load of its queue, tween runs on a driven clock (loops,
// complete-now, waiting parsers, zero and one-frame durations), channel values and variable tweens across a
// save.
#include "88.Managers/TweenMgr/TweenMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Empty/Empty.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Volume/Volume.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "87.CmdHandlers/CmdHandlerTween.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/TweenMgr/Tween/Easing.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace qor;
using DurationType = TweenInfo::DurationType;

// Drives the shared CTweenMgr instance, either step by step through execTween with a chosen time
// or through its queue with Update. Most results are read back from the global variable "score".
class TweenMgrTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    // Outside gameplay mode a tween with an end completes at its next step and queued variable
    // tweens are dropped, so every timing test depends on this being on.
    CoreHelper::CoreVars().gameplaymode = true;
    // 50 updates a second make each Update() worth 1000 / 50 = 20 ms, the step that the queue
    // tests below count in.
    CTimeMgr::GetInstance().SetFixedUpdateFPS(50);
    SetVar(L"score", 0);
    SetVar(L"name_var", -1);
    // Holds text, for the test of a tween aimed at a variable that is not a number.
    CoreHelper::SysVars().user_vars.getCurValToModify().el[L"text"] = VNVar(tstring(L"abc"), VNVarRange::TEMP_GLOBAL);
  }

  static void SetVar(const tstring& name, float value) {
    CoreHelper::SysVars().user_vars.getCurValToModify().el[name] = VNVar(value, VNVarRange::TEMP_GLOBAL);
  }
  // Reading with at() keeps a mistyped name from quietly creating a variable.
  static double Var(const tstring& name) { return CoreHelper::SysVars().user_vars.getCurVal().el.at(name).GetNumber(); }

  // A variable tween of "score" from `from` to `to` over `ms`.
  static TweenInfo ScoreTween(float from, float to, double ms, TweenMethod method = TweenMethod::Linear) {
    // A string target makes this a variable tween; the object tests further down pass a pointer in
    // the same place.
    return TweenInfo(tstring(L"score"), TweenType::VarChange, method, {DurationType::total_time_ms, ms, false}, {from},
                     {to}, false, false);
  }

  // Steps the tween by `step_ms` until it ends or `max_steps` ran; the variable's value after each step.
  static std::vector<double> Run(TweenInfo& tween, double step_ms, int max_steps, TweenStepResult* last = nullptr) {
    std::vector<double> values;
    for (int i = 0; i < max_steps; ++i) {
      const TweenStepResult result = CTweenMgr::GetInstance().execTween(tween, step_ms);
      // Recorded before the result is looked at, so the list includes the value of the ending step
      // and its length is the number of steps taken.
      values.push_back(Var(L"score"));
      if (last) *last = result;
      if (result != TweenStepResult::running) break;
    }
    return values;
  }

  static Parser& MainParser() { return CParserMgr::GetInstance().MainParser(); }
};

// A save and load round trip through XML must give back an equal queue.
TEST_F(TweenMgrTest, Basic) {
  for (int i = 0; i < 5; ++i) {
    TweenInfo tween;
    tween.target = tstring(L"target");
    tween.tweenType = TweenType::DelayedDestroy;
    tween.duration = {DurationType::total_time_ms, 30000, false};
    // Only the main constructor computes the cycle length; without one the record would end at its first step.
    tween._duration_ms = 30000;
    // Pushing already runs a first step, so a record with a zero length would leave the queue at
    // once and the count of 5 below would fail.
    CTweenMgr::GetInstance().pushExternalTween(tween);
  }
  ASSERT_EQ(CTweenMgr::GetInstance().GetTweens().size(), 5u);

  pugi::xml_document doc;
  pugi::xml_node root_node = doc.append_child("root");
  EXPECT_TRUE(CTweenMgr::GetInstance().SaveToData(root_node));
  // A separate manager is loaded, which leaves the shared one unchanged for the comparison.
  CTweenMgr new_component;
  EXPECT_TRUE(new_component.CreateFromData(root_node));
  EXPECT_TRUE(new_component == qor::CTweenMgr::GetInstance());
}

TEST_F(TweenMgrTest, Speed_PositiveNegativeConsitency) {
  ParseInfo info;
  // The handlers are called directly, with the command's own word left empty at index 0; the
  // object's name follows at index 1.
  info.tokens = {L"", L"obj", L"0", L"0", L"89"};
  ASSERT_EQ(NCommands::Execute_empty(info), CommandResult::success);
  const ObjSearchResult result = CObjHelper::searchObjWithName(L"obj", {NType::empty}, true);
  // Must stop the test on a failed search, because foundEntity is dereferenced next.
  ASSERT_TRUE(result.is_valid_search && result.foundEntity);
  NObj& obj = *result.foundEntity;
  // Fetches the transform anew on each call, so every point is the position after the latest
  // update.
  const auto centre = [&obj] { return obj.GetAbstractState().GetComponent<CTransform>().GetWorldCentreQor(); };
  auto& time = static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance());

  const CoreMath::Vector3 point0 = centre();
  info.tokens = {L"", L"obj", L"60"};
  ASSERT_EQ(NCommands::Execute_speedy(info), CommandResult::success);
  // Sets the time that the following DoUpdate counts; at 60 units a second, 300 ms move the object
  // 18 units.
  time.SetDeltaUpdateMs(300);
  obj.DoUpdate();
  const CoreMath::Vector3 point1 = centre();

  // The new speed must replace the old one. Were they added, 60 - 60 = 0 would leave the object at
  // point1, and the return to point0 checked below would fail.
  info.tokens = {L"", L"obj", L"-60"};
  ASSERT_EQ(NCommands::Execute_speedy(info), CommandResult::success);
  time.SetDeltaUpdateMs(300);
  obj.DoUpdate();
  const CoreMath::Vector3 point2 = centre();

  EXPECT_FLOAT_EQ(std::abs(point1.y - point0.y), std::abs(point2.y - point1.y));
  // 60 units a second for 300 ms, down and back up.
  EXPECT_NEAR(std::abs(point1.y - point0.y), 18.0f, 1e-3f);
  EXPECT_NEAR(point2.y, point0.y, 1e-3f);
}

TEST_F(TweenMgrTest, PlayOnceOnADrivenClock) {
  struct Case {
    const char* label;
    double duration_ms;
    double step_ms;
    // Expected value after each step. Its length also limits the run, so a tween that ends early
    // fails the size check.
    std::vector<double> values;
  };
  // At 30 ms a step the fourth reaches 120 ms, past the end, and gives 100. In the last row 1 ms
  // of 1000 gives 0.1, and the further 0 ms steps add nothing.
  const Case cases[] = {
      // The step that crosses the end is applied at its own time, which gives the end value.
      {"100 ms by 30 ms", 100, 30, {30, 60, 90, 100}},
      {"exact steps", 100, 50, {50, 100}},
      {"zero duration", 0, 30, {100}},
      // A first step of 0 ms counts 1 ms.
      {"first step of 0 ms", 1000, 0, {0.1f * 1, 0.1f * 1, 0.1f * 1}},
  };
  for (const Case& c : cases) {
    // Needed for each row: a linear tween does not pull back behind the present value, so a
    // leftover 100 would hide the smaller values of the next row.
    SetVar(L"score", 0);
    TweenInfo tween = ScoreTween(0, 100, c.duration_ms);
    const std::vector<double> values = Run(tween, c.step_ms, static_cast<int>(c.values.size()));
    ASSERT_EQ(values.size(), c.values.size()) << c.label;
    for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], c.values[i], 1e-4) << c.label << " step " << i;
  }
  TweenInfo tween = ScoreTween(0, 100, 1000);
  CTweenMgr::GetInstance().execTween(tween, 0);
  // The minimum of 1 ms is counted in the tween's own clock too, not just in the value.
  EXPECT_EQ(tween.passed_ms, 1);
}

TEST_F(TweenMgrTest, LoopsOnADrivenClock) {
  struct Case {
    const char* label;
    int play_type;
    int reps;
    // Picks what a new cycle does: varChange goes back to the start value, varChange2 adds its 100
    // to what has been reached.
    const wchar_t* loop_cmd;
    int max_steps;
    size_t expected_steps;  // 0: still running after max_steps
    double end_value;
  };
  // Four steps a cycle make 3 * 4 = 12 for three repetitions. Back and forth runs two legs per
  // repetition, so 2 * 2 * 4 = 16 steps, and ends at the start value 0. A count of 0 still plays
  // once, and -1 has no end.
  const Case cases[] = {
      // Each 100 ms cycle takes four 30 ms steps: the 20 ms beyond its end are dropped.
      {"repeat 3", 1, 3, L"varChange score 100 100", 50, 12, 100},
      {"repeat 0 plays once", 1, 0, L"varChange score 100 100", 50, 4, 100},
      {"repeat endlessly", 1, -1, L"varChange score 100 100", 50, 0, -1},
      {"relative repeat 3", 1, 3, L"varChange2 score 100 100", 50, 12, 300},
      {"back and forth 2", 2, 2, L"", 50, 16, 0},
      {"back and forth 1", 2, 1, L"", 50, 8, 0},
      {"other play type", 5, 3, L"", 50, 0, -1},
  };
  for (const Case& c : cases) {
    SetVar(L"score", 0);
    TweenInfo tween = ScoreTween(0, 100, 100);
    tween.tween_play_type = c.play_type;
    tween.SetReps(c.reps);
    tween.tween_loop_cmd = c.loop_cmd;
    const std::vector<double> values = Run(tween, 30, c.max_steps);
    // A tween without an end has no final value to compare; using up all the steps is the whole
    // check, and end_value is not read.
    if (c.expected_steps == 0) {
      EXPECT_EQ(values.size(), static_cast<size_t>(c.max_steps)) << c.label;
      continue;
    }
    ASSERT_EQ(values.size(), c.expected_steps) << c.label;
    EXPECT_NEAR(values.back(), c.end_value, 1e-4) << c.label;
  }

  // Repeating from the start puts the value back at each new cycle; the relative form goes on by 100 a cycle.
  SetVar(L"score", 0);
  TweenInfo jump = ScoreTween(0, 100, 100);
  jump.tween_play_type = 1;
  jump.SetReps(2);
  jump.tween_loop_cmd = L"varChange score 100 100";
  // The step that completes the first cycle shows the new cycle's 0 instead of 100; the last cycle
  // is the one that leaves the end value.
  EXPECT_EQ(Run(jump, 50, 10), (std::vector<double>{50, 0, 50, 100}));

  SetVar(L"score", 0);
  TweenInfo relative = ScoreTween(0, 100, 100);
  relative.tween_play_type = 1;
  relative.SetReps(3);
  relative.tween_loop_cmd = L"varChange2 score 100 100";
  // Here the end of one cycle is the start of the next, so no value is lost at the seam: three
  // cycles of two steps give six values.
  EXPECT_EQ(Run(relative, 50, 10), (std::vector<double>{50, 100, 150, 200, 250, 300}));
}

// Each row plays some steps at normal speed, then takes one step in skip mode and checks whether
// the tween ended and on which value.
TEST_F(TweenMgrTest, CompleteNowWhileSkipping) {
  struct Case {
    const char* label;
    int play_type;
    int reps;
    // 0 lets skipping complete the tween; 2 is what getSkipCondition returns for "skipNone".
    int skip_condition;
    // A 100 ms cycle takes four steps of 30 ms, so 5 puts the tween one step into its second cycle
    // or leg.
    int steps_before_skip;
    bool ends;
    double value_after;
  };
  // With skipNone the skipped step counts as a normal one, 30 + 30 = 60. An endless repeat has no
  // end to jump to, so it stays at 30 and keeps running.
  const Case cases[] = {
      {"play once", 0, -1, 0, 1, true, 100},
      {"skipNone runs on", 0, -1, 2, 1, false, 60},
      {"repeat 3", 1, 3, 0, 5, true, 100},
      {"endless repeat is held", 1, -1, 0, 1, false, 30},
      // A finite back and forth ends where its last leg ends, whichever leg it is in.
      {"back and forth 2, first leg", 2, 2, 0, 1, true, 0},
      {"back and forth 1, first leg", 2, 1, 0, 1, true, 0},
      {"back and forth 1, second leg", 2, 1, 0, 5, true, 0},
      {"back and forth 2, second leg", 2, 2, 0, 5, true, 0},
  };
  for (const Case& c : cases) {
    SetVar(L"score", 0);
    TweenInfo tween = ScoreTween(0, 100, 100);
    tween.tween_play_type = c.play_type;
    tween.SetReps(c.reps);
    tween.skip_condition = c.skip_condition;
    Run(tween, 30, c.steps_before_skip);
    // Switched on after the normal steps and off again right after the one under test; otherwise
    // the next row's Run would already be skipping.
    CoreHelper::SetTextReadMethod(TextReadMethod::read_skip);
    const TweenStepResult result = CTweenMgr::GetInstance().execTween(tween, 30);
    CoreHelper::SetTextReadMethod(TextReadMethod::normal);
    // Any result but running counts as an end, so the rows don't depend on which ending result is
    // returned.
    EXPECT_EQ(result != TweenStepResult::running, c.ends) << c.label;
    EXPECT_NEAR(Var(L"score"), c.value_after, 1e-4) << c.label;
  }

  // Outside gameplay mode a tween with an end completes at its next step.
  TweenInfo tween = ScoreTween(0, 100, 1000, TweenMethod::QuadIn);
  CoreHelper::CoreVars().gameplaymode = false;
  SetVar(L"score", 0);
  // 10 of 1000 ms on a quadratic curve would give about 0.01, so a value of 100 shows that the
  // tween jumped to its end.
  EXPECT_EQ(CTweenMgr::GetInstance().execTween(tween, 10), TweenStepResult::finished);
  EXPECT_EQ(Var(L"score"), 100);
}

TEST_F(TweenMgrTest, OneFrameAndUnchangedValues) {
  TweenInfo one_frame = ScoreTween(0, 100, 1000);
  // Ends the tween after a single step at the value reached, 250 / 1000 * 100 = 25, without
  // jumping to 100.
  one_frame.duration.one_frame_only = true;
  TweenStepResult last = TweenStepResult::running;
  EXPECT_EQ(Run(one_frame, 250, 5, &last), (std::vector<double>{25}));
  EXPECT_EQ(last, TweenStepResult::finished);

  // 42 lies outside the tween's own 7 to 7, which shows that a tween with equal ends finishes
  // without writing its value.
  SetVar(L"score", 42);
  TweenInfo unchanged = ScoreTween(7, 7, 1000);
  corvane_test::ConsoleLog log;
  EXPECT_EQ(CTweenMgr::GetInstance().execTween(unchanged, 16), TweenStepResult::finished);
  EXPECT_EQ(Var(L"score"), 42);
  // The real duration is the single 16 ms step, since the unchanged tween does not wait out its
  // 1000 ms.
  EXPECT_TRUE(log.Took("[CTweenMgr::execTween] fin. name:score, wanted-duration:1000ms, real-duration:16ms"));
}

// Follows a parser from asking to wait, through waiting, to going on when the tween it waits for
// ends.
TEST_F(TweenMgrTest, SyncTweenReleasesItsParser) {
  Parser& parser = MainParser();
  // Has to be set before the push: the push turns this state into WAIT_CMDFIN, and outside it the
  // tween loses its sync flag, as the end of this test shows.
  parser.setParserState(ParserState::TRY_WAIT_CMDFIN);
  TweenInfo tween = ScoreTween(0, 100, 60);
  tween.isSyncCmd = true;
  // The constructor noted the running script's id; a finished tween needs it to tell which parser
  // to release.
  ASSERT_EQ(tween.source_script_id, parser.GetData().unique_id);
  {
    // Kept in its own block so that this log is gone before the one for the final step is made.
    corvane_test::ConsoleLog log;
    CTweenMgr::GetInstance().pushExternalTween(tween);
    EXPECT_TRUE(log.Took("sync tween on obj: 'score'"));
  }
  EXPECT_EQ(parser.getParserState(), ParserState::WAIT_CMDFIN);
  ASSERT_EQ(CTweenMgr::GetInstance().GetTweens().size(), 1u);
  // The push counted 1 ms and each update adds 20: 21 and 41 are short of 60, so the parser must
  // still be waiting.
  CTweenMgr::GetInstance().Update();
  CTweenMgr::GetInstance().Update();
  EXPECT_EQ(parser.getParserState(), ParserState::WAIT_CMDFIN);
  corvane_test::ConsoleLog log;
  // The third update reaches 61 ms, the duration in the log line, and ends the tween.
  CTweenMgr::GetInstance().Update();
  EXPECT_TRUE(log.Took("[CTweenMgr::execTween] SYNC_EXEC COMPLETE. name: 'score', duration:61ms"));
  EXPECT_EQ(parser.getParserState(), ParserState::PARSE_CONT);
  EXPECT_TRUE(CTweenMgr::GetInstance().GetTweens().empty());
  EXPECT_EQ(Var(L"score"), 100);

  // A parser that now runs another script, or no longer waits, is left alone.
  TweenInfo other = ScoreTween(0, 100, 0);
  other.isSyncCmd = true;
  // Differs from the script the parser runs. The tween is done at its first step, yet it must not
  // release that parser.
  other.source_script_custom_id = L"another script";
  // The parser waits again, so a change of state below could come only from the other script's
  // tween.
  parser.setParserState(ParserState::WAIT_CMDFIN);
  CTweenMgr::GetInstance().execTween(other, 10);
  EXPECT_EQ(parser.getParserState(), ParserState::WAIT_CMDFIN);

  // A waiting tween pushed outside a waiting command waits for nothing.
  parser.setParserState(ParserState::PARSE_CONT);
  TweenInfo unwaited = ScoreTween(0, 100, 100);
  unwaited.isSyncCmd = true;
  CTweenMgr::GetInstance().pushExternalTween(unwaited);
  ASSERT_EQ(CTweenMgr::GetInstance().GetTweens().size(), 1u);
  // The tween itself stays queued and runs; just its sync flag is cleared, so that its end
  // releases nobody.
  EXPECT_FALSE(CTweenMgr::GetInstance().GetTweens().front().isSyncCmd);
}

TEST_F(TweenMgrTest, QueueOfVariableTweens) {
  // A 0 ms change finishes before the push returns.
  CTweenMgr::GetInstance().pushExternalTween(ScoreTween(0, 5, 0));
  // The queue is empty afterwards because a push runs the first step itself and does not keep a
  // tween which that step finished.
  EXPECT_EQ(Var(L"score"), 5);
  EXPECT_TRUE(CTweenMgr::GetInstance().GetTweens().empty());

  CTweenMgr::GetInstance().pushExternalTween(ScoreTween(0, 100, 100));
  // 1 ms at the push plus five updates of 20 make 101, just past the 100 ms length; four would
  // stop at 81.
  for (int i = 0; i < 5; ++i) CTweenMgr::GetInstance().Update();
  EXPECT_EQ(Var(L"score"), 100);
  EXPECT_TRUE(CTweenMgr::GetInstance().GetTweens().empty());

  // Editing drops every queued variable tween without applying it.
  SetVar(L"score", 0);
  CTweenMgr::GetInstance().pushExternalTween(ScoreTween(0, 100, 1000));
  // Switched off after the push, so the tween is already queued when editing begins.
  CoreHelper::CoreVars().gameplaymode = false;
  // A value the tween would not leave behind: had Update applied it, the variable would not still
  // be 7.
  SetVar(L"score", 7);
  CTweenMgr::GetInstance().Update();
  EXPECT_TRUE(CTweenMgr::GetInstance().GetTweens().empty());
  EXPECT_EQ(Var(L"score"), 7);
}

// Every bad record must report finished at its first step, since that result is what takes a tween
// out of the queue.
TEST_F(TweenMgrTest, BadTargetsAndVariables) {
  corvane_test::ConsoleLog log;
  TweenInfo no_target = ScoreTween(0, 100, 100);
  // The empty alternative of the target variant: neither an object nor a name.
  no_target.target = std::monostate{};
  EXPECT_EQ(CTweenMgr::GetInstance().execTween(no_target, 10), TweenStepResult::finished);
  no_target.target = tstring();
  EXPECT_EQ(CTweenMgr::GetInstance().execTween(no_target, 10), TweenStepResult::finished);
  CTweenMgr::GetInstance().pushExternalTween(no_target);
  EXPECT_TRUE(CTweenMgr::GetInstance().GetTweens().empty());

  TweenInfo missing = ScoreTween(0, 100, 100);
  // No variable of this name was set up; the tween must end with a log line and not create one.
  missing.target = tstring(L"nowhere");
  EXPECT_EQ(CTweenMgr::GetInstance().execTween(missing, 10), TweenStepResult::finished);
  EXPECT_TRUE(log.Took("var: 'nowhere' does not exist"));

  TweenInfo text = ScoreTween(0, 100, 100);
  text.target = tstring(L"text");
  EXPECT_EQ(CTweenMgr::GetInstance().execTween(text, 10), TweenStepResult::finished);
  EXPECT_TRUE(log.Took("var: 'text' type is not a number"));

  // Damaged value lists end the tween at its first step rather than reading past them.
  TweenInfo unequal = ScoreTween(0, 100, 100);
  // One start value is left against no end value, so the lengths differ.
  unequal.destVals.clear();
  EXPECT_EQ(CTweenMgr::GetInstance().execTween(unequal, 10), TweenStepResult::finished);
  TweenInfo empty = ScoreTween(0, 100, 100);
  // Both lists are empty, so their lengths agree; comparing the lengths would not be enough to
  // catch this one.
  empty.initVals.clear();
  empty.destVals.clear();
  EXPECT_EQ(CTweenMgr::GetInstance().execTween(empty, 10), TweenStepResult::finished);
}

TEST_F(TweenMgrTest, LocalVariablesComeFirst) {
  Parser& parser = MainParser();
  // The same name now exists twice, as 10 in the parser's own variables and as 0 among the global
  // ones.
  parser._vars.getCurValToModify()[L"score"] = VNVar(10.0f, VNVarRange::TEMP_LOCAL);
  TweenInfo tween = ScoreTween(10, 20, 0);
  // With a duration of 0 this one step writes the end value 20, and it must go to the local
  // variable alone.
  CTweenMgr::GetInstance().execTween(tween, 10);
  EXPECT_EQ(parser._vars.getCurVal().at(L"score").GetNumber(), 20);
  EXPECT_EQ(Var(L"score"), 0);
}

TEST_F(TweenMgrTest, VariableTweenSurvivesASaveMidway) {
  CTweenMgr::GetInstance().pushExternalTween(ScoreTween(0, 100, 200));
  // 1 ms at the push plus 4 * 20 make 81 of 200 ms, a value of about 40.
  for (int i = 0; i < 4; ++i) CTweenMgr::GetInstance().Update();
  const double midway = Var(L"score");
  EXPECT_GT(midway, 0);
  EXPECT_LT(midway, 100);

  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  ASSERT_TRUE(CTweenMgr::GetInstance().SaveToData(root));
  // Replaces the manager, so the queue checked below can come only from the XML. The variable
  // lives elsewhere and keeps its midway value.
  CTweenMgr::RecreateInstance();
  ASSERT_TRUE(CTweenMgr::GetInstance().CreateFromData(root));
  ASSERT_EQ(CTweenMgr::GetInstance().GetTweens().size(), 1u);
  EXPECT_EQ(std::get<tstring>(CTweenMgr::GetInstance().GetTweens().front().target), L"score");

  // About six updates cover the remaining 119 ms; the limit of 20 keeps a tween that never ends
  // from hanging the test.
  for (int i = 0; i < 20 && !CTweenMgr::GetInstance().GetTweens().empty(); ++i) CTweenMgr::GetInstance().Update();
  EXPECT_TRUE(CTweenMgr::GetInstance().GetTweens().empty());
  EXPECT_EQ(Var(L"score"), 100);

  // A save written without the variable's name drops that tween with a log line, and keeps the others.
  pugi::xml_document old_doc;
  ASSERT_TRUE(old_doc.load_string(
      "<root><CTweenMgr><TweenInfo tweenType='24' _duration_ms='100'><initVals><val val='0'/></initVals>"
      "<destVals><val val='1'/></destVals></TweenInfo>"
      "<TweenInfo tweenType='24' _duration_ms='100' target='score'/></CTweenMgr></root>"));
  corvane_test::ConsoleLog log;
  // Dropping one record is no failure of the load. The kept record has no value lists, which are
  // looked at when a tween is stepped and not here.
  EXPECT_TRUE(CTweenMgr::GetInstance().CreateFromData(old_doc.child("root")));
  EXPECT_TRUE(log.Took("variable tween without a variable name"));
  EXPECT_EQ(CTweenMgr::GetInstance().GetTweens().size(), 1u);

  // A missing element fails and leaves the queue; a broken child fails after the ones before it.
  pugi::xml_document none;
  // The root has no CTweenMgr child, so the load stops before it touches the one tween left from
  // above.
  EXPECT_FALSE(CTweenMgr::GetInstance().CreateFromData(none.append_child("root")));
  EXPECT_EQ(CTweenMgr::GetInstance().GetTweens().size(), 1u);
  pugi::xml_document broken;
  ASSERT_TRUE(broken.load_string(
      "<root><CTweenMgr><TweenInfo target='score'/><Other/><TweenInfo target='score'/></CTweenMgr></root>"));
  EXPECT_FALSE(CTweenMgr::GetInstance().CreateFromData(broken.child("root")));
  // The first record was loaded before Other failed, and the third was not reached. A count of 1
  // also shows that the load replaced the earlier queue, as adding to it would give 2.
  EXPECT_EQ(CTweenMgr::GetInstance().GetTweens().size(), 1u);
}

TEST_F(TweenMgrTest, ChannelValues) {
  CTweenMgr& mgr = CTweenMgr::GetInstance();
  // The calls below pass elapsed time, present value, start, end and duration. At 50 of 100 ms the
  // line stands at 50, behind a present value of 80, so 80 stays.
  TweenInfo linear = ScoreTween(0, 100, 100);
  // A linear tween never pulls back behind a value moved on by something else, and never passes its end.
  EXPECT_EQ(mgr.getTweenValue(linear, 50, 80, 0, 100, 100), 80);
  // Here the line, at 90, is ahead of the present 80 and wins.
  EXPECT_EQ(mgr.getTweenValue(linear, 90, 80, 0, 100, 100), 90);
  // A present value past the end is brought back to the end, 100.
  EXPECT_EQ(mgr.getTweenValue(linear, 50, 120, 0, 100, 100), 100);
  // The same rule for a falling tween: the line says 50, but 20 is already nearer to the end 0 and
  // is kept.
  EXPECT_EQ(mgr.getTweenValue(linear, 50, 20, 100, 0, 100), 20);
  EXPECT_EQ(mgr.getTweenValue(linear, 150, 0, 0, 100, 100), 100);
  // A duration of 0 gives the end value at once, whatever the elapsed time.
  EXPECT_EQ(mgr.getTweenValue(linear, 10, 3, 0, 100, 0), 100);
  // A marker on either side, start or end, leaves the present value of 3 alone.
  EXPECT_EQ(mgr.getTweenValue(linear, 50, 3, TweenValueMarker::untouched, 100, 100), 3);
  EXPECT_EQ(mgr.getTweenValue(linear, 50, 3, 0, TweenValueMarker::untouched, 100), 3);

  // Eased tweens and rotations take the curve as it is.
  TweenInfo eased = ScoreTween(0, 100, 100, TweenMethod::BackIn);
  // BackIn first moves away from its goal, so at 20 of 100 ms the value is below 0, and the
  // present 50 does not hold it up.
  EXPECT_LT(mgr.getTweenValue(eased, 20, 50, 0, 100, 100), 0);
  TweenInfo rotation = linear;
  // The same numbers gave 80 for the linear variable tween; as a rotation the tween returns the
  // plain 50.
  rotation.tweenType = TweenType::RotateZ;
  EXPECT_EQ(mgr.getTweenValue(rotation, 50, 80, 0, 100, 100), 50);

  // These numbers all fall back to the straight line, 255 included, and progress beyond the end is
  // held at 1.
  for (int method : {0, 1, 20, 21, 255}) {
    EXPECT_EQ(CTweenMgr::applyEasing(static_cast<TweenMethod>(method), 0.25), 0.25) << method;
    EXPECT_EQ(CTweenMgr::applyEasing(static_cast<TweenMethod>(method), 1.5), 1) << method;
  }
  // The second bounce of the usual curve: 7.5625 * (0.5 - 1.5 / 2.75)^2 + 0.75 = 0.765625.
  EXPECT_EQ(CTweenMgr::applyEasing(TweenMethod::BounceOut, 0.5), 0.765625);
}

// ---- property appliers on objects ----

// A channel as the appliers store it: cut to a whole number, held within 0 to 255.
float Stored(double value) { return static_cast<float>(std::clamp(std::trunc(value), 0.0, 255.0)); }

// Adds an object to the variable tests' setup and steps tweens on its components directly, without
// the manager's queue.
class PropertyTweenTest : public TweenMgrTest {
 protected:
  void SetUp() override {
    // The base setup comes first, because it switches gameplay mode on and prepares what object
    // creation needs.
    TweenMgrTest::SetUp();
    obj = NEmpty::Create(L"box");
    // Red has a fraction on purpose: the alpha test expects 10 after its first step, since the
    // colour is written back in whole numbers.
    State().GetComponent<CColour>().SetColour({10.7f, 20, 30, 255});
  }
  NState_Abstract& State() { return obj->ChangeAbstractStateInPlace(); }
  CoreMath::Colour Colour() { return State().GetComponent<CColour>().GetLocalColour(); }
  TweenInfo ObjTween(TweenType type, TweenMethod method, double ms, std::vector<float> from, std::vector<float> to) {
    return TweenInfo(obj.get(), type, method, {DurationType::total_time_ms, ms, false}, std::move(from), std::move(to),
                     false, false);
  }
  static TweenStepResult Step(TweenInfo& tween, double ms) { return CTweenMgr::GetInstance().execTween(tween, ms); }

  // Tweens hold the bare pointer from obj.get(), so this owner must keep the object alive for the
  // whole test.
  std::shared_ptr<NEmpty> obj;
};

TEST_F(PropertyTweenTest, AlphaOnlyTweenLeavesTheOtherChannels) {
  constexpr float kUntouched = TweenValueMarker::untouched;
  // The marker stands in both lists for red, green and blue, so only alpha has a start and an end.
  TweenInfo fade = ObjTween(TweenType::Colour, TweenMethod::Linear, 100, {kUntouched, kUntouched, kUntouched, 255},
                            {kUntouched, kUntouched, kUntouched, 0});
  EXPECT_EQ(Step(fade, 50), TweenStepResult::running);
  // Halfway from 255 to 0 is 127.5, stored as 127.
  EXPECT_EQ(Colour(), (CoreMath::Colour{10, 20, 30, 127}));
  // Another change of red meanwhile is kept.
  State().GetComponent<CColour>().SetColour({200, 20, 30, 127});
  EXPECT_EQ(Step(fade, 25), TweenStepResult::running);
  // At 75 ms the value comes from the tween's own start and end, 255 * 0.25 = 63.75, stored as 63,
  // so the earlier cut to 127 does not add up.
  EXPECT_EQ(Colour(), (CoreMath::Colour{200, 20, 30, 63}));
  EXPECT_EQ(Step(fade, 25), TweenStepResult::finished);
  EXPECT_EQ(Colour(), (CoreMath::Colour{200, 20, 30, 0}));
}

TEST_F(PropertyTweenTest, OvershootingEasesAreHeldWithinTheChannelRange) {
  struct Case {
    const char* label;
    TweenType type;
    TweenMethod method;
    // The bare curve, from which the test works out the value before it is held within the
    // channel.
    double (*curve)(double);
    float from;
    float to;
    double at_ms;
  };
  // Each case overshoots its range at the step checked: a wrap to 8 bits would give a value near the other end.
  const Case cases[] = {
      {"colour BackIn dips below 0", TweenType::Colour, TweenMethod::BackIn, Easing::BackIn, 0, 255, 20},
      {"colour BackOut passes 255", TweenType::Colour, TweenMethod::BackOut, Easing::BackOut, 0, 255, 70},
      {"colour ElasticOut passes 255", TweenType::Colour, TweenMethod::ElasticOut, Easing::ElasticOut, 0, 255, 10},
      {"colour BackIn falls past 255", TweenType::Colour, TweenMethod::BackIn, Easing::BackIn, 255, 0, 20},
      {"volume BackOut dips below 0", TweenType::Volume, TweenMethod::BackOut, Easing::BackOut, 100, 0, 70},
      {"volume BackIn to full", TweenType::Volume, TweenMethod::BackIn, Easing::BackIn, 255, 0, 20},
      {"shader ElasticOut passes 255", TweenType::Shader, TweenMethod::ElasticOut, Easing::ElasticOut, 0, 255, 10},
  };
  // The empty object has neither component, and without them the volume and shader tweens would
  // end at once.
  State().AddComponent<CVolume>(50.0f);
  State().AddComponent<CShaderCtrl>();
  // All rows share one object without a reset; eased tweens ignore the present value, so what one
  // row leaves behind does not affect the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // For BackIn from 0 to 255 at 20 ms this is about -11.8, which must be stored as 0; wrapped to
    // 8 bits, -11 would show up as 245.
    const double raw = c.curve(c.at_ms / 100) * (c.to - c.from) + c.from;
    // Guards the table: a row that stays within 0 to 255 would pass without testing the limits.
    ASSERT_TRUE(raw < 0 || raw > 255) << raw;
    const bool colour = c.type == TweenType::Colour;
    TweenInfo tween = colour
                          ? ObjTween(c.type, c.method, 100, {c.from, c.from, c.from, c.from}, {c.to, c.to, c.to, c.to})
                          : ObjTween(c.type, c.method, 100, {c.from}, {c.to});
    tween.passed_ms = 1;  // past the first step's minimum
    // The 1 ms set above plus at_ms - 1 give exactly at_ms, the time for which raw was worked out.
    ASSERT_EQ(Step(tween, c.at_ms - 1), TweenStepResult::running);
    const float expected = Stored(raw);
    if (colour) {
      EXPECT_EQ(Colour(), (CoreMath::Colour{expected, expected, expected, expected}));
    } else if (c.type == TweenType::Volume) {
      EXPECT_EQ(State().GetComponent<CVolume>().val, expected);
    } else {
      EXPECT_EQ(State().GetComponent<CShaderCtrl>().GetStrength(), expected);
    }
  }
}

TEST_F(PropertyTweenTest, VolumeShaderAndHueFollowTheClock) {
  State().AddComponent<CVolume>(50.0f);
  State().AddComponent<CShaderCtrl>();
  TweenInfo volume = ObjTween(TweenType::Volume, TweenMethod::Linear, 100, {50}, {100});
  TweenInfo strength = ObjTween(TweenType::Shader, TweenMethod::Linear, 100, {255}, {0});
  // Two steps of 1 and 49 ms bring both tweens to 50 of 100 ms.
  for (const double step : {1.0, 49.0}) {
    Step(volume, step);
    Step(strength, step);
  }
  EXPECT_EQ(State().GetComponent<CVolume>().val, 75);
  // Halfway from 255 to 0 is 127.5, cut to 127 as the colour channels are.
  EXPECT_EQ(State().GetComponent<CShaderCtrl>().GetStrength(), 127);
  EXPECT_EQ(Step(volume, 50), TweenStepResult::finished);
  EXPECT_EQ(State().GetComponent<CVolume>().val, 100);

  // Red turned to green by hue keeps its alpha.
  State().GetComponent<CColour>().SetColour({255, 0, 0, 100});
  // Three values without an alpha, so the object's own 100 must survive the change of hue.
  TweenInfo hue = ObjTween(TweenType::HSL, TweenMethod::Linear, 100, {0, 100, 50}, {120, 100, 50});
  Step(hue, 1);
  Step(hue, 49);
  const CoreMath::ColourHSL midway = CoreMath::ColourToHSL(Colour());
  // Halfway between 0 and 120 is 60. One degree is allowed, because the colour is stored in whole
  // channels and turned back into a hue.
  EXPECT_NEAR(midway.hue, 60, 1);
  EXPECT_EQ(Colour().a, 100);
  EXPECT_EQ(Step(hue, 50), TweenStepResult::finished);
  EXPECT_EQ(Colour(), (CoreMath::Colour{0, 255, 0, 100}));

  // The strength is saved with the shader controller.
  pugi::xml_document doc;
  State().GetComponent<CShaderCtrl>().SaveToData(doc.append_child("components"));
  // The first child is the "components" element, and its first child is the node the controller
  // wrote.
  const std::unique_ptr<CShaderCtrl> loaded = CShaderCtrl::CreateFromData(doc.first_child().first_child());
  ASSERT_TRUE(loaded);
  // The strength tween was stepped no further than halfway, so 127 is still the value that was
  // saved.
  EXPECT_EQ(loaded->GetStrength(), 127);
}

// Where a component is missing or the value lists are too short, the tween must end at its first
// step and write nothing.
TEST_F(PropertyTweenTest, MissingComponentsAndBadRecordsEndTheTween) {
  struct Case {
    const char* label;
    TweenType type;
    std::vector<float> from;
    std::vector<float> to;
  };
  // The empty object has a colour but no volume and no shader controller.
  const Case cases[] = {
      {"volume without CVolume", TweenType::Volume, {0}, {100}},
      {"shader without CShaderCtrl", TweenType::Shader, {0}, {100}},
      {"colour with one channel", TweenType::Colour, {0}, {100}},
      {"hue with two values", TweenType::HSL, {0, 0}, {100, 100}},
      {"colour with no values", TweenType::Colour, {}, {}},
  };
  const CoreMath::Colour before = Colour();
  for (const Case& c : cases) {
    TweenInfo tween = ObjTween(c.type, TweenMethod::Linear, 100, c.from, c.to);
    EXPECT_EQ(Step(tween, 10), TweenStepResult::finished) << c.label;
  }
  // One comparison after all rows is enough, since none of them may have changed the colour.
  EXPECT_EQ(Colour(), before);
  // The volume tween must not add the component it lacks.
  EXPECT_FALSE(State().HasComponent<CVolume>());

  // An object tween aimed at a variable name, or at no object, ends too.
  for (TweenType type : {TweenType::Colour, TweenType::HSL, TweenType::Volume, TweenType::Shader}) {
    // Four values are enough for a colour or a hue, so the bad target is what ends these tweens.
    TweenInfo tween = ObjTween(type, TweenMethod::Linear, 100, {0, 0, 0, 0}, {9, 9, 9, 9});
    tween.target = tstring(L"score");
    EXPECT_EQ(Step(tween, 10), TweenStepResult::finished) << static_cast<int>(type);
    // A null NObj pointer still selects the object alternative of the variant, a different case
    // from the variable name just tried.
    tween.target = static_cast<NObj*>(nullptr);
    EXPECT_EQ(Step(tween, 10), TweenStepResult::finished) << static_cast<int>(type);
  }
}

}  // namespace
