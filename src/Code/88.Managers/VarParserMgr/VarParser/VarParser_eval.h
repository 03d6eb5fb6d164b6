// The evaluator's working values and groups. Values are read in place where they can be: a token of the
// expression text, a constant or a value computed here (kept in per-thread storage) is only pointed at, and only
// a token with an identity of its own (a variable's value, an element, a function's answer) is held shared.
// Groups and computed values keep their storage from one evaluation to the next. Used by the evaluator only.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "88.Managers/VarParserMgr/VarParser/VarParser.h"

namespace Calc {

// The read-only constants the evaluator points at.
const Token& TrueConstant();
const Token& FalseConstant();
const Token& InvalidConstant();
const Token& UndefinedConstant();
const Token& BlankConstant();

// A value made during the evaluation running on this thread: it lives until that evaluation ends (its Scope).
Token& NewLocalToken();
// Two numbers under "+", "-" or "*": `out` (never `lhs` or `rhs`) becomes the value the arithmetic rules give them.
// False, with nothing written, for any other operands or operator.
bool WriteArithmetic(const Token& lhs, TokenType op, const Token& rhs, Token& out);

struct VarParser::Operand {
  // What the value reads as: a token of the text, a constant, a local token or `shared`; null only when a shared
  // token is missing.
  const Token* token = nullptr;
  // Set when the value is a token with an identity of its own.
  std::shared_ptr<Token> shared;
  // The name of a pending call (`token` is the name's token).
  bool is_function = false;
  // Set (to `token`) when it is a local token of this evaluation: its text may be taken over.
  Token* local = nullptr;
  // The slot kept for a name of a kept expression; null for any other value.
  NameSlot* slot = nullptr;

  static Operand Ref(const Token& token) {
    Operand operand;
    operand.token = &token;
    return operand;
  }
  // A token of a kept expression, with its name slot (the slots may be null).
  static Operand Kept(const Token& token, NameSlot* slots, size_t index) {
    Operand operand;
    operand.token = &token;
    operand.slot = slots ? slots + index : nullptr;
    return operand;
  }
  static Operand Local(Token& token) {
    Operand operand;
    operand.token = &token;
    operand.local = &token;
    return operand;
  }
  static Operand Shared(std::shared_ptr<Token> token) {
    Operand operand;
    operand.token = token.get();
    operand.shared = std::move(token);
    return operand;
  }

  bool IsMissing() const { return token == nullptr; }
  const Token& Get() const { return token ? *token : InvalidConstant(); }
  TokenType Type() const { return is_function ? TokenType::FUNCTION : Get().type; }
  // The token itself when it has an identity, else a new copy of the value.
  std::shared_ptr<Token> TakeShared() {
    if (shared) return std::move(shared);
    if (local) return std::make_shared<Token>(std::move(*local));
    return std::make_shared<Token>(Get());
  }
};

struct VarParser::Sink {
  // Exactly one is set: Evaluate's token of its own, or the caller's value holder.
  std::shared_ptr<Token>* shared = nullptr;
  Value* value = nullptr;

  // The evaluation's value, taken before the evaluation's local tokens are given back.
  void Take(Operand& operand) {
    if (shared) {
      *shared = operand.TakeShared();
    } else if (operand.shared) {
      value->shared = std::move(operand.shared);
    } else if (operand.local) {
      // The local token's text changes places with the holder's: both keep a buffer.
      Token& local = *operand.local;
      value->shared.reset();
      value->own.type = local.type;
      value->own.number = local.number;
      value->own.literal.swap(local.literal);
    } else {
      Put(operand.Get());
    }
  }
  // A copy of a token that lives on (a constant, a token of the text).
  void Put(const Token& token) {
    if (shared) {
      *shared = std::make_shared<Token>(token);
    } else {
      value->shared.reset();
      value->own = token;
    }
  }
  // A token with an identity of its own.
  void PutShared(std::shared_ptr<Token> token) {
    if (shared) {
      *shared = std::move(token);
    } else {
      value->shared = std::move(token);
    }
  }
};

struct VarParser::Group {
  std::vector<TokenType> ops;
  size_t ops_head = 0;
  std::vector<Operand> values;
  size_t values_head = 0;
  // A call's arguments, collected as its commas are reduced.
  std::vector<Operand> args;
  // What the function is handed (kept for its storage).
  std::deque<std::shared_ptr<Token>> call_args;

  bool HasOps() const { return ops_head < ops.size(); }
  TokenType FrontOp() const { return ops[ops_head]; }
  TokenType PopFrontOp() { return ops[ops_head++]; }

  size_t ValueCount() const { return values.size() - values_head; }
  bool NoValues() const { return values_head == values.size(); }
  Operand& Front() { return values[values_head]; }
  Operand& Back() { return values.back(); }
  Operand& At(size_t index) { return values[values_head + index]; }
  Operand PopFront() { return std::move(values[values_head++]); }
  Operand PopBack() {
    Operand back = std::move(values.back());
    values.pop_back();
    if (values.size() < values_head) values_head = values.size();
    return back;
  }
  void Push(Operand value) { values.push_back(std::move(value)); }
  // Only after a PopFront: the freed place in front is taken again.
  void PushFront(Operand value) { values[--values_head] = std::move(value); }

  void Clear() {
    ops.clear();
    ops_head = 0;
    values.clear();
    values_head = 0;
    args.clear();
    if (!call_args.empty()) call_args.clear();
  }
};

}  // namespace Calc
