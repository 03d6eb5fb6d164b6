#!/usr/bin/env bash
# Installs every Debian package Corvane needs to build, run and test (Debian 12).
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format clang-tidy clang-16
  libsdl2-dev libgles-dev libegl-dev libgl1-mesa-dri
  libfmt-dev libpugixml-dev libzip-dev libcsv-dev
  libopenal-dev libsndfile1-dev libogg-dev libvorbis-dev libstb-dev googletest libgtest-dev libglm-dev
  libfreetype-dev libharfbuzz-dev liblua5.3-dev nlohmann-json3-dev libpcre2-dev libtinygltf-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
)
# Only for remaking the check program's data files (tests/data/make_test_data.py), whose outputs are
# committed: `tools/setup.sh --data-tools`.
if [ "${1:-}" = "--data-tools" ]; then
  PACKAGES+=(python3 python3-fonttools fonts-noto-cjk fonts-droid-fallback vorbis-tools ffmpeg tiled)
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
