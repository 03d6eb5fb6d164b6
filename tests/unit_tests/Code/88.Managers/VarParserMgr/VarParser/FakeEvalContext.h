// Test helpers for the expression parser: an evaluation context with variables and functions the check
// sets up, and a capture of what the parser logs through the console fallback.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Platform/DebugStream.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/RunManagers.h"

namespace varparser_checks {

using Calc::Token;
using Calc::TokenType;
using TokenPtr = std::shared_ptr<Token>;

// Installed while it lives; the one installed before comes back afterwards.
class FakeEvalContext : public Calc::EvalContext {
 public:
  using Function = std::function<TokenPtr(std::deque<TokenPtr>& args, Calc::VarParser& caller)>;

  FakeEvalContext() : _previous(Install(this)) {}
  ~FakeEvalContext() override { Install(_previous); }
  FakeEvalContext(const FakeEvalContext&) = delete;
  FakeEvalContext& operator=(const FakeEvalContext&) = delete;

  TokenPtr GetVariableValue(const tstring& name) override {
    const auto found = variables.find(name);
    return found != variables.end() ? found->second : std::make_shared<Token>(Token::UndefinedToken());
  }

  TokenPtr CallFunction(const tstring& name, std::deque<TokenPtr>& args, Calc::VarParser& caller) override {
    calls.push_back(name);
    last_args = args;
    const auto found = functions.find(name);
    if (found == functions.end()) return std::make_shared<Token>(Token::UndefinedToken());
    return found->second(args, caller);
  }

  // Each "{{expression}}" becomes the display text of its value, evaluated by a parser of its own.
  tstring ReplaceVarBrackets(const tstring& text) override {
    tstring out;
    size_t from = 0;
    for (size_t open; (open = text.find(L"{{", from)) != tstring::npos;) {
      const size_t close = text.find(L"}}", open + 2);
      if (close == tstring::npos) break;
      out += text.substr(from, open - from);
      out += bracket_parser.Evaluate(text.substr(open + 2, close - open - 2), false)->ToString();
      from = close + 2;
    }
    return out + text.substr(from);
  }

  // The behaviour of the built-in test function: a plain copy (type, literal, number) of the first argument,
  // or 3 without one.
  void AddDevTestFunction() {
    functions[L"qoDevTestFunction"] = [](std::deque<TokenPtr>& args, Calc::VarParser&) {
      if (args.empty()) return std::make_shared<Token>(Token::Str2Token(L"3"));
      return std::make_shared<Token>(static_cast<const Token&>(*args.front()));
    };
  }

  std::unordered_map<tstring, TokenPtr> variables;
  std::unordered_map<tstring, Function> functions;
  std::vector<tstring> calls;
  std::deque<TokenPtr> last_args;
  Calc::VarParser bracket_parser;

 private:
  Calc::EvalContext* _previous;
};

// What was logged through the console fallback while it lived (all levels).
using LogCapture = corvane_test::ConsoleLog;

inline TokenPtr MakeList(std::initializer_list<Token> elements) {
  auto list = std::make_shared<Calc::ListToken>();
  for (const Token& element : elements) list->_content.push_back(std::make_shared<Token>(element));
  return list;
}

inline TokenPtr Number(double value) { return std::make_shared<Token>(value); }

}  // namespace varparser_checks
