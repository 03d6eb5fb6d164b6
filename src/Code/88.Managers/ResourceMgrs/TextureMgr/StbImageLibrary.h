// The picture decoder's and PNG writer's functions (stb_image, stb_image_write), from the library opened at the
// first picture rather than linked, so that the GL driver's symbol lookups at the window's creation do not pass
// through it.
#pragma once

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "90.Utility/Platform/LateLibrary.h"

namespace qor {

#define CORVANE_STB_IMAGE_FUNCTIONS(X) \
  X(stbi_failure_reason)               \
  X(stbi_image_free)                   \
  X(stbi_info_from_memory)             \
  X(stbi_is_16_bit_from_memory)        \
  X(stbi_load_from_memory)             \
  X(stbi_write_png_to_func)            \
  X(stbi_write_force_png_filter)

CORVANE_LATE_FUNCTION_TABLE(StbImageFunctions, CORVANE_STB_IMAGE_FUNCTIONS)

// Opened once, by the first picture read or written (any thread); `loaded` false for good when that failed, which
// was logged. The PNG writer then filters every row by its left neighbour instead of trying each of its five filters
// on every row: a save's picture is encoded about three times as fast (0.32 s instead of 0.88 s for 4096 x 2304 on
// one core), its file about 1.7 times as large.
const StbImageFunctions& StbImage();

}  // namespace qor
