#!/usr/bin/env bash
# Builds the check program (and the player it starts) with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ at -O1, and runs it headless.
#   bash tools/asan.sh build                 configure and build
#   bash tools/asan.sh run [gtest filter]    run the checks (all of them and the player on the sample game, or
#                                            the checks of the filter)
#   bash tools/asan.sh all                   build, then run everything
# Every report ends the process that found it with a failure (the players the checks start included), and the
# run prints where each report went. Leaks inside system libraries are suppressed by tools/lsan.supp, which says
# why for each. The build and the command line are tools/sanitizer_build.sh's, which says how to set the compiler
# launcher and the number of compile jobs.
set -euo pipefail
source "$(dirname "$0")/sanitizer_build.sh"
build=${ASAN_BUILD_DIR:-$root/build-asan}
sanitizer_option=CORVANE_SANITIZE
# -O1, as in the fuzz build: quicker to build than the shipped -O2, and what the address checks look at stays.
build_settings=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG")

run_checks() {
  local filter=${1:-*}
  local reports=$build/asan-reports
  mkdir -p "$reports"
  rm -f "$reports"/report.*
  local status=0
  # Reports go to one file per process; the symboliser names the functions though the build has no debug
  # information. The undefined behaviour checks stop the process like the address checks do.
  # intercept_tls_get_addr=0: GCC 12's leak checker keeps a list of its own of the thread-local blocks that
  # libraries opened at run time hand out (__tls_get_addr), and reading that list back can crash its stop-the-world
  # tracer at exit ("Tracer caught signal 11", "LeakSanitizer has encountered a fatal error"): every time for a
  # thread, the main one included, that holds some kinds of C++ thread_local object of such a library (a
  # std::string), and at random for threads that touched one and start or end while the check runs. The players
  # open their window, GL and sound libraries at run time. Without the list the blocks are still scanned: glibc
  # takes them from malloc and keeps them in the thread's own vector of blocks, so a block reached only from one of
  # them is not reported as a leak.
  # verify_asan_link_order=0: some checks start the player with a library of theirs preloaded (LD_PRELOAD) that
  # refuses threads or stalls a call; it comes before the runtime in the list of libraries, which the runtime would
  # otherwise refuse at the start. The library hands every call on to the next definition, the runtime's own
  # interceptors included.
  local options=(
    ASAN_OPTIONS="detect_leaks=1 abort_on_error=0 intercept_tls_get_addr=0 verify_asan_link_order=0 \
log_path=$reports/report ${ASAN_EXTRA_OPTIONS:-}"
    UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 log_path=$reports/report"
    LSAN_OPTIONS="suppressions=$root/tools/lsan.supp print_suppressions=0")
  TIMEFORMAT="checks: %R s wall, %U s user, %S s system"
  time (cd "$build" && env "${options[@]}" SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null \
    ./CorvaneCheck --gtest_filter="$filter") || status=$?
  # A whole run also starts the player on the sample game.
  if [ "$filter" = "*" ]; then run_sample "${options[@]}" || status=$?; fi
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

sanitizer_main "$@"
