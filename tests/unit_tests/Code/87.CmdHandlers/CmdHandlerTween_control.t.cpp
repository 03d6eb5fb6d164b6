// The tween control commands' recorded scenario (suite CmdHandlerTweenTest) and checks of loop, finishTweens,
// tweenEnd, tweenListAdd, clear, defaultTweenSkipCondition, nameChange and parentChild: every line form with its
// result and message, loop settings reaching only the inner command's tweens, repeats and back-and-forth legs
// played out, finished loops ending at their final value, and the scene, names and links they change.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/StateObj.h"
#include "80.Obj/Camera/NCamera.h"
#include "81.Components/Node.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "87.CmdHandlers/CmdHandlerTween.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/TweenMgr/Tween/TweenInfo.h"
#include "89.Misc/Helper.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

// The recorded scenario: the fixture alone.
class CmdHandlerTweenTest : public ObjCreationFixture {};

TEST_F(CmdHandlerTweenTest, Basic) {}

namespace {

using qor::CTweenCtrl;
using qor::NObj;
using qor::TweenInfo;

// An object without a tween controller.
struct sStill : qor::NState_Abstract {};
class NStill : public qor::StateObj<sStill> {
 public:
  explicit NStill(const tstring& name) : qor::StateObj<sStill>(qor::NType::empty, name) {}
};

// An object that takes tweens but has neither a colour nor a volume: a fade-out destroys it at once.
struct sBare : qor::NState_Abstract {
  sBare() { AddComponent<CTweenCtrl>(); }
};
class NBare : public qor::StateObj<sBare> {
 public:
  explicit NBare(const tstring& name) : qor::StateObj<sBare>(qor::NType::empty, name) {}
};

class TweenControlCommandsTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().gameplaymode = true;
  }

  // A fresh empty object at (x, 20), layer 1, replacing its namesake.
  static std::shared_ptr<NObj> Place(const tstring& name, float x = 10) {
    ParseInfo info;
    info.tokens = {L"empty", name, std::to_wstring(static_cast<int>(x)), L"20", L"1"};
    EXPECT_EQ(NCommands::Execute_empty(info), CommandResult::success);
    return qor::CObjHelper::getObjWithName(name);
  }
  // Runs a command line through the command table, as a script line would.
  static CommandResult Run(const tstring& line) {
    return ParseHandler::ParseCmdLine(ParseHandler::ParseInfo::CreateWithLine(line));
  }
  static CTweenCtrl& Tweens(NObj& obj) { return obj.ChangeAbstractStateInPlace().GetComponent<CTweenCtrl>(); }
  static float X(NObj& obj) { return obj.GetAbstractState().GetComponent<qor::CTransform>().GetPosition().x; }
  static bool Alive(const tstring& name) {
    const std::shared_ptr<NObj> obj = qor::CObjHelper::getObjWithName(name);
    return obj && !obj->IsKilledOrPendingDestroy();
  }
  // One update frame of `ms` for the object.
  static void Step(NObj& obj, double ms) {
    static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms);
    obj.DoUpdate();
  }
  // Frames of 100 ms until the object's tweens ended, at most `limit_ms`; the time they took.
  static double Settle(NObj& obj, double limit_ms = 20000) {
    double elapsed = 0;
    while (Tweens(obj).IsTweening() && elapsed < limit_ms) {
      Step(obj, 100);
      elapsed += 100;
    }
    return elapsed;
  }
  static qor::Parser& CurParser() { return qor::CParserMgr::GetInstance().CurParser(); }
};

// Every line form: its result and the message it leaves. Each row starts from fresh objects "obj" (at x 10) and
// "other", and an object "still" that takes no tweens.
TEST_F(TweenControlCommandsTest, EachLineFormGivesItsResultAndMessage) {
  ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(std::make_shared<NStill>(L"still")));
  struct Row {
    const wchar_t* line;
    CommandResult result;
    const char* message;  // a text the log must hold afterwards; "" for none asked
  };
  constexpr CommandResult ok = CommandResult::success;
  constexpr CommandResult invalid = CommandResult::failure_invalid_tokens;
  constexpr CommandResult unmatched = CommandResult::failure_unmatched_line;
  constexpr CommandResult handled = CommandResult::failure_error_handled;
  const Row rows[] = {
      {L"loop a movex obj 100 100", invalid, "Command: loop error. invalid tokens: loop a movex obj 100 100"},
      {L"loop 1", unmatched, ""},
      {L"loop 1 movex obj 100 100", ok, ""},
      // Not a repeat token: the inner line starts with it and is not a command; loop itself succeeds.
      {L"loop 1 xa movex obj 100 100", ok, "unmatched line: 'xa movex obj 100 100'"},
      {L"loop 1 x3 nosuchcommand", ok, "unmatched line: 'nosuchcommand'"},
      {L"finishTweens", ok, ""},
      {L"finishTweens nobody", ok, ""},
      {L"finishTweens obj allScreenSpaces", ok, ""},
      {L"tweenEnd", unmatched, ""},
      {L"tweenEnd nobody", ok, ""},
      {L"tweenEnd obj, other", ok, ""},
      {L"tweenListAdd obj 5", unmatched, ""},
      {L"tweenListAdd obj abc movex obj 1", invalid, "Command: tweenListAdd error. invalid tokens"},
      {L"tweenListAdd nobody 5 movex obj 1", handled, "obj: 'nobody' does not exist"},
      {L"tweenListAdd still 5 movex still 1", handled, "obj: 'still' is not tweenable"},
      {L"tweenListAdd obj -5 movex obj 1", handled, "cannot add duration < 0 to tween stack."},
      {L"tweenListAdd obj 500 movex obj 10 100", ok, ""},
      {L"clear a b", unmatched, ""},
      {L"defaultTweenSkipCondition", unmatched, ""},
      {L"defaultTweenSkipCondition 3", ok, ""},
      {L"defaultTweenSkipCondition 1 2", unmatched, ""},
      {L"nameChange obj", unmatched, ""},
      {L"nameChange nobody hero", handled, "obj with name: nobody does not exist"},
      // A user variable's name names no object.
      {L"nameChange vn_sysMasterVolume hero", handled, "obj with name: vn_sysMasterVolume does not exist"},
      {L"nameChange obj 1abc", handled, "name:1abc is not a valid object name"},
      {L"nameChange obj bg", handled, "name:bg is not a valid object name"},
      {L"nameChange obj vn_sysMasterVolume", handled, "name:vn_sysMasterVolume is not a valid object name"},
      {L"nameChange obj other", handled, "obj with name: other already exists"},
      {L"parentChild obj", unmatched, ""},
      {L"parentChild nobody obj", CommandResult::failure_no_error, "Command: parentChild failed. assuming handled"},
      {L"parentChild obj obj", handled, ""},
      {L"parentChild obj nobody", ok, ""},
      {L"parentChild obj other", ok, ""},
  };
  corvane_test::ConsoleLog log;
  for (const Row& row : rows) {
    SCOPED_TRACE(NHelper::ws2s(row.line));
    ASSERT_TRUE(Place(L"obj") && Place(L"other", 0));
    log.Take();
    EXPECT_EQ(Run(row.line), row.result);
    const std::string logged = log.Take();
    if (*row.message != '\0') {
      EXPECT_NE(logged.find(row.message), std::string::npos) << logged;
    }
    EXPECT_EQ(logged.find("is not available"), std::string::npos) << logged;
  }
}

// `loop` hands its settings to the tweens of its inner command only: a repeat count "x<n>" counts cycles (two
// legs each for back and forth), none repeats without end, and the next plain move plays once.
TEST_F(TweenControlCommandsTest, LoopSettingsReachOnlyTheInnerCommandsTweens) {
  struct Row {
    const wchar_t* line;
    size_t tweens;
    int play_type;
    int reps_dest;
  };
  const Row rows[] = {
      {L"loop 1 x3 movex obj 100 1000", 1, 1, 3},  {L"loop 2 x3 movex obj 100 1000", 1, 2, 6},
      {L"loop 1 movex obj 100 1000", 1, 1, -1},    {L"loop 2 move obj 100 50 1000", 2, 2, -1},
      {L"loop 1 xa movex obj 100 1000", 0, 0, -1}, {L"loop 1 x3 movex obj abc", 0, 0, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NHelper::ws2s(row.line));
    const std::shared_ptr<NObj> obj = Place(L"obj");
    ASSERT_TRUE(obj);
    EXPECT_EQ(Run(row.line), CommandResult::success);
    const std::vector<TweenInfo>& tweens = Tweens(*obj).GetTweens();
    ASSERT_EQ(tweens.size(), row.tweens);
    for (const TweenInfo& tween : tweens) {
      EXPECT_EQ(tween.tween_play_type, row.play_type);
      EXPECT_EQ(tween.GetRepsDest(), row.reps_dest);
    }
    const std::shared_ptr<NObj> after = Place(L"after");
    ASSERT_EQ(Run(L"movex after 100 1000"), CommandResult::success);
    ASSERT_EQ(Tweens(*after).GetTweens().size(), 1u);
    EXPECT_EQ(Tweens(*after).GetTweens()[0].tween_play_type, 0);
    EXPECT_EQ(Tweens(*after).GetTweens()[0].GetRepsDest(), -1);
  }
}

// Played out, a repeated move runs its cycles and ends at its end; a back-and-forth runs twice as many legs and
// ends where it started.
TEST_F(TweenControlCommandsTest, LoopedMovesPlayTheirCyclesOut) {
  struct Row {
    const wchar_t* line;
    double least_ms;  // still moving before this
    float end_x;
  };
  const Row rows[] = {
      {L"loop 1 x3 movex obj 100 1000", 2900, 100},
      {L"loop 2 x3 movex obj 100 1000", 5900, 10},
      {L"loop 2 x2 movex obj 100 1000", 3900, 10},
      {L"loop 0 x3 movex obj 100 1000", 900, 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NHelper::ws2s(row.line));
    const std::shared_ptr<NObj> obj = Place(L"obj");
    ASSERT_EQ(Run(row.line), CommandResult::success);
    const double took = Settle(*obj);
    EXPECT_GE(took, row.least_ms);
    EXPECT_LE(took, row.least_ms + 300);
    EXPECT_FALSE(Tweens(*obj).IsTweening());
    EXPECT_FLOAT_EQ(X(*obj), row.end_x);
  }
  // Without a count the back and forth never ends by itself.
  const std::shared_ptr<NObj> obj = Place(L"obj");
  ASSERT_EQ(Run(L"loop 2 movex obj 100 1000"), CommandResult::success);
  EXPECT_GE(Settle(*obj, 10000), 10000);
  EXPECT_TRUE(Tweens(*obj).IsTweening());
}

// `finishTweens` makes the tweens end at their next step at their final value: a finite back-and-forth where its
// last leg ends (not where the current leg would), a repeat at its end, an endless loop at the current leg's end.
TEST_F(TweenControlCommandsTest, FinishedTweensEndAtTheirFinalValue) {
  struct Row {
    const wchar_t* line;
    double run_ms;  // played before finishing
    const wchar_t* finish;
    float end_x;
  };
  const Row rows[] = {
      {L"movex obj 100 1000", 300, L"finishTweens obj", 100},
      {L"movex obj 100 1000", 300, L"finishTweens", 100},
      {L"loop 1 x3 movex obj 100 1000", 300, L"finishTweens obj", 100},
      // There and back once: it ends where it started, from either leg.
      {L"loop 2 x1 movex obj 100 1000", 300, L"finishTweens obj", 10},
      {L"loop 2 x1 movex obj 100 1000", 1300, L"finishTweens obj", 10},
      {L"loop 2 x2 movex obj 100 1000", 300, L"finishTweens", 10},
      {L"loop 2 x2 movex obj 100 1000", 2300, L"finishTweens obj", 10},
      // Without end: the current leg's end.
      {L"loop 2 movex obj 100 1000", 300, L"finishTweens obj", 100},
      {L"loop 2 movex obj 100 1000", 1300, L"finishTweens obj", 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NHelper::ws2s(row.line) + " after " + std::to_string(row.run_ms) + " ms");
    const std::shared_ptr<NObj> obj = Place(L"obj");
    ASSERT_EQ(Run(row.line), CommandResult::success);
    for (double ms = 0; ms < row.run_ms; ms += 100) Step(*obj, 100);
    ASSERT_TRUE(Tweens(*obj).IsTweening());
    ASSERT_EQ(Run(row.finish), CommandResult::success);
    // Twice changes nothing more.
    ASSERT_EQ(Run(row.finish), CommandResult::success);
    Step(*obj, 1);
    EXPECT_FALSE(Tweens(*obj).IsTweening());
    EXPECT_FLOAT_EQ(X(*obj), row.end_x);
  }
}

// `finishTweens` also ends the current parser's time wait; a wait for something else stays.
TEST_F(TweenControlCommandsTest, FinishTweensEndsATimeWait) {
  CurParser().SetWaitTime(60000);
  ASSERT_EQ(CurParser().getParserState(), qor::ParserState::WAIT_TIME);
  ASSERT_EQ(Run(L"finishTweens"), CommandResult::success);
  CurParser().Continue();
  EXPECT_NE(CurParser().getParserState(), qor::ParserState::WAIT_TIME);

  CurParser().setParserState(qor::ParserState::WAIT_CMDFIN);
  ASSERT_EQ(Run(L"finishTweens"), CommandResult::success);
  EXPECT_EQ(CurParser().getParserState(), qor::ParserState::WAIT_CMDFIN);
  CurParser().setParserState(qor::ParserState::PARSE_CONT);
}

// `tweenEnd` drops the tweens where they stand and the queued lines, and destroys nothing, even for a fade-out.
TEST_F(TweenControlCommandsTest, TweenEndDropsTweensWhereTheyStand) {
  const std::shared_ptr<NObj> obj = Place(L"obj");
  const std::shared_ptr<NObj> other = Place(L"other", 0);
  ASSERT_EQ(Run(L"movex obj 110 1000"), CommandResult::success);
  ASSERT_EQ(Run(L"fadeout obj 1000"), CommandResult::success);
  ASSERT_EQ(Run(L"tweenListAdd obj 100 movex obj 500 100"), CommandResult::success);
  ASSERT_EQ(Run(L"movex other 100 1000"), CommandResult::success);
  Step(*obj, 500);
  Step(*other, 500);
  const float stood = X(*obj);
  EXPECT_GT(stood, 10);
  EXPECT_LT(stood, 110);

  ASSERT_EQ(Run(L"tweenEnd obj"), CommandResult::success);
  EXPECT_TRUE(Tweens(*obj).GetTweens().empty());
  EXPECT_TRUE(Tweens(*obj).GetTimedCommands().empty());
  EXPECT_TRUE(Tweens(*other).IsTweening());
  for (int frame = 0; frame < 20; ++frame) Step(*obj, 100);
  EXPECT_FLOAT_EQ(X(*obj), stood);
  EXPECT_TRUE(Alive(L"obj"));
}

// `tweenListAdd` queues the line as written; the object's controller runs it once the wait has passed.
TEST_F(TweenControlCommandsTest, TweenListAddRunsTheLineAfterTheWait) {
  const std::shared_ptr<NObj> obj = Place(L"obj");
  ASSERT_EQ(Run(L"tweenListAdd obj 500 movex obj 300 100"), CommandResult::success);
  ASSERT_EQ(Tweens(*obj).GetTimedCommands().size(), 1u);
  // Bound to the script that queued it.
  EXPECT_EQ(Tweens(*obj).GetTimedCommands()[0],
            (CTweenCtrl::TimedCommand{500, L"movex obj 300 100", qor::CParserMgr::BindingOfCurrentScript()}));
  for (int frame = 0; frame < 4; ++frame) Step(*obj, 100);
  EXPECT_FLOAT_EQ(X(*obj), 10);
  EXPECT_FALSE(Tweens(*obj).GetTimedCommands().empty());
  // The line runs with the frame's event functions.
  for (int frame = 0; frame < 10; ++frame) {
    Step(*obj, 100);
    qor::CoreMgr::GetInstance().RunEventFunctions();
  }
  EXPECT_TRUE(Tweens(*obj).GetTimedCommands().empty());
  EXPECT_FLOAT_EQ(X(*obj), 300);
}

// `clear` destroys every destroyable object of the screen space, children of objects that go at once included;
// the camera stays.
TEST_F(TweenControlCommandsTest, ClearEmptiesTheScene) {
  for (const wchar_t* line : {L"clear", L"clear allScreenSpaces", L"clear sameLevelScreenSpaces"}) {
    SCOPED_TRACE(NHelper::ws2s(line));
    const std::shared_ptr<NObj> a = Place(L"a");
    const std::shared_ptr<NObj> b = Place(L"b");
    const std::shared_ptr<NObj> c = Place(L"c");
    ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(std::make_shared<NBare>(L"bare")));
    ASSERT_EQ(Run(L"parentChild a b"), CommandResult::success);
    ASSERT_EQ(Run(L"parentChild bare c"), CommandResult::success);
    CheckLogMgr()._error_logs.clear();
    ASSERT_EQ(Run(line), CommandResult::success);
    EXPECT_TRUE(CheckLogMgr()._error_logs.empty());
    EXPECT_FALSE(Alive(L"bare"));
    if (!a->IsKilledOrPendingDestroy()) Step(*a, 1);
    for (const wchar_t* name : {L"a", L"b", L"c"}) EXPECT_FALSE(Alive(name)) << NHelper::ws2s(name);
    qor::CObjMgr::GetInstance().RemoveDead();
    EXPECT_FALSE(qor::CObjHelper::getObjWithName(L"a"));
    const std::shared_ptr<qor::NCamera>& camera = qor::CoreHelper::Entities().pCamera;
    ASSERT_TRUE(camera);
    EXPECT_FALSE(camera->IsKilledOrPendingDestroy());
  }
}

// `nameChange` renames from this line on; the object is found under its new name only.
TEST_F(TweenControlCommandsTest, NameChangeRenamesTheObject) {
  const std::shared_ptr<NObj> obj = Place(L"obj");
  ASSERT_EQ(Run(L"nameChange obj hero"), CommandResult::success);
  EXPECT_EQ(qor::CObjHelper::getObjWithName(L"hero"), obj);
  EXPECT_FALSE(qor::CObjHelper::getObjWithName(L"obj"));
  ASSERT_EQ(Run(L"movex hero 50 1"), CommandResult::success);
  Settle(*obj);
  EXPECT_FLOAT_EQ(X(*obj), 50);
}

// `parentChild` links every child named, in order; a link that would close a circle is refused and leaves the
// tree as it was.
TEST_F(TweenControlCommandsTest, ParentChildLinksChildrenAndRefusesCycles) {
  const std::shared_ptr<NObj> p = Place(L"p");
  const std::shared_ptr<NObj> a = Place(L"a");
  const std::shared_ptr<NObj> b = Place(L"b");
  const auto parent_of = [](NObj& obj) { return obj.GetAbstractState().GetComponent<qor::CNode>().GetParent(); };
  ASSERT_EQ(Run(L"parentChild p a, b"), CommandResult::success);
  EXPECT_EQ(parent_of(*a), p.get());
  EXPECT_EQ(parent_of(*b), p.get());
  // Already a child: accepted.
  EXPECT_EQ(Run(L"parentChild p a"), CommandResult::success);

  NObj* const p_parent = parent_of(*p);
  EXPECT_EQ(Run(L"parentChild a p"), CommandResult::failure_error_handled);
  EXPECT_EQ(parent_of(*p), p_parent);
  EXPECT_EQ(parent_of(*a), p.get());
  ASSERT_EQ(Run(L"parentChild b a"), CommandResult::success);
  EXPECT_EQ(Run(L"parentChild a p"), CommandResult::failure_error_handled);
  EXPECT_EQ(parent_of(*p), p_parent);
}

// A child held by something besides its parent (here the camera that follows it) outlives the parent. Once the
// parent was destroyed and buried, the child is out of the scene: its world place is its own, no name look-up
// finds it, a new object may take its name and it can be linked again, and none of this reads the parent.
TEST_F(TweenControlCommandsTest, AChildOutlivingItsBuriedParentIsOutOfTheScene) {
  std::weak_ptr<NObj> b = Place(L"b", 100);
  std::weak_ptr<NObj> c = Place(L"c", 10);
  ASSERT_EQ(Run(L"parentChild b c"), CommandResult::success);
  ASSERT_EQ(Run(L"cameraFollow c x 0 0"), CommandResult::success);
  ASSERT_EQ(Run(L"delayedDestroy b 0"), CommandResult::success);
  // The frame that ends the delay, then the burial.
  Step(*b.lock(), 1);
  ASSERT_TRUE(b.lock()->IsKilledOrPendingDestroy());
  qor::CObjMgr::GetInstance().RemoveDead();
  ASSERT_TRUE(b.expired()) << "nothing holds the parent any more";
  const std::shared_ptr<NObj> orphan = c.lock();
  ASSERT_TRUE(orphan) << "the camera holds the child";

  EXPECT_EQ(orphan->GetAbstractState().GetComponent<qor::CNode>().GetParent(), nullptr);
  qor::CTransform& transform = orphan->ChangeAbstractStateInPlace().GetComponent<qor::CTransform>();
  EXPECT_EQ(transform.GetTransformWorld(), transform.GetLocalMatrix());
  const std::shared_ptr<qor::NCamera>& camera = qor::CoreHelper::Entities().pCamera;
  ASSERT_TRUE(camera);
  camera->DoUpdate_Last();
  EXPECT_FALSE(qor::CObjHelper::getObjWithName(L"c"));

  const std::shared_ptr<NObj> fresh = Place(L"c", 30);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, orphan);
  EXPECT_EQ(qor::CObjHelper::getObjWithName(L"c"), fresh);
  const std::shared_ptr<NObj> a = Place(L"a");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->ChangeAbstractState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(orphan));
  EXPECT_EQ(orphan->GetAbstractState().GetComponent<qor::CNode>().GetParent(), a.get());
}

}  // namespace
