// FreeType's functions, from the library opened at the first font rather than linked (a game without text never
// maps it). Included by the font's own sources, which see FreeType's headers.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include "90.Utility/Platform/LateLibrary.h"

namespace qor {

#define CORVANE_FREETYPE_FUNCTIONS(X) \
  X(FT_Bitmap_Embolden)               \
  X(FT_Done_Face)                     \
  X(FT_Done_FreeType)                 \
  X(FT_Done_Glyph)                    \
  X(FT_Get_Char_Index)                \
  X(FT_Get_Glyph)                     \
  X(FT_Get_Kerning)                   \
  X(FT_Glyph_Stroke)                  \
  X(FT_Glyph_To_Bitmap)               \
  X(FT_Init_FreeType)                 \
  X(FT_Load_Glyph)                    \
  X(FT_MulFix)                        \
  X(FT_New_Memory_Face)               \
  X(FT_Outline_Embolden)              \
  X(FT_Outline_Get_BBox)              \
  X(FT_Select_Charmap)                \
  X(FT_Set_Pixel_Sizes)               \
  X(FT_Stroker_Done)                  \
  X(FT_Stroker_New)                   \
  X(FT_Stroker_Set)

CORVANE_LATE_FUNCTION_TABLE(FreeTypeFunctions, CORVANE_FREETYPE_FUNCTIONS)

// Opened once, by the first font (any thread); `loaded` false for good when that failed, which was logged.
const FreeTypeFunctions& FreeType();

}  // namespace qor
