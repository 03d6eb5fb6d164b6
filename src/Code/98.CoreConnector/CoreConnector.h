// QorCoreConnector: how an editor (or a check scenario) switches the running game between editing, where objects
// show the state of the main parser's line, and playing, where the game runs on from that line on a copy of the
// whole game state that leaving play mode throws away. A pause request stops the engine in either mode. Built
// into the check program only; it keeps no data of its own.
#pragma once

#include <cstdint>

namespace QorEditor {

enum class EditorState : int32_t {
  editing = 0,  // no play copy; objects follow the main parser's line
  paused = 1,   // the engine is paused, in either mode
  playing = 2,  // play mode on a pushed copy of the game state, engine running
};

}  // namespace QorEditor

namespace QorCoreConnector {

// Brings the engine into the requested state: true when it is there afterwards (a change is logged, a repeated
// request changes and logs nothing); false when the request is refused (a failed check, except in the player's
// own run mode, which refuses silently), and then nothing has changed. Main thread, between frames, with the
// engine started and a main parser.
bool TogglePlay_Internal(const QorEditor::EditorState& state);

}  // namespace QorCoreConnector
