#!/usr/bin/env bash
# Builds Corvane and starts the player on the sample game in sample/, a short visual novel.
# The player reads its game from its own folder, so the game and the program are put together in build/play/.
# Saves (build/play/SaveData/) and the settings the player changed stay from one start to the next; remove
# build/play/ to start afresh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
# The player is built optimised and without debug information (about 10 MB), the one to copy into a game folder.
bash tools/configure_build.sh
cmake --build build --target CorvaneApp
mkdir -p build/play
rm -rf build/play/Data build/play/Config
cp -r sample/Data sample/Config build/play/
# The settings the player changed are kept, unless they come from an older sample (a window of fixed size).
if ! grep -q 'WindowSizeAdjustable="true"' build/play/settings.xml 2>/dev/null; then
  cp sample/settings.xml build/play/settings.xml
fi
cp build/CorvaneApp build/play/
exec build/play/CorvaneApp "$@"
