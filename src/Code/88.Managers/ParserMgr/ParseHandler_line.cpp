// Line execution: one script or command line through comment blocks, text mode, "//" comments, "{{ }}"
// brackets and macros into its command chain, each command's "( )" expressions evaluated and the command run.
// What a line's text alone decides is worked out once per text and kept. Called by the reading loop, by commands
// that run a line at once and by object callbacks.
#include <fmt/xchar.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "87.CmdHandlers/CmdHandlerEntryPoints.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/LineNesting.h"
#include "88.Managers/ParserMgr/LinePlace.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ParserMgr/ParserSysVars.h"
#include "88.Managers/ParserMgr/TextPlans.h"
#include "88.Managers/ParserMgr/WorkLevel.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Platform/StackHeadroom.h"
#include "90.Utility/Time/LineClock.h"
#include "90.Utility/Time/LogClock.h"

namespace ParseHandler {

namespace {

// The slow-line timer's clock: the counter clock, read only where a log manager runs (there is nowhere else to log
// to). The reading at a line's end is kept for the reading loop's budget check right after it.
struct LineTimerClock : qor::LineClock {
  static bool Timed() { return CLogMgr::Exists(); }
  static std::optional<int64_t> ElapsedNsIfAtLeast(uint64_t start, int64_t at_least_ns) {
    const uint64_t end = Now();
    KeepLineEnd(end);
    return LineClock::ElapsedNsIfAtLeast(start, end, at_least_ns);
  }
};

// Lines that take this long or more are logged.
constexpr float kSlowLineMs = 0.5f;

// The start of a refused line for its log line: a line can be a megabyte long.
std::wstring_view LineHead(std::wstring_view line) {
  constexpr size_t shown = 120;
  return line.substr(0, shown);
}

bool RefuseLongLine(std::wstring_view line) {
  if (line.size() <= max_line_length) return false;
  LogOrConsole(kLogError, fmt::format(L"line refused: {} characters, more than the {} a line may have: {}...",
                                      line.size(), max_line_length, LineHead(line)));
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

void LogNestingRefusal(std::wstring_view line) {
  LogOrConsole(kLogError, fmt::format(L"line refused: command lines nested more than {} deep: {}", max_line_nesting,
                                      LineHead(line)));
}

// Lines nested deeper than the limit, or so deep that the stack runs short, are not run.
bool RefuseNestedLine(std::wstring_view line) {
  if (immediate_nesting > max_line_nesting) {
    LogNestingRefusal(line);
    return true;
  }
  if (qor::StackHeadroom() < qor::min_stack_headroom) {
    LogOrConsole(kLogError,
                 fmt::format(L"line refused: scripts and lines nested too deeply for the stack: {}", LineHead(line)));
    return true;
  }
  return false;
}

int32_t LineParserIdOf(int32_t unique_id) {
  if (unique_id < 0 || !qor::CParserMgr::Exists()) return unique_id;
  return qor::CParserMgr::GetInstance().LineParserId(unique_id);
}

qor::Parser* CurParserOrNull() {
  if (!qor::CParserMgr::Exists() || !qor::CParserMgr::GetInstance().HasMainParser()) return nullptr;
  return &qor::CParserMgr::GetInstance().CurParser();
}

// Whether command macros may change a command now: false when their table is empty in gameplay mode, where
// ApplyCommandMacro reads it as it stands and so ends at once.
bool CommandMacrosMayApply() {
  return !qor::LineTrackHelper::IsGameplayMode() || !qor::ParserSysVars::CommandMacros().getCurVal(false).empty();
}

bool IsExpressionStatement(std::wstring_view part) {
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

// The part with its "( )" groups replaced by their values (a command line it hands on keeps its own, as written,
// but for a loop's groups that do not hold its number), into `out`; false (nothing written) when it has none to
// replace.
bool EvaluateExpressions(const tstring& part, size_t handed_on_line, bool pattern, tstring& out) {
  if (!qor::CVarParserMgr::Exists() || part.find(L'(') == tstring::npos) return false;
  if (handed_on_line != tstring::npos && pattern) {
    qor::CVarParserMgr::GetInstance().ParseQorCmdLineHeadAndPatternInto(part, true, handed_on_line, out);
  } else if (handed_on_line != tstring::npos) {
    qor::CVarParserMgr::GetInstance().ParseQorCmdLineHeadKeepRestInto(part, true, handed_on_line, out);
  } else {
    qor::CVarParserMgr::GetInstance().ParseQorCmdLineInto(part, true, out);
  }
  return true;
}

// The line with its "{{ }}" brackets replaced by their values.
void ReplaceVarBrackets(tstring& line) {
  static constexpr std::wstring_view open = L"{{";
  if (!qor::CVarParserMgr::Exists() || line.find(open) == tstring::npos) return;
  line = qor::CVarParserMgr::GetInstance().ReplaceVarBrackets(line);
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

// The tokens joined by single blanks, into `out`.
void JoinTokensInto(const std::vector<tstring>& tokens, tstring& out) {
  out.clear();
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i != 0) out.push_back(L' ');
    out += tokens[i];
  }
}

// What one line works in while it runs: its text, its command chain, each command's tokens and texts, and the
// command handed to the handler. Kept per level of line nesting (a command may run lines inside its own) and
// reused from line to line, so a line's text is copied only into buffers that are already large enough.
struct LineWork {
  tstring line;
  std::vector<std::wstring_view> chain;
  tstring written;
  std::vector<tstring> written_tokens;
  tstring substituted;
  std::vector<tstring> substituted_tokens;
  ::ParseInfo command;
};

// The buffers of the line now starting; the level is left when the line ends.
using LineWorkLevel = WorkLevel<LineWork>;

// `to` takes the tokens of `from`. Its strings are written over in place; strings past the new count go to the
// spare list (unless it holds `max_spare` already) and come back for a later text with more tokens, so texts of
// different lengths one after another copy into buffers that are already there.
void CopyTokensInto(const std::vector<tstring>& from, std::vector<tstring>& to, std::vector<tstring>& spare,
                    size_t max_spare) {
  constexpr size_t max_spare_capacity = 256;
  while (to.size() > from.size()) {
    if (spare.size() < max_spare && to.back().capacity() <= max_spare_capacity) spare.push_back(std::move(to.back()));
    to.pop_back();
  }
  for (size_t i = 0; i < from.size(); ++i) {
    if (i < to.size()) {
      to[i].assign(from[i]);
    } else if (!spare.empty()) {
      to.push_back(std::move(spare.back()));
      spare.pop_back();
      to.back().assign(from[i]);
    } else {
      to.push_back(from[i]);
    }
  }
}

// As CopyTokensInto, with the thread's spare list for the commands handed to handlers.
void CopyTokensInto(const std::vector<tstring>& from, std::vector<tstring>& to) {
  constexpr size_t max_spare_tokens = 64;
  thread_local std::vector<tstring> spare_tokens;
  CopyTokensInto(from, to, spare_tokens, max_spare_tokens);
}

// A loop's line that each pass reads whole, as the script reads it: a Lua line, and a condition, which evaluates
// its own expressions.
bool HandsOnWholeLine(const std::vector<tstring>& tokens, size_t line_start) {
  if (line_start >= tokens.size()) return true;
  const std::vector<tstring> line(tokens.begin() + static_cast<std::ptrdiff_t>(line_start), tokens.end());
  return IsConditionCommand(line) || IsLuaLine(line.front());
}

// What a command of a chain gives as written, worked out from its text and the command table alone: its tokens,
// their text joined by single blanks, what kind of command it is and the command that takes it. Kept per text,
// so a part read again (a loop, a jump back, a condition's then-part) is neither split nor looked up again. The
// line's "{{ }}" brackets and line macros are already applied to the text, so a line whose expansion changes
// reads as another text; command macros and "( )" groups are applied to each run afresh.
struct PartPlan {
  tstring text;
  uint64_t table_generation = 0;
  bool valid = false;
  std::vector<tstring> tokens;
  // Token strings the slot's earlier texts had beyond this one's count, kept for the next text with more.
  std::vector<tstring> spare_tokens;
  tstring joined;
  bool lua = false;
  bool evaluates_itself = false;          // a condition or an assignment: its groups are not substituted first
  size_t handed_on_line = tstring::npos;  // HandedOnLineStart: the groups from that token on wait for the line's run
  bool handed_on_pattern = false;         // HandsOnAPattern: of those, only the groups that hold "{}" wait
  bool expression_statement = false;
  bool script = false;
  bool command_found = false;
  std::shared_ptr<qor::NCommand> command;
};

// A fixed table of plans, one per hash slot: a text whose slot holds another text takes that slot over and
// reuses its buffers, so the table stays bounded and a new text costs no allocation once the slot's buffers
// have grown. Texts longer than a script line usually is are worked out in a spare plan that no read keeps.
class PartPlans {
 public:
  PartPlan& Get(std::wstring_view text) {
    const uint64_t generation = qor::CCommandMgr::TableGeneration();
    PartPlan& plan =
        text.size() > max_kept_length ? _spare : _slots[std::hash<std::wstring_view>{}(text) & (slot_count - 1)];
    if (plan.valid && plan.table_generation == generation && plan.text == text) return plan;
    Make(text, plan, _split);
    KeepSlotSmall(plan);
    plan.valid = &plan != &_spare;
    return plan;
  }

  // Works the plan out for `text` (`split` is a scratch list for its tokens).
  static void Make(std::wstring_view text, PartPlan& plan, std::vector<tstring>& split) {
    plan.valid = false;
    plan.text.assign(text);
    plan.table_generation = qor::CCommandMgr::TableGeneration();
    Line2QorTokens(text, split);
    // A slot's strings stay with the slot: the texts that take it over in turn find their buffers there.
    CopyTokensInto(split, plan.tokens, plan.spare_tokens, max_spare_tokens);
    JoinTokensInto(plan.tokens, plan.joined);
    plan.lua = IsLuaLine(text);
    plan.evaluates_itself = IsConditionCommand(plan.tokens) || IsAssignmentCommand(plan.tokens);
    plan.handed_on_line = HandedOnLineStart(plan.tokens);
    plan.handed_on_pattern = plan.handed_on_line != tstring::npos && HandsOnAPattern(plan.tokens) &&
                             !HandsOnWholeLine(plan.tokens, plan.handed_on_line);
    plan.expression_statement = IsExpressionStatement(text);
    plan.script = IsScriptCommand(plan.tokens);
    plan.command_found = false;
    plan.command.reset();
  }

  // The command that takes the plan's tokens, looked up at its first run.
  static const std::shared_ptr<qor::NCommand>& CommandOf(PartPlan& plan, const ::ParseInfo& command) {
    if (!plan.command_found) {
      plan.command = CommandHelper::FindCommand(command);
      plan.command_found = true;
    }
    return plan.command;
  }

 private:
  // A slot keeps token buffers of at most a few kept texts' length, so a script that cycles texts of many long
  // tokens through one slot cannot grow the table past a few megabytes.
  static void KeepSlotSmall(PartPlan& plan) {
    size_t held = 0;
    for (const tstring& token : plan.tokens) held += token.capacity();
    for (const tstring& token : plan.spare_tokens) held += token.capacity();
    if (held <= max_slot_chars) return;
    plan.spare_tokens.clear();
    plan.spare_tokens.shrink_to_fit();
    for (tstring& token : plan.tokens) token.shrink_to_fit();
  }

  static constexpr size_t slot_count = 1024;
  static constexpr size_t max_kept_length = 512;
  static constexpr size_t max_spare_tokens = 64;
  static constexpr size_t max_slot_chars = 4 * max_kept_length;
  std::vector<PartPlan> _slots = std::vector<PartPlan>(slot_count);
  PartPlan _spare;
  std::vector<tstring> _split;
};

thread_local PartPlans part_plans;

// What a line as read gives before anything of the moment is looked at, worked out once per text: whether it ends
// or starts text mode, its comment cut, its trimmed text and its command chain with each command's plan. A line
// whose text after the cut holds "{{" reads differently each time from there on and is worked out each time; the
// line macros are applied at each run (when there are any), and a line they change is worked out each time too.
struct LinePlan {
  bool tilde = false;             // its first character (after blanks) is a "~"
  bool starts_text_mode = false;  // as StartsTextMode
  bool comment_cut = false;
  tstring cut;            // the line without its comment, when it had one
  bool brackets = false;  // "{{" after the cut: the plan ends here
  tstring text;           // trimmed, without a last carriage return: what the macros and the chain take
  bool lua = false;
  struct Part {
    size_t begin = 0;  // in `text`
    size_t length = 0;
    bool sync = false;  // a leading "." (taken off)
    PartPlan plan;
    // The command as handed over when no "( )" group and no command macro changes it; its run fields are set at
    // each run. `handed` while its handler runs: a line that handler runs may be this very line, which then
    // builds its command apart.
    ::ParseInfo command;
    bool handed = false;
  };
  std::vector<Part> parts;
  // The first command's text is the current parse line that the line's run has set before its chain runs (the
  // line as read, or its cut): it is not copied there again.
  bool first_command_is_parse_line = false;

  std::wstring_view PartText(const Part& part) const { return std::wstring_view(text).substr(part.begin, part.length); }
};

// Works a line's plan out from its text as read (its scratch lists stay from plan to plan).
class MakeLinePlan {
 public:
  void operator()(std::wstring_view read, LinePlan& plan) {
    tstring line(read);
    plan.first_command_is_parse_line = false;
    plan.tilde = NHelper::firstCharInLine(line) == L'~';
    plan.starts_text_mode = StartsTextMode(line);
    const size_t comment = FindLineComment(line);
    plan.comment_cut = comment != tstring::npos;
    if (plan.comment_cut) {
      line.resize(comment);
      plan.cut = line;
    }
    plan.brackets = line.find(L"{{") != tstring::npos;
    plan.parts.clear();
    if (plan.brackets) return;
    if (line.ends_with(L'\r')) line.pop_back();
    plan.text.assign(TrimLineView(line));
    plan.lua = IsLuaLine(plan.text);
    if (plan.text.empty()) return;
    SplitCommandChain(std::wstring_view(plan.text), _chain);
    plan.parts.resize(_chain.size());
    for (size_t i = 0; i < _chain.size(); ++i) {
      LinePlan::Part& part = plan.parts[i];
      std::wstring_view view = _chain[i];
      part.sync = view.starts_with(L'.');
      part.begin = static_cast<size_t>(view.data() - plan.text.data());
      part.length = view.size();
      if (part.sync) view.remove_prefix(1);
      PartPlans::Make(view, part.plan, _split);
      part.plan.valid = true;
      part.command.tokens = part.plan.tokens;
      part.command.line = part.plan.joined;
      part.command.line_non_parsed = part.plan.joined;
    }
    const std::wstring_view parse_line = plan.comment_cut ? std::wstring_view(plan.cut) : read;
    plan.first_command_is_parse_line = !plan.parts.empty() && plan.parts.front().command.line == parse_line;
  }

 private:
  std::vector<std::wstring_view> _chain;
  std::vector<tstring> _split;
};

// The plans of the lines run lately, by their text as read. A plan is held while its line runs (the line's commands
// may run lines); the table is dropped when the command table changes (plans hold its commands and words). A line
// without a plan (seen for the first time lately, or too long to keep) is worked out as it runs.
using LinePlans = TextPlans<LinePlan, MakeLinePlan, TextPlanRules{.waits_for_second_run = true}>;

thread_local LinePlans line_plans;

// Fills the command from the part's plan and, when expressions changed the part, its text after substitution.
// Returns whether the command's tokens are the plan's own (no command macro changed them).
bool BuildCommand(LineWork& work, const PartPlan& plan, bool changed) {
  ::ParseInfo& command = work.command;
  if (changed) {
    // The command's tokens are only ever filled by copying, so their strings and spares stay in one pool.
    Line2QorTokens(work.substituted, work.substituted_tokens);
    CopyTokensInto(work.substituted_tokens, command.tokens);
    ApplyCommandMacro(command.tokens);
    JoinTokensInto(command.tokens, command.line);
    CopyTokensInto(plan.tokens, work.written_tokens);
    ApplyCommandMacro(work.written_tokens);
    JoinTokensInto(work.written_tokens, command.line_non_parsed);
    return false;
  }
  CopyTokensInto(plan.tokens, command.tokens);
  ApplyCommandMacro(command.tokens);
  // A macro that gives back one token, the same as the first, leaves the tokens as they were.
  const bool as_planned = command.tokens.size() == plan.tokens.size() &&
                          (command.tokens.empty() || command.tokens.front() == plan.tokens.front());
  if (as_planned) {
    command.line = plan.joined;
  } else {
    JoinTokensInto(command.tokens, command.line);
  }
  command.line_non_parsed = command.line;
  return as_planned;
}

// The command keeps a command line of its own to run later (an event, a timer, a key, a button, a question's yes).
bool KeepsCommandLine(const std::shared_ptr<qor::NCommand>& command) {
  if (!command || !qor::CCommandMgr::Exists() || !qor::CCommandMgr::GetInstance().HasCommands()) return false;
  const qor::CommandList& table = qor::CCommandMgr::GetInstance().Commands();
  for (const std::shared_ptr<qor::NCommand>& keeper :
       {table.event, table.timer, table.keyDown, table.keyUp, table.keyPress, table.button, table.dialog})
    if (command == keeper) return true;
  return false;
}

// A chain whose first command keeps a command line: that line ends at the first "|", and the commands after it run
// now, each as a line of its own. Authors who meant them for the kept line are told so.
void WarnOfSplitCommandLine(const ::ParseInfo& first, std::wstring_view rest) {
  if (first.tokens.empty() || !KeepsCommandLine(CommandHelper::FindCommand(first))) return;
  LogOrConsole(kLogWarning,
               fmt::format(L"'{}' keeps its command line only up to the first '|': '{}' runs now, as a line of its "
                           L"own. To run several commands later, write them into a script and give "
                           L"'script file.txt'",
                           first.tokens.front(), TrimLineView(rest)));
}

// Marks a kept command as handed over for as long as its handler runs.
class HandedCommand {
 public:
  explicit HandedCommand(LinePlan::Part* part) : _part(part) {
    if (_part) _part->handed = true;
  }
  ~HandedCommand() {
    if (_part) _part->handed = false;
  }
  HandedCommand(const HandedCommand&) = delete;
  HandedCommand& operator=(const HandedCommand&) = delete;

 private:
  LinePlan::Part* _part;
};

// Runs the line's command chain: the chain of the line's plan, or (without one) the chain of `work.line`, split
// now, with each command's plan looked up by its text.
CommandResult RunChain(LineWork& work, LinePlan* line_plan, qor::Parser* cur_parser, int32_t parser_unique_id,
                       int32_t parse_type, CommandResult previous_result) {
  std::wstring_view line;
  size_t count = 0;
  if (line_plan) {
    line = line_plan->text;
    count = line_plan->parts.size();
  } else {
    line = work.line;
    SplitCommandChain(line, work.chain);
    count = work.chain.size();
  }
  const auto part_text = [&](size_t i) { return line_plan ? line_plan->PartText(line_plan->parts[i]) : work.chain[i]; };
  CommandResult result = CommandResult::success;
  const size_t last = count - 1;
  for (size_t i = 0; i < count; ++i) {
    std::wstring_view part = part_text(i);
    if (part.starts_with(L'.')) {
      if (i != last) {
        LogOrConsole(kLogError, L"sync command can only be last command in line");
        return CommandResult::failure_error_handled;
      }
      part.remove_prefix(1);
      if (cur_parser) cur_parser->setParserState(qor::ParserState::TRY_WAIT_CMDFIN);
    }
    PartPlan* plan = line_plan ? &line_plan->parts[i].plan : &part_plans.Get(part);

    // Lua lines, conditions and assignments evaluate their own expressions, each call once.
    bool changed = false;
    if (!plan->lua && !plan->evaluates_itself) {
      if (plan->expression_statement) PrepareVariablesAtCurrentLine(parser_unique_id);
      const tstring& written = work.written.assign(part);
      if (EvaluateExpressions(written, plan->handed_on_line, plan->handed_on_pattern, work.substituted)) {
        changed = work.substituted != written;
        // The calls may have run lines of their own, which take plans' slots over (a line's own plan is held).
        if (!line_plan) plan = &part_plans.Get(part);
      }
    }
    if (plan->expression_statement) continue;

    // A kept line's command that nothing changes this run is handed over as it was kept.
    LinePlan::Part* const kept = line_plan && !changed && !line_plan->parts[i].handed && !CommandMacrosMayApply()
                                     ? &line_plan->parts[i]
                                     : nullptr;
    const bool as_planned = kept || BuildCommand(work, *plan, changed);
    ::ParseInfo& command = kept ? kept->command : work.command;
    const HandedCommand handed(kept);
    command.parse_type = i == 0 ? parse_type : ::ParseInfo::kRunAtOnce;
    command.source_parser_unique_id = parser_unique_id;
    command.previous_result = i == 0 ? previous_result : CommandResult::success;

    if (!(i == 0 && kept && line_plan->first_command_is_parse_line)) SetCurParseLine(command.line);
    if (i == 0 && last > 0) {
      WarnOfSplitCommandLine(command, line.substr(static_cast<size_t>(part_text(1).data() - line.data())));
    }
    const bool script = as_planned ? plan->script : IsScriptCommand(command.tokens);
    if (script && i != last) {
      LogOrConsole(kLogWarning, L"script command not last in command chain: cannot make script load optimizations");
      command.parse_type = ::ParseInfo::kRunAtOnce;
      result = RunChainedScript(command);
    } else if (as_planned && !command.line.empty()) {
      const std::shared_ptr<qor::NCommand>& planned = PartPlans::CommandOf(*plan, command);
      if (line_plan) {
        // The line's plan, and with it the command, is held while the line runs.
        result = CommandHelper::ExecuteFoundCommand(command, planned);
      } else {
        // Held while it runs: the command may run lines that take this plan's slot over.
        const std::shared_ptr<qor::NCommand> found = planned;
        result = CommandHelper::ExecuteFoundCommand(command, found);
      }
    } else {
      result = CommandHelper::ExecuteCommand(command);
    }
    if (result != CommandResult::success) break;
  }
  return result;
}

// Runs the chain (of the line's plan, or of `work.line`) and lets a parser that waited for its last command's
// end read on.
CommandResult RunChainOfLine(LineWork& work, LinePlan* line_plan, qor::Parser* cur_parser, int32_t parser_unique_id,
                             int32_t parse_type, CommandResult previous_result) {
  const CommandResult result = RunChain(work, line_plan, cur_parser, parser_unique_id, parse_type, previous_result);
  if (cur_parser && cur_parser->getParserState() == qor::ParserState::TRY_WAIT_CMDFIN) {
    cur_parser->setParserState(qor::ParserState::PARSE_CONT);
  }
  return result;
}

// The line in `work.line` (as read, its byte-order mark taken off) from its comment cut on, worked out now.
CommandResult RunLineFromCut(LineWork& work, const ParseInfo& info, bool text_mode, qor::Parser* cur_parser,
                             int32_t parser_unique_id, int32_t parse_type, CommandResult previous_result) {
  tstring& line = work.line;
  if (!text_mode) {
    const size_t comment = FindLineComment(line);
    if (comment != tstring::npos) line.resize(comment);
    // The current parse line is the line as read until now: only a cut comment or byte-order mark changes it.
    if (line.size() != info.line.size()) SetCurParseLine(line);
  }

  ReplaceVarBrackets(line);
  if (line.ends_with(L'\r')) line.pop_back();

  if (RefuseLongLine(line)) return CommandResult::failure_error_handled;

  if (text_mode) {
    RunDialogueLine(line);
    return CommandResult::success;
  }

  const std::wstring_view trimmed = TrimLineView(line);
  if (trimmed.size() != line.size()) {
    const size_t head = static_cast<size_t>(trimmed.data() - line.data());
    line.resize(head + trimmed.size());
    line.erase(0, head);
  }
  if (!IsLuaLine(line)) line = ParseScriptLine_withMacros(std::move(line));
  if (line.empty()) return CommandResult::success_empty_line;
  if (RefuseLongLine(line)) return CommandResult::failure_error_handled;
  return RunChainOfLine(work, nullptr, cur_parser, parser_unique_id, parse_type, previous_result);
}

// A command line (not in text mode) whose plan holds its text as the steps from the comment cut to the macros give
// it: the plan's chain runs, unless line macros change the text.
CommandResult RunPlannedLine(LineWork& work, LinePlan& plan, const ParseInfo& info, std::wstring_view read,
                             qor::Parser* cur_parser, int32_t parser_unique_id, int32_t parse_type,
                             CommandResult previous_result) {
  // The current parse line is the line as read until now: only a cut comment or byte-order mark changes it.
  if (plan.comment_cut) {
    SetCurParseLine(plan.cut);
  } else if (read.size() != info.line.size()) {
    SetCurParseLine(read);
  }
  if (!plan.lua && LineMacrosMayApply()) {
    tstring& line = work.line;
    line = ParseScriptLine_withMacros(plan.text);
    if (line != plan.text) {
      if (line.empty()) return CommandResult::success_empty_line;
      if (RefuseLongLine(line)) return CommandResult::failure_error_handled;
      return RunChainOfLine(work, nullptr, cur_parser, parser_unique_id, parse_type, previous_result);
    }
  }
  if (plan.text.empty()) return CommandResult::success_empty_line;
  return RunChainOfLine(work, &plan, cur_parser, parser_unique_id, parse_type, previous_result);
}

}  // namespace

bool RefuseNestingOf(int levels, std::wstring_view line) {
  if (immediate_nesting + levels <= max_line_nesting) return false;
  LogNestingRefusal(line);
  return true;
}

CommandResult ParseLine_Actual(const ParseInfo& info, int32_t given_parser_id, bool immediate, int32_t parse_type,
                               CommandResult previous_result) {
  if (const LineRunner& runner = InstalledLineRunner()) {
    return runner(info, given_parser_id, immediate, parse_type, previous_result);
  }
  // A line runs for the script it was given for (a script that has ended hands its lines to the main script), and
  // that script is the current parser while it runs: its locals, its macros, its waits, whatever runs on top now.
  const int32_t parser_unique_id = LineParserIdOf(given_parser_id);
  const qor::CParserMgr::CurParserScope bound_parser(parser_unique_id);
  const LineNesting nesting(immediate);
  if (RefuseNestedLine(info.line) || RefuseLongLine(info.line)) return CommandResult::failure_error_handled;
  auto slow_line_label = [&line = info.line, parse_type] {
    return fmt::format(L"ParseLine_Actual: {} (parse_type: {})", line, parse_type);
  };
  const LazyLogClock<decltype(slow_line_label), LineTimerClock> timer(kSlowLineMs, slow_line_label);
  SetCurParseLine(info.line);
  SetCurParseSource(info.source);
  const LineWorkLevel level;
  LineWork& work = level.work();
  std::wstring_view read = info.line;
  if (read.starts_with(L'\uFEFF')) read.remove_prefix(1);

  // Inside a comment block only its end counts.
  if (previous_result == CommandResult::success_comment_block) {
    return ClosesCommentBlock(TrimLineView(read)) ? CommandResult::success : CommandResult::success_comment_block;
  }

  qor::Parser* cur_parser = CurParserOrNull();
  // Held while the line runs: its commands may run lines of their own.
  const std::shared_ptr<LinePlan> plan = line_plans.Get(read);
  if (!plan) work.line.assign(read);
  // An indented "~" counts too, as it does for the jumps' scan of the same line.
  const bool tilde = plan ? plan->tilde : NHelper::firstCharInLine(work.line) == L'~';
  if (cur_parser && tilde) cur_parser->parsing_scenario.PushNewVal(false);
  const bool text_mode = !immediate && cur_parser && cur_parser->IsParsingScenario();
  // A dialogue line read from the script starts text mode at its line, just as a jump's rescan of the script
  // finds it; the lines after it are text until a "~".
  if (!text_mode && !immediate && cur_parser && (plan ? plan->starts_text_mode : StartsTextMode(work.line))) {
    cur_parser->parsing_scenario.PushNewVal(true);
  }

  if (plan && !text_mode && !plan->brackets) {
    return RunPlannedLine(work, *plan, info, read, cur_parser, parser_unique_id, parse_type, previous_result);
  }
  if (plan) work.line.assign(read);
  return RunLineFromCut(work, info, text_mode, cur_parser, parser_unique_id, parse_type, previous_result);
}

bool RunsALine() { return LineWorkLevel::Depth() > 0; }

}  // namespace ParseHandler
