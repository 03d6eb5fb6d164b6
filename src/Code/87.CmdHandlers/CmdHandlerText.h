// CmdHandlerText: the handlers of the text commands: dialogue lines and their continuations, the choice of the
// dialogue text box and of the boxes a text command acts on, text styles, reading modes, string macros, the CSV
// text tables that feed dialogue lines, and the backlog. Registered by the command table (CommandTable.inc); line
// execution runs the dialogue-line handlers for every line of text mode.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"

namespace qor {
class NTextbox;
struct TableTextInfo;
}  // namespace qor

namespace NCommands {

// Text and name arguments are read with the command helper's reader.
using CommandHelper::StringArg;

// ---- dialogue lines ----
// A line beginning with a double quote: new dialogue in the current text box.
CommandResult Execute_line(const ParseInfo& info);
// A line beginning with a hyphen and a double quote: the text continues what the box shows.
CommandResult Execute_lineCont(const ParseInfo& info);
// Shows info.line (the whole line, prefix included) in the dialogue text box, records it in the backlog, offers
// it to the clipboard and decides whether the parser waits. `table` names the text-table row the text came from.
CommandResult Handle_line(const ParseInfo& info, bool new_line, const std::optional<qor::TableTextInfo>& table);
// Script text to display text: variables, "\n" to line feeds, "\c", "\w" and carriage returns dropped, an escaped
// "\n" kept visible, then the string macros while the current parser applies macros.
void PrepareLineText(tstring& text);

// ---- text box selection ----
CommandResult Execute_useTextbox(const ParseInfo& info);
// The boxes a text command acts on: those whose names match token 1 when a name is given, else the current
// dialogue box; none for no tokens.
std::vector<std::shared_ptr<qor::NTextbox>> GetTargetTextboxes(const std::vector<tstring>& tokens, bool name_given);
// Text boxes, free texts and backlog boxes whose whole name matches the pattern (a token), in search order.
std::vector<std::shared_ptr<qor::NTextbox>> FindTextboxesByPattern(const tstring& name_token);

// ---- text boxes ----
// Creates a text box (or replaces one of that name) with its position, layer, size, font and an initial text.
CommandResult Execute_textbox(const ParseInfo& info);
// Adds an image sprite behind the dialogue box, as its child.
CommandResult Execute_textboxSkin(const ParseInfo& info);
// Puts a free text object on the screen (or replaces one of that name), sized to its text.
CommandResult Execute_text(const ParseInfo& info);

// ---- text styles ----
// The box's text laid out again at once in its current style (its ruby kept); a free text is fitted to it. False
// when the layout failed.
bool RefreshTextboxText(qor::NTextbox& box);
// The body of the style-bit commands: "true" sets the bit of the boxes' style, "false" clears it; with a name, the
// shown glyphs take the box's whole style.
CommandResult SetStyleFlag(const ParseInfo& info, int32_t bit);
CommandResult Execute_textClear(const ParseInfo& info);
CommandResult Execute_textPop(const ParseInfo& info);
CommandResult Execute_textFont(const ParseInfo& info);
CommandResult Execute_textSize(const ParseInfo& info);
CommandResult Execute_textLineSize(const ParseInfo& info);
CommandResult Execute_textColour(const ParseInfo& info);
CommandResult Execute_textSpeed(const ParseInfo& info);
CommandResult Execute_textBold(const ParseInfo& info);
CommandResult Execute_textItalic(const ParseInfo& info);
CommandResult Execute_textUnderline(const ParseInfo& info);
CommandResult Execute_textStrike(const ParseInfo& info);
CommandResult Execute_textShadow(const ParseInfo& info);
CommandResult Execute_textWordWrap(const ParseInfo& info);
CommandResult Execute_textAutoIndent(const ParseInfo& info);
CommandResult Execute_textIndent(const ParseInfo& info);
CommandResult Execute_textDisallowStart(const ParseInfo& info);
CommandResult Execute_textDisallowEnd(const ParseInfo& info);
CommandResult Execute_textExtraSpacing(const ParseInfo& info);
CommandResult Execute_textDir(const ParseInfo& info);
CommandResult Execute_textAlignment(const ParseInfo& info);
CommandResult Execute_textWaitIcon(const ParseInfo& info);
CommandResult Execute_textFlowEffect(const ParseInfo& info);
CommandResult Execute_textRedisplay(const ParseInfo& info);
CommandResult Execute_textRepeat(const ParseInfo& info);

// ---- reading modes ----
// Auto, skip and forced normal reading, their rule set and the skip method need gameplay mode.
CommandResult Execute_textReadAuto(const ParseInfo& info);
CommandResult Execute_textReadSkip(const ParseInfo& info);
// Ends auto and skip reading; `continueRead` runs it too while restoreReadOnContinue holds.
CommandResult Execute_textReadNormal(const ParseInfo& info);
CommandResult Execute_textReadNormalForce(const ParseInfo& info);
CommandResult Execute_textReadVersion(const ParseInfo& info);
// Also written into the settings file, so the choice outlives the game.
CommandResult Execute_textSkipMode(const ParseInfo& info);
CommandResult Execute_textReadAlpha(const ParseInfo& info);
CommandResult Execute_textAutoWait(const ParseInfo& info);
CommandResult Execute_textAutoNewline(const ParseInfo& info);
CommandResult Execute_restoreReadOnContinue(const ParseInfo& info);

// ---- string macros ----
CommandResult Execute_stringMacro(const ParseInfo& info);

// ---- text tables ----
CommandResult Execute_textTableLoad(const ParseInfo& info);
CommandResult Execute_textTableColumn(const ParseInfo& info);
CommandResult Execute_textTableLine(const ParseInfo& info);
CommandResult Execute_textTableLineCont(const ParseInfo& info);

// ---- the backlog ----
CommandResult Execute_backlogConfig(const ParseInfo& info);
CommandResult Execute_backlogVoiceOffset(const ParseInfo& info);
CommandResult Execute_backlogVoiceOverwrite(const ParseInfo& info);
CommandResult Execute_backlogCurSpeaker(const ParseInfo& info);
CommandResult Execute_backlogNewPagePrefix(const ParseInfo& info);
CommandResult Execute_backlog_scroll(const ParseInfo& info);
CommandResult Execute_backlogAddLines(const ParseInfo& info);
CommandResult Execute_backlogReset(const ParseInfo& info);
CommandResult Execute_backlogAddLineCont(const ParseInfo& info);

}  // namespace NCommands
