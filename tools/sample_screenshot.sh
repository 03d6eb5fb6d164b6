#!/usr/bin/env bash
# Takes docs/sample.png: the check program's play-through of the sample game (SamplePlayThrough) plays it with the
# mouse as a player does and, asked to, keeps the frame the player sees at the choice. Builds the check program
# (build/CorvaneCheck) in the build tree that tools/play.sh and tools/check.sh share, when it is not built yet.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/configure_build.sh >/dev/null
cmake --build build --target CorvaneCheck
mkdir -p docs
rm -f docs/sample.png.new
(cd build && SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null CORVANE_SAMPLE_SCREENSHOT="$PWD/../docs/sample.png.new" \
  ./CorvaneCheck --gtest_filter='SamplePlayThrough.MouseFromTitleThroughTheRiverWayToTheEndAndBack' > /dev/null)
[ -s docs/sample.png.new ] || { echo "no screenshot was written" >&2; exit 1; }
mv docs/sample.png.new docs/sample.png
echo "docs/sample.png written"
