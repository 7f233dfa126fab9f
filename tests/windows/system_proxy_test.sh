#!/usr/bin/env bash
# The Internet-settings cases in a Wine prefix of their own, made once: the
# proxy they write into its registry must not reach the tests that run side
# by side in the build's prefix.
#   system_proxy_test.sh WINE TEST_PROGRAM WINEPREFIX
set -euo pipefail
wine=$1 program=$2 prefix=$3
export WINEDEBUG=-all WINEPREFIX=$prefix
[ -f "$prefix/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1
exec "$wine" "$program"
