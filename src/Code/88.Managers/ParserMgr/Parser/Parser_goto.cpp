// Parser's moves: to a line, to a bookmark, into another script file, and the binding of a call's arguments to
// a bookmark's parameter names. A move reads the script again from its start and rebuilds, line by line, the
// comment-block and text-mode states that reading would have left; in gameplay mode a move to a line starts at the
// last line mark before it and a bookmark jump seeks to the place the text's bookmark index found by the same
// rules. Used by the jump and script commands, the restore of a saved parser and the editor connector.
#include <fmt/xchar.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/BookmarkIndex.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/Parser/ReadTrackerStore.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {
// The line as NHelper::trim leaves it, without a copy.
std::wstring_view CleanedView(std::wstring_view view) {
  if (view.starts_with(L'\uFEFF')) view.remove_prefix(1);
  if (view.ends_with(L'\r')) view.remove_suffix(1);
  while (view.starts_with(L' ')) view.remove_prefix(1);
  while (view.ends_with(L' ')) view.remove_suffix(1);
  return view;
}

// The first token's text, up to the first blank.
std::wstring_view FirstTokenView(std::wstring_view line) {
  size_t begin = 0;
  while (begin < line.size() && ParseHandler::IsTokenSeparator(line[begin])) ++begin;
  size_t end = begin;
  while (end < line.size() && !ParseHandler::IsTokenSeparator(line[end])) ++end;
  return line.substr(begin, end - begin);
}

// The states a jump's scan carries from line to line: inside a comment block, in text mode.
struct ScanState {
  bool comment_block = false;
  bool scenario = false;
};

// One passed-over line, as Parser::ScanLineStates reads it but on plain states. True when the line may be a
// bookmark line; `tokens` then holds its tokens.
bool ScanLine(const ParseHandler::LineStateWords& words, std::wstring_view line, ScanState& state,
              std::vector<tstring>& tokens) {
  const std::wstring_view cleaned = CleanedView(line);
  if (state.comment_block) {
    if (ParseHandler::ClosesCommentBlock(cleaned)) state.comment_block = false;
    return false;
  }
  if (words.IsPlainFirstToken(FirstTokenView(cleaned))) return false;
  ParseHandler::Line2QorTokens(cleaned, tokens);
  if (!tokens.empty()) {
    if (tokens[0].starts_with(L'~')) {
      state.scenario = false;
      tokens[0].erase(0, 1);
    }
    if (words.IsDialogueLine(tokens)) state.scenario = true;
  }
  if (state.scenario) return false;
  if (words.OpensCommentBlock(tokens)) {
    state.comment_block = true;
    return false;
  }
  return true;
}

// The game's script variable of that name at the current line (any range but TEMP_LOCAL).
const VNVar* FindUserVar(const tstring& name) {
  if (!CoreHelper::SysVars_Exists()) return nullptr;
  const VNVarTable& vars = CoreHelper::SysVars().user_vars.getCurVal(false).el;
  const auto found = vars.find(name);
  return found == vars.end() ? nullptr : &found->second;
}
}  // namespace

bool Parser::GotoLine(int num) {
  TECORE_CHECK(num >= 0);
  if (num < 0) return false;
  // Outside gameplay mode the states are recorded per main-parser line as the walk passes them: no marks.
  if (WalkToLine(num, LineTrackHelper::IsGameplayMode()) && CRenderMgr::check_unchanged_frames) CheckWalkFromMark(num);
  return true;
}

bool Parser::WalkToLine(int num, bool from_mark) {
  Rewind();
  parsing_scenario.ClearHistory();
  _previous_command_result.ClearHistory();
  parsing_scenario.PushNewVal(false);
  _previous_command_result.PushNewVal(CommandResult::success);
  bool started_at_mark = false;
  int32_t lines_read = 0;
  // At least one line is left to read, so that the line text is the walk's own read.
  if (const ScriptLineMarks::Mark* mark = from_mark ? _line_marks.LastAtOrBefore(num - 2, lines_read) : nullptr) {
    _script.seekg(static_cast<std::streamoff>(mark->next_read));
    parsing_scenario.PushNewVal(mark->scenario);
    if (mark->comment_block) _previous_command_result.PushNewVal(CommandResult::success_comment_block);
    _data.readlineno = lines_read + 1;
    started_at_mark = true;
  }
  const bool noting = LineTrackHelper::IsGameplayMode();
  const ParseHandler::LineStateWords words;
  std::vector<tstring> tokens;
  while (!_script.eof() && _data.readlineno < num) {
    ReadNextLine();
    ScanLineStates(words, tokens);
    if (noting && _data.readlineno % ScriptLineMarks::kStride == 0) NoteLineMark();
    ++_data.readlineno;
  }
  _data.readlineno = num - 1;
  return started_at_mark;
}

void Parser::NoteLineMark() {
  // A line that reached the end of the text leaves no place to start from.
  if (_script.rdstate() != std::ios_base::goodbit) return;
  const std::streamoff next_read = _script.tellg();
  if (next_read < 0) return;
  _line_marks.Note(_data.readlineno, {static_cast<size_t>(next_read),
                                      _previous_command_result.getCurVal() == CommandResult::success_comment_block,
                                      parsing_scenario.getCurVal()});
}

namespace {
// Where a walk to a line left the parser: all that the next read and the line states depend on.
struct WalkEnd {
  std::streamoff next_read;
  std::ios_base::iostate stream_state;
  int32_t readlineno;
  tstring line;
  bool scenario;
  CommandResult previous;
  bool operator==(const WalkEnd&) const = default;
};

tstring Describe(const WalkEnd& end) {
  return fmt::format(L"line {} '{}', next read at {}, stream state {}, text mode {}, previous result {}",
                     end.readlineno, end.line, end.next_read, static_cast<int>(end.stream_state), end.scenario,
                     static_cast<int>(end.previous));
}
}  // namespace

void Parser::CheckWalkFromMark(int num) {
  const auto walk_end = [this] {
    const std::ios_base::iostate state = _script.rdstate();
    const std::streamoff next_read = _script.tellg();
    // tellg sets no flag on a stream it cannot tell (it answers -1), but the state is put back all the same.
    _script.clear(state);
    return WalkEnd{next_read,
                   state,
                   _data.readlineno,
                   _cur_line,
                   parsing_scenario.getCurVal(),
                   _previous_command_result.getCurVal()};
  };
  const WalkEnd from_mark = walk_end();
  WalkToLine(num, false);
  const WalkEnd plain = walk_end();
  if (from_mark == plain) return;
  CRenderMgr::ReportFrameCheck(NHelper::ws2s(
      fmt::format(L"line mark check: script '{}' walked to line {} from a line mark stands at {}; walked from line "
                  L"1 it stands at {}",
                  _filepath_from_qor_top, num, Describe(from_mark), Describe(plain))));
}

bool Parser::TakeLineMarksOf(const Parser& other) {
  if (&other == this || !other._line_marks.HasMarks() || other._filepath_from_qor_top != _filepath_from_qor_top)
    return false;
  if (other._script.view() != _script.view()) return false;
  _line_marks = other._line_marks;
  return true;
}

Parser::BookmarkIndex::BookmarkIndex(const tstring& text) {
  const ParseHandler::LineStateWords words;
  std::vector<tstring> tokens;
  ScanState state;
  size_t begin = 0;
  // Lines split as std::getline splits them: a text ending in a line end has one more, empty, line. They are read
  // in place; the names go one after the other into one text.
  const std::wstring_view all(text);
  for (int32_t number = 1;; ++number) {
    const size_t end = all.find(L'\n', begin);
    const bool at_end = end == std::wstring_view::npos;
    const size_t next_read = at_end ? all.size() : end + 1;
    const size_t length = (at_end ? all.size() : end) - begin;
    if (ScanLine(words, all.substr(begin, length), state, tokens) && words.IsBookmarkLine(tokens) &&
        _places.size() < UINT32_MAX) {
      _keys.push_back({std::hash<std::wstring_view>{}(tokens[1]), static_cast<uint32_t>(_places.size())});
      _places.push_back({begin, length, number, next_read, at_end, _names.size(), tokens[1].size()});
      _names += tokens[1];
    }
    if (at_end) break;
    begin = next_read;
  }
  std::sort(_keys.begin(), _keys.end());
}

const Parser::BookmarkIndex::Place* Parser::BookmarkIndex::Find(std::wstring_view bookmark) const {
  const size_t hash = std::hash<std::wstring_view>{}(bookmark);
  for (auto key = std::lower_bound(_keys.begin(), _keys.end(), Key{hash, 0}); key != _keys.end() && key->hash == hash;
       ++key) {
    const Place& place = _places[key->place];
    if (std::wstring_view(_names).substr(place.name_begin, place.name_length) == bookmark) return &place;
  }
  return nullptr;
}

const Parser::BookmarkIndex& Parser::GetBookmarkIndex() {
  if (!_bookmark_index) _bookmark_index = std::make_unique<BookmarkIndex>(_script.str());
  return *_bookmark_index;
}

bool Parser::GotoBookmark(const tstring& bookmark) {
  TECORE_CHECK(!bookmark.empty());
  if (bookmark.empty()) return false;
  CheckStreamUsable();
  const int32_t old_line = _data.readlineno;
  // Gameplay mode keeps one entry per value, so the index's place gives the same states as a scan. Editing
  // mode records the states line by line as it passes them and scans.
  const BookmarkIndex::Place* place = LineTrackHelper::IsGameplayMode() ? GetBookmarkIndex().Find(bookmark) : nullptr;
  Rewind();
  parsing_scenario.PushNewVal(false);
  _previous_command_result.ClearHistory();
  _previous_command_result.PushNewVal(CommandResult::success);
  // A bookmark line is read outside comment blocks and text mode: the states after it are those set above.
  if (place) {
    _script.seekg(static_cast<std::streamoff>(place->next_read));
    if (place->at_end) _script.setstate(std::ios::eofbit);
    _cur_line = _script.view().substr(place->line_begin, place->line_length);
    _data.readlineno = place->line_number;
    const int32_t main_line = CParserMgr::Exists() ? CParserMgr::GetInstance().GetMainParserLine() : 0;
    LogOrConsole(kLogInfo,
                 fmt::format(L"\n[GotoBookmark] jumping from line:{} to found bookmark: '{}' (line:{})(main:{})",
                             old_line, bookmark, _data.readlineno, main_line));
    return true;
  }
  if (LineTrackHelper::IsGameplayMode()) {
    ReportMissingBookmark(bookmark, old_line);
    return false;
  }

  const ParseHandler::LineStateWords words;
  std::vector<tstring> tokens;
  while (!_script.eof()) {
    ReadNextLine();
    if (ScanLineStates(words, tokens) && words.IsBookmarkLine(tokens) && tokens[1] == bookmark) {
      const int32_t main_line = CParserMgr::Exists() ? CParserMgr::GetInstance().GetMainParserLine() : 0;
      LogOrConsole(kLogInfo,
                   fmt::format(L"\n[GotoBookmark] jumping from line:{} to found bookmark: '{}' (line:{})(main:{})",
                               old_line, bookmark, _data.readlineno, main_line));
      return true;
    }
    ++_data.readlineno;
  }
  ReportMissingBookmark(bookmark, old_line);
  return false;
}

void Parser::ReportMissingBookmark(const tstring& bookmark, int32_t jump_line) {
  // Back on the jump's line first: the report's parser stack then shows that line and its command, not the
  // start of the script the search rewound to.
  GotoLineSafe(jump_line + 1);
  LogOrConsole(kLogError,
               fmt::format(L"[GotoBookmark] bookmark: '{}' does not exist. restoring script to previous state\n"
                           L"(script '{}', line {}: '{}')",
                           bookmark, _filepath_from_qor_top, _data.readlineno, _cur_line));
}

void Parser::ReportUnclosedTextBlock() {
  if (_unclosed_text_reported_generation == _script_generation) return;
  _unclosed_text_reported_generation = _script_generation;
  const int32_t begin = FindUnclosedTextBlockLine();
  LogOrConsole(kLogError,
               fmt::format(L"the text block that begins at line {} of script '{}' reaches the end of the script: "
                           L"a line starting with '~' ends text mode",
                           begin, _filepath_from_qor_top));
}

int32_t Parser::FindUnclosedTextBlockLine() const {
  const ParseHandler::LineStateWords words;
  std::vector<tstring> tokens;
  ScanState state;
  int32_t begin = 0;
  std::wistringstream text(_script.str());
  tstring line;
  for (int32_t number = 1; std::getline(text, line); ++number) {
    const bool was_text = state.scenario;
    ScanLine(words, line, state, tokens);
    if (!was_text && state.scenario) begin = number;
  }
  return state.scenario ? begin : 0;
}

bool Parser::GoToScript(const tstring& dest_script, const tstring& dest_bookmark) {
  // The ranges of the script left behind wait in memory for the next write of the global file.
  ReadTrackerStore::KeepCurrentOf(*this);
  const tstring path = NHelper::ConvertToForwardSlashes(dest_script);
  std::shared_ptr<NStream> stream;
  if (CStreamLoadMgr::Exists()) {
    stream = CStreamLoadMgr::GetInstance().get_stream(path, StreamLifetime::temporary,
                                                      CStreamLoadMgr::GetPath::read_data_dir);
  }
  if (!stream) {
    LogOrConsole(kLogError,
                 fmt::format(L"[Parser::GoToScript] FAILED! dest-script:{}, dest-bookmark:{} (could not read text "
                             L"file)",
                             path, dest_bookmark));
    return false;
  }
  // A text that would pass the script-values total leaves the script as it was.
  if (!FitsBeforeDecoding(path, *stream) || !TakeScriptText(path, stream->GetWText())) return false;

  _custom_id = dest_bookmark.empty() ? path : path + L"_" + dest_bookmark;
  _path_before_last_replace = _filepath_from_qor_top;
  ++_script_generation;
  _filepath_from_qor_top = path;
  _data.readlineno = 0;
  parsing_scenario.PushNewVal(false);
  _previous_command_result.PushNewVal(CommandResult::success);

  if (!dest_bookmark.empty() && !GotoBookmark(dest_bookmark)) return false;
  LogOrConsole(kLogInfo, fmt::format(L"[GoToScript] script jump complete. current_script:'{}', bookmark:'{}'",
                                     dest_script, dest_bookmark.empty() ? tstring(L"N/A") : dest_bookmark));
  LoadCurReadlineTracker();
  return true;
}

bool Parser::PushScriptVarValues(const std::vector<tstring>& args) {
  if (CoreHelper::CoreVars().run_mode != NConstants::kPlayerRunMode) {
    LogOrConsole(kLogInfo, fmt::format(L"PushScriptVarValues: {}", NHelper::joinTokens(args, 0)));
  }
  if (args.empty()) return true;

  tstring line = NHelper::trim(_cur_line);
  if (line.starts_with(L'~')) line.erase(0, 1);
  const std::vector<tstring> bookmark_tokens = ParseHandler::Line2QorTokens(line);
  if (!ParseHandler::IsBookmarkLine(bookmark_tokens)) {
    TECORE_REPORT_FAILED("qor::CCommandMgr::GetInstance().Commands().bookmark->checkCommandMatch(bookmark_tokens)");
    return false;
  }

  _vars.getCurValToModify();
  if (CoreHelper::SysVars_Exists()) CoreHelper::SysVars().user_vars.DiscardFutureEntries();
  if (bookmark_tokens.size() < 3) return true;

  for (size_t k = 2; k < bookmark_tokens.size(); ++k) {
    const tstring& name = bookmark_tokens[k];
    if (!VNVar::IsValidVarName(name)) {
      LogOrConsole(kLogError, fmt::format(L"'{}' is not a valid variable name", name));
      return false;
    }
    if (_vars.getCurValToModify().contains(name)) {
      LogOrConsole(kLogError,
                   fmt::format(L"script var: '{}' already exists! cannot overwrite. likely due to jump with var + "
                               L"same name script var.",
                               name));
      return false;
    }
    if (const VNVar* user_var = FindUserVar(name)) {
      LogOrConsole(kLogError, fmt::format(L"script var: '{}' already exists as type: {}. cannot overwrite. ", name,
                                          user_var->GetRangeString()));
      return false;
    }
    const size_t arg = k - 2;
    VNVar bound;
    if (arg < args.size() && CVarParserMgr::Exists()) {
      bound.value = CVarParserMgr::GetInstance().GetVarParser()->Evaluate(args[arg], true);
    }
    // The evaluation may have written variables: the table is looked up again.
    _vars.getCurValToModify()[name] = std::move(bound);
  }
  return true;
}

bool Parser::ScanLineStates(const ParseHandler::LineStateWords& words, std::vector<tstring>& tokens) {
  const std::wstring_view cleaned = CleanedView(_cur_line);
  if (_previous_command_result.getCurVal() == CommandResult::success_comment_block) {
    if (ParseHandler::ClosesCommentBlock(cleaned)) _previous_command_result.PushNewVal(CommandResult::success);
    return false;
  }
  // Most lines are commands that change no state: their first word tells, without splitting the line.
  if (words.IsPlainFirstToken(FirstTokenView(cleaned))) return false;

  ParseHandler::Line2QorTokens(cleaned, tokens);
  if (!tokens.empty()) {
    if (tokens[0].starts_with(L'~')) {
      parsing_scenario.PushNewVal(false);
      tokens[0].erase(0, 1);
    }
    if (words.IsDialogueLine(tokens)) parsing_scenario.PushNewVal(true);
  }
  if (parsing_scenario.getCurVal()) return false;
  if (words.OpensCommentBlock(tokens)) {
    _previous_command_result.PushNewVal(CommandResult::success_comment_block);
    return false;
  }
  return true;
}

void Parser::Rewind() {
  _script.clear();
  _script.seekg(0);
  _data.readlineno = 1;
  _cur_line.clear();
}

}  // namespace qor
