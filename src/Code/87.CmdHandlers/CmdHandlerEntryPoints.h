// CmdHandlerEntryPoints: the command handlers the floors below call from their sources, and the only handler header
// they include (the command table excepted, which registers every family). Each is defined with its family and
// declared here alone; the family headers include this one, so the table and the family's own sources see them.
#pragma once

#include <cstdint>
#include <memory>

#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"
#include "Common.h"

namespace qor {
class NShader;
enum class ScriptType : uint8_t;
}  // namespace qor

namespace NCommands {

// ---- scripts (CmdHandlerScript) ----
// Loads a script file into a new parser on top of the stack (at a bookmark, with arguments), links it to the
// parser that started it (except parallel scripts) and lets it read at once. Names containing ".lua" go to
// the Lua bridge. Line execution runs it for a `script` command inside a command chain.
CommandResult Handle_script(const ParseInfo& info, qor::ScriptType type);
// `script`; a dialog's button runs it for the script its choice names.
CommandResult Execute_script(const ParseInfo& info);

// ---- variables (CmdHandlerVar): the Lua bridge's variable setters ----
CommandResult Execute_var(const ParseInfo& info);
CommandResult Execute_datavar(const ParseInfo& info);
CommandResult Execute_globalvar(const ParseInfo& info);
// The SYSTEM variables into the settings file's GameSettings (play mode only); also run when the player closes.
CommandResult Execute_saveSystemVars(const ParseInfo& info);

// ---- window and switches (CmdHandlerSystem, CmdHandlerKeys) ----
// The start's `screen` with the saved mode ("1" when none is saved). A saved mode that is not known, or a saved size
// the host cannot show, gives way (with a warning) to a window of the game's own size. Run by CVNLayerMgr::Init.
CommandResult Execute_screenAtStart(const tstring& saved_mode);
// The slot load runs these two with the switches a save holds.
CommandResult Execute_allowRender(const ParseInfo& info);
CommandResult Execute_inputLock(const ParseInfo& info);

// ---- screen fades (CmdHandlerTween) ----
// A screen-wide wipe rebuilt from a save goes on as the frame's post shader, with the end its command gave it (a
// finished screenOut clears the scene). Used by the game-state load.
void ResumeScreenFade(const std::shared_ptr<qor::NShader>& fade);

// ---- voices (CmdHandlerMedia) ----
// The voice commands' shared body, in play mode only: a voice from "Voices/" replacing its namesake; "*" before
// the file stops every other voice, and any voice ends a backlog replay. With `add_to_backlog` the file goes to
// the backlog's next line and is remembered for voiceReplay. The backlog's voice buttons replay through it.
CommandResult Handle_voice(const ParseInfo& info, bool add_to_backlog);

}  // namespace NCommands
