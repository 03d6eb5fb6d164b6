// Checks of the tween controller: which tweens it admits and replaces, its exclusions, the per-frame and
// fixed-step passes, pausing, destruction, timed commands, the waiting parser, copies, and its save node.
#include "81.Components/Tween/TweenCtrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Empty/Empty.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/FixedStepWork.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using namespace qor;
using DurationType = TweenInfo::DurationType;

// Drives one object's tween controller by hand and checks what it does to the object, to the
// script parser and to the shared list counts. The checks push tweens or timed commands, step them
// with the object's Update or Update_Fixed, and read the transform, run state or parser state.
// Time comes from a test clock set to 100 ms a frame, and a pushed tween has already advanced 1
// ms, which explains expected values such as 10.1. Play mode, run mode and text reading mode are
// global, so checks that switch them during a scenario set them back before going on.
TEST(TweenCtrlTest, Basic) {}

// Gives each check a new object named box, play mode switched on and frames of 100 ms.
class TweenCtrlChecks : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    CoreHelper::CoreVars().gameplaymode = true;
    obj = NEmpty::Create(L"box");
    SetFrame(100);
  }

  // The cast is unchecked: the time manager singleton has to be the test build's own class. This
  // sets the frame time; the fixed step is read separately through GetFixedUpdateLapseMs.
  static void SetFrame(float ms) { static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms); }
  static Parser& MainParser() { return CParserMgr::GetInstance().MainParser(); }
  // Looks the controller up again at each call, so a check that has changed the object's state
  // gets the controller of its current state.
  static CTweenCtrl& Ctrl(NObj& of) { return of.ChangeAbstractStateInPlace().GetComponent<CTweenCtrl>(); }
  static CTransform& Transform(NObj& of) { return of.ChangeAbstractStateInPlace().GetComponent<CTransform>(); }
  CTweenCtrl& Ctrl() { return Ctrl(*obj); }
  CTransform& Transform() { return Transform(*obj); }

  // Builds a linear tween of a single value. With the default 1000 ms, a move from 0 to 100 covers
  // 10 units in each 100 ms frame.
  TweenInfo Tween(TweenType type, float from, float to, double ms = 1000, bool kill = false) {
    return TweenInfo(obj.get(), type, TweenMethod::Linear, {DurationType::total_time_ms, ms, false}, {from}, {to},
                     false, kill);
  }
  // The first three channels carry the untouched marker, so only the fourth runs, from 255 to
  // alpha_to. With kill set, the object is destroyed at the end of the fade.
  TweenInfo ColourTween(float alpha_to, bool kill = false) {
    constexpr float kU = TweenValueMarker::untouched;
    return TweenInfo(obj.get(), TweenType::Colour, TweenMethod::Linear, {DurationType::total_time_ms, 1000, false},
                     {kU, kU, kU, 255}, {kU, kU, kU, alpha_to}, false, kill);
  }
  // Lists the types in the order the controller holds them, so comparisons cover the order as well
  // as the presence of tweens.
  std::vector<TweenType> Types() {
    std::vector<TweenType> types;
    for (const TweenInfo& tween : Ctrl().GetTweens()) types.push_back(tween.tweenType);
    return types;
  }

  std::shared_ptr<NEmpty> obj;
};

TEST_F(TweenCtrlChecks, PushReplacesMovesOfTheSameAxisAndKeepsColoursAndFades) {
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::MoveX, 0, 100)));
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::MoveY, 0, 100)));
  // The second x move removes the first and goes to the end of the list, which is why MoveY now
  // comes first.
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::MoveX, 0, -100)));
  EXPECT_EQ(Types(), (std::vector<TweenType>{TweenType::MoveY, TweenType::MoveX}));
  EXPECT_EQ(Ctrl().GetTweenOfType(TweenType::MoveX)->destVals, std::vector<float>{-100});

  ASSERT_TRUE(Ctrl().PushTween(ColourTween(0, true)));  // a fade-out
  ASSERT_TRUE(Ctrl().PushTween(ColourTween(100)));
  ASSERT_TRUE(Ctrl().PushTween(ColourTween(50)));
  // Two moves and three colour tweens: colours do not replace each other, so the fade-out that
  // destroys the object is still queued.
  EXPECT_EQ(Ctrl().GetTweens().size(), 5u);
  EXPECT_TRUE(Ctrl().HasKillEntityTween());
  // A new delayed destroy does not cut a fade short either; one without values is kept.
  TweenInfo destroy(obj.get(), TweenType::DelayedDestroy, TweenMethod::Linear,
                    {DurationType::total_time_ms, 500, false}, {}, {}, false, false);
  ASSERT_TRUE(Ctrl().PushTween(destroy));
  EXPECT_TRUE(Ctrl().HasTweenOfTypes({TweenType::DelayedDestroy}));
  EXPECT_FALSE(Ctrl().HasTweenOfTypes({TweenType::ZoomX, TweenType::RotateZ}));

  // A move to where the object stands is not queued, and a waiting command's parser does not wait for it.
  Transform().setQorPositionXYR({0, 0, 4});
  MainParser().setParserState(ParserState::TRY_WAIT_CMDFIN);
  TweenInfo stay = Tween(TweenType::MoveR, 4, 4);
  stay.isSyncCmd = true;
  const size_t before = Ctrl().GetTweens().size();
  // Success means the request was accepted, not that a tween was queued. The unchanged count and
  // parser state show that nothing was left for the script to wait for.
  EXPECT_TRUE(Ctrl().PushTween(stay));
  EXPECT_EQ(Ctrl().GetTweens().size(), before);
  EXPECT_EQ(MainParser().getParserState(), ParserState::TRY_WAIT_CMDFIN);
  EXPECT_FALSE(Ctrl().HasSyncTween());

  // Damaged records are refused.
  TweenInfo unequal = Tween(TweenType::ZoomX, 100, 200);
  // One start value against two end values: the lists must have equal length. Two empty lists, as
  // in the delayed destroy above, are accepted.
  unequal.destVals.push_back(5);
  EXPECT_FALSE(Ctrl().PushTween(unequal));
  TweenInfo nobody = Tween(TweenType::ZoomX, 100, 200);
  // A target given by name is refused even though box is this object's own name.
  nobody.target = tstring(L"box");
  EXPECT_FALSE(Ctrl().PushTween(nobody));
}

TEST_F(TweenCtrlChecks, ExclusionsRefuseOrDropTweens) {
  // Types set here are refused outright, with a console message. Exclusions asked for by a named
  // requester, further down, are temporary and treat running and new tweens differently.
  Ctrl().SetExcludedTweenTypes({TweenType::TileMoveX, TweenType::MoveZ});
  {
    corvane_test::ConsoleLog log;
    EXPECT_FALSE(Ctrl().PushTween(Tween(TweenType::MoveZ, 0, 100)));
    EXPECT_TRUE(log.Took("cannot apply tween type: 10 to this object"));
  }

  Ctrl().SetExcludedTweenTypes({});
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::MoveZ, 0, 100)));
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::MoveX, 0, 100)));
  // The requester's name is kept with the exclusion, and the same name is needed to lift it again.
  Ctrl().AddTweenTypeExclusion({TweenType::MoveZ, TweenType::SpeedZ}, L"qor::CPathfinderMgr");
  // The running z move ends at its next step (at its destination); the x move goes on.
  obj->Update();
  EXPECT_EQ(Types(), std::vector<TweenType>{TweenType::MoveX});
  // R 1 is z 100, the move's destination. An ordinary frame of 100 ms would have brought it only
  // to about a tenth of that.
  EXPECT_FLOAT_EQ(Transform().getQorR(), 1);

  // Not now: a plain z move is dropped quietly, a waiting one refused.
  EXPECT_TRUE(Ctrl().PushTween(Tween(TweenType::MoveZ, 100, 0)));
  // The plain push above returned true although nothing was queued, so a caller that needs the
  // tween has to look for it.
  EXPECT_FALSE(Ctrl().HasTweenOfTypes({TweenType::MoveZ}));
  TweenInfo waiting = Tween(TweenType::MoveZ, 100, 0);
  // A script would wait for this tween, so it is refused with false and a message instead of being
  // dropped quietly.
  waiting.isSyncCmd = true;
  {
    corvane_test::ConsoleLog log;
    EXPECT_FALSE(Ctrl().PushTween(waiting));
    EXPECT_TRUE(log.Took("cannot apply tween type: 10 to this object. requested excluded right now."));
  }
  // Another requester's removal leaves the exclusion; the requester's own lifts it.
  Ctrl().RemoveTweenTypeExclusion({TweenType::MoveZ}, L"someone else");
  EXPECT_TRUE(Ctrl().IsTypeExcludedByRequest(TweenType::MoveZ));
  // Lifts both types under the name that set them; after that the same push is queued as usual.
  Ctrl().RemoveTweenTypeExclusion({TweenType::MoveZ, TweenType::SpeedZ}, L"qor::CPathfinderMgr");
  EXPECT_FALSE(Ctrl().IsTypeExcludedByRequest(TweenType::MoveZ));
  EXPECT_TRUE(Ctrl().PushTween(Tween(TweenType::MoveZ, 100, 0)));
  EXPECT_TRUE(Ctrl().HasTweenOfTypes({TweenType::MoveZ}));
}

TEST_F(TweenCtrlChecks, FramePassAndFixedPassEachStepTheirOwnTweens) {
  // A linear move steps per frame; an eased endless speed steps in the fixed pass by the fixed step (20 ms).
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::MoveX, 0, 100)));
  // The easing together with the endless duration puts this tween in the fixed pass.
  TweenInfo speed(obj.get(), TweenType::SpeedY, TweenMethod::QuadIn, {DurationType::total_time_ms_endless, 0, false},
                  {0}, {50}, false, false);
  speed.extra_data = {0};
  ASSERT_TRUE(Ctrl().PushTween(speed));
  ASSERT_EQ(Ctrl().GetTweens().size(), 2u);
  ASSERT_TRUE(Ctrl().GetTweens()[1].IsFixedStepTween());

  obj->Update();
  // (1 + 100) ms of 1000 ms over 100 units gives 10.1. The y speed must not have moved yet,
  // because the frame pass leaves fixed-step tweens alone.
  EXPECT_NEAR(Transform().GetPosition().x, 10.1, 1e-4);  // 1 ms at the push, then 100
  EXPECT_EQ(Transform().GetPosition().y, 0);
  obj->Update_Fixed();
  EXPECT_NEAR(Transform().GetPosition().x, 10.1, 1e-4);
  // A speed of 50 units per second over a 20 ms step moves y by 1. The x move keeps its value
  // through this pass.
  EXPECT_NEAR(Transform().GetPosition().y, 50 * CTimeMgr::GetInstance().GetFixedUpdateLapseMs() / 1000, 1e-4);

  // Paused, nothing moves; a new tween sets the object playing again.
  CPlayable& playable = obj->ChangeAbstractStateInPlace().GetComponent<CPlayable>();
  // Both passes have to respect the pause, so both are run before the position is compared with
  // the held one.
  playable.SetPlayState(PlayState::paused);
  const CoreMath::Vector3 held = Transform().GetPosition();
  obj->Update();
  obj->Update_Fixed();
  EXPECT_EQ(Transform().GetPosition(), held);
  corvane_test::ConsoleLog log;
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::RotateZ, 0, 90)));
  EXPECT_TRUE(log.Took("push tween on a CPlayable::paused. re-running. name:'box'"));
  EXPECT_EQ(playable.GetPlayState(), PlayState::playing);

  // Finishing every tween ends them at their next step (at their end values); the endless speed runs on.
  Ctrl().FinishAllTweens();
  obj->Update();
  EXPECT_FLOAT_EQ(Transform().GetPosition().x, 100);
  EXPECT_FLOAT_EQ(Transform().GetRotation().z, 90);
  // FinishAllTweens does not end a tween without an end; ClearTweenStack below removes it.
  EXPECT_EQ(Types(), std::vector<TweenType>{TweenType::SpeedY});
  Ctrl().ClearTweenStack();
  EXPECT_FALSE(Ctrl().IsTweening());
}

TEST_F(TweenCtrlChecks, DestroyingTweensDestroyTheObject) {
  // 250 ms lies between two and three frames: after about 200 ms the object still runs, after
  // about 300 ms it is killed.
  TweenInfo destroy(obj.get(), TweenType::DelayedDestroy, TweenMethod::Linear,
                    {DurationType::total_time_ms, 250, false}, {}, {}, false, false);
  ASSERT_TRUE(Ctrl().PushTween(destroy));
  obj->Update();
  obj->Update();
  EXPECT_EQ(obj->GetRunState(), NRunState::running);
  obj->Update();
  EXPECT_EQ(obj->GetRunState(), NRunState::killed);

  // A fade-out of 0 ms destroys at the push.
  auto faded = NEmpty::Create(L"faded");
  TweenInfo fade = ColourTween(0, true);
  // The helper aims its tween at box, so the target has to be changed before the tween goes to
  // another object's controller.
  fade.target = faded.get();
  fade._duration_ms = 0;
  // There is no Update between the push and the checks: with no time to run, the tween applies its
  // end value and destroys the object inside PushTween.
  ASSERT_TRUE(Ctrl(*faded).PushTween(fade));
  EXPECT_EQ(faded->GetRunState(), NRunState::killed);
  EXPECT_EQ(faded->GetAbstractState().GetComponent<CColour>().GetLocalColour().a, 0);
}

TEST_F(TweenCtrlChecks, TimedCommandsRunOnePerFrameWhenDue) {
  MainParser()._vars.getCurValToModify()[L"hits"] = VNVar(0.0f, VNVarRange::TEMP_LOCAL);
  const auto hits = [] { return MainParser()._vars.getCurVal().at(L"hits").GetNumber(); };
  // One frame is the object's update followed by the core's event functions; the counter is read
  // only after both have run.
  const auto frame = [this] {
    obj->Update();
    CoreMgr::GetInstance().RunEventFunctions();
  };
  {
    corvane_test::ConsoleLog log;
    // The amounts added differ by powers of ten, so the sum tells which commands ran. A hundred in
    // the early results would betray this refused one.
    EXPECT_FALSE(Ctrl().PushTimedCommand({-1, L"var hits += 100"}));
    EXPECT_TRUE(log.Took("cannot add duration < 0 to tween stack."));
  }
  ASSERT_TRUE(Ctrl().PushTimedCommand({250, L"var hits += 1"}));
  ASSERT_TRUE(Ctrl().PushTimedCommand({0, L"var hits += 10"}));
  // Timed commands are not tweens. They do stop the controller from counting as having only
  // endless tweens, which it otherwise does with an empty list.
  EXPECT_FALSE(Ctrl().IsTweening());
  EXPECT_FALSE(Ctrl().HasOnlyEndlessTweens());
  frame();
  frame();
  EXPECT_EQ(hits(), 0);
  frame();  // 300 ms waited
  EXPECT_EQ(hits(), 1);
  frame();
  // The second command had a wait of 0 ms but stood behind the first. Commands leave in the order
  // they were pushed, one a frame: 1 in the third frame, 11 in the fourth.
  EXPECT_EQ(hits(), 11);
  EXPECT_TRUE(Ctrl().GetTimedCommands().empty());

  // While text is skipped, one due or not runs per frame.
  ASSERT_TRUE(Ctrl().PushTimedCommand({5000, L"var hits += 100"}));
  ASSERT_TRUE(Ctrl().PushTimedCommand({5000, L"var hits += 1000"}));
  // Skipping disregards the waits of 5000 ms but not the order or the limit of one a frame: 11 +
  // 100 = 111, then 111 + 1000 = 1111.
  CoreHelper::SetTextReadMethod(TextReadMethod::read_skip);
  frame();
  EXPECT_EQ(hits(), 111);
  frame();
  EXPECT_EQ(hits(), 1111);
  // Normal reading has to be back before the last part, which checks that a cleared command does
  // not run in an ordinary frame.
  CoreHelper::SetTextReadMethod(TextReadMethod::normal);

  ASSERT_TRUE(Ctrl().PushTimedCommand({0, L"var hits += 1"}));
  Ctrl().ClearTimedCommands();
  frame();
  EXPECT_EQ(hits(), 1111);
}

TEST_F(TweenCtrlChecks, WaitingParsersAreLetGo) {
  Parser& parser = MainParser();
  // This state stands for a command that wants to wait. Pushing a tween marked isSyncCmd turns it
  // into a real wait, WAIT_CMDFIN.
  parser.setParserState(ParserState::TRY_WAIT_CMDFIN);
  TweenInfo move = Tween(TweenType::MoveX, 0, 100, 200);
  move.isSyncCmd = true;
  {
    corvane_test::ConsoleLog log;
    ASSERT_TRUE(Ctrl().PushTween(move));
    EXPECT_TRUE(log.Took("sync tween on obj: 'box'"));
  }
  EXPECT_EQ(parser.getParserState(), ParserState::WAIT_CMDFIN);
  EXPECT_TRUE(Ctrl().HasSyncTween());
  EXPECT_TRUE(Ctrl().GetSyncTween().has_value());

  // A parent sees the waiting tween of its child.
  auto parent = NEmpty::Create(L"parent");
  ASSERT_TRUE(parent->ChangeAbstractStateInPlace().GetComponent<CNode>().AddChild(obj));
  // The plain query looks at the parent's own tweens; the recursive one also goes down to its
  // children.
  EXPECT_FALSE(Ctrl(*parent).HasSyncTween());
  EXPECT_TRUE(Ctrl(*parent).HasSyncTweenRecursive());

  // The tween's end lets the parser read on.
  obj->Update();
  EXPECT_EQ(parser.getParserState(), ParserState::WAIT_CMDFIN);
  obj->Update();
  // The tween lasts 200 ms: after the first frame it stands at 101 ms and the parser still waits,
  // after the second it has passed 200 ms and the parser is let go.
  EXPECT_EQ(parser.getParserState(), ParserState::PARSE_CONT);

  // So does the controller's release, in play mode only.
  parser.setParserState(ParserState::TRY_WAIT_CMDFIN);
  CTweenCtrl& ctrl = Ctrl();
  ASSERT_TRUE(ctrl.PushTween(move));
  CoreHelper::CoreVars().gameplaymode = false;
  // Outside play mode the release leaves the parser waiting. The second release, in play mode,
  // still finds the waiting tween and frees the parser.
  ctrl.Release();
  EXPECT_EQ(parser.getParserState(), ParserState::WAIT_CMDFIN);
  CoreHelper::CoreVars().gameplaymode = true;
  corvane_test::ConsoleLog log;
  ctrl.Release();
  EXPECT_TRUE(log.Took("[CTweenCtrl::Release] obj: box releasing paser sync wait state. script id: "));
  EXPECT_EQ(parser.getParserState(), ParserState::PARSE_CONT);
}

TEST_F(TweenCtrlChecks, EndlessTweens) {
  struct Case {
    const char* label;
    int play_type;
    int reps;
    DurationType duration_type;
    bool endless;
  };
  // Expected answers by play type, repetitions and duration type. Repetitions of -1 mean forever
  // for play types 1 and 2 but do not make a timed play-once tween endless, and play type 3 counts
  // as endless even with 2 repetitions.
  const Case cases[] = {
      {"play once", 0, -1, DurationType::total_time_ms, false},
      {"play once by speed", 0, -1, DurationType::unit_per_sec, true},
      {"endless time", 0, -1, DurationType::total_time_ms_endless, true},
      {"repeat forever", 1, -1, DurationType::total_time_ms, true},
      {"repeat 3", 1, 3, DurationType::total_time_ms, false},
      {"back and forth forever", 2, -1, DurationType::total_time_ms, true},
      {"play type 3", 3, 2, DurationType::total_time_ms, true},
  };
  // An empty list counts as holding only endless tweens, so a caller that wants to know whether
  // something runs has to ask IsTweening too.
  EXPECT_TRUE(Ctrl().HasOnlyEndlessTweens());
  for (const Case& c : cases) {
    Ctrl().ClearTweenStack();
    TweenInfo tween(obj.get(), TweenType::MoveX, TweenMethod::Linear, {c.duration_type, 1000, false}, {0}, {5000},
                    false, false);
    tween.tween_play_type = c.play_type;
    tween.SetReps(c.reps);
    ASSERT_TRUE(Ctrl().PushTween(tween)) << c.label;
    // Needed before the next check, because an empty list would give true there and let the
    // endless rows pass without a tween.
    ASSERT_TRUE(Ctrl().IsTweening()) << c.label;
    EXPECT_EQ(Ctrl().HasOnlyEndlessTweens(), c.endless) << c.label;
  }
}

TEST_F(TweenCtrlChecks, CopiesCarryTweensOutsideThePlayerAndActOnTheirOwnObject) {
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::MoveX, 0, 100)));
  ASSERT_TRUE(Ctrl().PushTimedCommand({100, L"var x = 1"}));
  Ctrl().SetExcludedTweenTypes({TweenType::TileMoveX});

  const std::unique_ptr<CComponent> full = Ctrl().Clone();
  EXPECT_EQ(static_cast<CTweenCtrl&>(*full).GetTweens().size(), 1u);
  EXPECT_EQ(static_cast<CTweenCtrl&>(*full).GetTimedCommands().size(), 1u);
  // In the player's run mode a clone starts without tweens and timed commands but keeps the
  // excluded types. The mode is put back right after the clone.
  CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
  const std::unique_ptr<CComponent> player = Ctrl().Clone();
  CoreHelper::CoreVars().run_mode = NConstants::kCheckRunMode;
  EXPECT_FALSE(static_cast<CTweenCtrl&>(*player).IsTweening());
  EXPECT_TRUE(static_cast<CTweenCtrl&>(*player).GetTimedCommands().empty());
  EXPECT_EQ(static_cast<CTweenCtrl&>(*player).GetExcludedTweenTypes(), CTweenCtrl::TweenTypes{TweenType::TileMoveX});

  // An object given a copy of this state moves itself, not the source.
  auto twin = NEmpty::Create(L"twin");
  sEmpty& twin_state = twin->ChangeState(NStateGetMethod::PUSH);
  twin_state.CopyFrom(obj->GetState());
  // The copied state has to be given its new owner before the update, so that the copied tween
  // acts on twin.
  twin_state.SetOwnerObj(twin.get());
  Ctrl(*twin).ClearTimedCommands();
  twin->Update();
  // The copy takes over the 1 ms already run and adds a frame of 100 ms, so twin is at 10.1. The
  // source was not updated and stays at 0.1.
  EXPECT_NEAR(Transform(*twin).GetPosition().x, 10.1, 1e-4);
  EXPECT_NEAR(Transform().GetPosition().x, 0.1, 1e-4);
}

TEST_F(TweenCtrlChecks, ListsAreCountedWhileTheyHoldTweens) {
  // The count is shared by all controllers, so the checks compare with its value at the start
  // instead of with fixed numbers.
  const long base = FixedStepWork::TweenListsHolding();
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::MoveX, 0, 100)));
  EXPECT_EQ(FixedStepWork::TweenListsHolding(), base + 1);
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::MoveY, 0, 100)));
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::MoveX, 0, 50))) << "replaces the first move";
  EXPECT_EQ(FixedStepWork::TweenListsHolding(), base + 1) << "one list, however many tweens";
  {
    // The inner scope destroys the clones at its end, which lets the next check see the count go
    // down again.
    const std::unique_ptr<CComponent> copy = Ctrl().Clone();
    EXPECT_EQ(FixedStepWork::TweenListsHolding(), base + 2) << "a copy carries the tweens";
    CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
    const std::unique_ptr<CComponent> fresh = Ctrl().Clone();
    CoreHelper::CoreVars().run_mode = NConstants::kCheckRunMode;
    EXPECT_EQ(FixedStepWork::TweenListsHolding(), base + 2) << "the player's copy starts without tweens";
  }
  EXPECT_EQ(FixedStepWork::TweenListsHolding(), base + 1) << "destroyed copies leave the count";
  {
    pugi::xml_document doc;
    pugi::xml_node components = doc.append_child("components");
    Ctrl().SaveToData(components);
    const std::unique_ptr<CTweenCtrl> loaded = CTweenCtrl::CreateFromData(components.child("CTweenCtrl"));
    ASSERT_TRUE(loaded);
    // The replaced x move is not among these: the list was saved with the y move and the newer x
    // move.
    EXPECT_EQ(loaded->GetTweens().size(), 2u);
    EXPECT_EQ(FixedStepWork::TweenListsHolding(), base + 2) << "a loaded list with tweens counts";
  }
  EXPECT_EQ(FixedStepWork::TweenListsHolding(), base + 1);

  // A list leaves the count when its last tween ends, is cleared, or its object goes.
  Ctrl().FinishAllTweens();
  obj->Update();
  EXPECT_FALSE(Ctrl().IsTweening());
  EXPECT_EQ(FixedStepWork::TweenListsHolding(), base);
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::RotateZ, 0, 90)));
  EXPECT_EQ(FixedStepWork::TweenListsHolding(), base + 1);
  Ctrl().ClearTweenStack();
  EXPECT_EQ(FixedStepWork::TweenListsHolding(), base);
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::RotateZ, 0, 90)));
  // The tween is still queued when the fixture gives up its pointer, so the object's destruction
  // itself has to take the list off the count.
  obj.reset();
  EXPECT_EQ(FixedStepWork::TweenListsHolding(), base);
}

// Apart from that count, lists holding a tween that steps in the fixed-step pass are counted: the fixed-step walk
// over the scene is left out while there are none.
TEST_F(TweenCtrlChecks, ListsAreCountedApartWhileTheyHoldAFixedStepTween) {
  const long base = FixedStepWork::FixedStepTweenListsHolding();
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::MoveX, 0, 100)));
  EXPECT_EQ(FixedStepWork::FixedStepTweenListsHolding(), base) << "a timed linear move steps per frame";
  TweenInfo speed(obj.get(), TweenType::SpeedY, TweenMethod::QuadIn, {DurationType::total_time_ms_endless, 0, false},
                  {0}, {50}, false, false);
  speed.extra_data = {0};
  ASSERT_TRUE(Ctrl().PushTween(speed));
  // This count rises by one for the list as a whole; the linear move in the same list adds nothing
  // to it.
  EXPECT_EQ(FixedStepWork::FixedStepTweenListsHolding(), base + 1);
  {
    const std::unique_ptr<CComponent> copy = Ctrl().Clone();
    EXPECT_EQ(FixedStepWork::FixedStepTweenListsHolding(), base + 2) << "a copy carries the tweens";
  }
  EXPECT_EQ(FixedStepWork::FixedStepTweenListsHolding(), base + 1) << "a destroyed copy leaves the count";
  {
    pugi::xml_document doc;
    pugi::xml_node components = doc.append_child("components");
    Ctrl().SaveToData(components);
    const std::unique_ptr<CTweenCtrl> loaded = CTweenCtrl::CreateFromData(components.child("CTweenCtrl"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(FixedStepWork::FixedStepTweenListsHolding(), base + 2) << "a loaded list with a fixed-step tween counts";
  }
  EXPECT_EQ(FixedStepWork::FixedStepTweenListsHolding(), base + 1);

  // The eased speed replaced by a linear one: the list leaves this count and keeps its tweens.
  TweenInfo linear_speed = speed;
  linear_speed.method = TweenMethod::Linear;
  // Has the same type as the queued speed and so replaces it. The list keeps two tweens, but
  // neither steps in the fixed pass any more.
  ASSERT_TRUE(Ctrl().PushTween(linear_speed));
  EXPECT_EQ(Ctrl().GetTweens().size(), 2u);
  EXPECT_EQ(FixedStepWork::FixedStepTweenListsHolding(), base);
  // The change works in the other direction too: the eased speed replaces the linear one and the
  // list is counted again.
  ASSERT_TRUE(Ctrl().PushTween(speed));
  EXPECT_EQ(FixedStepWork::FixedStepTweenListsHolding(), base + 1);
  obj.reset();
  EXPECT_EQ(FixedStepWork::FixedStepTweenListsHolding(), base) << "the object's going leaves the count";
}

TEST_F(TweenCtrlChecks, SaveAndLoadMidTween) {
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::MoveX, 0, 100)));
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::ZoomY, 100, 300)));
  Ctrl().SetExcludedTweenTypes({TweenType::TileMoveX, TweenType::TileMoveY});
  ASSERT_TRUE(Ctrl().PushTimedCommand({150, L"var x = 1"}));
  Ctrl().AddTweenTypeExclusion({TweenType::RotateZ}, L"someone");
  // Stops midway on purpose: after 401 of 1000 ms the x move is at 40.1 and the zoom at about 180.
  for (int i = 0; i < 4; ++i) obj->Update();

  pugi::xml_document doc;
  Ctrl().SaveToData(doc.append_child("components"));
  const std::unique_ptr<CTweenCtrl> loaded = CTweenCtrl::CreateFromData(doc.first_child().first_child());
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->GetTweens().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(loaded->GetTweens()[i], Ctrl().GetTweens()[i]) << i;
    // The target is not saved, and the comparison above passes without it. A loaded tween gets its
    // object from the state that takes in the controller.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(loaded->GetTweens()[i].target));
  }
  EXPECT_EQ(loaded->GetExcludedTweenTypes(), Ctrl().GetExcludedTweenTypes());
  EXPECT_EQ(loaded->GetTimedCommands(), Ctrl().GetTimedCommands());
  // Exclusions by request are not saved, unlike the excluded types compared above, so a requester
  // has to ask again after loading.
  EXPECT_FALSE(loaded->IsTypeExcludedByRequest(TweenType::RotateZ));

  // A fresh object at the saved place takes the loaded controller and ends where the original ends.
  auto restored = NEmpty::Create(L"box2");
  // The controller's node holds no transform, so position and scale have to be carried over before
  // the two objects can be compared frame by frame.
  Transform(*restored).SetPosition(Transform().GetPosition());
  Transform(*restored).SetScale(Transform().GetScale());
  restored->ChangeState(NStateGetMethod::PUSH)
      .EmplaceComponent(CTweenCtrl::CreateFromData(doc.first_child().first_child()));
  Ctrl(*restored).ClearTimedCommands();
  Ctrl().ClearTimedCommands();
  // Four more frames bring both to about 801 ms, still before the end, so the comparison covers
  // values in motion. The restored object then runs four frames alone, past 1000 ms, to its end
  // values.
  for (int i = 0; i < 4; ++i) {
    obj->Update();
    restored->Update();
    EXPECT_FLOAT_EQ(Transform(*restored).GetPosition().x, Transform().GetPosition().x) << i;
    EXPECT_FLOAT_EQ(Transform(*restored).GetScale().y, Transform().GetScale().y) << i;
  }
  for (int i = 0; i < 4; ++i) restored->Update();
  EXPECT_FLOAT_EQ(Transform(*restored).GetPosition().x, 100);
  EXPECT_FLOAT_EQ(Transform(*restored).GetScale().y, 300);
  EXPECT_FALSE(Ctrl(*restored).IsTweening());

  // Children of other names are passed over; a bad wait runs at the next frame; a type keeps its low 8 bits.
  pugi::xml_document wrong;
  ASSERT_TRUE(
      wrong.load_string("<CTweenCtrl><Other/><_tween_stack><val wait_ms='-5' command='x'/></_tween_stack>"
                        "<_excluded_tween_types_forced><val val='266'/></_excluded_tween_types_forced>"
                        "</CTweenCtrl>"));
  const std::unique_ptr<CTweenCtrl> odd = CTweenCtrl::CreateFromData(wrong.first_child());
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->IsTweening());
  ASSERT_EQ(odd->GetTimedCommands().size(), 1u);
  // The wait of -5 ms is raised to 0 on loading, whereas PushTimedCommand refuses a negative wait.
  EXPECT_EQ(odd->GetTimedCommands().front().wait_ms, 0);
  // The saved 266 keeps its low 8 bits: 266 - 256 = 10, the number of MoveZ.
  EXPECT_EQ(odd->GetExcludedTweenTypes(), CTweenCtrl::TweenTypes{TweenType::MoveZ});
  pugi::xml_document other;
  EXPECT_FALSE(CTweenCtrl::CreateFromData(other.append_child("CColour")));
}

// A saved tween whose record is damaged (a type no tween has, with a duration that never ends) ends at its first
// step, with one failed check, and the script that waited for it reads on.
TEST_F(TweenCtrlChecks, ADamagedSavedTweenEndsAtOnce) {
  for (const char* type : {"27", "99", "255"}) {
    SCOPED_TRACE(type);
    // The node names the main parser by its unique and custom ids, which lets the loaded tween
    // find the script that waits for it.
    const std::string xml =
        std::string("<CTweenCtrl><TweenInfo tweenType='") + type + "' method='1' isSyncCmd='true' source_script_id='" +
        std::to_string(MainParser().GetData().unique_id) + "' source_script_custom_id='" +
        NHelper::ws2s(MainParser().GetCustomId()) +
        "' duration.type='3' duration.time='1000' _duration_ms='1000'><initVals><val val='0'/></initVals>"
        "<destVals><val val='10'/></destVals><extra_data/></TweenInfo></CTweenCtrl>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    auto restored = NEmpty::Create(L"damaged");
    restored->ChangeState(NStateGetMethod::PUSH).EmplaceComponent(CTweenCtrl::CreateFromData(doc.first_child()));
    ASSERT_TRUE(Ctrl(*restored).IsTweening());
    // Set by hand, because this tween came from a saved node and no push has put the parser into
    // its wait.
    MainParser().setParserState(ParserState::WAIT_CMDFIN);
    // Empties the messages gathered so far, so the count below covers this object's updates alone.
    _app.TakeMessages();
    std::string reported;
    {
      corvane_test::ConsoleLog log;
      // Five frames, although the tween should end in the first: one that stayed and reported
      // again at each step would raise the count above 1.
      for (int frame = 0; frame < 5; ++frame) restored->Update();
      reported = log.Take();
    }
    // A failed check may be reported on the console or in the application's messages, so both
    // texts are joined before counting.
    for (const std::string& message : _app.TakeMessages()) reported += message;
    EXPECT_FALSE(Ctrl(*restored).IsTweening());
    EXPECT_EQ(MainParser().getParserState(), ParserState::PARSE_CONT);
    size_t checks = 0;
    // Counts occurrences by searching on from one character after the last hit until nothing is
    // found.
    for (size_t at = reported.find("FAILED CHECK"); at != std::string::npos; at = reported.find("FAILED CHECK", at + 1))
      ++checks;
    EXPECT_EQ(checks, 1u) << reported;
  }
}

TEST_F(TweenCtrlChecks, AScriptWaitingForAnObjectsTweensReadsOnWhenTheyEnd) {
  // The parser waits for objects by name, so box has to be registered with the object manager to
  // be found.
  ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(obj));
  Parser& parser = MainParser();
  // Sets the names and the state together. The list is emptied when a wait ends, so the second
  // part has to call this again.
  const auto wait_for_box = [&parser] {
    parser._wait_obj_names.getCurValToModify() = {L"box"};
    parser.setParserState(ParserState::WAIT_TWEEN_FINISH);
  };
  wait_for_box();
  ASSERT_TRUE(Ctrl().PushTween(Tween(TweenType::MoveX, 0, 100, 200)));
  // The wait is looked at again in Continue, so each step of the object is followed by a call to
  // it before the state is checked.
  parser.Continue();
  EXPECT_EQ(parser.getParserState(), ParserState::WAIT_TWEEN_FINISH);
  obj->Update();
  parser.Continue();
  EXPECT_EQ(parser.getParserState(), ParserState::WAIT_TWEEN_FINISH);
  obj->Update();
  EXPECT_FALSE(Ctrl().IsTweening());
  parser.Continue();
  EXPECT_NE(parser.getParserState(), ParserState::WAIT_TWEEN_FINISH);
  EXPECT_TRUE(parser._wait_obj_names.getCurVal().empty());

  // A tween without end does not hold the script; a timed command still due does.
  wait_for_box();
  TweenInfo spin = Tween(TweenType::RotateZ, 0, 360, 1000);
  // Play type 1 repeats the turn, so this tween has no end and would block the script forever if
  // it counted for the wait.
  spin.tween_play_type = 1;
  ASSERT_TRUE(Ctrl().PushTween(spin));
  ASSERT_TRUE(Ctrl().PushTimedCommand({5000, L"var x = 1"}));
  parser.Continue();
  EXPECT_EQ(parser.getParserState(), ParserState::WAIT_TWEEN_FINISH);
  // With the command gone only the endless turn is left, and the next Continue ends the wait while
  // the object is still turning.
  Ctrl().ClearTimedCommands();
  parser.Continue();
  EXPECT_NE(parser.getParserState(), ParserState::WAIT_TWEEN_FINISH);
}

}  // namespace
