// ParseInfo: what a command handler receives for one command of a script line. Filled by line execution,
// read by every NCommands::Execute_<command> handler and by the command dispatcher.
#pragma once

#include <cstdint>
#include <vector>

#include "88.Managers/CommandMgr/CommandResult.h"
#include "Common.h"

struct ParseInfo {
  // The command after expression substitution, its tokens joined by single blanks.
  tstring line;
  // The command as written, before expression substitution.
  tstring line_non_parsed;
  // The tokens of `line`, the command word first.
  std::vector<tstring> tokens;
  // The values of `parse_type`: a command read from a script line may fetch its files in the background first
  // (and let its parser wait for them); one run at once (a chained command, a callback) loads them when it needs
  // them.
  static constexpr int32_t kFetchFirst = 0;
  static constexpr int32_t kRunAtOnce = 1;
  int32_t parse_type = kFetchFirst;
  // The parser the command runs for; -1 for none.
  int32_t source_parser_unique_id = -1;
  // The result of the command before it (`elseif` and `else` read it).
  CommandResult previous_result = CommandResult::success;
};
