// Checks of the assignment commands (every operator on every value kind, child keys of lists and hash maps,
// names, ranges) and of the one-line conditions and their chains, run through line execution and the command
// table on the system-variables fixture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/Obj.h"
#include "87.CmdHandlers/CmdHandlerVar.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ParserMgr/ParserSysVars.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::VNVar;
using qor::VNVarRange;
using TokenPtr = std::shared_ptr<Calc::Token>;

TokenPtr Number(double value) { return std::make_shared<Calc::Token>(value); }

TokenPtr ListOf(std::vector<TokenPtr> items) {
  auto list = std::make_shared<Calc::ListToken>();
  for (TokenPtr& item : items) list->_content.push_back(std::move(item));
  return list;
}

VNVar VarOf(TokenPtr value, VNVarRange range) {
  VNVar var;
  var.value = std::move(value);
  var.range = range;
  return var;
}

// A script parser of a few lines on the fixture's stack, with variables of every kind: locals i (5), f (1.5),
// s ("ab"), b (true), list ([1, 2]), m ({"k": 1}), grid ([[1, 2], [3, 4]]); game variables g (TEMP_GLOBAL 10),
// d (DATA 2), gl (GLOBAL 3), sysVol (SYSTEM 50), sysName (SYSTEM_NON_MODIFABLE "corvane").
class VarCommandTest : public SysVarsFixture {
 protected:
  void SetUp() override {
    SysVarsFixture::SetUp();
    parser = qor::Parser::CreateWithContent(L"random_id", L"// 1\n// 2\n// 3\n// 4\n// 5\n",
                                            qor::ScriptType::MAIN_STACK_BASE_SCRIPT);
    ASSERT_TRUE(static_cast<qortests::CParserMgr&>(qor::CParserMgr::GetInstance()).ResetWithParser(parser));
    SetVariables();
    ErrorLogs().clear();
  }
  void TearDown() override {
    parser.reset();
    SysVarsFixture::TearDown();
  }

  // Gives the variables their first values again (the locals made since are gone); the command table and the
  // lines' kept plans stay.
  void SetVariables() {
    qor::VNVarTable& locals = parser->_vars.getCurValToModify();
    locals.clear();
    locals[L"i"] = VNVar(5.0f, VNVarRange::TEMP_LOCAL);
    locals[L"f"] = VNVar(1.5f, VNVarRange::TEMP_LOCAL);
    locals[L"s"] = VNVar(tstring(L"ab"), VNVarRange::TEMP_LOCAL);
    locals[L"b"] = VNVar(true, VNVarRange::TEMP_LOCAL);
    locals[L"list"] = VarOf(ListOf({Number(1), Number(2)}), VNVarRange::TEMP_LOCAL);
    auto map = std::make_shared<Calc::HashMapToken>();
    map->_content[L"k"] = Number(1);
    locals[L"m"] = VarOf(map, VNVarRange::TEMP_LOCAL);
    locals[L"grid"] =
        VarOf(ListOf({ListOf({Number(1), Number(2)}), ListOf({Number(3), Number(4)})}), VNVarRange::TEMP_LOCAL);

    qor::VNVarTable& game = qor::CoreHelper::SysVars().user_vars.getCurValToModify().el;
    game[L"g"] = VNVar(10.0f, VNVarRange::TEMP_GLOBAL);
    game[L"d"] = VNVar(2.0f, VNVarRange::DATA);
    game[L"gl"] = VNVar(3.0f, VNVarRange::GLOBAL);
    game[L"sysVol"] = VNVar(50.0f, VNVarRange::SYSTEM);
    game[L"sysName"] = VNVar(tstring(L"corvane"), VNVarRange::SYSTEM_NON_MODIFABLE);
  }

  static std::vector<tstring>& ErrorLogs() { return CheckLogMgr()._error_logs; }
  static bool Logged(const tstring& text) {
    for (const tstring& line : ErrorLogs())
      if (line.find(text) != tstring::npos) return true;
    return false;
  }
  static tstring AllErrors() {
    tstring all;
    for (const tstring& line : ErrorLogs()) all += line;
    return all;
  }

  // Runs a script line of the parser, as the reading loop does.
  CommandResult Run(const tstring& line, CommandResult previous = CommandResult::success) {
    return ParseHandler::ParseLine_Actual(ParseHandler::ParseInfo::CreateWithLine(line), parser->GetData().unique_id,
                                          false, 0, previous);
  }
  // The value of an expression over the current variables.
  static TokenPtr Eval(const tstring& expression) {
    return qor::CVarParserMgr::GetInstance().GetVarParser()->Evaluate(expression, false);
  }
  // A handler's argument built by hand, as the Lua bridge does.
  ParseInfo Info(const tstring& line, int32_t parser_id) const {
    ParseInfo info;
    info.line = line;
    info.line_non_parsed = line;
    info.tokens = ParseHandler::Line2QorTokens(line);
    info.parse_type = 1;
    info.source_parser_unique_id = parser_id;
    return info;
  }
  const qor::VNVarTable& Locals() { return parser->_vars.getCurVal(true); }
  static const qor::VNVarTable& GameVars() { return qor::CoreHelper::SysVars().user_vars.getCurVal(true).el; }

  std::shared_ptr<qor::Parser> parser;
};

// ---- assignment ----

struct AssignCase {
  const wchar_t* line;
  CommandResult result;
  const wchar_t* check;        // an expression read afterwards (nullptr: none)
  Calc::TokenType type;        // its value's kind
  const wchar_t* value;        // its display text
  const wchar_t* error = L"";  // an error line expected (empty: none at all)
};

constexpr auto kOk = CommandResult::success;
constexpr auto kError = CommandResult::failure_error_handled;
constexpr auto INT = Calc::TokenType::INTEGER;
constexpr auto FLT = Calc::TokenType::FLOAT;
constexpr auto STR = Calc::TokenType::STRING;

const AssignCase kAssignCases[] = {
    // "=" keeps the kind of a value, numbers pass between INTEGER and FLOAT, a FLOAT stays FLOAT.
    {L"var i = 7", kOk, L"i", INT, L"7"},
    {L"var i = 2.5", kOk, L"i", FLT, L"2.500000"},
    {L"var f = 2", kOk, L"f", FLT, L"2.000000"},
    {L"var s = \"new\"", kOk, L"s", STR, L"new"},
    {L"var b = false", kOk, L"b", Calc::TokenType::BFALSE, L"false"},
    {L"var fresh = 1", kOk, L"fresh", INT, L"1"},
    {L"var fresh = \"t\"", kOk, L"fresh", STR, L"t"},
    {L"var i = \"x\"", kError, L"i", INT, L"5", L"[ExecuteVarSet] lhs type:'NUMBER (INTEGER)' != rhs type:'STRING'"},
    {L"var f = \"x\"", kError, L"f", FLT, L"1.500000", L"lhs type:'NUMBER (FLOAT)' != rhs type:'STRING'"},
    {L"var b = 1", kError, L"b", Calc::TokenType::BTRUE, L"true", L"lhs type:'BTRUE' != rhs type:'NUMBER (INTEGER)'"},
    {L"var s = 1", kError, L"s", STR, L"ab", L"lhs type:'STRING' != rhs type:'NUMBER (INTEGER)'"},
    {L"var list = \"x\"", kError, L"list[0]", INT, L"1", L"lhs type:'LIST' != rhs type:'STRING'"},
    {L"var m = 1", kError, L"m[\"k\"]", INT, L"1", L"lhs type:'HASH_MAP' != rhs type:'NUMBER (INTEGER)'"},
    {L"var i = nothing", kError, L"i", INT, L"5", L"[ExecuteVarSet] rhs type:'"},
    // Compound operators follow the evaluator's rules.
    {L"var i += 2", kOk, L"i", INT, L"7"},
    {L"var i -= 7", kOk, L"i", INT, L"-2"},
    {L"var i *= 3", kOk, L"i", INT, L"15"},
    {L"var i %= 3", kOk, L"i", INT, L"2"},
    {L"var i += 0.5", kOk, L"i", FLT, L"5.500000"},
    {L"var f *= 2", kOk, L"f", FLT, L"3.000000"},
    {L"var f -= 0.5", kOk, L"f", FLT, L"1.000000"},
    {L"var f /= 0.5", kOk, L"f", FLT, L"3.000000"},
    {L"var s += \"c\"", kOk, L"s", STR, L"abc"},
    {L"var s -= \"a\"", kError, L"s", STR, L"ab", L"[ExecuteVarSet] invalid operation"},
    {L"var b += true", kError, L"b", Calc::TokenType::BTRUE, L"true", L"[ExecuteVarSet] invalid operation"},
    {L"var fresh += 1", kError, nullptr, INT, L"", L"[ExecuteVarSet] invalid operation"},
    {L"var i %= 0", kError, L"i", INT, L"5", L"[ExecuteVarSet] invalid operation"},
    // Names.
    {L"var 1x = 1", kError, nullptr, INT, L"", L"variable name is of invalid format. name: 1x"},
    {L"var true = 1", kError, nullptr, INT, L"", L"variable name is of invalid format. name: true"},
    {L"var a.b = 1", kError, nullptr, INT, L"", L"variable name is of invalid format. name: a.b"},
    {L"var x 5 6", CommandResult::failure_no_error, nullptr, INT, L"", L"[ExecuteVarSet] operator:'' DOES NOT EXIST"},
    // List elements: replaced in place, indexes truncated, never grown.
    {L"var list[1] = 9", kOk, L"list[1]", INT, L"9"},
    {L"var list[1.9] = 9", kOk, L"list[1]", INT, L"9"},
    {L"var list[0] += 5", kOk, L"list[0]", INT, L"6"},
    {L"var list[(i - 4)] = 8", kOk, L"list[1]", INT, L"8"},
    {L"var list[2] = 9", kError, L"list[1]", INT, L"2", L"lhs type:'INVALID' != rhs type:'NUMBER (INTEGER)'"},
    {L"var list[-1] = 9", kError, L"list[0]", INT, L"1", L"child_key_value: -1 out of list bounds: [0, 1]"},
    {L"var list[\"a\"] = 9", kError, L"list[0]", INT, L"1", L"lhs type:'INVALID' != rhs type:'NUMBER (INTEGER)'"},
    {L"var grid[1][0] = 7", kOk, L"grid[1][0]", INT, L"7"},
    {L"var grid[0][1] *= 10", kOk, L"grid[0][1]", INT, L"20"},
    // Hash-map entries: added or replaced; number keys by their display text.
    {L"var m[\"k\"] = 2", kOk, L"m[\"k\"]", INT, L"2"},
    {L"var m[\"new\"] = 1", kOk, L"m[\"new\"]", INT, L"1"},
    {L"var m[\"k\"] = \"s\"", kError, L"m[\"k\"]", INT, L"1", L"lhs type:'NUMBER (INTEGER)' != rhs type:'STRING'"},
    {L"var m[2] = 7", kOk, L"m[2]", INT, L"7"},
    {L"var m[2.5] = 7", kOk, L"m[\"2.500000\"]", INT, L"7"},
    {L"var m[\"k\"] -= 3", kOk, L"m[\"k\"]", INT, L"-2"},
    // Child keys of what is no container.
    {L"var nolist[0] = 1", kError, nullptr, INT, L"", L"invalid calc: var nolist[0] = 1"},
    {L"var random_name[0] = 1", kError, nullptr, INT, L"", L"invalid calc: var random_name[0] = 1"},
    // Ranges: each command writes its own, a name lives under one range only.
    {L"temp_globalvar g += 1", kOk, L"g", INT, L"11"},
    {L"datavar d = 5", kOk, L"d", INT, L"5"},
    {L"globalvar gl *= 2", kOk, L"gl", INT, L"6"},
    {L"systemvar sysVol = 60", kOk, L"sysVol", INT, L"60"},
    {L"globalvar i = 1", kError, L"i", INT, L"5",
     L"[ExecuteVarSet] existing var range: TEMP_LOCAL != wanted range: GLOBAL"},
    {L"var g = 1", kError, L"g", INT, L"10", L"existing var range: TEMP_GLOBAL != wanted range: TEMP_LOCAL"},
    {L"datavar g = 1", kError, L"g", INT, L"10", L"existing var range: TEMP_GLOBAL != wanted range: DATA"},
    {L"temp_globalvar d = 1", kError, L"d", INT, L"2", L"existing var range: DATA != wanted range: TEMP_GLOBAL"},
    {L"globalvar sysVol = 1", kError, L"sysVol", INT, L"50", L"existing var range: SYSTEM != wanted range: GLOBAL"},
    {L"systemvar nosuch = 1", kError, nullptr, INT, L"", L"nosuch is not a system variable"},
    {L"systemvar sysName = \"x\"", kError, L"sysName", STR, L"corvane", L"sysName is not a system variable"},
    {L"systemvar g = 1", kError, L"g", INT, L"10", L"g is not a system variable"},
};

// Each line runs three times over the same first values: a line's text is worked out at its first runs and kept,
// and the kept work must give what the first run gave.
constexpr int kRunsOfEachLine = 3;

TEST_F(VarCommandTest, AssignmentCases) {
  for (const AssignCase& c : kAssignCases) {
    TearDown();
    SetUp();
    for (int run = 1; run <= kRunsOfEachLine; ++run) {
      SCOPED_TRACE(NHelper::ws2s(c.line) + " (run " + std::to_string(run) + ")");
      SetVariables();
      ErrorLogs().clear();
      ASSERT_EQ(Run(c.line), c.result) << NHelper::ws2s(AllErrors());
      if (*c.error == L'\0') {
        EXPECT_TRUE(ErrorLogs().empty()) << NHelper::ws2s(AllErrors());
      } else {
        EXPECT_TRUE(Logged(c.error)) << NHelper::ws2s(AllErrors());
      }
      if (c.check) {
        const TokenPtr value = Eval(c.check);
        EXPECT_EQ(value->type, c.type) << NHelper::ws2s(value->GetTypeString());
        EXPECT_EQ(value->ToString(), c.value);
      }
    }
  }
}

// Copies and joins that would pass the game's total for script values are refused with one line, and the
// variable keeps its value; what fits is stored as before.
TEST_F(VarCommandTest, ValuesBeyondTheScriptValuesTotalAreRefused) {
  using qor::DecodeBudget::Kind;
  ASSERT_EQ(Run(L"var text = \"" + tstring(8000, L'x') + L"\""), CommandResult::success);  // 32 KB
  corvane_test::DecodeBudgetScope budget(Kind::script_values,
                                         qor::DecodeBudget::InUse(Kind::script_values) + (1 << 17));
  int stored = 0;
  for (int i = 0; i < 12; ++i) {
    if (Run(L"var copy" + std::to_wstring(i) + L" = text") == CommandResult::success) ++stored;
  }
  EXPECT_GE(stored, 1);
  EXPECT_LE(stored, 4);
  EXPECT_TRUE(Logged(L"script values would take")) << NHelper::ws2s(AllErrors());
  EXPECT_TRUE(Logged(L"(sysMaxScriptValuesMB): copy")) << NHelper::ws2s(AllErrors());
  EXPECT_EQ(Eval(L"i")->ToString(), L"5");
  ErrorLogs().clear();
  EXPECT_EQ(Run(L"var i = 6"), CommandResult::success);
  EXPECT_EQ(Run(L"var joined = text + text + text + text + text"), CommandResult::failure_error_handled);
  EXPECT_TRUE(Logged(L"(sysMaxScriptValuesMB): a joined text")) << NHelper::ws2s(AllErrors());
}

TEST_F(VarCommandTest, EachRangeWritesItsOwnTable) {
  const struct {
    const wchar_t* line;
    const wchar_t* name;
    VNVarRange range;
  } cases[] = {
      {L"var n1 = 1", L"n1", VNVarRange::TEMP_LOCAL},
      {L"temp_globalvar n2 = 1", L"n2", VNVarRange::TEMP_GLOBAL},
      {L"datavar n3 = 1", L"n3", VNVarRange::DATA},
      {L"globalvar n4 = 1", L"n4", VNVarRange::GLOBAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    ASSERT_EQ(Run(c.line), CommandResult::success);
    const bool local = c.range == VNVarRange::TEMP_LOCAL;
    const qor::VNVarTable& table = local ? Locals() : GameVars();
    const qor::VNVarTable& other = local ? GameVars() : Locals();
    ASSERT_TRUE(table.contains(c.name));
    EXPECT_EQ(table.at(c.name).range, c.range);
    EXPECT_FALSE(other.contains(c.name));
  }
  // Used once under a range, a name is refused under every other.
  EXPECT_EQ(Run(L"datavar n2 = 1"), CommandResult::failure_error_handled);
  EXPECT_EQ(Run(L"var n4 = 1"), CommandResult::failure_error_handled);
  EXPECT_EQ(Run(L"temp_globalvar n1 = 1"), CommandResult::failure_error_handled);
}

TEST_F(VarCommandTest, AssignedValuesAreCopies) {
  ASSERT_EQ(Run(L"var B = 3"), CommandResult::success);
  ASSERT_EQ(Run(L"var A = B"), CommandResult::success);
  ASSERT_EQ(Run(L"var B = 4"), CommandResult::success);
  EXPECT_EQ(Eval(L"A")->ToString(), L"3");

  ASSERT_EQ(Run(L"var copy = list"), CommandResult::success);
  ASSERT_EQ(Run(L"var copy[0] = 9"), CommandResult::success);
  EXPECT_EQ(Eval(L"list[0]")->ToString(), L"1");
  EXPECT_EQ(Eval(L"copy[0]")->ToString(), L"9");

  // A nested write keeps the inner list object the variable holds.
  const Calc::Token* inner = static_cast<Calc::ListToken&>(*Locals().at(L"grid").value)._content[1].get();
  ASSERT_EQ(Run(L"var grid[1][0] = 7"), CommandResult::success);
  EXPECT_EQ(static_cast<Calc::ListToken&>(*Locals().at(L"grid").value)._content[1].get(), inner);
}

// A variable's token that something else still holds is never changed by a later write: the holder keeps the
// value it took, the variable reads the new one. Kinds change freely where the rules allow it.
TEST_F(VarCommandTest, HeldValuesDoNotChangeUnderTheirHolder) {
  const struct {
    const wchar_t* line;
    const wchar_t* name;
    const wchar_t* before;
    const wchar_t* after;
  } cases[] = {
      {L"var i = 9", L"i", L"5", L"9"},
      {L"var i += 1", L"i", L"9", L"10"},
      {L"var s = \"a longer text than before\"", L"s", L"ab", L"a longer text than before"},
      {L"var s = \"c\"", L"s", L"a longer text than before", L"c"},
      {L"var f = 3", L"f", L"1.500000", L"3.000000"},
      {L"var b = false", L"b", L"true", L"false"},
      {L"temp_globalvar g *= 2", L"g", L"10", L"20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    const TokenPtr held = Eval(c.name);
    ASSERT_EQ(held->ToString(), c.before);
    ASSERT_EQ(Run(c.line), CommandResult::success) << NHelper::ws2s(AllErrors());
    EXPECT_EQ(held->ToString(), c.before);
    EXPECT_EQ(Eval(c.name)->ToString(), c.after);
    // The variable's new token, held by nothing else, is written again; the holder still keeps its value.
    ASSERT_EQ(Run(c.line), CommandResult::success) << NHelper::ws2s(AllErrors());
    EXPECT_EQ(held->ToString(), c.before);
  }
  EXPECT_EQ(Eval(L"i")->ToString(), L"11");
  EXPECT_EQ(Eval(L"g")->ToString(), L"40");
  // A number stored into a FLOAT stays a FLOAT.
  EXPECT_EQ(Eval(L"f")->type, FLT);
  EXPECT_TRUE(ErrorLogs().empty()) << NHelper::ws2s(AllErrors());
}

TEST_F(VarCommandTest, WritesBelongToTheCurrentLine) {
  ASSERT_TRUE(parser->GotoLine(3));
  ASSERT_EQ(Run(L"var list[0] = 7"), CommandResult::success);
  ASSERT_EQ(Run(L"datavar d = 9"), CommandResult::success);
  ASSERT_EQ(Run(L"var i = 8"), CommandResult::success);
  EXPECT_EQ(Eval(L"list[0]")->ToString(), L"7");

  // Back at an earlier line the values of that line come back, the child-key write included.
  ASSERT_TRUE(parser->GotoLine(1));
  EXPECT_EQ(Eval(L"list[0]")->ToString(), L"1");
  EXPECT_EQ(Eval(L"d")->ToString(), L"2");
  EXPECT_EQ(Eval(L"i")->ToString(), L"5");
}

TEST_F(VarCommandTest, LineShapes) {
  // Without blanks around the operator the line has too few tokens for the command table ...
  Run(L"var count+=1");
  EXPECT_FALSE(Locals().contains(L"count"));
  // ... while the routine itself takes it.
  EXPECT_EQ(NCommands::Execute_var(Info(L"var c=1", parser->GetData().unique_id)), CommandResult::success);
  EXPECT_EQ(NCommands::Execute_var(Info(L"var c+=1", parser->GetData().unique_id)), CommandResult::success);
  EXPECT_EQ(Eval(L"c")->ToString(), L"2");
  // A blank between the operator's characters makes it part of the name.
  EXPECT_EQ(Run(L"var count + = 1"), CommandResult::success);
  EXPECT_TRUE(Locals().contains(L"count +"));
  // "( )" groups on the right side are worked out by line execution first; the target stays as written.
  EXPECT_EQ(Run(L"var sum = (i + 1) * 2"), CommandResult::success);
  EXPECT_EQ(Eval(L"sum")->ToString(), L"12");
}

TEST_F(VarCommandTest, SourceParser) {
  const int32_t id = parser->GetData().unique_id;
  // `var` needs the parser it runs for; the other ranges fall back on the current one.
  EXPECT_EQ(NCommands::Execute_var(Info(L"var a = 1", -1)), CommandResult::failure_error_handled);
  EXPECT_EQ(NCommands::Execute_var(Info(L"var a = 1", id + 100)), CommandResult::failure_no_error);
  EXPECT_EQ(NCommands::Execute_datavar(Info(L"datavar a = 1", -1)), CommandResult::success);
  EXPECT_EQ(NCommands::Execute_globalvar(Info(L"globalvar i = 1", -1)), CommandResult::failure_error_handled);
  EXPECT_EQ(NCommands::Execute_var(Info(L"var", id)), CommandResult::failure_invalid_tokens);

  // A sub-script's `var` writes its own table, its `datavar` the game's.
  std::shared_ptr<qor::Parser> sub =
      qor::Parser::CreateWithContent(L"sub", L"// sub\n", qor::ScriptType::MAIN_STACK_SCRIPT);
  ASSERT_TRUE(qor::CParserMgr::GetInstance().PushParser(sub));
  const int32_t sub_id = sub->GetData().unique_id;
  EXPECT_EQ(NCommands::Execute_var(Info(L"var mine = 1", sub_id)), CommandResult::success);
  EXPECT_EQ(NCommands::Execute_datavar(Info(L"datavar shared = 1", sub_id)), CommandResult::success);
  EXPECT_TRUE(sub->_vars.getCurVal(true).contains(L"mine"));
  EXPECT_FALSE(Locals().contains(L"mine"));
  EXPECT_TRUE(GameVars().contains(L"shared"));
  // `var` for the base parser while the sub-script is the current one still writes the base parser's table.
  EXPECT_EQ(NCommands::Execute_var(Info(L"var base_only = 1", id)), CommandResult::success);
  EXPECT_TRUE(Locals().contains(L"base_only"));
  EXPECT_FALSE(sub->_vars.getCurVal(true).contains(L"base_only"));
  qor::CParserMgr::GetInstance().PopParser();
}

// A text run again is worked out from its first run (its split, its name's check, its right side's tokens); what
// it reads and writes is still what holds when it runs again.
TEST_F(VarCommandTest, AnAssignmentRunAgainReadsWhatHoldsThen) {
  const tstring step = L"var i = i + 1";
  ASSERT_EQ(Run(step), kOk);
  ASSERT_EQ(Run(L"var i = 10"), kOk);
  ASSERT_EQ(Run(step), kOk);
  EXPECT_EQ(Eval(L"i")->ToString(), L"11");

  // The name gone and made again under another range: the same text now meets the other range.
  const tstring grow = L"var n += 2";
  ASSERT_EQ(Run(L"var n = 1"), kOk);
  ASSERT_EQ(Run(grow), kOk);
  EXPECT_EQ(Eval(L"n")->ToString(), L"3");
  ASSERT_EQ(Run(L"eraseVars n"), kOk);
  ASSERT_EQ(Run(L"datavar n = 1"), kOk);
  ErrorLogs().clear();
  EXPECT_EQ(Run(grow), kError);
  EXPECT_TRUE(Logged(L"existing var range: DATA != wanted range: TEMP_LOCAL")) << NHelper::ws2s(AllErrors());
  EXPECT_EQ(Eval(L"n")->ToString(), L"1");

  // A name that became an object-type word since the text last ran is refused.
  const tstring fresh = L"var widget = 1";
  ASSERT_EQ(Run(fresh), kOk);
  qor::CCommandMgr::GetInstance().GetDataToModify().typeMap[qor::NType::cg].push_back(L"widget");
  ErrorLogs().clear();
  EXPECT_EQ(Run(fresh), kError);
  EXPECT_TRUE(Logged(L"variable name is of invalid format. name: widget")) << NHelper::ws2s(AllErrors());

  // A right side handed over with "{{ }}" (as the Lua bridge may) reads its brackets' values each time it runs.
  const ParseInfo bracketed = Info(L"var t = \"{{i}}\"", parser->GetData().unique_id);
  ASSERT_EQ(Run(L"var t = \"\""), kOk);
  ASSERT_EQ(NCommands::Execute_var(bracketed), kOk);
  EXPECT_EQ(Eval(L"t")->ToString(), L"11");
  ASSERT_EQ(Run(L"var i = 12"), kOk);
  ASSERT_EQ(NCommands::Execute_var(bracketed), kOk);
  EXPECT_EQ(Eval(L"t")->ToString(), L"12");
}

// ---- calls with side effects ----

// Every call a line holds runs once, whether the line assigns its value, holds it in a group, or is a condition
// line whose part that does not run holds it.
TEST_F(VarCommandTest, EachCallOfALineRunsOnce) {
  const struct {
    const wchar_t* line;
    CommandResult previous;
    const wchar_t* n_value;  // the display text of n afterwards; nullptr: n was not set
  } cases[] = {
      {L"var n = qoSize(qoListPushBack(list, 3))", kOk, L"3"},
      {L"temp_globalvar n = qoSize(qoListPushBack(list, 3))", kOk, L"3"},
      {L"datavar n = (qoSize(qoListPushBack(list, 3)))", kOk, L"3"},
      {L"var n = qoSize(qoListPushBack(list, 3)) | var n += 0", kOk, L"3"},
      {L"(qoListPushBack(list, 3))", kOk, nullptr},
      {L"if true var n = qoSize(qoListPushBack(list, 3))", kOk, L"3"},
      {L"if (qoSize(qoListPushBack(list, 3)) == 3) var n = 1", kOk, L"1"},
      {L"if false var n = 1 else var n = qoSize(qoListPushBack(list, 3))", kOk, L"3"},
      // The part that does not run still has its calls run once.
      {L"if false var n = qoSize(qoListPushBack(list, 3))", kOk, nullptr},
      {L"if true var n = 1 else var n = (qoListPushBack(list, 3))", kOk, L"1"},
      {L"elseif true var n = (qoSize(qoListPushBack(list, 3)))", CommandResult::success_potential_continue_if_block,
       L"3"},
      {L"else var n = (qoSize(qoListPushBack(list, 3)))", CommandResult::success_potential_continue_if_block, L"3"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    for (int run = 1; run <= kRunsOfEachLine; ++run) {
      SCOPED_TRACE(NHelper::ws2s(c.line) + " (run " + std::to_string(run) + ")");
      SetVariables();
      Run(c.line, c.previous);
      EXPECT_EQ(Eval(L"qoSize(list)")->ToString(), L"3") << NHelper::ws2s(AllErrors());
      const TokenPtr n = Eval(L"n");
      if (c.n_value) {
        EXPECT_EQ(n->ToString(), c.n_value);
      } else {
        EXPECT_EQ(n->type, Calc::TokenType::undefined);
      }
    }
  }
}

// ---- number keys ----

TEST_F(VarCommandTest, ANumberKeyNamesTheSameEntryEverywhere) {
  ASSERT_EQ(Run(L"var M = qoCreateVarHashMap()"), kOk);
  ASSERT_EQ(Run(L"var M[3] = 5"), kOk);
  ASSERT_EQ(Run(L"var M[2.5] = 7"), kOk);
  ASSERT_EQ(Run(L"var L = qoCreateVarList(1, M)"), kOk);
  const struct {
    const wchar_t* expression;
    const wchar_t* value;
  } cases[] = {
      {L"M[3]", L"5"},
      {L"qoHashMapHasKey(M, 3)", L"true"},
      {L"qoHashMapHasKey(M, \"3\")", L"true"},
      {L"qoHashMapHasKey(M, 2.5)", L"true"},
      {L"qoHashMapHasKey(M, 4)", L"false"},
      {L"qoListIndexWithHashKeyValue(L, 3, 5)", L"0"},
      {L"qoListIndexWithHashKeyValue(L, 2.5, 7)", L"0"},
      {L"qoListIndexWithHashKeyValue(L, 3, 6)", L"-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.expression));
    EXPECT_EQ(Eval(c.expression)->ToString(), c.value);
  }
}

// ---- conditions ----

struct ConditionCase {
  const wchar_t* line;
  CommandResult previous;
  CommandResult result;
  const wchar_t* t_value;  // the display text of t afterwards; nullptr: t was not set
  const wchar_t* error = L"";
};

constexpr auto kMore = CommandResult::success_potential_continue_if_block;

const ConditionCase kConditionCases[] = {
    {L"if true var t = 1", kOk, kOk, L"1"},
    {L"if false var t = 1", kOk, kMore, nullptr},
    {L"if true var t = 1 else var t = 2", kOk, kOk, L"1"},
    {L"if false var t = 1 else var t = 2", kOk, kMore, L"2"},
    {L"if false var t = 1 else", kOk, kOk, nullptr},
    {L"if (i == 5) var t = 1", kOk, kOk, L"1"},
    {L"if (i == 5 && b) var t = 1", kOk, kOk, L"1"},
    {L"if (i > 5) var t = 1 else var t = (i + 1)", kOk, kMore, L"6"},
    {L"if {{b}} var t = 1", kOk, kOk, L"1"},
    {L"if true \"var t = 3\"", kOk, kOk, L"3"},
    {L"if false \"var t = {{list[5]}}\"", kOk, kMore, nullptr},
    {L"if true if true var t = 4", kOk, kOk, L"4"},
    // The first else of the line is the outer line's.
    {L"if true if false var t = 4 else var t = 5", kOk, kOk, nullptr},
    {L"if false if true var t = 4 else var t = 5", kOk, kMore, L"5"},
    {L"if false var t = 1 else \"var t = 8\"", kOk, kMore, L"8"},
    {L"if true else var t = 2", kOk, kOk, nullptr},
    {L"if true \"var t = 1 | var t = 9\"", kOk, kOk, L"9"},
    {L"if false var t = 1 else \"var t = 1 | var t = 2\"", kOk, kMore, L"2"},
    {L"if (1 < 2) var t = 3 // a note", kOk, kOk, L"3"},
    {L"if true var t = 2 | var t = (t * 5)", kOk, kOk, L"10"},
    {L"if false var t = 2 | var t = 6", kOk, kMore, nullptr},
    {L"if (i) var t = 1", kOk, CommandResult::failure_error_handled, nullptr,
     L"condition expression: '5' is not a boolean."},
    {L"if i var t = 1", kOk, CommandResult::failure_error_handled, nullptr,
     L"condition expression: 'i' is not a boolean."},
    // Written without parentheses: the error says how to write it.
    {L"if i == 5 var t = 1", kOk, CommandResult::failure_error_handled, nullptr,
     L"condition expression: 'i' is not a boolean.\nonly a condition in parentheses is worked out, so this line's "
     L"condition is 'i' as it stands: put the whole condition in parentheses, as in 'if (i == 1) ...'"},
    {L"elseif i == 5 var t = 1", kMore, CommandResult::failure_error_handled, nullptr, L"as in 'elseif (i == 1) ...'"},
    {L"if (s) var t = 1", kOk, CommandResult::failure_error_handled, nullptr,
     L"condition expression: '\"ab\"' is not a boolean."},
    {L"if (nothing) var t = 1", kOk, CommandResult::failure_error_handled, nullptr, L"is not a boolean."},
    {L"elseif true var t = 1", kMore, kOk, L"1"},
    {L"elseif false var t = 1", kMore, kMore, nullptr},
    {L"elseif (s == \"ab\") \"var t = 6\"", kMore, kOk, L"6"},
    {L"elseif true var t = 1", kOk, kOk, nullptr},
    {L"elseif true var t = 1", CommandResult::failure_error_handled, kOk, nullptr},
    {L"elseif 3 var t = 1", kMore, CommandResult::failure_error_handled, nullptr,
     L"condition expression: '3' is not a boolean."},
    {L"else var t = 5", kMore, kOk, L"5"},
    {L"else \"var t = 7\"", kMore, kOk, L"7"},
    {L"else var t = 5", kOk, kOk, nullptr},
    {L"else var t = 5", CommandResult::failure_no_error, kOk, nullptr},
};

TEST_F(VarCommandTest, ConditionCases) {
  for (const ConditionCase& c : kConditionCases) {
    TearDown();
    SetUp();
    for (int run = 1; run <= kRunsOfEachLine; ++run) {
      SCOPED_TRACE(NHelper::ws2s(c.line) + " (run " + std::to_string(run) + ")");
      SetVariables();
      ErrorLogs().clear();
      EXPECT_EQ(Run(c.line, c.previous), c.result) << NHelper::ws2s(AllErrors());
      if (*c.error == L'\0') {
        EXPECT_TRUE(ErrorLogs().empty()) << NHelper::ws2s(AllErrors());
      } else {
        EXPECT_TRUE(Logged(c.error)) << NHelper::ws2s(AllErrors());
      }
      if (c.t_value) {
        ASSERT_TRUE(Locals().contains(L"t"));
        EXPECT_EQ(Eval(L"t")->ToString(), c.t_value);
      } else {
        EXPECT_FALSE(Locals().contains(L"t"));
      }
    }
  }
}

TEST_F(VarCommandTest, ConditionHandlersOnTheirOwn) {
  const int32_t id = parser->GetData().unique_id;
  // The `if` handler never looks at the command word.
  EXPECT_EQ(NCommands::Execute_vif(Info(L"elseif true var t = 1", id)), CommandResult::success);
  EXPECT_EQ(NCommands::Execute_vif(Info(L"elseif false var u = 1", id)), kMore);
  EXPECT_TRUE(Locals().contains(L"t"));
  EXPECT_FALSE(Locals().contains(L"u"));
  // Too few tokens once expanded.
  EXPECT_EQ(NCommands::Execute_vif(Info(L"if true", id)), CommandResult::failure_invalid_tokens);
  ParseInfo elseif_info = Info(L"elseif true", id);
  elseif_info.previous_result = kMore;
  EXPECT_EQ(NCommands::Execute_velseif(elseif_info), CommandResult::failure_invalid_tokens);
  // An `else` without a command part closes the chain and runs nothing.
  ParseInfo else_info = Info(L"else", id);
  else_info.previous_result = kMore;
  EXPECT_EQ(NCommands::Execute_velse(else_info), CommandResult::success);
}

TEST_F(VarCommandTest, ChainsAcrossScriptLines) {
  const struct {
    const wchar_t* script;
    const wchar_t* expected;  // "name=value" pairs of the locals r, a, q that are set, in that order
  } cases[] = {
      {L"if false var r = 1\nelseif false var r = 2\nelseif true var r = 3\nelse var r = 4\n", L"r=3"},
      {L"if false var r = 1\nelseif false var r = 2\nelse var r = 4\n", L"r=4"},
      {L"if true var r = 1\nelseif true var r = 2\nelse var r = 4\n", L"r=1"},
      // Any other command between the lines ends the chain.
      {L"if false var r = 1\nvar a = 1\nelse var r = 4\n", L"a=1"},
      // An else part of an `if` line does not end its chain: the next `elseif` runs too.
      {L"if false var a = 1 else var a = 2\nelseif true var q = 1\n", L"a=2 q=1"},
      // A bare else does.
      {L"if false var a = 1 else\nelseif true var q = 1\nelse var r = 4\n", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.script));
    TearDown();
    SetUp();
    parser->setScriptText(L"Scripts/chain.txt", c.script);
    parser->GotoLine(1);
    parser->setParserState(qor::ParserState::PARSE_CONT);
    parser->ReadScript(-1);
    tstring seen;
    for (const wchar_t* name : {L"r", L"a", L"q"}) {
      const TokenPtr value = Eval(name);
      if (value->type == Calc::TokenType::undefined) continue;
      if (!seen.empty()) seen += L' ';
      seen += tstring(name) + L"=" + value->ToString();
    }
    EXPECT_EQ(seen, c.expected);
    EXPECT_TRUE(ErrorLogs().empty()) << NHelper::ws2s(AllErrors());
  }
}

TEST_F(VarCommandTest, ConditionPartsThroughCommandMacros) {
  qor::ParserSysVars::CommandMacros().getCurValToModify()[L"setT"] = L"var t =";
  qor::ParserSysVars::CommandMacros().getCurValToModify()[L"when"] = L"if";
  const struct {
    const wchar_t* line;
    const wchar_t* t_value;
  } cases[] = {
      {L"if true setT 4", L"4"},           {L"if false setT 4 else setT 5", L"5"},
      {L"when (1 < 2) setT 6", L"6"},      {L"when false setT 6 else \"setT 7\"", L"7"},
      {L"if true when true setT 8", L"8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.line));
    Run(L"var t = 0");
    Run(c.line);
    EXPECT_TRUE(ErrorLogs().empty()) << NHelper::ws2s(AllErrors());
    EXPECT_EQ(Eval(L"t")->ToString(), c.t_value);
  }
}

TEST_F(VarCommandTest, ConditionReadsItsLineOverOtherTokens) {
  // A caller that hands tokens which are not the line's: the line decides.
  ParseInfo info = Info(L"if true var t = 7", parser->GetData().unique_id);
  info.tokens = ParseHandler::Line2QorTokens(L"if false var u = 1");
  EXPECT_EQ(NCommands::Execute_vif(info), CommandResult::success);
  EXPECT_EQ(Eval(L"t")->ToString(), L"7");
  EXPECT_FALSE(Locals().contains(L"u"));
}

// ---- lines run again ----

// The same lines run again and again while what they read changes between their runs: a value, its kind, the
// variable itself (erased, then made again under another range and kind), the text a "{{ }}" gives. Each run reads
// what holds then.
TEST_F(VarCommandTest, LinesRunAgainFollowTheirVariables) {
  const tstring add = L"var a = i + 1";
  const tstring branch = L"if (i > 6) var t = 1 else var t = 2";
  const tstring append = L"var s += i";
  const tstring quote = L"var u = \"{{i}}\"";
  const struct {
    tstring line;
    CommandResult result;
    const wchar_t* check;  // an expression read afterwards (nullptr: none)
    const wchar_t* value;  // its display text
    const wchar_t* error;  // an error line expected (empty: none at all)
  } steps[] = {
      {add, kOk, L"a", L"6", L""},
      {add, kOk, L"a", L"6", L""},
      {L"var i = 7", kOk, L"i", L"7", L""},
      {add, kOk, L"a", L"8", L""},
      {branch, kOk, L"t", L"1", L""},
      {branch, kOk, L"t", L"1", L""},
      {quote, kOk, L"u", L"7", L""},
      // Another kind of number.
      {L"var i = 2.5", kOk, L"i", L"2.500000", L""},
      {add, kOk, L"a", L"3.500000", L""},
      {add, kOk, L"a", L"3.500000", L""},
      {branch, kMore, L"t", L"2", L""},
      {branch, kMore, L"t", L"2", L""},
      {quote, kOk, L"u", L"2.500000", L""},
      // Gone.
      {L"eraseVars i", kOk, nullptr, L"", L""},
      {add, kError, L"a", L"3.500000", L"[ExecuteVarSet] rhs type:'"},
      {add, kError, L"a", L"3.500000", L"[ExecuteVarSet] rhs type:'"},
      {branch, kError, L"t", L"2", L"is not a boolean"},
      {branch, kError, L"t", L"2", L"is not a boolean"},
      // Made again as a game variable holding text.
      {L"temp_globalvar i = \"x\"", kOk, L"i", L"x", L""},
      {add, kError, L"a", L"3.500000", L"[ExecuteVarSet] rhs type:'INVALID'"},  // text and a number do not add
      {append, kOk, L"s", L"abx", L""},
      {append, kOk, L"s", L"abxx", L""},
      {quote, kOk, L"u", L"x", L""},
      {L"temp_globalvar i = \"y\"", kOk, L"i", L"y", L""},
      {append, kOk, L"s", L"abxxy", L""},
      {quote, kOk, L"u", L"y", L""},
      {quote, kOk, L"u", L"y", L""},
      {L"var i = 1", kError, L"i", L"y", L"existing var range: TEMP_GLOBAL != wanted range: TEMP_LOCAL"},
      {L"var i = 1", kError, L"i", L"y", L"existing var range: TEMP_GLOBAL != wanted range: TEMP_LOCAL"},
  };
  int number = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE("step " + std::to_string(++number) + ": " + NHelper::ws2s(step.line));
    ErrorLogs().clear();
    EXPECT_EQ(Run(step.line), step.result) << NHelper::ws2s(AllErrors());
    if (*step.error == L'\0') {
      EXPECT_TRUE(ErrorLogs().empty()) << NHelper::ws2s(AllErrors());
    } else {
      EXPECT_TRUE(Logged(step.error)) << NHelper::ws2s(AllErrors());
    }
    if (step.check) {
      EXPECT_EQ(Eval(step.check)->ToString(), step.value);
    }
  }
}

// A kept line finds its names again where it found them last, while the tables it looked in keep their entries:
// a local made over a game variable of the same name hides it from then on, one removed lets it show again, a
// target removed is made again, and another script's lines read that script's own table.
TEST_F(VarCommandTest, KeptNamesFollowTheTablesTheyAreIn) {
  const tstring add = L"var a = g + 1";
  const tstring branch = L"if (g > 5) var t = 1 else var t = 2";
  const struct {
    const wchar_t* change;  // what the step changes before its lines run (nullptr: nothing)
    int a;                  // a's value after `add`
    int t;                  // t's value after `branch`
  } steps[] = {
      {nullptr, 11, 1},
      {nullptr, 11, 1},
      {L"local g = 1", 2, 2},
      {nullptr, 2, 2},
      {L"local g = 7", 8, 1},
      {L"erase local g", 11, 1},
      {nullptr, 11, 1},
      {L"erase a and t", 11, 1},
      {L"game g = 0 (made again)", 1, 2},
      {nullptr, 1, 2},
      {L"game variables replaced, g = 9 (as a load does)", 10, 1},
      {nullptr, 10, 1},
  };
  int number = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE("step " + std::to_string(++number) + ": " + (step.change ? NHelper::ws2s(step.change) : ""));
    const tstring change = step.change ? step.change : L"";
    qor::VNVarTable& locals = parser->_vars.getCurValToModify();
    if (change == L"local g = 1") locals[L"g"] = VNVar(1.0f, VNVarRange::TEMP_LOCAL);
    if (change == L"local g = 7") locals[L"g"].value = Number(7);
    if (change == L"erase local g") locals.erase(L"g");
    if (change == L"erase a and t") {
      ASSERT_EQ(Run(L"eraseVars a t"), kOk);
    }
    if (change == L"game g = 0 (made again)") {
      qor::VNVarTable& game = qor::CoreHelper::SysVars().user_vars.getCurValToModify().el;
      game.erase(L"g");
      game[L"g"] = VNVar(0.0f, VNVarRange::TEMP_GLOBAL);
    }
    if (change == L"game variables replaced, g = 9 (as a load does)") {
      qor::LineTrackVar<qor::SysVars::UserVars>& game = qor::CoreHelper::SysVars().user_vars;
      qor::SysVars::UserVars loaded = game.getCurVal(true);
      loaded.el[L"g"] = VNVar(9.0f, VNVarRange::TEMP_GLOBAL);
      game.ClearHistory();
      game.PushNewVal(std::move(loaded));
    }
    ErrorLogs().clear();
    ASSERT_EQ(Run(add), kOk) << NHelper::ws2s(AllErrors());
    EXPECT_EQ(Run(branch), step.t == 1 ? kOk : kMore) << NHelper::ws2s(AllErrors());
    EXPECT_TRUE(ErrorLogs().empty()) << NHelper::ws2s(AllErrors());
    EXPECT_EQ(Eval(L"a")->ToString(), std::to_wstring(step.a));
    EXPECT_EQ(Eval(L"t")->ToString(), std::to_wstring(step.t));
    EXPECT_FALSE(GameVars().contains(L"a"));
  }

  // The lines of a sub-script that reads now read and write its own table: the base script's "a" stays as it was.
  std::shared_ptr<qor::Parser> sub =
      qor::Parser::CreateWithContent(L"sub", L"// sub\n", qor::ScriptType::MAIN_STACK_SCRIPT);
  ASSERT_TRUE(static_cast<qortests::CParserMgr&>(qor::CParserMgr::GetInstance()).PushParser_ForImmediateParsing(sub));
  sub->_vars.getCurValToModify()[L"g"] = VNVar(20.0f, VNVarRange::TEMP_LOCAL);
  for (int run = 1; run <= kRunsOfEachLine; ++run) {
    SCOPED_TRACE("sub-script, run " + std::to_string(run));
    ASSERT_EQ(ParseHandler::ParseLine_Actual(ParseHandler::ParseInfo::CreateWithLine(add), sub->GetData().unique_id,
                                             false, 0, CommandResult::success),
              kOk);
    const auto found = sub->_vars.getCurVal(true).find(L"a");
    ASSERT_NE(found, sub->_vars.getCurVal(true).end());
    EXPECT_EQ(found->second.value->ToString(), L"21");
  }
  qor::CParserMgr::GetInstance().PopParser();
  EXPECT_EQ(Eval(L"a")->ToString(), L"10");
  ASSERT_EQ(Run(add), kOk);
  EXPECT_EQ(Eval(L"a")->ToString(), L"10");
}

}  // namespace
