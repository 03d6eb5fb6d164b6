// NHelper: the engine's text, path, token, time and random helpers, used everywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Common.h"

namespace NHelper {

// UTF-8 -> code points; invalid bytes become U+FFFD.
tstring s2ws(std::string_view utf8);
// Code points -> UTF-8.
std::string ws2s(std::wstring_view text);

// Joins tokens from index `from` on with single blanks; "" when `from` is past the end.
tstring joinTokens(const std::vector<tstring>& tokens, size_t from);

}  // namespace NHelper
