// Checks of scripts running side by side: with a parallel script or a state loop on top of the stack, the command
// lines that a script hands on (a loop's body, a timer's, a key's, a checker's, Lua's) run for the script that gave
// them, and a click, continueRead and the end of a text's display reach the script that waits for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/ObjMgr/ObjMgrTestSupport.h"
#include "Code/88.Managers/ParserMgr/ScriptChecks.h"
#include "Utilities/88.ManagersOverride/ColliderMgr/ColliderMgr.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"

namespace objmgr_checks {
namespace {

using qor::CParserMgr;
using qor::Parser;
using qor::ParserState;
using qor::ScriptType;

// A side script that waits long enough to stay on top of the stack for the whole check.
constexpr const wchar_t* kLoopPath = L"/test_data/side_loop.txt";
constexpr const wchar_t* kLoopScript = L"wait 100000\n";
// A state loop's script, with its one state.
constexpr const wchar_t* kStatePath = L"/test_data/side_state.txt";
constexpr const wchar_t* kStateScript = L"bookmark st_idle\nwait 100000\n";

class ScriptsSideBySideTest : public corvane_test::ScriptChecks<ObjMgrFixture> {
 protected:
  void SetUp() override {
    ObjMgrFixture::SetUp();
    if (HasFatalFailure()) return;
    SetUpScripts({{kLoopPath, kLoopScript}, {kStatePath, kStateScript}});
  }
  // One frame of that many milliseconds as the core runs it: objects, the scripts' step, the fixed step, then the
  // queued event functions.
  static void Frame(float ms = 16) {
    static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms);
    Mgr().Update();
    Parsers().Continue();
    Mgr().Update_Fixed();
    qor::CoreMgr::GetInstance().RunEventFunctions();
    Mgr().RemoveDead();
  }
  // The main script's local variable as a number; -1 when it is missing or not a number.
  double MainLocal(const tstring& name) const {
    const qor::VNVarTable& locals = main->_vars.getCurVal(true);
    const auto it = locals.find(name);
    return it == locals.end() || !it->second.value->IsNumber() ? -1 : it->second.GetNumber();
  }
  // The side script on top of the stack, when the check started one.
  static std::shared_ptr<Parser> Top() {
    return Parsers().getParserCount() > 1
               ? Parsers().GetParserAtIndex_Optional(static_cast<int>(Parsers().getParserCount()) - 1)
               : nullptr;
  }
};

// The ways a script keeps a side script on top of the stack, and none.
struct SideScript {
  const char* name;
  const wchar_t* start;  // the main script's first lines
};
const SideScript kSideScripts[] = {
    {"alone", L"// no side script\n"},
    {"parallel script", L"parallel_script /test_data/side_loop.txt\n"},
    {"state loop", L"empty hero 0 0 0\nstateLoop hero /test_data/side_state.txt st_ idle\n"},
};

// Lines handed on run for the script that gave them, with its local variables: a loop's body (the forRun example of
// the docs), a timer's line, a key's line, Lua's qoCmd, and a checker's expression and line.
TEST_F(ScriptsSideBySideTest, HandedOnLinesRunForTheScriptThatGaveThem) {
  for (const SideScript& side : kSideScripts) {
    SCOPED_TRACE(side.name);
    StartMain(tstring(side.start) +
              L"var total = 0\n"
              L"var cnt = 0\n"
              L"var presses = 0\n"
              L"var c2 = 0\n"
              L"var checks = 0\n"
              L"forRun 1 3 var total += {}\n"
              L"timer tm 50 var cnt += 1\n"
              L"keyDown a var presses += 1\n"
              L"lua qoCmd(\"var c2 += 5\")\n"
              L"varChecker vc total var checks += 1\n"
              L"wait\n");
    for (int frame = 0; frame < 6; ++frame) Frame();
    if (std::string(side.name) != "alone") {
      ASSERT_TRUE(Top()) << "the side script is on top" << Logged();
      EXPECT_NE(Top()->getParserState(), ParserState::PARSE_SCRIPT_FIN);
    }
    qor::CInputMgr::GetInstance().ExecuteKeyTrigger(L"a", qor::KeyState::down);
    Frame();
    const std::string logged = Logged();
    EXPECT_EQ(MainLocal(L"total"), 6) << logged;
    EXPECT_EQ(MainLocal(L"cnt"), 1);
    EXPECT_EQ(MainLocal(L"presses"), 1);
    EXPECT_EQ(MainLocal(L"c2"), 5);
    // Once at creation and once for the loop's change of the total (a checker runs when its value's text changes).
    EXPECT_GE(MainLocal(L"checks"), 1);
    EXPECT_LE(MainLocal(L"checks"), 4);
    EXPECT_EQ(logged.find("DOES NOT EXIST"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("invalid operation"), std::string::npos) << logged;
    qor::CoreHelper::SysVars().keyTriggers.getCurValToModify().clear();
    qor::CObjMgr::GetInstance().RemoveDead();
  }
}

// A handed-on line reads as the same line read by the script: a call's argument list is no group of its own, and
// the line's groups are worked out when it runs (a loop's in each pass, with its number), not when it is handed on.
TEST_F(ScriptsSideBySideTest, HandedOnLinesReadAsTheScriptReadsThem) {
  for (const SideScript& side : kSideScripts) {
    SCOPED_TRACE(side.name);
    StartMain(tstring(side.start) +
              L"var l = qoCreateVarList(0)\n"
              L"var x = 1\n"
              L"var z = 0\n"
              L"var w = 0\n"
              L"forRun 1 3 \"var t = qoListPushBack(l, {})\"\n"
              L"forRun 4 5 var t = qoListPushBack(l, {})\n"
              L"forRun 1 3 if ({} == 2) var z = (x + {})\n"
              L"forRun 1 3 \"if ({} == 3) var w = {}\"\n"
              L"timer tm 50 var t = qoListPushBack(l, (x * 10))\n"
              L"keyDown a var t = qoListPushBack(l, 7)\n"
              L"varChecker vc x var t = qoListPushBack(l, 8)\n"
              L"lua qoCmd(\"var t = qoListPushBack(l, 9)\")\n"
              L"var x = 2\n"
              L"wait\n");
    for (int frame = 0; frame < 12; ++frame) Frame();
    qor::CInputMgr::GetInstance().ExecuteKeyTrigger(L"a", qor::KeyState::down);
    Frame();
    const std::string logged = Logged();
    EXPECT_EQ(logged.find("DOES NOT EXIST"), std::string::npos) << logged;
    EXPECT_EQ(MainLocal(L"z"), 3) << "the branch of pass 2, with x as it was then";
    EXPECT_EQ(MainLocal(L"w"), 3);
    const qor::VNVarTable& locals = main->_vars.getCurVal(true);
    ASSERT_TRUE(locals.contains(L"l"));
    std::vector<double> values;
    if (const auto* list = dynamic_cast<const Calc::ListToken*>(locals.at(L"l").value.get()))
      for (const std::shared_ptr<Calc::Token>& value : list->_content) values.push_back(value->number);
    // The checker's (one run or two, as its first look falls), the loops' 1 to 5, the timer's with x as it is when
    // it fires, the key's and Lua's.
    EXPECT_GE(std::erase(values, 8.0), 1u) << logged;
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<double>{1, 2, 3, 4, 5, 7, 9, 20})) << logged;
    qor::CoreHelper::SysVars().keyTriggers.getCurValToModify().clear();
    qor::CObjMgr::GetInstance().RemoveDead();
  }
}

// A line kept by a script that has ended runs for the main script: a key bound in a called script that returned.
TEST_F(ScriptsSideBySideTest, LinesOfAnEndedScriptRunForTheMainScript) {
  ASSERT_TRUE(Streams().AddVirtualFile(L"/test_data/setup.txt", L"keyDown a var presses += 1\n"));
  StartMain(L"var presses = 0\nscript /test_data/setup.txt\nparallel_script /test_data/side_loop.txt\nwait\n");
  for (int frame = 0; frame < 3; ++frame) Frame();
  ASSERT_TRUE(Top()) << Logged();
  EXPECT_EQ(Top()->GetCustomId(), kLoopPath) << "the side script took over the called script's unique id";
  qor::CInputMgr::GetInstance().ExecuteKeyTrigger(L"a", qor::KeyState::down);
  Frame();
  EXPECT_EQ(MainLocal(L"presses"), 1) << Logged();
  EXPECT_TRUE(Top()->_vars.getCurVal(true).empty()) << "nothing was written into the side script";
}

// Collision checks made by the main script issue the same commands over the frames, in the same order, whether a
// parallel script or a state loop waits on top of it or not (the check program records the commands).
TEST_F(ScriptsSideBySideTest, CollisionCommandsComeAlikeWithASideScriptOnTop) {
  qortests::CColliderMgr& colliders = static_cast<qortests::CColliderMgr&>(qor::CColliderMgr::GetInstance());
  std::vector<tstring> alone;
  for (const SideScript& side : kSideScripts) {
    SCOPED_TRACE(side.name);
    colliders.ClearCollisionChecks();
    colliders._collision_cmds.clear();
    StartMain(tstring(side.start) +
              L"colliderRect wa ga 0 0 10 10\n"
              L"colliderRect wb gb 5 5 10 10\n"
              L"colliderRect wc gb 300 300 10 10\n"
              L"onCollisionStart ga gb \"hit {} {}\"\n"
              L"onCollisionCont gb ga \"stay {} {}\"\n"
              L"onCollisionExit ga gb \"part {} {}\"\n"
              L"wait\n");
    // The colliders made in frame 0 are candidates from frame 1 on; wa moves from wb to wc before frame 3.
    for (int frame = 0; frame < 5; ++frame) {
      if (frame == 3) {
        const std::shared_ptr<qor::NObj> wa = qor::CObjHelper::getObjWithName(L"wa");
        ASSERT_TRUE(wa) << Logged();
        wa->ChangeAbstractState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTransform>().SetPositionXY({300, 300});
      }
      // The core's frame with the collider passes: the first, the update after the objects', the fixed one after
      // the fixed step.
      colliders.Update_First();
      static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(16);
      Mgr().Update();
      colliders.Update();
      Parsers().Continue();
      Mgr().Update_Fixed();
      colliders.Update_Fixed();
      qor::CoreMgr::GetInstance().RunEventFunctions();
      Mgr().RemoveDead();
    }
    if (std::string(side.name) != "alone") {
      ASSERT_TRUE(Top()) << "the side script is on top" << Logged();
    }
    const std::vector<tstring> cmds = std::exchange(colliders._collision_cmds, {});
    if (alone.empty()) {
      alone = cmds;
      EXPECT_EQ(alone, (std::vector<tstring>{L"hit \"wa\" \"wb\"", L"stay \"wb\" \"wa\"", L"part \"wa\" \"wb\"",
                                             L"hit \"wa\" \"wc\"", L"stay \"wc\" \"wa\""}))
          << Logged();
    } else {
      EXPECT_EQ(cmds, alone);
    }
    for (const wchar_t* name : {L"wa", L"wb", L"wc"})
      if (const std::shared_ptr<qor::NObj> obj = qor::CObjHelper::getObjWithName(name)) obj->Destroy();
    qor::CObjMgr::GetInstance().RemoveDead();
  }
}

// A click (continueRead from the key), continueRead from the side script itself, and the end of a text's display
// reach the main script that waits, while a side script waits on top of it.
TEST_F(ScriptsSideBySideTest, TheWaitingScriptReadsOnWhateverWaitsOnTopOfIt) {
  for (const SideScript& side : kSideScripts) {
    SCOPED_TRACE(side.name);
    StartMain(tstring(side.start) + L"keyDown a continueRead\nvar step = 1\nwait\nvar step = 2\nwait\nvar step = 3\n");
    for (int frame = 0; frame < 3; ++frame) Frame();
    ASSERT_EQ(MainLocal(L"step"), 1) << Logged();
    ASSERT_EQ(main->getParserState(), ParserState::PARSE_FIN);

    // The click's key line.
    qor::CInputMgr::GetInstance().ExecuteKeyTrigger(L"a", qor::KeyState::down);
    Frame();
    EXPECT_EQ(MainLocal(L"step"), 2) << Logged();

    // continueRead run by the side script (here, a line run for it).
    const int32_t side_id = Top() ? Top()->GetData().unique_id : main->GetData().unique_id;
    ParseHandler::ParseCmdLineForParser(side_id, ParseHandler::ParseInfo::CreateWithLine(L"continueRead"));
    Frame();
    EXPECT_EQ(MainLocal(L"step"), 3) << Logged();
    qor::CoreHelper::SysVars().keyTriggers.getCurValToModify().clear();
  }
}

// The end of the dialogue box's display releases the script that waits for it, whichever parser is current.
TEST_F(ScriptsSideBySideTest, TheEndOfATextsDisplayReleasesTheScriptThatWaitsForIt) {
  for (const SideScript& side : kSideScripts) {
    SCOPED_TRACE(side.name);
    StartMain(tstring(side.start) + L"var step = 1\nwait textDisplayFin\nvar step = 2\n");
    for (int frame = 0; frame < 3; ++frame) Frame();
    auto box = std::make_shared<qor::NTextbox>(qor::NType::textbox, L"box", 0, 0);
    qor::CoreHelper::SysVars().curUseTextboxName.PushNewVal(L"box");
    // The box reveals a text the check does not show: the script waits as `wait textDisplayFin` leaves it.
    main->setParserState(ParserState::WAIT_TEXTDISPLAYFIN);
    box->FinishTextDisplay();
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    Frame();
    EXPECT_EQ(MainLocal(L"step"), 2) << Logged();
  }
}

// In the player, a frame after a slow one gives the scripts' reading as long as that frame's own work took, at most
// the cap: a long forRun gets more passes in it than in a quick frame, never more than the cap allows, and still
// runs in order over the frames with its result, with a parallel script or a state loop running beside it.
TEST_F(ScriptsSideBySideTest, AForRunReadsLongerAfterASlowFrameUpToTheCap) {
  constexpr int64_t kLookNs = 100'000;  // every look at the clock finds it a tenth of a millisecond on
  const int32_t run_mode = qor::CoreHelper::CoreVars().run_mode;
  for (const SideScript& side : kSideScripts) {
    SCOPED_TRACE(side.name);
    qor::CoreHelper::CoreVars().run_mode = NConstants::kPlayerRunMode;
    int64_t now = 1'000'000'000;
    qor::CTimeMgr& time =
        qor::CTimeMgr::SetInstance(std::make_unique<qortests::CTimeMgr>([&now] { return now += kLookNs; }));
    // The previous frame's own work (drawing) took `own_ms`, then this frame runs; the passes it ran.
    const auto frame_after = [&](int64_t own_ms) {
      now += own_ms * 1'000'000;
      time.EndFrameWork();
      time.AddUpdateFrame();
      const double before = std::max(0.0, MainLocal(L"n"));
      Frame();
      return MainLocal(L"n") - before;
    };
    StartMain(tstring(side.start) + L"var n = 0\nforRun 1 20000 var n += 1\nvar after = n\nwait\n");
    time.AddUpdateFrame();
    frame_after(1);
    const double quick = frame_after(1);
    const double slow = frame_after(300);
    EXPECT_GT(quick, 0) << Logged();
    EXPECT_LE(quick, qor::CTimeMgr::update_budget_ms * 1'000'000 / kLookNs + 1);
    EXPECT_GT(slow, 3 * quick) << "the slow frame's own work gave the passes a longer budget";
    EXPECT_LE(slow, qor::CTimeMgr::script_reading_budget_max_ms * 1'000'000 / kLookNs + 1) << "never past the cap";

    int frames = 0;
    for (; frames < 1000 && MainLocal(L"after") < 0; ++frames) frame_after(frames % 2 == 0 ? 300 : 1);
    EXPECT_EQ(MainLocal(L"after"), 20000) << Logged();
    EXPECT_GT(frames, 10) << "the passes still gave up their frames";
    if (std::string(side.name) != "alone") {
      ASSERT_TRUE(Top()) << "the side script is on top" << Logged();
      EXPECT_NE(Top()->getParserState(), ParserState::PARSE_SCRIPT_FIN);
    }
    qor::CObjMgr::GetInstance().RemoveDead();
    qor::CTimeMgr::SetInstance(std::make_unique<qortests::CTimeMgr>());
    qor::CoreHelper::CoreVars().run_mode = run_mode;
  }
}

// A flood of distinct queued lines past the script-values total (Lua queueing one line per pass) is refused with one
// line; the lines queued before it run for the script that gave them, and the scripts, a timer and a key go on.
TEST_F(ScriptsSideBySideTest, AFloodOfQueuedLinesPastTheTotalIsRefusedAndTheScriptsGoOn) {
  constexpr auto kTotal = qor::DecodeBudget::Kind::script_values;
  struct RestoreBudget {
    uint64_t bytes = qor::DecodeBudget::Bytes(kTotal);
    ~RestoreBudget() { qor::DecodeBudget::SetBytes(kTotal, bytes); }
  } const restore;
  // What the check counts must not hang on the machine's speed: the timer runs on a clock that moves 10 ms a frame,
  // and the Lua loop that queues the flood has a minute (a loaded machine would stop it before it queued enough).
  int64_t now = 1'000'000'000;
  qor::CTimeMgr::SetInstance(std::make_unique<qortests::CTimeMgr>([&now] { return now; }));
  qor::CExternScriptMgr& lua = qor::CExternScriptMgr::GetInstance();
  lua.SetLimits(qor::CExternScriptMgr::kDefaultInstructionLimit, qor::CExternScriptMgr::kDefaultMemoryLimit,
                std::chrono::seconds(60));
  lua.Init();
  const auto frame = [&now, this] {
    now += 10'000'000;
    Frame();
  };
  for (const SideScript& side : kSideScripts) {
    SCOPED_TRACE(side.name);
    StartMain(tstring(side.start) +
              L"var cnt = 0\n"
              L"var presses = 0\n"
              L"var q = 0\n"
              L"timer tm 50 var cnt += 1\n"
              L"keyDown a var presses += 1\n"
              L"lua for i = 1, 20000 do qoCmd(\"var q = \" .. i) end\n"
              L"wait\n");
    qor::DecodeBudget::SetBytes(kTotal, qor::DecodeBudget::InUse(kTotal) + (uint64_t{2} << 20));
    for (int i = 0; i < 6; ++i) frame();
    qor::CInputMgr::GetInstance().ExecuteKeyTrigger(L"a", qor::KeyState::down);
    frame();
    const std::string logged = Logged();
    size_t refusals = 0;
    for (size_t at = logged.find("the queued command line"); at != std::string::npos;
         at = logged.find("the queued command line", at + 1))
      ++refusals;
    EXPECT_EQ(refusals, 1u) << logged;
    EXPECT_GT(MainLocal(L"q"), 0) << logged;
    EXPECT_LT(MainLocal(L"q"), 20000);
    EXPECT_EQ(MainLocal(L"cnt"), 1) << logged;
    EXPECT_EQ(MainLocal(L"presses"), 1);
    if (std::string(side.name) != "alone") {
      ASSERT_TRUE(Top()) << "the side script is on top" << logged;
      EXPECT_NE(Top()->getParserState(), ParserState::PARSE_SCRIPT_FIN);
    }
    qor::CoreHelper::SysVars().keyTriggers.getCurValToModify().clear();
    qor::CObjMgr::GetInstance().RemoveDead();
    qor::DecodeBudget::SetBytes(kTotal, restore.bytes);
  }
  lua.SetLimits(qor::CExternScriptMgr::kDefaultInstructionLimit, qor::CExternScriptMgr::kDefaultMemoryLimit);
  lua.Init();
  qor::CTimeMgr::SetInstance(std::make_unique<qortests::CTimeMgr>());
}

}  // namespace
}  // namespace objmgr_checks
