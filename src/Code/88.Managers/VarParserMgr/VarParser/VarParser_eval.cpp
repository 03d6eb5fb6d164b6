// The expression evaluator: groups of queued operators and values, reduced strictly left to right
// (no precedence); parentheses, calls, indexing, prefix signs and the "&&" short end. Used by Evaluate.
#include <fmt/xchar.h>

#include <optional>
#include <utility>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser.h"

namespace Calc {

namespace {

// The operators that take two operands.
bool IsBinaryKind(TokenType type) {
  const auto value = static_cast<int32_t>(type);
  return (value >= 11 && value <= 17) || (value >= 25 && value <= 37);
}

bool IsPrefixKind(TokenType type) {
  return type == TokenType::PREFIX_PLUS || type == TokenType::PREFIX_MINUS || type == TokenType::PREFIX_NOT;
}

bool IsContainer(const Token& token) { return token.type == TokenType::LIST || token.type == TokenType::HASH_MAP; }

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

// The queued operators and values of one parenthesised, bracketed or call group.
struct Group {
  VarParser::Operators ops;
  VarParser::Values values;
};

// A "+", "-" or "!" is a sign when it is not the last token and nothing stands before it to take it as binary.
bool IsInPrefixPosition(const std::vector<std::shared_ptr<Token>>& tokens, size_t index, const Group& current) {
  if (index + 1 >= tokens.size()) return false;
  if (index == 0 || current.values.empty()) return true;
  if (current.values.size() == 1 && current.values.front()->type == TokenType::FUNCTION) return true;
  const TokenType previous = tokens[index - 1]->type;
  return IsBinaryKind(previous) || previous == TokenType::COMMA;
}

std::shared_ptr<Token> NewToken(const Token& token) { return std::make_shared<Token>(token); }

// The groups of the evaluations running on this thread, kept with their queue storage from one evaluation to the
// next. An evaluation uses the slots from its base up; one started inside it (a string literal, a function) uses
// those above. Slots never move once made.
thread_local std::deque<Group> group_slots;
thread_local size_t groups_in_use = 0;

class GroupStack {
 public:
  GroupStack() : _base(groups_in_use) {}
  ~GroupStack() {
    for (size_t i = _base; i < groups_in_use; ++i) Clear(group_slots[i]);
    groups_in_use = _base;
    // A deeply nested text leaves no more than a few slots behind.
    if (_base == 0 && group_slots.size() > kSlotsKept) group_slots.resize(kSlotsKept);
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
    Clear(group_slots[--groups_in_use]);
    return group_slots[groups_in_use - 1];
  }

 private:
  static void Clear(Group& group) {
    group.ops.clear();
    group.values.clear();
  }
  static constexpr size_t kSlotsKept = 64;
  size_t _base;
};

}  // namespace

bool VarParser::Eval(std::shared_ptr<Token>& result, std::vector<std::shared_ptr<Token>> tokens) {
  GroupStack groups;
  Group* current_group = &groups.Open();
  const auto fail = [&result]() {
    result = NewToken(Token::InvalidToken());
    return false;
  };
  const auto open_group = [&current_group, &groups]() { current_group = &groups.Open(); };
  const auto reopen_saved = [&current_group, &groups]() { current_group = &groups.Close(); };

  for (size_t i = 0; i < tokens.size(); ++i) {
    Token& token = *tokens[i];
    Token* previous = i > 0 ? tokens[i - 1].get() : nullptr;

    switch (token.type) {
      case TokenType::PAREN_OPEN: {
        const bool is_call = previous && previous->type == TokenType::IDENTIFIER && !current_group->values.empty();
        if (is_call) current_group->values.pop_back();  // the name's clone; the call group holds it instead
        open_group();
        if (is_call) {
          previous->type = TokenType::FUNCTION;
          current_group->values.push_back(previous->Clone());
        }
        break;
      }
      case TokenType::PAREN_CLOSE: {
        std::shared_ptr<Token> inner;
        if (!EvalOp(inner, current_group->ops, current_group->values)) return fail();
        if (groups.AtOutermost()) return fail();
        reopen_saved();
        current_group->values.push_back(std::move(inner));
        break;
      }
      case TokenType::BRACKET_OPEN: {
        if (current_group->values.empty()) return fail();
        std::shared_ptr<Token> container = std::move(current_group->values.back());
        current_group->values.pop_back();
        if (container->type == TokenType::IDENTIFIER) container = GetIdentifierValue(container->literal);
        if (!IsContainer(*container)) return fail();
        open_group();
        current_group->values.push_back(std::move(container));
        break;
      }
      case TokenType::BRACKET_CLOSE: {
        std::shared_ptr<Token> element;
        if (!EvalIndexOp(element, current_group->values)) return fail();
        if (groups.AtOutermost()) return fail();
        reopen_saved();  // operators queued inside the brackets are dropped with their group
        current_group->values.push_back(std::move(element));
        break;
      }
      case TokenType::COMMA:
        current_group->ops.push_back(token);
        break;
      case TokenType::PLUS:
      case TokenType::MINUS:
      case TokenType::NOT:
        if (IsInPrefixPosition(tokens, i, *current_group)) token.type = PrefixKindOf(token.type);
        current_group->ops.push_back(token);
        break;
      case TokenType::AND: {
        // Everything before "&&" in this group is reduced first; a false left side ends the whole expression.
        std::shared_ptr<Token> left;
        if (!EvalOp(left, current_group->ops, current_group->values)) return fail();
        if (left->type == TokenType::BFALSE) {
          result = NewToken(Token::FalseToken());
          return true;
        }
        if (left->type != TokenType::BTRUE) return fail();
        current_group->values.push_back(std::move(left));
        current_group->ops.push_back(token);
        break;
      }
      default:
        if (IsBinaryKind(token.type))
          current_group->ops.push_back(token);
        else
          current_group->values.push_back(token.Clone());
        break;
    }
  }

  // Groups still open are dropped: the value is that of the innermost one.
  if (!EvalOp(result, current_group->ops, current_group->values)) return fail();
  return true;
}

bool VarParser::EvalOp(std::shared_ptr<Token>& result, Operators& ops, Values& values) {
  // The group is taken over: whatever happens, the caller's queues are empty afterwards.
  const bool ok = ReduceGroup(result, ops, values);
  ops.clear();
  values.clear();
  return ok;
}

bool VarParser::ReduceGroup(std::shared_ptr<Token>& result, Operators& queued_ops, Values& queued) {
  result = NewToken(Token::InvalidToken());
  for (const std::shared_ptr<Token>& val : queued) {
    TECORE_CHECK(val);
    if (!val) return false;
  }

  std::optional<tstring> function_name;
  // Made only when a call or a comma needs it (an empty queue still allocates).
  std::optional<Values> maybe_args;
  const auto args = [&maybe_args]() -> Values& {
    if (!maybe_args) maybe_args.emplace();
    return *maybe_args;
  };
  if (!queued.empty() && queued.front()->type == TokenType::FUNCTION) {
    function_name = queued.front()->literal;
    queued.pop_front();
  }
  const auto take_front = [&queued]() {
    std::shared_ptr<Token> front = std::move(queued.front());
    queued.pop_front();
    return front;
  };
  const auto resolve = [this](std::shared_ptr<Token> value) {
    return value->type == TokenType::IDENTIFIER ? GetIdentifierValue(value->literal) : value;
  };

  if (queued_ops.empty()) {
    if (function_name) {
      for (std::shared_ptr<Token>& value : queued) args().push_back(std::move(value));
      return EvalFunctionOp(result, *function_name, args());
    }
    if (queued.empty()) {
      result = NewToken(Token::BlankToken());
      return true;
    }
    if (queued.size() == 1) {
      result = resolve(queued.front());
      return true;
    }
    const bool silent = IsContainer(*queued.front()) && queued.size() >= 3;
    if (!silent) LogOrConsole(0, tstring(L"invalid expression: no ops, but 2+ values"));
    return false;
  }

  while (!queued_ops.empty()) {
    const Token op = std::move(queued_ops.front());
    queued_ops.pop_front();

    if (op.type == TokenType::COMMA) {
      if (queued.empty()) return false;
      args().push_back(take_front());
    } else if (IsPrefixKind(op.type)) {
      if (queued.empty()) return false;
      std::shared_ptr<Token> operand = resolve(take_front());
      std::shared_ptr<Token> applied;
      if (!EvalPrefixOp(applied, op, operand)) return false;
      queued.push_front(std::move(applied));
    } else {
      if (queued.size() < 2) {
        LogOrConsole(0, tstring(L"invalid expression: lack of values"));
        return false;
      }
      std::shared_ptr<Token> lhs = resolve(take_front());
      std::shared_ptr<Token> rhs = resolve(take_front());
      // A sign right after a binary operator belongs to its right operand.
      if (!queued_ops.empty() && IsPrefixKind(queued_ops.front().type)) {
        const Token sign = std::move(queued_ops.front());
        queued_ops.pop_front();
        std::shared_ptr<Token> signed_rhs;
        if (!EvalPrefixOp(signed_rhs, sign, rhs)) return false;
        rhs = std::move(signed_rhs);
      }
      std::shared_ptr<Token> combined;
      if (!EvalInfixOp(combined, lhs, op, rhs)) return false;
      queued.push_front(std::move(combined));
    }
  }

  if (queued.size() != 1) return false;
  if (function_name) {
    args().push_back(take_front());
    return EvalFunctionOp(result, *function_name, args());
  }
  result = take_front();
  return true;
}

}  // namespace Calc
