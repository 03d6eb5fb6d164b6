#!/usr/bin/env bash
# Builds Corvane and starts the player on the sample game in sample/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja
cmake --build build --target CorvaneApp
exec ./build/CorvaneApp "$(pwd)/sample" "$@"
