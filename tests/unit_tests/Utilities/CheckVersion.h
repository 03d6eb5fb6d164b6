// The core version text as the check program reports it.
#pragma once

#include <string>

namespace corvane_check {
inline std::string CoreVersionText() { return "14.0.2"; }
}  // namespace corvane_check
