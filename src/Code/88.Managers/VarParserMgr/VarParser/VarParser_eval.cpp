// The expression evaluator: groups of queued operators and values, reduced strictly left to right
// (no precedence); parentheses, calls, indexing, prefix signs and the "&&" short end. Used by Evaluate.
#include "88.Managers/VarParserMgr/VarParser/VarParser_eval.h"

#include <fmt/xchar.h>

#include <deque>
#include <utility>

#include "88.Managers/LogMgr/LogMgr.h"

namespace Calc {

namespace {

using Operand = VarParser::Operand;
using Group = VarParser::Group;

// The operators that take two operands.
bool IsBinaryKind(TokenType type) {
  const auto value = static_cast<int32_t>(type);
  return (value >= 11 && value <= 17) || (value >= 25 && value <= 37);
}

bool IsPrefixKind(TokenType type) {
  return type == TokenType::PREFIX_PLUS || type == TokenType::PREFIX_MINUS || type == TokenType::PREFIX_NOT;
}

bool IsContainer(const Token& token) { return token.type == TokenType::LIST || token.type == TokenType::HASH_MAP; }

constexpr size_t kNoBinary = static_cast<size_t>(-1);

// A name or a literal: a plain operand, which the groups push as it is.
bool IsPlainOperand(TokenType type) {
  switch (type) {
    case TokenType::IDENTIFIER:
    case TokenType::INTEGER:
    case TokenType::FLOAT:
    case TokenType::STRING:
    case TokenType::BTRUE:
    case TokenType::BFALSE:
      return true;
    default:
      return false;
  }
}

// "value op value", or the same in one pair of parentheses (whose group gives the value it holds): where the
// three tokens begin, or npos. The operator stands between two plain operands, so it is binary (never a sign), and
// it is not the "&&" that may end the expression before its right side is read.
size_t PlainBinaryStart(const std::vector<Token>& tokens) {
  const bool grouped =
      tokens.size() == 5 && tokens[0].type == TokenType::PAREN_OPEN && tokens[4].type == TokenType::PAREN_CLOSE;
  if (tokens.size() != 3 && !grouped) return kNoBinary;
  const size_t start = grouped ? 1 : 0;
  const TokenType op = tokens[start + 1].type;
  const bool plain = IsPlainOperand(tokens[start].type) && IsPlainOperand(tokens[start + 2].type) && IsBinaryKind(op) &&
                     op != TokenType::AND;
  return plain ? start : kNoBinary;
}

TokenType PrefixKindOf(TokenType type) {
  switch (type) {
    case TokenType::PLUS:
      return TokenType::PREFIX_PLUS;
    case TokenType::MINUS:
      return TokenType::PREFIX_MINUS;
    default:
      return TokenType::PREFIX_NOT;
  }
}

// A "+", "-" or "!" is a sign when it is not the last token and nothing stands before it to take it as binary.
// `previous` is the type the token before was read as.
bool IsInPrefixPosition(size_t count, size_t index, TokenType previous, const Group& current) {
  if (index + 1 >= count) return false;
  if (index == 0 || current.NoValues()) return true;
  if (current.ValueCount() == 1 && current.values[current.values_head].Type() == TokenType::FUNCTION) return true;
  return IsBinaryKind(previous) || previous == TokenType::COMMA;
}

// The groups and the computed values of the evaluations running on this thread, kept with their storage from
// one evaluation to the next. An evaluation uses the places from its base up; one started inside it (a string
// literal, a function) uses those above. Places never move once made.
thread_local std::deque<Group> group_slots;
thread_local size_t groups_in_use = 0;
thread_local std::deque<Token> local_tokens;
thread_local size_t local_tokens_in_use = 0;

// What a deeply nested or long text leaves behind at most.
constexpr size_t kGroupSlotsKept = 64;
constexpr size_t kLocalTokensKept = 256;

class GroupStack {
 public:
  GroupStack() : _base(groups_in_use) {}
  ~GroupStack() {
    for (size_t i = _base; i < groups_in_use; ++i) group_slots[i].Clear();
    groups_in_use = _base;
    if (_base == 0 && group_slots.size() > kGroupSlotsKept) group_slots.resize(kGroupSlotsKept);
  }
  GroupStack(const GroupStack&) = delete;
  GroupStack& operator=(const GroupStack&) = delete;

  Group& Open() {
    if (groups_in_use == group_slots.size()) group_slots.emplace_back();
    return group_slots[groups_in_use++];
  }
  // True when only the outermost group is open.
  bool AtOutermost() const { return groups_in_use - _base <= 1; }
  // Drops the innermost group with whatever it still holds; the one around it is current again.
  Group& Close() {
    group_slots[--groups_in_use].Clear();
    return group_slots[groups_in_use - 1];
  }

 private:
  size_t _base;
};

// The computed values made while it lives are given back when it ends.
class LocalTokenScope {
 public:
  LocalTokenScope() : _base(local_tokens_in_use) {}
  ~LocalTokenScope() {
    local_tokens_in_use = _base;
    if (_base == 0 && local_tokens.size() > kLocalTokensKept) local_tokens.resize(kLocalTokensKept);
  }
  LocalTokenScope(const LocalTokenScope&) = delete;
  LocalTokenScope& operator=(const LocalTokenScope&) = delete;

 private:
  size_t _base;
};

}  // namespace

Token& NewLocalToken() {
  if (local_tokens_in_use == local_tokens.size()) local_tokens.emplace_back();
  return local_tokens[local_tokens_in_use++];
}

bool VarParser::Eval(Sink& result, const std::vector<Token>& tokens, NameSlot* slots) {
  LocalTokenScope scope;
  Operand value;
  // A failure's value is made by Evaluate.
  const size_t binary = PlainBinaryStart(tokens);
  if (!(binary != kNoBinary ? EvalBinary(value, tokens, binary, slots) : EvalGroups(value, tokens, slots))) {
    return false;
  }
  result.Take(value);
  return true;
}

// The groups would queue both values and the operator and reduce them at once; here the two values are read (left
// first, as the group reads them) and combined directly.
bool VarParser::ApplyBinaryOperator(const Token& lhs, TokenType op, const Token& rhs, Token& out) {
  // Two numbers under "+", "-" or "*" (a counter's step) need no local token.
  if (WriteArithmetic(lhs, op, rhs, out)) return true;
  LocalTokenScope scope;
  Operand result;
  if (!EvalInfixOp(result, lhs, op, rhs)) {
    out = InvalidConstant();
    return false;
  }
  out = result.Get();  // a local token or a constant, never lhs or rhs
  return true;
}

bool VarParser::EvalBinary(Operand& result, const std::vector<Token>& tokens, size_t start, NameSlot* slots) {
  Operand lhs = Operand::Kept(tokens[start], slots, start);
  Resolve(lhs);
  Operand rhs = Operand::Kept(tokens[start + 2], slots, start + 2);
  Resolve(rhs);
  if (EvalInfixOp(result, lhs.Get(), tokens[start + 1].type, rhs.Get())) return true;
  result = Operand();
  return false;
}

bool VarParser::EvalGroups(Operand& result, const std::vector<Token>& tokens, NameSlot* slots) {
  GroupStack groups;
  Group* current = &groups.Open();
  const auto fail = [&result]() {
    result = Operand();
    return false;
  };

  TokenType previous = TokenType::undefined;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    TokenType type = token.type;

    switch (type) {
      case TokenType::PAREN_OPEN: {
        const bool is_call = i > 0 && previous == TokenType::IDENTIFIER && !current->NoValues();
        if (is_call) current->PopBack();  // the name; the call group holds it instead
        current = &groups.Open();
        if (is_call) {
          Operand name = Operand::Ref(tokens[i - 1]);
          name.is_function = true;
          current->Push(std::move(name));
        }
        break;
      }
      case TokenType::PAREN_CLOSE: {
        Operand inner;
        if (!EvalOp(inner, *current)) return fail();
        if (groups.AtOutermost()) return fail();
        current = &groups.Close();
        current->Push(std::move(inner));
        break;
      }
      case TokenType::BRACKET_OPEN: {
        if (current->NoValues()) return fail();
        Operand container = current->PopBack();
        Resolve(container);
        if (!IsContainer(container.Get())) return fail();
        current = &groups.Open();
        current->Push(std::move(container));
        break;
      }
      case TokenType::BRACKET_CLOSE: {
        Operand element;
        if (!EvalIndexOp(element, *current)) return fail();
        if (groups.AtOutermost()) return fail();
        current = &groups.Close();  // operators queued inside the brackets are dropped with their group
        current->Push(std::move(element));
        break;
      }
      case TokenType::COMMA:
        current->ops.push_back(type);
        break;
      case TokenType::PLUS:
      case TokenType::MINUS:
      case TokenType::NOT:
        if (IsInPrefixPosition(tokens.size(), i, previous, *current)) type = PrefixKindOf(type);
        current->ops.push_back(type);
        break;
      case TokenType::AND: {
        // Everything before "&&" in this group is reduced first; a false left side ends the whole expression.
        Operand left;
        if (!EvalOp(left, *current)) return fail();
        if (left.Type() == TokenType::BFALSE) {
          result = Operand::Ref(FalseConstant());
          return true;
        }
        if (left.Type() != TokenType::BTRUE) return fail();
        current->Push(std::move(left));
        current->ops.push_back(type);
        break;
      }
      default:
        if (IsBinaryKind(type))
          current->ops.push_back(type);
        else
          current->Push(Operand::Kept(token, slots, i));
        break;
    }
    previous = type;
  }

  // Groups still open are dropped: the value is that of the innermost one.
  if (!EvalOp(result, *current)) return fail();
  return true;
}

bool VarParser::EvalOp(Operand& result, Group& group) {
  const bool ok = ReduceGroup(result, group);
  group.Clear();
  return ok;
}

void VarParser::Resolve(Operand& value) {
  if (value.Type() == TokenType::IDENTIFIER)
    value = Operand::Shared(GetIdentifierValue(value.Get().literal, value.slot));
}

bool VarParser::ReduceGroup(Operand& result, Group& group) {
  result = Operand();
  for (size_t i = group.values_head; i < group.values.size(); ++i) {
    if (group.values[i].IsMissing()) {
      TECORE_REPORT_FAILED("val");
      return false;
    }
  }

  // The pending call's name (kept alive here while the group is reduced).
  Operand function;
  const bool is_call = !group.NoValues() && group.Front().Type() == TokenType::FUNCTION;
  if (is_call) function = group.PopFront();

  if (!group.HasOps()) {
    if (is_call) {
      while (!group.NoValues()) group.args.push_back(group.PopFront());
      return EvalFunctionOp(result, function.Get().literal, group);
    }
    if (group.NoValues()) {
      result = Operand::Ref(BlankConstant());
      return true;
    }
    if (group.ValueCount() == 1) {
      result = group.PopFront();
      Resolve(result);
      return true;
    }
    const bool silent = IsContainer(group.Front().Get()) && group.ValueCount() >= 3;
    if (!silent) LogOrConsole(kLogInfo, tstring(L"invalid expression: no ops, but 2+ values"));
    return false;
  }

  while (group.HasOps()) {
    const TokenType op = group.PopFrontOp();

    if (op == TokenType::COMMA) {
      if (group.NoValues()) return false;
      group.args.push_back(group.PopFront());
    } else if (IsPrefixKind(op)) {
      if (group.NoValues()) return false;
      Operand operand = group.PopFront();
      Resolve(operand);
      Operand applied;
      if (!EvalPrefixOp(applied, op, operand.Get())) return false;
      group.PushFront(std::move(applied));
    } else {
      if (group.ValueCount() < 2) {
        LogOrConsole(kLogInfo, tstring(L"invalid expression: lack of values"));
        return false;
      }
      Operand lhs = group.PopFront();
      Resolve(lhs);
      Operand rhs = group.PopFront();
      Resolve(rhs);
      // A sign right after a binary operator belongs to its right operand.
      if (group.HasOps() && IsPrefixKind(group.FrontOp())) {
        const TokenType sign = group.PopFrontOp();
        Operand signed_rhs;
        if (!EvalPrefixOp(signed_rhs, sign, rhs.Get())) return false;
        rhs = std::move(signed_rhs);
      }
      Operand combined;
      if (!EvalInfixOp(combined, lhs.Get(), op, rhs.Get())) return false;
      group.PushFront(std::move(combined));
    }
  }

  if (group.ValueCount() != 1) return false;
  if (is_call) {
    group.args.push_back(group.PopFront());
    return EvalFunctionOp(result, function.Get().literal, group);
  }
  result = group.PopFront();
  return true;
}

}  // namespace Calc
