#!/usr/bin/env bash
# Builds Corvane and runs every test (the check program, headless).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
start=$(date +%s)
cmake -S . -B build -G Ninja ${CORVANE_CMAKE_ARGS:-}
cmake --build build
echo "build time: $(( $(date +%s) - start )) s"
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null
ctest --test-dir build --output-on-failure
