// The player's quick-save and quick-load keys.
#include "QuickSaveKeys.h"

#include <string>
#include <utility>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "87.CmdHandlers/CmdHandlerSystem.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace CoreApp {
namespace {

void RunCommand(CommandResult (*handler)(const ParseInfo&), std::vector<tstring> tokens) {
  ParseInfo info;
  info.tokens = std::move(tokens);
  handler(info);
}

void QuickSave() {
  RunCommand(&NCommands::Execute_quickSave,
             {L"", std::to_wstring(kQuickSaveScreenshotWidth), std::to_wstring(kQuickSaveScreenshotHeight)});
}

// The load at once (the key's work already runs with the frame's immediate queue), so that what follows it can be seen.
// The load itself shows the loaded game, unless the game registered a "load" event to do so.
void QuickLoad() {
  qor::CGameStateMgr& game_state = qor::CGameStateMgr::GetInstance();
  qor::EngineState& state = qor::CoreHelper::CoreVars().engineState;
  if (state != qor::EngineState::normal || !game_state.SaveSlotExists(0)) return;
  state = qor::EngineState::loading;
  game_state.LoadSlotDocument(qor::CGameStateMgr::SlotStem(0));
}

}  // namespace

void QueueQuickSaveKey(SDL_Keycode key) {
  if (!qor::CoreMgr::Exists() || (key != kQuickSaveKey && key != kQuickLoadKey)) return;
  qor::EventFunction work;
  work.type = qor::kEventKeyTrigger;
  work.name = key == kQuickSaveKey ? L"vn_quick_save_key" : L"vn_quick_load_key";
  work.function = [key] {
    if (!qor::LineTrackHelper::IsGameplayMode() || !qor::CGameStateMgr::Exists()) return;
    if (key == kQuickSaveKey) {
      QuickSave();
    } else {
      QuickLoad();
    }
  };
  qor::CoreMgr::GetInstance().PushEventFunction_Immediate(std::move(work));
}

}  // namespace CoreApp
