// The text box's letter reveal alpha: how opaque each letter is drawn while a box reveals its text letter by
// letter. Used by the text box's render buffer.
#pragma once

#include <cstdint>

namespace qor {

// TODO(camera manager): CTextboxBuffer (DrawTextbox, RenderTextbox with its shadow and fill passes,
// RenderBoundingBox) joins here once the camera manager gives text boxes their matrix.

// The alpha (0-255, taken modulo 256) of letter i of a text of `length` letters during a reveal that started at
// letter `start`, `elapsed` ms ago, at `speed` ms per letter: each letter fades in linearly over `strength`
// letters' time (pops in with strength 0). A count of -1 draws every letter at full alpha, as do letters before
// the start.
uint8_t CalcAlphaLetter(int i, int length, int alpha, int start, int count, int elapsed, int strength, int speed);

}  // namespace qor
