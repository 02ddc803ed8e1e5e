#!/usr/bin/env bash
# Runs one Windows program under Wine with the test harness's prefix and display (scripts/wine-env.sh
# sets them up). A program that hangs is stopped after ORMOLITE_WINE_TIMEOUT seconds (300 by default).
set -u
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec timeout "${ORMOLITE_WINE_TIMEOUT:-300}" wine "$@"
