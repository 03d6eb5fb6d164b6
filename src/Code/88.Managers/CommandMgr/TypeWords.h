// BuiltInTypeWords: the built-in words of the twelve object types ("all", "bg" ...), which name every object of
// the type; the command manager's type table, for the reference and its check.
#pragma once

#include <vector>

#include "Common.h"

namespace qor {

std::vector<tstring> BuiltInTypeWords();

}  // namespace qor
