// CmdHandlerUI: the interface commands that make buttons and track bars, caption buttons, set the default button
// images and sounds, and tune how interface objects react to the pointer (touch areas, least alpha, touch
// commands, highlight, groups, touch modes, forced states). Registered by the command table (CommandTable.inc).
#pragma once

#include <vector>

#include "00.Core/VNState/SysVars.h"
#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"
#include "Common.h"

namespace CmdHandlers {
// A copy whose empty images are taken from the ones before them, when the untouched image is set: touched from
// untouched, clicked from touched, highlighted from clicked, disabled from untouched. Sounds stay as given.
qor::UIBasicRes FillUIBasicResDefaults(const qor::UIBasicRes& res);
}  // namespace CmdHandlers

namespace NCommands {

// The body of button and button0: name [up to three images] x y layer ["ignoreTrans"] [camera] [trigger].
CommandResult ExecuteButton(const std::vector<tstring>& tokens);
CommandResult Execute_button(const ParseInfo& info);
// btnText button font size [x offset [y offset]] "text"
CommandResult Execute_btnText(const ParseInfo& info);
// touchableRes untouched touched clicked [touched sound [clicked sound [highlighted [disabled]]]]
CommandResult Execute_touchableRes(const ParseInfo& info);
// touchArea / touchAreaScreen pattern left top width height
CommandResult Execute_touchArea(const ParseInfo& info);
CommandResult Execute_touchAreaScreen(const ParseInfo& info);
// touchAlpha targets alpha
CommandResult Execute_touchAlpha(const ParseInfo& info);
// highlight_if button "condition"
CommandResult Execute_highlight_if(const ParseInfo& info);
// onTouchStart / onTouchExit object command...
CommandResult Execute_onTouchStart(const ParseInfo& info);
CommandResult Execute_onTouchExit(const ParseInfo& info);
// setButtonGroup prefix
CommandResult Execute_setButtonGroup(const ParseInfo& info);
// defaultTouchMode mode (validated only)
CommandResult Execute_defaultTouchMode(const ParseInfo& info);
// touchMode / touchStateForce targets value
CommandResult Execute_touchMode(const ParseInfo& info);
CommandResult Execute_touchStateForce(const ParseInfo& info);
// trackbar name [up to three images] x y layer direction length variable first second ["ignoreTrans"] [camera]
// [command...]
CommandResult Execute_trackbar(const ParseInfo& info);

// ---- dialogs ----
// "setDialogScript file": the game's script that asks dialog questions.
CommandResult Execute_setDialogScript(const ParseInfo& info);
// "dialog question [command...]": opens the dialog; the command runs for the asking script on yes.
CommandResult Execute_dialog(const ParseInfo& info);
// "dialogResult yes|...": ends the dialog; only the exact word yes is yes.
CommandResult Execute_dialogResult(const ParseInfo& info);

}  // namespace NCommands
