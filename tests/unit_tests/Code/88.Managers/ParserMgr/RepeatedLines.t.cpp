// Checks of a line read again and again (one assignment text over many lines, as a long run of `var x = x + 1`):
// what line execution keeps of that text (its plan, its command, where its variable was found) gives the result the
// same lines give worked out afresh, whichever script runs it, after a jump back, a screen space opened and closed,
// the variable tables restored as a load restores them, and in the editor's line history.
#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "Code/88.Managers/ObjMgr/ObjMgrTestSupport.h"
#include "Code/88.Managers/ParserMgr/ScriptChecks.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"

namespace objmgr_checks {
namespace {

using qor::Parser;

// A parallel script that counts its own local `x` from 100 with the same line text as the main script.
constexpr const wchar_t* kSidePath = L"/test_data/side_counter.txt";

tstring Repeated(const wchar_t* line, int times) {
  tstring text;
  for (int i = 0; i < times; ++i) text += tstring(line) + L"\n";
  return text;
}

class RepeatedLinesTest : public corvane_test::ScriptChecks<ObjMgrFixture> {
 protected:
  void SetUp() override {
    ObjMgrFixture::SetUp();
    if (HasFatalFailure()) return;
    side_text = L"var x = 100\n" + Repeated(L"var x = x + 1", 5) + L"wait 100000\n";
    SetUpScripts({{kSidePath, side_text.c_str()}});
  }
  static void Frame() {
    static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(16);
    Mgr().Update();
    Parsers().Continue();
    Mgr().Update_Fixed();
    qor::CoreMgr::GetInstance().RunEventFunctions();
    Mgr().RemoveDead();
  }
  // A local of the parser as a number; -1 when it is missing or not a number.
  static double Local(Parser& parser, const tstring& name) {
    const qor::VNVarTable& locals = parser._vars.getCurVal(true);
    const auto it = locals.find(name);
    return it == locals.end() || !it->second.value || !it->second.value->IsNumber() ? -1 : it->second.GetNumber();
  }
  static std::shared_ptr<Parser> Side() {
    for (size_t i = 1; i < Parsers().getParserCount(); ++i) {
      std::shared_ptr<Parser> parser = Parsers().GetParserAtIndex_Optional(static_cast<int>(i));
      if (parser && parser->getCurScriptFilepath() == kSidePath) return parser;
    }
    return nullptr;
  }

  tstring side_text;
};

// The main script and a parallel script run the same text on their own locals; a screen space opened and closed
// between two runs of it and a jump back over it change nothing of what it gives.
TEST_F(RepeatedLinesTest, SameTextCountsEachScriptsOwnVariableThroughJumpsAndScreenSpaces) {
  StartMain(
      L"var x = 0\n"
      L"var round = 0\n"
      L"parallel_script /test_data/side_counter.txt\n" +
      Repeated(L"var x = x + 1", 6) + L"screenSpaceStart menu\n" + Repeated(L"var x = x + 1", 2) +
      L"screenSpaceFin menu\n"
      L"bookmark again\n"
      L"var x = x + 1\n"
      L"var round = round + 1\n"
      L"if (round < 3) jump again\n"
      L"wait 100000\n");
  for (int frame = 0; frame < 20; ++frame) Frame();
  const std::string logged = Logged();
  EXPECT_EQ(Local(*main, L"x"), 6 + 2 + 3) << logged;
  EXPECT_EQ(Local(*main, L"round"), 3);
  const std::shared_ptr<Parser> side = Side();
  ASSERT_TRUE(side) << logged;
  EXPECT_EQ(Local(*side, L"x"), 105) << logged;
}

// A load replaces the parser's local table with the one it read: the next run of the text reads that table.
TEST_F(RepeatedLinesTest, RestoredTableIsReadByTheNextRun) {
  StartMain(L"var x = 0\n" + Repeated(L"var x = x + 1", 3) + L"wait\n" + Repeated(L"var x = x + 1", 2) + L"wait\n");
  Frame();
  ASSERT_EQ(Local(*main, L"x"), 3) << Logged();
  // As a load leaves it: the history rebuilt from the save, in tables of its own.
  qor::VNVarTable restored;
  restored[L"x"] = qor::VNVar(50.0f, qor::VNVarRange::TEMP_LOCAL);
  main->_vars.ClearHistory();
  main->_vars.PushNewVal(restored);
  main->setParserState(qor::ParserState::PARSE_CONT);
  Frame();
  EXPECT_EQ(Local(*main, L"x"), 52) << Logged();
}

// Outside gameplay mode every line keeps its own copy of the tables: going back to a line gives the value the lines
// before it gave (the later ones are dropped), and reading on from there gives the same values again.
TEST_F(RepeatedLinesTest, EditorLineHistoryGivesEachLinesValue) {
  Gameplay(false);
  StartMain(L"var x = 0\n" + Repeated(L"var x = x + 1", 5));
  ASSERT_TRUE(main->ReadScript(-1));
  ASSERT_EQ(Local(*main, L"x"), 5) << Logged();
  for (const int line : {4, 2, 6, 3}) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(main->GotoLine(line));
    EXPECT_EQ(Local(*main, L"x"), line - 2) << Logged();
    ASSERT_TRUE(main->ReadScript(-1));
    EXPECT_EQ(Local(*main, L"x"), 5) << Logged();
  }
}

// A counter's step (`x = x + 1`, `x = x * 3`) run again and again stores what the plain evaluation of its right
// side gives just before the line runs, for whole and real numbers, past the integer range, in the script's table
// and in the game's, after the variable is given a value of another kind, and for values that no step combines.
TEST_F(RepeatedLinesTest, RepeatedStepsStoreWhatThePlainEvaluationGives) {
  struct StepCase {
    const wchar_t* label;
    const wchar_t* name;
    bool game_table;  // a `datavar`, in the game's table
    std::vector<const wchar_t*> lines;
  };
  const std::vector<StepCase> cases = {
      {L"whole numbers",
       L"x",
       false,
       {L"var x = 5", L"var x = x + 1", L"var x = x + 1", L"var x = x + 1", L"var x = x - 7", L"var x = x - 7",
        L"var x = x * 3", L"var x = x * 3", L"var x = x+2", L"var x = x+2"}},
      {L"real numbers and a redefinition",
       L"x",
       false,
       {L"var x = 4", L"var x = x + 1", L"var x = 2.5", L"var x = x + 1", L"var x = x + 1", L"var x = x * 2",
        L"var x = x * 2", L"var x = 3", L"var x = x + 0.25", L"var x = x + 0.25"}},
      {L"past the integer range",
       L"x",
       false,
       {L"var x = 2000000000", L"var x = x * 3", L"var x = x * 3", L"var x = x + 2000000000",
        L"var x = x + 2000000000"}},
      {L"the game's table",
       L"d",
       true,
       {L"datavar d = 1", L"datavar d = d + 1", L"datavar d = d + 1", L"datavar d = 0.5", L"datavar d = d * 4",
        L"datavar d = d * 4"}},
      {L"a text", L"s", false, {L"var s = \"a\"", L"var s = s + 1", L"var s = s + 1", L"var s = s * 2"}},
      {L"a boolean", L"b", false, {L"var b = true", L"var b = b + 1", L"var b = b + 1"}},
      {L"a new name", L"u", false, {L"var u = u + 1", L"var u = u + 1", L"var u = u - 1"}},
  };
  // The variable's value as the table holds it: type, number and text; "missing" without one.
  const auto stored = [this](const StepCase& c) -> std::wstring {
    const qor::VNVarTable& table =
        c.game_table ? qor::CoreHelper::SysVars().user_vars.getCurVal(true).el : main->_vars.getCurVal(true);
    const auto it = table.find(c.name);
    if (it == table.end() || !it->second.value) return L"missing";
    const Calc::Token& value = *it->second.value;
    return value.GetTypeString() + L" " + std::to_wstring(value.number) + L" " + value.literal;
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.label, c.label + wcslen(c.label)));
    tstring text;
    for (const wchar_t* line : c.lines) text += tstring(line) + L"\nwait\n";
    StartMain(text);
    Frame();
    for (size_t i = 1; i < c.lines.size(); ++i) {
      SCOPED_TRACE(i);
      // What the line's right side gives worked out afresh, from the values as they stand before it runs.
      const tstring line = c.lines[i];
      const tstring expression = line.substr(line.find(L'=') + 1);
      const std::shared_ptr<Calc::Token> plain =
          qor::CVarParserMgr::GetInstance().GetVarParser()->Evaluate(expression, false);
      const std::wstring before = stored(c);
      const bool redefines = expression.find(c.name) == tstring::npos;
      main->setParserState(qor::ParserState::PARSE_CONT);
      Frame();
      if (redefines) continue;
      if (plain->type == Calc::TokenType::INVALID || plain->type == Calc::TokenType::undefined) {
        EXPECT_EQ(stored(c), before) << "a step that cannot be worked out changes nothing\n" << Logged();
      } else {
        EXPECT_EQ(stored(c), plain->GetTypeString() + L" " + std::to_wstring(plain->number) + L" " + plain->literal)
            << Logged();
      }
    }
  }
}

}  // namespace
}  // namespace objmgr_checks
