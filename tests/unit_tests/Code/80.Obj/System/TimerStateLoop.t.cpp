// Timers (counting during play, firing, repeating with the duration evaluated again, pausing and stopping, save
// and load half way) and state loops (the loop script started at its state's bookmark, state changes jumping
// it, the loop's end), with their commands.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>

#include "00.Core/Core.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/System/StateLoop/NStateLoop.h"
#include "80.Obj/System/Timer/NTimer.h"
#include "81.Components/Playable/Playable.h"
#include "87.CmdHandlers/CmdHandlerSystem.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "Code/88.Managers/ObjMgr/ObjMgrTestSupport.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"

namespace objmgr_checks {
namespace {

using qor::VNVar;
using qor::VNVarRange;

// Fixture for tests that type command lines and then step the game by hand. RunLine feeds the
// parser, Frame moves the clock, and SetVar and Number reach the variables without going through a
// command.
class SystemObjectTest : public ObjMgrFixture {
 protected:
  static CommandResult RunLine(const tstring& line) {
    // The line runs under the main parser's id, so the result checked is that of the whole parsing
    // path and not of one handler called directly.
    return ParseHandler::ParseLine_Actual(ParseHandler::ParseInfo::CreateWithLine(line),
                                          qor::CParserMgr::GetInstance().MainParser().GetData().unique_id, false, 0,
                                          CommandResult::success);
  }
  static void SetVar(const tstring& name, float value) {
    qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[name] = VNVar(value, VNVarRange::TEMP_GLOBAL);
  }
  static double Number(const tstring& name) {
    // The result is dereferenced with no null check, so the variable must exist: call SetVar, or a
    // command that creates it, first.
    return qor::CVarParserMgr::GetInstance().getVariableValue(name, false)->number;
  }
  // One update frame of that many milliseconds, then the queued event functions.
  static void Frame(float ms) {
    // The test time manager takes the delta by hand, so a timer counts exactly this many
    // milliseconds whatever the real time. It must be set before Update, which reads it.
    static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms);
    Mgr().Update();
    // A timer that fires in Update only queues its command; the variable changes here. RemoveDead
    // comes last, so a timer killed in this frame can no longer be found by name after it.
    qor::CoreMgr::GetInstance().RunEventFunctions();
    Mgr().RemoveDead();
  }
  static std::shared_ptr<qor::NTimer> Timer(const tstring& name) {
    // Null means either that no object has the name or that the object is not a timer.
    return std::dynamic_pointer_cast<qor::NTimer>(qor::CObjHelper::getObjWithName(name));
  }
};

TEST_F(SystemObjectTest, AOneShotTimerFiresOnceWhenItsDurationIsReachedAndGoes) {
  Gameplay(true);
  SetVar(L"fired", 0);
  ASSERT_EQ(RunLine(L"timer t1 1000 temp_globalvar fired += 1"), CommandResult::success) << Logged();
  auto timer = Timer(L"t1");
  ASSERT_TRUE(timer);
  // Everything after the duration is kept unparsed as the command to run on firing.
  EXPECT_EQ(timer->GetState().exec_cmd, L"temp_globalvar fired += 1");
  Frame(400);
  Frame(400);
  EXPECT_EQ(Number(L"fired"), 0);
  // 400 + 400 = 800 is below 1000, so nothing fires yet; the third frame brings 1200.
  EXPECT_FLOAT_EQ(timer->GetState().passed_ms, 800);
  Frame(400);
  EXPECT_EQ(Number(L"fired"), 1) << "fires in the third frame" << Logged();
  // The test's own pointer keeps the timer alive after its removal, so its run state can still be
  // read while the lookup by name already gives null.
  EXPECT_EQ(timer->GetRunState(), qor::NRunState::killed);
  EXPECT_EQ(Timer(L"t1"), nullptr);
}

TEST_F(SystemObjectTest, ARepeatingTimerStartsOverWithItsDurationEvaluatedAgain) {
  Gameplay(true);
  SetVar(L"fired", 0);
  SetVar(L"period", 1000);
  ASSERT_EQ(RunLine(L"timer t2 period repeat temp_globalvar fired += 1"), CommandResult::success) << Logged();
  // The count reaches 1200 in frame 3, fires and starts again from zero, so the extra 200 is not
  // carried over; frames 4 to 6 repeat this.
  for (int frame = 1; frame <= 6; ++frame) Frame(400);
  EXPECT_EQ(Number(L"fired"), 2) << "frames 3 and 6";
  // The changed variable sets the next period, not the running one.
  SetVar(L"period", 400);
  // Frames 7 to 9 still count 400, 800, 1200 against the old 1000, so the third firing comes in
  // frame 9. Only then is 400 taken up, and the single frame after it fires with a count exactly
  // equal to the duration.
  for (int frame = 7; frame <= 9; ++frame) Frame(400);
  EXPECT_EQ(Number(L"fired"), 3);
  Frame(400);
  EXPECT_EQ(Number(L"fired"), 4);

  // A duration that stops evaluating: logged at the firing, then every playing frame fires.
  qor::CoreHelper::SysVars().user_vars.getCurValToModify().el.erase(L"period");
  Logged();
  // The running period is still 400, so this frame fires normally; the failure comes from
  // evaluating the erased variable for the next period, which leaves a duration of 0.
  Frame(400);
  EXPECT_NE(Logged().find("period does not evaluate to duration for timer: t2"), std::string::npos);
  EXPECT_FLOAT_EQ(Timer(L"t2")->GetState().duration_ms, 0);
}

TEST_F(SystemObjectTest, PausingKeepsTheCountStoppingResetsItAndEditingNeverCounts) {
  Gameplay(true);
  ASSERT_EQ(RunLine(L"timer t3 1000 var x = 1"), CommandResult::success);
  auto timer = Timer(L"t3");
  Frame(300);
  // One reference serves all the state changes below, so it relies on the timer keeping the same
  // state object between frames.
  qor::CPlayable& playable = timer->ChangeStateInPlace().GetComponent<qor::CPlayable>();
  playable.SetPlayState(qor::PlayState::paused);
  Frame(300);
  EXPECT_FLOAT_EQ(timer->GetState().passed_ms, 300);
  playable.SetPlayState(qor::PlayState::stopped);
  Frame(300);
  EXPECT_FLOAT_EQ(timer->GetState().passed_ms, 0);
  playable.SetPlayState(qor::PlayState::playing);
  // The timer itself is set to playing again, so only the game being in editing mode can hold the
  // count at zero here.
  Gameplay(false);
  Frame(300);
  EXPECT_FLOAT_EQ(timer->GetState().passed_ms, 0);
}

TEST_F(SystemObjectTest, TimerCommandForms) {
  Gameplay(true);
  ASSERT_TRUE(Add(L"hero", qor::NType::cg));
  struct Case {
    const wchar_t* line;
    CommandResult result;
  };
  // Order matters: the two t4 lines must run in this sequence, because the checks after the loop
  // expect the values of the second. The last line fails because hero already names an object of
  // another type.
  const Case cases[] = {
      {L"timer t4 500 repeat jump end", CommandResult::success},
      {L"timer t4 250 jump end", CommandResult::success},
      {L"timer t5 notanumber jump end", CommandResult::failure_invalid_tokens},
      {L"timer hero 500 jump end", CommandResult::failure_error_handled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    EXPECT_EQ(RunLine(c.line), c.result);
  }
  auto timer = Timer(L"t4");
  ASSERT_TRUE(timer);
  EXPECT_FALSE(timer->GetState().repeat) << "the second t4 replaced the first";
  EXPECT_FLOAT_EQ(timer->GetState().duration_ms, 250);
  EXPECT_EQ(timer->GetState().exec_cmd, L"jump end");
}

TEST_F(SystemObjectTest, ATimerSavedHalfWayLoadsWithItsCount) {
  Gameplay(true);
  SetVar(L"period", 1000);
  ASSERT_EQ(RunLine(L"timer t6 period var x = 1"), CommandResult::success);
  Frame(600);
  pugi::xml_document doc;
  pugi::xml_node obj = doc.append_child("obj");
  Timer(L"t6")->SaveToData(obj);
  const pugi::xml_node properties = obj.child("properties");
  // Pins the attribute order of the save element as well as its content.
  EXPECT_STREQ(properties.first_attribute().name(), "repeat");
  EXPECT_STREQ(properties.attribute("duration_ms_eval_expression").value(), "period");

  // Loaded while the expression now gives something else, or nothing at all: the saved values hold.
  SetVar(L"period", 5000);
  auto loaded = qor::NTimer::CreateFromData(obj);
  ASSERT_TRUE(loaded);
  // Evaluating the expression again at load would give 5000. The evaluated number is saved beside
  // the expression text, and it is the number that counts for the period under way.
  EXPECT_FLOAT_EQ(loaded->GetState().duration_ms, 1000);
  EXPECT_FLOAT_EQ(loaded->GetState().passed_ms, 600);
  qor::CoreHelper::SysVars().user_vars.getCurValToModify().el.erase(L"period");
  auto without_variable = qor::NTimer::CreateFromData(obj);
  ASSERT_TRUE(without_variable);
  EXPECT_FLOAT_EQ(without_variable->GetState().passed_ms, 600);
  // A default-constructed node is pugixml's null node, which must give no timer and not an empty
  // one.
  EXPECT_EQ(qor::NTimer::CreateFromData(pugi::xml_node()), nullptr);
}

// Bookmark names are the prefix plus the state: "st_" and "idle" give st_idle. Each section ends
// in a wait, which holds the script there, so its read line tells which section it is in.
constexpr const wchar_t* kLoopScript =
    L"bookmark st_idle\n"
    L"var where = 1\n"
    L"wait\n"
    L"bookmark st_run\n"
    L"var where = 2\n"
    L"wait\n";

TEST_F(SystemObjectTest, AStateLoopRunsItsStateAndJumpsOnAChange) {
  Gameplay(true);
  auto& streams = static_cast<qortests::CStreamLoadMgr&>(CStreamLoadMgr::GetInstance());
  ASSERT_TRUE(streams.AddVirtualFile(L"/test_data/loop.txt", kLoopScript));
  ASSERT_TRUE(Add(L"hero", qor::NType::empty));
  SetVar(L"where", 0);
  EXPECT_NE(RunLine(L"stateLoop hero /test_data/loop.txt st_"), CommandResult::success) << "no first state";
  ASSERT_EQ(RunLine(L"stateLoop hero /test_data/loop.txt st_ idle"), CommandResult::success) << Logged();
  // The loop object is named after its owner plus "_loop", so a second loop for hero meets
  // hero_loop. It is refused, whereas a second timer of the same name replaces the first.
  EXPECT_EQ(RunLine(L"stateLoop hero /test_data/loop.txt st_ idle"), CommandResult::failure_error_handled);
  EXPECT_NE(Logged().find("cannot overwrite existing state_loop: 'hero_loop'"), std::string::npos);
  EXPECT_EQ(RunLine(L"stateLoop nobody /test_data/loop.txt st_ idle"), CommandResult::failure_error_handled);

  auto loop = std::dynamic_pointer_cast<qor::NStateLoop>(qor::CObjHelper::getObjWithName(L"hero_loop"));
  ASSERT_TRUE(loop);
  EXPECT_EQ(qor::CVarParserMgr::GetInstance().GetStringFromToken(L"{{qoState(\"hero\")}}"), L"idle");

  // The loop step asks for the loop script; it starts at the state's bookmark under the owner's name.
  loop->Update_Fixed();
  // The script is only requested by the fixed step; no parser with the owner's name can be
  // expected until the queued functions have run.
  qor::CoreMgr::GetInstance().RunEventFunctions();
  std::shared_ptr<qor::Parser> parser = qor::CParserMgr::GetInstance().FindParserByScriptId(L"hero");
  ASSERT_TRUE(parser) << Logged();

  const int32_t idle_line = parser->GetData().readlineno;
  // No update or event run lies between this command and the line check, so the jump happens
  // within the command itself.
  EXPECT_EQ(RunLine(L"state hero run"), CommandResult::success);
  EXPECT_EQ(loop->GetState().state, L"run");
  const int32_t run_line = parser->GetData().readlineno;
  EXPECT_GT(run_line, idle_line) << "the running loop script jumped to st_run";
  EXPECT_EQ(RunLine(L"state hero nowhere"), CommandResult::success) << "a missing bookmark still succeeds";
  // The state text is stored even though no bookmark matches, so state and script position can
  // differ from here on.
  EXPECT_EQ(loop->GetState().state, L"nowhere");
  EXPECT_EQ(parser->GetData().readlineno, run_line) << "and the script stays where it was";
  EXPECT_EQ(RunLine(L"state nobody run"), CommandResult::failure_error_handled);

  // The save element, and a loop read back from it.
  pugi::xml_document doc;
  pugi::xml_node obj = doc.append_child("obj");
  loop->SaveToData(obj);
  auto loaded = qor::NStateLoop::CreateFromData(obj);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetState().parent_name, L"hero");
  EXPECT_EQ(loaded->GetState().loop_cmd_filepath, L"/test_data/loop.txt");
  EXPECT_EQ(loaded->GetState().loop_cmd_bookmark_prefix, L"st_");
  EXPECT_EQ(loaded->GetState().state, L"nowhere");
  // Drops the loaded copy first, so that the ending below concerns the original loop alone.
  loaded.reset();

  // Ending the loop object ends its script.
  loop.reset();
  auto hero = qor::CObjHelper::getObjWithName(L"hero");
  // The loop hangs on its owner as a child. The test's own pointer was released above, since
  // holding it would keep the loop alive past this removal.
  hero->ChangeAbstractState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>().RemoveAllChildren();
  EXPECT_EQ(parser->getParserState(), qor::ParserState::PARSE_SCRIPT_FIN);
}

}  // namespace
}  // namespace objmgr_checks

namespace objmgr_checks {
namespace {

// preLoad: a path from the project top, loaded into the pool its folder names; other folders load nothing.
TEST_F(SystemObjectTest, PreLoadFillsThePoolOfItsFolder) {
  auto& streams = static_cast<qortests::CStreamLoadMgr&>(CStreamLoadMgr::GetInstance());
  const std::shared_ptr<NStream> png = streams.get_stream(L"/test_data/texture_5_r.png");
  ASSERT_TRUE(png);
  // Real PNG bytes are served under /Images, so the successful cases have a picture that can be
  // decoded.
  streams.AddVirtualBinaryFile(L"/Images/preloaded.png", png->getData());
  struct Case {
    const wchar_t* line;
    CommandResult result;
  };
  // The path must begin with a slash. A folder without a pool succeeds without looking for the
  // file, while a missing file in a pool's folder is an error; "forever" is an optional last word.
  const Case cases[] = {
      {L"preLoad Images/preloaded.png", CommandResult::failure_invalid_tokens},
      {L"preLoad /Scripts/anything.txt", CommandResult::success},
      {L"preLoad /Images/missing.png", CommandResult::failure_error_handled},
      {L"preLoad /Images/preloaded.png", CommandResult::success},
      {L"preLoad /Images/preloaded.png forever", CommandResult::success},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    EXPECT_EQ(RunLine(c.line), c.result);
  }
  // The stream manager is a shared instance, so its virtual files would outlast this test's body.
  streams.ClearVirtualFiles();
}

}  // namespace
}  // namespace objmgr_checks
