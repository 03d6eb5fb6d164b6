// SysVars' per-frame synchronisation: back to the current script line, screen-space bindings pruned to the
// screen spaces still on the stack, and three members republished as system variables. Run by VNState::Update.
#include "00.Core/VNState/SysVars.h"

#include <algorithm>

namespace qor {

namespace {

// The newest recorded value (the default when none is recorded), changed where it is kept: these steps
// must not record a line of their own.
template <class T>
T& NewestInPlace(LineTrackVar<T>& var) {
  return const_cast<T&>(var.getCurVal(false));
}

template <class... Vars>
void DiscardFutureEntries(Vars&... vars) {
  (vars.DiscardFutureEntries(), ...);
}

std::unordered_set<tstring> ScreenSpaceNames(const SysVars::ScreenSpaceStack& stack) {
  std::unordered_set<tstring> names;
  for (const SysVars::ScreenSpaceInfo& info : stack) names.insert(info.name);
  return names;
}

void PruneKeyTriggers(LineTrackVar<SysVars::KeyTriggerMap>& keyTriggers, const std::unordered_set<tstring>& names) {
  keyTriggers.DiscardFutureEntries();
  std::erase_if(NewestInPlace(keyTriggers), [&names](const auto& entry) { return !names.contains(entry.first); });
}

void PruneInputLocks(LineTrackVar<std::unordered_set<tstring>>& locks, const std::unordered_set<tstring>& names) {
  std::unordered_set<tstring>& newest = NewestInPlace(locks);
  std::unordered_set<tstring> kept;
  for (const tstring& name : newest)
    if (names.contains(name)) kept.insert(name);
  newest = std::move(kept);
}

// Only when the number of ranges differs from the number of screen spaces, and then at the current line.
void PruneTouchFilterRanges(LineTrackVar<SysVars::TouchFilterRangeStates>& ranges,
                            const std::unordered_set<tstring>& names) {
  const SysVars::TouchFilterRangeStates& current = ranges.getCurVal(true);
  if (current.size() == names.size()) return;
  SysVars::TouchFilterRangeStates kept;
  for (const auto& [screenspace, range] : current)
    if (names.contains(screenspace)) kept.emplace(screenspace, range);
  ranges.getCurValToModify() = std::move(kept);
}

void DropEmptyButtonGroups(LineTrackVar<SysVars::ButtonWaitGroupStates>& groups) {
  groups.DiscardFutureEntries();
  const auto is_empty = [](const auto& entry) { return entry.second.names.empty(); };
  const SysVars::ButtonWaitGroupStates& current = groups.getCurVal(true);
  if (std::none_of(current.begin(), current.end(), is_empty)) return;
  std::erase_if(groups.getCurValToModify(), is_empty);
}

}  // namespace

void SysVars::SyncSystemVars() {
  DiscardFutureEntries(sysVoicePlayType, title_suffix, sysMsgboxScript, errorOnNoCommandMatch, allow_render,
                       use_depth_test, object_sort_by_camera_z, light_mode, render_filter_from_obj,
                       collision_filter_from_obj, screenSpaceStack, run_physics, physics_intersect_allowance,
                       save_text_method, scripts_to_prevent_load, input_locked_screenspaces, keyTriggers);

  const std::unordered_set<tstring> names = ScreenSpaceNames(screenSpaceStack.getCurVal(false));
  PruneKeyTriggers(keyTriggers, names);
  PruneInputLocks(input_locked_screenspaces, names);

  DiscardFutureEntries(btnsActiveStack, customTextures, animationRes, macros, commandMacros, stringMacros, voiceAutoRes,
                       resources, shader_auto_applied);
  DiscardFutureEntries(backlogShowing, backlog_current_speaker, backlog_new_page_prefix, backlog_voice_button_offset,
                       backlog_overwrite_playing_voices, windowClearColour, clear, curBacklogUseTextboxName,
                       curUseTextboxName, textAutoWait, textAutoNewline, restoreReadOnContinue, autoApplyMask,
                       imageDefaultQuality, bgmAutoContinue, logAmplitude, default_walk_speed_ms_per_unit,
                       keyTriggersActive, events, noSaveRange, noSaveScreenshotRange, touchFilterRange);

  PruneTouchFilterRanges(touchFilterRange, names);
  DropEmptyButtonGroups(btn_wait_group_prefixes);

  // The three are read by scripts and can only be changed through their commands.
  user_vars.DiscardFutureEntries();
  VNVarTable& vars = NewestInPlace(user_vars).el;
  vars[L"vn_sysTextSkipMethod"] = VNVar(static_cast<float>(sysTextSkipMethod), VNVarRange::SYSTEM_NON_MODIFABLE);
  vars[L"vn_sysTextReadMethod"] =
      VNVar(static_cast<float>(static_cast<uint8_t>(sysTextReadMethod)), VNVarRange::SYSTEM_NON_MODIFABLE);
  vars[L"vn_sysVoicePlayType"] =
      VNVar(static_cast<float>(sysVoicePlayType.getCurVal(false)), VNVarRange::SYSTEM_NON_MODIFABLE);

  releaseUnusedMemoryAutoBound.DiscardFutureEntries();
}

}  // namespace qor
