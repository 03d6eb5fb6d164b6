#!/usr/bin/env bash
# Builds the check program (and the player it starts) with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ at the shipped optimisation, and runs it headless.
#   bash tools/asan.sh build                 configure and build
#   bash tools/asan.sh run [gtest filter]    run the checks (all of them, or those of the filter)
#   bash tools/asan.sh all                   build, then run everything
# Every report ends the process that found it with a failure (the players the checks start included), and the
# run prints where each report went. Leaks inside system libraries are suppressed by tools/lsan.supp, which says
# why for each. Set COMPILER_LAUNCHER to compile through a launcher (default: ccache when installed) and
# CMAKE_BUILD_PARALLEL_LEVEL to bound the compile jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${ASAN_BUILD_DIR:-$root/build-asan}

build_all() {
  local launcher=${COMPILER_LAUNCHER-$(command -v ccache || true)}
  local launch=()
  [ -n "$launcher" ] && launch=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON \
    -DCORVANE_DEBUG_INFO=OFF "${launch[@]}" >/dev/null
  TIMEFORMAT="build: %R s wall, %U s user, %S s system"
  time cmake --build "$build" --target CorvaneCheck
}

run_checks() {
  local filter=${1:-*}
  local reports=$build/asan-reports
  mkdir -p "$reports"
  rm -f "$reports"/report.*
  local status=0
  # Reports go to one file per process; the symboliser names the functions though the build has no debug
  # information. The undefined behaviour checks stop the process like the address checks do.
  TIMEFORMAT="checks: %R s wall, %U s user, %S s system"
  time (cd "$build" && SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null \
    ASAN_OPTIONS="detect_leaks=1 abort_on_error=0 log_path=$reports/report ${ASAN_EXTRA_OPTIONS:-}" \
    UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 log_path=$reports/report" \
    LSAN_OPTIONS="suppressions=$root/tools/lsan.supp print_suppressions=0" \
    ./CorvaneCheck --gtest_filter="$filter") || status=$?
  local found=0
  for f in "$reports"/report.*; do
    [ -f "$f" ] || continue
    echo "$f:"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$f" || true
    found=$((found + 1))
  done
  echo "processes with sanitizer reports: $found"
  [ "$status" -eq 0 ] && [ "$found" -eq 0 ]
}

case ${1:-all} in
  build) build_all ;;
  run) run_checks "${2:-*}" ;;
  all) build_all && run_checks ;;
  *) echo "usage: $0 build | run [gtest filter] | all" >&2; exit 2 ;;
esac
