// Scenarios of the variable commands: assignment in every range and the table that holds it, refused targets and
// ranges, erasing variables, a variable change of duration 0, and the one-line conditions.
#include "87.CmdHandlers/CmdHandlerVar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::VNVarRange;

// Calls the variable handlers directly with hand-built arguments, then reads back the tables they
// wrote. Before each test the fixture pushes a parser, whose table holds the local variables and
// whose id tells an assignment which script it runs for. The other ranges share one table in the
// system variables, so checks pick the table by range or look the name up through the variable
// parser. Condition tests hand over a bare line with the previous command's result, since an
// `elseif` depends on how the chain stands.
class CmdHandlerVarTest : public SysVarsFixture {
 protected:
  void SetUp() override {
    SysVarsFixture::SetUp();
    ASSERT_TRUE(qor::CParserMgr::GetInstance().PushParser(std::make_shared<qor::Parser>(L"random_id")));
    qor::CTweenMgr::CreateInstance();
    qor::CTimeMgr::CreateInstance();
  }
  void TearDown() override {
    // The managers go in reverse order of creation, before the base fixture takes down what it set
    // up.
    qor::CTimeMgr::DestroyInstance();
    qor::CTweenMgr::DestroyInstance();
    SysVarsFixture::TearDown();
  }
};

// The command's words as the scenarios hand them over: no substituted line, the words joined as written.
ParseInfo Words(const std::vector<tstring>& words, int32_t parser_id = -1) {
  ParseInfo info;
  // Joining starts at index 0, so the command word stays at the head of the line.
  info.line_non_parsed = NHelper::joinTokens(words, 0);
  info.tokens = words;
  // The default -1 names no parser. An assignment to TEMP_LOCAL needs a real id, which is why
  // those calls pass MainId().
  info.source_parser_unique_id = parser_id;
  return info;
}

// A condition line as it stands, with no tokens.
ParseInfo Line(const tstring& line, CommandResult previous = CommandResult::success) {
  ParseInfo info;
  info.line_non_parsed = line;
  info.previous_result = previous;
  return info;
}

int32_t MainId() { return qor::CParserMgr::GetInstance().MainParser().GetData().unique_id; }

// TEMP_GLOBAL, DATA, SYSTEM and GLOBAL variables lie side by side here; only the range stored in
// each entry tells them apart.
const qor::VNVarTable& UserTable() { return qor::CoreHelper::SysVars().user_vars.getCurVal(true).el; }

tstring Numbered(const tstring& name, int n) { return name + std::to_wstring(n); }

void ExpectNumberIn(const qor::VNVarTable& table, const tstring& name, double number) {
  // Checked first because at() throws on a missing name. A fatal assertion in a helper leaves only
  // the helper, so the calling test goes on.
  ASSERT_GT(table.count(name), 0u) << NHelper::ws2s(name);
  ASSERT_FLOAT_EQ(static_cast<float>(table.at(name).GetNumber()), static_cast<float>(number));
}

void ExpectNumberByName(const tstring& name, double number) {
  const std::shared_ptr<Calc::Token> value = qor::CVarParserMgr::GetInstance().getVariableValue(name, false);
  ASSERT_TRUE(value);
  ASSERT_FLOAT_EQ(static_cast<float>(value->GetNumber()), static_cast<float>(number));
}

// TEMP_LOCAL comes first, so in the range-conflict test it is the range that claims the name.
// SYSTEM_NON_MODIFABLE is left out.
constexpr VNVarRange kAllRanges[] = {VNVarRange::TEMP_LOCAL, VNVarRange::TEMP_GLOBAL, VNVarRange::DATA,
                                     VNVarRange::SYSTEM, VNVarRange::GLOBAL};

TEST_F(CmdHandlerVarTest, ExecuteVarSet) {
  for (const VNVarRange range : kAllRanges) {
    const int n = static_cast<int>(range);
    // Each range gets a name of its own, because a name already used under one range is refused
    // under another.
    const tstring name = Numbered(L"random_name", n);
    ASSERT_EQ(CmdHandlers::ExecuteVarSet(Words({L"var", name, L"=", std::to_wstring(n)}, MainId()), range),
              CommandResult::success);
    if (range == VNVarRange::TEMP_LOCAL) {
      ExpectNumberIn(qor::CParserMgr::GetInstance().CurParser()._vars.getCurVal(true), name, n);
    } else {
      ExpectNumberIn(UserTable(), name, n);
    }
  }
}

TEST_F(CmdHandlerVarTest, ExecuteVarSet_prevent_reference) {
  ASSERT_EQ(CmdHandlers::ExecuteVarSet(Words({L"var", L"B", L"=", L"3"}, MainId()), VNVarRange::TEMP_LOCAL),
            CommandResult::success);
  ASSERT_EQ(CmdHandlers::ExecuteVarSet(Words({L"var", L"A", L"=", L"B"}, MainId()), VNVarRange::TEMP_LOCAL),
            CommandResult::success);
  const qor::VNVarTable& locals = qor::CParserMgr::GetInstance().CurParser()._vars.getCurVal(true);
  ASSERT_GT(locals.count(L"A"), 0u);
  ASSERT_GT(locals.count(L"B"), 0u);
  ASSERT_FLOAT_EQ(static_cast<float>(locals.at(L"A").GetNumber()), static_cast<float>(locals.at(L"B").GetNumber()));
  // Equal numbers are not enough: if both entries held the same token, a later write to one could
  // show through the other.
  ASSERT_NE(locals.at(L"A").value, locals.at(L"B").value);
}

TEST_F(CmdHandlerVarTest, ExecuteVarSet_prevent_different_range) {
  bool first = true;
  for (const VNVarRange range : kAllRanges) {
    const CommandResult result = CmdHandlers::ExecuteVarSet(
        Words({L"var", L"random_name", L"=", std::to_wstring(static_cast<int>(range))}, MainId()), range);
    // The first pass creates the name, so only the four later ranges must be refused.
    if (!first) {
      ASSERT_NE(result, CommandResult::success);
    }
    first = false;
  }
}

// Defines var0..var3 in the four erasable ranges, then erases `extra` and them in one command.
void EraseFourRanges(const std::vector<tstring>& extra) {
  // SYSTEM is missing because eraseVars refuses it, as Execute_eraseVars_prevent checks.
  constexpr VNVarRange kRanges[] = {VNVarRange::TEMP_LOCAL, VNVarRange::TEMP_GLOBAL, VNVarRange::DATA,
                                    VNVarRange::GLOBAL};
  // The extra names go first, so undefined names must not stop the command before it reaches var0
  // to var3.
  std::vector<tstring> names = extra;
  for (int i = 0; i < 4; ++i) {
    const tstring name = Numbered(L"var", i);
    ASSERT_EQ(CmdHandlers::ExecuteVarSet(Words({L"var", name, L"=", std::to_wstring(i)}, MainId()), kRanges[i]),
              CommandResult::success);
    ExpectNumberByName(name, i);
    names.push_back(name);
  }
  std::vector<tstring> words{L"eraseVars"};
  words.insert(words.end(), names.begin(), names.end());
  ASSERT_EQ(NCommands::Execute_eraseVars(Words(words)), CommandResult::success);
  for (const tstring& name : names) {
    // Looking up an erased name still gives a token, so the check compares its literal with the
    // undefined token's instead of testing for null.
    ASSERT_EQ(qor::CVarParserMgr::GetInstance().getVariableValue(name, false)->literal,
              Calc::Token::UndefinedToken().literal);
  }
}

TEST_F(CmdHandlerVarTest, Execute_eraseVars) { EraseFourRanges({}); }

TEST_F(CmdHandlerVarTest, Execute_eraseVars_allow_undefined) { EraseFourRanges({L"doesnt_exist0", L"doesnt_exist1"}); }

TEST_F(CmdHandlerVarTest, Execute_eraseVars_prevent) {
  ASSERT_EQ(CmdHandlers::ExecuteVarSet(Words({L"var", L"var0", L"=", L"0"}, MainId()), VNVarRange::SYSTEM),
            CommandResult::success);
  ExpectNumberByName(L"var0", 0);
  ASSERT_NE(NCommands::Execute_eraseVars(Words({L"eraseVars", L"var0"})), CommandResult::success);
}

TEST_F(CmdHandlerVarTest, Execute_varChange) {
  for (const VNVarRange range : {VNVarRange::TEMP_LOCAL, VNVarRange::TEMP_GLOBAL}) {
    const tstring name = Numbered(L"random_name", static_cast<int>(range));
    ASSERT_EQ(CmdHandlers::ExecuteVarSet(Words({L"var", name, L"=", L"123"}, MainId()), range), CommandResult::success);
    // With duration 0 the change from 123 to 456 must be complete when the call returns; no frame
    // or time update runs before the check.
    ASSERT_EQ(NCommands::Execute_varChange(Words({L"varChange", name, L"456", L"0"}, MainId())),
              CommandResult::success);
    if (range == VNVarRange::TEMP_LOCAL) {
      ExpectNumberIn(qor::CParserMgr::GetInstance().MainParser()._vars.getCurVal(true), name, 456);
    } else {
      ExpectNumberIn(UserTable(), name, 456);
    }
  }
}

TEST_F(CmdHandlerVarTest, Execute_vif) {
  // The `if` handler does not look at the command word, so an `elseif` line serves here too. A
  // false condition without an else part reports that the chain may continue.
  ASSERT_EQ(NCommands::Execute_vif(Line(L"elseif true script_fin")), CommandResult::success);
  ASSERT_EQ(NCommands::Execute_vif(Line(L"elseif false script_fin")),
            CommandResult::success_potential_continue_if_block);
}

TEST_F(CmdHandlerVarTest, Execute_vif_assert_lazy_evaluation_of_success_failure_expression) {
  ASSERT_EQ(CmdHandlers::ExecuteVarSet(Words({L"var", L"List", L"=", L"qoCreateVarList(2)"}, MainId()),
                                       VNVarRange::TEMP_LOCAL),
            CommandResult::success);
  // The list has two elements, so qoSize gives 2, the condition is false and List[2] lies past the
  // last index, 1. Expanding the quoted part anyway would log an error, which the empty log below
  // rules out.
  ASSERT_EQ(NCommands::Execute_vif(Line(L"if (qoSize(List) == 3) \"{{List[2]}}\"")),
            CommandResult::success_potential_continue_if_block);
  ASSERT_TRUE(CheckLogMgr()._error_logs.empty());
}

TEST_F(CmdHandlerVarTest, Execute_velseif) {
  // The previous result must say the chain is still open. After a plain success the handler would
  // return success without running its part, even for the false condition below.
  ASSERT_EQ(
      NCommands::Execute_velseif(Line(L"elseif true script_fin", CommandResult::success_potential_continue_if_block)),
      CommandResult::success);
  ASSERT_EQ(
      NCommands::Execute_velseif(Line(L"elseif false script_fin", CommandResult::success_potential_continue_if_block)),
      CommandResult::success_potential_continue_if_block);
}

TEST_F(CmdHandlerVarTest, ExecuteVarSet_bracket) {
  // random_name was never defined, so there is no container to index; a bracketed target does not
  // create one.
  ASSERT_EQ(
      CmdHandlers::ExecuteVarSet(Words({L"var", L"random_name[0]", L"=", L"1"}, MainId()), VNVarRange::TEMP_LOCAL),
      CommandResult::failure_error_handled);
}

}  // namespace
