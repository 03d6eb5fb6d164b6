#!/usr/bin/env bash
# Builds Corvane and runs every test (the check program, headless).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
# Debug information is left out: no check reads it and it is a third of the compile time.
cmake -S . -B build -G Ninja -DCORVANE_DEBUG_INFO=OFF ${CORVANE_CMAKE_ARGS:-}
# Wall and CPU time of the build (user and system of every compiler and linker it ran).
TIMEFORMAT="build: %R s wall, %U s user, %S s system"
time cmake --build build
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null
ctest --test-dir build --output-on-failure
