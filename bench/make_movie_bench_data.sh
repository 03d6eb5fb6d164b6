#!/usr/bin/env bash
# Makes the movie benchmark's input: ten seconds of a moving test pattern at 1280 x 720, 25 frames a second,
# MPEG-1 video at 4 Mbit/s with MP2 sound, in an MPEG-1 program stream. Needs the ffmpeg program
# (tools/setup.sh --data-tools). Usage: bench/make_movie_bench_data.sh [output.mpg]
set -euo pipefail
out="${1:-/tmp/corvane_bench_720p.mpg}"
ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=10 \
  -f lavfi -i sine=frequency=440:sample_rate=44100:duration=10 \
  -c:v mpeg1video -b:v 4M -c:a mp2 -b:a 192k -ac 2 -f mpeg "$out"
echo "$out"
