// CoreHelper: how every part of the engine reaches the core's state (the host, the run variables
// CoreVars, the game-state stack with its current SysVars and Entities) and LineTrackHelper, which tells
// every per-line value at which script line it records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "90.Utility/LineTrackVar/LineTrackHelper.h"
#include "90.Utility/Math/Vector.h"
#include "Common.h"

namespace CoreApp {
class MyAppAbstract;
}

namespace qor {

class VNState;
class SysVars;
struct Entities;

// What the engine is doing besides running the game; saves and loads wait for `normal`.
enum class EngineState : uint8_t {
  normal = 0,
  paused = 1,      // the editor has paused the game
  screenshot = 2,  // a save's screenshot is being drawn
  loading = 3,     // a saved game is being loaded
};

// How the main script advances past text.
enum class TextReadMethod : uint8_t {
  normal = 0,         // a wait holds the parser until a click
  read_continue = 1,  // auto reading
  read_skip = 2,      // skipping
};

// The process-wide run variables, one record for the whole process.
struct CoreVariables {
  tstring NovelTitle;
  // The window mode last chosen by the `screen` command.
  uint8_t window_mode = 1;
  EngineState engineState = EngineState::normal;
  // The thread that ran CoreMgr::Init.
  uint32_t main_thread_id = 0;
  // The window's drawing size, kept by the camera manager.
  CoreMath::Vector2<int> viewport_size;
  // The windowed size given with the last `screen` command.
  CoreMath::Vector2<int> window_size;
  // A NConstants::RunMode: none until set, then the player, the editor host or the check program.
  int32_t run_mode = NConstants::kNoRunMode;
  // The way the player gives input: 0 pointer and keyboard (nothing chooses another yet).
  int8_t input_type = 0;
  bool window_resizable = false;
  // The engine closes at the next tick.
  bool close_requested = false;
  bool displayFPS = false;
  bool copy_dialogue_to_clipboard = false;
  bool cap_update_dt_to_fixed_update_dt = false;
  // On: per-line values record at one fixed line and never drop their later entries.
  bool gameplaymode = true;
  // The main parser's line at which the current play began.
  int32_t gamemode_triggerline = 0;
  uint8_t sysMemoryManagementType = 0;
  tstring sysProjectFolder;
  // 0: fixed steps catch up at a fixed step size; otherwise one step per fixed frame with the measured delta.
  uint8_t FixedUpdateMethod = 0;
};

namespace CoreHelper {
// CoreMgr exists: the host, the game-state stack and the frame loop can be reached. From any thread.
bool CoreExists();
// The host the engine runs in. Requires CoreMgr.
CoreApp::MyAppAbstract& App();
// The run variables, built with their defaults on first use (from any thread).
CoreVariables& CoreVars();

// The game-state stack: its size, the current (top) state and that state's parts. A missing CoreMgr or an
// empty stack is a failed check; callers that can meet one test CoreMgr::Exists or SysVars_Exists first.
size_t VNStateCount();
VNState& CurVNState();
qor::Entities& Entities();
qor::SysVars& SysVars();
// CoreMgr exists, the stack is not empty and the current state holds system variables. Never reports.
bool SysVars_Exists();
// The current state's system variables, null where SysVars_Exists is false: one look for callers that would ask
// both.
qor::SysVars* SysVarsIfAny();
// Plays on a copy of the current state (the editor's play mode).
void PushVNStateCopy();
// Drops every state above the bottom one, which is current again.
void RevertVNState();

// The text read method: the current game state's `sysTextReadMethod`, its one owner. Parsers that run
// without a game state (the editor's tools, the checks) keep one of their own meanwhile.
TextReadMethod GetTextReadMethod();
void SetTextReadMethod(TextReadMethod method);
// Tweens complete at once: the engine is not in gameplay mode, or text is being skipped.
bool IsInstantTweenMode();
}  // namespace CoreHelper

}  // namespace qor
