// Vertical text: the vertical presentation forms of punctuation and brackets, the characters whose shape changes
// in a column, and the Vertical_Orientation of
// every Basic Multilingual Plane code unit (from a table generated from the Unicode data), which decides the
// characters that turn sideways in a column. Used by the vertical layout.
#pragma once

#include <cstdint>

namespace qor {

enum class VerticalOrientation : uint8_t {
  U = 1,   // upright
  R = 2,   // rotated
  Tu = 3,  // transformed, else upright
  Tr = 4,  // transformed, else rotated
};

// The vertical presentation form of the character, or the character itself.
wchar_t toVerticalForm(wchar_t c);
// The character a vertical presentation form stands for, or the character itself.
wchar_t fromVerticalForm(wchar_t c);
// True for the characters drawn in another shape in vertical text: those with a vertical presentation form, the
// small kana and the long-vowel mark.
bool hasVerticalShape(wchar_t c);
// Code points above the Basic Multilingual Plane, and surrogate code units, are R.
VerticalOrientation getVerticalOrientation(wchar_t c);
// R and Tr turn by 90 degrees in a column.
bool isRotatedInVertical(wchar_t c);

}  // namespace qor
