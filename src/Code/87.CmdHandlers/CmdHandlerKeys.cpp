// CmdHandlerKeys: the screen-space commands (screenSpaceStart, screenSpaceOverwrite, screenSpaceFin), the key
// triggers (keyDown, keyUp, keyPress, keyTriggerReset, keyTriggersActive) and inputLock. Registered by the command
// table (CommandTable.inc); inputLock is also run by the slot load.
#include "87.CmdHandlers/CmdHandlerKeys.h"

#include <fmt/xchar.h>

#include <unordered_set>

#include "00.Core/CoreHelper.h"
#include "00.Core/FrameLoop.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "89.Misc/Helper.h"

using qor::CParserMgr;

namespace NCommands {

namespace {

// The current game state's system variables; a failed check when there is none.
qor::SysVars* CurSysVars() {
  if (qor::CoreHelper::SysVars_Exists()) return &qor::CoreHelper::SysVars();
  TECORE_REPORT_FAILED("qor::CoreHelper::SysVars_Exists()");
  return nullptr;
}

// The current screen space: the top of the stack (the main one should a restored stack be empty).
tstring CurrentScreenSpaceName(const qor::SysVars::ScreenSpaceStack& stack) {
  return stack.empty() ? tstring(L"vn_screen_space_main") : stack.back().name;
}

bool HasScreenSpace(const qor::SysVars::ScreenSpaceStack& stack, const tstring& name) {
  for (const qor::SysVars::ScreenSpaceInfo& info : stack)
    if (info.name == name) return true;
  return false;
}

// Binds the command line to the key in the current screen space; false when the key is unknown.
bool BindKeyTrigger(const tstring& key, qor::KeyState state, const tstring& command_line) {
  if (!qor::CInputMgr::Exists()) {
    TECORE_REPORT_FAILED("qor::CInputMgr::Exists()");
    return false;
  }
  const int32_t line = CParserMgr::Exists() ? CParserMgr::GetInstance().GetMainParserLine() : 0;
  const qor::ParserBinding binding =
      CParserMgr::Exists() ? CParserMgr::GetInstance().CurrentBinding() : qor::ParserBinding{};
  return qor::CInputMgr::GetInstance().AddKeyTrigger(key, state, qor::SysVars::KeyTrigger{line, command_line, binding});
}

CommandResult SetBoolFromToken(const ParseInfo& info, qor::LineTrackVar<bool> qor::SysVars::*member) {
  if (!NHelper::checkTokensAreBool(info.tokens, {1})) return CommandResult::failure_invalid_tokens;
  qor::SysVars* sys_vars = CurSysVars();
  if (!sys_vars) return CommandResult::failure_error_handled;
  (sys_vars->*member).PushNewVal(NHelper::isTrueToken(info.tokens[1]));
  return CommandResult::success;
}

}  // namespace

// ---- screen spaces, key triggers, input lock ----

void OnScreenSpaceChange() {
  if (qor::CInputMgr::Exists()) qor::CInputMgr::GetInstance().ReleaseAllKeys();
  // The start of a loop's passes is work a script waits for, not a stale callback: it keeps its place.
  if (qor::CoreHelper::CoreExists()) qor::CoreHelper::GetFrameLoop().KeepEventFunctionsOfTypes({qor::kEventWaitedFor});
}

CommandResult Execute_screenSpaceStart(const ParseInfo& info) {
  qor::SysVars* sys_vars = CurSysVars();
  if (!sys_vars) return CommandResult::failure_error_handled;
  const tstring& name = info.tokens[1];
  if (HasScreenSpace(sys_vars->screenSpaceStack.getCurVal(), name)) {
    LogOrConsole(kLogError, fmt::format(L"screenspace: {} already exists", name));
    return CommandResult::failure_error_handled;
  }
  const bool freeable = CommandHelper::IsCmdOption(info.tokens.back(), L"freeOnReturnToMain");
  sys_vars->screenSpaceStack.getCurValToModify().push_back({name, freeable});
  OnScreenSpaceChange();
  return CommandResult::success;
}

CommandResult Execute_screenSpaceOverwrite(const ParseInfo& info) {
  qor::SysVars* sys_vars = CurSysVars();
  if (!sys_vars) return CommandResult::failure_error_handled;
  const tstring& name = info.tokens[1];
  const qor::SysVars::ScreenSpaceStack& stack = sys_vars->screenSpaceStack.getCurVal();
  if (stack.size() <= 1) {
    LogOrConsole(kLogError, L"cannot overwrite vn_screen_space_main");
    return CommandResult::failure_error_handled;
  }
  if (HasScreenSpace(stack, name)) {
    LogOrConsole(kLogError, fmt::format(L"screenspace: {} already exists", name));
    return CommandResult::failure_error_handled;
  }
  sys_vars->screenSpaceStack.getCurValToModify().back().name = name;
  OnScreenSpaceChange();
  return CommandResult::success;
}

CommandResult Execute_screenSpaceFin(const ParseInfo& info) {
  qor::SysVars* sys_vars = CurSysVars();
  if (!sys_vars) return CommandResult::failure_error_handled;
  qor::SysVars::ScreenSpaceStack& stack = sys_vars->screenSpaceStack.getCurValToModify();
  const tstring current = CurrentScreenSpaceName(stack);
  if (current != info.tokens[1]) {
    LogOrConsole(kLogError, fmt::format(L"screenspace: {} does not match: {}", current, info.tokens[1]));
    return CommandResult::failure_error_handled;
  }
  if (stack.size() <= 1) {
    LogOrConsole(kLogError, L"cannot pop vn_screen_space_main");
    return CommandResult::failure_error_handled;
  }
  stack.pop_back();
  // What a closing screen space keeps of the queued work is what every change keeps: nothing queues work of its
  // own kind.
  OnScreenSpaceChange();
  return CommandResult::success;
}

CommandResult Execute_keyDown(const ParseInfo& info) {
  const bool bound = BindKeyTrigger(info.tokens[1], qor::KeyState::down, NHelper::joinTokens(info.tokens, 2));
  return bound ? CommandResult::success : CommandResult::failure_error_handled;
}

CommandResult Execute_keyUp(const ParseInfo& info) {
  const tstring command_line = NHelper::RemoveQuotes(NHelper::joinTokens(info.tokens, 2));
  return BindKeyTrigger(info.tokens[1], qor::KeyState::up, command_line) ? CommandResult::success
                                                                         : CommandResult::failure_error_handled;
}

CommandResult Execute_keyPress(const ParseInfo& info) {
  const tstring command_line = NHelper::RemoveQuotes(NHelper::joinTokens(info.tokens, 2));
  return BindKeyTrigger(info.tokens[1], qor::KeyState::pressed, command_line) ? CommandResult::success
                                                                              : CommandResult::failure_error_handled;
}

CommandResult Execute_keyTriggerReset(const ParseInfo&) {
  if (qor::CInputMgr::Exists()) qor::CInputMgr::GetInstance().ResetKeyTriggers();
  return CommandResult::success;
}

CommandResult Execute_keyTriggersActive(const ParseInfo& info) {
  return SetBoolFromToken(info, &qor::SysVars::keyTriggersActive);
}

CommandResult Execute_inputLock(const ParseInfo& info) {
  if (!NHelper::checkTokensAreBool(info.tokens, {1})) return CommandResult::failure_invalid_tokens;
  qor::SysVars* sys_vars = CurSysVars();
  if (!sys_vars) return CommandResult::failure_error_handled;
  const tstring current = CurrentScreenSpaceName(sys_vars->screenSpaceStack.getCurVal());
  std::unordered_set<tstring>& locked = sys_vars->input_locked_screenspaces.getCurValToModify();
  if (NHelper::isTrueToken(info.tokens[1])) {
    locked.insert(current);
  } else {
    locked.erase(current);
  }
  return CommandResult::success;
}

}  // namespace NCommands
