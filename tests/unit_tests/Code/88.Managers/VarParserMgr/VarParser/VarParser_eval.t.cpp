// Checks of the expression evaluator: strict left-to-right order, groups, prefix signs, the "&&" short end,
// function-call groups, indexing groups and the failures of malformed expressions.
#include <gtest/gtest.h>

#include <string>

#include "88.Managers/VarParserMgr/VarParser/VarParser.h"
#include "Code/88.Managers/VarParserMgr/VarParser/FakeEvalContext.h"

namespace {

using namespace varparser_checks;

struct EvalCase {
  const wchar_t* text;
  TokenType type;
  double number = 0;  // checked for INTEGER and FLOAT results
};

class VarParserEvalTest : public testing::Test {
 protected:
  void SetUp() override {
    _context.AddDevTestFunction();
    _context.variables[L"a"] = Number(1);
    _context.variables[L"b"] = Number(2);
    _context.variables[L"t"] = std::make_shared<Token>(Token::TrueToken());
    _context.variables[L"list"] = MakeList({Token(10.0), Token(11.0), Token(12.0)});
    _context.variables[L"i"] = Number(0);
  }

  void ExpectAll(std::initializer_list<EvalCase> cases) {
    for (const EvalCase& c : cases) {
      LogCapture quiet;  // failing rows log their report
      const TokenPtr res = _parser.Evaluate(c.text, true);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->type, c.type) << NHelper::ws2s(c.text) << " gave " << NHelper::ws2s(res->ToString());
      if (res->IsNumber() && res->type == c.type) {
        EXPECT_EQ(res->number, c.number) << NHelper::ws2s(c.text);
      }
    }
  }

  FakeEvalContext _context;
  Calc::VarParser _parser;
};

TEST_F(VarParserEvalTest, OperatorsApplyLeftToRightWithoutPrecedence) {
  ExpectAll({
      {L"3 + 5 * 5", TokenType::INTEGER, 40},
      {L"3 + 5 + 8", TokenType::INTEGER, 16},
      {L"(3 + 5) * 8", TokenType::INTEGER, 64},
      {L"3 * (5 + 8)", TokenType::INTEGER, 39},
      {L"10 - 2 - 3", TokenType::INTEGER, 5},
      {L"1 + 1 == 2", TokenType::BTRUE},
      {L"2 == 1 + 1", TokenType::INVALID},
      {L"a + b * 2", TokenType::INTEGER, 6},
  });
}

TEST_F(VarParserEvalTest, PrefixSigns) {
  ExpectAll({
      {L"-3", TokenType::INTEGER, -3},
      {L"--2", TokenType::INTEGER, 2},
      {L"-3 + 4", TokenType::INTEGER, 1},
      {L"2 * -3", TokenType::INTEGER, -6},
      {L"-a", TokenType::INTEGER, -1},
      {L"!t", TokenType::BFALSE},
      {L"!!t", TokenType::BTRUE},
      {L"(1 - -1 - -1)", TokenType::INTEGER, 3},
      {L"qoDevTestFunction(-1)", TokenType::INTEGER, -1},
      {L"qoDevTestFunction(1, -1)", TokenType::INTEGER, 1},
      // A prefix sign is not a binary operator: the third sign stays binary and runs out of values.
      {L"1 - --2", TokenType::INVALID},
      // A sign as the last token is binary.
      {L"3 -", TokenType::INVALID},
      {L"-", TokenType::INVALID},
      {L"+ 3 5", TokenType::INVALID},
  });
}

TEST_F(VarParserEvalTest, AndReducesItsGroupAndEndsOnFalse) {
  ExpectAll({
      {L"true && false", TokenType::BFALSE},
      {L"true && true", TokenType::BTRUE},
      {L"(false && x) || true", TokenType::BFALSE},
      {L"false && (1 +", TokenType::BFALSE},
      {L"a == 1 && (b == 2)", TokenType::BTRUE},
      {L"a == 1 && b == 2", TokenType::INVALID},  // ((a == 1) && b) == 2: b is no boolean
      {L"a == 2 && b == 2", TokenType::BFALSE},
      {L"1 && true", TokenType::INVALID},
      {L"&& true", TokenType::INVALID},
      {L"true || false", TokenType::BTRUE},
      {L"true || 1", TokenType::INVALID},
  });
}

TEST_F(VarParserEvalTest, AndInsideACallCallsWithTheLeftSideOnly) {
  ExpectAll({{L"qoDevTestFunction(t && t)", TokenType::BTRUE}});
  ASSERT_EQ(_context.last_args.size(), 1u);
  EXPECT_EQ(_context.last_args[0]->type, TokenType::BTRUE);

  _context.calls.clear();
  ExpectAll({{L"qoDevTestFunction(false && qoNever())", TokenType::BFALSE}});
  EXPECT_EQ(_context.calls, std::vector<tstring>{L"qoDevTestFunction"});
}

TEST_F(VarParserEvalTest, GroupsAndCommas) {
  ExpectAll({
      {L"()", TokenType::BLANK},
      {L")", TokenType::INVALID},
      {L"1 + 2)", TokenType::INVALID},
      {L"(3 + 4", TokenType::INTEGER, 7},
      {L"1 + (2", TokenType::INTEGER, 2},
      {L"1, 2", TokenType::INTEGER, 2},
      {L"1, x", TokenType::IDENTIFIER},  // the last value comes back as it stands
      {L",", TokenType::INVALID},
      {L"3+ (qoDevTestFunction(3 + 5 * 5, 50) * 5)", TokenType::INTEGER, 203},
      {L"qoDevTestFunction(qoDevTestFunction(2) + 1)", TokenType::INTEGER, 3},
  });
}

TEST_F(VarParserEvalTest, Indexing) {
  ExpectAll({
      {L"list[0]", TokenType::INTEGER, 10},
      {L"list[(i + 1)]", TokenType::INTEGER, 11},
      {L"list[i + 1]", TokenType::INVALID},
      {L"list[-1]", TokenType::INTEGER, 11},  // the "-" is dropped with the bracket group
      {L"list[2] + 1", TokenType::INTEGER, 13},
      {L"list[b]", TokenType::INTEGER, 12},
      {L"[0]", TokenType::INVALID},
      {L"a[0]", TokenType::INVALID},
      {L"list]", TokenType::INVALID},
      {L"list[0", TokenType::INVALID},  // the unclosed bracket group holds two values
  });
}

TEST_F(VarParserEvalTest, TwoValuesWithoutOperator) {
  LogCapture log;
  EXPECT_EQ(_parser.Evaluate(L"1 2", false)->type, TokenType::INVALID);
  if (log.Active()) {
    EXPECT_NE(log.Take().find("invalid expression: no ops, but 2+ values"), std::string::npos);
  }
  // Silent when the first value is a container and three or more values are queued.
  EXPECT_EQ(_parser.Evaluate(L"list[1 2", false)->type, TokenType::INVALID);
  if (log.Active()) {
    EXPECT_EQ(log.Take(), "");
  }
}

TEST_F(VarParserEvalTest, MissingOperandLogsLackOfValues) {
  LogCapture log;
  EXPECT_EQ(_parser.Evaluate(L"3 *", false)->type, TokenType::INVALID);
  if (log.Active()) {
    EXPECT_NE(log.Take().find("invalid expression: lack of values"), std::string::npos);
  }
}

TEST_F(VarParserEvalTest, VariablesAreLookedUpOnUse) {
  ExpectAll({
      {L"a", TokenType::INTEGER, 1},
      {L"asdf == undefined", TokenType::BTRUE},
      {L"asdf != undefined", TokenType::BFALSE},
      {L"asdf", TokenType::undefined},
      {L"asdf + 1", TokenType::INVALID},
  });
  // The value is the variable's own token, not a copy.
  EXPECT_EQ(_parser.Evaluate(L"list", false), _context.variables[L"list"]);
}

}  // namespace
