#!/usr/bin/env bash
# Takes docs/sample.png: the player runs the sample game headless through its scene, music and dialogue, and its
# own `screenshot` command writes the frame. Run after a build (bash tools/play.sh or bash tools/check.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r sample/. "$work/"
cp build/CorvaneApp "$work/"
printf 'temp_globalvar end_after_tour = true\nscript_fin\n' > "$work/Data/Scripts/options.txt"
printf 'script scene.txt\nscript music.txt\nscript dialogue.txt\nwait 300\nscreenshot\nwait 300\nscript_fin\n' \
  > "$work/Data/Scripts/story.txt"
SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null CORVANE_MAX_FRAMES=5000 "$work/CorvaneApp" > /dev/null 2>&1
shot=$(find "$work/Screenshots" -name 'ss*.png' | head -n 1)
[ -n "$shot" ] || { echo "no screenshot was written" >&2; exit 1; }
mkdir -p docs
cp "$shot" docs/sample.png
echo "docs/sample.png written"
