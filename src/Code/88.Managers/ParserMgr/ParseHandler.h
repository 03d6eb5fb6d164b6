// ParseHandler: the script line's way from text to commands: tokens and command macros, the current parse line
// kept for error reports, and the line runners the parsers and commands call.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "88.Managers/CommandMgr/CommandResult.h"
#include "Common.h"

namespace ParseHandler {

// A line to run and where it comes from (empty for script lines; "obj: '{}'" for object callbacks).
struct ParseInfo {
  tstring source;
  tstring line;
  static ParseInfo CreateWithLine(tstring line) { return ParseInfo{tstring{}, std::move(line)}; }
  static ParseInfo CreateForObj(const tstring& obj_name, tstring line);
};

// Splits a line at white space (U+0009-U+000D, U+0020, U+3000); a double-quoted run stays in its token (a
// backslash before a quote does not close it); a token beginning with "//" ends the list.
std::vector<tstring> Line2QorTokens(const tstring& line);
// As Line2QorTokens, into a vector the caller reuses (cleared first).
void Line2QorTokens(const tstring& line, std::vector<tstring>& tokens);
// Expands a first token registered as a command macro (once) when the current parser uses macros.
std::vector<tstring> ParseScriptTokens_withMacros(std::vector<tstring> tokens);

// The line being run and its source, kept while its commands run, for error reports.
const tstring& GetCurParseLine();
void SetCurParseLine(tstring line);
const tstring& GetCurParseSource();
void SetCurParseSource(tstring source);
// "cur parse line: {}", "\nscript index: {}" and, with a source, "\nsource: {}".
tstring GetCurParseInfoString();

// Runs one line of a script read by the current parser (the reading loop's runner).
CommandResult ParseScriptLine(const tstring& line, int32_t parse_type, CommandResult previous_result);

// Line execution: turns one line into executed commands for the parser with that unique id.
CommandResult ParseLine_Actual(const ParseInfo& info, int32_t parser_unique_id, bool immediate, int32_t parse_type,
                               CommandResult previous_result);

// Checks replace line execution while they are installed; the previous runner comes back on destruction.
using LineRunner = std::function<CommandResult(const ParseInfo& info, int32_t parser_unique_id, bool immediate,
                                               int32_t parse_type, CommandResult previous_result)>;
// The runner installed by a check, or an empty function.
const LineRunner& InstalledLineRunner();
class ScopedLineRunner {
 public:
  explicit ScopedLineRunner(LineRunner runner);
  ~ScopedLineRunner();
  ScopedLineRunner(const ScopedLineRunner&) = delete;
  ScopedLineRunner& operator=(const ScopedLineRunner&) = delete;

 private:
  LineRunner _previous;
};

}  // namespace ParseHandler
