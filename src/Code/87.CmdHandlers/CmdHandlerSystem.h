// CmdHandlerSystem: the commands that steer the engine and the program around the game (window mode and size,
// opening addresses and files, ending the game, the editor's breakpoint, the voice play type, the global
// information file), save slots and screenshots, the switches and filters kept in the system variables, and script
// events. Registered by the command table (CommandTable.inc); what the floors below call of them is declared in
// CmdHandlerEntryPoints.h.
#pragma once

#include "87.CmdHandlers/CmdHandlerEntryPoints.h"
#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"

namespace NCommands {

// ---- window and program ----
// "screen mode [width height]": writes the mode and size into the settings and sizes the window (player only).
// An unknown mode, or a size larger than the host can show, is refused with one line and nothing is kept.
CommandResult Execute_screen(const ParseInfo& info);
// Execute_screenAtStart: CmdHandlerEntryPoints.h.
// An http(s) address, or a file of the game's data folder, handed to the desktop's opener.
CommandResult Execute_open(const ParseInfo& info);
// In the player the engine closes at the next tick and the main script reads no further.
CommandResult Execute_endGame(const ParseInfo& info);
// Pauses the engine in the editor's play mode.
CommandResult Execute_breakpoint(const ParseInfo& info);
CommandResult Execute_voicePlayType(const ParseInfo& info);
// Removes the global variables file.
CommandResult Execute_deleteglobalinfo(const ParseInfo& info);
CommandResult Execute_waitSaveDataFetch(const ParseInfo& info);

// ---- save slots and screenshots ----
// "save slot width height": the running game into slot N with a width x height screenshot.
CommandResult Execute_save(const ParseInfo& info);
// "quickSave width height": as save into slot 0.
CommandResult Execute_quickSave(const ParseInfo& info);
// Removes both files of slot N.
CommandResult Execute_savedelete(const ParseInfo& info);
// Loads slot N when both its files exist; the load runs with the frame's queued work.
CommandResult Execute_load(const ParseInfo& info);
CommandResult Execute_quickLoad(const ParseInfo& info);
// Name patterns of the objects left out of saves, and out of save screenshots.
CommandResult Execute_noSaveRange(const ParseInfo& info);
CommandResult Execute_noSaveSSRange(const ParseInfo& info);
// 0: a saved text box text has its line feeds as blanks; otherwise it is kept as it is.
CommandResult Execute_saveTextMethod(const ParseInfo& info);
// The last drawn frame as "Screenshots/ss<local time>.png".
CommandResult Execute_screenshot(const ParseInfo& info);

// "preLoad /path [forever]": loads a sound, font or image into its pool ahead of use.
CommandResult Execute_preLoad(const ParseInfo& info);

// "mouseCursor image|none": the game's own pointer image, or the system pointer again.
CommandResult Execute_mouseCursor(const ParseInfo& info);

// ---- system objects: timers and state loops ----
// "timer name duration [repeat] command-line": a new timer replaces its namesake.
CommandResult Execute_timer(const ParseInfo& info);
// "stateLoop parent file bookmark-prefix state": the loop object "<parent>_loop" as the parent's child.
CommandResult Execute_stateLoop(const ParseInfo& info);
// "state parent state": the parent's first state loop changes state.
CommandResult Execute_state(const ParseInfo& info);

// ---- switches and filters (system variables at the current line) ----
// Execute_allowRender: CmdHandlerEntryPoints.h.
CommandResult Execute_errorOnNoCommandMatch(const ParseInfo& info);
CommandResult Execute_objectDepthTest(const ParseInfo& info);
CommandResult Execute_objectSortByCameraZ(const ParseInfo& info);
CommandResult Execute_clearRGB(const ParseInfo& info);
CommandResult Execute_windowClearRGB(const ParseInfo& info);
CommandResult Execute_renderFilterObj(const ParseInfo& info);
CommandResult Execute_collisionFilterObj(const ParseInfo& info);
CommandResult Execute_touchFilterRange(const ParseInfo& info);

// ---- script events ----
// "event name position command-line": position "after" registers type 1, anything else type 0.
CommandResult Execute_event(const ParseInfo& info);

}  // namespace NCommands
