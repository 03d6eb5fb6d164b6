// Calc::VarParser, the expression parser of the script language (text in, value token out), and
// Calc::EvalContext, through which it reaches variables, built-in functions and "{{ }}" replacement.
// Used by the expression manager, the variable commands and the built-in functions.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "88.Managers/VarParserMgr/VNVar.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "Common.h"

namespace Calc {

class VarParser;

// What a kept expression keeps for each of its names: where the context found the variable last time, so that
// the next read of the same name finds it without a search while the tables it looked in keep their entries.
// Only the installed context reads and writes it.
struct NameSlot {
  bool checked = false;  // whether the name reads as a variable is known
  bool reads_as_variable = false;
  qor::VNVarSlot local;
  qor::VNVarSlot game;
};

// The tokens of an expression text made once (VarParser::PrepareTokens), and a name slot for each token.
struct PreparedTokens {
  std::vector<Token> tokens;
  // Kept places only: reading a kept expression fills them in.
  mutable std::vector<NameSlot> slots;
};

// What an expression needs from the outside world. The expression manager installs itself here while it
// lives; checks install their own. With nothing installed, names are undefined, calls find no function
// and string literals keep their "{{ }}" text.
class EvalContext {
 public:
  virtual ~EvalContext() = default;

  // The variable's own value token (read only), never null; an undefined token when nothing answers.
  virtual std::shared_ptr<Token> GetVariableValue(const tstring& name) = 0;
  // As GetVariableValue, for a name of a kept expression, with the slot kept for it.
  virtual std::shared_ptr<Token> GetVariableValue(const tstring& name, NameSlot& slot) {
    (void)slot;
    return GetVariableValue(name);
  }
  // The built-in function's value, never null; an undefined token when no function has the name.
  virtual std::shared_ptr<Token> CallFunction(const tstring& name, std::deque<std::shared_ptr<Token>>& args,
                                              VarParser& caller) = 0;
  // The text with each "{{expression}}" replaced by the text of its value.
  virtual tstring ReplaceVarBrackets(const tstring& text) = 0;

  // The installed context, or nullptr. Main thread only.
  static EvalContext* Installed();
  // Installs `context` (nullptr removes it) and returns the one installed before.
  static EvalContext* Install(EvalContext* context);
};

class VarParser {
 public:
  // An expression's value kept by value: a computed number, text or boolean is copied into `own`, a token with an
  // identity of its own (a variable's value, an element, a function's answer) is held as `shared`. A holder reused
  // from one evaluation to the next keeps its text's buffer, so a value costs no allocation.
  struct Value {
    Token own;
    std::shared_ptr<Token> shared;
    const Token& Get() const { return shared ? *shared : own; }
  };

  // The value of the expression, never null: BLANK for an empty text, INVALID when it cannot be evaluated
  // (with the error report logged when `log_errors` is set). A name alone, an indexed element or a function's
  // answer is the token itself; any other value is a token of its own.
  std::shared_ptr<Token> Evaluate(const tstring& text, bool log_errors);
  // As Evaluate, into `value`; false when the value is INVALID because the text could not be evaluated.
  bool Evaluate(const tstring& text, bool log_errors, Value& value);
  // The tokens of an expression text, made once for a caller that evaluates the same text again and again (a
  // script line run many times): false, with `tokens` empty, for a text that may read differently each time (a
  // "{{ }}" inside), that is too long to keep or nested too deeply; such a text is evaluated as text.
  bool PrepareTokens(const tstring& text, PreparedTokens& prepared);
  // As Evaluate, on the tokens PrepareTokens made from `text` (which names the expression in an error report).
  // Their names are looked up through the kept slots.
  bool EvaluatePrepared(const tstring& text, const PreparedTokens& prepared, bool log_errors, Value& value);
  // Reads the token starting at `pos` (not white space) and moves `pos` past it.
  std::unique_ptr<Token> NextToken(const tstring& text, int& pos);
  // LET, BTRUE, BFALSE or undefined for the keywords, IDENTIFIER for any other text.
  static TokenType GetKeywordType(const tstring& name);
  // The characters that end a name.
  static bool IsOperatorChar(wchar_t c);

  void PushError(const tstring& message);
  // What built-in functions report when their arguments are wrong.
  void PushInvalidInputError();
  // Messages collected since the last Evaluate began.
  const std::vector<tstring>& Errors() const { return _errors; }

  // The two values combined by the binary operator `op` as an expression combines them, into `out` (a token of
  // its own, never `lhs` or `rhs`); false, with `out` INVALID, when the operator does not take these operands.
  // Neither value changes.
  bool ApplyBinaryOperator(const Token& lhs, TokenType op, const Token& rhs, Token& out);
  // The named variable's value, never null; an undefined name is noted in the error list. `slot`: the one kept
  // for the name in a kept expression, or null.
  std::shared_ptr<Token> GetIdentifierValue(const tstring& name, NameSlot* slot = nullptr);

  // A value being evaluated and the queues of one parenthesised, bracketed or call group (VarParser_eval.h).
  struct Operand;
  struct Group;

 private:
  // Where an evaluation's value goes: a token of its own, or a reused value holder (VarParser_eval.h).
  struct Sink;
  // Evaluate's work: the depth guard, the evaluation and the error report.
  // `prepared`: the text's prepared tokens, or null to tokenize the text.
  bool EvaluateInto(Sink& sink, const tstring& text, const PreparedTokens* prepared, bool log_errors);
  // Tokenizes the text (or takes its kept tokens) and evaluates them; an empty text is BLANK.
  bool EvaluateText(Sink& result, const tstring& text);
  // `slots`: a name slot for each token, or null.
  bool EvaluateTokens(Sink& result, const std::vector<Token>& tokens, NameSlot* slots);
  // Reduces the token sequence to one value; on failure nothing is written.
  bool Eval(Sink& result, const std::vector<Token>& tokens, NameSlot* slots);
  // Eval's short way for "value op value" (two names or literals and a binary operator between them), the three
  // tokens from `start` on.
  bool EvalBinary(Operand& result, const std::vector<Token>& tokens, size_t start, NameSlot* slots);
  // Eval's work, with the values it makes still in its scope.
  bool EvalGroups(Operand& result, const std::vector<Token>& tokens, NameSlot* slots);
  // Reduces one group (emptied, whatever happens) to one value, or finishes a pending function call.
  bool EvalOp(Operand& result, Group& group);
  // EvalOp's work, on the queues in place.
  bool ReduceGroup(Operand& result, Group& group);
  bool EvalInfixOp(Operand& result, const Token& lhs, TokenType op, const Token& rhs);
  bool EvalPrefixOp(Operand& result, TokenType op, const Token& operand);
  // Calls the function with the group's collected arguments.
  bool EvalFunctionOp(Operand& result, const tstring& name, Group& group);
  // The bracket group: the container and the index.
  bool EvalIndexOp(Operand& result, Group& group);
  // A name becomes its variable's value; any other value stays as it is.
  void Resolve(Operand& value);

  std::vector<tstring> _errors;
  // Evaluations running on this parser (a string literal or a function may evaluate again).
  int _evaluate_depth = 0;
  // The tokens of texts evaluated before, made once per text (shared by copies of this parser).
  struct TokenCache;
  std::shared_ptr<TokenCache> _token_cache;
};

}  // namespace Calc
