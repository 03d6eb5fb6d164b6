// ParseHandler: the script line's way from text to commands: tokens, macros, comment cuts and command chains, the
// script words the line states depend on, the current parse line kept for error reports, and the line runners
// that the parsers, the commands and object callbacks call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "88.Managers/CommandMgr/CommandResult.h"
#include "Common.h"

namespace qor {
class CommandList;
struct ParserBinding;
}  // namespace qor

namespace ParseHandler {

// A line to run and where it comes from (empty for script lines; "obj: '{}'" for object callbacks).
struct ParseInfo {
  tstring source;
  tstring line;
  static ParseInfo CreateWithLine(tstring line) { return ParseInfo{tstring{}, std::move(line)}; }
  // An object's callback line: the source is "obj: '{}'" with the object's name.
  static ParseInfo CreateWithObjAndLine(const tstring& obj_name, tstring&& line);
  static ParseInfo CreateForObj(const tstring& obj_name, tstring line) {
    return CreateWithObjAndLine(obj_name, std::move(line));
  }
};

// The blanks between tokens: U+0009-U+000D, U+0020 and the ideographic space U+3000.
bool IsTokenSeparator(wchar_t c);
// Splits a line at white space (U+0009-U+000D, U+0020, U+3000); a double-quoted run stays in its token (a
// backslash before a quote does not close it); a token beginning with "//" ends the list.
std::vector<tstring> Line2QorTokens(std::wstring_view line);
// As Line2QorTokens, into a vector the caller reuses (cleared first; the strings kept keep their buffers).
void Line2QorTokens(std::wstring_view line, std::vector<tstring>& tokens);
// Expands a first token registered as a command macro (once) when the current parser uses macros.
std::vector<tstring> ParseScriptTokens_withMacros(std::vector<tstring> tokens);
// As ParseScriptTokens_withMacros, in place.
void ApplyCommandMacro(std::vector<tstring>& tokens);
// Applies the line macros (regular expression -> replacement, one after another) when the current parser uses
// macros and the line does not define one. Patterns are compiled once; one that does not compile is skipped.
tstring ParseScriptLine_withMacros(tstring line);
// Whether line macros may change a line now: false when the table is empty, which is known without asking the
// parser only in gameplay mode (where the table is read as it stands).
bool LineMacrosMayApply();

// The text as NHelper::trim leaves it, as a view into it: a leading byte-order mark, then one trailing carriage
// return, then the spaces on both sides go.
std::wstring_view TrimLineView(std::wstring_view text);

// Where the line's "//" comment begins (npos: none): the first "//" outside double quotes; an unquoted "://"
// (a web address) ends the search, so nothing after it is a comment.
size_t FindLineComment(const tstring& line);
// The line without its trailing comment; the text before the comment keeps its trailing blanks.
tstring CutLineComment(tstring&& line);
// Cuts the comment off the current parse line, stores it back and returns it.
const tstring& StripLineComment();

// The commands of a chain, in order: a "|" splits when a blank stands right before it and (unless it ends the
// line) right after it, outside double quotes and outside a parenthesis (one flag, no nesting); a "|" that
// begins the line never splits. Each command is trimmed and loses one leading "~"; empty commands are kept.
void SplitCommandChain(const tstring& line, std::vector<tstring>& commands);
std::vector<tstring> SplitCommandChain(const tstring& line);
// As SplitCommandChain, as views into the line (valid while the line is unchanged).
void SplitCommandChain(std::wstring_view line, std::vector<std::wstring_view>& commands);

// Script words that line execution and the jumps look for: the command table's words (current and built-in),
// or the built-in words while no command table exists.
// A bookmark line: the bookmark command with its name (and parameter names).
bool IsBookmarkLine(const std::vector<tstring>& tokens);
// A cleaned line that ends a comment block: two characters at least, the last two "*/".
bool ClosesCommentBlock(std::wstring_view cleaned_line);

// The words of the commands that open a comment block, start a dialogue line or set a bookmark, taken from the
// command table once: a jump's scan asks about every line of the script.
class LineStateWords {
 public:
  LineStateWords();
  // The first token can neither end text mode ("~"), start a dialogue line or a comment block, nor be a
  // bookmark: the line changes no line state.
  bool IsPlainFirstToken(std::wstring_view first_token) const;
  bool IsBookmarkLine(const std::vector<tstring>& tokens) const;
  // A line that opens a comment block ("/*").
  bool OpensCommentBlock(const std::vector<tstring>& tokens) const;
  // A dialogue line (a first token beginning with a double quote, or with a hyphen and a double quote).
  bool IsDialogueLine(const std::vector<tstring>& tokens) const;

 private:
  const qor::CommandList* _table;
};

// A script line that puts its parser into text mode: a dialogue line, after one optional "~". The reading loop
// asks it of every line it runs as a command, the jumps' scan of the same lines decides alike.
bool StartsTextMode(std::wstring_view line);

// An `if` or `elseif` command, which evaluates its own condition.
bool IsConditionCommand(const std::vector<tstring>& tokens);
// A command that evaluates its own line as written: the assignments (`var`, `temp_globalvar`, `datavar`,
// `globalvar`, `systemvar`) and `clearVarContents`. Substituting its expressions first would run their calls twice.
bool IsAssignmentCommand(const std::vector<tstring>& tokens);
// For a command that hands on a command line to run later (`forRun`, `timer`, `keyDown`, `keyUp`, `keyPress`,
// `varChecker`), the index of the token where that line begins; npos for any other command. The line's groups are
// worked out when it runs, as a script line's are, not when the command is read (a `forRun`'s: see below).
size_t HandedOnLineStart(const std::vector<tstring>& tokens);
// A `forRun`, whose handed-on line is a pattern that each pass fills with its number: the line's groups that hold
// no "{}" are worked out when the command is read, those that hold one in each pass.
bool HandsOnAPattern(const std::vector<tstring>& tokens);
// A `script` command.
bool IsScriptCommand(const std::vector<tstring>& tokens);
// A line beginning (possibly after a "~") with the word of the `lua` command.
bool IsLuaLine(std::wstring_view line);
// A line beginning (possibly after a "~") with the word of the `macro` or `commandMacro` command.
bool DefinesMacro(std::wstring_view line);
// A line that may save the game: one of its words (as a line, a Lua chunk or a template splits them) is the word of
// `save`, `quickSave`, `saveGlobalVars` or `saveSystemVars`, in use or built in.
bool LineNamesASave(std::wstring_view line);

// The line being run and its source, kept while its commands run, for error reports.
const tstring& GetCurParseLine();
void SetCurParseLine(std::wstring_view line);
const tstring& GetCurParseSource();
void SetCurParseSource(std::wstring_view source);
// "cur parse line: {}", "\nscript index: {}" and, with a source, "\nsource: {}".
tstring GetCurParseInfoString();

// Runs one line of a script read by the current parser (the reading loop's runner).
CommandResult ParseScriptLine(const tstring& line, int32_t parse_type, CommandResult previous_result);
// Runs a command line at once (commands, the Lua bridge): for the current parser, or for the given one.
CommandResult ParseCmdLine(const ParseInfo& info);
CommandResult ParseCmdLineForParser(int32_t parser_unique_id, const ParseInfo& info);
// Runs an object's callback line: queued as an event function (type 5, named with the line; the same line
// queued twice for one script runs once) in gameplay mode, at once otherwise. An empty line does nothing.
void ParseCmdLineFromCallbackForParser(int32_t parser_unique_id, ParseInfo&& info);
// What a line made for one script becomes when that script has ended by the time the line runs: given the unique
// id it runs for then (the main script's), it may write the line anew for that script.
using HandedOnLineRebinder = std::function<void(int32_t runs_for, ParseInfo& info)>;
// As above; a line whose script has ended by then is first handed to `rebind`.
void ParseCmdLineFromCallbackForParser(int32_t parser_unique_id, ParseInfo&& info, HandedOnLineRebinder rebind);
void ParseCmdLineFromCallback(ParseInfo&& info);
// As ParseCmdLineFromCallbackForParser, for the script a kept line is bound to (the main script once it has ended).
void ParseCmdLineFromCallbackForBinding(const qor::ParserBinding& binding, ParseInfo&& info);
inline void ParseCmdLineFromCallback(ParseInfo&& info, int32_t parser_unique_id) {
  ParseCmdLineFromCallbackForParser(parser_unique_id, std::move(info));
}

// The longest line run, in characters, as read and again after its "{{ }}" brackets and macros; a longer one is
// refused with a log line.
constexpr size_t max_line_length = NConstants::max_line_length;
// How deep command lines may run inside other lines (a condition's command, a loop's body); a deeper one is
// refused with a log line, so a line's cost stays bounded by its length.
constexpr int max_line_nesting = 32;

// Line execution: turns one line into executed commands for the parser with that unique id. A line too long, too
// deeply nested or with too little stack left is refused (failure_error_handled) and logged.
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
