#!/usr/bin/env bash
# Builds Corvane and runs every test (the check program, headless).
set -euo pipefail
cd "$(dirname "$0")/.."
# Every GL call goes through the GL layer (src/Code/90.Utility/GL), which signs it for the rule that leaves
# unchanged frames undrawn: a call past the layer could change the picture unseen.
if grep -rnE '\bgl[A-Z][A-Za-z0-9]*[[:space:]]*\(' src --include='*.cpp' --include='*.h' |
  grep -v '^src/Code/90.Utility/GL/'; then
  echo "GL calls outside src/Code/90.Utility/GL (listed above)" >&2
  exit 1
fi
bash tools/setup.sh
bash tools/check_layers.sh
bash tools/check_readers.sh
# Every C++ file keeps the layout of .clang-format.
bash tools/check_format.sh
# The build tree the player's set-up (tools/play.sh) shares: what one built, the other does not build again. A
# warning in the engine's own sources is an error here (the setting stays in the tree's cache).
CORVANE_CMAKE_ARGS="-DCORVANE_WERROR=ON ${CORVANE_CMAKE_ARGS:-}" bash tools/configure_build.sh
# Wall and CPU time of the build (user and system of every compiler and linker it ran).
TIMEFORMAT="build: %R s wall, %U s user, %S s system"
time cmake --build build
# The check program of the last step (the ThreadSanitizer run) is built from here on in the background, at the lowest
# priority, into build-tsan/: it takes the cores the steps between leave idle (a suite waiting for its player, the
# one-process run's single thread, the end of a ctest run) and yields them to any step that wants them. Its output
# is shown, and its status judged, at that step; a run that ends before stops it.
thread_checks='Code/88.Managers/ResourceMgrs/00/StreamLoadMgr*.t.cpp;Code/90.Utility/ConcurrentJobQueue/*.t.cpp;'
thread_checks+='Code/88.Managers/LogMgr/*.t.cpp;Code/88.Managers/ResourceMgrs/TextureMgr/TextureFetch.t.cpp;'
thread_checks+='Code/87.CmdHandlers/CmdHandler_fetchFailures.t.cpp;Code/87.CmdHandlers/CmdHandlerMap_fetch.t.cpp;'
thread_checks+='Code/88.Managers/RenderMgr/RenderUtilities.t.cpp;Code/80.Obj/Model/NModel.t.cpp;'
thread_checks+='Code/80.Obj/Media/Movie/NMovie.t.cpp'
mkdir -p build-tsan
thread_build_log=build-tsan/check-build.log
# In a session of its own, so that its whole group of compilers can be stopped (setsid runs it in place: a script's
# background job leads no group).
CHECK_ONLY=$thread_checks setsid -w nice -n 19 bash tools/tsan.sh build >"$thread_build_log" 2>&1 &
thread_build=$!
trap 'kill -- -"$thread_build" 2>/dev/null || true' EXIT
# The checks of .clang-tidy over the sources changed since the whole tree was last found tidy (see the script).
TIMEFORMAT="clang-tidy: %R s wall, %U s user, %S s system"
time bash tools/check_tidy.sh
# The engine's own sources read by the second compiler, clang 16, every warning an error (see the script).
TIMEFORMAT="clang 16: %R s wall, %U s user, %S s system"
time bash tools/check_clang.sh
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null
# One test per suite of the check program, side by side on every core (CTEST_PARALLEL_LEVEL bounds them).
test_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
ctest --test-dir build --output-on-failure -j "$test_jobs"
# Every suite but the players' once more in one process, in a folder made as a suite's: what one suite leaves
# behind (a cached stream, a manager's state) must not change what another sees. The players' suites (Player*, the
# sample's and the starter's play-throughs) play each game in a child process of its own.
# The first suite's folder. The list is read to its end (no head): under pipefail a reader that stops early
# can end the whole run with SIGPIPE once the list outgrows a pipe's write.
suite=$(find build/check_suites -mindepth 1 -maxdepth 1 -type d | sort | awk 'NR == 1')
rm -rf build/check_one_process && mkdir build/check_one_process
cp -r "$suite/Config" "$suite/settings.xml" "$suite/CorvaneCheck" build/check_one_process/
TIMEFORMAT="one-process run: %R s wall"
time (cd build/check_one_process &&
  ./CorvaneCheck --gtest_brief=1 --gtest_filter='-SamplePlayThrough.*:StarterPlayThrough.*:Player*:*/Player*' 2>&1 |
  tee output.txt)
# A passing run prints no failed check: a check that provokes one on purpose captures it and asserts on it, so a
# "FAILED CHECK" line here is a fault the engine met where no check expected one.
if grep -n -A4 'FAILED CHECK' build/check_one_process/output.txt; then
  echo "the one-process run printed failed checks (above); a check that provokes one must capture it" >&2
  exit 1
fi
# Once more in the checking mode of unchanged frames (the sample's play-through with the rest): every frame the
# player would leave undrawn is drawn anyway and must equal the frame on screen.
TIMEFORMAT="frame check run: %R s wall"
time CORVANE_CHECK_FRAMES=1 ctest --test-dir build --output-on-failure -j "$test_jobs"
# Once more the suites that detect collisions (the sample's play-through with them) in the checking mode of
# collisions: every detection is also made by testing every pair of colliders and must agree.
TIMEFORMAT="collision check run: %R s wall"
collision_suites='^(ColliderMgrTest|ColliderTest|ColliderWorldTest|CmdHandlerPhysicsTest|CmdHandlerMapTest|'
collision_suites+='StopOnCollisionFlagsTest|TilePlacementTest|MoveTweenCommandsTest|CoreFrameTest|GameStateSlotTest|'
collision_suites+='NTilemapTest|SamplePlayThrough)$'
time CORVANE_CHECK_COLLISIONS=1 ctest --test-dir build --output-on-failure -j "$test_jobs" -R "$collision_suites"
# The suites of the stream manager, the job queues and the loading thread once more under ThreadSanitizer, in a
# check program of those suites alone (build-tsan/, tools/tsan.sh with CHECK_ONLY, built in the background since the
# GNU build): a race between the frame and a worker (a lock left out) fails here though every suite passes. '*.*' is
# every suite of that program, without the sample's play-through that a whole run of tools/tsan.sh adds.
TIMEFORMAT="ThreadSanitizer build's end waited for: %R s wall"
thread_build_status=0
time wait "$thread_build" || thread_build_status=$?
trap - EXIT
cat "$thread_build_log"
if [ "$thread_build_status" -ne 0 ]; then
  echo "the ThreadSanitizer build failed (above)" >&2
  exit 1
fi
CHECK_ONLY=$thread_checks bash tools/tsan.sh run '*.*'
