# The part tools/asan.sh and tools/tsan.sh share; they source it, it is not run. It moves to the source tree's top
# and sets `root`, and gives the build of the check program in the script's build folder (`build`) with the
# script's sanitizer switch (`sanitizer_option`) and further settings (`build_settings`, may be empty), the
# player's run on the sample game (`run_sample`) and the command line, which runs the script's `run_checks`.
# Set COMPILER_LAUNCHER to compile through a launcher (default: ccache when installed) and
# CMAKE_BUILD_PARALLEL_LEVEL to bound the compile jobs. Set CHECK_ONLY to globs of check files below
# tests/unit_tests/ (";"-separated) to build a check program of their suites alone (CORVANE_CHECK_ONLY); unset, the
# build holds every suite again.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD

build_all() {
  local launcher=${COMPILER_LAUNCHER-$(command -v ccache || true)}
  local launch=()
  [ -n "$launcher" ] && launch=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -D"$sanitizer_option"=ON \
    -DCORVANE_DEBUG_INFO=OFF -DCORVANE_CHECK_ONLY="${CHECK_ONLY:-}" "${launch[@]}" "${build_settings[@]}" >/dev/null
  TIMEFORMAT="build: %R s wall, %U s user, %S s system"
  time cmake --build "$build" --target CorvaneCheck
}

# The player itself on a copy of the sample game (as tools/play.sh sets it up, in the build folder), headless and
# with the environment given, for SAMPLE_FRAMES loop iterations (default 600): the opening movie with its sound,
# then the title. The player is linked, not copied, into the game folder. Prints its time; the status is the
# player's.
run_sample() {
  local game=$build/sample-run
  rm -rf "$game"
  mkdir -p "$game"
  cp -r "$root/sample/Data" "$root/sample/Config" "$root/sample/settings.xml" "$game/"
  ln -f "$build/CorvaneApp" "$game/CorvaneApp"
  TIMEFORMAT="sample player: %R s wall, %U s user, %S s system"
  time (cd "$game" && env "$@" SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null \
    CORVANE_MAX_FRAMES="${SAMPLE_FRAMES:-600}" ./CorvaneApp >sample-run.log 2>&1)
}

sanitizer_main() {
  case ${1:-all} in
    build) build_all ;;
    run) run_checks "${2:-*}" ;;
    all) build_all && run_checks ;;
    *) echo "usage: $0 build | run [gtest filter] | all" >&2; exit 2 ;;
  esac
}
