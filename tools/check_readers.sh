#!/usr/bin/env bash
# Command arguments are read by CommandHelper's readers only (src/Code/88.Managers/CommandMgr/CommandHelper.h):
# no handler, and no helper that reads tokens for handlers, converts a word to a number by itself. Run by
# tools/check.sh; prints each conversion found outside the reader and fails when there is one.
set -uo pipefail
cd "$(dirname "$0")/.."
conversions='\b(std::)?(wcsto(d|f|ld|l|ll|ul|ull)|strto(d|f|l|ll|ul|ull)|sto(i|l|ll|ul|ull|f|d|ld)|ato(i|l|ll|f)|_wto(i|l|f)|from_chars|swscanf|sscanf)[[:space:]]*\('
found=$(grep -rnE "$conversions" src/Code/87.CmdHandlers src/Code/88.Managers/TweenMgr/TweenHelper.cpp \
  src/Code/88.Managers/CommandMgr --include='*.cpp' --include='*.h' |
  grep -v '^src/Code/88\.Managers/CommandMgr/CommandHelper_args\.cpp:')
if [ -n "$found" ]; then
  echo "a number read outside CommandHelper's readers:"
  echo "$found"
  exit 1
fi
