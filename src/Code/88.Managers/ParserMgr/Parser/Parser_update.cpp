// Parser's reading loop (ReadScript and its line loop with the stop rules) and its per-frame step (Continue),
// called by the parser stack every frame and by the commands that let a parser read at once.
#include <fmt/xchar.h>

#include <array>
#include <climits>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "00.Core/CoreHelper.h"
#include "00.Core/FrameLoop.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/CommandMgr/ParseInfo.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ParserMgr/ParserSysVars.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Time/LineClock.h"
#include "90.Utility/Time/LogClock.h"
#include "90.Utility/Time/SteadyClock.h"

namespace qor {

namespace {
// The values Continue clears the button prefix and the awaited objects to.
const tstring kNoButtonPrefix;
const std::unordered_set<tstring> kNoWaitNames;

// The line clock now: the end of the line just read when its timer kept that reading, else a reading of its own.
uint64_t LineNow() {
  const uint64_t line_end = LineClock::TakeLineEnd();
  return line_end != 0 ? line_end : LineClock::Now();
}

bool HasParseEventQueued() { return CoreHelper::CoreExists() && CoreHelper::GetFrameLoop().HasEventFunctionOfType6(); }

bool StreamManagerIdle() { return !CStreamLoadMgr::Exists() || CStreamLoadMgr::GetInstance().IsIdle(); }

int32_t MainParserLine() { return CParserMgr::Exists() ? CParserMgr::GetInstance().GetMainParserLine() : 0; }

bool AnyObjectExists(const std::unordered_set<tstring>& names) {
  for (const tstring& name : names)
    if (CObjHelper::getObjWithName(name)) return true;
  return false;
}

// What a line changes and the loop may have to undo: the script, the line, the skip and read settings.
struct LineSnapshot {
  uint32_t script_generation;
  int32_t readlineno;
  bool text_skip_on;
  TextReadMethod read_method;
};

// The skip and read settings as the read tracker found them at its last check of a line, before it changed them;
// not `found` when it returned before reading them (not in gameplay mode, not the main parser, no game state).
struct SettingsBeforeCheck {
  bool found = false;
  bool text_skip_on = false;
  TextReadMethod read_method = TextReadMethod::normal;
};
thread_local SettingsBeforeCheck settings_before_check;

void RestoreSkipSettings(const LineSnapshot& snapshot) {
  ParserSysVars::SetTextSkipOn(snapshot.text_skip_on);
  CoreHelper::SetTextReadMethod(snapshot.read_method);
}
// A host that yields (the player) reads the rest of a long run of cheap lines next frame, as after a used-up
// budget; a host that never yields (the check host) stops the parser there as a probable endless loop.
void StopAtLineCap(Parser& parser) {
  const CoreVariables& vars = CoreHelper::CoreVars();
  if (!qor::LineTrackHelper::IsGameplayMode() || vars.run_mode == NConstants::kCheckRunMode) {
    LogOrConsole(kLogError,
                 L"Parser::ReadScript_Parse breaking. potential infinite loop: read more than limited line count");
    return;
  }
  if (parser.getParserState() == ParserState::PARSE_CONT) {
    parser.setParserState(parser.GetScriptType() == ScriptType::PARALLEL_SCRIPT ? ParserState::PARALLEL_SCRIPT_YIELD
                                                                                : ParserState::WAIT_CORE_UPDATE);
  }
  // Once per script file: a long script passes the cap every turn.
  static std::unordered_set<tstring> warned_scripts;
  if (!warned_scripts.insert(parser.getCurScriptFilepath()).second) return;
  LogOrConsole(kLogWarning,
               fmt::format(L"Parser::ReadScript_Parse: {} lines read in one turn; the rest is read next frame. "
                           L"script: {}",
                           CParserMgr::max_lines_per_turn, parser.getCurScriptFilepath()));
}

}  // namespace

bool Parser::ReadScript(int destination_line_number) {
  const CoreVariables& vars = CoreHelper::CoreVars();
  if (vars.close_requested || _parser_state == ParserState::FORBID_READ) return false;

  const int64_t start_ns = qor::SteadyNowNs();
  _readDestLine = destination_line_number;
  if (!qor::LineTrackHelper::IsGameplayMode()) _parser_state = ParserState::PARSE_CONT;
  ReadScript_Parse();

  const int64_t elapsed_ns = qor::SteadyNowNs() - start_ns;
  LogOrConsole(kLogInfo,
               fmt::format(L"[Parser::ReadScript] duration:{}ms. script:'{}'(idx:{}) read until line:{} (main:{}) "
                           L"(read mode:{}) \n\n",
                           LogClock::ElapsedMs(elapsed_ns), _filepath_from_qor_top, _data.idx, _data.readlineno,
                           MainParserLine(), static_cast<int>(CoreHelper::GetTextReadMethod())));

  if (destination_line_number < 1 || destination_line_number == _readDestLine) return true;
  TECORE_CHECK(destination_line_number == _readDestLine);
  return false;
}

bool Parser::ReadScriptBreak() { return ReadScriptBreakReason() != BreakReason::none; }

Parser::BreakReason Parser::ReadScriptBreakReason() {
  const CoreVariables& vars = CoreHelper::CoreVars();
  if (vars.close_requested || vars.engineState != EngineState::normal) {
    _parser_state = ParserState::ENGINE_STATE_YIELD;
    return BreakReason::hard;
  }
  if (!qor::LineTrackHelper::IsGameplayMode() && ParserSysVars::StopRequested()) return BreakReason::hard;
  if (_script.eof()) {
    LogOrConsole(kLogInfo, L"[Parser::ReadScriptBreak] end of file");
    if (parsing_scenario.getCurVal()) ReportUnclosedTextBlock();
    return BreakReason::hard;
  }
  if (!_data.waiting_for_branch_script_ids.empty()) return BreakReason::hard;
  // A read towards a destination line on the main parser runs through every wait until that line has run.
  if (_data.idx == 0 && _readDestLine != -1) {
    if (_data.readlineno > _readDestLine) return BreakReason::hard;
    _parser_state = ParserState::PARSE_CONT;
    return BreakReason::none;
  }
  // The passes of its loops are left: what a pass did to the script (a wait, a jump) holds once they have run.
  if (!for_run_loops.empty()) return BreakReason::hard;
  if (_parser_state == ParserState::WAIT_PARSE_EVENT && HasParseEventQueued()) return BreakReason::state;
  if (_parser_state == ParserState::PARSE_CONT) return BreakReason::none;
  LogOrConsole(kLogInfo, fmt::format(L"[Parser::ReadScriptBreak] _ParserState != PARSE_CONT. _ParserState:{}",
                                     GetParserStateString(_parser_state)));
  return BreakReason::state;
}

void Parser::ReadScript_Parse() {
  // Nested reads (a script call inside a line) share the stack's count; a parser off the stack counts alone.
  int32_t own_count = 0;
  int32_t& lines_read = CParserMgr::Exists() ? CParserMgr::GetInstance().LinesReadThisTurn() : own_count;

  ++_data.readlineno;
  bool executed_a_line = false;
  ReadDeadline deadline;
  while (true) {
    const BreakReason reason = ReadScriptBreakReason();
    // A line put back for a background fetch is read again whatever the state says.
    if (reason == BreakReason::hard) break;
    if (reason == BreakReason::state && _parser_state != ParserState::WAIT_THREADED_RESOURCE_FETCH) break;
    if (YieldToFrame(executed_a_line, deadline)) break;

    // The settings as they were before the tracker's check, which reads them anyway; where it did not, it changed
    // nothing and they are read after it. Before a check that loads the tracker first (and logs that), they are
    // read first, as ever.
    LineSnapshot before{_script_generation, _data.readlineno, false, TextReadMethod::normal};
    const bool tracker_loads = _data.readline_tracker.empty();
    if (tracker_loads) {
      before.text_skip_on = ParserSysVars::GetTextSkipOn();
      before.read_method = CoreHelper::GetTextReadMethod();
    }
    settings_before_check.found = false;
    CheckReadlineSkipState();
    if (!tracker_loads) {
      const SettingsBeforeCheck& found = settings_before_check;
      before.text_skip_on = found.found ? found.text_skip_on : ParserSysVars::GetTextSkipOn();
      before.read_method = found.found ? found.read_method : CoreHelper::GetTextReadMethod();
    }
    _previous_command_result.DiscardFutureEntries();
    parsing_scenario.DiscardFutureEntries();

    const std::streamoff line_start = _script.tellg();
    ReadNextLine();
    // Decided per line: a `scriptReadType` line changes how the lines after it are read.
    const int32_t parse_type =
        _script_type == ScriptType::MAIN_STACK_CHAINED_SCRIPT ? ::ParseInfo::kRunAtOnce : ::ParseInfo::kFetchFirst;
    std::optional<CParserMgr::LineBeingRead> reading;
    if (CParserMgr::Exists()) reading.emplace(CParserMgr::GetInstance());
    // Only this line's own end may stand in for the clock at the next budget check.
    (void)LineClock::TakeLineEnd();
    const CommandResult result =
        ParseHandler::ParseScriptLine(_cur_line, parse_type, _previous_command_result.getCurVal());
    reading.reset();
    _previous_command_result.PushNewVal(result);

    if (_parser_state == ParserState::WAIT_THREADED_RESOURCE_FETCH) {
      _script.clear();
      _script.seekg(line_start);
      RestoreSkipSettings(before);
      break;
    }
    if (IsMainParser() && (_data.readlineno != before.readlineno || ScriptReplacedSince(before.script_generation))) {
      RestoreSkipSettings(before);
      CheckReadlineSkipState();
    }
    ++_data.readlineno;
    if (!executed_a_line) executed_a_line = result != CommandResult::success_empty_line;
    if (++lines_read >= CParserMgr::max_lines_per_turn) {
      StopAtLineCap(*this);
      break;
    }
  }
  if (_parser_state == ParserState::PARSE_CONT && _data.waiting_for_branch_script_ids.empty()) {
    _parser_state = ParserState::PARSE_FIN;
  }
  --_data.readlineno;
}

bool Parser::YieldToFrame(bool executed_a_line, ReadDeadline& deadline) {
  const CoreVariables& vars = CoreHelper::CoreVars();
  if (!executed_a_line || !qor::LineTrackHelper::IsGameplayMode() || vars.run_mode == NConstants::kCheckRunMode)
    return false;
  if (_script_type == ScriptType::PARALLEL_SCRIPT) {
    _parser_state = ParserState::PARALLEL_SCRIPT_YIELD;
    return true;
  }
  if (_script_type == ScriptType::MAIN_STACK_CHAINED_SCRIPT) return false;
  if (!CTimeMgr::Exists()) return false;
  const CTimeMgr& time = CTimeMgr::GetInstance();
  if (!deadline.asked) {
    deadline.at = time.ScriptReadingDeadline();
    deadline.asked = true;
  }
  // The line just read ended a moment ago: the reading its timer took then is the time now.
  const bool over = deadline.at ? LineNow() > *deadline.at : time.IsScriptReadingOverBudget();
  if (!over) return false;
  _parser_state = ParserState::WAIT_CORE_UPDATE;
  return true;
}

void Parser::Continue() {
  if (_custom_id.empty() || _filepath_from_qor_top.empty()) {
    TECORE_CHECK(!_custom_id.empty() && !_filepath_from_qor_top.empty());
    return;
  }
  DiscardFutureLineValues();
  // Cleared once, not stored again every frame (each store voids every cached look-up).
  if (_parser_state != ParserState::WAIT_BTNSEL && !wait_btn_prefix.HoldsAtWriteLine(kNoButtonPrefix))
    wait_btn_prefix.PushNewVal(kNoButtonPrefix);
  ReleaseObjectWaits();
  if (!ReleaseStateWaits()) return;
  if (!qor::LineTrackHelper::IsGameplayMode()) {
    _data.waiting_for_branch_script_ids.clear();
    return;
  }
  if (_data.waiting_for_branch_script_ids.empty() && _parser_state == ParserState::PARSE_CONT) ReadScript(-1);
}

void Parser::DiscardFutureLineValues() {
  _previous_command_result.DiscardFutureEntries();
  parsing_scenario.DiscardFutureEntries();
  _vars.DiscardFutureEntries();
  _data.using_macros.DiscardFutureEntries();
  wait_btn_prefix.DiscardFutureEntries();
}

void Parser::ReleaseObjectWaits() {
  _wait_obj_names.DiscardFutureEntries();
  const std::unordered_set<tstring>& names = _wait_obj_names.getCurVal();
  bool released = true;
  if (_parser_state == ParserState::WAIT_TWEEN_FINISH) released = CObjHelper::areObjTweensFinished(names);
  if (_parser_state == ParserState::WAIT_OBJECT_DESTRUCTION) released = !AnyObjectExists(names);
  if (!released) return;
  const bool was_waiting =
      _parser_state == ParserState::WAIT_TWEEN_FINISH || _parser_state == ParserState::WAIT_OBJECT_DESTRUCTION;
  // Cleared once, not stored again every frame (each store voids every cached look-up).
  if (!_wait_obj_names.HoldsAtWriteLine(kNoWaitNames)) _wait_obj_names.PushNewVal(kNoWaitNames);
  if (was_waiting) setParserState(ParserState::PARSE_CONT);
}

bool Parser::ReleaseStateWaits() {
  switch (_parser_state) {
    case ParserState::WAIT_ASYNC_RESOURCE_FETCH:
    case ParserState::WAIT_THREADED_RESOURCE_FETCH:
      if (!StreamManagerIdle()) return false;
      setParserState(ParserState::PARSE_CONT);
      break;
    case ParserState::WAIT_PARSE_EVENT:
      if (!HasParseEventQueued()) setParserState(ParserState::PARSE_CONT);
      break;
    case ParserState::WAIT_TIME: {
      const int64_t passed = WaitElapsedMs();
      if (passed < _wait_ms) break;
      LogOrConsole(kLogInfo,
                   fmt::format(L"[Parser:Continue] WAIT TIME COMPLETE. duration:{}ms (actual:{}ms)", _wait_ms, passed));
      EndTimedWait();
      break;
    }
    case ParserState::ENGINE_STATE_YIELD:
      if (CoreHelper::CoreVars().engineState == EngineState::normal) setParserState(ParserState::PARSE_CONT);
      break;
    case ParserState::WAIT_CORE_UPDATE:
    case ParserState::PARALLEL_SCRIPT_YIELD:
      setParserState(ParserState::PARSE_CONT);
      break;
    default:
      break;
  }
  return true;
}

// ---- the read tracker ----

namespace {

// The text-read switches of the user variables at the current line; a missing or mistyped one reads as off.
struct TextReadSwitches {
  bool normal_force = false;
  bool skip_on = false;
  bool auto_on = false;
  int32_t read_version = 0;
  // "vn_sysTextSkipOn" as read, null when missing.
  const VNVar* skip_on_entry = nullptr;
};

bool BoolVar(const VNVar* found) { return found && found->value && found->value->IsBool() && found->GetBool(); }

int32_t IntVar(const VNVar* found) {
  if (!found || !found->value || !found->value->IsNumber()) return 0;
  const double number = found->GetNumber();
  return number > -2e9 && number < 2e9 ? static_cast<int32_t>(number) : 0;
}

// Read at every line of the main script: the names' places are kept.
TextReadSwitches ReadTextReadSwitches(SysVars& sys) {
  static const tstring normal_force = L"vn_sysTextNormalForce";
  static const tstring skip_on = L"vn_sysTextSkipOn";
  static const tstring auto_on = L"vn_sysTextAutoOn";
  static const tstring read_version = L"vn_sysTextReadVersion";
  thread_local std::array<VNVarSlot, 4> slots;
  sys.user_vars.DiscardFutureEntries();
  const VNVarTable& vars = sys.user_vars.getCurVal().el;
  const VNVar* const skip_on_entry = slots[1].Find(vars, skip_on);
  return {BoolVar(slots[0].Find(vars, normal_force)), BoolVar(skip_on_entry), BoolVar(slots[2].Find(vars, auto_on)),
          IntVar(slots[3].Find(vars, read_version)), skip_on_entry};
}

// Whether turning "vn_sysTextSkipOn" off would change nothing: in gameplay mode, the switch read holds false in
// the table that a change would write (the newest, kept at the line gameplay writes to).
bool SkipSwitchStaysOff(SysVars& sys, const TextReadSwitches& switches) {
  const VNVar* const entry = switches.skip_on_entry;
  return entry && entry->value && entry->value->type == Calc::TokenType::BFALSE && LineTrackHelper::IsGameplayMode() &&
         sys.user_vars.getCurLine() == LineTrackHelper::GetGamemodeTriggerLine() + 1;
}

// Where a line stands in the read tracker, found in one search: the range it is judged by (the one with the
// greatest start not after it, else the first) and whether it counts as read: inside a range, or at the end of
// one that the next range joins.
template <class Iterator>
struct TrackedLine {
  Iterator range;
  bool read = false;
};

template <class Tracker>
auto FindTrackedLine(Tracker& tracker, int32_t line) -> TrackedLine<decltype(tracker.begin())> {
  const auto after = tracker.upper_bound(line);
  if (after == tracker.begin()) return {after, false};  // every range starts after the line
  const auto range = std::prev(after);
  const auto [start, end] = *range;
  const bool read = (start <= line && line < end) ||
                    (line == end && line < INT32_MAX && after != tracker.end() && after->first == line + 1);
  return {range, read};
}

}  // namespace

bool Parser::IsLineRead(const std::map<int32_t, int32_t>& tracker, int32_t line) {
  return FindTrackedLine(tracker, line).read;
}

void Parser::CheckReadlineSkipState() {
  if (!qor::LineTrackHelper::IsGameplayMode() || !IsMainParser()) return;
  SysVars* const game_vars = CoreHelper::SysVarsIfAny();
  if (!game_vars) return;
  const int32_t line = _data.readlineno;
  std::map<int32_t, int32_t>& tracker = _data.readline_tracker;
  if (tracker.empty()) {
    LoadCurReadlineTracker();
    if (tracker.empty()) tracker.emplace(line, line);
  }
  const auto [range, read] = FindTrackedLine(tracker, line);

  SysVars& sys = *game_vars;
  const TextReadSwitches switches = ReadTextReadSwitches(sys);
  TextReadMethod& method = sys.sysTextReadMethod;
  // As ParserSysVars::GetTextSkipOn and CoreHelper::GetTextReadMethod read them (the same entry of the same table).
  settings_before_check = {true, switches.skip_on_entry && switches.skip_on_entry->GetBool(), method};
  if (switches.normal_force) {
    method = TextReadMethod::normal;
  } else if (read) {
    method = switches.skip_on   ? TextReadMethod::read_skip
             : switches.auto_on ? TextReadMethod::read_continue
                                : TextReadMethod::normal;
  } else {
    if (!switches.skip_on) method = TextReadMethod::normal;
    const bool skip_past_unread = method == TextReadMethod::read_skip && sys.sysTextSkipMethod == 0;
    if (!skip_past_unread) {
      if (method == TextReadMethod::read_skip && sys.sysTextSkipMethod == 1) {
        LogOrConsole(kLogInfo, fmt::format(L"\n...skip fin. out of range (skipmode:{}, s:{}, l:{}) (skiprange:{}~{})",
                                           1, _filepath_from_qor_top, line, range->first, range->second));
      }
      // Read version 1 only pauses skipping: it goes on at the next line already read.
      if (switches.read_version != 1 && !SkipSwitchStaysOff(sys, switches)) ParserSysVars::SetTextSkipOn(false);
      method = switches.auto_on ? TextReadMethod::read_continue : TextReadMethod::normal;
    }
  }

  // The line joins the range it continues, or starts one of its own.
  if (range->second < INT32_MAX && range->second + 1 == line) {
    range->second = line;
  } else if (!read && line != range->second) {
    tracker.emplace(line, line);
  }
}

}  // namespace qor
