// CVarParserMgr: command-argument expansion, evaluation to text and number, variable look-up and function calls.
// Every command line passes through here once per execution, so the scanners copy text and nothing more.
#include "88.Managers/VarParserMgr/VarParserMgr.h"

#include <fmt/xchar.h>

#include <array>
#include <cwchar>
#include <iterator>
#include <limits>
#include <string_view>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/LineTokens.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VarParserMgr/EngineVars.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

using TokenPtr = std::shared_ptr<Calc::Token>;

TokenPtr Undefined() { return std::make_shared<Calc::Token>(Calc::Token::UndefinedToken()); }

TokenPtr IntegerToken(int value) {
  return std::make_shared<Calc::Token>(Calc::TokenType::INTEGER, static_cast<double>(value));
}

// The current state's backlog position; 0 for a state without a backlog.
double BacklogScrollRatio() {
  if (!CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return 0.0;
  const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog;
  return backlog ? static_cast<double>(backlog->getScrollRatio()) : 0.0;
}

// Names whose value the engine computes; they hide script variables of the same name.
struct ComputedName {
  std::wstring_view name;
  TokenPtr (*value)();
};
const std::array<ComputedName, 4> computed_names = {{
    {EngineVar::kBacklogPos,
     [] { return std::make_shared<Calc::Token>(Calc::TokenType::FLOAT, BacklogScrollRatio()); }},
    {EngineVar::kWindowMode, [] { return IntegerToken(static_cast<int8_t>(CoreHelper::CoreVars().window_mode)); }},
    {EngineVar::kWinWidth, [] { return IntegerToken(CoreHelper::App().getWindowSizeScaled().x); }},
    {EngineVar::kWinHeight, [] { return IntegerToken(CoreHelper::App().getWindowSizeScaled().y); }},
}};

const ComputedName* FindComputedName(const tstring& name) {
  for (const ComputedName& entry : computed_names) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// The variable's token in the table; null when the name is not there. Through `slot` when one is kept for the name.
const TokenPtr* FindInVars(const VNVarTable& vars, const tstring& name, VNVarSlot* slot) {
  if (slot) {
    const VNVar* found = slot->Find(vars, name);
    return found ? &found->value : nullptr;
  }
  const auto it = vars.find(name);
  return it != vars.end() ? &it->second.value : nullptr;
}

// The current parser's local variables at the current line; null when no parser runs or the name is absent.
const TokenPtr* FindInCurrentParser(const tstring& name, bool forModify, VNVarSlot* slot = nullptr) {
  if (!CParserMgr::Exists() || !CParserMgr::GetInstance().HasMainParser()) return nullptr;
  LineTrackVar<Parser::Vars>& vars = CParserMgr::GetInstance().CurParser()._vars;
  return FindInVars(forModify ? vars.getCurValToModify() : vars.getCurVal(true), name, slot);
}

// The current game state's variables at the current line; null when no state exists or the name is absent.
const TokenPtr* FindInUserVars(const tstring& name, bool forModify, VNVarSlot* slot = nullptr) {
  if (!CoreHelper::SysVars_Exists()) return nullptr;
  LineTrackVar<SysVars::UserVars>& vars = CoreHelper::SysVars().user_vars;
  return FindInVars(forModify ? vars.getCurValToModify().el : vars.getCurVal(true).el, name, slot);
}

// A plain-number text as the script writes it, read in single precision like every script number.
TokenPtr NumberFromText(const tstring& text) {
  const float value = std::wcstof(text.c_str(), nullptr);
  return std::make_shared<Calc::Token>(static_cast<double>(value));
}

// Hands the characters of the value's quoted text (Token::ToQuotedString) to `append` one by one, making no text
// of its own where it can: a number is written into a small buffer, a boolean or other word is its literal.
template <class Append>
void ForEachQuotedChar(const Calc::Token& value, Append&& append) {
  switch (value.type) {
    case Calc::TokenType::INTEGER:
    case Calc::TokenType::FLOAT: {
      fmt::basic_memory_buffer<wchar_t, 64> digits;
      if (value.type == Calc::TokenType::INTEGER) {
        fmt::format_to(std::back_inserter(digits), L"{}", Calc::TruncateToInt32(value.number));
      } else {
        fmt::format_to(std::back_inserter(digits), L"{:f}", value.number);
      }
      for (const wchar_t c : digits) append(c);
      return;
    }
    case Calc::TokenType::STRING:
      for (const wchar_t c : value.ToQuotedString()) append(c);
      return;
    default:
      for (const wchar_t c : value.literal) append(c);
      return;
  }
}

// Appends to an expanded line and counts its tokens the way the script-line tokenizer splits them, so an expansion
// can stop once it holds the tokens a command needs. A token counts as complete at the blank after it; a comment
// token ("//") ends the count, as it ends the tokenizer's list.
class OutputTokenCount {
 public:
  explicit OutputTokenCount(tstring& text) : _text(text) {}

  void Append(wchar_t c) {
    if (_quoted) {
      if (c == L'"' && _text.back() != L'\\') _quoted = false;
    } else if (!ParseHandler::IsLineTokenBlank(c)) {
      if (!_in_token) _token_start = _text.size();
      _in_token = true;
      if (c == L'"') _quoted = true;
    } else if (_in_token) {
      _in_token = false;
      const bool comment =
          _text.size() - _token_start >= 2 && _text[_token_start] == L'/' && _text[_token_start + 1] == L'/';
      _complete = comment ? std::numeric_limits<size_t>::max() : _complete + 1;
    }
    _text.push_back(c);
  }
  size_t Complete() const { return _complete; }

 private:
  tstring& _text;
  size_t _complete = 0;
  size_t _token_start = 0;
  bool _in_token = false;
  bool _quoted = false;
};

}  // namespace

CVarParserMgr::CVarParserMgr() : _varparser(std::make_unique<Calc::VarParser>()) {
  RegisterFuncs_Containers();
  RegisterFuncs_Save();
  RegisterFuncs_Input();
  RegisterFuncs_Math();
  RegisterFuncs_Object();
  RegisterFuncs_String();
  RegisterFuncs_System();
  _previous_context = Calc::EvalContext::Install(this);
  // A manager replacing another (the singleton builds the new one before it destroys the old) must not
  // hand the old one back when it goes: that one is gone by then.
  if (dynamic_cast<CVarParserMgr*>(_previous_context) != nullptr) _previous_context = nullptr;
}

CVarParserMgr::~CVarParserMgr() {
  // A context installed after this one (a check's own) is left in place.
  if (Calc::EvalContext::Installed() == this) Calc::EvalContext::Install(_previous_context);
}

Calc::VarParser* CVarParserMgr::GetVarParser() {
  TECORE_CHECK(_varparser);
  return _varparser.get();
}

tstring CVarParserMgr::ParseQorCmdLine(const tstring& line, bool log_errors) {
  tstring result;
  ExpandGroups(line, log_errors, std::numeric_limits<size_t>::max(), result);
  return result;
}

void CVarParserMgr::ParseQorCmdLineInto(const tstring& line, bool log_errors, tstring& out) {
  ExpandGroups(line, log_errors, std::numeric_limits<size_t>::max(), out);
}

tstring CVarParserMgr::ParseQorCmdLineHead(const tstring& line, bool log_errors, size_t token_count) {
  tstring result;
  ExpandGroups(line, log_errors, token_count, result);
  return result;
}

void CVarParserMgr::ParseQorCmdLineHeadInto(const tstring& line, bool log_errors, size_t token_count, tstring& out) {
  ExpandGroups(line, log_errors, token_count, out);
}

void CVarParserMgr::ParseQorCmdLineHeadKeepRestInto(const tstring& line, bool log_errors, size_t token_count,
                                                    tstring& out) {
  ExpandGroups(line, log_errors, token_count, out, Rest::as_written);
}

void CVarParserMgr::ParseQorCmdLineHeadAndPatternInto(const tstring& line, bool log_errors, size_t token_count,
                                                      tstring& out) {
  ExpandGroups(line, log_errors, token_count, out, Rest::as_pattern);
}

void CVarParserMgr::ExpandGroups(const tstring& line, bool log_errors, size_t token_count, tstring& out, Rest rest) {
  out.clear();
  static constexpr std::wstring_view parentheses = L"()";
  if (line.find_first_of(parentheses) == tstring::npos) {
    out = line;
    return;
  }

  // A group's text is kept until its value is in; a function called by the evaluation may expand a line of its
  // own, which takes the next buffer.
  thread_local std::deque<tstring> group_buffers;
  thread_local std::deque<Calc::VarParser::Value> group_values;
  thread_local size_t group_depth = 0;
  if (group_depth == group_buffers.size()) {
    group_buffers.emplace_back();
    group_values.emplace_back();
  }
  tstring& group = group_buffers[group_depth];
  Calc::VarParser::Value& value = group_values[group_depth];
  group.clear();
  struct Level {
    Level() { ++group_depth; }
    ~Level() { --group_depth; }
  } const level;

  out.reserve(line.size());
  OutputTokenCount tokens(out);
  bool in_quotes = false;
  int depth = 0;
  // Inside a group no quote counts, so a group is the text from its "(" to the ")" that closes it, taken whole.
  size_t group_start = 0;
  size_t i = 0;
  // Past a line's length the expansion stops: the line is refused by its length where it is run.
  for (; i < line.size() && tokens.Complete() < token_count && out.size() <= ParseHandler::max_line_length; ++i) {
    const wchar_t c = line[i];
    const bool escaped = i > 0 && line[i - 1] == L'\\';
    if (c == L'"' && !escaped && depth == 0) {
      in_quotes = !in_quotes;
      tokens.Append(c);
    } else if (c == L'(' && !in_quotes) {
      if (depth++ == 0) group_start = i;
    } else if (c == L')' && !in_quotes && depth > 0) {
      if (--depth == 0) {
        group.assign(line, group_start, i - group_start + 1);
        _varparser->Evaluate(group, log_errors, value);
        ForEachQuotedChar(value.Get(), [&tokens](wchar_t value_char) { tokens.Append(value_char); });
        value.shared.reset();  // a variable's token is not held past its line
        group.clear();
      }
    } else if (depth < 1) {
      // A ")" without an open group is kept as text.
      tokens.Append(c);
    }
  }
  // The head ends between two tokens, outside any group and quote.
  if (rest == Rest::dropped || tokens.Complete() < token_count || i >= line.size()) return;
  if (rest == Rest::as_written) {
    out.append(line, i);
    return;
  }
  // The pattern: its groups with no brace replaced, each brace of their values doubled. A call's argument list
  // (a "(" right after a name) is no group of its own: the pass reads the call as the script reads it.
  static constexpr std::wstring_view braces = L"{}";
  const auto names_a_call = [](wchar_t before) {
    return (before >= L'a' && before <= L'z') || (before >= L'A' && before <= L'Z') ||
           (before >= L'0' && before <= L'9') || before == L'_';
  };
  bool call = false;
  for (; i < line.size() && out.size() <= ParseHandler::max_line_length; ++i) {
    const wchar_t c = line[i];
    const bool escaped = i > 0 && line[i - 1] == L'\\';
    if (c == L'"' && !escaped && depth == 0) {
      in_quotes = !in_quotes;
      out.push_back(c);
    } else if (c == L'(' && !in_quotes) {
      if (depth++ == 0) {
        group_start = i;
        call = i > 0 && names_a_call(line[i - 1]);
      }
    } else if (c == L')' && !in_quotes && depth > 0) {
      if (--depth > 0) continue;
      const std::wstring_view written(line.data() + group_start, i - group_start + 1);
      if (call || written.find_first_of(braces) != std::wstring_view::npos) {
        out.append(written);
        continue;
      }
      group.assign(written);
      _varparser->Evaluate(group, log_errors, value);
      ForEachQuotedChar(value.Get(), [&out](wchar_t value_char) {
        if (value_char == L'{' || value_char == L'}') out.push_back(value_char);
        out.push_back(value_char);
      });
      value.shared.reset();
      group.clear();
    } else if (depth < 1) {
      out.push_back(c);
    }
  }
  // An unclosed group is dropped.
}

tstring CVarParserMgr::ReplaceVarBrackets(const tstring& text) {
  static constexpr std::wstring_view open = L"{{";
  static constexpr std::wstring_view close = L"}}";
  if (text.find(open) == tstring::npos && text.find(close) == tstring::npos) return text;

  tstring result;
  tstring expression;
  result.reserve(text.size());
  bool in_quotes = false;
  bool in_bracket = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'"' && (i == 0 || text[i - 1] != L'\\')) in_quotes = !in_quotes;

    if (!in_quotes && c == L'{' && i + 1 < text.size() && text[i + 1] == L'{') {
      if (in_bracket) {
        LogOrConsole(kLogError, L"found bracket inside bracket. invalid.");
        return text;
      }
      in_bracket = true;
      ++i;
    } else if (!in_quotes && c == L'}' && i > 0 && text[i - 1] == L'}') {
      in_bracket = false;
      if (!expression.empty() && expression.back() == L'}') expression.pop_back();
      result += _varparser->Evaluate(expression, true)->ToString();
      expression.clear();
      if (result.size() > ParseHandler::max_line_length) {
        // Cut just past a line's length: a line made of it is refused where it is run.
        LogOrConsole(kLogError,
                     fmt::format(L"text refused: more than the {} characters a line may have after its {{{{ }}}} "
                                 L"brackets: {}...",
                                 ParseHandler::max_line_length, std::wstring_view(text).substr(0, 120)));
        result.resize(ParseHandler::max_line_length + 1);
        return result;
      }
    } else {
      (in_bracket ? expression : result) += c;
    }
  }
  // An unclosed "{{" is dropped.
  return result;
}

tstring CVarParserMgr::GetStringFromToken(const tstring& token) {
  return ReplaceVarBrackets(NHelper::RemoveQuotes(token));
}

tstring CVarParserMgr::StringOfToken(const tstring& token) {
  return Exists() ? GetInstance().GetStringFromToken(token) : NHelper::RemoveQuotes(token);
}

tstring CVarParserMgr::ParseQorCmdLineFromToken(const tstring& token) {
  return ParseQorCmdLine(ReplaceVarBrackets(NHelper::RemoveQuotes(token)), true);
}

tstring CVarParserMgr::EvalToString(const tstring& token) {
  const TokenPtr value = _varparser->Evaluate(GetStringFromToken(token), true);
  if (value->IsNumber()) return fmt::format(L"{:f}", value->number);
  return NHelper::RemoveQuotes(value->literal);
}

std::pair<double, bool> CVarParserMgr::EvalToNumber(const tstring& token) {
  const TokenPtr value = _varparser->Evaluate(GetStringFromToken(token), true);
  if (value->IsNumber()) return {value->number, false};
  LogOrConsole(kLogError, fmt::format(L"{} does not evaluate to a number. result: '{}'", token, value->literal));
  return {0.0, true};
}

bool CVarParserMgr::ReadsAsVariable(const tstring& name) {
  return !name.empty() && name.front() != L'"' && !NHelper::checkStringIsNumber(name) && !FindComputedName(name);
}

bool CVarParserMgr::HasVariable(const tstring& name) {
  return FindInCurrentParser(name, false) != nullptr || FindInUserVars(name, false) != nullptr;
}

std::shared_ptr<Calc::Token> CVarParserMgr::getVariableValue(const tstring& name, bool forModify) {
  if (!CoreHelper::CoreExists()) {
    LogOrConsole(kLogError, L"coremgr doesn't exist!");
    return Undefined();
  }
  if (name.empty()) {
    LogOrConsole(kLogWarning, L"[getVariableValue] var name is empty");
    return Undefined();
  }
  if (name.front() == L'"') return std::make_shared<Calc::Token>(NHelper::RemoveQuotes(name));
  if (NHelper::checkStringIsNumber(name)) return NumberFromText(name);
  if (const ComputedName* computed = FindComputedName(name)) return computed->value();

  return FindVariable(name, forModify, nullptr);
}

std::shared_ptr<Calc::Token> CVarParserMgr::GetVariableValue(const tstring& name, Calc::NameSlot& slot) {
  if (!slot.checked) {
    slot.reads_as_variable = ReadsAsVariable(name);
    slot.checked = true;
  }
  if (!slot.reads_as_variable || !CoreHelper::CoreExists()) return getVariableValue(name, false);
  return FindVariable(name, false, &slot);
}

std::shared_ptr<Calc::Token> CVarParserMgr::FindVariable(const tstring& name, bool forModify, Calc::NameSlot* slot) {
  // A local variable hides a game variable of the same name.
  const TokenPtr* value = FindInCurrentParser(name, forModify, slot ? &slot->local : nullptr);
  if (!value) value = FindInUserVars(name, forModify, slot ? &slot->game : nullptr);
  if (value) {
    if (*value) return *value;
    ReportFailedCheck("it->second.value", __FILE__, __LINE__, __func__);
    return Undefined();
  }

  LogOrConsole(kLogWarning, fmt::format(L"[getVariableValue] value:'{}' DOES NOT EXIST", name));
  return Undefined();
}

}  // namespace qor
