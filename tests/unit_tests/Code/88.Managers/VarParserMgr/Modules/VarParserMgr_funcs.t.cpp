// Checks of the built-in functions over their edges: the call frame (argument counts and types), one table per
// module (containers, math, strings) with the result type, its text and the message each failure reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using Calc::TokenType;

qor::VNVar Global(std::shared_ptr<Calc::Token> value) {
  qor::VNVar var;
  var.range = qor::VNVarRange::TEMP_GLOBAL;
  var.value = std::move(value);
  return var;
}

struct Case {
  const wchar_t* expression;
  TokenType type;
  // The value's display text; nullptr: not compared.
  const wchar_t* text = nullptr;
  // A message the evaluator's error list must hold; nullptr: none is looked for.
  const wchar_t* error = nullptr;
};

class BuiltinFunctionChecks : public SysVarsFixture {
 protected:
  // Evaluated on the manager's own evaluator, into whose error list the functions report.
  static Calc::VarParser& Parser() { return *qor::CVarParserMgr::GetInstance().GetVarParser(); }

  static void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(NHelper::ws2s(c.expression));
      const auto res = Parser().Evaluate(c.expression, false);
      EXPECT_EQ(res->type, c.type) << NHelper::ws2s(res->GetTypeString());
      if (c.text) {
        EXPECT_EQ(res->ToString(), c.text);
      }
      if (c.error) {
        const std::vector<tstring>& errors = Parser().Errors();
        EXPECT_NE(std::find(errors.begin(), errors.end(), tstring(c.error)), errors.end())
            << (errors.empty() ? "no errors" : NHelper::ws2s(errors.front()));
      }
    }
  }
  static qor::VNVarTable& GameVars() { return qor::CoreHelper::SysVars().user_vars.getCurValToModify().el; }
};

TEST_F(BuiltinFunctionChecks, CallFrame) {
  Check({
      {L"qoDevTestFunction()", TokenType::INTEGER, L"3"},
      {L"3+ qoDevTestFunction(3 + 5 * 5, 50)", TokenType::INTEGER, L"43"},
      {L"qoMath::pi()", TokenType::FLOAT},
      {L"pi()", TokenType::INVALID},
      {L"qosize(qoCreateVarList(1))", TokenType::INVALID},
      // Too few, too many, wrongly typed.
      {L"qoSize()", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoSize(qoCreateVarList(1), 1)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoSize(3)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoMath::sin(\"x\")", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoMath::atan2(1)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoSubstring(\"ab\", 0)", TokenType::INVALID, nullptr, L"invalid input"},
      // An undefined name as an argument arrives as UNDEFINED, which the function refuses.
      {L"qoSize(nothing_here)", TokenType::INVALID, nullptr, L"identifier: 'nothing_here' is undefined."},
  });
}

TEST_F(BuiltinFunctionChecks, ContainerChangesReachTheVariable) {
  GameVars()[L"items"] = Global(std::make_shared<Calc::ListToken>());
  Check({
      {L"qoSize(qoListPushBack(items, 3))", TokenType::INTEGER, L"1"},
      {L"qoSize(items)", TokenType::INTEGER, L"1"},
      {L"qoListAppendBack(items, items)[1]", TokenType::INTEGER, L"3"},
      {L"qoSize(items)", TokenType::INTEGER, L"2"},
      {L"qoSize(qoClear(items))", TokenType::INTEGER, L"0"},
  });
  // An inserted value is a copy: changing the source afterwards leaves the list alone.
  GameVars()[L"inner"] = Global(std::make_shared<Calc::ListToken>());
  Check({
      {L"qoSize(qoListPushBack(items, inner))", TokenType::INTEGER, L"1"},
      {L"qoSize(qoListPushBack(inner, 1))", TokenType::INTEGER, L"1"},
      {L"qoSize(items[0])", TokenType::INTEGER, L"0"},
  });
}

TEST_F(BuiltinFunctionChecks, Containers) {
  Check({
      {L"qoCreateVarList(2000000000)", TokenType::INVALID},
      {L"qoCreateVarList(2.7)[1]", TokenType::undefined},
      {L"qoSize(qoCreateVarList(3, 1, 2))", TokenType::INTEGER, L"3"},
      {L"qoCreateVarList(3, 1, 2)[0]", TokenType::undefined},
      {L"qoCreateVarList(1, undefined_name)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoCreateVarHashMap(1)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoCopyDeep()", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoListPushAt(qoCreateVarList(0), 0, 1)", TokenType::INVALID, nullptr, L"index: '0' out of range: [0, -1]"},
      {L"qoListPopAt(qoCreateVarList(2), 2)", TokenType::INVALID, nullptr, L"index: '2' out of range: [0, 1]"},
      {L"qoListPopFront(qoCreateVarList(0))", TokenType::INVALID, nullptr, L"list is empty"},
      {L"qoListPopBack(3)", TokenType::INVALID},
      {L"qoSize(qoListAppendBack(qoCreateVarList(2), qoCreateVarList(0)))", TokenType::INTEGER, L"2"},
      {L"qoListIndexEmptyFirst(qoListPushBack(qoCreateVarList(1, 3), qoCreateVarHashMap()))", TokenType::INTEGER, L"1"},
      {L"qoListIndexEmptyFirst(qoCreateVarList(2, qoCreateVarList(0)))", TokenType::INTEGER, L"-1"},
      {L"qoListIndexEmptyFirst(qoCreateVarList(0))", TokenType::INTEGER, L"-1"},
      {L"qoListIndexWithHashKeyValue(qoCreateVarList(0), \"k\", 1)", TokenType::INTEGER, L"-1"},
      {L"qoListIndexWithHashKeyValue(qoCreateVarList(1), qoCreateVarList(0), 1)", TokenType::INVALID, nullptr,
       L"invalid input"},
      {L"qoHashMapHasKey(qoCreateVarHashMap(), qoCreateVarList(0))", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoSize(\"a\\\"b\")", TokenType::INTEGER, L"3"},
      {L"qoIsEmpty(\"\")", TokenType::BTRUE},
      {L"qoIsEmpty(qoCreateVarList(1))", TokenType::BFALSE},
      {L"qoIsEmpty(true)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoClear(\"abc\")", TokenType::INVALID, nullptr, L"invalid token type: STRING"},
      {L"qoClear(qoCreateVarList(1), 1)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoShuffle(qoCreateVarList(0))", TokenType::LIST},
      {L"qoShuffle(qoCreateVarHashMap())", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoCreateVarHashMapFromJson(\"/test_data/absent.json\")", TokenType::INVALID, nullptr,
       L"failed to load: '/test_data/absent.json'"},
      {L"qoCreateVarHashMapFromJson(\"/test_data/hashmaptest_invalid.json\")", TokenType::INVALID, nullptr,
       L"invalid json. filepath: '/test_data/hashmaptest_invalid.json'"},
      {L"qoCreateVarHashMapFromJson(3)", TokenType::INVALID},
  });
  // A map value compares with its type: INTEGER 3 is not FLOAT 3.0.
  GameVars()[L"rows"] = Global(std::make_shared<Calc::ListToken>());
  auto row = std::make_shared<Calc::HashMapToken>();
  row->_content[L"k"] = std::make_shared<Calc::Token>(3.0);
  static_cast<Calc::ListToken&>(*GameVars()[L"rows"].value)._content.push_back(row);
  Check({
      {L"qoListIndexWithHashKeyValue(rows, \"k\", 3)", TokenType::INTEGER, L"0"},
      {L"qoListIndexWithHashKeyValue(rows, \"k\", 3.0)", TokenType::INTEGER, L"-1"},
      {L"qoListIndexWithHashKeyValue(rows, \"other\", 3)", TokenType::INTEGER, L"-1"},
  });
}

// A created list is bounded by what a line may sensibly make.
TEST_F(BuiltinFunctionChecks, CreatedListsAreBounded) {
  Check({
      {L"qoCreateVarList(5000000, 1)", TokenType::INVALID, nullptr, L"list size too large: 5000000 (at most 100000)"},
      {L"qoCreateVarList(100001)", TokenType::INVALID, nullptr, L"list size too large: 100001 (at most 100000)"},
      {L"qoSize(qoCreateVarList(100000, 1))", TokenType::INTEGER, L"100000"},
      {L"qoCreateVarList(100000, \"a\")[99999]", TokenType::STRING, L"a"},
  });
}

// The list functions reckon the size of what they would make against the game's total for script values before
// they make it: a list of lists, a copy, and a list appended to itself again and again are refused in time.
TEST_F(BuiltinFunctionChecks, ListsBeyondTheScriptValuesTotalAreRefusedBeforeTheyAreMade) {
  using qor::DecodeBudget::Kind;
  GameVars()[L"items"] = Global(Parser().Evaluate(L"qoCreateVarList(1000, 1)", false));
  corvane_test::DecodeBudgetScope budget(Kind::script_values,
                                         qor::DecodeBudget::InUse(Kind::script_values) + (1 << 20));
  const auto refused = [](const wchar_t* expression) {
    const std::shared_ptr<Calc::Token> result = Parser().Evaluate(expression, false);
    const std::vector<tstring>& errors = Parser().Errors();
    return result->type == TokenType::INVALID && std::any_of(errors.begin(), errors.end(), [](const tstring& error) {
             return error.starts_with(L"the result would take");
           });
  };
  EXPECT_TRUE(refused(L"qoCreateVarList(1000, qoCreateVarList(1000))"));
  EXPECT_TRUE(refused(L"qoCreateVarList(100000, \"a\")"));
  EXPECT_TRUE(refused(L"qoCopyDeep(qoCreateVarList(10, items))"));
  int doublings = 0;
  while (doublings < 10 && !refused(L"qoListAppendBack(items, items)")) ++doublings;
  EXPECT_LT(doublings, 10);
  EXPECT_EQ(Parser().Evaluate(L"qoSize(items)", false)->ToString(), std::to_wstring(1000 << doublings));
  EXPECT_EQ(Parser().Evaluate(L"qoSize(qoCreateVarList(100, 1))", false)->ToString(), L"100");
}

TEST_F(BuiltinFunctionChecks, Math) {
  Check({
      {L"qoMath::abs(-3)", TokenType::INTEGER, L"3"},
      {L"qoMath::abs(-3.5)", TokenType::FLOAT},
      {L"qoMath::sqrt(9)", TokenType::FLOAT},
      {L"qoMath::sqrt(-1)", TokenType::FLOAT},
      {L"qoMath::asin(2)", TokenType::FLOAT},
      {L"qoMath::r_to_z(0.5)", TokenType::FLOAT, L"50.000000"},
      {L"qoMath::pi(1)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoMax(2.0)", TokenType::INTEGER, L"2"},
      {L"qoMax()", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoMin(1, \"a\")", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoMax(3000000000.0)", TokenType::INTEGER, L"2147483647"},
      {L"qoRoundToInteger(2.5)", TokenType::INTEGER, L"3"},
      {L"qoRoundToInteger(-2.5)", TokenType::INTEGER, L"-3"},
      {L"qoRoundToInteger(0.49999999)", TokenType::INTEGER, L"1"},
      {L"qoFloor(-0.5)", TokenType::INTEGER, L"-1"},
      {L"qoFloor(3.9999999)", TokenType::INTEGER, L"4"},
      {L"qoFloor(10000000000.0)", TokenType::INTEGER, L"2147483647"},
      {L"qoRandom(4, 4)", TokenType::INTEGER, L"4"},
      {L"qoRandom(1, 2, 3)", TokenType::INVALID},
      {L"qoRandom(1, \"a\")", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoTimeNow(2024)", TokenType::INVALID, nullptr, L"invalid input"},
  });
  const double atan2 = Parser().Evaluate(L"qoMath::atan2(1, 0)", false)->number;
  EXPECT_DOUBLE_EQ(atan2, std::acos(-1.0) / 2);
  EXPECT_DOUBLE_EQ(Parser().Evaluate(L"qoMath::z_to_r(100)", false)->number, 0.9999999776482582);
  // A wrong count of numbers fails without a message of its own.
  Parser().Evaluate(L"qoRandom()", false);
  EXPECT_TRUE(std::find(Parser().Errors().begin(), Parser().Errors().end(), L"invalid input") ==
              Parser().Errors().end());
  for (int i = 0; i < 50; ++i) {
    const double value = Parser().Evaluate(L"qoRandom(-2000000000, 2000000000)", false)->number;
    ASSERT_GE(value, -2000000000.0);
    ASSERT_LE(value, 2000000000.0);
    const double narrow = Parser().Evaluate(L"qoRandom(5.9, 2.9)", false)->number;
    ASSERT_GE(narrow, 2.0);
    ASSERT_LE(narrow, 5.0);
  }
  const auto year = Parser().Evaluate(L"qoTimeNow(\"%Y\")", false);
  ASSERT_EQ(year->type, TokenType::STRING);
  EXPECT_EQ(year->ToString().size(), 4u);
}

TEST_F(BuiltinFunctionChecks, Strings) {
  Check({
      {L"qoSubstring(\"asdf2\", 5, 0)", TokenType::STRING, L""},
      {L"qoSubstring(\"asdf2\", 6, 0)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoSubstring(\"asdf2\", 4, 2)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoSubstring(\"asdf2\", -1, 1)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoSubstring(\"a\\na\", 2, 2)", TokenType::STRING, L"a"},
      // An escaped quote left alone in the result no longer reads as a string: the empty text.
      {L"qoSubstring(\"a\\\"b\", 1, 1)", TokenType::STRING, L""},
      {L"qoRemoveSuffix(\"asdf\", 0)", TokenType::STRING, L"asdf"},
      {L"qoRemoveSuffix(\"asdf\", 5)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoRemoveSuffix(\"asdf\", -1)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoRemoveSuffix(\"a\\\\\\\\b\", 1)", TokenType::STRING, L"a"},
      {L"qoRemoveSuffix(\"asdf\", \"\")", TokenType::STRING, L"asdf"},
      {L"qoRemoveSuffix(\"asdf\", true)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoNumberToString(3.12)", TokenType::STRING, L"3.120000"},
      {L"qoNumberToString(3.12, 8)", TokenType::STRING, L"3.12000000"},
      {L"qoNumberToString(2.996, 2)", TokenType::STRING, L"2.99"},
      {L"qoNumberToString(3.9, 0)", TokenType::STRING, L"3"},
      {L"qoNumberToString(-0.5, 0)", TokenType::STRING, L"-0"},
      {L"qoNumberToString(3, -1)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoNumberToString(\"3\")", TokenType::INVALID, nullptr, L"invalid input"},
      // No more decimals than a line holds.
      {L"qoNumberToString(1.5, 100000000)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoNumberToString(1.5, 1048575)", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoSubstringCount(\"aaa\", \"aa\")", TokenType::INTEGER, L"2"},
      {L"qoSubstringCount(\"\", \"\")", TokenType::INTEGER, L"0"},
      {L"qoSubstringCount(\"a\", \"\")", TokenType::INVALID, nullptr, L"invalid input"},
      {L"qoSubstringCount(\"a\", \"abc\")", TokenType::INTEGER, L"0"},
  });
  // A huge number is written whole.
  GameVars()[L"big"] = Global(std::make_shared<Calc::Token>(TokenType::FLOAT, 1e300));
  const auto huge = Parser().Evaluate(L"qoNumberToString(big)", false);
  ASSERT_EQ(huge->type, TokenType::STRING);
  EXPECT_GT(huge->ToString().size(), 300u);
  // As many decimals as fill a line with the whole part and the point.
  const auto longest = Parser().Evaluate(L"qoNumberToString(1.5, 1048574)", false);
  ASSERT_EQ(longest->type, TokenType::STRING);
  EXPECT_EQ(longest->ToString().size(), 1048576u);
}

}  // namespace
