#!/usr/bin/env bash
# The include rules that hold between the engine's folders, as src/Code/Common.h states them (each rule here is
# one of its numbered rules); run by tools/check.sh. Prints each include that breaks one and fails when any does.
set -uo pipefail
cd "$(dirname "$0")/.."
failed=0
report() {  # $1 rule, $2 offending lines
  [ -z "$2" ] && return
  echo "layer rule broken: $1"
  echo "$2"
  failed=1
}
engine_includes() {  # $1 folder below src/Code, $2 pattern of the included paths
  grep -rnE "#include \"($2)" "src/Code/$1"
}
# 1. The utility layer includes nothing above it.
report "1: 90.Utility includes a layer above it" "$(engine_includes 90.Utility '00|80|81|87|88|89|98')"
# 2. 89.Misc includes only 90.Utility, but for Helper_xml.cpp: the stream manager (ResourceMgrs/00) and the run mode
#    (00.Core/CoreHelper.h).
report "2: 89.Misc includes a layer above it" \
  "$(engine_includes 89.Misc '00|80|81|87|88|98' |
    grep -vE '^src/Code/89\.Misc/Helper_xml\.cpp:[0-9]+:#include "(88\.Managers/ResourceMgrs/00/|00\.Core/CoreHelper\.h")')"
# 3. A component includes of 80.Obj only the object base (80.Obj/00), and a draw buffer the object kind it draws.
report "3: a component includes an object class" \
  "$(engine_includes 81.Components '80\.' | grep -v '#include "80\.Obj/00/' |
    grep -vE '^src/Code/81\.Components/Buffers/TextboxBuffer/[A-Za-z]+\.cpp:[0-9]+:#include "80\.Obj/Text/' |
    grep -vE '^src/Code/81\.Components/Buffers/VideoBuffer/[A-Za-z]+\.cpp:[0-9]+:#include "80\.Obj/Media/Movie/')"
# 4. Only sources call command handlers: no header outside 87.CmdHandlers includes one.
report "4: a header outside 87.CmdHandlers includes a command handler" \
  "$(grep -rn --include='*.h' '#include "87\.CmdHandlers/' src/Code | grep -v '^src/Code/87\.CmdHandlers/')"
#    Below 87.CmdHandlers a source reaches the handlers through their one face, CmdHandlerEntryPoints.h; only the
#    command table (CommandList.cpp), which registers every family, includes the family headers.
report "4: a source below 87.CmdHandlers includes a handler header that is not the entry points" \
  "$(grep -rnE '#include "87\.' src/Code/80.Obj src/Code/81.Components src/Code/88.Managers src/Code/89.Misc \
    src/Code/90.Utility |
    grep -v '#include "87\.CmdHandlers/CmdHandlerEntryPoints\.h"' |
    grep -v '^src/Code/88\.Managers/CommandMgr/Commands/CommandList\.cpp:[0-9]*:#include "87\.CmdHandlers/CmdHandler[A-Za-z]*\.h"')"
# 5. The engine never reaches into the player shell.
report "5: src/Code includes the player shell" "$(grep -rnE '#include "(SDL|App)/' src/Code)"
# 6. The window layer's headers only in the platform layer (90.Utility/Platform).
report "6: an SDL header outside 90.Utility/Platform" \
  "$(grep -rnE '#include <SDL' src/Code | grep -v '^src/Code/90\.Utility/Platform/')"
# 7. One clock: time is read only through 90.Utility/Time (SteadyNow, SteadyNowNs, the line runner's counter).
report "7: a clock is read outside 90.Utility/Time" \
  "$(grep -rnE '(steady|system|high_resolution)_clock::now|Clock::now\(|clock_gettime|rdtsc' src |
    grep -v '^src/Code/90\.Utility/Time/')"
# 8. GL behind its layer: the GL and EGL headers only in 90.Utility/GL (callers use the layer's own names).
report "8: a GL header outside 90.Utility/GL" \
  "$(grep -rnE '#include <(GLES[0-9]*|EGL|GL|KHR)/' src | grep -v '^src/Code/90\.Utility/GL/')"
# 9. One way into the log: only the log manager calls its own line writers; every other file logs through the
#    logging front (LogOrConsole, LogToSink, LogUnraisedToSink, FlushLog).
report "9: the log manager's own Log called outside it" \
  "$(grep -rnE 'CLogMgr::Log\(|\.(Log|LogUnraised|ClearRemainingLogs|LogFailedCheck)\(' src |
    grep -v '^src/Code/88\.Managers/LogMgr/')"
# 10. Only a command handler expands a file argument, from its raw token; the layers below place values.
report "10: GetFilepathFromQorTop called outside 87.CmdHandlers" \
  "$(grep -rn 'GetFilepathFromQorTop(' src | grep -vE '^src/Code/(87\.CmdHandlers/|88\.Managers/CommandMgr/ScriptPath\.)')"
report "10: GetFilepathFromQorTop given a value that was read already" \
  "$(grep -rnE 'GetFilepathFromQorTop\([^;]*(StringArg|StringOfToken|GetStringFromToken|RemoveQuotes)\(' src)"
# 11. The core split by direction: below 00.Core, of 00.Core only the game state (CoreHelper.h, VNState/), the host
#     interface (App/MyAppAbstract.h) and the frame loop's face (FrameLoop.h, with the queued work's types in
#     EventFunctionQueue.h) are read; never Core.h, the frame loop's own header.
report "11: a layer below the core includes a 00.Core header that is not the state, the host or the frame loop's face" \
  "$(grep -rnE '#include "00\.' src/Code/80.Obj src/Code/81.Components src/Code/87.CmdHandlers src/Code/88.Managers \
    src/Code/89.Misc src/Code/90.Utility |
    grep -vE '#include "00\.Core/(CoreHelper|FrameLoop|EventFunctionQueue|App/MyAppAbstract|VNState/(SysVars|VNState))\.h"')"
exit $failed
