// Line execution: one script or command line through comment blocks, text mode, "//" comments, "{{ }}"
// brackets and macros into its command chain, each command's "( )" expressions evaluated and the command run.
// Called by the reading loop, by commands that run a line at once and by object callbacks.
#include <fmt/xchar.h>

#include <chrono>
#include <optional>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "87.CmdHandlers/CmdHandlerScript.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/LogClock.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Platform/StackHeadroom.h"

namespace ParseHandler {

namespace {

// Logs lines that take 0.5 ms or more; the label is only built for those.
class LineTimer {
 public:
  LineTimer(const tstring& line, int32_t parse_type)
      : _line(line), _parse_type(parse_type), _start(std::chrono::steady_clock::now()) {}
  ~LineTimer() {
    const int64_t elapsed_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - _start).count();
    const float elapsed_ms = LogClock::ElapsedMs(elapsed_ns);
    if (elapsed_ms < threshold_ms || !CLogMgr::Exists()) return;
    const tstring label = fmt::format(L"ParseLine_Actual: {} (parse_type: {})", _line, _parse_type);
    CLogMgr::GetInstance().Log(LogClock::FormatPassed(elapsed_ms, label), 0);
  }
  LineTimer(const LineTimer&) = delete;
  LineTimer& operator=(const LineTimer&) = delete;

 private:
  static constexpr float threshold_ms = 0.5f;
  const tstring& _line;
  int32_t _parse_type;
  std::chrono::steady_clock::time_point _start;
};

// The start of a refused line for its log line: a line can be a megabyte long.
std::wstring_view LineHead(std::wstring_view line) {
  constexpr size_t shown = 120;
  return line.substr(0, shown);
}

bool RefuseLongLine(std::wstring_view line) {
  if (line.size() <= max_line_length) return false;
  LogOrConsole(2, fmt::format(L"line refused: {} characters, more than the {} a line may have: {}...", line.size(),
                              max_line_length, LineHead(line)));
  return true;
}

// How deep the command line now running sits inside the line that was read from a script (0: that line itself).
thread_local int immediate_nesting = 0;

// A line read from a script starts the count again; a command line run inside another counts one deeper, for
// as long as it runs.
class LineNesting {
 public:
  explicit LineNesting(bool immediate) : _saved(immediate_nesting) {
    immediate_nesting = immediate ? immediate_nesting + 1 : 0;
  }
  ~LineNesting() { immediate_nesting = _saved; }
  LineNesting(const LineNesting&) = delete;
  LineNesting& operator=(const LineNesting&) = delete;

 private:
  int _saved;
};

// Lines nested deeper than the limit, or so deep that the stack runs short, are not run.
bool RefuseNestedLine(std::wstring_view line) {
  if (immediate_nesting > max_line_nesting) {
    LogOrConsole(2, fmt::format(L"line refused: command lines nested more than {} deep: {}", max_line_nesting,
                                LineHead(line)));
    return true;
  }
  if (qor::StackHeadroom() < qor::min_stack_headroom) {
    LogOrConsole(2, fmt::format(L"line refused: scripts and lines nested too deeply for the stack: {}", LineHead(line)));
    return true;
  }
  return false;
}

qor::Parser* CurParserOrNull() {
  if (!qor::CParserMgr::Exists() || !qor::CParserMgr::GetInstance().HasMainParser()) return nullptr;
  return &qor::CParserMgr::GetInstance().CurParser();
}

bool IsExpressionStatement(const tstring& part) {
  return part.size() > 2 && part.front() == L'(' && part.back() == L')';
}

// An expression statement writes its variables at the current line: the parser's local table and the game's
// script variables get their entry for this line before the evaluation.
void PrepareVariablesAtCurrentLine(int32_t parser_unique_id) {
  if (qor::CParserMgr::Exists()) {
    if (std::shared_ptr<qor::Parser> parser = qor::CParserMgr::GetInstance().FindParserByUniqueId(parser_unique_id)) {
      parser->_vars.getCurValToModify();
    }
  }
  if (qor::CoreHelper::SysVars_Exists()) qor::CoreHelper::SysVars().user_vars.getCurValToModify();
}

// The part with its "( )" groups replaced by their values; no value when it has none to replace.
std::optional<tstring> EvaluateExpressions(const tstring& part) {
  if (!qor::CVarParserMgr::Exists() || part.find(L'(') == tstring::npos) return std::nullopt;
  return qor::CVarParserMgr::GetInstance().ParseQorCmdLine(part, true);
}

tstring ReplaceVarBrackets(tstring line) {
  if (!qor::CVarParserMgr::Exists() || line.find(L"{{") == tstring::npos) return line;
  return qor::CVarParserMgr::GetInstance().ReplaceVarBrackets(line);
}

// A script command that is not the last of its chain loads its script as a chained script, read at once.
CommandResult RunChainedScript(const ::ParseInfo& command) {
  return NCommands::Handle_script(command, qor::ScriptType::MAIN_STACK_CHAINED_SCRIPT);
}

// Text mode: the line is dialogue, run by the dialogue-line command (or the continued-line command, with a
// hyphen and a double quote put in front of a line that has neither).
void RunDialogueLine(tstring line) {
  if (!qor::CCommandMgr::Exists() || !qor::CCommandMgr::GetInstance().HasCommands()) return;
  const qor::CommandList& table = qor::CCommandMgr::GetInstance().Commands();
  const bool new_line = line.starts_with(L'"');
  if (!new_line && !line.starts_with(L"-\"")) line.insert(0, L"-\"");
  const qor::NCommand& command = new_line ? *table.line : *table.lineCont;
  ::ParseInfo info;
  info.line = std::move(line);
  if (const qor::CommandFunction& handler = command.GetExecFunc()) handler(info);
}

// Fills the command from its tokens as written and, when expressions changed it, its text after substitution.
void BuildCommand(const std::vector<tstring>& written_tokens, const tstring* substituted, ::ParseInfo& command) {
  command.tokens = ParseScriptTokens_withMacros(substituted ? Line2QorTokens(*substituted) : written_tokens);
  command.line = NHelper::joinTokens(command.tokens, 0);
  command.line_non_parsed =
      substituted ? NHelper::joinTokens(ParseScriptTokens_withMacros(written_tokens), 0) : command.line;
}

CommandResult RunChain(const tstring& line, qor::Parser* cur_parser, int32_t parser_unique_id, int32_t parse_type,
                       CommandResult previous_result) {
  const std::vector<tstring> chain = SplitCommandChain(line);
  std::vector<tstring> tokens;
  CommandResult result = CommandResult::success;
  const size_t last = chain.size() - 1;
  for (size_t i = 0; i < chain.size(); ++i) {
    std::wstring_view part = chain[i];
    if (part.starts_with(L'.')) {
      if (i != last) {
        LogOrConsole(2, L"sync command can only be last command in line");
        return CommandResult::failure_error_handled;
      }
      part.remove_prefix(1);
      if (cur_parser) cur_parser->setParserState(qor::ParserState::TRY_WAIT_CMDFIN);
    }
    const tstring written(part);
    Line2QorTokens(written, tokens);

    // Lua lines and conditions evaluate their own expressions.
    const bool substitute = !IsLuaLine(written) && !IsConditionCommand(tokens);
    const bool expression_statement = IsExpressionStatement(written);
    std::optional<tstring> substituted;
    if (substitute) {
      if (expression_statement) PrepareVariablesAtCurrentLine(parser_unique_id);
      substituted = EvaluateExpressions(written);
    }
    if (expression_statement) continue;

    ::ParseInfo command;
    const bool changed = substituted && *substituted != written;
    BuildCommand(tokens, changed ? &*substituted : nullptr, command);
    command.parse_type = i == 0 ? parse_type : 1;
    command.source_parser_unique_id = parser_unique_id;
    command.previous_result = i == 0 ? previous_result : CommandResult::success;

    SetCurParseLine(command.line);
    if (IsScriptCommand(command.tokens) && i != last) {
      LogOrConsole(1, L"script command not last in command chain: cannot make script load optimizations");
      command.parse_type = 1;
      result = RunChainedScript(command);
    } else {
      result = CommandHelper::ExecuteCommand(command);
    }
    if (result != CommandResult::success) break;
  }
  return result;
}

}  // namespace

CommandResult ParseLine_Actual(const ParseInfo& info, int32_t parser_unique_id, bool immediate, int32_t parse_type,
                               CommandResult previous_result) {
  if (const LineRunner& runner = InstalledLineRunner()) {
    return runner(info, parser_unique_id, immediate, parse_type, previous_result);
  }
  const LineNesting nesting(immediate);
  if (RefuseNestedLine(info.line) || RefuseLongLine(info.line)) return CommandResult::failure_error_handled;
  const LineTimer timer(info.line, parse_type);
  SetCurParseLine(info.line);
  SetCurParseSource(info.source);
  tstring line = info.line;
  if (line.starts_with(L'\uFEFF')) line.erase(0, 1);

  // Inside a comment block only its end counts.
  if (previous_result == CommandResult::success_comment_block) {
    return ClosesCommentBlock(NHelper::trim(line)) ? CommandResult::success : CommandResult::success_comment_block;
  }

  qor::Parser* cur_parser = CurParserOrNull();
  // An indented "~" counts too, as it does for the jumps' scan of the same line.
  if (cur_parser && NHelper::firstCharInLine(line) == L'~') cur_parser->parsing_scenario.PushNewVal(false);
  const bool text_mode = !immediate && cur_parser && cur_parser->IsParsingScenario();
  // A dialogue line read from the script starts text mode at its line, just as a jump's rescan of the script
  // finds it; the lines after it are text until a "~".
  if (!text_mode && !immediate && cur_parser && StartsTextMode(line)) cur_parser->parsing_scenario.PushNewVal(true);
  if (!text_mode) {
    const size_t comment = FindLineComment(line);
    if (comment != tstring::npos) line.resize(comment);
    SetCurParseLine(line);
  }

  line = ReplaceVarBrackets(std::move(line));
  if (line.ends_with(L'\r')) line.pop_back();

  if (RefuseLongLine(line)) return CommandResult::failure_error_handled;

  if (text_mode) {
    RunDialogueLine(std::move(line));
    return CommandResult::success;
  }

  line = NHelper::trim(line);
  if (!IsLuaLine(line)) line = ParseScriptLine_withMacros(std::move(line));
  if (line.empty()) return CommandResult::success_empty_line;
  if (RefuseLongLine(line)) return CommandResult::failure_error_handled;

  const CommandResult result = RunChain(line, cur_parser, parser_unique_id, parse_type, previous_result);
  if (cur_parser && cur_parser->getParserState() == qor::ParserState::TRY_WAIT_CMDFIN) {
    cur_parser->setParserState(qor::ParserState::PARSE_CONT);
  }
  return result;
}

}  // namespace ParseHandler
