// The single operations of the expression evaluator: binary and prefix operators (no implicit conversions),
// built-in function calls, list and hash-map indexing and name look-up. Used by Eval and EvalOp.
#include <fmt/xchar.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser.h"
#include "89.Misc/Helper.h"

namespace Calc {

namespace {

std::shared_ptr<Token> NewToken(const Token& token) { return std::make_shared<Token>(token); }

// ---- binary operators ----

enum class Operands { numbers, strings, integers, booleans, any };

bool AreAccepted(Operands operands, const Token& lhs, const Token& rhs) {
  switch (operands) {
    case Operands::numbers:
      return lhs.IsNumber() && rhs.IsNumber();
    case Operands::strings:
      return lhs.type == TokenType::STRING && rhs.type == TokenType::STRING;
    case Operands::integers:
      return lhs.type == TokenType::INTEGER && rhs.type == TokenType::INTEGER;
    case Operands::booleans:
      return lhs.IsBool() && rhs.IsBool();
    case Operands::any:
      return true;
  }
  return false;
}

// Null when the operation has no value (an integer division by zero).
using InfixApply = std::shared_ptr<Token> (*)(const Token& lhs, const Token& rhs);

std::shared_ptr<Token> NumberResult(const Token& lhs, const Token& rhs, double value) {
  return std::make_shared<Token>(lhs.CommonNumberType(rhs), value);
}
std::shared_ptr<Token> BoolResult(bool value) { return std::make_shared<Token>(value); }
std::shared_ptr<Token> IntegerResult(int32_t value) {
  return std::make_shared<Token>(TokenType::INTEGER, static_cast<double>(value));
}
int32_t Int(const Token& token) { return TruncateToInt32(token.number); }

// Two whole numbers have no quotient or remainder by zero; real numbers get the IEEE value.
bool IsIntegerByZero(const Token& lhs, const Token& rhs, const wchar_t* operation) {
  if (lhs.CommonNumberType(rhs) != TokenType::INTEGER || rhs.number != 0) return false;
  LogOrConsole(2, fmt::format(L"invalid expression: integer {} by zero: {}", operation, lhs.ToString()));
  return true;
}

std::shared_ptr<Token> Add(const Token& l, const Token& r) { return NumberResult(l, r, l.number + r.number); }
std::shared_ptr<Token> Join(const Token& l, const Token& r) {
  // The texts are joined as written, escapes included: drop l's closing and r's opening quote.
  tstring joined = l.literal;
  if (!joined.empty()) joined.pop_back();
  joined.append(r.literal, r.literal.empty() ? 0 : 1);
  return std::make_shared<Token>(TokenType::STRING, std::move(joined));
}
std::shared_ptr<Token> Subtract(const Token& l, const Token& r) { return NumberResult(l, r, l.number - r.number); }
std::shared_ptr<Token> Multiply(const Token& l, const Token& r) { return NumberResult(l, r, l.number * r.number); }
std::shared_ptr<Token> Divide(const Token& l, const Token& r) {
  if (IsIntegerByZero(l, r, L"division")) return nullptr;
  return NumberResult(l, r, l.number / r.number);
}
std::shared_ptr<Token> Modulo(const Token& l, const Token& r) {
  if (IsIntegerByZero(l, r, L"remainder")) return nullptr;
  return NumberResult(l, r, std::fmod(l.number, r.number));
}
std::shared_ptr<Token> Power(const Token& l, const Token& r) {
  return std::make_shared<Token>(TokenType::INTEGER, std::pow(l.number, r.number));
}
std::shared_ptr<Token> Less(const Token& l, const Token& r) { return BoolResult(l.number < r.number); }
std::shared_ptr<Token> Greater(const Token& l, const Token& r) { return BoolResult(l.number > r.number); }
std::shared_ptr<Token> LessEqual(const Token& l, const Token& r) { return BoolResult(l.number <= r.number); }
std::shared_ptr<Token> GreaterEqual(const Token& l, const Token& r) { return BoolResult(l.number >= r.number); }
std::shared_ptr<Token> BitOr(const Token& l, const Token& r) { return IntegerResult(Int(l) | Int(r)); }
std::shared_ptr<Token> BitAnd(const Token& l, const Token& r) { return IntegerResult(Int(l) & Int(r)); }
std::shared_ptr<Token> ShiftLeft(const Token& l, const Token& r) {
  return IntegerResult(static_cast<int32_t>(static_cast<uint32_t>(Int(l)) << (Int(r) & 31)));
}
std::shared_ptr<Token> ShiftRight(const Token& l, const Token& r) { return IntegerResult(Int(l) >> (Int(r) & 31)); }
std::shared_ptr<Token> Or(const Token& l, const Token& r) {
  return BoolResult(l.type == TokenType::BTRUE || r.type == TokenType::BTRUE);
}
std::shared_ptr<Token> And(const Token& l, const Token& r) {
  return BoolResult(l.type == TokenType::BTRUE && r.type == TokenType::BTRUE);
}
std::shared_ptr<Token> Equal(const Token& l, const Token& r) { return BoolResult(l.ValueEquals(r)); }
std::shared_ptr<Token> NotEqual(const Token& l, const Token& r) { return BoolResult(!l.ValueEquals(r)); }

struct InfixRule {
  TokenType op;
  Operands operands;
  InfixApply apply;
};

// Every operator with the operand types it accepts; the first matching row applies.
constexpr std::array<InfixRule, 19> infix_rules = {{
    {TokenType::PLUS, Operands::numbers, Add},
    {TokenType::PLUS, Operands::strings, Join},
    {TokenType::MINUS, Operands::numbers, Subtract},
    {TokenType::MULTIPLY, Operands::numbers, Multiply},
    {TokenType::DIVIDE, Operands::numbers, Divide},
    {TokenType::MODULO, Operands::numbers, Modulo},
    {TokenType::POWER, Operands::numbers, Power},
    {TokenType::LESS, Operands::numbers, Less},
    {TokenType::GREATER, Operands::numbers, Greater},
    {TokenType::LESS_EQUAL, Operands::numbers, LessEqual},
    {TokenType::GREATER_EQUAL, Operands::numbers, GreaterEqual},
    {TokenType::BIT_OR, Operands::integers, BitOr},
    {TokenType::BIT_AND, Operands::integers, BitAnd},
    {TokenType::SHIFT_LEFT, Operands::integers, ShiftLeft},
    {TokenType::SHIFT_RIGHT, Operands::integers, ShiftRight},
    {TokenType::OR, Operands::booleans, Or},
    {TokenType::AND, Operands::booleans, And},
    {TokenType::EQUAL, Operands::any, Equal},
    {TokenType::NOT_EQUAL, Operands::any, NotEqual},
}};

}  // namespace

bool VarParser::EvalInfixOp(std::shared_ptr<Token>& result, const std::shared_ptr<Token>& lhs_, const Token& op,
                            const std::shared_ptr<Token>& rhs_) {
  result = NewToken(Token::InvalidToken());
  TECORE_CHECK(lhs_ && rhs_);
  if (!lhs_ || !rhs_) return false;
  for (const InfixRule& rule : infix_rules) {
    if (rule.op != op.type || !AreAccepted(rule.operands, *lhs_, *rhs_)) continue;
    std::shared_ptr<Token> value = rule.apply(*lhs_, *rhs_);
    if (!value) return false;
    result = std::move(value);
    return true;
  }
  return false;
}

bool VarParser::EvalPrefixOp(std::shared_ptr<Token>& result, const Token& op, const std::shared_ptr<Token>& val_) {
  result = NewToken(Token::InvalidToken());
  TECORE_CHECK(val_);
  if (!val_) return false;
  const Token& operand = *val_;
  switch (op.type) {
    case TokenType::PREFIX_PLUS:
      if (!operand.IsNumber()) return false;
      result = operand.Clone();
      return true;
    case TokenType::PREFIX_MINUS:
      if (!operand.IsNumber()) return false;
      result = std::make_shared<Token>(operand.type, -operand.number);
      return true;
    case TokenType::PREFIX_NOT:
      if (!operand.IsBool()) return false;
      result = NewToken(operand.type == TokenType::BTRUE ? Token::FalseToken() : Token::TrueToken());
      return true;
    default:
      return false;
  }
}

bool VarParser::EvalFunctionOp(std::shared_ptr<Token>& result, const tstring& name, const Values& args) {
  result = NewToken(Token::InvalidToken());
  Values call_args;
  for (const std::shared_ptr<Token>& val : args) {
    TECORE_CHECK(val);
    if (!val) return false;
    // A named variable goes in as its own value, so container functions change the variable itself.
    call_args.push_back(val->type == TokenType::IDENTIFIER ? GetIdentifierValue(val->literal) : val);
  }

  std::shared_ptr<Token> res;
  if (EvalContext* context = EvalContext::Installed()) {
    res = context->CallFunction(name, call_args, *this);
  } else {
    LogOrConsole(2, fmt::format(L"function does not exist: '{}'", name));
    res = NewToken(Token::UndefinedToken());
  }
  TECORE_CHECK(res);
  if (!res || res->type == TokenType::undefined || res->type == TokenType::INVALID) return false;
  result = std::move(res);
  return true;
}

bool VarParser::EvalIndexOp(std::shared_ptr<Token>& result, Values& values) {
  result = NewToken(Token::InvalidToken());
  const Values group = std::exchange(values, Values{});
  if (group.size() != 2 || !group[0] || !group[1]) return false;
  const std::shared_ptr<Token>& container = group[0];
  std::shared_ptr<Token> index = group[1];
  if (index->type == TokenType::IDENTIFIER) index = GetIdentifierValue(index->literal);

  if (auto* list = dynamic_cast<ListToken*>(container.get())) {
    if (!index->IsNumber()) return false;
    const int32_t position = TruncateToInt32(index->number);
    const auto size = static_cast<int64_t>(list->_content.size());
    if (position < 0 || position >= size) {
      LogOrConsole(2, fmt::format(L"index: '{}' out of range: [0, {}]", position, size - 1));
      return false;
    }
    result = list->_content[static_cast<size_t>(position)];
    return true;
  }
  if (auto* map = dynamic_cast<HashMapToken*>(container.get())) {
    if (index->type != TokenType::STRING && !index->IsNumber()) return false;
    // A number key stands for its display text, the same text under which assignments store it.
    const tstring key = index->IsNumber() ? index->ToString() : NHelper::RemoveQuotes(index->literal);
    const auto found = map->_content.find(key);
    result = found != map->_content.end() ? found->second : NewToken(Token::UndefinedToken());
    return true;
  }
  return false;
}

std::shared_ptr<Token> VarParser::GetIdentifierValue(const tstring& name) {
  std::shared_ptr<Token> value;
  if (EvalContext* context = EvalContext::Installed()) value = context->GetVariableValue(name);
  if (!value) value = NewToken(Token::UndefinedToken());
  if (value->type == TokenType::undefined) PushError(fmt::format(L"identifier: '{}' is undefined.", name));
  return value;
}

}  // namespace Calc
