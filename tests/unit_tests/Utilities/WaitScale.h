// How much longer the checks that wait on the clock wait, and how much more time they allow a frame: the
// instrumented builds run the engine several times slower, a machine running more than a process for each of its
// cores gives each of them a share of a core (the one-minute load over the cores: a check of a frame's time asks
// what the engine does, not what the other processes take), and CORVANE_CHECK_WAIT_SCALE (a number from 1 to 100)
// asks for longer waits still.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace corvane_test {

// A build with the address or the thread sanitizer. Its runtime reserves terabytes of address space as it starts and
// keeps memory of its own beside the program's (shadow memory, freed blocks held back to catch late uses), so what
// the checks measure of a process's address space or resident memory holds for the plain build only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// The one-minute load over the cores, at least 1: how many processes share each core.
inline double LoadShare() {
  double load = 0;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = 0;
    std::fclose(file);
  }
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp(load / cores, 1.0, 20.0);
}

// The slowness of the build itself (and of the machine, as CORVANE_CHECK_WAIT_SCALE asks): what a run for a span
// of the player's own clock is lengthened by, where the load must not lengthen it (a run past the next line's time
// would see that line).
inline double BuildScale() {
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

// What the bounds of waits and frame times are lengthened by: the build's slowness and the machine's load.
inline double WaitScale() { return std::min(BuildScale() * LoadShare(), 100.0); }

}  // namespace corvane_test
