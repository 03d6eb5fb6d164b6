#!/usr/bin/env bash
# Lists the C++ files whose layout differs from .clang-format and fails when any does (changes nothing).
# `tools/check_format.sh --fix` formats them in place instead.
set -uo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
  'fuzz/*.cpp' 'fuzz/*.h')
if [ "${1:-}" = "--fix" ]; then
  exec "$format" -i --style=file "${files[@]}"
fi
# One run over every file; each difference is reported as "<file>:<line>:<column>: ...".
mapfile -t drift < <("$format" --style=file --dry-run "${files[@]}" 2>&1 | grep -oE '^[^: ]+\.(cpp|h):[0-9]+:' |
  sed -E 's/:[0-9]+:$//' | sort -u)
[ ${#drift[@]} -eq 0 ] && exit 0
printf 'not formatted: %s\n' "${drift[@]}"
echo "${#drift[@]} files differ from .clang-format (tools/check_format.sh --fix formats them)"
exit 1
