// NCommand's words and matching, and Command::try_ExecuteCommand, which runs a matched command's handler,
// logs its failure results and adjusts the parser's state. Used by the command table and the dispatcher.
#include "88.Managers/CommandMgr/Commands/Command.h"

#include <fmt/xchar.h>

#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

NCommand::NCommand(const tstring& name, CommandFunction execfunc, std::vector<tstring> suffixes, int32_t min_tokens,
                   int32_t max_tokens, CommandMatchType match_type)
    : _minTokenCount(min_tokens),
      _maxTokenCount(max_tokens),
      _tokenSuffixes(std::move(suffixes)),
      _tokenCommand(name),
      _tokenOrigin(name),
      _matchType(match_type),
      _execfunc(std::move(execfunc)) {
  UpdateCommandToken(name);
  if (_maxTokenCount == 0) _maxTokenCount = _minTokenCount;
}

void NCommand::UpdateCommandToken(const tstring& word) {
  // An empty word would match nothing and name nothing: the command keeps its word and registrations.
  if (word.empty()) {
    TECORE_REPORT_FAILED("!_tokenCommand.empty()");
    return;
  }
  _tokenCommand = word;

  std::shared_ptr<NCommand> registered;
  CCommandMgr::CommandMap* equal_map = nullptr;
  if (CCommandMgr::Exists()) {
    equal_map = &CCommandMgr::GetInstance().GetDataToModify().command_equal_map;
    if (const auto found = equal_map->find(_tokenOrigin); found != equal_map->end()) registered = found->second;
  }

  _tokens.clear();
  _tokens.reserve(2 + 2 * _tokenSuffixes.size());
  _tokens.push_back(_tokenCommand);
  _tokens.push_back(_tokenOrigin);
  for (const tstring& suffix : _tokenSuffixes) {
    _tokens.push_back(_tokenCommand + suffix);
    _tokens.push_back(_tokenOrigin + suffix);
  }

  if (!registered) return;
  // The built-in name may have been given to another command by the command file: the words stay this one's.
  if (registered.get() != this) {
    LogOrConsole(kLogWarning,
                 fmt::format(L"command '{}': its name '{}' now starts another command; its words stay its own",
                             _tokenCommand, _tokenOrigin));
    registered = weak_from_this().lock();
    if (!registered) return;
  }
  for (const tstring& token : _tokens) equal_map->try_emplace(token, registered);
}

bool NCommand::checkCommandMatch(const std::vector<tstring>& tokens) const {
  const auto count = static_cast<int32_t>(tokens.size());
  if (_minTokenCount != -1) {
    if (count < _minTokenCount) return false;
    if (_maxTokenCount != -1 && count > _maxTokenCount) return false;
  }
  if (tokens.empty() || _tokens.empty()) return false;
  const tstring& first = tokens.front();
  if (_matchType == CommandMatchType::equal) {
    for (const tstring& word : _tokens)
      if (first == word) return true;
    return false;
  }
  for (const tstring& word : _tokens)
    if (first.starts_with(word)) return true;
  return false;
}

}  // namespace qor

namespace Command {

namespace {
// Asked after every command: the parser is only looked at, not held.
qor::Parser* FindParser(int32_t unique_id) {
  if (unique_id < 0 || !qor::CParserMgr::Exists()) return nullptr;
  return qor::CParserMgr::GetInstance().FindParserPtrByUniqueId(unique_id);
}

void LogResult(const qor::NCommand& command, const ParseInfo& info, CommandResult result) {
  switch (result) {
    case CommandResult::failure_no_error:
      LogOrConsole(kLogInfo, fmt::format(L"Command: {} failed. assuming handled", command.GetTokenCommand()));
      break;
    case CommandResult::failure_play_mode_only:
      LogOrConsole(kLogInfo, fmt::format(L"Command: {} only works in play mode.", command.GetTokenCommand()));
      break;
    case CommandResult::failure_app_mode_only:
      LogOrConsole(kLogInfo, fmt::format(L"Command: {} only works in app mode", command.GetTokenCommand()));
      break;
    case CommandResult::failure_invalid_tokens:
      LogOrConsole(kLogError,
                   fmt::format(L"Command: {} error. invalid tokens: {}", command.GetTokenCommand(), info.line));
      break;
    default:
      break;
  }
}

// A handler that throws (memory exhausted by a huge value, a library's error) fails its command; the engine runs on.
CommandResult RunHandler(const qor::NCommand& command, const ParseInfo& info) {
  try {
    return command.GetExecFunc()(info);
  } catch (const std::exception& error) {
    LogOrConsole(kLogError,
                 fmt::format(L"Command: {} failed: {}", command.GetTokenCommand(), NHelper::s2ws(error.what())));
  }
  return CommandResult::failure_error_handled;
}
}  // namespace

std::optional<CommandResult> try_ExecuteCommand(const qor::NCommand& command, const ParseInfo& info) {
  if (!command.checkCommandMatch(info.tokens)) return std::nullopt;
  return ExecuteMatchedCommand(command, info);
}

std::optional<CommandResult> ExecuteMatchedCommand(const qor::NCommand& command, const ParseInfo& info) {
  if (!command.GetExecFunc()) {
    TECORE_REPORT_FAILED("_execfunc");
    return std::nullopt;
  }

  CommandResult result = RunHandler(command, info);
  LogResult(command, info, result);

  qor::Parser* const target_parser = FindParser(info.source_parser_unique_id);
  if (result == CommandResult::pending_resource_fetch) {
    if (!target_parser) {
      // The handler has run: its line is not reported as unmatched, and no parser is left waiting.
      TECORE_REPORT_FAILED("target_parser");
      return CommandResult::failure_error_handled;
    }
    target_parser->setParserState(qor::ParserState::WAIT_THREADED_RESOURCE_FETCH);
  }

  // A synchronous command whose handler started nothing to wait for lets its parser read on.
  if (target_parser && target_parser->getParserState() == qor::ParserState::TRY_WAIT_CMDFIN) {
    target_parser->setParserState(qor::ParserState::PARSE_CONT);
  }
  return result;
}

}  // namespace Command
