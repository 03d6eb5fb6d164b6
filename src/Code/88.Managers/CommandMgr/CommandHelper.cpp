// CommandHelper: the dispatcher of one command and the look-ups of option, type and display words in the
// command manager's tables. Called by line execution and the command handlers.
#include "88.Managers/CommandMgr/CommandHelper.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/Obj.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/Command.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"

namespace CommandHelper {

namespace {
// errorOnNoCommandMatch at the current line; true (its start value) while no game state exists.
bool ErrorOnNoCommandMatch() {
  if (!qor::CoreHelper::SysVars_Exists()) return true;
  return qor::CoreHelper::SysVars().errorOnNoCommandMatch.getCurVal();
}

// When the line's first word is a command's own word, what the command takes against what the line gives
// (arguments: the words after the command word); empty otherwise.
tstring ArgumentCountHint(const ParseInfo& info) {
  if (info.tokens.empty() || !qor::CCommandMgr::Exists()) return {};
  const auto& words = qor::CCommandMgr::GetInstance().GetData().command_equal_map;
  const auto found = words.find(info.tokens.front());
  if (found == words.end() || found->second->GetMinTokenCount() < 1) return {};
  const qor::NCommand& command = *found->second;
  const int32_t least = command.GetMinTokenCount() - 1;
  const int32_t most = command.GetMaxTokenCount() == 0 ? least : command.GetMaxTokenCount() - 1;
  const auto given = static_cast<int32_t>(info.tokens.size()) - 1;
  if (given >= least && (most < 0 || given <= most)) return {};
  tstring takes;
  if (most < 0) {
    takes = fmt::format(L"at least {}", least);
  } else if (least == most) {
    takes = least == 0 ? tstring(L"no") : fmt::format(L"{}", least);
  } else {
    takes = fmt::format(L"{} to {}", least, most);
  }
  return fmt::format(L"'{}' takes {} argument{}, this line gives {}", info.tokens.front(), takes,
                     least == 1 && (most == 1 || most < 0) ? L"" : L"s", given);
}

// The edit distance of two words (a letter left out, added, changed or two letters swapped count one each), or
// `limit` + 1 once it passes `limit`.
size_t WordDistance(std::wstring_view a, std::wstring_view b, size_t limit) {
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  std::vector<size_t> before_last(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    size_t best = row[0];
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], before_last[j - 2] + 1);
      best = std::min(best, row[j]);
    }
    if (best > limit) return limit + 1;
    before_last.swap(last);
    last.swap(row);
  }
  return last[b.size()];
}

// The command word nearest to a first word that is none (at most two letters off, and fewer than half its letters);
// empty when none is that near.
tstring NearestCommandWord(const tstring& word) {
  if (word.size() < 2 || !qor::CCommandMgr::Exists()) return {};
  const size_t limit = std::min<size_t>(2, (word.size() - 1) / 2);
  if (limit == 0) return {};
  tstring nearest;
  size_t nearest_distance = limit + 1;
  for (const auto& [candidate, command] : qor::CCommandMgr::GetInstance().GetData().command_equal_map) {
    const size_t distance = WordDistance(word, candidate, std::min(limit, nearest_distance));
    if (distance < nearest_distance || (distance == nearest_distance && !nearest.empty() && candidate < nearest)) {
      nearest_distance = distance;
      nearest = candidate;
    }
  }
  return nearest_distance <= limit ? nearest : tstring();
}

// Where the line stands: the script being read and its line, as an author finds it in the file.
tstring PlaceOfTheLine() {
  if (!qor::CParserMgr::Exists() || !qor::CParserMgr::GetInstance().HasMainParser()) return {};
  const qor::Parser& parser = qor::CParserMgr::GetInstance().CurParser();
  if (parser.getCurScriptFilepath().empty()) return {};
  return fmt::format(L"{} line {}", parser.getCurScriptFilepath(), parser.GetData().readlineno);
}

// What an author can do about a line that matched nothing: the argument count of the command its first word
// names, the command word nearest a mistyped first word, or the quote a line of dialogue begins with.
tstring UnmatchedLineHint(const ParseInfo& info) {
  if (tstring counts = ArgumentCountHint(info); !counts.empty()) return counts;
  if (info.tokens.empty() || !qor::CCommandMgr::Exists()) return {};
  const tstring& first = info.tokens.front();
  if (qor::CCommandMgr::GetInstance().GetData().command_equal_map.contains(first)) return {};
  if (const tstring near = NearestCommandWord(first); !near.empty())
    return fmt::format(L"'{}' is no command word: did you mean '{}'?", first, near);
  if (info.tokens.size() > 1 && first.front() != L'"')
    return fmt::format(L"'{}' is no command word; a line of dialogue begins with \" (\"{})", first, info.line);
  return {};
}

// The line is logged exactly as tools that read the log expect it; what the author can do about it follows on a
// second line of the same entry (one pop-up shows both), with the script and line it stands at.
CommandResult UnmatchedLine(const ParseInfo& info) {
  const int level = ErrorOnNoCommandMatch() ? kLogError : kLogWarning;
  tstring entry = fmt::format(L"unmatched line: '{}'", info.line);
  if (const tstring hint = UnmatchedLineHint(info); !hint.empty()) {
    const tstring place = PlaceOfTheLine();
    entry += place.empty() ? L"\n" + hint : fmt::format(L"\n{} ({})", hint, place);
  }
  LogOrConsole(level, entry);
  return level == kLogError ? CommandResult::failure_unmatched_line : CommandResult::success;
}
}  // namespace

std::shared_ptr<qor::NCommand> FindCommand(const ParseInfo& info) {
  if (info.line.empty() || !qor::CCommandMgr::Exists()) return nullptr;
  const qor::CCommandMgr::Data& data = qor::CCommandMgr::GetInstance().GetData();
  // A word of an `equal` command decides alone: when that command refuses the tokens nothing takes them.
  if (!info.tokens.empty()) {
    if (const auto found = data.command_equal_map.find(info.tokens.front()); found != data.command_equal_map.end())
      return found->second->checkCommandMatch(info.tokens) ? found->second : nullptr;
  }
  for (const std::shared_ptr<qor::NCommand>& command : data.command_startswith_list)
    if (command->checkCommandMatch(info.tokens)) return command;
  return nullptr;
}

CommandResult ExecuteCommand(const ParseInfo& info) {
  if (info.line.empty()) {
    // An empty part of a command chain runs nothing. A command whose text was left out would otherwise be
    // reported as done without running: that is a caller's fault, and it fails.
    if (info.tokens.empty()) return CommandResult::success;
    LogOrConsole(kLogError, fmt::format(L"command without a line: '{}'", NHelper::joinTokens(info.tokens, 0)));
    return CommandResult::failure_error_handled;
  }
  if (!qor::CCommandMgr::Exists()) TECORE_REPORT_FAILED("CCommandMgr::Exists()");
  return ExecuteFoundCommand(info, FindCommand(info));
}

CommandResult ExecuteFoundCommand(const ParseInfo& info, const std::shared_ptr<qor::NCommand>& command) {
  if (!command) return UnmatchedLine(info);
  // FindCommand gives a command only for tokens it takes.
  if (const std::optional<CommandResult> result = Command::ExecuteMatchedCommand(*command, info)) return *result;
  return UnmatchedLine(info);
}

namespace {
// The language's word for the option key; none when the command file defines no such key. The last answer is
// kept while the command table stays as it was: a condition line asks for its "else" once for every token.
const tstring* OptionWord(const tstring& option_key) {
  struct LastAnswer {
    bool valid = false;
    uint64_t table_generation = 0;
    tstring key;
    const tstring* word = nullptr;
  };
  thread_local LastAnswer last;
  const uint64_t generation = qor::CCommandMgr::TableGeneration();
  if (last.valid && last.table_generation == generation && last.key == option_key) return last.word;
  const auto& options = qor::CCommandMgr::GetInstance().GetData().cmdOptionMap;
  const auto found = options.find(option_key);
  last.valid = true;
  last.table_generation = generation;
  last.key = option_key;
  last.word = found == options.end() ? nullptr : &found->second;
  return last.word;
}
}  // namespace

bool IsCmdOption(const tstring& token, const tstring& option_key) {
  if (!qor::CCommandMgr::Exists()) return false;
  const tstring* word = OptionWord(option_key);
  if (!word) return false;
  // Only a quoted token needs its quotes taken off first; without a backslash that is the text between them.
  const bool quoted = token.size() >= 2 && token.front() == L'"' && token.back() == L'"';
  if (!quoted) return token == option_key || token == *word;
  const std::wstring_view inner = std::wstring_view(token).substr(1, token.size() - 2);
  if (inner.find(L'\\') == std::wstring_view::npos) return inner == option_key || inner == *word;
  const tstring text = NHelper::RemoveQuotes(token);
  return text == option_key || text == *word;
}

bool IsCmdOptionAt(const std::vector<tstring>& tokens, size_t index, const tstring& option_key) {
  return index < tokens.size() && IsCmdOption(tokens[index], option_key);
}

tstring GetCmdOption(const tstring& option_key) {
  if (qor::CCommandMgr::Exists()) {
    const auto& cache = qor::CCommandMgr::GetInstance().GetData().cmdOptionMap;
    if (const auto iter = cache.find(option_key); iter != cache.end()) return iter->second;
  }
  ReportFailedCheck("iter != cache.end()", __FILE__, __LINE__, __func__, fmt::format(L"unknown key: '{}'", option_key));
  return L"unknown_option";
}

tstring GetTypeKeyword(const tstring& type_word) {
  if (!qor::CCommandMgr::Exists()) return {};
  const auto& words = qor::CCommandMgr::GetInstance().GetData().typeStringMap;
  const auto found = words.find(type_word);
  return found == words.end() ? tstring{} : found->second;
}

tstring GetTypeString(qor::NType type) {
  if (qor::CCommandMgr::Exists()) {
    const auto& cache = qor::CCommandMgr::GetInstance().GetData().typeMap;
    if (const auto iter = cache.find(type); iter != cache.end() && !iter->second.empty()) return iter->second.front();
  }
  TECORE_REPORT_FAILED("iter != cache.end()");
  return {};
}

qor::NType GetTypeFromString(const tstring& token) {
  if (!qor::CCommandMgr::Exists()) return qor::NType::undefined;
  // A plain word (no quotes, no brackets) is its own text; variable names are asked about on every assignment.
  const bool quoted = token.size() >= 2 && token.front() == L'"' && token.back() == L'"';
  const bool plain = !quoted && token.find(L"{{") == tstring::npos && token.find(L"}}") == tstring::npos;
  tstring expanded;
  if (!plain) expanded = StringArg(token);
  const tstring& text = plain ? token : expanded;
  for (const auto& [type, keywords] : qor::CCommandMgr::GetInstance().GetData().typeMap) {
    for (const tstring& keyword : keywords)
      if (keyword == text) return type;
  }
  return qor::NType::undefined;
}

tstring GetDisplayString(const tstring& key) {
  if (!qor::CCommandMgr::Exists()) return {};
  const auto& strings = qor::CCommandMgr::GetInstance().GetData().displayStringMap;
  const auto found = strings.find(key);
  return found == strings.end() ? tstring{} : found->second;
}

}  // namespace CommandHelper
