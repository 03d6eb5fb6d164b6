#!/usr/bin/env bash
# Builds the check program (and the player it starts) with ThreadSanitizer in build-tsan/ at the shipped
# optimisation and runs it headless, the sample's play-through included.
#   bash tools/tsan.sh build                 configure and build
#   bash tools/tsan.sh run [gtest filter]    run the checks (all of them and the player on the sample game, or
#                                            the checks of the filter)
#   bash tools/tsan.sh all                   build, then run everything
# Reports go to build-tsan/tsan-reports/report.<pid> (one file per process, the started players included).
# The GL driver (Mesa) and OpenAL are built without ThreadSanitizer: their threads synchronise through atomics
# the sanitizer cannot see, so it reports races between two of the library's own calls (its mutexes, condition
# variables, allocations and copies). A report whose every access starts, below the sanitizer's own frames,
# inside one of those libraries is set aside and counted apart; any report with an access from the engine, the
# check program or another library counts, whatever lies further down its stacks.
# The build and the command line are tools/sanitizer_build.sh's, which says how to set the compiler launcher and
# the number of compile jobs.
set -euo pipefail
source "$(dirname "$0")/sanitizer_build.sh"
build=${TSAN_BUILD_DIR:-$root/build-tsan}
sanitizer_option=CORVANE_TSAN
build_settings=()

# Left out under the sanitizer only: it defers a signal that arrives in waitpid (not a blocking call to it) until the
# call returns, and SA_RESTART restarts the call, so the stand-in box waits for ever for a handler that never runs.
tsan_excluded=TermSignalWatchTest.TerminationClosesAnOpenBoxAndReachesThePreviousHandler

# The uninstrumented libraries whose own races are set aside (module names as the reports give them).
library_modules='^(swrast_dri\.so|kms_swrast_dri\.so|libgallium[^ ]*\.so|libLLVM-[0-9.]+\.so|libglapi\.so|libEGL_mesa\.so|libGLX_mesa\.so|libopenal\.so)'

# Counts the reports of one file: "<counted> <set aside>", and prints the counted ones' first lines. For a race
# the stacks looked at are its accesses; for any other report every stack but those of thread creation.
sort_reports() {
  awk -v libs="$library_modules" '
    function finish() {
      if (stacks == 0) inside = 0
      if (inside) { aside++ } else { counted++; print head > "/dev/stderr" }
      open = 0
    }
    /^WARNING: ThreadSanitizer: / {
      if (open) finish()
      open = 1; head = $0; race = ($0 ~ /data race/); inside = 1; stacks = 0; pending = 0
      next
    }
    !open { next }
    /^SUMMARY: ThreadSanitizer/ { head = head "\n  " $0; finish(); next }
    /^  [A-Z]/ {
      if (race) pending = ($0 ~ /^  (Previous )?(Atomic )?([Rr]ead|[Ww]rite)/)
      else pending = ($0 !~ /^  Thread T/)
      next
    }
    /^ +#[0-9]+ / && pending {
      module = ""
      if (match($0, /\([^()]*\)$/)) module = substr($0, RSTART + 1, RLENGTH - 2)
      sub(/\+0x[0-9a-f]+$/, "", module)
      if (module ~ /^libtsan/) next
      stacks++
      if (module !~ libs) inside = 0
      pending = 0
    }
    END { if (open) finish(); printf "%d %d\n", counted, aside }
  ' "$1"
}

run_checks() {
  local filter=${1:-*}
  local checks=$filter
  case $filter in *-*) checks="$filter:$tsan_excluded" ;; *) checks="$filter-$tsan_excluded" ;; esac
  local reports=$build/tsan-reports
  mkdir -p "$reports"
  rm -f "$reports"/report.*
  local status=0
  # history_size=4 keeps the older side of a race findable in long checks; halt_on_error=0 collects them all;
  # exitcode=0 leaves a process's status its own (a report inside the libraries alone would fail it), since the
  # reports are counted below.
  local options=(TSAN_OPTIONS="halt_on_error=0 exitcode=0 second_deadlock_stack=1 history_size=4 \
log_path=$reports/report ${TSAN_EXTRA_OPTIONS:-}")
  TIMEFORMAT="checks: %R s wall, %U s user, %S s system"
  time (cd "$build" && env "${options[@]}" SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null \
    ./CorvaneCheck --gtest_filter="$checks") || status=$?
  # A whole run also starts the player on the sample game.
  if [ "$filter" = "*" ]; then run_sample "${options[@]}" || status=$?; fi
  local found=0 aside=0
  for f in "$reports"/report.*; do
    [ -f "$f" ] || continue
    local counts n m
    counts=$(sort_reports "$f")
    n=${counts% *}
    m=${counts#* }
    echo "$f: $n report(s), $m inside the GL driver or OpenAL set aside"
    found=$((found + n))
    aside=$((aside + m))
  done
  echo "ThreadSanitizer reports: $found (set aside inside the GL driver or OpenAL: $aside)"
  [ "$status" -eq 0 ] && [ "$found" -eq 0 ]
}

sanitizer_main "$@"
