// Line execution's entry point, in its first form: it keeps the current parse line and tells empty and
// comment-only lines from lines with commands; the command table and the command chain run here later.
#include <fmt/xchar.h>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"

namespace ParseHandler {

CommandResult ParseLine_Actual(const ParseInfo& info, int32_t parser_unique_id, bool immediate, int32_t parse_type,
                               CommandResult previous_result) {
  if (const LineRunner& runner = InstalledLineRunner()) {
    return runner(info, parser_unique_id, immediate, parse_type, previous_result);
  }
  tstring line = info.line;
  if (!line.empty() && line.front() == L'\uFEFF') line.erase(0, 1);
  SetCurParseLine(line);
  SetCurParseSource(info.source);
  thread_local std::vector<tstring> tokens;
  Line2QorTokens(line, tokens);
  if (tokens.empty()) return CommandResult::success_empty_line;
  LogOrConsole(3, fmt::format(L"line not run (no command table): '{}'", line));
  return CommandResult::success;
}

}  // namespace ParseHandler
