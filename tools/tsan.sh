#!/usr/bin/env bash
# Builds the check program (and the player it starts) with ThreadSanitizer in build-tsan/ and runs it headless.
#   bash tools/tsan.sh build                 configure and build
#   bash tools/tsan.sh run [gtest filter]    run the checks (all of them, or those of the filter)
#   bash tools/tsan.sh all                   build, then run everything
# Reports go to build-tsan/tsan-reports/report.<pid> (one file per process, the started players included); the
# run prints how many reports each file holds. Reports whose whole stack lies inside system libraries built without
# ThreadSanitizer (the GL driver, OpenAL, SDL) are suppressed by tools/tsan.supp, which says why for each.
# Set COMPILER_LAUNCHER to compile through a launcher (default: ccache when installed).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-tsan

build_all() {
  local launcher=${COMPILER_LAUNCHER-$(command -v ccache || true)}
  local launch=()
  [ -n "$launcher" ] && launch=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
  cmake -S "$root" -B "$build" -G Ninja -DCORVANE_TSAN=ON -DCORVANE_DEBUG_INFO=OFF "${launch[@]}" >/dev/null
  cmake --build "$build" --target CorvaneCheck
}

# Left out under the sanitizer only: it defers a signal that arrives in waitpid (not a blocking call to it) until the
# call returns, and SA_RESTART restarts the call, so the stand-in box waits for ever for a handler that never runs.
tsan_excluded=TermSignalWatchTest.TerminationClosesAnOpenBoxAndReachesThePreviousHandler

run_checks() {
  local filter=${1:-*}
  case $filter in *-*) filter="$filter:$tsan_excluded" ;; *) filter="$filter-$tsan_excluded" ;; esac
  local reports=$build/tsan-reports
  mkdir -p "$reports"
  rm -f "$reports"/report.*
  local status=0
  # history_size=4 keeps the older side of a race findable in long checks; halt_on_error=0 collects them all.
  (cd "$build" && SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null \
    TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 history_size=4 suppressions=$root/tools/tsan.supp \
log_path=$reports/report ${TSAN_EXTRA_OPTIONS:-}" \
    ./CorvaneCheck --gtest_filter="$filter") || status=$?
  local found=0
  for f in "$reports"/report.*; do
    [ -f "$f" ] || continue
    local n
    n=$(grep -c '^WARNING: ThreadSanitizer' "$f" || true)
    echo "$f: $n report(s)"
    found=$((found + n))
  done
  echo "ThreadSanitizer reports: $found"
  [ "$status" -eq 0 ] && [ "$found" -eq 0 ]
}

case ${1:-all} in
  build) build_all ;;
  run) run_checks "${2:-*}" ;;
  all) build_all && run_checks ;;
  *) echo "usage: $0 build | run [gtest filter] | all" >&2; exit 2 ;;
esac
