// Robustness of the expression parser against arbitrary input: random texts built from the expression
// alphabet and from arbitrary code points must always give a value, never a crash or a hang.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Code/88.Managers/VarParserMgr/VarParser/FakeEvalContext.h"

namespace {

using varparser_checks::FakeEvalContext;

// Characters that drive the tokenizer and the evaluator into every branch: operators, brackets, quotes,
// digits, names, white space and the bracket-replacement marks.
constexpr std::wstring_view kAlphabet = L"0123456789.+-*/%<>=!&|^~()[]{},:;\"'\\ \t abcxyzqo_\u3000\u3042";

tstring RandomText(std::mt19937& random, bool any_code_point) {
  std::uniform_int_distribution<int> length(0, 48);
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  std::uniform_int_distribution<int> code_point(1, 0x2FFFF);
  tstring text;
  for (int i = length(random); i > 0; --i) {
    text.push_back(any_code_point && i % 3 == 0 ? static_cast<wchar_t>(code_point(random)) : kAlphabet[pick(random)]);
  }
  return text;
}

TEST(VarParserFuzzTest, RandomTextsAlwaysGiveAValue) {
  FakeEvalContext context;
  auto list = std::make_shared<Calc::ListToken>();
  list->_content.push_back(std::make_shared<Calc::Token>(Calc::Token::Str2Token(L"1")));
  context.variables[L"a"] = list;
  context.variables[L"b"] = std::make_shared<Calc::HashMapToken>();
  context.functions[L"qo"] = [](std::deque<std::shared_ptr<Calc::Token>>& args, Calc::VarParser&) {
    return args.empty() ? std::make_shared<Calc::Token>(Calc::Token::BlankToken()) : args.front();
  };

  Calc::VarParser parser;
  std::mt19937 random(20261216);
  for (int i = 0; i < 20000; ++i) {
    const tstring text = RandomText(random, i % 2 == 1);
    const std::shared_ptr<Calc::Token> value = parser.Evaluate(text, false);
    ASSERT_NE(value, nullptr) << NHelper::ws2s(text);
  }
}

TEST(VarParserFuzzTest, DeeplyNestedAndUnbalancedInput) {
  FakeEvalContext context;
  Calc::VarParser parser;
  const std::vector<tstring> texts = {
      tstring(5000, L'('),        tstring(5000, L')'),         tstring(5000, L'['),
      tstring(2000, L'-') + L"1", L"\"" + tstring(3000, L'{'), tstring(3000, L'!') + L"true",
      tstring(4000, L'a') + L"[", L"1" + tstring(3000, L'+'),
  };
  for (const tstring& text : texts) EXPECT_NE(parser.Evaluate(text, false), nullptr);
}

}  // namespace
