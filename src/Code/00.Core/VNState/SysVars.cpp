// SysVars' per-frame synchronisation: back to the current script line, screen-space bindings pruned to the
// screen spaces still on the stack, and three members republished as system variables. Run by VNState::Update.
#include "00.Core/VNState/SysVars.h"

#include <algorithm>

#include "00.Core/CoreHelper.h"
#include "88.Managers/VarParserMgr/EngineVars.h"

namespace qor {

namespace {

// In gameplay mode no variable drops anything: asked once, not once per variable.
template <class... Vars>
void DiscardFutureEntries(Vars&... vars) {
  if (LineTrackHelper::IsGameplayMode()) return;
  (vars.DiscardFutureEntries(), ...);
}

const tstring kTextSkipMethodVar = EngineVar::kTextSkipMethod;
const tstring kTextReadMethodVar = EngineVar::kTextReadMethod;
const tstring kVoicePlayTypeVar = EngineVar::kVoicePlayType;

// The stack holds a handful of entries: these run every frame without building a set.
bool IsOnStack(const SysVars::ScreenSpaceStack& stack, const tstring& name) {
  return std::any_of(stack.begin(), stack.end(),
                     [&name](const SysVars::ScreenSpaceInfo& info) { return info.name == name; });
}

size_t DistinctNames(const SysVars::ScreenSpaceStack& stack) {
  size_t count = 0;
  for (auto it = stack.begin(); it != stack.end(); ++it) {
    const auto same = [&it](const SysVars::ScreenSpaceInfo& info) { return info.name == it->name; };
    if (std::none_of(stack.begin(), it, same)) ++count;
  }
  return count;
}

void PruneKeyTriggers(LineTrackVar<SysVars::KeyTriggerMap>& keyTriggers, const SysVars::ScreenSpaceStack& stack) {
  keyTriggers.DiscardFutureEntries();
  std::erase_if(keyTriggers.ChangeNewestInPlace(),
                [&stack](const auto& entry) { return !IsOnStack(stack, entry.first); });
}

void PruneInputLocks(LineTrackVar<std::unordered_set<tstring>>& locks, const SysVars::ScreenSpaceStack& stack) {
  std::erase_if(locks.ChangeNewestInPlace(), [&stack](const tstring& name) { return !IsOnStack(stack, name); });
}

// Only when the number of ranges differs from the number of screen spaces, and then at the current line.
void PruneTouchFilterRanges(LineTrackVar<SysVars::TouchFilterRangeStates>& ranges,
                            const SysVars::ScreenSpaceStack& stack) {
  const SysVars::TouchFilterRangeStates& current = ranges.getCurVal(true);
  if (current.size() == DistinctNames(stack)) return;
  SysVars::TouchFilterRangeStates kept;
  for (const auto& [screenspace, range] : current)
    if (IsOnStack(stack, screenspace)) kept.emplace(screenspace, range);
  ranges.getCurValToModify() = std::move(kept);
}

void DropEmptyButtonGroups(LineTrackVar<SysVars::ButtonWaitGroupStates>& groups) {
  groups.DiscardFutureEntries();
  const auto is_empty = [](const auto& entry) { return entry.second.names.empty(); };
  const SysVars::ButtonWaitGroupStates& current = groups.getCurVal(true);
  if (std::none_of(current.begin(), current.end(), is_empty)) return;
  std::erase_if(groups.getCurValToModify(), is_empty);
}

// Overwrites the variable unless it already holds that number with its fixed range (every frame).
void Publish(VNVarTable& vars, const tstring& name, float number) {
  const auto it = vars.find(name);
  if (it != vars.end() && it->second.range == VNVarRange::SYSTEM_NON_MODIFABLE && it->second.value &&
      it->second.value->IsNumber() && it->second.GetNumber() == static_cast<double>(number))
    return;
  vars[name] = VNVar(number, VNVarRange::SYSTEM_NON_MODIFABLE);
}

}  // namespace

const tstring& SysVars::GetCurUseTextareaName() {
  curUseTextboxName.DiscardFutureEntries();
  return curUseTextboxName.getCurVal(false);
}

tstring SysVars::GetCurBacklogUseTextboxName() {
  curBacklogUseTextboxName.DiscardFutureEntries();
  return curBacklogUseTextboxName.getCurVal(false);
}

void SysVars::SyncSystemVars() {
  DiscardFutureEntries(sysVoicePlayType, title_suffix, sysMsgboxScript, errorOnNoCommandMatch, allow_render,
                       use_depth_test, object_sort_by_camera_z, light_mode, render_filter_from_obj,
                       collision_filter_from_obj, screenSpaceStack, run_physics, physics_intersect_allowance,
                       save_text_method, scripts_to_prevent_load, input_locked_screenspaces, keyTriggers);

  const ScreenSpaceStack& stack = screenSpaceStack.getCurVal(false);
  PruneKeyTriggers(keyTriggers, stack);
  PruneInputLocks(input_locked_screenspaces, stack);

  DiscardFutureEntries(btnsActiveStack, customTextures, animationRes, macros, commandMacros, stringMacros, voiceAutoRes,
                       resources, shader_auto_applied);
  DiscardFutureEntries(backlogShowing, backlog_current_speaker, backlog_new_page_prefix, backlog_voice_button_offset,
                       backlog_overwrite_playing_voices, windowClearColour, clear, curBacklogUseTextboxName,
                       curUseTextboxName, textAutoWait, textAutoNewline, restoreReadOnContinue, autoApplyMask,
                       imageDefaultQuality, bgmAutoContinue, logAmplitude, default_walk_speed_ms_per_unit,
                       keyTriggersActive, events, noSaveRange, noSaveScreenshotRange, touchFilterRange);

  PruneTouchFilterRanges(touchFilterRange, stack);
  DropEmptyButtonGroups(btn_wait_group_prefixes);

  // The three are read by scripts and can only be changed through their commands.
  user_vars.DiscardFutureEntries();
  VNVarTable& vars = user_vars.ChangeNewestInPlace().el;
  Publish(vars, kTextSkipMethodVar, static_cast<float>(sysTextSkipMethod));
  Publish(vars, kTextReadMethodVar, static_cast<float>(static_cast<uint8_t>(sysTextReadMethod)));
  Publish(vars, kVoicePlayTypeVar, static_cast<float>(sysVoicePlayType.getCurVal(false)));

  releaseUnusedMemoryAutoBound.DiscardFutureEntries();
}

}  // namespace qor
