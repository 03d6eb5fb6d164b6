// Calc::VarParser's entry point, its tokenizer and error list, and the holder of the installed Calc::EvalContext.
// Used by the expression manager and by everything that evaluates an expression text.
#include "88.Managers/VarParserMgr/VarParser/VarParser.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/VarParserMgr/VarParser/ExpressionWords.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_eval.h"

namespace Calc {

namespace {

EvalContext* g_installed_context = nullptr;

// A string literal or a built-in function may start another evaluation; a chain deeper than this is refused.
constexpr int max_evaluate_depth = 64;
// Parentheses and brackets nested deeper than this are refused before any token is made: every open group holds
// queues of its own, so a line of nothing but brackets would otherwise take gigabytes.
constexpr int max_group_depth = 32768;

bool IsWhiteSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r'; }

tstring JoinErrors(const std::vector<tstring>& errors) {
  tstring joined;
  for (const tstring& message : errors) {
    joined += L'\n';
    joined += message;
  }
  return joined;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

struct Keyword {
  std::wstring_view text;
  TokenType type;
};
constexpr std::array<Keyword, 4> keywords = {{
    {L"let", TokenType::LET},
    {L"true", TokenType::BTRUE},
    {L"false", TokenType::BFALSE},
    {L"undefined", TokenType::undefined},
}};

// One- and two-character operators; the two-character form is tried first.
struct OperatorSpelling {
  wchar_t first;
  wchar_t second;  // 0: one character
  TokenType type;
  std::wstring_view literal;
};
constexpr std::array<OperatorSpelling, 25> operators = {{
    {L'!', L'=', TokenType::NOT_EQUAL, L"!="},
    {L'!', 0, TokenType::NOT, L"!"},
    {L'=', L'=', TokenType::EQUAL, L"=="},
    {L'=', 0, TokenType::ASSIGN, L"="},
    {L'<', L'=', TokenType::LESS_EQUAL, L"<="},
    {L'<', L'<', TokenType::SHIFT_LEFT, L"<<"},
    {L'<', 0, TokenType::LESS, L"<"},
    {L'>', L'=', TokenType::GREATER_EQUAL, L">="},
    {L'>', L'>', TokenType::SHIFT_RIGHT, L">>"},
    {L'>', 0, TokenType::GREATER, L">"},
    {L'&', L'&', TokenType::AND, L"&&"},
    {L'&', 0, TokenType::BIT_AND, L"&"},
    {L'|', L'|', TokenType::OR, L"||"},
    {L'|', 0, TokenType::BIT_OR, L"|"},
    {L'*', L'*', TokenType::POWER, L"**"},
    {L'*', 0, TokenType::MULTIPLY, L"*"},
    {L'+', 0, TokenType::PLUS, L"+"},
    {L'-', 0, TokenType::MINUS, L"-"},
    {L'/', 0, TokenType::DIVIDE, L"/"},
    {L'%', 0, TokenType::MODULO, L"%"},
    {L',', 0, TokenType::COMMA, L","},
    {L'(', 0, TokenType::PAREN_OPEN, L"("},
    {L')', 0, TokenType::PAREN_CLOSE, L")"},
    {L'[', 0, TokenType::BRACKET_OPEN, L"["},
    {L']', 0, TokenType::BRACKET_CLOSE, L"]"},
}};

const OperatorSpelling* FindOperator(wchar_t c, wchar_t next) {
  for (const OperatorSpelling& spelling : operators) {
    if (spelling.first == c && (spelling.second == 0 || spelling.second == next)) return &spelling;
  }
  return nullptr;
}

// Digits with at most one point, read in double precision; a run too long for a double reads as infinity.
double ReadUnsignedNumber(std::wstring_view digits) {
  const std::string narrow(digits.begin(), digits.end());  // digits and "." only
  double value = 0.0;
  const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  if (error == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
  return value;
}

// The deepest nesting of "(" and "[" outside string literals, read the way the tokenizer reads strings.
int GroupDepth(const tstring& text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (in_string) {
      if (c == L'"' && text[i - 1] != L'\\') in_string = false;
    } else if (c == L'"') {
      in_string = true;
    } else if (c == L'(' || c == L'[') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == L')' || c == L']') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// A text holding "{{" or "}}" may read differently each time (its string literals take the values of the
// expressions inside them); every other text always gives the same tokens.
bool TokensMayVary(const tstring& text) {
  return text.find(L"{{") != tstring::npos || text.find(L"}}") != tstring::npos;
}

}  // namespace

struct VarParser::TokenCache {
  // Texts longer than this are tokenized each time; the whole cache is dropped when it holds this many texts.
  static constexpr size_t max_text_length = 512;
  static constexpr size_t max_texts = 4096;
  std::unordered_map<tstring, std::vector<Token>> tokens_of_text;
  // Evaluations reading kept tokens right now: while any runs, nothing is dropped (they read the tokens in place).
  int readers = 0;
};

EvalContext* EvalContext::Installed() { return g_installed_context; }

EvalContext* EvalContext::Install(EvalContext* context) { return std::exchange(g_installed_context, context); }

std::shared_ptr<Token> VarParser::Evaluate(const tstring& text, bool log_errors) {
  std::shared_ptr<Token> result;
  Sink sink;
  sink.shared = &result;
  if (EvaluateInto(sink, text, nullptr, log_errors)) return result;
  return std::make_shared<Token>(Token::InvalidToken());
}

bool VarParser::Evaluate(const tstring& text, bool log_errors, Value& value) {
  Sink sink;
  sink.value = &value;
  if (EvaluateInto(sink, text, nullptr, log_errors)) return true;
  value.shared.reset();
  value.own = InvalidConstant();
  return false;
}

bool VarParser::PrepareTokens(const tstring& text, PreparedTokens& prepared) {
  std::vector<Token>& tokens = prepared.tokens;
  tokens.clear();
  prepared.slots.clear();
  if (text.size() > TokenCache::max_text_length || TokensMayVary(text) || GroupDepth(text) > max_group_depth) {
    return false;
  }
  for (int pos = 0; pos < static_cast<int>(text.size());) {
    if (IsWhiteSpace(text[pos])) {
      ++pos;
    } else {
      tokens.push_back(std::move(*NextToken(text, pos)));
    }
  }
  prepared.slots.resize(tokens.size());
  return true;
}

bool VarParser::EvaluatePrepared(const tstring& text, const PreparedTokens& prepared, bool log_errors, Value& value) {
  Sink sink;
  sink.value = &value;
  if (EvaluateInto(sink, text, &prepared, log_errors)) return true;
  value.shared.reset();
  value.own = InvalidConstant();
  return false;
}

bool VarParser::EvaluateInto(Sink& sink, const tstring& text, const PreparedTokens* prepared, bool log_errors) {
  _errors.clear();
  bool ok = false;
  if (_evaluate_depth >= max_evaluate_depth) {
    PushError(L"expressions nested too deeply");
  } else {
    ++_evaluate_depth;
    if (prepared) {
      NameSlot* const slots = prepared->slots.size() == prepared->tokens.size() ? prepared->slots.data() : nullptr;
      ok = EvaluateTokens(sink, prepared->tokens, slots);
    } else {
      ok = EvaluateText(sink, text);
    }
    --_evaluate_depth;
  }

  if (ok) return true;
  if (log_errors) {
    LogOrConsole(kLogError, fmt::format(L"invalid calc expression: {} \nerror info: {}", text, JoinErrors(_errors)));
  }
  return false;
}

bool VarParser::EvaluateText(Sink& result, const tstring& text) {
  // Only texts that always give the same tokens are kept, so a text found here is one of them.
  if (_token_cache && text.size() <= TokenCache::max_text_length) {
    const auto found = _token_cache->tokens_of_text.find(text);
    if (found != _token_cache->tokens_of_text.end()) {
      // The cache may be shared by a copy of this parser that evaluates while these tokens are read.
      const std::shared_ptr<TokenCache> cache = _token_cache;
      ++cache->readers;
      const bool ok = EvaluateTokens(result, found->second, nullptr);
      --cache->readers;
      return ok;
    }
  }
  const bool cacheable = text.size() <= TokenCache::max_text_length && !TokensMayVary(text);
  if (GroupDepth(text) > max_group_depth) {
    PushError(fmt::format(L"parentheses and brackets nested more than {} deep", max_group_depth));
    return false;
  }
  std::vector<Token> tokens;
  for (int pos = 0; pos < static_cast<int>(text.size());) {
    if (IsWhiteSpace(text[pos])) {
      ++pos;
    } else {
      tokens.push_back(std::move(*NextToken(text, pos)));
    }
  }
  if (cacheable) {
    if (!_token_cache) _token_cache = std::make_shared<TokenCache>();
    TokenCache& cache = *_token_cache;
    if (cache.tokens_of_text.size() >= TokenCache::max_texts && cache.readers == 0) cache.tokens_of_text.clear();
    if (cache.tokens_of_text.size() < TokenCache::max_texts) cache.tokens_of_text.emplace(text, tokens);
  }
  return EvaluateTokens(result, tokens, nullptr);
}

// A lone name or value is read directly; anything else is evaluated in groups.
bool VarParser::EvaluateTokens(Sink& result, const std::vector<Token>& tokens, NameSlot* slots) {
  if (tokens.empty()) {
    result.Put(BlankConstant());
    return true;
  }
  if (tokens.size() == 1) {
    const Token& only = tokens.front();
    if (only.type == TokenType::IDENTIFIER) {
      result.PutShared(GetIdentifierValue(only.literal, slots));
      return true;
    }
    if (only.IsNumber() || only.type == TokenType::STRING || only.IsBool()) {
      result.Put(only);
      return true;
    }
  }
  return Eval(result, tokens, slots);
}

std::unique_ptr<Token> VarParser::NextToken(const tstring& text, int& pos) {
  const size_t size = text.size();
  size_t at = static_cast<size_t>(pos);
  if (pos < 0 || at >= size) {
    pos = static_cast<int>(size);
    return std::make_unique<Token>(Token::BlankToken());
  }
  const wchar_t c = text[at];
  const wchar_t next = at + 1 < size ? text[at + 1] : 0;
  ++at;

  if (const OperatorSpelling* spelling = FindOperator(c, next)) {
    if (spelling->second != 0) ++at;
    pos = static_cast<int>(at);
    return std::make_unique<Token>(spelling->type, tstring(spelling->literal));
  }

  if (IsDigit(c)) {
    const size_t begin = at - 1;
    while (at < size && IsDigit(text[at])) ++at;
    const bool has_point = at < size && text[at] == L'.';
    if (has_point) {
      ++at;
      while (at < size && IsDigit(text[at])) ++at;
    }
    pos = static_cast<int>(at);
    const double value = ReadUnsignedNumber(std::wstring_view(text).substr(begin, at - begin));
    return std::make_unique<Token>(has_point ? TokenType::FLOAT : TokenType::INTEGER, value);
  }

  if (c == L'"') {
    const size_t begin = at;
    while (at < size && !(text[at] == L'"' && text[at - 1] != L'\\')) ++at;
    if (at >= size) {
      pos = static_cast<int>(size);
      return std::make_unique<Token>(Token::InvalidToken());
    }
    tstring inside = text.substr(begin, at - begin);
    pos = static_cast<int>(at + 1);
    if (EvalContext* context = EvalContext::Installed()) inside = context->ReplaceVarBrackets(inside);
    // A text whose brackets made it longer than a line has been refused (and logged) by the replacement.
    if (inside.size() > ParseHandler::max_line_length) return std::make_unique<Token>(Token::InvalidToken());
    return std::make_unique<Token>(inside);
  }

  const size_t begin = at - 1;
  while (at < size && !IsWhiteSpace(text[at]) && !IsOperatorChar(text[at])) ++at;
  pos = static_cast<int>(at);
  tstring name = text.substr(begin, at - begin);
  const TokenType type = GetKeywordType(name);
  return std::make_unique<Token>(type, std::move(name));
}

TokenType VarParser::GetKeywordType(const tstring& name) {
  for (const Keyword& keyword : keywords) {
    if (keyword.text == name) return keyword.type;
  }
  return TokenType::IDENTIFIER;
}

std::vector<tstring> ExpressionWords() {
  std::vector<tstring> texts;
  texts.reserve(keywords.size() + operators.size());
  for (const Keyword& keyword : keywords) texts.emplace_back(keyword.text);
  for (const OperatorSpelling& spelling : operators) texts.emplace_back(spelling.literal);
  return texts;
}

bool VarParser::IsOperatorChar(wchar_t c) {
  switch (c) {
    case L'!':
    case L'%':
    case L'&':
    case L'(':
    case L')':
    case L'*':
    case L'+':
    case L',':
    case L'-':
    case L'/':
    case L'<':
    case L'=':
    case L'>':
    case L'[':
    case L']':
    case L'|':
      return true;
    default:
      return false;
  }
}

void VarParser::PushError(const tstring& message) { _errors.push_back(message); }

void VarParser::PushInvalidInputError() { PushError(L"invalid input"); }

}  // namespace Calc
