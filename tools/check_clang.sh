#!/usr/bin/env bash
# The engine's own sources (src/: the engine library, the player and the editor connector) through the second
# compiler, clang 16, with every warning an error; run by tools/check.sh after the GNU build.
#
# The GNU build already makes and links every object and the checks run those, so clang only has to read the
# sources: each is compiled with -fsyntax-only (parsed, its templates instantiated and every warning given, no code
# made), against the common headers (and the engine's most included ones) precompiled once. That is the part of a
# compile in which the two compilers differ in what they accept and warn about, at a fraction of the time of a clang
# build of the engine alone.
#   tools/check_clang.sh      configure build-clang/ (once), precompile the common headers, read every source
# CLANG_JOBS sets the parallel compiles (default: the cores); CLANG_CC and CLANG_CXX the compilers.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${CLANG_BUILD_DIR:-$root/build-clang}
cc=${CLANG_CC:-clang-16}
cxx=${CLANG_CXX:-clang++-16}
jobs=${CLANG_JOBS:-$(nproc)}
command -v "$cxx" >/dev/null || { echo "check_clang: $cxx is missing (tools/setup.sh installs it)" >&2; exit 1; }

# The engine's headers that most of its sources include (each by a third of them or more), precompiled with the
# common ones: each source read them again before, and the check took about two thirds more CPU time.
common=(
  Common.h 90.Utility/Singleton/Singleton.h 90.Utility/Platform/Debugger.h 90.Utility/Platform/DebugStream.h
  90.Utility/Log/Log.h 90.Utility/LineTrackVar/LineTrackHelper.h 90.Utility/LineTrackVar/LineTrackVar.h
  90.Utility/Math/Colour.h 90.Utility/Math/Vector.h 88.Managers/LogMgr/LogMgr.h 81.Components/Component.h
  81.Components/Container.h 81.Components/Node.h 81.Components/Transform/Transform.h 80.Obj/00/Obj.h
  80.Obj/00/StateObj.h 88.Managers/ParserMgr/ParserBinding.h 88.Managers/VarParserMgr/VNVar.h 89.Misc/Helper.h
  00.Core/CoreHelper.h 00.Core/VNState/SysVars.h)
headers=$(printf "$root/src/Code/%s;" "${common[@]}")
# Configured as the GNU build is (no debug information, the shipped build type), warnings as errors in src/.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCORVANE_DEBUG_INFO=OFF -DCORVANE_PCH=ON -DCORVANE_WERROR=ON \
  -DCORVANE_ENGINE_EXTRA_COMMON_HEADERS="${headers%;}" >/dev/null
# The engine's common headers, precompiled (the one target of src/ that has them and nothing to build before them).
ninja -C "$build" CMakeFiles/corvane_engine.dir/cmake_pch.hxx.pch
# Every compile of a source of src/ the build would run, as ninja would run it, with -fsyntax-only in place of its
# object and dependency files (and without the compiler cache, which keeps no result of a syntax check). The editor
# connector is compiled in the check program, whose precompiled headers wait for the player's build: its few sources
# read those headers as they are.
commands=$build/syntax-commands.txt
ninja -C "$build" -t commands CorvaneCheck | grep -E -- " -c $root/src/[^ ]*\\.cpp\$" |
  sed -E -e 's#^[^ ]*ccache ##' -e 's# -MD -MT [^ ]+ -MF [^ ]+##' -e 's# -o [^ ]+ -c # -fsyntax-only #' \
    -e 's# -Xclang -include-pch -Xclang [^ ]*/CorvaneCheck\.dir/cmake_pch\.hxx\.pch##' >"$commands"
count=$(wc -l <"$commands")
[ "$count" -gt 0 ] || { echo "check_clang: no source of src/ found in the build's commands" >&2; exit 1; }
status=0
(cd "$build" && tr '\n' '\0' <"$commands" | xargs -0 -P "$jobs" -n 1 sh -c) || status=$?
if [ "$status" -ne 0 ]; then
  echo "check_clang: $cxx found errors or warnings in the sources above" >&2
  exit 1
fi
echo "check_clang: $count sources of src/ read by $cxx without a warning"
