// LinePlace: where the line being run stands, as an author finds it, for the messages that tell him what to fix:
// the script and its line for a line a script reads, the object for a line an object's callback runs.
#pragma once

#include "Common.h"

namespace ParseHandler {

// Whether a line runs now (a script's, a callback's, one a command runs), on this thread.
bool RunsALine();

// "Scripts/story.txt line 12: bg meadow "nope.png"" for a line read from a script, "obj: 'button' runs: bg ..." for
// an object's callback line; empty when no line runs (a save being loaded, the start).
// Without the line's text (`with_text` false) for a message that quotes it already.
tstring PlaceOfCurLine(bool with_text = true);
// The place in brackets after a message, with the blank before it (" (Scripts/story.txt line 12: ...)"); empty when
// no line runs.
tstring PlaceNoteOfCurLine(bool with_text = true);
// What follows the message of a file that cannot be had (its path from the game's top, "Images/x.png"), in the
// same line: the place of the line that asked for it and what its author can do, by what the stream manager's load
// places hold for the path (the game's folder and its patch folder, or the archives of a packed game): add a file
// that is missing, save again one that is empty. A file that is there but could not be used (refused, or no file of
// its kind) is said to be there: the lines before say why.
tstring MissingFileNote(const tstring& path_from_top);
// What follows the message of a file that is there but that its decoder could not read: the place and the forms the
// engine reads for its folder (pictures, sounds, fonts). MissingFileNote when the game has no such file.
tstring UnreadableFileNote(const tstring& path_from_top);

}  // namespace ParseHandler
