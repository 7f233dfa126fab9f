#!/bin/sh
# Runs a Windows program under Wine, quietly, in the given prefix:
#   wine-run.sh WINESERVER WINEPREFIX WINE PROGRAM ARGS...
# The prefix's wineserver and its system programs (services.exe and the
# rest) are started here, detached from any output, and kept through 30 s
# without programs. Started by the first program, they would hold that
# program's output pipes until the server quits: ctest would wait out the
# server's idle time on that test or test listing, and a program started
# just as an idle server quits races its exit.
server=$1 prefix=$2 wine=$3
shift 3
export WINEDEBUG=-all WINEPREFIX="$prefix"
mkdir -p "$prefix"
(
  # Programs started side by side wait here until the first has the server up.
  flock 9
  # Status 0 only when no server was running: 2 when one is. Neither keeps
  # the lock, which the system programs would hold as long as they live.
  if "$server" -p30 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>>"$prefix/.wine-run.lock"
exec "$wine" "$@"
