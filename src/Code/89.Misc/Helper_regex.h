// The bounded form of the line macros' replacement; the other regular-expression helpers are in Helper.h.
#pragma once

#include <cstddef>

#include "Common.h"

namespace NHelper {

// As regexReplaceInPlace, but a result that would pass `max_size` characters is not built whole: the text is then
// left max_size + 1 characters long (the start of the result, so that the caller's length check refuses it) and
// the result is false.
bool regexReplaceInPlace(tstring& text, const tstring& pattern, const tstring& replacement, size_t max_size);

}  // namespace NHelper
