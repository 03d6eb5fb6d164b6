#!/usr/bin/env bash
# Builds Corvane and starts the player on the sample game in sample/.
# The player reads its game from its own folder, so the game and the program are put together in build/play/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja
cmake --build build --target CorvaneApp
rm -rf build/play
mkdir -p build/play
cp -r sample/. build/play/
cp build/CorvaneApp build/play/
# CORVANE_SAMPLE_END_AFTER_TOUR=1: the sample ends itself after its tour (the player exits with 0).
if [ "${CORVANE_SAMPLE_END_AFTER_TOUR:-0}" = "1" ]; then
  printf 'temp_globalvar end_after_tour = true\nscript_fin\n' > build/play/Data/Scripts/options.txt
fi
exec build/play/CorvaneApp "$@"
