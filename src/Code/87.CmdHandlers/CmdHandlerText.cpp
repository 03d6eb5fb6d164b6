// CmdHandlerText: dialogue lines into the dialogue text box (with the backlog, the clipboard and the wait), the
// preparation of their text, the choice of the dialogue box and of the boxes text commands act on, string macros
// and the text-table commands.
#include "87.CmdHandlers/CmdHandlerText.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <string_view>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "88.Managers/CSVMgr/CSVMgr.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/ScriptPath.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_regex.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace NCommands {

using namespace qor;

namespace {

// The parser now reading, or none on an empty stack.
Parser* CurParserOrNull() {
  if (!CParserMgr::Exists() || !CParserMgr::GetInstance().HasMainParser()) return nullptr;
  return &CParserMgr::GetInstance().CurParser();
}

using qor::LineTrackHelper::IsGameplayMode;

// The boxes that can show the dialogue and that text commands act on.
const NTypeSet& TextboxTypes() {
  static const NTypeSet types{NType::textbox, NType::text, NType::sysBacklogTextbox};
  return types;
}

// The current dialogue box looked up among the three text box types; none when no box holds the name.
std::shared_ptr<NTextbox> CurrentDialogueTextbox() {
  if (!CoreHelper::SysVars_Exists()) return nullptr;
  const tstring name = CoreHelper::SysVars().curUseTextboxName.getCurVal();
  if (name.empty()) return nullptr;
  const ObjSearchResult result = CObjHelper::searchObjWithName(name, TextboxTypes(), true);
  if (!result.is_valid_search) return nullptr;
  return std::dynamic_pointer_cast<NTextbox>(result.foundEntity);
}

// The periods at the start of the text become as many line feeds; returns their count.
size_t LeadingPeriodsToLineFeeds(tstring& text) {
  const size_t periods = text.find_first_not_of(L'.');
  const size_t count = periods == tstring::npos ? text.size() : periods;
  if (count != 0) text.replace(0, count, count, L'\n');
  return count;
}

// Pushes a dialogue line into the box with its reveal. The line feeds that periods put in front of a new page are
// blank lines above its text: the page keeps as many of them as the box has room for, so that a short box never
// loses the text itself to them (a text too tall by itself is shown from its start). The largest count that
// leaves nothing cut is found in a few layouts; the text is changed to the one shown.
bool PushLine(NTextbox& box, tstring& text, size_t blank_lines, bool replace) {
  const size_t line_feeds = text.find_first_not_of(L'\n');
  const size_t leading = std::min(blank_lines, line_feeds == tstring::npos ? text.size() : line_feeds);
  if (!replace || leading == 0) return box.PushText(text, replace, true);
  bool pushed = box.PushText(text, true, true, false);
  if (pushed && box.WasLayoutCut()) {
    const tstring body = text.substr(leading);
    const auto push_with = [&box, &text, &body](size_t count) {
      text.assign(count, L'\n');
      text += body;
      return box.PushText(text, true, true, false);
    };
    size_t fits = 0;
    size_t cut = leading;
    pushed = push_with(0);
    if (pushed && !box.WasLayoutCut()) {
      while (pushed && cut - fits > 1) {
        const size_t count = fits + (cut - fits) / 2;
        pushed = push_with(count);
        (box.WasLayoutCut() ? cut : fits) = count;
      }
      if (pushed && text.size() != body.size() + fits) pushed = push_with(fits);
    }
  }
  box.ReportLayoutNotes(text);
  return pushed;
}

void SetCurParserState(ParserState state) {
  if (Parser* parser = CurParserOrNull()) parser->setParserState(state);
}

// The part of the formatted text that a continuation added, for the backlog; none (after a failed check) when the
// new text does not extend the old one.
std::optional<tstring> BacklogText(const tstring& new_text, const tstring& prev_text, bool replace) {
  if (replace) return new_text;
  if (!NHelper::strContainsStrAtStart(new_text, prev_text)) {
    ReportFailedCheck("NHelper::strContainsStrAtStart(newText, prevText)", __FILE__, __LINE__, "Handle_line",
                      fmt::format(L"newText: '{}' prevText: '{}'", new_text, prev_text));
    return std::nullopt;
  }
  return new_text.substr(prev_text.size());
}

// The text-table commands' shared body: the next row of the table shown as a new or a continued line.
CommandResult HandleTableLine(const ParseInfo& info, bool new_line) {
  if (!CCSVMgr::Exists()) return CommandResult::failure_error_handled;
  const tstring path = NHelper::GetFilepathFromQorTop(L"Scripts/", info.tokens[1]);
  const std::optional<std::pair<int, tstring>> next = CCSVMgr::GetInstance().get_next_line(path);
  if (!next) return CommandResult::failure_error_handled;
  ParseInfo line_info = info;
  line_info.line = (new_line ? tstring(L"\"") : tstring(L"-\"")) + next->second;
  return Handle_line(line_info, new_line, TableTextInfo{path, next->first});
}

}  // namespace

// ---- dialogue lines ----

CommandResult Execute_line(const ParseInfo& info) { return Handle_line(info, true, std::nullopt); }

CommandResult Execute_lineCont(const ParseInfo& info) { return Handle_line(info, false, std::nullopt); }

CommandResult Handle_line(const ParseInfo& info, bool new_line, const std::optional<TableTextInfo>& table) {
  if (!CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  SysVars& sysvars = CoreHelper::SysVars();

  // Only text boxes and free texts show dialogue; a backlog box does not.
  const tstring name = sysvars.curUseTextboxName.getCurVal();
  const ObjSearchResult result = CObjHelper::searchObjWithName(name, {NType::textbox, NType::text}, true);
  const std::shared_ptr<NTextbox> box = std::dynamic_pointer_cast<NTextbox>(result.foundEntity);
  if (!result.is_valid_search || !box) {
    LogOrConsole(kLogError, fmt::format(L"no textbox exists with name: '{}', cannot display line", name));
    // What is missing, and the usual reason, for the author reading the log.
    LogOrConsole(kLogError, name.empty() ? tstring(L"no text box is in use: give useTextbox (again after a screenOut "
                                                   L"or after the box in use was removed)")
                                         : fmt::format(L"the name in use, '{}', names no text box or free text (a "
                                                       L"backlog box or another kind of object cannot show lines)",
                                                       name));
    return CommandResult::failure_error_handled;
  }
  sTextbox& state = box->ChangeState(NStateGetMethod::PUSH);

  tstring text;
  if (new_line) {
    text = info.line.size() > 1 ? info.line.substr(1) : tstring();
  } else {
    if (box->GetNType() == NType::text) {
      LogOrConsole(kLogError, fmt::format(L"'text' objs cannot continue text. name: '{}'", name));
      return CommandResult::failure_error_handled;
    }
    if (!state.table_text_infos.empty() && !table) {
      LogOrConsole(
          kLogError,
          fmt::format(L"cannot continue a regular scenario line from a textbox using a text table line. name: '{}'",
                      name));
      return CommandResult::failure_error_handled;
    }
    text = info.line.size() > 2 ? info.line.substr(2) : tstring();
  }

  // A script line (not a table row) keeps its parser in text mode; the prefix alone may wait and shows nothing.
  if (!table) {
    if (Parser* parser = CurParserOrNull()) parser->parsing_scenario.PushNewVal(true);
    if (text.empty()) {
      if (IsGameplayMode() && sysvars.textAutoWait.getCurVal() == kTextWaitEmptyLine)
        SetCurParserState(ParserState::PARSE_FIN);
      return CommandResult::success;
    }
  }

  const size_t blank_lines = LeadingPeriodsToLineFeeds(text);
  if (!new_line && sysvars.textAutoNewline.getCurVal()) text.insert(0, 1, L'\n');
  // Marks written in the line itself count, not those a variable brings in.
  const bool no_wait_mark = text.find(L"\\c") != tstring::npos;
  const bool wait_mark = text.find(L"\\w") != tstring::npos;
  PrepareLineText(text);

  const tstring prev = state.getFormattedString();
  const bool replace = new_line || prev.empty();
  const bool waits = (!no_wait_mark && sysvars.textAutoWait.getCurVal() == kTextWaitEveryLine) || wait_mark;
  if (!PushLine(*box, text, blank_lines, replace)) {
    // A markup error keeps the letters before it in the box: they are shown, and the line still waits, so the
    // player reads what could be shown and goes on as after any line. Nothing reaches the backlog.
    box->FinishTextDisplay();
    if (IsGameplayMode() && waits) SetCurParserState(ParserState::PARSE_FIN);
    return CommandResult::failure_error_handled;
  }

  // The push may have made a new state entry; the provenance goes to the box's current one.
  sTextbox& pushed = box->ChangeState(NStateGetMethod::PUSH);
  if (table) {
    if (replace) pushed.table_text_infos.clear();
    pushed.table_text_infos.push_back(*table);
  } else {
    pushed.table_text_infos.clear();
  }

  const std::optional<tstring> backlog_text = BacklogText(pushed.getFormattedString(), prev, replace);
  if (!backlog_text) return CommandResult::failure_error_handled;
  if (const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog) {
    if (!backlog->pushNewLine(*backlog_text, replace)) return CommandResult::failure_error_handled;
  }

  CoreHelper::App().copyToClipboard(NHelper::ws2s(text));

  if (IsGameplayMode() && waits) SetCurParserState(ParserState::PARSE_FIN);
  return CommandResult::success;
}

void PrepareLineText(tstring& text) {
  text = StringArg(text);
  text = NHelper::ReplaceAll(std::move(text), L"\\n", L"\n");
  text = NHelper::ReplaceAll(std::move(text), L"\\c", L"");
  text = NHelper::ReplaceAll(std::move(text), L"\\w", L"");
  text = NHelper::ReplaceAll(std::move(text), L"\r", L"");
  // A doubled backslash before n was cut to a backslash and a line feed above: it shows as a backslash and n,
  // the backslash escaped so that the layout draws it instead of reading it as an escape.
  text = NHelper::ReplaceAll(std::move(text), L"\\\n", L"\\\\n");

  Parser* parser = CurParserOrNull();
  if (!parser || !parser->GetData().using_macros.getCurVal() || !CoreHelper::SysVars_Exists()) return;
  // A pattern that does not compile (a damaged save) changes nothing; the others still apply. A text the macros
  // would make longer than a line is cut at a line's length, where its replacing stops.
  for (const auto& [pattern, replacement] : CoreHelper::SysVars().stringMacros.getCurVal()) {
    NHelper::regexReplaceInPlace(text, pattern, replacement, NConstants::max_line_length);
    if (text.size() > NConstants::max_line_length) {
      LogOrConsole(kLogError, fmt::format(L"text cut: string macros would make it longer than the {} characters a "
                                          L"line may have: {}...",
                                          NConstants::max_line_length, std::wstring_view(text).substr(0, 120)));
      text.resize(NConstants::max_line_length);
      return;
    }
  }
}

// ---- text box selection ----

CommandResult Execute_useTextbox(const ParseInfo& info) {
  const tstring name = StringArg(info.tokens[1]);
  if (name.empty()) {
    LogOrConsole(kLogError, L"[Execute_useTextbox] attempting to set empty name. invalid.");
    return CommandResult::failure_error_handled;
  }
  const ObjSearchResult result = CObjHelper::searchObjWithName(name, TextboxTypes(), true);
  if (!result.is_valid_search || !result.foundEntity || !CoreHelper::SysVars_Exists()) {
    LogOrConsole(kLogError, fmt::format(L"[useTextbox] textbox: '{}' does not exist. ", name));
    return CommandResult::failure_error_handled;
  }
  LogOrConsole(kLogInfo, fmt::format(L"[ExecuteUseTextbox] assigning textbox:'{}'", name));
  CoreHelper::SysVars().curUseTextboxName.PushNewVal(name);
  return CommandResult::success;
}

std::vector<std::shared_ptr<NTextbox>> GetTargetTextboxes(const std::vector<tstring>& tokens, bool name_given) {
  if (tokens.empty()) return {};
  if (name_given) {
    if (tokens.size() < 2) return {};
    return FindTextboxesByPattern(tokens[1]);
  }
  if (std::shared_ptr<NTextbox> box = CurrentDialogueTextbox()) return {std::move(box)};
  return {};
}

std::vector<std::shared_ptr<NTextbox>> FindTextboxesByPattern(const tstring& name_token) {
  std::vector<std::shared_ptr<NTextbox>> boxes;
  for (const std::shared_ptr<NObj>& obj : CObjHelper::getObjsWithNameRegexAndNTypes(name_token, TextboxTypes())) {
    if (std::shared_ptr<NTextbox> box = std::dynamic_pointer_cast<NTextbox>(obj)) boxes.push_back(std::move(box));
  }
  return boxes;
}

// ---- string macros ----

CommandResult Execute_stringMacro(const ParseInfo& info) {
  if (info.tokens.size() < 3) return CommandResult::failure_invalid_tokens;
  const tstring pattern = NHelper::RemoveQuotes(info.tokens[1]);
  const tstring replacement = NHelper::RemoveQuotes(info.tokens[2]);
  if (pattern.empty() || replacement.empty()) return CommandResult::failure_invalid_tokens;
  // The helper has logged a pattern that is not valid.
  if (!NHelper::RegexReplace_Optional(L"", pattern, replacement)) return CommandResult::failure_error_handled;
  if (!CoreHelper::SysVars_Exists()) {
    TECORE_REPORT_FAILED("qor::CoreHelper::SysVars_Exists()");
    return CommandResult::failure_error_handled;
  }
  CoreHelper::SysVars().stringMacros.getCurValToModify().insert_or_assign(pattern, replacement);
  return CommandResult::success;
}

// ---- text tables ----

CommandResult Execute_textTableLoad(const ParseInfo& info) {
  if (!NHelper::checkStringsAreNumbers({info.tokens[2]})) return CommandResult::failure_invalid_tokens;
  if (!CCSVMgr::Exists()) return CommandResult::failure_error_handled;
  const tstring path = NHelper::GetFilepathFromQorTop(L"Scripts/", info.tokens[1]);
  const int row = CommandHelper::LeadingIntArg(info.tokens[2]);
  return CCSVMgr::GetInstance().loadcsv(path, row) ? CommandResult::success : CommandResult::failure_error_handled;
}

CommandResult Execute_textTableColumn(const ParseInfo& info) {
  if (!CCSVMgr::Exists() || !CCSVMgr::GetInstance().SetColumnToRead(info.tokens[1]))
    return CommandResult::failure_error_handled;
  // Every shown table line is read again in the new column; the first box that cannot stops the rest.
  for (const std::shared_ptr<NObj>& obj : CObjHelper::getObjsWithNTypes({NType::text, NType::textbox})) {
    const std::shared_ptr<NTextbox> box = std::dynamic_pointer_cast<NTextbox>(obj);
    if (!box) continue;
    box->ChangeState(NStateGetMethod::PUSH);
    if (!box->ReloadTableText()) return CommandResult::failure_error_handled;
  }
  return CommandResult::success;
}

CommandResult Execute_textTableLine(const ParseInfo& info) { return HandleTableLine(info, true); }

CommandResult Execute_textTableLineCont(const ParseInfo& info) { return HandleTableLine(info, false); }

}  // namespace NCommands
