// The variable checker and its command: a run at creation, a run per change of the value's text in the fixed
// step during play only, command formatting, replacing a checker of the same name and the refusals.
#include "80.Obj/System/VarChecker/VarChecker.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/VNState/SysVars.h"
#include "87.CmdHandlers/CmdHandlerVar.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "Code/88.Managers/ObjMgr/ObjMgrTestSupport.h"

namespace objmgr_checks {
namespace {

using qor::VNVar;
using qor::VNVarRange;

// Fixture for the checker tests. Commands go through the parser, values are compared as text
// because the checker itself compares text, and the tests call the fixed step and the event run
// separately to show which of them does the work.
class VarCheckerTest : public ObjMgrFixture {
 protected:
  static CommandResult RunLine(const tstring& line) {
    return ParseHandler::ParseLine_Actual(ParseHandler::ParseInfo::CreateWithLine(line),
                                          qor::CParserMgr::GetInstance().MainParser().GetData().unique_id, false, 0,
                                          CommandResult::success);
  }
  static void SetVar(const tstring& name, float value) {
    qor::CoreHelper::SysVars().user_vars.getCurValToModify().el[name] = VNVar(value, VNVarRange::TEMP_GLOBAL);
  }
  static tstring Text(const tstring& name) {
    const auto value = qor::CVarParserMgr::GetInstance().getVariableValue(name, false);
    // The stored literal may carry quotes, which are removed for the comparison. The variable must
    // exist, as the value is dereferenced unchecked.
    return NHelper::RemoveQuotes(value->literal);
  }
  static std::shared_ptr<qor::NVarChecker> Checker(const tstring& name) {
    return std::dynamic_pointer_cast<qor::NVarChecker>(qor::CObjHelper::getObjWithName(name));
  }
};

TEST_F(VarCheckerTest, RunsAtCreationAndOnEveryChangeDuringPlay) {
  Gameplay(false);
  SetVar(L"hp", 5.0f);
  // The braces take the value's text, and a float is written with six decimals: 5 becomes
  // 5.000000. While editing, the command runs inside the creation, so no event run is needed
  // before the check.
  ASSERT_EQ(RunLine(L"varChecker watch hp var seen = \"{}\""), CommandResult::success) << Logged();
  EXPECT_EQ(Text(L"seen"), L"5.000000") << "run at once at creation";
  auto checker = Checker(L"watch");
  ASSERT_TRUE(checker);
  EXPECT_EQ(checker->GetNType(), qor::NType::var_checker);
  EXPECT_EQ(checker->GetPreviousValue(), L"5.000000");

  // Editing: changes are not watched.
  SetVar(L"hp", 6.0f);
  Mgr().Update_Fixed();
  EXPECT_EQ(Text(L"seen"), L"5.000000");

  // Playing: a change runs the command (queued for the frame's event run), an equal text does not.
  Gameplay(true);
  // The value went to 6 while editing and the checker still remembers 5.000000, so the first
  // playing step sees the difference. It stores the new text at once, before the queued command
  // has run.
  Mgr().Update_Fixed();
  EXPECT_EQ(checker->GetPreviousValue(), L"6.000000");
  qor::CoreMgr::GetInstance().RunEventFunctions();
  EXPECT_EQ(Text(L"seen"), L"6.000000");
  // A marker: any further run of the command would overwrite it with 6.000000.
  ASSERT_EQ(RunLine(L"var seen = \"none\""), CommandResult::success);
  SetVar(L"hp", 6.0f);
  Mgr().Update_Fixed();
  qor::CoreMgr::GetInstance().RunEventFunctions();
  EXPECT_EQ(Text(L"seen"), L"none") << "no change, no run";
}

TEST_F(VarCheckerTest, ASecondCheckerOfTheNameReplacesTheFirst) {
  Gameplay(true);
  SetVar(L"hp", 1.0f);
  ASSERT_EQ(RunLine(L"varChecker watch hp var a = 1"), CommandResult::success);
  // Held across the replacement, so that the first checker's run state can be read after it is
  // killed.
  auto first = Checker(L"watch");
  ASSERT_EQ(RunLine(L"varChecker watch hp var b = 1"), CommandResult::success);
  auto second = Checker(L"watch");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->GetRunState(), qor::NRunState::killed);
  EXPECT_EQ(second->GetCommand(), L"var b = 1");
}

TEST_F(VarCheckerTest, Refusals) {
  ASSERT_TRUE(Add(L"hero", qor::NType::cg));
  Logged();
  EXPECT_EQ(RunLine(L"varChecker hero hp var a = 1"), CommandResult::failure_error_handled);
  // The message names both the type found and the type looked for; a checker replaces only another
  // checker, never an object of a different type.
  EXPECT_NE(Logged().find("name:'hero' is being used by different ntype! (actual: cg) (search_range: var_checker)"),
            std::string::npos);
  // An empty command is refused by Create itself, without the parser taking part.
  EXPECT_EQ(qor::NVarChecker::Create(L"w", L"hp", L""), nullptr);
  EXPECT_NE(Logged().find("NVarChecker: invalid input"), std::string::npos);
  EXPECT_EQ(RunLine(L"varChecker 9w hp var a = 1"), CommandResult::failure_error_handled) << "a bad name";
  EXPECT_EQ(Checker(L"9w"), nullptr);
}

TEST_F(VarCheckerTest, CommandFormattingAndSaveElement) {
  Gameplay(true);
  // Create strips the surrounding quotes from name, expression and command alike.
  auto checker = qor::NVarChecker::Create(L"\"w\"", L"\"hp\"", L"\"say {} {{x}}\"");
  ASSERT_TRUE(checker);
  EXPECT_EQ(checker->GetName(), L"w");
  EXPECT_EQ(checker->GetEquation(), L"hp");
  // A single pair of braces takes the value, and doubled braces come out as literal ones, so {{x}}
  // becomes {x}.
  EXPECT_EQ(checker->FormatCommand(L"7"), L"say 7 {x}");
  // An unclosed brace does not prevent creation. It shows up at formatting, which logs it and
  // hands back the command unchanged.
  auto broken = qor::NVarChecker::Create(L"b", L"hp", L"say {");
  Logged();
  EXPECT_EQ(broken->FormatCommand(L"7"), L"say {");
  EXPECT_NE(Logged().find("could not format: 'say {'"), std::string::npos);

  pugi::xml_document doc;
  pugi::xml_node obj = doc.append_child("obj");
  checker->SetPreviousValue(L"3.000000");
  checker->SaveToData(obj);
  const pugi::xml_node properties = obj.child("properties");
  EXPECT_TRUE(obj.child("obj_properties"));
  EXPECT_STREQ(properties.attribute("_check_var_equation").value(), "hp");
  EXPECT_STREQ(properties.attribute("_check_var_previous_value").value(), "3.000000");
  // The command is saved as its unformatted pattern, so a loaded checker can still fill in later
  // values.
  EXPECT_STREQ(properties.attribute("_command_on_var_update").value(), "say {} {{x}}");
  EXPECT_STREQ(properties.first_attribute().name(), "_check_var_equation");
}

TEST_F(VarCheckerTest, ASavedCheckerLoadsRunsOnceAndWatchesFromItsSavedValue) {
  Gameplay(true);
  SetVar(L"hp", 5.0f);
  SetVar(L"runs", 0.0f);
  ASSERT_EQ(RunLine(L"varChecker watch hp temp_globalvar runs = runs + 1"), CommandResult::success);
  // During play the run at creation is queued; it is carried out here so that it is not left over
  // for the cases below.
  qor::CoreMgr::GetInstance().RunEventFunctions();
  auto saved = Checker(L"watch");
  ASSERT_TRUE(saved);
  saved->SetPreviousValue(L"4.000000");
  pugi::xml_document doc;
  ASSERT_TRUE(Mgr().SaveToData(doc));

  // Each case: play or editing, the saved last value, the runs right after the load (before the loaded game's
  // first fixed step) and after that step. A saved value that differs would run the same line again in that
  // step: still one run.
  struct Case {
    const char* label;
    bool gameplay;
    const char* previous;
    const wchar_t* runs_after_load;
    const wchar_t* runs_after_step;
  };
  // In the first case, 4.000000 against the present 5.000000 gives two reasons to run, the load
  // and the change, yet the count goes only from 0 to 1. In the second, the load alone is the
  // reason. While editing, the run has already happened when the load returns.
  const Case cases[] = {
      {"play, saved value differs from the present one", true, "4.000000", L"0.000000", L"1.000000"},
      {"play, saved value equals the present one", true, "5.000000", L"0.000000", L"1.000000"},
      {"editing: the run is at once, and editing watches no change", false, "4.000000", L"1.000000", L"1.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Searches the saved tree for the checker's properties and rewrites the last value in place,
    // so one document serves all the cases.
    doc.child("Entities")
        .find_node([](const pugi::xml_node node) {
          return std::string(node.name()) == "properties" && node.attribute("_check_var_previous_value");
        })
        .attribute("_check_var_previous_value")
        .set_value(c.previous);
    // The previous checker must be gone before the load, or the name would still be in use.
    Mgr().RemoveEntities();
    Mgr().RemoveDead();
    // Set before the load, because the mode decides whether the command runs at once or waits for
    // the first fixed step.
    Gameplay(c.gameplay);
    SetVar(L"runs", 0.0f);
    Mgr().CreateFromData(doc);
    auto loaded = Checker(L"watch");
    ASSERT_TRUE(loaded);
    // The old checker is still held by the test, so the new one cannot have been given the same
    // address and the comparison is meaningful.
    EXPECT_NE(loaded, saved);
    EXPECT_EQ(loaded->GetEquation(), L"hp");
    EXPECT_EQ(loaded->GetCommand(), L"temp_globalvar runs = runs + 1");
    // Loading keeps the saved text even when it differs from the present value; replacing it is
    // left to the fixed step.
    EXPECT_EQ(loaded->GetPreviousValue(), NHelper::s2ws(c.previous));
    // A whole-slot load drops the work queued for the replaced game before the loaded one runs.
    qor::CoreMgr::GetInstance().KeepEventFunctionsOfTypes({});
    // Keeping no types empties the queue. A count of 0 in the play cases therefore means the run
    // waits in the checker itself; had it been queued by the load, it would be lost here.
    qor::CoreMgr::GetInstance().RunEventFunctions();
    EXPECT_EQ(qor::CVarParserMgr::GetInstance().EvalToString(L"runs"), c.runs_after_load);

    Mgr().Update_Fixed();
    qor::CoreMgr::GetInstance().RunEventFunctions();
    EXPECT_EQ(qor::CVarParserMgr::GetInstance().EvalToString(L"runs"), c.runs_after_step)
        << "a load runs the command once, as creating does";
    // The value has not changed since the last step, so a second run could only come from the
    // load's run not being marked as done.
    Mgr().Update_Fixed();
    qor::CoreMgr::GetInstance().RunEventFunctions();
    EXPECT_EQ(qor::CVarParserMgr::GetInstance().EvalToString(L"runs"), c.runs_after_step) << "and only once";
  }
}

TEST_F(VarCheckerTest, DamagedSavedCheckersLoadAsNothing) {
  struct Case {
    const char* label;
    const char* xml;
    const char* check;
  };
  // The first three cases each leave out one required part, and the last has no properties at all.
  const Case cases[] = {
      {"no name", R"(<obj nType="22"><properties _check_var_equation="hp" _command_on_var_update="x"/></obj>)", "obj"},
      {"no expression", R"(<obj name="w" nType="22"><properties _command_on_var_update="x"/></obj>)", "obj"},
      {"no command", R"(<obj name="w" nType="22"><properties _check_var_equation="hp"/></obj>)", "obj"},
      {"no properties", R"(<obj name="w" nType="22"/>)", "obj"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(c.xml));
    EXPECT_EQ(qor::NVarChecker::CreateFromData(doc.child("obj")), nullptr);
    // Comparing the whole list also pins the number of failures: a damaged element reports one
    // failed check, not one for each missing part.
    EXPECT_EQ(FailedChecks(), (std::vector<std::string>{c.check}));
  }
  // The null node is stopped by a different check from the damaged elements, hence the other name.
  EXPECT_EQ(qor::NVarChecker::CreateFromData(pugi::xml_node()), nullptr);
  EXPECT_EQ(FailedChecks(), (std::vector<std::string>{"obj_node"}));
}

}  // namespace
}  // namespace objmgr_checks
