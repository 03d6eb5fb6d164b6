// How much longer the checks that wait on the clock wait: the instrumented builds run the engine several times
// slower, and CORVANE_CHECK_WAIT_SCALE (a number from 1 to 100) asks for longer waits on a loaded machine.
#pragma once

#include <cstdlib>

namespace corvane_test {

inline double WaitScale() {
#if defined(__SANITIZE_THREAD__)
  double scale = 6.0;
#elif defined(__SANITIZE_ADDRESS__)
  double scale = 3.0;
#else
  double scale = 1.0;
#endif
  if (const char* text = std::getenv("CORVANE_CHECK_WAIT_SCALE")) {
    char* end = nullptr;
    const double asked = std::strtod(text, &end);
    if (end != text && *end == '\0' && asked >= 1.0 && asked <= 100.0) scale = asked;
  }
  return scale;
}

}  // namespace corvane_test
