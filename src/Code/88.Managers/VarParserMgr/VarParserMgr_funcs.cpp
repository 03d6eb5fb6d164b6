// The built-in function frame: the call of a function by name, the one function the call knows by itself, and the
// helpers of the calling convention that the modules in Modules/ share.
#include "88.Managers/VarParserMgr/VarParserMgr_funcs.h"

#include <fmt/xchar.h>

#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace funcs {

TokenPtr InvalidInput(Calc::VarParser& varparser) {
  varparser.PushInvalidInputError();
  return Invalid();
}

TokenPtr Failed(Calc::VarParser& varparser, const tstring& message) {
  varparser.PushError(message);
  return Invalid();
}

TokenPtr Invalid() { return std::make_shared<Calc::Token>(Calc::Token::InvalidToken()); }
TokenPtr Undefined() { return std::make_shared<Calc::Token>(Calc::Token::UndefinedToken()); }
TokenPtr Number(double value) { return std::make_shared<Calc::Token>(value); }
TokenPtr Integer(double value) { return std::make_shared<Calc::Token>(Calc::TokenType::INTEGER, value); }
TokenPtr Float(double value) { return std::make_shared<Calc::Token>(Calc::TokenType::FLOAT, value); }
TokenPtr Bool(bool value) { return std::make_shared<Calc::Token>(value); }
TokenPtr Text(const tstring& text) { return std::make_shared<Calc::Token>(text); }

bool AllNumbers(const Args& args) {
  for (const TokenPtr& arg : args) {
    if (!IsNumber(arg)) return false;
  }
  return true;
}

int32_t AsInt(const Calc::Token& token) { return Calc::TruncateToInt32(token.number); }

tstring TextOf(const Calc::Token& token) { return NHelper::RemoveQuotes(token.literal); }

}  // namespace funcs

namespace {

// With an argument, an independent copy of the first; without, INTEGER 3.
funcs::TokenPtr qoDevTestFunction(const CVarParserMgr::FunctionArgs& args) {
  if (args.empty() || !args.front()) return funcs::Integer(3);
  return args.front()->Clone();
}

}  // namespace

std::shared_ptr<Calc::Token> CVarParserMgr::CallFunction(const tstring& name, FunctionArgs& args,
                                                         Calc::VarParser& /*caller*/) {
  if (name == kDevTestFunction) return qoDevTestFunction(args);

  const auto it = _functions.find(name);
  if (it == _functions.end()) {
    LogOrConsole(kLogError, fmt::format(L"function does not exist: '{}'", name));
    return funcs::Undefined();
  }
  // Functions report into the manager's own evaluator, whichever evaluator runs the expression.
  std::shared_ptr<Calc::Token> result = it->second(args, *_varparser);
  return result ? result : funcs::Undefined();
}

}  // namespace qor
