// Checks of the lines a script keeps to run later (a button's, a variable's change over time, a collision's, an
// event's, an object's timed command, a sound checker's), played frame by frame as the player runs them: each runs
// for the script that made it, with a side script holding a variable of the same name reading on top of it, and a
// line handed on by a called script in the frame it ends runs for the main script.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "81.Components/Clickable/Clickable.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "Code/88.Managers/CommandMgr/DocsClaims.h"
#include "Utilities/88.ManagersOverride/ColliderMgr/ColliderMgr.h"
#include "Utilities/ConsoleLog.h"

namespace {

using docs_check::DocsClaims;

class StoredLines : public DocsClaims {
 protected:
  void SetUp() override {
    DocsClaims::SetUp();
    if (HasFatalFailure()) return;
    // The collisions' lines run as the engine runs them: the stage's collider manager is the engine's own, or the
    // check program's recording one told to run them.
    if (auto* recording = dynamic_cast<qortests::CColliderMgr*>(&qor::CColliderMgr::GetInstance()))
      recording->run_commands = true;
  }
};

// A kept line: the lines that make it (after the main script's `var total = 0`), what makes it run, and the main
// script's total after it ran.
struct KeptLine {
  const char* what;
  const char* script;
  std::function<void(StoredLines&)> fire;
  double total = 1;
};

const KeptLine kKeptLines[] = {
    {"a button's command line",
     "button kept_bt choice_idle.png choice_hover.png choice_press.png 200 400 50 var total += 1\n",
     [](StoredLines& check) {
       check.PlayFor(50);
       check.Click(320, 430);
     }},
    {"a varChange on a var", "varChange total 50 300\n", [](StoredLines& check) { check.PlayFor(600); }, 50},
    {"a collision's command line",
     "colliderRect kept_wa kept_ga 0 0 10 10\ncolliderRect kept_wb kept_gb 5 5 10 10\n"
     "onCollisionStart kept_ga kept_gb \"var total += 1\"\n",
     [](StoredLines& check) { check.PlayFor(100); }},
    {"an event's line", "event kept_event after var total += 1\n",
     [](StoredLines& check) {
       check.PlayFor(20);
       {
         // Raised while the side script reads, as a load asked for by a side script raises `load`.
         const std::shared_ptr<qor::Parser> side = StoredLines::SideScript();
         const qor::CParserMgr::CurParserScope reading(side ? side->GetData().unique_id : -1);
         qor::CVNLayerMgr::GetInstance().TriggerEvent(L"kept_event", 1);
       }
       check.PlayFor(20);
     }},
    {"an object's timed command", "cg kept_tl \"petal.png\" 0 0 1\ntweenListAdd kept_tl 50 var total += 1\n",
     [](StoredLines& check) { check.PlayFor(300); }},
    {"a sound checker's line", "soundEffect kept_se bell.ogg repeat\nsoundChecker kept_sc kept_se 0 var total += 1\n",
     [](StoredLines& check) { check.PlayFor(300); }},
};

// Each line adds to the main script's total, alone and with a side script (whose own total is 100) and a state loop
// reading on top of it.
TEST_F(StoredLines, EveryKeptLineRunsForTheScriptThatMadeIt) {
  for (const bool beside : {false, true}) {
    if (beside) RunSideBySide();
    for (const KeptLine& kept : kKeptLines) {
      SCOPED_TRACE(std::string(kept.what) + (beside ? ", scripts beside" : ", alone"));
      corvane_test::ConsoleLog log;
      // Objects of their own on each pass.
      std::string script = kept.script;
      for (size_t at = script.find("kept_"); beside && at != std::string::npos; at = script.find("kept_", at + 7))
        script.replace(at, 5, "kept2_");
      Play("var total = 0\n" + script);
      kept.fire(*this);
      EXPECT_EQ(Number(L"total"), kept.total) << log.Take();
      if (beside) {
        EXPECT_EQ(LocalOf(SideScript(), L"total"), "100") << "the side script's own total";
      }
    }
  }
}

// A called script hands lines on (Lua's qoCmd, a timer of 0 ms, a variable checker's first run) and ends in the
// same frame: they run for the main script.
TEST_F(StoredLines, LinesHandedOnByAScriptInTheFrameItEndsRunForTheMainScript) {
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Scripts/kept_sub.txt",
                                            "lua qoCmd(\"var q += 1\")\ntimer kept_t0 0 var q2 += 1\n"
                                            "varChecker kept_vcq vv var q3 += 1\nscript_fin\n");
  for (const bool beside : {false, true}) {
    if (beside) RunSideBySide();
    SCOPED_TRACE(beside ? "scripts beside" : "alone");
    corvane_test::ConsoleLog log;
    Play("var q = 0\nvar q2 = 0\nvar q3 = 0\nvar vv = 0\nscript kept_sub.txt\nwait\n");
    PlayFor(100);
    const std::string logged = log.Take();
    EXPECT_EQ(Number(L"q"), 1) << logged;
    EXPECT_EQ(Number(L"q2"), 1);
    // Its first run, and one more once its expression reads the main script's `vv` (the called script had none).
    const double checks = Number(L"q3");
    EXPECT_GE(checks, 1);
    EXPECT_LE(checks, 2);
    EXPECT_EQ(logged.find("invalid operation"), std::string::npos) << logged;
    // The checker stays and keeps running for the main script.
    ParseHandler::ParseCmdLineForParser(qor::CParserMgr::GetInstance().MainParser().GetData().unique_id,
                                        ParseHandler::ParseInfo::CreateWithLine(L"var vv = 5"));
    PlayFor(100);
    EXPECT_EQ(Number(L"q3"), checks + 1) << log.Take();
  }
}

// A button's bindings come back from its save, one for each of its lines; a save made before lines were bound gives
// them to the main script, and so does a binding whose script is gone.
TEST_F(StoredLines, ABindingIsSavedWithItsLineAndAnOldSaveBindsToTheMainScript) {
  RunSideBySide();
  Play("var total = 0\n");
  PlayFor(20);
  const std::shared_ptr<qor::Parser> side = SideScript();
  ASSERT_TRUE(side);
  const qor::ParserBinding side_binding{side->GetData().unique_id, side->GetCustomId()};
  qor::CClickable clickable;
  clickable.GetData().on_clicked_up_qor_command = L"var total += 1";
  clickable.GetData().on_clicked_up_bound = side_binding;
  clickable.GetData().on_touch_exit_bound = {side->GetData().unique_id, L"a script that ended"};
  pugi::xml_document doc;
  clickable.SaveToData(doc.append_child("components"));
  pugi::xml_node node = doc.child("components").child("CClickable");
  const std::unique_ptr<qor::CClickable> loaded = qor::CClickable::CreateFromData(node);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(*loaded == clickable);
  const int32_t main_id = qor::CParserMgr::GetInstance().MainParser().GetData().unique_id;
  EXPECT_EQ(qor::CParserMgr::ParserIdOfBinding(loaded->GetData().on_clicked_up_bound), side->GetData().unique_id);
  EXPECT_EQ(qor::CParserMgr::ParserIdOfBinding(loaded->GetData().on_touch_exit_bound), main_id);

  for (const char* name :
       {"on_touch_start_parser_unique_id", "on_touch_start_parser_script_id", "on_touch_exit_parser_unique_id",
        "on_touch_exit_parser_script_id", "on_clicked_up_parser_unique_id", "on_clicked_up_parser_script_id"})
    EXPECT_TRUE(node.remove_attribute(name)) << name;
  const std::unique_ptr<qor::CClickable> old = qor::CClickable::CreateFromData(node);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->GetData().on_clicked_up_qor_command, L"var total += 1");
  EXPECT_EQ(qor::CParserMgr::ParserIdOfBinding(old->GetData().on_clicked_up_bound), main_id);
}

}  // namespace
