// CVarParserMgr: the expression manager. Owns the shared expression parser and the table of built-in functions,
// resolves variable names for the parser and expands command arguments ("( )" groups, "{{ }}" brackets).
// Created by CoreMgr::InitManagers; used by command handlers of every subsystem.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

#include "88.Managers/VarParserMgr/VNVar.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser.h"
#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace qor {

class CVarParserMgr : public CoreUtility::Singleton<CVarParserMgr>, public Calc::EvalContext {
 public:
  using FunctionArgs = std::deque<std::shared_ptr<Calc::Token>>;
  using BuiltinFunction = std::function<std::shared_ptr<Calc::Token>(const FunctionArgs&, Calc::VarParser&)>;

  // Creates the parser, registers the built-in functions and becomes the parser's evaluation context.
  CVarParserMgr();
  // Gives the evaluation context back to the one installed before.
  ~CVarParserMgr() override;
  CVarParserMgr(const CVarParserMgr&) = delete;
  CVarParserMgr& operator=(const CVarParserMgr&) = delete;

  Calc::VarParser* GetVarParser();

  // The line with each top-level "( )" group outside double quotes replaced by the quoted text of its value.
  tstring ParseQorCmdLine(const tstring& line, bool log_errors);
  // As ParseQorCmdLine, into `out` (cleared first, its buffer reused); `out` is another string than `line`.
  void ParseQorCmdLineInto(const tstring& line, bool log_errors, tstring& out);
  // The start of what ParseQorCmdLine gives: just enough of it to hold its first `token_count` tokens (as the
  // script-line tokenizer splits them). Groups after those are not evaluated.
  tstring ParseQorCmdLineHead(const tstring& line, bool log_errors, size_t token_count);
  void ParseQorCmdLineHeadInto(const tstring& line, bool log_errors, size_t token_count, tstring& out);
  // ParseQorCmdLineHeadInto followed by the rest of the line as written: a command whose tokens after the first
  // `token_count` are a command line to run later keeps that line's groups for the time it runs.
  void ParseQorCmdLineHeadKeepRestInto(const tstring& line, bool log_errors, size_t token_count, tstring& out);
  // As ParseQorCmdLineHeadKeepRestInto for a rest that is a format pattern (a loop's line, which each pass fills
  // with its number): the rest's groups that hold no brace are replaced too, their values' braces doubled so that
  // the pattern gives them back as they are; a group that holds a brace is kept as written, for the pass.
  void ParseQorCmdLineHeadAndPatternInto(const tstring& line, bool log_errors, size_t token_count, tstring& out);
  // The text with each "{{expression}}" outside double quotes replaced by the display text of its value.
  tstring ReplaceVarBrackets(const tstring& text) override;
  // Quotes removed, then "{{ }}" brackets replaced: how handlers read a text or name argument.
  tstring GetStringFromToken(const tstring& token);
  // GetStringFromToken of the running manager; without one, the token without its quotes. The one reading of a
  // text argument: CommandHelper::StringArg for handlers, the path helper for file arguments.
  static tstring StringOfToken(const tstring& token);
  // Quotes removed, brackets replaced, then "( )" groups replaced (errors logged).
  tstring ParseQorCmdLineFromToken(const tstring& token);
  // The argument's value as text: numbers with six decimals, a STRING without its quotes, else the literal.
  tstring EvalToString(const tstring& token);
  // The argument's value as a number, and true as second when it is no number (the number is then 0).
  std::pair<double, bool> EvalToNumber(const tstring& token);

  // A name that an expression of it alone reads from the variable tables (the current script's local variables,
  // then the game's): neither quoted, a number nor a name whose value the engine computes.
  static bool ReadsAsVariable(const tstring& name);
  // A local variable of the current script or a game variable has the name.
  bool HasVariable(const tstring& name);
  // The variable's own value token (never null); with `forModify` taken from the current line's table entry.
  std::shared_ptr<Calc::Token> getVariableValue(const tstring& name, bool forModify);
  // The built-in function's value (never null); undefined when no function has the name.
  std::shared_ptr<Calc::Token> CallFunction(const tstring& name, FunctionArgs& args, Calc::VarParser& caller) override;
  std::shared_ptr<Calc::Token> GetVariableValue(const tstring& name) override { return getVariableValue(name, false); }
  // As getVariableValue for reading, through the slot kept for the name: a name that reads as a variable is only
  // searched for again when the tables it was looked for in have other entries.
  std::shared_ptr<Calc::Token> GetVariableValue(const tstring& name, Calc::NameSlot& slot) override;

  // The built-in function modules; each adds its functions by script name, a name already present keeps its first.
  void RegisterFuncs_Containers();
  void RegisterFuncs_Save();
  void RegisterFuncs_Input();
  void RegisterFuncs_Math();
  void RegisterFuncs_Object();
  void RegisterFuncs_String();
  void RegisterFuncs_System();
  // The registered built-in functions by script name (the reference check reads their names).
  const std::unordered_map<tstring, BuiltinFunction>& GetFunctions() const { return _functions; }
  // The one function the call answers itself, outside the registry.
  static constexpr const wchar_t* kDevTestFunction = L"qoDevTestFunction";

 private:
  // The local variable of the current script or else the game variable (never null; undefined when neither
  // exists), through the slot when one is kept for the name.
  std::shared_ptr<Calc::Token> FindVariable(const tstring& name, bool forModify, Calc::NameSlot* slot);
  // What follows the first `token_count` tokens in ExpandGroups' result.
  enum class Rest {
    dropped,
    as_written,
    as_pattern,  // as ParseQorCmdLineHeadAndPatternInto
  };
  // ParseQorCmdLine's work, stopping once the text holds `token_count` complete tokens; the rest as `rest` says.
  void ExpandGroups(const tstring& line, bool log_errors, size_t token_count, tstring& out, Rest rest = Rest::dropped);

  std::unique_ptr<Calc::VarParser> _varparser;
  std::unordered_map<tstring, BuiltinFunction> _functions;

  Calc::EvalContext* _previous_context = nullptr;
};

}  // namespace qor
