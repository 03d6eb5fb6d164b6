// CInputMgr's key triggers: script lines bound to an engine key and state in a screen space, scanned once per
// tick and run at the end of it; also the end-of-update handling of the mouse (consumed click, movie skip).
#include <fmt/format.h>
#include <fmt/xchar.h>

#include "00.Core/CoreHelper.h"
#include "00.Core/FrameLoop.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace {

const tstring kMainScreenSpace = L"vn_screen_space_main";

// The screen space on top of the stack (the main one should a restored stack be empty).
const tstring& CurrentScreenSpace(SysVars& sys_vars) {
  const SysVars::ScreenSpaceStack& stack = sys_vars.screenSpaceStack.getCurVal();
  return stack.empty() ? kMainScreenSpace : stack.back().name;
}

// The trigger bound to the key and state in the current screen space; null when there is none.
const SysVars::KeyTrigger* FindKeyTrigger(SysVars& sys_vars, const tstring& name, KeyState state) {
  const tstring& screen_space = CurrentScreenSpace(sys_vars);
  const SysVars::KeyTriggerMap& map = sys_vars.keyTriggers.getCurVal();
  const auto space = map.find(screen_space);
  if (space == map.end()) return nullptr;
  const auto key = space->second.find(name);
  if (key == space->second.end()) return nullptr;
  const auto trigger = key->second.find(static_cast<uint8_t>(state));
  return trigger == key->second.end() ? nullptr : &trigger->second;
}

// The parser nearest the top of the stack that waits in the state (a side script may be current while the story
// waits); none without one.
Parser* ParserWaitingIn(ParserState state) {
  return CParserMgr::Exists() ? CParserMgr::GetInstance().FindWaitingParser(state) : nullptr;
}

}  // namespace

bool CInputMgr::AddKeyTrigger(const tstring& name, KeyState state, const SysVars::KeyTrigger& trigger) {
  if (!_qorkey_to_implkeys.contains(name) && !_mouse_qorkeys.contains(name)) {
    LogOrConsole(kLogError, fmt::format(L"invalid qorkey: '{}'", name));
    return false;
  }
  TECORE_CHECK(CoreHelper::SysVars_Exists());
  if (!CoreHelper::SysVars_Exists()) return false;
  SysVars& sys_vars = CoreHelper::SysVars();
  const tstring screen_space = CurrentScreenSpace(sys_vars);
  sys_vars.keyTriggers.getCurValToModify()[screen_space][name][static_cast<uint8_t>(state)] = trigger;
  return true;
}

void CInputMgr::ResetKeyTriggers() {
  TECORE_CHECK(CoreHelper::SysVars_Exists());
  if (!CoreHelper::SysVars_Exists()) return;
  SysVars& sys_vars = CoreHelper::SysVars();
  const tstring screen_space = CurrentScreenSpace(sys_vars);
  sys_vars.keyTriggers.getCurValToModify()[screen_space].clear();
}

// The free editor camera takes the keys: no trigger answers while it is on.
bool CInputMgr::HasKeyTrigger(const tstring& name, KeyState state) {
  if (!CoreHelper::SysVars_Exists() || CCameraMgr::IsFreeCameraMode()) return false;
  const SysVars::KeyTrigger* trigger = FindKeyTrigger(CoreHelper::SysVars(), name, state);
  return trigger && !trigger->trigger_function.empty();
}

bool CInputMgr::KeyTriggersLive() {
  return qor::LineTrackHelper::IsGameplayMode() && CoreHelper::SysVars_Exists() &&
         CoreHelper::SysVars().keyTriggersActive.getCurVal();
}

void CInputMgr::QueueKeyTrigger(const tstring& name, KeyStateInfo& record) {
  if (CoreHelper::CoreExists()) {
    const KeyState state = record.state;
    CoreHelper::GetFrameLoop().PushEventFunction_Immediate({kEventKeyTrigger, L"key:" + name, [name, state] {
                                                              if (CInputMgr::Exists())
                                                                CInputMgr::GetInstance().ExecuteKeyTrigger(name, state);
                                                            }});
  }
  record.handled_this_frame = true;
}

void CInputMgr::ExecuteKeyTriggers() {
  if (!KeyTriggersLive()) return;
  for (auto& [name, record] : _frame_data.qorkey_states) {
    if (record.handled_this_frame || record.state != KeyState::pressed) continue;
    if (HasKeyTrigger(name, KeyState::pressed)) QueueKeyTrigger(name, record);
  }
  _keyriggers_triggered_this_frame = true;
}

void CInputMgr::UpdateMouse() {
  if (!KeyTriggersLive()) return;
  if (_frame_data.click_consumed_this_frame) _l_click->handled_this_frame = true;
  if (_r_click->state == KeyState::down) {
    if (Parser* watching = ParserWaitingIn(ParserState::WAIT_MOVIEFIN_FREE)) {
      LogOrConsole(kLogInfo, "UpdateMouse::END MOVIE");
      watching->setParserState(ParserState::PARSE_CONT);
      _r_click->handled_this_frame = true;
    }
  }
  if (ParserWaitingIn(ParserState::WAIT_TEXTINPUT)) return;

  for (auto& [name, record] : _frame_data.qorkey_states) {
    if (record.handled_this_frame || record.state == KeyState::pressed || record.state == KeyState::none) continue;
    if (HasKeyTrigger(name, record.state)) QueueKeyTrigger(name, record);
  }
  _keyriggers_triggered_this_frame = true;
}

void CInputMgr::ExecuteKeyTrigger(const tstring& name, KeyState state) {
  if (!qor::LineTrackHelper::IsGameplayMode() || !HasKeyTrigger(name, state)) return;
  SysVars& sys_vars = CoreHelper::SysVars();
  if (sys_vars.input_locked_screenspaces.getCurVal().contains(CurrentScreenSpace(sys_vars))) return;

  // Copied: the line may change the triggers it came from.
  const SysVars::KeyTrigger& trigger = *FindKeyTrigger(sys_vars, name, state);
  const tstring line = NHelper::RemoveQuotes(trigger.trigger_function);
  const int32_t parser_id = CParserMgr::Exists() ? CParserMgr::GetInstance().BoundParserId(trigger.bound_parser) : -1;
  ParseHandler::ParseCmdLineForParser(parser_id,
                                      {fmt::format(L"key: '{}' state: '{}'", name, KeyStateToString(state)), line});
}

}  // namespace qor
