// CmdHandlerScript: waits, script loading (stacked, chained, parallel, unique), continuing, bookmarks and jumps,
// script ends and index checks, pausing and preventing scripts, macros and the Lua hand-off. The key, screen-space
// and input-lock commands are in CmdHandlerKeys.cpp.
#include "87.CmdHandlers/CmdHandlerScript.h"

#include <fmt/xchar.h>

#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/Obj.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Colour/Colour.h"
#include "87.CmdHandlers/CmdHandlerFetch.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/CommandMgr/ScriptPath.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ParserMgr/ParserSysVars.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

using qor::CParserMgr;
using qor::Parser;
using qor::ParserState;
using qor::ScriptType;

namespace NCommands {

namespace {

using CommandHelper::StringArg;

// The parser the command runs for (its unique id in the ParseInfo), or none.
std::shared_ptr<Parser> TargetParser(const ParseInfo& info) {
  if (!CParserMgr::Exists()) return nullptr;
  // The lookup goes by unique id, not by stack index, so a command finds the parser it was issued
  // for even when another parser is current.
  return CParserMgr::GetInstance().FindParserByUniqueId(info.source_parser_unique_id);
}

// The parser now reading, or none on an empty stack.
std::shared_ptr<Parser> CurParserShared() {
  // The stack must hold a main parser before its current index is asked for; callers test the
  // result for null instead of repeating these checks.
  if (!CParserMgr::Exists() || !CParserMgr::GetInstance().HasMainParser()) return nullptr;
  CParserMgr& manager = CParserMgr::GetInstance();
  return manager.GetParserAtIndex_Optional(manager.GetCurParserIndex());
}

// The parser that a continue reaches: the one the command runs for when it waits in that state, else the one
// nearest the top of the stack that does (a side script running the command, or reading while the story waits).
Parser* ParserWaitingIn(ParserState state) {
  if (!CParserMgr::Exists() || !CParserMgr::GetInstance().HasMainParser()) return nullptr;
  CParserMgr& manager = CParserMgr::GetInstance();
  Parser& own = manager.CurParser();
  // The current parser wins when it is in that state itself, and the rest of the stack is searched
  // only otherwise. Execute_continueRead uses this twice, for WAIT_MOVIEFIN_FREE and for
  // PARSE_FIN.
  return own.getParserState() == state ? &own : manager.FindWaitingParser(state);
}

// While this holds, Execute_wait and the jump commands return failure_no_error before touching a
// parser, so loading a game neither sets a wait nor moves a script through them.
bool IsLoadingSavedGame() { return qor::CoreHelper::CoreVars().engineState == qor::EngineState::loading; }

using qor::LineTrackHelper::IsGameplayMode;

// A first argument naming a Lua file: four characters at least and ".lua" anywhere in it.
bool NamesLuaFile(const tstring& token) { return token.size() >= 4 && token.find(L".lua") != tstring::npos; }

using CommandHelper::LeadingIntArg;

// A registered handler of another family run without arguments (nothing before the command table exists).
void RunTableHandler(std::shared_ptr<qor::NCommand> qor::CommandList::*member) {
  // The member pointer picks the command from the table at run time. A missing table, entry or
  // function makes the call do nothing, so callers get no sign of whether the handler ran.
  if (!qor::CCommandMgr::Exists() || !qor::CCommandMgr::GetInstance().HasCommands()) return;
  const std::shared_ptr<qor::NCommand>& command = qor::CCommandMgr::GetInstance().Commands().*member;
  if (!command || !command->GetExecFunc()) return;
  ParseInfo info;
  // The handler sees a line of one token, its own command word. Only a command that works without
  // arguments, line text or a source parser can be run this way.
  info.tokens = {command->GetTokenCommand()};
  command->GetExecFunc()(info);
}

// The release of unused memory that a script jump does while only the main script runs.
void ReleaseMemoryOnJump(const Parser& target, const tstring& script_path) {
  const uint8_t type = qor::CoreHelper::CoreVars().sysMemoryManagementType;
  // Memory management types other than 2 and 3 release nothing on a jump.
  if (type != 2 && type != 3) return;
  // This compares against the file the target is still in, so it has to run before GoToScript. A
  // jump within the same file releases nothing, and neither does one made while a second parser is
  // on the stack.
  if (CParserMgr::GetInstance().GetParsers().size() != 1 || target.getCurScriptFilepath() == script_path) return;
  LogOrConsole(kLogInfo, L"\nReleaseUnusedMemory: 2 (on jump).");
  RunTableHandler(&qor::CommandList::releaseUnusedMemory);
}

// The background fetch of a script file before a command loads it: no value when it is ready.
std::optional<CommandResult> FetchScriptAhead(const ParseInfo& info, const tstring& script_path) {
  // A value here means the command must return it at once and do nothing more. Callers therefore
  // ask before they create a parser, finish other scripts or move the target, so that an early
  // return leaves the stack as it was.
  return CmdHandlers::FetchFirst(info, [&] {
    return CStreamLoadMgr::TriggerFetchResources_CommandResult({script_path}, StreamLifetime::temporary,
                                                               CStreamLoadMgr::GetPath::read_data_dir);
  });
}

// False stands both for a missing script manager and for a file that did not load. Execute_lua
// turns it into a failure, while the script commands report success either way.
bool RunLuaFile(const tstring& name) {
  if (!qor::CExternScriptMgr::Exists()) {
    TECORE_REPORT_FAILED("qor::CExternScriptMgr::Exists()");
    return false;
  }
  return qor::CExternScriptMgr::GetInstance().LoadFile(name);
}

// The object of that name when it is a text box.
std::shared_ptr<qor::NObj> FindTextbox(const tstring& name) {
  // An object of that name but of another type counts as no text box, so callers need only one
  // null check.
  std::shared_ptr<qor::NObj> obj = qor::CObjHelper::getObjWithName(name);
  return obj && obj->GetNType() == qor::NType::textbox ? obj : nullptr;
}

tstring CurTextboxName() {
  if (!qor::CoreHelper::SysVars_Exists()) return {};
  return qor::CoreHelper::SysVars().GetCurUseTextareaName();
}

// The text box still revealing its text, or null.
qor::NTextbox* DisplayingTextbox(qor::NObj& obj) {
  auto* textbox = dynamic_cast<qor::NTextbox*>(&obj);
  return textbox && textbox->IsDisplayingText() ? textbox : nullptr;
}

// The names of a tween wait: from the third token on, each token ending with "," continues the list; the first
// token without one ends it.
std::unordered_set<tstring> TweenWaitNames(const std::vector<tstring>& tokens) {
  // With the tokens `wait tween_finish a, b, c d` the loop takes "a" and "b" without their commas,
  // then "c", and stops: the set is {a, b, c} and "d" is not read. A name given twice is waited
  // for once.
  std::unordered_set<tstring> names;
  for (size_t i = 2; i < tokens.size(); ++i) {
    if (!tokens[i].ends_with(L',')) {
      names.insert(tokens[i]);
      break;
    }
    names.insert(tokens[i].substr(0, tokens[i].size() - 1));
  }
  return names;
}

bool AnyObjectOfType(qor::NType type) { return !qor::CObjHelper::getObjsWithNType(type).empty(); }

// The forms of `wait`, tested in order; the first that fits sets the parser's wait. `none` when none fits.
enum class WaitForm { wait_alone, applied, no_textbox, none };

using WaitTokens = std::vector<tstring>;

// The prefix is read from t[2] without a check because the table row lets this form through only
// with exactly three tokens.
WaitForm WaitForButton(const WaitTokens& t, Parser& parser) {
  parser.setParserState(ParserState::WAIT_BTNSEL);
  parser.wait_btn_prefix.PushNewVal(t[2]);
  return WaitForm::applied;
}

WaitForm WaitForTweens(const WaitTokens& t, Parser& parser) {
  parser.setParserState(ParserState::WAIT_TWEEN_FINISH);
  parser._wait_obj_names.PushNewVal(TweenWaitNames(t));
  return WaitForm::applied;
}

// The name goes into the same _wait_obj_names that the tween wait fills; the parser state is what
// tells the two waits apart.
WaitForm WaitForDestruction(const WaitTokens& t, Parser& parser) {
  parser.setParserState(ParserState::WAIT_OBJECT_DESTRUCTION);
  parser._wait_obj_names.PushNewVal(std::unordered_set<tstring>{t[2]});
  return WaitForm::applied;
}

WaitForm WaitForDialogAnswer(const WaitTokens&, Parser& parser) {
  parser.setParserState(ParserState::WAIT_MSGBOXSEL);
  return WaitForm::applied;
}

WaitForm WaitForTextShown(const WaitTokens&, Parser& parser) {
  const std::shared_ptr<qor::NObj> textbox = FindTextbox(CurTextboxName());
  if (!textbox) {
    LogOrConsole(kLogError, L"no textbox exists");
    return WaitForm::no_textbox;
  }
  // When the text is already fully shown no state is set, and the form still counts as applied:
  // the script simply reads on instead of waiting for something that has already happened.
  if (DisplayingTextbox(*textbox)) parser.setParserState(ParserState::WAIT_TEXTDISPLAYFIN);
  return WaitForm::applied;
}

WaitForm WaitForMovie(const WaitTokens& t, Parser& parser) {
  // Without a movie object there is nothing to wait for, so the parser state stays as it is and
  // the script reads on.
  if (AnyObjectOfType(qor::NType::movie)) {
    const bool user_can_end = t.size() == 3 && CommandHelper::IsCmdOption(t[2], L"userCanEnd");
    // The choice matters to Execute_continueRead, which looks for WAIT_MOVIEFIN_FREE alone: a
    // continue ends that wait but not a plain WAIT_MOVIEFIN.
    parser.setParserState(user_can_end ? ParserState::WAIT_MOVIEFIN_FREE : ParserState::WAIT_MOVIEFIN);
  }
  return WaitForm::applied;
}

WaitForm WaitForTextInput(const WaitTokens&, Parser& parser) {
  parser.setParserState(ParserState::WAIT_TEXTINPUT);
  if (qor::CoreHelper::CoreExists()) qor::CoreHelper::App().startTextInput();
  return WaitForm::applied;
}

WaitForm WaitForTime(const WaitTokens& t, Parser& parser) {
  // `wait 500` sets a wait time of 500; Fits has already made sure that t[1] is a number.
  parser.SetWaitTime(LeadingIntArg(t[1]));
  return WaitForm::applied;
}

WaitForm WaitWithoutContinueRead(const WaitTokens&, Parser& parser) {
  // Execute_continueRead looks only for parsers in WAIT_MOVIEFIN_FREE or PARSE_FIN, so a continue
  // does not end this wait.
  parser.setParserState(ParserState::WAIT_PREVENTCONTINUEREAD);
  return WaitForm::applied;
}

// One row per form: the option key of its second word (none for a time in milliseconds), the token counts it
// takes and what it starts.
struct WaitKind {
  // Null marks the row for a plain number; Fits then tests the token as a number, and WaitKinds
  // leaves the row out of its list.
  const wchar_t* key;
  // Both counts include the command word, so `wait movieFin` has 2 tokens and `wait movieFin
  // userCanEnd` has 3. The start functions index the tokens unchecked and rely on these limits.
  size_t min_tokens;
  size_t max_tokens;
  WaitForm (*start)(const WaitTokens&, Parser&);
};
// Minus one converted to size_t is the largest value the type holds, so the upper limit test in
// Fits can never reject a line.
constexpr size_t kAnyCount = static_cast<size_t>(-1);
// A new form needs a row here and a start function; ApplyWaitForm and WaitKinds pick it up from
// the table. Its min_tokens must be at least 2, because Fits reads the second token once the count
// has passed.
constexpr WaitKind kWaitForms[] = {
    {L"buttonSelect", 3, 3, WaitForButton},
    {L"tween_finish", 3, kAnyCount, WaitForTweens},
    {L"obj_destroy", 3, kAnyCount, WaitForDestruction},
    {L"msgboxSelect", 2, 2, WaitForDialogAnswer},
    {L"textDisplayFin", 2, 2, WaitForTextShown},
    {L"movieFin", 2, 3, WaitForMovie},
    {L"textInputFin", 2, 2, WaitForTextInput},
    {nullptr, 2, 2, WaitForTime},
    {L"preventContinueRead", 2, 2, WaitWithoutContinueRead},
};

bool Fits(const WaitKind& kind, const WaitTokens& t) {
  // The count is tested first because the next line reads t[1], which a bare `wait` does not have.
  if (t.size() < kind.min_tokens || t.size() > kind.max_tokens) return false;
  return kind.key ? CommandHelper::IsCmdOptionAt(t, 1, kind.key) : NHelper::checkStringIsNumber(t[1]);
}

WaitForm ApplyWaitForm(const ParseInfo& info, Parser& parser) {
  const WaitTokens& t = info.tokens;
  for (const WaitKind& kind : kWaitForms)
    if (Fits(kind, t)) return kind.start(t, parser);
  // No row accepts a single token, so the bare `wait` is handled here. It leaves the parser in
  // PARSE_FIN, the state from which Execute_continueRead resumes a script.
  if (t.size() == 1) {
    parser.setParserState(ParserState::PARSE_FIN);
    return WaitForm::wait_alone;
  }
  return WaitForm::none;
}

// What a `script` command names: the file, the bookmark with its arguments, the starting point and the id.
struct ScriptCall {
  // Empty when the file was not found or when "current" was asked for with no parser reading;
  // Handle_script gives up on an empty path.
  tstring path;
  tstring bookmark;
  std::vector<tstring> args;
  // The path followed by the bookmark and the arguments, each after a space, as the new parser
  // stores it.
  tstring starting_point;
  // The id given in the command, or the whole starting point when none was given.
  tstring script_id;
};

// The three argument forms: a file name, "current" (the running script's file), or a script id then a file.
std::optional<ScriptCall> ReadScriptCall(const std::vector<tstring>& t) {
  // A dot in the first argument decides that it is a file name, so a script id must not contain
  // one. `script a.txt gate 5` gives file index 1, bookmark "gate" and argument "5"; `script shop
  // a.txt` gives file index 2 and the id "shop".
  const bool names_file = t[1].find(L'.') != tstring::npos;
  const bool current = !names_file && CommandHelper::IsCmdOption(t[1], L"current");
  const size_t file_index = names_file || current ? 1 : 2;
  // This also catches an id without a file: `script shop` has 2 tokens but would need its file at
  // index 2.
  if (t.size() <= file_index) return std::nullopt;

  ScriptCall call;
  if (current) {
    if (const std::shared_ptr<Parser> cur = CurParserShared()) call.path = cur->getCurScriptFilepath();
  } else {
    call.path = NHelper::GetFilepathFromQorTop(L"Scripts/", t[file_index]);
  }
  call.starting_point = call.path;
  if (t.size() > file_index + 1) {
    call.bookmark = StringArg(t[file_index + 1]);
    call.starting_point += L" " + call.bookmark;
    for (size_t i = file_index + 2; i < t.size(); ++i) {
      call.args.push_back(t[i]);
      call.starting_point += L" " + t[i];
    }
  }
  // Without an id of its own, a call is told apart by path, bookmark and arguments together, so
  // the same file started at two bookmarks gets two different ids.
  call.script_id = file_index == 2 ? t[1] : call.starting_point;
  return call;
}

// Only the main screen space is left, whatever the flags of the others.
void CutScreenSpacesToMain() {
  if (!qor::CoreHelper::SysVars_Exists()) return;
  qor::SysVars::ScreenSpaceStack& stack = qor::CoreHelper::SysVars().screenSpaceStack.getCurValToModify();
  // Shrinking drops entries from the back and keeps the first, the main space. The size test also
  // keeps an empty stack from being grown to one entry.
  if (stack.size() > 1) stack.resize(1);
}

// Takes a parser that was just pushed off the stack again.
void PopPushedParser(const std::shared_ptr<Parser>& pushed) {
  CParserMgr& manager = CParserMgr::GetInstance();
  // The parser is popped only while it is still on top and not the only one, so this can take off
  // neither the main parser nor one that was pushed later.
  if (manager.GetParsers().size() > 1 && manager.GetParsers().back() == pushed) manager.PopParser();
}

}  // namespace

// ---- waits and script loading ----

std::vector<tstring> WaitKinds() {
  // Built from the table itself, so the list of option words cannot drift from what `wait`
  // accepts.
  std::vector<tstring> kinds;
  for (const WaitKind& kind : kWaitForms)
    if (kind.key) kinds.emplace_back(kind.key);
  return kinds;
}

CommandResult Execute_wait(const ParseInfo& info) {
  if (IsLoadingSavedGame()) return CommandResult::failure_no_error;
  // Outside gameplay a wait is accepted but sets nothing, which lets a script be read through to
  // its end in one go; Handle_script counts on that when it pops the script afterwards.
  if (!IsGameplayMode()) return CommandResult::success;
  const std::shared_ptr<Parser> target = TargetParser(info);
  if (!target) {
    TECORE_REPORT_FAILED("target_parser_p");
    return CommandResult::failure_error_handled;
  }
  switch (ApplyWaitForm(info, *target)) {
    case WaitForm::wait_alone:
      return CommandResult::success;
    case WaitForm::none:
    case WaitForm::no_textbox:
      // A wait for text with no text box to wait on is reported in the same way as a line that
      // fits no form.
      return CommandResult::failure_invalid_tokens;
    case WaitForm::applied:
      break;
  }
  LogOrConsole(kLogInfo, fmt::format(L"wait for: {}", info.line));
  return CommandResult::success;
}

CommandResult Handle_script(const ParseInfo& info, ScriptType type) {
  const std::vector<tstring>& t = info.tokens;
  // The parallel and base script commands come straight here, so a Lua file has to be recognised
  // in this function too.
  if (t.size() > 1 && NamesLuaFile(t[1])) {
    RunLuaFile(StringArg(t[1]));
    return CommandResult::success;
  }
  if (t.size() < 2 || !CParserMgr::Exists()) return CommandResult::failure_invalid_tokens;
  const std::optional<ScriptCall> call = ReadScriptCall(t);
  if (!call) return CommandResult::failure_invalid_tokens;
  if (call->path.empty()) return CommandResult::failure_error_handled;

  CParserMgr& manager = CParserMgr::GetInstance();
  // Asked before the fetch, so a script that may not load does not cause its file to be fetched.
  if (!manager.CanLoadScript(call->script_id)) return CommandResult::failure_no_error;
  // Held from before the push, because afterwards the new script may be the current one. The
  // caller is needed for the link between the two scripts and for restoring the index at the end.
  const std::shared_ptr<Parser> caller = CurParserShared();
  if (const std::optional<CommandResult> fetch = FetchScriptAhead(info, call->path)) return *fetch;

  const std::shared_ptr<Parser> parser = Parser::Create(call->script_id, call->path, type);
  // From here on the parser is on the stack, so a failure to start has to take it off again.
  if (!manager.PushParser(parser)) return CommandResult::failure_error_handled;
  LogOrConsole(kLogInfo, fmt::format(L"[Execute_Script] loading new script:{}", call->path));

  if (!call->bookmark.empty()) {
    // A script that cannot start at its bookmark does not stay behind: it would hold its id and run from line 1
    // at the next continue.
    if (!parser->GotoBookmark(call->bookmark)) {
      PopPushedParser(parser);
      return CommandResult::failure_error_handled;
    }
    if (!call->args.empty()) parser->PushScriptVarValues(call->args);
  }
  parser->GetData().starting_point = call->starting_point;
  // The link goes both ways: the new script notes who started it, and the caller notes which
  // script it is waiting for. A parallel script gets no link, so its caller is not held up, and a
  // first script has no caller to link to.
  if (type != ScriptType::PARALLEL_SCRIPT && caller) {
    parser->GetData().source_script_id = caller->GetData().unique_id;
    caller->GetData().waiting_for_branch_script_ids.insert(parser->GetData().unique_id);
  }

  // The new script reads within the command until it waits or ends.
  Parser& top = manager.TopMostParserForRead();
  top.setParserState(ParserState::PARSE_CONT);
  // The commands of the new script run inside this call and may start further scripts, so the
  // stack and the current index can differ when it returns.
  top.ReadScript();

  // Outside gameplay the script must have read to its end by now and is popped at once. Any other
  // state is reported, and the parser then stays on the stack.
  if (!IsGameplayMode()) {
    const ParserState state = top.getParserState();
    if (state != ParserState::PARSE_FIN && state != ParserState::PARSE_SCRIPT_FIN) {
      ReportFailedCheck("state == ParserState::PARSE_FIN || state == ParserState::PARSE_SCRIPT_FIN", __FILE__, __LINE__,
                        __func__, fmt::format(L"state: '{}'", qor::GetParserStateString(state)));
      return CommandResult::failure_error_handled;
    }
    manager.PopParser();
  }
  // Makes the calling script current again, so the commands after this one run for it and not for
  // the script just started.
  if (caller) manager.SetParserIndex(caller->GetData().idx);
  return CommandResult::success;
}

CommandResult Execute_script(const ParseInfo& info) {
  if (info.tokens.size() > 1 && NamesLuaFile(info.tokens[1])) {
    RunLuaFile(StringArg(info.tokens[1]));
    return CommandResult::success;
  }
  return Handle_script(info, ScriptType::MAIN_STACK_SCRIPT);
}

CommandResult Execute_parallel_script(const ParseInfo& info) {
  // This is the one type for which Handle_script leaves out the link to the caller.
  return Handle_script(info, ScriptType::PARALLEL_SCRIPT);
}

CommandResult Execute_baseScript(const ParseInfo& info) {
  return Handle_script(info, ScriptType::MAIN_STACK_BASE_SCRIPT);
}

CommandResult Execute_unique_script(const ParseInfo& info) {
  if (CParserMgr::Exists() && info.tokens.size() > 1) {
    // The whole stack is searched, not just the current parser. A match leaves the running script
    // alone and returns failure_no_error, so a repeated start does not count as an error.
    for (const std::shared_ptr<Parser>& parser : CParserMgr::GetInstance().GetParsers()) {
      if (parser->getCurScriptFilepath() != info.tokens[1]) continue;
      LogOrConsole(kLogInfo, fmt::format(L"Execute_unique_script. preventing load of already existing script: {}",
                                         info.tokens[1]));
      return CommandResult::failure_no_error;
    }
  }
  return Execute_script(info);
}

// ---- reading, bookmarks and jumps ----

CommandResult Execute_continueRead(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  const bool sys_vars = qor::CoreHelper::SysVars_Exists();
  // Runs before everything else, so the normal reading mode is restored even when this continue
  // goes no further than finishing the text.
  if (sys_vars && qor::CoreHelper::SysVars().restoreReadOnContinue.getCurVal()) {
    RunTableHandler(&qor::CommandList::textReadNormal);
  }
  // A text box still revealing its text is finished first; nothing else happens.
  const tstring textbox_name = CurTextboxName();
  if (const std::shared_ptr<qor::NObj> textbox = FindTextbox(textbox_name)) {
    if (qor::NTextbox* displaying = DisplayingTextbox(*textbox)) {
      // One line of text can thus take two continues: the first shows the rest of it at once, the
      // second reads on.
      displaying->FinishTextDisplay();
      return CommandResult::success;
    }
  }
  if (Parser* watching = ParserWaitingIn(ParserState::WAIT_MOVIEFIN_FREE)) {
    LogOrConsole(kLogInfo, L"UpdateKeyboard::END MOVIE");
    // There is no return here: the same continue goes on and may also wake a parser in PARSE_FIN.
    watching->setParserState(ParserState::PARSE_CONT);
  }
  // A transparent text box holds the story back, unless the backlog is open over it.
  if (!sys_vars || !qor::CoreHelper::SysVars().backlogShowing.getCurVal()) {
    if (const std::shared_ptr<qor::NObj> textbox = FindTextbox(textbox_name)) {
      const qor::NState_Abstract& state = textbox->GetAbstractState();
      // Only an alpha of zero or less holds the story back; a box that is still fading at 0.1 does
      // not. A box without a colour component counts as visible.
      if (state.HasComponent<qor::CColour>() && state.GetComponent<qor::CColour>().GetColour().a <= 0.0f) {
        LogOrConsole(kLogWarning,
                     fmt::format(L"(Execute_ContinueGame) main-textbox:'{}' currently transparent. preventing "
                                 L"continue",
                                 textbox_name));
        return CommandResult::failure_no_error;
      }
    }
  }

  Parser* const parser = ParserWaitingIn(ParserState::PARSE_FIN);
  // Nothing waiting to be continued is a normal case, not a failure. Leaving here also means that
  // voices are cut only when the story really moves on.
  if (!parser) return CommandResult::success;
  // With the voice play type 0 a voice ends where its text line ends.
  if (sys_vars && qor::CoreHelper::SysVars().sysVoicePlayType.getCurVal() == 0) {
    for (const std::shared_ptr<qor::NObj>& voice : qor::CObjHelper::getObjsWithNType(qor::NType::sound_voice))
      voice->Destroy();
  }
  LogOrConsole(kLogInfo,
               fmt::format(L"Execute_continueRead::TRIGGER READSCRIPT (parser idx: {})", parser->GetData().idx));
  // This only releases the parser; unlike Handle_script, the handler does not call ReadScript
  // itself.
  parser->setParserState(ParserState::PARSE_CONT);
  // Anything after the command word is run as a command line of its own: `continueRead jump gate`
  // releases the parser and then runs `jump gate`.
  if (info.tokens.size() > 1) {
    ParseHandler::ParseCmdLineFromCallback(
        ParseHandler::ParseInfo{L"Execute_continueRead", NHelper::joinTokens(info.tokens, 1)});
  }
  return CommandResult::success;
}

// The special result is all that tells the caller a comment block has begun; nothing is stored
// here.
CommandResult Execute_commentBlockStart(const ParseInfo&) { return CommandResult::success_comment_block; }

// Reaching a bookmark while reading has no effect; the line only serves as a place for
// GotoBookmark to find.
CommandResult Execute_bookmark(const ParseInfo&) { return CommandResult::success; }

// Both jump commands share this path: find the target parser, resolve and fetch a script file, for
// a final jump clear everything above the main script, then move the target and let it read on.
CommandResult Handle_jump(const ParseInfo& info, bool final) {
  if (!CParserMgr::Exists() || !CParserMgr::GetInstance().HasMainParser()) return CommandResult::failure_no_error;
  CParserMgr& manager = CParserMgr::GetInstance();
  // Outside gameplay the main script, index 0, may not jump, while a script stacked above it still
  // may.
  if (IsLoadingSavedGame() || (!IsGameplayMode() && manager.GetCurParserIndex() == 0)) {
    return CommandResult::failure_no_error;
  }
  // A negative source id means the command does not belong to a particular parser, so the current
  // one is used. For a final jump this is only a first target, replaced by the main parser further
  // down.
  std::shared_ptr<Parser> target = final || info.source_parser_unique_id < 0 ? CurParserShared() : TargetParser(info);
  if (!target) {
    LogOrConsole(kLogWarning,
                 fmt::format(L"jump wanted for parser index: {}. parser doesn't exist.", info.source_parser_unique_id));
    return CommandResult::failure_error_handled;
  }

  const tstring destination = StringArg(info.tokens[1]);
  // `jump town.txt gate 3` goes to another file, with its bookmark at token 2 and arguments from
  // token 3. `jump gate 3` stays in the file, and its arguments start at token 2.
  const bool script_jump = destination.size() >= 4 && destination.find(L".txt") != tstring::npos;
  tstring script_path;
  if (script_jump) {
    script_path = NHelper::GetFilepathFromValue(L"Scripts/", destination);
    if (script_path.empty()) return CommandResult::failure_error_handled;
    if (const std::optional<CommandResult> fetch = FetchScriptAhead(info, script_path)) return *fetch;
    ReleaseMemoryOnJump(*target, script_path);
  }
  if (final) {
    // Finishing the other scripts comes after the file has been found and fetched, so a wrong file
    // name or a pending fetch leaves them running. A bookmark that does not exist is noticed only
    // after this step.
    manager.FinishParsersAboveMain();
    target = manager.GetParserAtIndex_Optional(0);
    CutScreenSpacesToMain();
  }

  if (!script_jump) {
    if (!target->GotoBookmark(destination)) {
      // The target is set to read on even when the bookmark is missing, so a failed jump does not
      // leave the script standing in a wait.
      target->setParserState(ParserState::PARSE_CONT);
      return CommandResult::failure_error_handled;
    }
    if (info.tokens.size() >= 3) {
      const std::vector<tstring> args(info.tokens.begin() + 2, info.tokens.end());
      if (!target->PushScriptVarValues(args)) return CommandResult::failure_error_handled;
    }
    target->setParserState(ParserState::PARSE_CONT);
    return CommandResult::success;
  }

  const tstring bookmark = info.tokens.size() > 2 ? StringArg(info.tokens[2]) : tstring{};
  // A failure here leaves both the script variables and the parser state as they were.
  if (!target->GoToScript(script_path, bookmark)) return CommandResult::failure_error_handled;
  // A new file starts with empty variables, so values passed to the old one do not carry over; a
  // jump to a bookmark keeps them. This must come before the arguments are pushed, or it would
  // hide them.
  target->_vars.PushNewVal(Parser::Vars{});
  if (info.tokens.size() > 3) {
    const std::vector<tstring> args(info.tokens.begin() + 3, info.tokens.end());
    if (!target->PushScriptVarValues(args)) return CommandResult::failure_error_handled;
  }
  target->setParserState(ParserState::PARSE_CONT);
  return CommandResult::success;
}

CommandResult Execute_jump(const ParseInfo& info) { return Handle_jump(info, false); }

CommandResult Execute_finaljump(const ParseInfo& info) { return Handle_jump(info, true); }

CommandResult Execute_srcScriptJump(const ParseInfo& info) {
  if (!CParserMgr::Exists() || !CParserMgr::GetInstance().HasMainParser()) return CommandResult::failure_no_error;
  CParserMgr& manager = CParserMgr::GetInstance();
  if (IsLoadingSavedGame() || (!IsGameplayMode() && manager.GetCurParserIndex() == 0)) {
    return CommandResult::failure_no_error;
  }
  const std::vector<tstring>& t = info.tokens;
  if (!NHelper::checkTokensAreNumbers(t, {1}) || t.size() < 3) return CommandResult::failure_invalid_tokens;
  const int32_t index = LeadingIntArg(t[1]);
  // The script is addressed by its place on the stack, 0 being the main script, unlike
  // Handle_jump, which goes by unique id.
  const std::shared_ptr<Parser> target = manager.GetParserAtIndex_Optional(index);
  if (!target) {
    LogOrConsole(kLogError, fmt::format(L"script with source idx: {} doesn't exist.", index));
    return CommandResult::failure_error_handled;
  }

  const tstring destination = StringArg(t[2]);
  if (destination.find(L".txt") != tstring::npos) {
    const tstring script_path = NHelper::GetFilepathFromValue(L"Scripts/", destination);
    if (script_path.empty()) return CommandResult::failure_error_handled;
    if (const std::optional<CommandResult> fetch = FetchScriptAhead(info, script_path)) return *fetch;
    ReleaseMemoryOnJump(*target, script_path);
    // The bookmark is taken only from a line of exactly four tokens, such as `srcScriptJump 0
    // town.txt gate`.
    const tstring bookmark = t.size() == 4 ? StringArg(t[3]) : tstring{};
    target->GoToScript(script_path, bookmark);
  } else {
    target->GotoBookmark(destination);
  }
  // The jump has reported its own failure; the parser reads on either way.
  target->setParserState(ParserState::PARSE_CONT);
  return CommandResult::success;
}

CommandResult Execute_script_fin(const ParseInfo&) {
  const std::shared_ptr<Parser> parser = CurParserShared();
  if (!parser) return CommandResult::failure_error_handled;
  if (!parser->IsMainParser()) {
    // A script above the main one is only marked as ended here; the handler does not pop it.
    parser->setParserState(ParserState::PARSE_SCRIPT_FIN);
    return CommandResult::success;
  }
  // The main script has nothing below it to return to, so in the player's run mode ending it is an
  // error.
  if (qor::CoreHelper::CoreVars().run_mode == NConstants::kPlayerRunMode) {
    LogOrConsole(kLogError, L"script_fin should not be used in script index 0.");
    return CommandResult::failure_error_handled;
  }
  // In the other run modes the main script stops as after a bare `wait`, and a continue can resume
  // it.
  if (IsGameplayMode()) parser->setParserState(ParserState::PARSE_FIN);
  return CommandResult::success;
}

CommandResult Execute_script_fin_return_to_main(const ParseInfo&) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (CParserMgr::Exists()) CParserMgr::GetInstance().FinishParsersAboveMain();
  if (qor::CoreHelper::SysVars_Exists()) {
    // Spaces are popped from the top only while they carry the flag, and the first one without it
    // ends the loop. From main, A (no flag), B and C (both flagged), main and A remain.
    // CutScreenSpacesToMain ignores the flag instead.
    qor::SysVars::ScreenSpaceStack& stack = qor::CoreHelper::SysVars().screenSpaceStack.getCurValToModify();
    while (stack.size() > 1 && stack.back().can_ignore_on_return_to_main) stack.pop_back();
  }
  return CommandResult::success;
}

CommandResult Execute_CheckParserIndex(const ParseInfo& info) {
  if (!IsGameplayMode()) return CommandResult::failure_play_mode_only;
  if (info.tokens.size() < 2 || !NHelper::checkStringsAreNumbers(std::vector<tstring>{info.tokens[1]})) {
    return CommandResult::failure_invalid_tokens;
  }
  const int32_t wanted = LeadingIntArg(info.tokens[1]);
  // Without a parser manager the index counts as -1, so a check for a real stack index fails
  // instead of passing by accident.
  const int32_t current = CParserMgr::Exists() ? CParserMgr::GetInstance().GetCurParserIndex() : -1;
  if (wanted == current) return CommandResult::success;
  LogOrConsole(kLogError,
               fmt::format(L"[Execute_CheckParserIndex] cur parser idx:{} (wanted idx:{})", current, wanted));
  return CommandResult::failure_error_handled;
}

CommandResult Execute_scriptReadType(const ParseInfo& info) {
  // The last token is read, so a line without an argument yields the command word itself, which
  // then fails the number test.
  const tstring& mode = info.tokens.back();
  if (!NHelper::checkStringIsNumber(mode)) return CommandResult::failure_invalid_tokens;
  const int32_t value = LeadingIntArg(mode);
  if (value != 0 && value != 1) return CommandResult::failure_invalid_tokens;
  const std::shared_ptr<Parser> parser = CurParserShared();
  if (!parser) return CommandResult::failure_error_handled;
  // 1 makes the running script a chained one, 0 an ordinary stacked one; it changes the current
  // parser, not scripts loaded later.
  parser->SetScriptType(value == 1 ? ScriptType::MAIN_STACK_CHAINED_SCRIPT : ScriptType::MAIN_STACK_SCRIPT);
  return CommandResult::success;
}

// ---- pausing and preventing scripts, macros ----

CommandResult Execute_pauseLowerScripts(const ParseInfo& info) {
  if (!NHelper::checkTokenIsBool(info.tokens[1])) return CommandResult::failure_invalid_tokens;
  const bool pause = NHelper::isTrueToken(info.tokens[1]);
  // An id of 0 or more means a pause is in force. A second one is refused because it would
  // overwrite the id of the script that asked first.
  if (pause && qor::ParserSysVars::GetPreventScriptsUnderUniqueId() >= 0) {
    LogOrConsole(kLogError, L"pauseLowerScripts currently active. cannot redo.");
    return CommandResult::failure_error_handled;
  }
  // Stores the calling script's unique id as the limit, or -1 to lift the pause. Lifting does not
  // check which script had set it.
  qor::ParserSysVars::SetPreventScriptsUnderUniqueId(pause ? info.source_parser_unique_id : -1);
  return CommandResult::success;
}

CommandResult Execute_scriptPrevent(const ParseInfo& info) {
  // The prefixes form a set, so preventing the same one twice still takes a single scriptAllow to
  // undo.
  qor::ParserSysVars::ScriptsToPreventLoadVar().getCurValToModify().insert(StringArg(info.tokens[1]));
  return CommandResult::success;
}

CommandResult Execute_scriptAllow(const ParseInfo& info) {
  const tstring prefix = StringArg(info.tokens[1]);
  // The prefix must be given exactly as it was prevented: after `scriptPrevent shop_`, allowing
  // `shop_a` fails and changes nothing.
  if (!qor::ParserSysVars::ScriptsToPreventLoad().contains(prefix)) {
    LogOrConsole(kLogError, fmt::format(L"prefix did not previously exist. '{}'", prefix));
    return CommandResult::failure_error_handled;
  }
  qor::ParserSysVars::ScriptsToPreventLoadVar().getCurValToModify().erase(prefix);
  return CommandResult::success;
}

CommandResult Execute_scriptAllowAll(const ParseInfo&) {
  // Clearing an empty set is not an error, unlike allowing a single prefix that was never
  // prevented.
  qor::ParserSysVars::ScriptsToPreventLoadVar().getCurValToModify().clear();
  return CommandResult::success;
}

CommandResult Execute_macro(const ParseInfo& info) {
  const tstring pattern = NHelper::RemoveQuotes(info.tokens[1]);
  const tstring replacement = NHelper::RemoveQuotes(info.tokens[2]);
  // Neither side may be empty, so a macro cannot be used to delete the text it matches.
  if (pattern.empty() || replacement.empty()) return CommandResult::failure_invalid_tokens;
  // The helper has logged a pattern that is not valid.
  if (!NHelper::RegexReplace_Optional(L"", pattern, replacement)) return CommandResult::failure_error_handled;
  // Line execution reads the game state's table while there is one.
  qor::LineTrackVar<qor::SysVars::MacroRes>& macros =
      qor::CoreHelper::SysVars_Exists() ? qor::CoreHelper::SysVars().macros : qor::ParserSysVars::Macros();
  // Defining the same pattern again replaces its earlier replacement instead of failing or adding
  // a second entry.
  macros.getCurValToModify().insert_or_assign(pattern, replacement);
  return CommandResult::success;
}

CommandResult Execute_commandMacro(const ParseInfo& info) {
  if (info.tokens.size() < 3) return CommandResult::failure_invalid_tokens;
  const tstring word = NHelper::RemoveQuotes(info.tokens[1]);
  const tstring result = NHelper::RemoveQuotes(info.tokens[2]);
  if (word.empty() || result.empty()) return CommandResult::failure_invalid_tokens;
  // These always live in the parser's own variables, whether or not a game state exists, and the
  // word is stored without the pattern test that Execute_macro makes.
  qor::ParserSysVars::CommandMacros().getCurValToModify().insert_or_assign(word, result);
  return CommandResult::success;
}

CommandResult Execute_macroApply(const ParseInfo& info) {
  if (!NHelper::checkTokensAreBool(info.tokens, {1})) return CommandResult::failure_invalid_tokens;
  const std::shared_ptr<Parser> parser = CurParserShared();
  if (!parser) return CommandResult::failure_error_handled;
  // The switch belongs to the current parser alone; other scripts on the stack keep their own
  // setting.
  parser->GetData().using_macros.PushNewVal(NHelper::isTrueToken(info.tokens[1]));
  return CommandResult::success;
}

// ---- Lua ----

CommandResult Execute_lua(const ParseInfo& info) {
  const tstring value = StringArg(info.tokens[1]);
  // The argument must end with ".lua" to be run as a file. The looser test of the script commands
  // would also match code that merely mentions such a name.
  if (value.ends_with(L".lua")) {
    LogOrConsole(kLogInfo, fmt::format(L"Execute_lua: {}", value));
    return RunLuaFile(value) ? CommandResult::success : CommandResult::failure_error_handled;
  }
  // Refused here because a text script's name would otherwise be handed to Lua as code.
  if (value.ends_with(L".txt")) return CommandResult::failure_invalid_tokens;

  // The code is the rest of the line from the first argument on; the search starts after the command word,
  // whose letters the code may share.
  const tstring& line = info.line;
  const size_t word_start = line.find(info.tokens[0]);
  const size_t word_end = word_start == tstring::npos ? 0 : word_start + info.tokens[0].size();
  // In `lua a = 1` a search from the start would find the "a" inside the command word and give "a
  // a = 1". Starting at word_end, 3, it finds index 4 and gives "a = 1".
  const size_t code_start = line.find(info.tokens[1], word_end);
  // Cutting the code out of the line keeps its spacing and quotes as written. Joining the tokens
  // is the fallback for when the first argument does not occur in the line in that form.
  const tstring code = code_start == tstring::npos ? NHelper::joinTokens(info.tokens, 1) : line.substr(code_start);
  LogOrConsole(kLogInfo, fmt::format(L"Execute_lua: {}", code));
  if (!qor::CExternScriptMgr::Exists()) {
    TECORE_REPORT_FAILED("qor::CExternScriptMgr::Exists()");
    return CommandResult::success;
  }
  qor::CExternScriptMgr::GetInstance().Load(code, tstring{});
  return CommandResult::success;
}

}  // namespace NCommands
