// ParseHandler: script-line tokens, command and line macros, comment cuts, command chains, the script words that
// the line states depend on, the current parse line for error reports and the line runners for scripts, commands
// and object callbacks. Used by the parsers, the command handlers and every place that splits a stored line.
#include "88.Managers/ParserMgr/ParseHandler.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <string_view>

#include "00.Core/CoreHelper.h"
#include "00.Core/FrameLoop.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/ParserMgr/LineTokens.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ParserMgr/ParserSysVars.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_regex.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Text/CopyInto.h"

namespace ParseHandler {

namespace {

// The command table once it is built; null before (the built-in words decide then).
const qor::CommandList* CommandTable() {
  if (!qor::CCommandMgr::Exists()) return nullptr;
  qor::CCommandMgr& mgr = qor::CCommandMgr::GetInstance();
  return mgr.HasCommands() ? &mgr.Commands() : nullptr;
}

// The text begins with the word; the first characters are compared first, which settles most lines.
bool BeginsWith(std::wstring_view line, std::wstring_view word) {
  return word.empty() || (!line.empty() && line.front() == word.front() && line.starts_with(word));
}

// The line, after one optional "~", begins with the command's word in use or its built-in name.
bool StartsWithWordOf(std::wstring_view line, const qor::NCommand& command) {
  if (line.starts_with(L'~')) line.remove_prefix(1);
  const tstring& word = command.GetTokenCommand();
  const tstring& origin = command.GetTokenOrigin();
  return (!word.empty() && BeginsWith(line, word)) || (!origin.empty() && BeginsWith(line, origin));
}

bool StartsWithBuiltInWord(std::wstring_view line, std::wstring_view word) {
  if (line.starts_with(L'~')) line.remove_prefix(1);
  return BeginsWith(line, word);
}

constexpr std::wstring_view lua_word = L"lua";
constexpr std::wstring_view macro_word = L"macro";
constexpr std::wstring_view command_macro_word = L"commandMacro";

// A command macro's first token that is a word of a macro-defining command is never expanded.
bool IsMacroDefiningWord(const tstring& word) {
  if (const qor::CommandList* table = CommandTable()) {
    const std::vector<tstring>& macro_words = table->macro->GetTokens();
    const std::vector<tstring>& command_macro_words = table->commandMacro->GetTokens();
    return std::find(macro_words.begin(), macro_words.end(), word) != macro_words.end() ||
           std::find(command_macro_words.begin(), command_macro_words.end(), word) != command_macro_words.end();
  }
  return word == L"macro" || word == L"commandMacro";
}

bool MacrosApplyToCurParser() {
  if (!qor::CParserMgr::Exists() || !qor::CParserMgr::GetInstance().HasMainParser()) return true;
  return qor::CParserMgr::GetInstance().CurParser().GetData().using_macros.getCurVal(true);
}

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

bool IsTokenSeparator(wchar_t c) { return IsLineTokenBlank(c); }

ParseInfo ParseInfo::CreateWithObjAndLine(const tstring& obj_name, tstring&& line) {
  return ParseInfo{fmt::format(L"obj: '{}'", obj_name), std::move(line)};
}

// The caller's token strings are written over in place, so a reused vector keeps their buffers from line to
// line. The strings past the new count go to a small spare list of the thread, with their buffers (unless those
// are large), for the next line that has more tokens.
void Line2QorTokens(std::wstring_view line, std::vector<tstring>& tokens) {
  constexpr size_t max_spare_tokens = 64;
  constexpr size_t max_spare_capacity = 256;
  thread_local std::vector<tstring> spare_tokens;
  size_t count = 0;
  const auto add_token = [&](size_t start, size_t length) {
    const std::wstring_view token = line.substr(start, length);
    if (count < tokens.size()) {
      tokens[count].assign(token);
    } else if (!spare_tokens.empty()) {
      tokens.push_back(std::move(spare_tokens.back()));
      spare_tokens.pop_back();
      tokens.back().assign(token);
    } else {
      tokens.emplace_back(token);
    }
    ++count;
  };
  ScanLineTokens(line, [&](size_t start, size_t length) {
    add_token(start, length);
    return true;
  });
  while (tokens.size() > count) {
    if (spare_tokens.size() < max_spare_tokens && tokens.back().capacity() <= max_spare_capacity) {
      spare_tokens.push_back(std::move(tokens.back()));
    }
    tokens.pop_back();
  }
}

std::vector<tstring> Line2QorTokens(std::wstring_view line) {
  std::vector<tstring> tokens;
  Line2QorTokens(line, tokens);
  return tokens;
}

void ApplyCommandMacro(std::vector<tstring>& tokens) {
  if (tokens.empty()) return;
  // Most games define no macros. In gameplay mode the table is read as it stands (no later entries are dropped
  // first), so an empty one ends the work before the parser is asked.
  if (qor::LineTrackHelper::IsGameplayMode() && qor::ParserSysVars::CommandMacros().getCurVal(false).empty()) return;
  if (!MacrosApplyToCurParser()) return;
  const qor::ParserSysVars::CommandMacroTable& macros = qor::ParserSysVars::CommandMacros().getCurVal(true);
  if (macros.empty()) return;
  if (IsMacroDefiningWord(tokens.front())) return;
  const auto found = macros.find(tokens.front());
  if (found == macros.end()) return;
  std::vector<tstring> expanded = Line2QorTokens(found->second);
  expanded.insert(expanded.end(), std::make_move_iterator(tokens.begin() + 1), std::make_move_iterator(tokens.end()));
  tokens = std::move(expanded);
}

std::vector<tstring> ParseScriptTokens_withMacros(std::vector<tstring> tokens) {
  ApplyCommandMacro(tokens);
  return tokens;
}

bool LineMacrosMayApply() {
  return !qor::LineTrackHelper::IsGameplayMode() || !qor::ParserSysVars::Macros().getCurVal(false).empty();
}

tstring ParseScriptLine_withMacros(tstring line) {
  // As for command macros, an empty table in gameplay mode ends the work at once.
  if (!LineMacrosMayApply()) return line;
  if (!MacrosApplyToCurParser() || DefinesMacro(line)) return line;
  const qor::ParserSysVars::MacroTable& macros = qor::ParserSysVars::Macros().getCurVal(true);
  for (const auto& [pattern, replacement] : macros) {
    NHelper::regexReplaceInPlace(line, pattern, replacement, max_line_length);
    // A line the macros make too long is refused by line execution; the next macros would only make it longer.
    if (line.size() > max_line_length) break;
  }
  return line;
}

std::wstring_view TrimLineView(std::wstring_view text) {
  if (text.starts_with(L'\uFEFF')) text.remove_prefix(1);
  if (text.ends_with(L'\r')) text.remove_suffix(1);
  while (text.starts_with(L' ')) text.remove_prefix(1);
  while (text.ends_with(L' ')) text.remove_suffix(1);
  return text;
}

size_t FindLineComment(const tstring& line) {
  // Most lines hold no "//" at all.
  static constexpr std::wstring_view slashes = L"//";
  if (line.find(slashes) == tstring::npos) return tstring::npos;
  bool quoted = false;
  size_t pending_slash = tstring::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    const wchar_t c = line[i];
    if (c == L'"') {
      quoted = !quoted;
      pending_slash = tstring::npos;
    } else if (c != L'/' || quoted) {
      pending_slash = tstring::npos;
    } else if (pending_slash == tstring::npos) {
      pending_slash = i;
    } else {
      // "//" at the pending slash; after ":" it is part of an address and the search ends.
      if (pending_slash > 0 && line[pending_slash - 1] == L':') return tstring::npos;
      return pending_slash;
    }
  }
  return tstring::npos;
}

tstring CutLineComment(tstring&& line) {
  const size_t comment = FindLineComment(line);
  if (comment != tstring::npos) line.resize(comment);
  return std::move(line);
}

const tstring& StripLineComment() {
  tstring& line = Current().line;
  const size_t comment = FindLineComment(line);
  if (comment != tstring::npos) line.resize(comment);
  return line;
}

void SplitCommandChain(std::wstring_view line, std::vector<std::wstring_view>& commands) {
  commands.clear();
  const auto add = [&commands](std::wstring_view part) {
    std::wstring_view command = TrimLineView(part);
    if (command.starts_with(L'~')) command.remove_prefix(1);
    commands.push_back(command);
  };
  // Most lines are a single command.
  if (line.find(L'|') == std::wstring_view::npos) {
    add(line);
    return;
  }
  const size_t size = line.size();
  bool quoted = false;
  bool in_parenthesis = false;
  size_t start = 0;
  for (size_t i = 0; i < size; ++i) {
    const wchar_t c = line[i];
    if (c == L'"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == L'(') {
      in_parenthesis = true;
    } else if (c == L')') {
      in_parenthesis = false;
    } else if (c == L'|' && !in_parenthesis && i > 0 && IsLineTokenBlank(line[i - 1]) &&
               (i + 1 == size || IsLineTokenBlank(line[i + 1]))) {
      add(line.substr(start, i - start));
      start = i + 1;
    }
  }
  add(line.substr(start));
}

void SplitCommandChain(const tstring& line, std::vector<tstring>& commands) {
  thread_local std::vector<std::wstring_view> views;
  SplitCommandChain(std::wstring_view(line), views);
  commands.assign(views.begin(), views.end());
}

std::vector<tstring> SplitCommandChain(const tstring& line) {
  std::vector<tstring> commands;
  SplitCommandChain(line, commands);
  return commands;
}

bool IsBookmarkLine(const std::vector<tstring>& tokens) { return LineStateWords().IsBookmarkLine(tokens); }

bool ClosesCommentBlock(std::wstring_view cleaned_line) {
  static constexpr std::wstring_view block_end = L"*/";
  return cleaned_line.size() >= 2 && cleaned_line.ends_with(block_end);
}

LineStateWords::LineStateWords() : _table(CommandTable()) {}

bool LineStateWords::IsPlainFirstToken(std::wstring_view first_token) const {
  if (first_token.starts_with(L'~')) return false;
  if (!_table) {
    static constexpr std::wstring_view continued = L"-\"";
    static constexpr std::wstring_view comment_block = L"/*";
    static constexpr std::wstring_view bookmark = L"bookmark";
    return !first_token.starts_with(L'"') && !first_token.starts_with(continued) &&
           !first_token.starts_with(comment_block) && first_token != bookmark;
  }
  const auto begins_with_any = [first_token](const qor::NCommand& command) {
    return std::any_of(command.GetTokens().begin(), command.GetTokens().end(),
                       [first_token](const tstring& word) { return BeginsWith(first_token, word); });
  };
  const std::vector<tstring>& bookmark_words = _table->bookmark->GetTokens();
  return !begins_with_any(*_table->line) && !begins_with_any(*_table->lineCont) &&
         !begins_with_any(*_table->commentBlockStart) &&
         std::find(bookmark_words.begin(), bookmark_words.end(), first_token) == bookmark_words.end();
}

bool LineStateWords::IsBookmarkLine(const std::vector<tstring>& tokens) const {
  if (_table) return _table->bookmark->checkCommandMatch(tokens);
  return tokens.size() >= 2 && tokens[0] == L"bookmark";
}

bool LineStateWords::OpensCommentBlock(const std::vector<tstring>& tokens) const {
  if (_table) return _table->commentBlockStart->checkCommandMatch(tokens);
  return !tokens.empty() && tokens[0].starts_with(L"/*");
}

bool LineStateWords::IsDialogueLine(const std::vector<tstring>& tokens) const {
  if (_table) return _table->line->checkCommandMatch(tokens) || _table->lineCont->checkCommandMatch(tokens);
  return !tokens.empty() && (tokens[0].starts_with(L'"') || tokens[0].starts_with(L"-\""));
}

bool StartsTextMode(std::wstring_view line) {
  size_t begin = 0;
  while (begin < line.size() && IsLineTokenBlank(line[begin])) ++begin;
  line.remove_prefix(begin);
  if (line.starts_with(L'~')) line.remove_prefix(1);
  size_t end = 0;
  while (end < line.size() && !IsLineTokenBlank(line[end])) ++end;
  const LineStateWords words;
  // Most lines are commands whose first word tells at once, without splitting the line.
  if (words.IsPlainFirstToken(line.substr(0, end))) return false;
  return words.IsDialogueLine(Line2QorTokens(tstring(line)));
}

bool IsConditionCommand(const std::vector<tstring>& tokens) {
  if (const qor::CommandList* table = CommandTable()) {
    return table->vif->checkCommandMatch(tokens) || table->elseif->checkCommandMatch(tokens);
  }
  return tokens.size() >= 3 && (tokens[0] == L"if" || tokens[0] == L"elseif");
}

bool IsAssignmentCommand(const std::vector<tstring>& tokens) {
  if (const qor::CommandList* table = CommandTable()) {
    return table->var->checkCommandMatch(tokens) || table->temp_globalvar->checkCommandMatch(tokens) ||
           table->datavar->checkCommandMatch(tokens) || table->globalvar->checkCommandMatch(tokens) ||
           table->systemvar->checkCommandMatch(tokens) || table->clearVarContents->checkCommandMatch(tokens);
  }
  if (tokens.empty()) return false;
  for (const wchar_t* word : {L"var", L"temp_globalvar", L"datavar", L"globalvar", L"systemvar", L"clearVarContents"})
    if (tokens[0] == word) return true;
  return false;
}

size_t HandedOnLineStart(const std::vector<tstring>& tokens) {
  const qor::CommandList* table = CommandTable();
  if (!table) return tstring::npos;
  // The loop's bounds, a timer's name and duration, a checker's name and expression, a key: read with the command.
  if (table->forRun->checkCommandMatch(tokens) || table->timer->checkCommandMatch(tokens) ||
      table->varChecker->checkCommandMatch(tokens))
    return 3;
  if (table->keyDown->checkCommandMatch(tokens) || table->keyUp->checkCommandMatch(tokens) ||
      table->keyPress->checkCommandMatch(tokens))
    return 2;
  return tstring::npos;
}

bool HandsOnAPattern(const std::vector<tstring>& tokens) {
  const qor::CommandList* table = CommandTable();
  return table && table->forRun->checkCommandMatch(tokens);
}

bool IsScriptCommand(const std::vector<tstring>& tokens) {
  if (const qor::CommandList* table = CommandTable()) return table->script->checkCommandMatch(tokens);
  return tokens.size() >= 2 && tokens[0] == L"script";
}

bool IsLuaLine(std::wstring_view line) {
  if (const qor::CommandList* table = CommandTable()) return StartsWithWordOf(line, *table->lua);
  return StartsWithBuiltInWord(line, lua_word);
}

bool DefinesMacro(std::wstring_view line) {
  if (const qor::CommandList* table = CommandTable()) {
    return StartsWithWordOf(line, *table->macro) || StartsWithWordOf(line, *table->commandMacro);
  }
  return StartsWithBuiltInWord(line, macro_word) || StartsWithBuiltInWord(line, command_macro_word);
}

bool LineNamesASave(std::wstring_view line) {
  static constexpr std::wstring_view kBuiltIn[] = {L"save", L"quickSave", L"saveGlobalVars", L"saveSystemVars"};
  static constexpr std::wstring_view kBetweenWords = L"\"'(){}[],;:=+-*/<>!&|~";
  const qor::CommandList* table = CommandTable();
  const auto names_a_save = [table](std::wstring_view word) {
    if (std::find(std::begin(kBuiltIn), std::end(kBuiltIn), word) != std::end(kBuiltIn)) return true;
    if (!table) return false;
    for (const qor::NCommand* command :
         {table->save.get(), table->quickSave.get(), table->saveGlobalVars.get(), table->saveSystemVars.get()})
      if (command &&
          std::find(command->GetTokens().begin(), command->GetTokens().end(), word) != command->GetTokens().end())
        return true;
    return false;
  };
  const auto between_words = [](wchar_t c) {
    return IsLineTokenBlank(c) || kBetweenWords.find(c) != std::wstring_view::npos;
  };
  for (size_t begin = 0; begin < line.size();) {
    if (between_words(line[begin])) {
      ++begin;
      continue;
    }
    size_t end = begin;
    while (end < line.size() && !between_words(line[end])) ++end;
    if (names_a_save(line.substr(begin, end - begin))) return true;
    begin = end;
  }
  return false;
}

const tstring& GetCurParseLine() { return Current().line; }
void SetCurParseLine(std::wstring_view line) { qor::CopyInto(Current().line, line); }
const tstring& GetCurParseSource() { return Current().source; }
void SetCurParseSource(std::wstring_view source) { qor::CopyInto(Current().source, source); }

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
  // Each nesting level of script reading (a command may read another script at once) keeps its own line
  // buffer, reused from line to line; a deque keeps the outer levels' buffers in place while it grows.
  thread_local std::deque<ParseInfo> buffers;
  thread_local size_t depth = 0;
  if (depth == buffers.size()) buffers.emplace_back();
  ParseInfo& info = buffers[depth];
  info.source.clear();
  qor::CopyInto(info.line, std::wstring_view(line));
  struct NestingLevel {
    NestingLevel() { ++depth; }
    ~NestingLevel() { --depth; }
  } const level;
  return ParseLine_Actual(info, unique_id, false, parse_type, previous_result);
}

CommandResult ParseCmdLine(const ParseInfo& info) {
  int32_t unique_id = -1;
  if (qor::CParserMgr::Exists() && qor::CParserMgr::GetInstance().HasMainParser()) {
    unique_id = qor::CParserMgr::GetInstance().CurParser().GetData().unique_id;
  }
  return ParseCmdLineForParser(unique_id, info);
}

CommandResult ParseCmdLineForParser(int32_t parser_unique_id, const ParseInfo& info) {
  return ParseLine_Actual(info, parser_unique_id, true, ::ParseInfo::kRunAtOnce, CommandResult::success);
}

namespace {
// A handed-on line runs for its script while that one runs; one that has ended by now (also in the frame it ends,
// before the stack takes it away) hands the line to the main script.
CommandResult RunHandedOnLine(const ParseInfo& info, int32_t parser_unique_id, const HandedOnLineRebinder& rebind) {
  const int32_t runs_for =
      qor::CParserMgr::Exists() ? qor::CParserMgr::GetInstance().HandedOnParserId(parser_unique_id) : parser_unique_id;
  if (rebind && runs_for != parser_unique_id) {
    ParseInfo rebound = info;
    rebind(runs_for, rebound);
    return ParseLine_Actual(rebound, runs_for, true, ::ParseInfo::kRunAtOnce, CommandResult::success);
  }
  return ParseLine_Actual(info, runs_for, true, ::ParseInfo::kRunAtOnce, CommandResult::success);
}
}  // namespace

void ParseCmdLineFromCallbackForParser(int32_t parser_unique_id, ParseInfo&& info) {
  ParseCmdLineFromCallbackForParser(parser_unique_id, std::move(info), HandedOnLineRebinder{});
}

void ParseCmdLineFromCallbackForParser(int32_t parser_unique_id, ParseInfo&& info, HandedOnLineRebinder rebind) {
  if (info.line.empty()) return;
  if (qor::LineTrackHelper::IsGameplayMode() && qor::CoreHelper::CoreExists()) {
    qor::EventFunction event;
    event.type = qor::kEventCallbackLine;
    event.name = info.line;
    event.script_unique_id = parser_unique_id;
    // The work keeps the parse info: its texts count with the entry.
    event.held_bytes = sizeof(ParseInfo) + (info.source.capacity() + info.line.capacity() + 2) * sizeof(wchar_t);
    event.function = [parser_unique_id, info = std::move(info), rebind = std::move(rebind)]() {
      RunHandedOnLine(info, parser_unique_id, rebind);
    };
    qor::CoreHelper::GetFrameLoop().PushEventFunction(std::move(event));
    return;
  }
  RunHandedOnLine(info, parser_unique_id, rebind);
}

void ParseCmdLineFromCallbackForBinding(const qor::ParserBinding& binding, ParseInfo&& info) {
  ParseCmdLineFromCallbackForParser(qor::CParserMgr::ParserIdOfBinding(binding), std::move(info));
}

void ParseCmdLineFromCallback(ParseInfo&& info) {
  int32_t unique_id = -1;
  if (qor::CParserMgr::Exists() && qor::CParserMgr::GetInstance().HasMainParser()) {
    unique_id = qor::CParserMgr::GetInstance().CurParser().GetData().unique_id;
  }
  ParseCmdLineFromCallbackForParser(unique_id, std::move(info));
}

const LineRunner& InstalledLineRunner() { return Current().runner; }

ScopedLineRunner::ScopedLineRunner(LineRunner runner) : _previous(std::move(Current().runner)) {
  Current().runner = std::move(runner);
}

ScopedLineRunner::~ScopedLineRunner() { Current().runner = std::move(_previous); }

}  // namespace ParseHandler
