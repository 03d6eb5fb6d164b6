# Writes BenchBuildInfo.h: the build a benchmark program was compiled in (build type, compiler, flags) and the
# commit of the sources, so that every figure it prints names what made it. Run at every build by the target
# corvane_bench_build_info; the header is rewritten only when it changes.
execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_result)
if(NOT git_result EQUAL 0 OR commit STREQUAL "")
  set(commit "unknown")
endif()
set(text "// Made by bench/BenchBuildInfo.cmake at build time: the build and the commit of the benchmark programs.\n")
string(APPEND text "#pragma once\n")
string(APPEND text "#define CORVANE_BENCH_BUILD_TYPE \"${BUILD_TYPE}\"\n")
string(APPEND text "#define CORVANE_BENCH_COMPILER \"${COMPILER}\"\n")
string(APPEND text "#define CORVANE_BENCH_CXX_FLAGS \"${CXX_FLAGS}\"\n")
string(APPEND text "#define CORVANE_BENCH_COMMIT \"${commit}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
