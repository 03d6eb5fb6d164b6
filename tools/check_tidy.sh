#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy (every finding an error) over the engine's sources (src/) and fails
# on any finding; run by tools/check.sh after the build (it reads build/compile_commands.json and the build's
# record of the headers each source includes).
#
# A whole run costs 7 to 9 s of CPU a source (40 to 45 CPU-minutes for src/), too much for each CI run, so:
#   tools/check_tidy.sh       checks what changed since the whole tree was last found tidy: the mark is the commit
#                             that last changed tools/tidy_clean_at. Checked: every source of src/ changed since the
#                             mark (committed or not, new files too), and for each changed header the sources that
#                             include it, directly or not, as the last build recorded them (at most 30; a header
#                             included by more is checked through its own source, or its first includer, only: its
#                             own findings show through any source that includes it, and the next whole run finds
#                             what it changes in the others).
#   tools/check_tidy.sh all   checks every source of src/ and, when none has a finding, rewrites
#                             tools/tidy_clean_at; commit it with the tree it ran on (the fixes it needed with it).
# A change to .clang-tidy or tools/tidy/ since the mark fails the check until a whole run marks the new checks.
# The history back to the mark must be there (a full clone). TIDY_JOBS sets the parallel runs (default: the cores,
# at most 3).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
tidy=${CLANG_TIDY:-clang-tidy}
mark_file=tools/tidy_clean_at
jobs=${TIDY_JOBS:-$(nproc)}
[ "$jobs" -gt 3 ] && [ -z "${TIDY_JOBS:-}" ] && jobs=3
db=build/compile_commands.json
[ -f "$db" ] || { echo "check_tidy: $db is missing (configure the build first)" >&2; exit 1; }

# Every source of src/ the build compiles, as the compile database names it.
mapfile -t all_sources < <(grep -oE '"file": *"[^"]*"' "$db" | sed -E 's/^"file": *"(.*)"$/\1/' |
  grep -E "^$root/src/.*\.cpp$" | sed "s#^$root/##" | sort -u)

# A shallow clone whose history cannot be fetched has no mark to start from: then every source is checked.
whole=false
[ "${1:-}" = "all" ] && whole=true
if ! $whole && [ "$(git rev-parse --is-shallow-repository)" = "true" ] && ! git fetch --quiet --unshallow; then
  echo "check_tidy: a shallow clone without its history: every source is checked" >&2
  whole=true
fi
if $whole; then
  sources=("${all_sources[@]}")
else
  mark=$(git log -1 --format=%H -- "$mark_file")
  [ -n "$mark" ] || { echo "check_tidy: no commit wrote $mark_file (run tools/check_tidy.sh all)" >&2; exit 1; }
  changed_checks=$( (git diff --name-only "$mark" -- .clang-tidy tools/tidy; git ls-files --others --exclude-standard tools/tidy) | sort -u)
  if [ -n "$changed_checks" ]; then
    echo "check_tidy: the checks changed since the whole tree was last tidy (${mark:0:7}):" $changed_checks >&2
    echo "check_tidy: run tools/check_tidy.sh all and commit $mark_file" >&2
    exit 1
  fi
  mapfile -t changed < <( (git diff --name-only --diff-filter=d "$mark" -- src; git ls-files --others --exclude-standard src) |
    sort -u)
  # Which sources include which headers of src/, directly or not: the build's own record (ninja -t deps).
  [ -f build/.ninja_deps ] || { echo "check_tidy: build first (the header includers come from the build)" >&2; exit 1; }
  includers_of=$(ninja -C build -t deps | awk -v root="$root/" '
    /^[^ ]/ { source = ""; next }
    {
      path = $1
      sub("^\\.\\./", "", path)
      if (index(path, root) == 1) path = substr(path, length(root) + 1)
      if (path !~ /^src\//) next
      if (source == "" && path ~ /\.cpp$/) { source = path; next }
      if (source != "" && path ~ /\.h$/) print path, source
    }' | sort -u)
  declare -A wanted=()
  for f in "${changed[@]}"; do
    case "$f" in
      *.cpp) wanted[$f]=1 ;;
      *.h)
        mapfile -t includers < <(awk -v h="$f" '$1 == h { print $2 }' <<<"$includers_of")
        if [ ${#includers[@]} -le 30 ]; then
          for s in "${includers[@]}"; do wanted[$s]=1; done
        elif [ -n "$(awk -v s="${f%.h}.cpp" '$2 == s' <<<"$includers_of")" ]; then
          wanted[${f%.h}.cpp]=1
        else
          wanted[${includers[0]}]=1
        fi
        ;;
    esac
  done
  # Only what the build compiles (a source of a platform not built here has no compile command).
  sources=()
  for s in "${all_sources[@]}"; do [ -n "${wanted[$s]:-}" ] && sources+=("$s"); done
  echo "check_tidy: ${#sources[@]} of ${#all_sources[@]} sources changed since ${mark:0:7} (the whole tree's last tidy run)"
fi

status=0
if [ ${#sources[@]} -gt 0 ]; then
  # clang cannot read the compiler's precompiled header: the sources are checked with the compile commands of the
  # build without it (every source includes what it needs, as a build without it shows).
  tidy_db=$(mktemp -d)
  trap 'rm -rf "$tidy_db"' EXIT
  # Without the build's -Werror (CORVANE_WERROR): the compiler's own warnings are judged by the build and by
  # tools/check_clang.sh, and -Werror would turn those of clang-tidy's own clang 14 into errors here.
  sed -E 's# -Winvalid-pch##g; s# -include [^ ]*/cmake_pch\.hxx##g; s# -Werror##g' "$db" >"$tidy_db/compile_commands.json"
  # Headers of src/ are checked as part of the sources that include them; clang 14 needs the shim of
  # tools/tidy/source_location.h to parse files that take a std::source_location.
  header_filter="^$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|]/\\&/g')/src/"
  printf '%s\n' "${sources[@]}" |
    xargs -P "$jobs" -n 1 "$tidy" -p "$tidy_db" --quiet "--header-filter=$header_filter" --extra-arg=-include \
      "--extra-arg=$root/tools/tidy/source_location.h" 2> >(grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' >&2) ||
    status=1
fi
if [ $status -ne 0 ]; then
  echo "check_tidy: clang-tidy found the findings above (.clang-tidy; every finding is an error)" >&2
  exit 1
fi
if [ "${1:-}" = "all" ]; then
  printf '%s\n' "# The whole tree of src/ was tidy (tools/check_tidy.sh all) at the commit that last changed this file." \
    "$("$tidy" --version | grep -m1 -i version | sed 's/^ *//'), ${#sources[@]} sources, $(date -u "+%Y-%m-%d %H:%M")" >"$mark_file"
  echo "check_tidy: all ${#sources[@]} sources tidy; commit $mark_file with this tree"
fi
