#!/usr/bin/env bash
# Configures build/, the one build tree that tools/play.sh, tools/check.sh and tools/sample_screenshot.sh share:
# optimised and without debug information (no check reads it; it is a third of the compile time and would make
# the player a game folder holds about 30 times larger). One configuration for all three, so that none of them
# rebuilds what another built. Extra CMake settings: CORVANE_CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck disable=SC2086  # the extra settings are words of their own
cmake -S . -B build -G Ninja -DCORVANE_DEBUG_INFO=OFF ${CORVANE_CMAKE_ARGS:-}
