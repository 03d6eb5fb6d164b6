// The single operations of the expression evaluator: binary and prefix operators (no implicit conversions),
// built-in function calls, list and hash-map indexing and name look-up. Used by Eval and ReduceGroup.
#include <fmt/xchar.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_eval.h"
#include "89.Misc/Helper.h"

namespace Calc {

// Carries out single operations on values and hands each answer back through an Operand. Binary
// operators are looked up in a table of rows that pair an operator with the operand types it
// accepts. Prefix operators go through a switch, calls go to the installed EvalContext, and
// indexing depends on the container's class. EvalInfixOp, EvalPrefixOp, EvalFunctionOp and
// EvalIndexOp empty the result first, so a return of false leaves it empty. Computed numbers and
// joined texts are written into tokens from NewLocalToken, while booleans refer to the constants
// defined here.
const Token& TrueConstant() {
  static const Token constant = Token::TrueToken();
  return constant;
}
const Token& FalseConstant() {
  static const Token constant = Token::FalseToken();
  return constant;
}
const Token& InvalidConstant() {
  static const Token constant = Token::InvalidToken();
  return constant;
}
const Token& UndefinedConstant() {
  static const Token constant = Token::UndefinedToken();
  return constant;
}
const Token& BlankConstant() {
  static const Token constant = Token::BlankToken();
  return constant;
}

namespace {

using Operand = VarParser::Operand;

// ---- binary operators ----

enum class Operands { numbers, strings, integers, booleans, any };

// Nothing is converted: an INTEGER and a STRING satisfy neither numbers nor strings, so 1 + "1"
// matches no row of the table.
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

// False when the operation has no value (an integer division by zero).
using InfixApply = bool (*)(const Token& lhs, const Token& rhs, Operand& out);

// `token` becomes a computed number of the given type (an INTEGER truncated toward zero).
void WriteNumber(Token& token, TokenType type, double value) {
  token.type = type;
  token.number = type == TokenType::INTEGER ? TruncateToInt32(value) : value;
  token.literal.clear();
}

// A computed number of the given type.
void SetNumber(Operand& out, TokenType type, double value) {
  Token& local = NewLocalToken();
  WriteNumber(local, type, value);
  out = Operand::Local(local);
}

bool NumberResult(const Token& lhs, const Token& rhs, double value, Operand& out) {
  // The type comes from the operands and not from the value: 7 / 2 with two INTEGERs computes 3.5
  // and stores 3, while 7 / 2.0 stays FLOAT 3.5, and 0.5 + 0.5 is FLOAT 1.
  SetNumber(out, lhs.CommonNumberType(rhs), value);
  return true;
}
bool BoolResult(bool value, Operand& out) {
  out = Operand::Ref(value ? TrueConstant() : FalseConstant());
  return true;
}
bool IntegerResult(int32_t value, Operand& out) {
  SetNumber(out, TokenType::INTEGER, static_cast<double>(value));
  return true;
}
int32_t Int(const Token& token) { return TruncateToInt32(token.number); }

// Two whole numbers have no quotient or remainder by zero; real numbers get the IEEE value.
bool IsIntegerByZero(const Token& lhs, const Token& rhs, const wchar_t* operation) {
  // Without this test an INTEGER result would hide the mistake: 5 / 0 is infinity, which
  // TruncateToInt32 turns into 2147483647, and 0 / 0 is NaN, which becomes 0. With 5 / 0.0 the
  // common type is FLOAT, so the operation goes ahead and gives infinity.
  if (lhs.CommonNumberType(rhs) != TokenType::INTEGER || rhs.number != 0) return false;
  LogOrConsole(kLogError, fmt::format(L"invalid expression: integer {} by zero: {}", operation, lhs.ToString()));
  return true;
}

// The sum, difference or product of two numbers; none for any other operator.
std::optional<double> Arithmetic(TokenType op, double l, double r) {
  // The operator table and WriteArithmetic both take their values from here, so the two ways of
  // computing agree.
  switch (op) {
    case TokenType::PLUS:
      return l + r;
    case TokenType::MINUS:
      return l - r;
    case TokenType::MULTIPLY:
      return l * r;
    default:
      return std::nullopt;
  }
}

bool Add(const Token& l, const Token& r, Operand& out) {
  // The optional is read unchecked, which holds only while Arithmetic has a case for this
  // operator; the same goes for Subtract and Multiply.
  return NumberResult(l, r, *Arithmetic(TokenType::PLUS, l.number, r.number), out);
}
bool Join(const Token& l, const Token& r, Operand& out) {
  // A text may not grow past a script line's length (with its two quotes): a loop of joins cannot take all memory.
  if (l.literal.size() + r.literal.size() > ParseHandler::max_line_length + 4) {
    LogOrConsole(kLogError,
                 fmt::format(L"invalid expression: the joined text would be longer than the {} characters a line "
                             L"may have",
                             ParseHandler::max_line_length));
    return false;
  }
  // Asked before the new text is built, so a refused join allocates nothing for it. ValueBytesFit
  // logs the refusal itself.
  if (!ValueBytesFit((l.literal.size() + r.literal.size()) * sizeof(wchar_t), L"a joined text")) return false;
  // The texts are joined as written, escapes included: drop l's closing and r's opening quote.
  Token& local = NewLocalToken();
  local.type = TokenType::STRING;
  local.number = 0;
  // "ab" and "cd" are four characters each with their quotes: this line keeps "ab without its
  // closing quote, the next adds cd with its closing quote, and the literal is "abcd" with one
  // pair.
  local.literal.assign(l.literal, 0, l.literal.empty() ? 0 : l.literal.size() - 1);
  // The empty case matters here: appending from position 1 of an empty string would throw
  // out_of_range.
  local.literal.append(r.literal, r.literal.empty() ? 0 : 1);
  out = Operand::Local(local);
  return true;
}
bool Subtract(const Token& l, const Token& r, Operand& out) {
  return NumberResult(l, r, *Arithmetic(TokenType::MINUS, l.number, r.number), out);
}
bool Multiply(const Token& l, const Token& r, Operand& out) {
  return NumberResult(l, r, *Arithmetic(TokenType::MULTIPLY, l.number, r.number), out);
}
bool Divide(const Token& l, const Token& r, Operand& out) {
  if (IsIntegerByZero(l, r, L"division")) return false;
  return NumberResult(l, r, l.number / r.number, out);
}
bool Modulo(const Token& l, const Token& r, Operand& out) {
  if (IsIntegerByZero(l, r, L"remainder")) return false;
  // fmod takes the sign of the left operand: -7 % 3 gives -1, and 7 % -3 gives 1.
  return NumberResult(l, r, std::fmod(l.number, r.number), out);
}
bool Power(const Token& l, const Token& r, Operand& out) {
  // The result is INTEGER whatever the operands are: 2 to the power 0.5 gives 1, and 2 to the
  // power 40 stops at 2147483647.
  SetNumber(out, TokenType::INTEGER, std::pow(l.number, r.number));
  return true;
}
bool Less(const Token& l, const Token& r, Operand& out) { return BoolResult(l.number < r.number, out); }
bool Greater(const Token& l, const Token& r, Operand& out) { return BoolResult(l.number > r.number, out); }
bool LessEqual(const Token& l, const Token& r, Operand& out) { return BoolResult(l.number <= r.number, out); }
bool GreaterEqual(const Token& l, const Token& r, Operand& out) { return BoolResult(l.number >= r.number, out); }
bool BitOr(const Token& l, const Token& r, Operand& out) { return IntegerResult(Int(l) | Int(r), out); }
bool BitAnd(const Token& l, const Token& r, Operand& out) { return IntegerResult(Int(l) & Int(r), out); }
bool ShiftLeft(const Token& l, const Token& r, Operand& out) {
  // The shift is done unsigned so that bits may move into or past the sign bit: 1 << 31 gives
  // -2147483648. The count is masked to 0 to 31, because a shift by the full width or more is
  // undefined; a count of 33 shifts by 1.
  return IntegerResult(static_cast<int32_t>(static_cast<uint32_t>(Int(l)) << (Int(r) & 31)), out);
}
// Shifting the signed value keeps its sign: -8 >> 1 gives -4.
bool ShiftRight(const Token& l, const Token& r, Operand& out) { return IntegerResult(Int(l) >> (Int(r) & 31), out); }
bool Or(const Token& l, const Token& r, Operand& out) {
  return BoolResult(l.type == TokenType::BTRUE || r.type == TokenType::BTRUE, out);
}
bool And(const Token& l, const Token& r, Operand& out) {
  return BoolResult(l.type == TokenType::BTRUE && r.type == TokenType::BTRUE, out);
}
bool Equal(const Token& l, const Token& r, Operand& out) { return BoolResult(l.ValueEquals(r), out); }
bool NotEqual(const Token& l, const Token& r, Operand& out) { return BoolResult(!l.ValueEquals(r), out); }

// EvalInfixOp calls apply only after AreAccepted has passed for the row's operands, so the
// operator functions don't test types themselves. A new operator needs a function and a row here.
struct InfixRule {
  TokenType op;
  Operands operands;
  InfixApply apply;
};

// Every operator with the operand types it accepts; the first matching row applies. The rows of one operator
// stand together.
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

// Where each operator's rows begin (the rows of one operator stand together); past the end for none.
constexpr size_t kOperatorCodes = 48;
// Builds the index from operator code to first row at compile time. PLUS has code 12 and rows 0
// and 1, so its entry is 0; a code without a row keeps 19, the table's size, which ends the search
// in EvalInfixOp at once.
constexpr std::array<size_t, kOperatorCodes> FirstRuleOfEachOperator() {
  std::array<size_t, kOperatorCodes> first{};
  for (size_t code = 0; code < kOperatorCodes; ++code) {
    first[code] = infix_rules.size();
    // Going from the last row to the first lets the lowest matching row be written last and win.
    // The test comes before the decrement, so the unsigned i doesn't wrap inside the body.
    for (size_t i = infix_rules.size(); i-- > 0;) {
      if (static_cast<size_t>(infix_rules[i].op) == code) first[code] = i;
    }
  }
  return first;
}
// The array covers codes 0 to 47. An operator given a higher code is rejected by EvalInfixOp until
// kOperatorCodes is raised.
constexpr std::array<size_t, kOperatorCodes> first_rule_of = FirstRuleOfEachOperator();

}  // namespace

// Writes into a token the caller already has, instead of taking a local one. On false, out is
// unchanged.
bool WriteArithmetic(const Token& lhs, TokenType op, const Token& rhs, Token& out) {
  if (!AreAccepted(Operands::numbers, lhs, rhs)) return false;
  const std::optional<double> value = Arithmetic(op, lhs.number, rhs.number);
  if (!value) return false;
  // Type and value are both worked out before out is written, so out may be the same token as lhs
  // or rhs.
  WriteNumber(out, lhs.CommonNumberType(rhs), *value);
  out.Recount();
  return true;
}

bool VarParser::EvalInfixOp(Operand& result, const Token& lhs, TokenType op, const Token& rhs) {
  result = Operand();
  const auto code = static_cast<size_t>(op);
  if (code >= first_rule_of.size()) return false;
  // The walk stops at the first row of another operator, which is why an operator's rows must be
  // adjacent. For two strings, PLUS skips the numbers row and applies Join from the next.
  for (size_t i = first_rule_of[code]; i < infix_rules.size() && infix_rules[i].op == op; ++i) {
    const InfixRule& rule = infix_rules[i];
    if (!AreAccepted(rule.operands, lhs, rhs)) continue;
    Operand value;
    // A failure inside the operation is final: no later row is tried, and the partial value is
    // discarded with the local operand.
    if (!rule.apply(lhs, rhs, value)) return false;
    result = std::move(value);
    return true;
  }
  return false;
}

bool VarParser::EvalPrefixOp(Operand& result, TokenType op, const Token& operand) {
  result = Operand();
  switch (op) {
    case TokenType::PREFIX_PLUS: {
      if (!operand.IsNumber()) return false;
      Token& copy = NewLocalToken();
      copy = operand;
      result = Operand::Local(copy);
      return true;
    }
    case TokenType::PREFIX_MINUS:
      if (!operand.IsNumber()) return false;
      // The operand's type is kept, so INTEGER limits apply: negating -2147483648 gives
      // 2147483647.
      SetNumber(result, operand.type, -operand.number);
      return true;
    case TokenType::PREFIX_NOT:
      if (!operand.IsBool()) return false;
      result = Operand::Ref(operand.type == TokenType::BTRUE ? FalseConstant() : TrueConstant());
      return true;
    default:
      return false;
  }
}

// Turns the group's operands into the call_args list of shared tokens and passes it to the
// installed context by name. A missing argument stops the call before anything runs.
bool VarParser::EvalFunctionOp(Operand& result, const tstring& name, Group& group) {
  result = Operand();
  std::deque<std::shared_ptr<Token>>& call_args = group.call_args;
  // The list belongs to the group and may still hold arguments from an earlier call.
  call_args.clear();
  for (Operand& arg : group.args) {
    if (arg.IsMissing()) {
      TECORE_REPORT_FAILED("val");
      return false;
    }
    // A named variable goes in as its own value, so container functions change the variable itself.
    if (arg.Type() == TokenType::IDENTIFIER)
      call_args.push_back(GetIdentifierValue(arg.Get().literal, arg.slot));
    else
      call_args.push_back(arg.TakeShared());
  }

  std::shared_ptr<Token> res;
  if (EvalContext* context = EvalContext::Installed()) {
    res = context->CallFunction(name, call_args, *this);
  } else {
    LogOrConsole(kLogError, fmt::format(L"function does not exist: '{}'", name));
    // This stands in for a result, so an absent context ends in the same test as a function that
    // returned undefined.
    res = std::make_shared<Token>(Token::UndefinedToken());
  }
  TECORE_CHECK(res);
  // A function whose result is undefined or INVALID counts as failed, and the caller gets false
  // with an empty result.
  if (!res || res->type == TokenType::undefined || res->type == TokenType::INVALID) return false;
  result = Operand::Shared(std::move(res));
  return true;
}

// Reads one element of a list or hash map. The group must hold exactly the container and its
// index. Only the index is resolved here, so the container has to arrive as its value: a token
// that is still a name fails both casts and gives false.
bool VarParser::EvalIndexOp(Operand& result, Group& group) {
  result = Operand();
  if (group.ValueCount() != 2 || group.At(0).IsMissing() || group.At(1).IsMissing()) return false;
  const Token& container = group.At(0).Get();
  Operand& index_operand = group.At(1);
  Resolve(index_operand);
  const Token& index = index_operand.Get();

  // The class is tested instead of the type field, because a plain Token can carry type LIST and
  // has no _content to read.
  if (const auto* list = dynamic_cast<const ListToken*>(&container)) {
    if (!index.IsNumber()) return false;
    // A fractional index is cut toward zero, so 1.9 reads element 1 and -0.5 reads element 0.
    const int32_t position = TruncateToInt32(index.number);
    // A signed size keeps the comparison and the message right for an empty list, whose range is
    // logged as [0, -1].
    const auto size = static_cast<int64_t>(list->_content.size());
    if (position < 0 || position >= size) {
      LogOrConsole(kLogError, fmt::format(L"index: '{}' out of range: [0, {}]", position, size - 1));
      return false;
    }
    // The operand receives the list's own pointer and not a clone, so a change made through it
    // shows in the list.
    result = Operand::Shared(list->_content[static_cast<size_t>(position)]);
    return true;
  }
  if (const auto* map = dynamic_cast<const HashMapToken*>(&container)) {
    if (index.type != TokenType::STRING && !index.IsNumber()) return false;
    // A number key stands for its display text, the same text under which assignments store it.
    const tstring key = index.IsNumber() ? index.ToString() : NHelper::RemoveQuotes(index.literal);
    // INTEGER 1 and the text "1" find the same entry, but FLOAT 1 looks for "1.000000".
    const auto found = map->_content.find(key);
    // An absent key succeeds with undefined, unlike a list index out of range, which fails.
    result = found != map->_content.end() ? Operand::Shared(found->second) : Operand::Ref(UndefinedConstant());
    return true;
  }
  return false;
}

// The result is never null. A name that isn't found and a variable that holds undefined both push
// an error, and the undefined token is still returned.
std::shared_ptr<Token> VarParser::GetIdentifierValue(const tstring& name, NameSlot* slot) {
  std::shared_ptr<Token> value;
  if (EvalContext* context = EvalContext::Installed()) {
    // With a slot the context can reuse what it learned about this name at an earlier look-up;
    // without one it searches by name.
    value = slot ? context->GetVariableValue(name, *slot) : context->GetVariableValue(name);
  }
  if (!value) value = std::make_shared<Token>(Token::UndefinedToken());
  if (value->type == TokenType::undefined) PushError(fmt::format(L"identifier: '{}' is undefined.", name));
  return value;
}

}  // namespace Calc
