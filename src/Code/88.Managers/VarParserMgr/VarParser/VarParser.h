// Calc::VarParser, the expression parser of the script language (text in, value token out), and
// Calc::EvalContext, through which it reaches variables, built-in functions and "{{ }}" replacement.
// Used by the expression manager, the variable commands and the built-in functions.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "Common.h"

namespace Calc {

class VarParser;

// What an expression needs from the outside world. The expression manager installs itself here while it
// lives; checks install their own. With nothing installed, names are undefined, calls find no function
// and string literals keep their "{{ }}" text.
class EvalContext {
 public:
  virtual ~EvalContext() = default;

  // The variable's own value token (read only), never null; an undefined token when nothing answers.
  virtual std::shared_ptr<Token> GetVariableValue(const tstring& name) = 0;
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
  using Values = std::deque<std::shared_ptr<Token>>;
  using Operators = std::deque<Token>;

  // The value of the expression, never null: BLANK for an empty text, INVALID when it cannot be evaluated
  // (with the error report logged when `log_errors` is set).
  std::shared_ptr<Token> Evaluate(const tstring& text, bool log_errors);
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

  // Reduces the token sequence to one value; on failure `result` is INVALID.
  bool Eval(std::shared_ptr<Token>& result, std::vector<std::shared_ptr<Token>> tokens);
  // Reduces one group (taken over, left empty) to one value, or finishes a pending function call.
  bool EvalOp(std::shared_ptr<Token>& result, Operators& ops, Values& values);

  bool EvalInfixOp(std::shared_ptr<Token>& result, const std::shared_ptr<Token>& lhs, const Token& op,
                   const std::shared_ptr<Token>& rhs);
  bool EvalPrefixOp(std::shared_ptr<Token>& result, const Token& op, const std::shared_ptr<Token>& operand);
  bool EvalFunctionOp(std::shared_ptr<Token>& result, const tstring& name, const Values& args);
  // The bracket group (taken over): the container and the index.
  bool EvalIndexOp(std::shared_ptr<Token>& result, Values& values);
  // The named variable's value, never null; an undefined name is noted in the error list.
  std::shared_ptr<Token> GetIdentifierValue(const tstring& name);

 private:
  // Tokenizes the text and evaluates the tokens; an empty text is BLANK.
  bool EvaluateText(std::shared_ptr<Token>& result, const tstring& text);
  // Evaluates the kept tokens of a text seen before.
  bool EvaluateTokens(std::shared_ptr<Token>& result, const std::vector<Token>& kept);
  // EvalOp's work, on the queues in place.
  bool ReduceGroup(std::shared_ptr<Token>& result, Operators& queued_ops, Values& queued);

  std::vector<tstring> _errors;
  // Evaluations running on this parser (a string literal or a function may evaluate again).
  int _evaluate_depth = 0;
  // The tokens of texts evaluated before, made once per text (shared by copies of this parser).
  struct TokenCache;
  std::shared_ptr<TokenCache> _token_cache;
};

}  // namespace Calc
