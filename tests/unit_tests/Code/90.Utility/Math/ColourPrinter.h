// Test helper: googletest prints colours as (r, g, b, a).
#pragma once

#include <ostream>

#include "90.Utility/Math/Colour.h"

namespace CoreMath {
inline void PrintTo(const Colour& c, std::ostream* os) {
  *os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
}  // namespace CoreMath
