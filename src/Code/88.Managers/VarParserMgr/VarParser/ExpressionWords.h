// ExpressionWords: the words and operators an expression reads ("let", "true" ... "**", "<<" ...), as the
// tokenizer's tables spell them; for the reference and its check.
#pragma once

#include <vector>

#include "Common.h"

namespace Calc {

std::vector<tstring> ExpressionWords();

}  // namespace Calc
