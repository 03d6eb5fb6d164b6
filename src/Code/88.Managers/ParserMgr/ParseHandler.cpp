// ParseHandler: script-line tokens, command macros, the current parse line for error reports and the reading
// loop's line runner. Used by the parsers, the command handlers and every place that splits a stored line.
#include "88.Managers/ParserMgr/ParseHandler.h"

#include <fmt/xchar.h>

#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ParserMgr/ParserSysVars.h"

namespace ParseHandler {

namespace {
// Blank characters between tokens: the ASCII white space and the ideographic space.
bool IsSeparator(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r') || c == L'\u3000'; }

bool IsCommentToken(const wchar_t* begin, size_t size) { return size >= 2 && begin[0] == L'/' && begin[1] == L'/'; }

// The built-in names of the commands that define macros; their lines are never expanded.
bool IsMacroDefiningWord(const tstring& word) { return word == L"macro" || word == L"commandMacro"; }

struct CurrentParse {
  tstring line;
  tstring source;
  LineRunner runner;
};

CurrentParse& Current() {
  static CurrentParse current;
  return current;
}
}  // namespace

ParseInfo ParseInfo::CreateForObj(const tstring& obj_name, tstring line) {
  return ParseInfo{fmt::format(L"obj: '{}'", obj_name), std::move(line)};
}

void Line2QorTokens(const tstring& line, std::vector<tstring>& tokens) {
  tokens.clear();
  const size_t size = line.size();
  size_t token_start = 0;
  bool quoted = false;
  // The position behind the last character ends the last token (and an unclosed quoted run).
  for (size_t i = 0; i <= size; ++i) {
    if (quoted && i < size) {
      if (line[i] == L'"' && line[i - 1] != L'\\') quoted = false;
      continue;
    }
    if (i < size && !IsSeparator(line[i])) {
      if (line[i] == L'"') quoted = true;
      continue;
    }
    if (i > token_start) {
      if (IsCommentToken(line.data() + token_start, i - token_start)) return;
      tokens.emplace_back(line, token_start, i - token_start);
    }
    token_start = i + 1;
  }
}

std::vector<tstring> Line2QorTokens(const tstring& line) {
  std::vector<tstring> tokens;
  Line2QorTokens(line, tokens);
  return tokens;
}

std::vector<tstring> ParseScriptTokens_withMacros(std::vector<tstring> tokens) {
  if (tokens.empty()) return tokens;
  if (qor::CParserMgr::Exists() && qor::CParserMgr::GetInstance().HasMainParser() &&
      !qor::CParserMgr::GetInstance().CurParser().GetData().using_macros.getCurVal(true)) {
    return tokens;
  }
  if (IsMacroDefiningWord(tokens.front())) return tokens;
  const qor::ParserSysVars::CommandMacroTable& macros = qor::ParserSysVars::CommandMacros().getCurVal(true);
  const auto found = macros.find(tokens.front());
  if (found == macros.end()) return tokens;
  std::vector<tstring> expanded = Line2QorTokens(found->second);
  expanded.insert(expanded.end(), std::make_move_iterator(tokens.begin() + 1), std::make_move_iterator(tokens.end()));
  return expanded;
}

const tstring& GetCurParseLine() { return Current().line; }
void SetCurParseLine(tstring line) { Current().line = std::move(line); }
const tstring& GetCurParseSource() { return Current().source; }
void SetCurParseSource(tstring source) { Current().source = std::move(source); }

tstring GetCurParseInfoString() {
  int32_t script_index = -1;
  if (qor::CParserMgr::Exists() && qor::CParserMgr::GetInstance().HasMainParser()) {
    script_index = qor::CParserMgr::GetInstance().CurParser().GetData().idx;
  }
  tstring text = fmt::format(L"cur parse line: {}\nscript index: {}", Current().line, script_index);
  if (!Current().source.empty()) text += fmt::format(L"\nsource: {}", Current().source);
  return text;
}

CommandResult ParseScriptLine(const tstring& line, int32_t parse_type, CommandResult previous_result) {
  int32_t unique_id = -1;
  if (qor::CParserMgr::Exists() && qor::CParserMgr::GetInstance().HasMainParser()) {
    unique_id = qor::CParserMgr::GetInstance().CurParser().GetData().unique_id;
  }
  return ParseLine_Actual(ParseInfo::CreateWithLine(line), unique_id, false, parse_type, previous_result);
}

const LineRunner& InstalledLineRunner() { return Current().runner; }

ScopedLineRunner::ScopedLineRunner(LineRunner runner) : _previous(std::move(Current().runner)) {
  Current().runner = std::move(runner);
}

ScopedLineRunner::~ScopedLineRunner() { Current().runner = std::move(_previous); }

}  // namespace ParseHandler
