#!/usr/bin/env bash
# The include rules that hold between the engine's folders (see src/Code/Common.h); run by tools/check.sh.
# Prints each include that breaks one and fails when any does.
set -uo pipefail
cd "$(dirname "$0")/.."
failed=0
report() {  # $1 rule, $2 offending lines
  [ -z "$2" ] && return
  echo "layer rule broken: $1"
  echo "$2"
  failed=1
}
# Only sources call command handlers: no header outside 87.CmdHandlers includes one.
report "a header outside 87.CmdHandlers includes a command handler" \
  "$(grep -rn --include='*.h' '#include "87\.CmdHandlers/' src/Code | grep -v '^src/Code/87\.CmdHandlers/')"
# The engine never reaches into the player shell.
report "src/Code includes the player shell" "$(grep -rnE '#include "(SDL|App)/' src/Code)"
# The utility layer includes nothing above it but the saved-number format of 89.Misc.
report "90.Utility includes a layer above it" \
  "$(grep -rnE '#include "(00|80|81|87|88|89)\.' src/Code/90.Utility | grep -v '#include "89\.Misc/SavedNumbers\.h"')"
# One clock: the engine reads time only through 90.Utility/Time (SteadyNow, SteadyNowNs, the line runner's counter).
report "a clock is read outside 90.Utility/Time" \
  "$(grep -rnE '(steady|system|high_resolution)_clock::now|Clock::now\(|clock_gettime|rdtsc' src | grep -v '^src/Code/90\.Utility/Time/')"
exit $failed
